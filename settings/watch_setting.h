// The watched folder of Setup.ini ([Setup] WatchFolder, WatchProfile,
// WatchOutput, WatchSubfolders): files that arrive in the folder are
// converted with the profile into the output folder. An empty folder (the
// default) is no watch.
#pragma once

#include "settings/app_folders.h"

namespace setup {

inline const QString WatchFolderKey = QStringLiteral("WatchFolder");
inline const QString WatchProfileKey = QStringLiteral("WatchProfile");
inline const QString WatchOutputKey = QStringLiteral("WatchOutput");
inline const QString WatchSubfoldersKey = QStringLiteral("WatchSubfolders");

struct TWatchSetup {
    QString Folder;   // empty: no watch
    int Profile = -1; // profile index; -1: the default profile ([ProFiles] Default)
    QString Output;   // empty: the output folder ([Setup] OutputDir)
    bool Subfolders = false;
    bool operator==(const TWatchSetup&) const = default;
};

TWatchSetup readWatchSetup(const AppFolders& folders);
bool writeWatchSetup(const AppFolders& folders, const TWatchSetup& watch);

} // namespace setup
