// What the uninstaller does, without any window: reading the uninstall list,
// finding and deleting the product's desktop entries, and working through the
// list's lines. Only the standard library and POSIX calls.
#pragma once

#include <string>
#include <vector>

namespace uninstall {

// First line of every list the installation writes.
inline constexpr const char* ListMarker = "Tessiro Uninstall";
// File name of the list: beside the uninstaller (a portable copy) or in the
// installed data folder, ListDataFolder relative to it.
inline constexpr const char* ListFileName = "Uninstall.txt";
inline constexpr const char* ListDataFolder = "../share/movaro-converter/";
// The product's entry in the desktop's list of installed programs, under the
// application id, and the name earlier installations gave it.
inline constexpr const char* DesktopEntryName = "com.tessiro.MovaroConverter.desktop";
inline constexpr const char* OldDesktopEntryName = "movaro-converter.desktop";

// The list of the uninstaller in programDir (with a trailing "/"): the one
// beside it when that file exists, else the one in the data folder.
std::string listFileFor(const std::string& programDir);

// Reads a text file into its lines (a trailing "\r" of each line is dropped).
// False when the file cannot be read.
bool readLines(const std::string& file, std::vector<std::string>& lines);

// True when the first line is exactly the marker.
bool isUninstallList(const std::vector<std::string>& lines);

// The "applications" folders that may hold desktop entries: the user's
// (XDG_DATA_HOME, else HOME/.local/share) first, then each of XDG_DATA_DIRS
// (else /usr/local/share and /usr/share). Relative folders in the variables
// are skipped, as the desktop's base-directory rules say.
std::vector<std::string> applicationFolders(const char* dataHome, const char* dataDirs, const char* home);
// The same, from this process's environment.
std::vector<std::string> applicationFoldersFromEnvironment();

// Deletes DesktopEntryName and OldDesktopEntryName from each folder (a
// missing one is no error).
void removeDesktopEntries(const std::vector<std::string>& folders);

// Removes one folder when it is empty.
void removeFolder(const std::string& folder);
// Removes the folder, then tries each parent in turn (cutting the path at its
// last "/" while that "/" is not the first character); folders that are not
// empty stay.
void removeFolderAndParents(const std::string& folder);
// Expands the pattern (wildcards as glob(3) knows them, no shell) and deletes
// every match for good: files and links are unlinked (a link is never
// followed), folders are removed only when empty.
void deleteMatches(const std::string& pattern);

// What the line-by-line work shows and waits for; the window implements it.
class RunView {
public:
    virtual ~RunView() = default;
    virtual void showPath(const std::string& path) = 0;
    virtual void setProgress(int position) = 0;
    // Waits this long while the window keeps answering.
    virtual void wait(int milliseconds) = 0;
};

// Works through the lines after the marker in order: "<SDIR>" + folder
// removes the folder and its empty parents, "<DIR>" + folder removes that
// folder only, any other line is a file pattern to delete. Failures of single
// entries are ignored. The progress is the line's index in the list.
void removeListed(const std::vector<std::string>& lines, RunView& view);

} // namespace uninstall
