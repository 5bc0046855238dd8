// Keys of Setup.ini that the start-up and the main window use, with their
// defaults. Each is read where it is needed; nothing is cached.
#pragma once

#include "settings/app_folders.h"
#include "settings/ini_file.h"

#include <vector>

namespace setup {

inline const QString Section = QStringLiteral("Setup");
inline const QString OutputDirKey = QStringLiteral("OutputDir");
inline const QString SnapshotKey = QStringLiteral("Snapshot");
inline const QString DeinterlaceKey = QStringLiteral("Deinterlace");
// The Preferences keys (SetupSettings reads and writes them).
inline const QString SoundFileKey = QStringLiteral("SoundFile");
inline const QString SnapshotCountKey = QStringLiteral("Snapshot_count");
inline const QString SnapshotFormatKey = QStringLiteral("Snapshot_format");
inline const QString ThreadModeKey = QStringLiteral("ThreadMode");
inline const QString SoundKey = QStringLiteral("Sound");
inline const QString ClipModeKey = QStringLiteral("ClipMode");
inline const QString UpdateKey = QStringLiteral("Update");
inline const QString AutoupdateKey = QStringLiteral("Autoupdate");
// The update schedule: the last day a start was counted ("YYYY-MM-DD") and
// the number of distinct days with a start since the last check.
inline const QString DateKey = QStringLiteral("Date");
inline const QString DateCountKey = QStringLiteral("Date_count");
inline const QString DefaultDate = QStringLiteral("2010-02-02");
// Address of the update list; empty (the default) means no update check.
inline const QString UpdateListKey = QStringLiteral("UpdateList");

// The output folder: [Setup] OutputDir, default the user folder + "/Output".
QString readOutputDir(const AppFolders& folders);
bool writeOutputDir(const AppFolders& folders, const QString& folder);

// The default profile index: [ProFiles] Default, default 0.
inline const QString ProfilesSection = QStringLiteral("ProFiles");
inline const QString DefaultProfileKey = QStringLiteral("Default");
int readDefaultProfile(const AppFolders& folders);
// [ProFiles] Recent_1 ... Recent_10: recently chosen profiles, most recent
// first; -1 (the default) is an empty place.
inline constexpr int RecentCount = 10;
inline constexpr int EmptyRecent = -1;
inline QString recentKey(int place) { return QStringLiteral("Recent_%1").arg(place); }
// [LastClick] Root (text, default empty) and Subitem (default -1): the
// category entry and the position inside it of the last chosen profile.
inline const QString LastClickSection = QStringLiteral("LastClick");
inline const QString RootKey = QStringLiteral("Root");
inline const QString SubitemKey = QStringLiteral("Subitem");
inline constexpr int NoSubitem = -1;

// The snapshot folder: [Setup] Snapshot, default the user folder + "/Snapshot".
QString readSnapshotDir(const AppFolders& folders);

// [Setup] Deinterlace: "Auto" (the default) deinterlaces interlaced sources
// for progressive output, "Off" leaves pictures as they are. True for Auto.
bool readAutoDeinterlace(const AppFolders& folders);

// [Window] Width, Height and Maximized: the main window's size as the user
// left it (0 when never stored), and Column_1 ... Column_n: the widths of its
// list's columns in list order (0 when never stored).
inline const QString WindowSection = QStringLiteral("Window");
inline const QString WidthKey = QStringLiteral("Width");
inline const QString HeightKey = QStringLiteral("Height");
inline const QString MaximizedKey = QStringLiteral("Maximized");
inline QString columnKey(int place) { return QStringLiteral("Column_%1").arg(place); }
struct WindowPlacement {
    int width = 0;
    int height = 0;
    bool maximized = false;
    std::vector<int> columns;
    bool operator==(const WindowPlacement&) const = default;
};
WindowPlacement readWindowPlacement(const AppFolders& folders, int columnCount);
// All keys in one write.
bool writeWindowPlacement(const AppFolders& folders, const WindowPlacement& placement);

} // namespace setup
