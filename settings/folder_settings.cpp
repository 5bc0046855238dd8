/*
 * Loads and stores the batch folder choices as four keys of one Setup.ini section, through
 * IniFile. Each of those calls goes to the file on its own, so a save is four replacements of the
 * file and not one.
 */
#include "settings/folder_settings.h"

#include "settings/ini_file.h"
#include "settings/setup_keys.h"

namespace setup {

TFolderChoices readFolderChoices(const AppFolders& folders) {
    const IniFile ini(folders.setupIni());
    TFolderChoices choices;
    choices.Recursive = ini.readBool(Section, RecursiveKey, false);
    choices.KeepStructure = ini.readBool(Section, KeepStructureKey, false);
    choices.OutputBeside = ini.readBool(Section, OutputBesideKey, false);
    choices.NamePattern = ini.readString(Section, NamePatternKey, DefaultNamePattern);
    // An entry with nothing after its "=" exists, so readString returns its empty text and not the
    // default.
    if (choices.NamePattern.isEmpty()) choices.NamePattern = DefaultNamePattern;
    return choices;
}

bool writeFolderChoices(const AppFolders& folders, const TFolderChoices& choices) {
    IniFile ini(folders.setupIni());
    bool ok = ini.writeBool(Section, RecursiveKey, choices.Recursive);
    // The write stands left of && so that it runs even after an earlier one failed.
    ok = ini.writeBool(Section, KeepStructureKey, choices.KeepStructure) && ok;
    ok = ini.writeBool(Section, OutputBesideKey, choices.OutputBeside) && ok;
    return ini.writeString(Section, NamePatternKey, choices.NamePattern) && ok;
}

} // namespace setup
