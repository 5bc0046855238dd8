#include "settings/setup_keys.h"

namespace setup {

QString readOutputDir(const AppFolders& folders) {
    return IniFile(folders.setupIni())
        .readString(Section, OutputDirKey, folders.userFolder + QStringLiteral("/Output"));
}

bool writeOutputDir(const AppFolders& folders, const QString& folder) {
    return IniFile(folders.setupIni()).writeString(Section, OutputDirKey, folder);
}

int readDefaultProfile(const AppFolders& folders) {
    return IniFile(folders.setupIni()).readInteger(ProfilesSection, DefaultProfileKey, 0);
}

bool readAutoDeinterlace(const AppFolders& folders) {
    const QString value = IniFile(folders.setupIni()).readString(Section, DeinterlaceKey, QStringLiteral("Auto"));
    return value.trimmed().compare(QStringLiteral("Off"), Qt::CaseInsensitive) != 0;
}

QString readSnapshotDir(const AppFolders& folders) {
    return IniFile(folders.setupIni())
        .readString(Section, SnapshotKey, folders.userFolder + QStringLiteral("/Snapshot"));
}

} // namespace setup
