// The profile picker's keys of Setup.ini: the default profile, the recent
// profiles and the last click ([ProFiles] Default and Recent_1 to Recent_10,
// [LastClick] Root and Subitem). All are read and written together, a change
// of several keys as one replacement of the file.
#pragma once

#include "settings/app_folders.h"

#include <QString>

#include <array>

namespace profilekeys {

inline const QString ProfilesSection = QStringLiteral("ProFiles");
inline const QString DefaultKey = QStringLiteral("Default");
inline const QString LastClickSection = QStringLiteral("LastClick");
inline const QString RootKey = QStringLiteral("Root");
inline const QString SubitemKey = QStringLiteral("Subitem");
inline const QString CatalogVersionKey = QStringLiteral("CatalogVersion");
constexpr int RecentCount = 10;
// "Recent_1" ... "Recent_10" for place 0 ... 9.
QString recentKey(int place);

struct PickerKeys {
    int defaultProfile = 0;                                                      // [ProFiles] Default
    std::array<int, RecentCount> recent{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1}; // most recent first, -1 empty
    QString lastRoot;                                                            // [LastClick] Root, "R1" ...
    int lastSubitem = -1;                                                        // [LastClick] Subitem
    // [ProFiles] CatalogVersion: the catalog the numbers refer to; 0 (not
    // written) unknown, as in files from before catalogs had versions.
    int catalogVersion = 0;
};

// Missing file or keys give the defaults above.
PickerKeys read(const AppFolders& folders);
// Writes every key of the record in one replacement of Setup.ini, keeping
// the file's other entries. False (and the file unchanged) when it cannot.
bool write(const AppFolders& folders, const PickerKeys& keys);

} // namespace profilekeys
