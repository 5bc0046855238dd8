// Keys of Setup.ini that the start-up and the main window use, with their
// defaults. Each is read where it is needed; nothing is cached.
#pragma once

#include "app_folders.h"
#include "ini_file.h"

namespace setup {

inline const QString Section = QStringLiteral("Setup");
inline const QString OutputDirKey = QStringLiteral("OutputDir");
inline const QString SnapshotKey = QStringLiteral("Snapshot");
inline const QString DeinterlaceKey = QStringLiteral("Deinterlace");

// The output folder: [Setup] OutputDir, default the user folder + "/Output".
QString readOutputDir(const AppFolders& folders);
bool writeOutputDir(const AppFolders& folders, const QString& folder);

// The default profile index: [ProFiles] Default, default 0.
inline const QString ProfilesSection = QStringLiteral("ProFiles");
inline const QString DefaultProfileKey = QStringLiteral("Default");
int readDefaultProfile(const AppFolders& folders);

// The snapshot folder: [Setup] Snapshot, default the user folder + "/Snapshot".
QString readSnapshotDir(const AppFolders& folders);

// [Setup] Deinterlace: "Auto" (the default) deinterlaces interlaced sources
// for progressive output, "Off" leaves pictures as they are. True for Auto.
bool readAutoDeinterlace(const AppFolders& folders);

} // namespace setup
