// [Setup] Subtitles of Setup.ini: what new jobs do with their subtitles,
// "none" (the default: dropped, as designed), "keep" (every text track as
// soft subtitles where the container holds them) or "burn:1" (the first
// track burnt into the picture). A job's own choice changes it.
#pragma once

#include "settings/app_folders.h"

#include <QStringList>

namespace setup {

inline const QString SubtitlesKey = QStringLiteral("Subtitles");
// The choices, in the order Preferences shows them.
inline const QStringList SubtitleDefaults = {QStringLiteral("none"), QStringLiteral("keep"), QStringLiteral("burn:1")};

// One of SubtitleDefaults; "none" when missing or anything else.
QString readSubtitleDefault(const AppFolders& folders);
bool writeSubtitleDefault(const AppFolders& folders, const QString& choice);

} // namespace setup
