/*
 * Moves the watch settings between Setup.ini and a TWatchSetup; missing keys give the struct's own
 * defaults.
 */
#include "settings/watch_setting.h"

#include "settings/ini_file.h"
#include "settings/setup_keys.h"

#include <algorithm>

namespace setup {

TWatchSetup readWatchSetup(const AppFolders& folders) {
    const IniFile ini(folders.setupIni());
    TWatchSetup watch;
    watch.Folder = ini.readString(Section, WatchFolderKey, QString());
    // Any negative index becomes -1, so -5 reads as -1; there is no upper limit here, so the index
    // may exceed the profiles present.
    watch.Profile = std::max(-1, ini.readInteger(Section, WatchProfileKey, -1));
    watch.Output = ini.readString(Section, WatchOutputKey, QString());
    watch.Subfolders = ini.readBool(Section, WatchSubfoldersKey, false);
    return watch;
}

bool writeWatchSetup(const AppFolders& folders, const TWatchSetup& watch) {
    // The four keys reach the file together.
    IniDocument ini;
    // Loading first carries the file's other keys into the save; if it fails, nothing is written.
    if (!ini.load(folders.setupIni())) return false;
    ini.writeString(Section, WatchFolderKey, watch.Folder);
    ini.writeInteger(Section, WatchProfileKey, watch.Profile);
    ini.writeString(Section, WatchOutputKey, watch.Output);
    ini.writeInteger(Section, WatchSubfoldersKey, watch.Subfolders ? 1 : 0);
    return ini.save(folders.setupIni());
}

} // namespace setup
