/*
 * Reads and writes Setup.ini keys for folders, the default profile and deinterlacing, and the main
 * window's placement as a group. The single keys go through a temporary IniFile, so a change on
 * disk shows at the next call. The placement has many keys and uses an IniDocument, loaded and
 * saved once.
 */
#include "settings/setup_keys.h"

#include <algorithm>

namespace setup {

// The default path is only returned, neither stored nor created here.
QString readOutputDir(const AppFolders& folders) {
    return IniFile(folders.setupIni())
        .readString(Section, OutputDirKey, folders.userFolder + QStringLiteral("/Output"));
}

bool writeOutputDir(const AppFolders& folders, const QString& folder) {
    return IniFile(folders.setupIni()).writeString(Section, OutputDirKey, folder);
}

int readDefaultProfile(const AppFolders& folders) {
    return IniFile(folders.setupIni()).readInteger(ProfilesSection, DefaultProfileKey, 0);
}

bool readAutoDeinterlace(const AppFolders& folders) {
    const QString value = IniFile(folders.setupIni()).readString(Section, DeinterlaceKey, QStringLiteral("Auto"));
    // Only "Off" gives false, in any case and with blanks around it; an empty or unknown value
    // reads as Auto.
    return value.trimmed().compare(QStringLiteral("Off"), Qt::CaseInsensitive) != 0;
}

QString readSnapshotDir(const AppFolders& folders) {
    return IniFile(folders.setupIni())
        .readString(Section, SnapshotKey, folders.userFolder + QStringLiteral("/Snapshot"));
}

WindowPlacement readWindowPlacement(const AppFolders& folders, int columnCount) {
    IniDocument ini;
    ini.load(folders.setupIni());
    WindowPlacement placement;
    // A negative size in the file becomes 0, the same as never stored.
    placement.width = std::max(0, ini.readInteger(WindowSection, WidthKey, 0));
    placement.height = std::max(0, ini.readInteger(WindowSection, HeightKey, 0));
    placement.maximized = ini.readInteger(WindowSection, MaximizedKey, 0) != 0;
    // Keys count from 1, the vector from 0: Column_1 goes to columns[0]. A missing key still adds
    // a 0, so positions stay in step with the list's columns.
    for (int i = 1; i <= columnCount; ++i)
        placement.columns.push_back(std::max(0, ini.readInteger(WindowSection, columnKey(i), 0)));
    return placement;
}

bool writeWindowPlacement(const AppFolders& folders, const WindowPlacement& placement) {
    IniDocument ini;
    if (!ini.load(folders.setupIni())) return false;
    ini.writeInteger(WindowSection, WidthKey, placement.width);
    ini.writeInteger(WindowSection, HeightKey, placement.height);
    ini.writeInteger(WindowSection, MaximizedKey, placement.maximized ? 1 : 0);
    // Column keys past the vector's size stay in the file as they are.
    for (size_t i = 0; i < placement.columns.size(); ++i)
        ini.writeInteger(WindowSection, columnKey(static_cast<int>(i) + 1), placement.columns[i]);
    return ini.save(folders.setupIni());
}

} // namespace setup
