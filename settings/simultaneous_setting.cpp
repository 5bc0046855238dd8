/*
 * Keeps one count in Setup.ini, clamped on reading as well as writing, so a value of 16 reads as 4
 * on a four-core machine.
 */
#include "settings/simultaneous_setting.h"

#include "settings/ini_file.h"
#include "settings/setup_keys.h"

#include <algorithm>
#include <thread>

namespace setup {

// hardware_concurrency() may return 0, and std::clamp needs an upper bound not below 1.
int maxSimultaneous() { return std::max(1, static_cast<int>(std::thread::hardware_concurrency())); }

int readSimultaneous(const AppFolders& folders) {
    const int count = IniFile(folders.setupIni()).readInteger(Section, SimultaneousKey, 1);
    return std::clamp(count, 1, maxSimultaneous());
}

bool writeSimultaneous(const AppFolders& folders, int count) {
    return IniFile(folders.setupIni()).writeInteger(Section, SimultaneousKey, std::clamp(count, 1, maxSimultaneous()));
}

} // namespace setup
