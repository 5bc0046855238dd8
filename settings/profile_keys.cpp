/*
 * Loads and saves the whole PickerKeys record through one IniDocument, so a read parses the file
 * once and a write replaces it once.
 */
#include "settings/profile_keys.h"

#include "settings/ini_file.h"

namespace profilekeys {

// Counts from 0 and adds 1, unlike setup::recentKey, which puts its argument into the name
// unchanged.
QString recentKey(int place) { return QStringLiteral("Recent_%1").arg(place + 1); }

PickerKeys read(const AppFolders& folders) {
    IniDocument ini;
    // The result needs no check: a failed load leaves the document empty, and each key then reads
    // as its default.
    ini.load(folders.setupIni());
    PickerKeys keys;
    keys.defaultProfile = ini.readInteger(ProfilesSection, DefaultKey, 0);
    for (int i = 0; i < RecentCount; ++i) keys.recent[i] = ini.readInteger(ProfilesSection, recentKey(i), -1);
    keys.lastRoot = ini.readString(LastClickSection, RootKey);
    keys.lastSubitem = ini.readInteger(LastClickSection, SubitemKey, -1);
    keys.catalogVersion = ini.readInteger(ProfilesSection, CatalogVersionKey, 0);
    return keys;
}

bool write(const AppFolders& folders, const PickerKeys& keys) {
    IniDocument ini;
    // Here a failed load has to stop the work, or save would replace the file with these keys
    // alone.
    if (!ini.load(folders.setupIni())) return false;
    ini.writeString(LastClickSection, RootKey, keys.lastRoot);
    ini.writeInteger(LastClickSection, SubitemKey, keys.lastSubitem);
    ini.writeInteger(ProfilesSection, DefaultKey, keys.defaultProfile);
    for (int i = 0; i < RecentCount; ++i) ini.writeInteger(ProfilesSection, recentKey(i), keys.recent[i]);
    if (keys.catalogVersion > 0) ini.writeInteger(ProfilesSection, CatalogVersionKey, keys.catalogVersion);
    return ini.save(folders.setupIni());
}

} // namespace profilekeys
