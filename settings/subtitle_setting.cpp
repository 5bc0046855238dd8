/*
 * Stores one choice in Setup.ini, checked against SubtitleDefaults in both directions.
 */
#include "settings/subtitle_setting.h"

#include "settings/ini_file.h"

namespace setup {

QString readSubtitleDefault(const AppFolders& folders) {
    const QString value = IniFile(folders.setupIni()).readString(QStringLiteral("Setup"), SubtitlesKey).trimmed();
    // The match is case-sensitive: "Keep" in the file gives "none".
    return SubtitleDefaults.contains(value) ? value : SubtitleDefaults.front();
}

bool writeSubtitleDefault(const AppFolders& folders, const QString& choice) {
    // An unlisted choice returns false before the file is touched.
    if (!SubtitleDefaults.contains(choice)) return false;
    return IniFile(folders.setupIni()).writeString(QStringLiteral("Setup"), SubtitlesKey, choice);
}

} // namespace setup
