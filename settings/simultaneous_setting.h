// [Setup] Simultaneous of Setup.ini: how many conversions run at once, from
// 1 (the default: one after another) up to the machine's number of cores.
#pragma once

#include "settings/app_folders.h"

namespace setup {

inline const QString SimultaneousKey = QStringLiteral("Simultaneous");

// The largest choice: the number of cores (at least 1).
int maxSimultaneous();
// The stored count, held to 1 .. maxSimultaneous(); 1 when missing or not a number.
int readSimultaneous(const AppFolders& folders);
bool writeSimultaneous(const AppFolders& folders, int count);

} // namespace setup
