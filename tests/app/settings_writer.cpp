// A helper program for the settings tests: rewrites Setup.ini and User.ini of
// a user folder over and over, each time between two versions, with the
// program's own writers, and prints one "." after each pair of writes.
// Usage: settings_writer USER_FOLDER FORMAT_DAT. It runs until it is killed.
#include "profiles/user_profiles.h"
#include "settings/ini_file.h"
#include "settings/setup_keys.h"
#include "tests/app/settings_writer_versions.h"

#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: settings_writer USER_FOLDER FORMAT_DAT\n");
        return 2;
    }
    const AppFolders folders{QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[1])};
    TProfileTable table;
    if (table.LoadCatalog(argv[2]) != csLoaded) {
        std::fprintf(stderr, "settings_writer: %s cannot be read\n", argv[2]);
        return 1;
    }
    for (;;) {
        // Each write turns the file into the other of its two versions.
        const QString folder = setup::readOutputDir(folders) == settingswriter::FolderA() ? settingswriter::FolderB()
                                                                                          : settingswriter::FolderA();
        if (!setup::writeOutputDir(folders, folder)) return 1;
        IniDocument ini;
        if (!ini.load(folders.userIni())) return 1;
        const std::string name = ReadUserSection(ini, 1).Name == settingswriter::ProfileX ? settingswriter::ProfileY
                                                                                          : settingswriter::ProfileX;
        TUserProfiles profiles;
        int added = -1;
        if (profiles.Save(table, folders.userIni(), settingswriter::ProfileJob(), name, 14, added) != ssSaved) return 1;
        if (::write(1, ".", 1) != 1) return 1;
    }
}
