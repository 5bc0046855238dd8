// What the uninstaller does, without any window: reading the uninstall list,
// checking that every line names a part of this installation, finding and
// deleting the product's desktop entries, and working through the list's
// lines. Only the standard library and POSIX calls.
#pragma once

#include <string>
#include <vector>

namespace uninstall {

// First line of every list the installation writes.
inline constexpr const char* ListMarker = "Tessiro Uninstall";
// File name of the list, beside the uninstaller.
inline constexpr const char* ListFileName = "Uninstall.txt";
// The product's entry in the desktop's list of installed programs, under the
// application id, and the name earlier installations gave it.
inline constexpr const char* DesktopEntryName = "com.tessiro.MovaroConverter.desktop";
inline constexpr const char* OldDesktopEntryName = "movaro-converter.desktop";
// The program the desktop entry starts.
inline constexpr const char* ProgramName = "movaro-converter";

// Reads a text file into its lines (a trailing "\r" of each line is dropped).
// False when the file cannot be read.
bool readLines(const std::string& file, std::vector<std::string>& lines);

// True when the first line is exactly the marker.
bool isUninstallList(const std::vector<std::string>& lines);

// The installation an uninstaller belongs to: the folder it lies in (its
// real path, links resolved once, here) and the prefix above it. Only under
// a folder named "bin" does the prefix's "share" folder belong to it too.
struct Installation {
    std::string prefix;        // absolute, no trailing "/" ("" for "/")
    std::string programFolder; // the last component of the uninstaller's folder ("bin")
    bool ownsShare = false;    // programFolder is "bin"
    std::string programDir() const { return prefix + '/' + programFolder; }
};
// From the uninstaller's own file; false when its folder cannot be resolved
// or is "/" itself.
bool installationOf(const std::string& uninstallerFile, Installation& installation);

// One line of the list, checked: what it asks for and the path's components
// below the prefix.
struct Entry {
    enum Kind { Nothing, File, Folder, Tree } kind = Nothing; // Nothing: an empty line
    std::vector<std::string> parts;
};
// Checks one line (not the marker). A line is accepted only when it names a
// part of the installation: the prefix's text taken as it is (its own
// characters are never wildcards), then components that are neither empty,
// "." nor "..", with wildcards (* ? [) only in the last one of a file line,
// inside:
//   the program folder: the product's programs and the data that today's
//     installations put beside them (format.dat, Complete.wav, Help.html,
//     Uninstall.txt, data/...),
//   share/movaro-converter/...: the product's data folder,
//   share/applications/: the product's desktop entries,
//   share/icons/hicolor/SIZE/apps/: icons named after the product,
//   share/metainfo/: the product's metainfo.
// A wildcard line removes only those of its matches that are such parts.
// Folder lines ("<DIR>", "<SDIR>", one trailing "/" allowed) may name the
// program folder, its data/... and share/movaro-converter/... only. False
// with the reason in `why`.
bool parseLine(const std::string& line, const Installation& installation, Entry& entry, std::string& why);

// Where the list is looked for: beside the uninstaller, then (under "bin")
// in the prefix's share/movaro-converter/.
std::vector<std::string> listFiles(const Installation& installation);

// Checks every line after the marker, and that no folder on a line's way
// down from the prefix is a link (or a file). When one is refused, the
// result is false and nothing of the list may be used: `badLine` is its
// index and `why` says what is wrong with it.
bool checkList(const std::vector<std::string>& lines, const Installation& installation, std::vector<Entry>& entries,
               size_t& badLine, std::string& why);

// The "applications" folders that may hold desktop entries: the user's
// (XDG_DATA_HOME, else HOME/.local/share) first, then each of XDG_DATA_DIRS
// (else /usr/local/share and /usr/share). Relative folders in the variables
// are skipped, as the desktop's base-directory rules say.
std::vector<std::string> applicationFolders(const char* dataHome, const char* dataDirs, const char* home);
// The same, from this process's environment.
std::vector<std::string> applicationFoldersFromEnvironment();

// The program an entry's Exec line starts (its first argument, unquoted and
// unescaped as the desktop entry rules say); empty when there is none.
std::string desktopEntryProgram(const std::string& entryFile);
// Deletes DesktopEntryName and OldDesktopEntryName from each folder when the
// entry is a regular file that starts this installation's program (an entry
// of another installation stays; a missing one is no error).
void removeDesktopEntries(const std::vector<std::string>& folders, const Installation& installation);

// The removal of one checked entry. Every folder on the way down from the
// prefix is opened without following links (a link there ends the entry),
// and only the last component is matched against the entry's wildcards (as
// glob(3) matches one component; a backslash is part of the name).
// File: every match is deleted for good (files and links are unlinked, a
//   link is never followed; folders are removed only when empty).
// Folder: that folder only, when empty.
// Tree: the folder, then each parent in turn up to, not including, the
//   prefix; folders that are not empty stay.
void removeEntry(const Entry& entry, const Installation& installation);

// What the line-by-line work shows and waits for; the window implements it.
class RunView {
public:
    virtual ~RunView() = default;
    virtual void showPath(const std::string& path) = 0;
    virtual void setProgress(int position) = 0;
    // Waits this long while the window keeps answering.
    virtual void wait(int milliseconds) = 0;
};

// Works through the checked entries of the lines after the marker in order
// (entries[i] belongs to lines[i + 1]). Failures of single entries are
// ignored. The progress is the line's index in the list.
void removeListed(const std::vector<std::string>& lines, const std::vector<Entry>& entries,
                  const Installation& installation, RunView& view);

} // namespace uninstall
