/*
 * Turns the lines of an uninstall list into checked entries and deletes what they name, but only
 * inside one installation and only where the path belongs to the product. installationOf must come
 * first, since its prefix and program folder decide which paths count. checkList then accepts or
 * refuses the list as a whole, and removeListed walks the lines and the entries side by side.
 * Deletion works on folder descriptors opened one component at a time from the prefix, without
 * following links below it. Desktop entries in the XDG folders take a separate route and go only
 * when they start this installation's program.
 */
#include "uninstall/uninstall_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <utility>

namespace uninstall {

// The lines are cleared before the file is opened, so a failed open leaves none behind. One
// trailing carriage return is dropped per line, which makes CRLF and LF lists read alike.
bool readLines(const std::string& file, std::vector<std::string>& lines) {
    lines.clear();
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    // Reaching the end of the file also stops getline; only a real read error counts as failure.
    return !in.bad();
}

bool isUninstallList(const std::vector<std::string>& lines) { return !lines.empty() && lines.front() == ListMarker; }

namespace {

// Relative and empty bases are ignored, and duplicates are dropped after the slash is evened out:
// "/usr/share" and "/usr/share/" both give "/usr/share/applications", stored once.
void addApplicationFolder(std::vector<std::string>& folders, std::string_view base) {
    if (base.empty() || base.front() != '/') return;
    std::string folder(base);
    if (folder.back() != '/') folder += '/';
    folder += "applications";
    for (const auto& known : folders)
        if (known == folder) return;
    folders.push_back(std::move(folder));
}

} // namespace

// Follows the XDG order: the user's data folder first, then the system ones. HOME is used only
// when dataHome is unset or empty.
std::vector<std::string> applicationFolders(const char* dataHome, const char* dataDirs, const char* home) {
    std::vector<std::string> folders;
    if (dataHome && *dataHome)
        addApplicationFolder(folders, dataHome);
    else if (home && *home)
        addApplicationFolder(folders, std::string(home) + "/.local/share");

    std::string_view dirs = (dataDirs && *dataDirs) ? dataDirs : "/usr/local/share:/usr/share";
    while (!dirs.empty()) {
        const auto colon = dirs.find(':');
        // Without a colon, find gives npos and substr takes the whole rest; the loop then ends on
        // the next line. An empty item, as in "/a::/b", is skipped by addApplicationFolder.
        addApplicationFolder(folders, dirs.substr(0, colon));
        if (colon == std::string_view::npos) break;
        dirs.remove_prefix(colon + 1);
    }
    return folders;
}

std::vector<std::string> applicationFoldersFromEnvironment() {
    return applicationFolders(std::getenv("XDG_DATA_HOME"), std::getenv("XDG_DATA_DIRS"), std::getenv("HOME"));
}

namespace {

constexpr std::string_view TreeMarker = "<SDIR>";
constexpr std::string_view FolderMarker = "<DIR>";
constexpr const char* DataFolderName = "movaro-converter";
constexpr const char* ApplicationId = "com.tessiro.MovaroConverter";

// The parts of an installation a path below the prefix can lie in.
enum class Place {
    None,
    ProgramFolder, // bin/ itself: the named files only
    ProgramData,   // bin/data/...: anything
    DataFolder,    // share/movaro-converter/...: anything
    Applications,  // share/applications/: the desktop entries
    Icons,         // share/icons/hicolor/SIZE/apps/: the product's icons
    Metainfo,      // share/metainfo/: the product's metainfo
};

// A backslash does not count, because matchesIn calls fnmatch with FNM_NOESCAPE and so takes it
// literally.
bool hasWildcard(std::string_view text) { return text.find_first_of("*?[") != std::string_view::npos; }

using Parts = std::vector<std::string>;

bool startsWith(const Parts& parts, std::initializer_list<std::string_view> head) {
    if (parts.size() < head.size()) return false;
    return std::equal(head.begin(), head.end(), parts.begin());
}

// The place of a folder given by its components below the prefix.
Place placeOf(const Parts& folder, const Installation& installation) {
    // An empty component list means the prefix itself, where nothing belongs to the product.
    if (folder.empty()) return Place::None;
    if (folder[0] == installation.programFolder) {
        if (folder.size() == 1) return Place::ProgramFolder;
        return folder[1] == "data" ? Place::ProgramData : Place::None;
    }
    // Anything under share/ counts only when the installation owns it, that is when the program
    // folder is called "bin".
    if (!installation.ownsShare || folder[0] != "share" || folder.size() < 2) return Place::None;
    if (folder[1] == DataFolderName) return Place::DataFolder;
    if (folder.size() == 2 && folder[1] == "applications") return Place::Applications;
    if (folder.size() == 2 && folder[1] == "metainfo") return Place::Metainfo;
    // An example is share/icons/hicolor/48x48/apps; the fourth component, the size, may be any
    // name.
    if (folder.size() == 5 && startsWith(folder, {"share", "icons", "hicolor"}) && folder[4] == "apps")
        return Place::Icons;
    return Place::None;
}

bool isProductIcon(std::string_view name) {
    // With the lengths equal, the prefix and suffix tests together demand exactly stem plus
    // extension, so a longer name that merely starts and ends alike is refused.
    for (std::string_view stem : {std::string_view(ProgramName), std::string_view(ApplicationId)})
        for (std::string_view extension : {".svg", ".png"})
            if (name.size() == stem.size() + extension.size() && name.starts_with(stem) && name.ends_with(extension))
                return true;
    return false;
}

// True when a file of that name in a folder of that place is the product's.
bool isProductFile(Place place, std::string_view name) {
    // Other programs keep files in the shared folders too, so there only exact names pass; the two
    // data folders accept any name.
    switch (place) {
        case Place::ProgramFolder:
            for (std::string_view own : {"movaro-converter", "movaro-cli", "Uninstall", "Upgrade", "format.dat",
                                         "Complete.wav", "Help.html", "Uninstall.txt"})
                if (name == own) return true;
            return false;
        case Place::ProgramData:
        case Place::DataFolder:
            return true;
        case Place::Applications:
            return name == DesktopEntryName || name == OldDesktopEntryName;
        case Place::Icons:
            return isProductIcon(name);
        case Place::Metainfo:
            return name == std::string(ApplicationId) + ".metainfo.xml" ||
                   name == std::string(ApplicationId) + ".appdata.xml";
        case Place::None:
            break;
    }
    return false;
}

// True when the folder (components below the prefix) may be removed.
bool isProductFolder(const Parts& folder, const Installation& installation) {
    // The shared folders for desktop entries, icons and metainfo are left out: files in them may
    // go, but a line may not name the folders themselves.
    const Place place = placeOf(folder, installation);
    return place == Place::ProgramFolder || place == Place::ProgramData || place == Place::DataFolder;
}

// Splits the path below the prefix into its components; false (with the
// reason) unless each is a plain name.
bool splitBelowPrefix(std::string_view path, const Installation& installation, Parts& parts, std::string& why) {
    if (path.empty() || path.front() != '/') {
        why = "not an absolute path";
        return false;
    }
    // The closing slash keeps a prefix "/opt/app" from matching "/opt/app2/bin". It also refuses
    // the bare prefix, so success always means at least one part, which callers rely on when they
    // use parts.back(). With an empty prefix the head is "/".
    const std::string head = installation.prefix + '/';
    if (!path.starts_with(head)) {
        why = "outside the installation in " + (installation.prefix.empty() ? "/" : installation.prefix);
        return false;
    }
    path.remove_prefix(head.size());
    parts.clear();
    while (true) {
        const auto slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        // Refusing ".." keeps a path from climbing back out of the prefix after the text
        // comparison above. A doubled or trailing slash gives an empty part and fails as well.
        if (part.empty() || part == "." || part == "..") {
            why = "an empty, \".\" or \"..\" component";
            return false;
        }
        parts.emplace_back(part);
        if (slash == std::string_view::npos) return true;
        path.remove_prefix(slash + 1);
    }
}

bool parseFolderLine(std::string_view path, const Installation& installation, Entry& entry, std::string& why) {
    // Folder lines may end in one slash; without this step splitBelowPrefix would see an empty
    // last component and refuse them.
    if (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (!splitBelowPrefix(path, installation, entry.parts, why)) return false;
    // Only the part below the prefix is searched, since the prefix is a real path whose own name
    // may contain a bracket.
    if (hasWildcard(path.substr(installation.prefix.size()))) {
        why = "a wildcard in a folder line";
        return false;
    }
    if (!isProductFolder(entry.parts, installation)) {
        why = "not a folder of this installation";
        return false;
    }
    return true;
}

bool parseFileLine(std::string_view path, const Installation& installation, Entry& entry, std::string& why) {
    if (!splitBelowPrefix(path, installation, entry.parts, why)) return false;
    // Only the last component may hold a wildcard, so the folder part always names one definite
    // place.
    const Parts folder(entry.parts.begin(), entry.parts.end() - 1);
    for (const auto& part : folder)
        if (hasWildcard(part)) {
            why = "a wildcard in a folder's name";
            return false;
        }
    const Place place = placeOf(folder, installation);
    const std::string& name = entry.parts.back();
    // A name with a wildcard passes here if its folder is a known place; each file it matches is
    // tested with isProductFile later, in matchesIn.
    if (place == Place::None || (!hasWildcard(name) && !isProductFile(place, name))) {
        why = "not a file of this installation";
        return false;
    }
    return true;
}

} // namespace

bool installationOf(const std::string& uninstallerFile, Installation& installation) {
    const auto slash = uninstallerFile.rfind('/');
    // A file directly in the root has its slash at index 0; taking one character then keeps "/"
    // rather than an empty name.
    const std::string folder = slash == std::string::npos ? "." : uninstallerFile.substr(0, slash ? slash : 1);
    char resolved[PATH_MAX];
    // Resolves links, so prefix and programFolder describe the real location. The folder must
    // exist, or the call fails.
    if (!::realpath(folder.c_str(), resolved)) return false;
    const std::string real = resolved;
    // The root has no name to serve as program folder and no parent to serve as prefix.
    if (real == "/") return false;
    const auto last = real.rfind('/');
    // "/opt/movaro/bin" gives prefix "/opt/movaro" and program folder "bin"; "/bin" gives an empty
    // prefix, which later code reads as the root.
    installation.prefix = real.substr(0, last);
    installation.programFolder = real.substr(last + 1);
    installation.ownsShare = installation.programFolder == "bin";
    return true;
}

bool parseLine(const std::string& line, const Installation& installation, Entry& entry, std::string& why) {
    // Clears what an earlier line left in the entry; a blank line is accepted with the entry in
    // just this state.
    entry = {};
    const std::string_view text = line;
    if (text.starts_with(TreeMarker)) {
        entry.kind = Entry::Tree;
        return parseFolderLine(text.substr(TreeMarker.size()), installation, entry, why);
    }
    if (text.starts_with(FolderMarker)) {
        entry.kind = Entry::Folder;
        return parseFolderLine(text.substr(FolderMarker.size()), installation, entry, why);
    }
    if (text.empty()) return true;
    entry.kind = Entry::File;
    return parseFileLine(text, installation, entry, why);
}

std::vector<std::string> listFiles(const Installation& installation) {
    // The list beside the program comes first; the one in the shared data folder is added only
    // when share/ belongs to the installation.
    std::vector<std::string> files{installation.programDir() + '/' + ListFileName};
    if (installation.ownsShare) files.push_back(installation.prefix + "/share/" + DataFolderName + '/' + ListFileName);
    return files;
}

namespace {

// An open folder, closed with its owner.
class Folder {
public:
    explicit Folder(int fd = -1) : fd_(fd) {}
    // The source is left with -1, so its destructor does not close the descriptor a second time.
    Folder(Folder&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Folder& operator=(Folder&& other) noexcept {
        // The old descriptor passes to the other object, whose destructor closes it.
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Folder() {
        if (fd_ >= 0) ::close(fd_);
    }
    int fd() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // The subfolder `name`, never through a link.
    Folder open(const std::string& name) const {
        // An invalid folder yields another invalid one, so a failure carries down a chain of
        // calls.
        if (!valid()) return Folder();
        return Folder(::openat(fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }

private:
    int fd_;
};

Folder openPrefix(const Installation& installation) {
    const std::string prefix = installation.prefix.empty() ? "/" : installation.prefix;
    // Links are allowed here only: the prefix was already resolved by installationOf, while
    // everything below it is opened with O_NOFOLLOW.
    return Folder(::open(prefix.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// The folders from the prefix down along the first `count` parts: chain[0]
// is the prefix, chain[i] the folder of parts[i - 1]; the chain ends at the
// first part that is missing, a link or no folder.
std::vector<Folder> openChain(const Installation& installation, const Parts& parts, size_t count) {
    std::vector<Folder> chain;
    chain.push_back(openPrefix(installation));
    for (size_t i = 0; i < count && chain.back().valid(); ++i) chain.push_back(chain.back().open(parts[i]));
    // Drops the failed last folder, so every element left is open; the chain is empty if even the
    // prefix cannot be opened.
    if (!chain.back().valid()) chain.pop_back();
    return chain;
}

// True when a folder on the entry's way down from the prefix (every part
// but the last) is a link or no folder; a missing one is not.
bool linkOnTheWay(const Entry& entry, const Installation& installation) {
    if (entry.parts.empty()) return false;
    Folder folder = openPrefix(installation);
    for (size_t i = 0; i + 1 < entry.parts.size() && folder.valid(); ++i) {
        Folder next = folder.open(entry.parts[i]);
        // With O_DIRECTORY and O_NOFOLLOW together a link can report either error, so both are
        // checked. A missing folder gives ENOENT, which ends the loop and returns false.
        if (!next.valid() && (errno == ELOOP || errno == ENOTDIR)) return true;
        folder = std::move(next);
    }
    return false;
}

// Deletes `name` in the folder for good: a file or link is unlinked (a link
// is never followed), a folder removed only when empty.
void deleteIn(const Folder& folder, const std::string& name) {
    struct stat st {};
    // Looks at the link itself, so a link to a folder is unlinked like a file. A name that is
    // already gone is passed over quietly.
    if (::fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    ::unlinkat(folder.fd(), name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0);
}

// The names in the folder that match the pattern as glob(3) matches one
// component (no escapes, a leading "." only by a leading "." of the pattern)
// and are the product's files of that place.
std::vector<std::string> matchesIn(const Folder& folder, const std::string& pattern, Place place) {
    std::vector<std::string> names;
    // closedir closes the descriptor it was given, so the stream gets a duplicate and the Folder
    // keeps its own.
    const int fd = ::dup(folder.fd());
    if (fd < 0) return names;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return names;
    }
    while (const dirent* item = ::readdir(dir)) {
        const std::string_view name = item->d_name;
        if (name == "." || name == "..") continue;
        // Both tests must pass: "*" in the program folder yields only the product's named files
        // there, not whatever else a user put beside them.
        if (::fnmatch(pattern.c_str(), item->d_name, FNM_NOESCAPE | FNM_PERIOD) == 0 && isProductFile(place, name))
            names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

void removeFiles(const Entry& entry, const Installation& installation) {
    // Needs at least one part, or the subtraction wraps around; parseFileLine ensures this for
    // file entries.
    const size_t depth = entry.parts.size() - 1;
    const std::vector<Folder> chain = openChain(installation, entry.parts, depth);
    // For share/applications/x.desktop the depth is 2 and a full chain has 3 folders. A shorter
    // one means the file's folder could not be reached, so nothing is deleted.
    if (chain.size() != depth + 1) return;
    const Folder& folder = chain.back();
    const std::string& name = entry.parts.back();
    if (!hasWildcard(name)) {
        deleteIn(folder, name);
        return;
    }
    const Place place = placeOf(Parts(entry.parts.begin(), entry.parts.end() - 1), installation);
    // The matches are collected before the first deletion, so the folder does not change while it
    // is being read.
    for (const auto& match : matchesIn(folder, name, place)) deleteIn(folder, match);
}

// Removes the folder of the entry, then (for a tree) each parent up to, not
// including, the prefix; each only when empty.
void removeFolders(const Entry& entry, const Installation& installation, bool parents) {
    const size_t depth = entry.parts.size() - 1;
    const std::vector<Folder> chain = openChain(installation, entry.parts, depth);
    // Counts from the deepest level to 0; the test comes before the decrement, so the unsigned
    // level ends cleanly. For the tree bin/data/lang it tries lang in chain[2], data in chain[1],
    // then bin in chain[0].
    for (size_t level = depth + 1; level-- > 0;) {
        // A level whose parent could not be opened is skipped, yet higher ones are still tried.
        // AT_REMOVEDIR fails on a folder with content, and that failure is ignored, which is what
        // spares a parent still in use.
        if (level < chain.size()) ::unlinkat(chain[level].fd(), entry.parts[level].c_str(), AT_REMOVEDIR);
        if (!parents) break;
    }
}

// The Exec value with the desktop entry's string escapes undone.
std::string unescapeValue(std::string_view value) {
    std::string text;
    for (size_t i = 0; i < value.size(); ++i) {
        // A lone backslash at the end is kept as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        const char next = value[++i];
        // An unknown escape gives the character itself, so a doubled backslash becomes one. Quoted
        // arguments carry a second layer, undone by firstArgument: four backslashes in the file
        // become two here and one there.
        text += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
    }
    return text;
}

// The first argument of an Exec command line (quoted or plain).
std::string firstArgument(std::string_view command) {
    std::string argument;
    if (command.empty() || command.front() != '"') {
        argument = command.substr(0, command.find(' '));
        return argument;
    }
    // Keeps spaces inside the quotes: "/opt/my app/bin/x" %F gives /opt/my app/bin/x.
    for (size_t i = 1; i < command.size(); ++i) {
        if (command[i] == '"') return argument;
        if (command[i] == '\\' && i + 1 < command.size()) ++i;
        argument += command[i];
    }
    return {}; // no closing quote
}

} // namespace

bool checkList(const std::vector<std::string>& lines, const Installation& installation, std::vector<Entry>& entries,
               size_t& badLine, std::string& why) {
    entries.clear();
    for (size_t i = 1; i < lines.size(); ++i) {
        Entry entry;
        bool accepted = parseLine(lines[i], installation, entry, why);
        if (accepted && linkOnTheWay(entry, installation)) {
            why = "a link or a file where a folder is expected on the way";
            accepted = false;
        }
        if (!accepted) {
            // One bad line empties the result, so no half-checked list can be carried out; badLine
            // is the index into lines, with the marker as 0.
            entries.clear();
            badLine = i;
            return false;
        }
        entries.push_back(std::move(entry));
    }
    return true;
}

std::string desktopEntryProgram(const std::string& entryFile) {
    std::vector<std::string> lines;
    if (!readLines(entryFile, lines)) return {};
    bool inMainGroup = false;
    for (const auto& line : lines) {
        // Later groups, such as desktop actions, have Exec lines of their own; only those under
        // the main group count.
        if (line.starts_with('[')) inMainGroup = line == "[Desktop Entry]";
        if (inMainGroup && line.starts_with("Exec=")) return firstArgument(unescapeValue(line.substr(5)));
    }
    return {};
}

void removeDesktopEntries(const std::vector<std::string>& folders, const Installation& installation) {
    const std::string program = installation.programDir() + '/' + ProgramName;
    for (const auto& folder : folders)
        for (const char* name : {DesktopEntryName, OldDesktopEntryName}) {
            const std::string entry = folder + '/' + name;
            struct stat st {};
            // A link is left alone, and so is an entry whose Exec starts a different copy of the
            // program, because the paths must be equal as text.
            if (::lstat(entry.c_str(), &st) == 0 && S_ISREG(st.st_mode) && desktopEntryProgram(entry) == program)
                ::unlink(entry.c_str());
        }
}

// Returns nothing about failures: files already gone or folders still filled do not stop the run.
void removeEntry(const Entry& entry, const Installation& installation) {
    switch (entry.kind) {
        case Entry::File:
            removeFiles(entry, installation);
            break;
        case Entry::Folder:
            removeFolders(entry, installation, false);
            break;
        case Entry::Tree:
            removeFolders(entry, installation, true);
            break;
        case Entry::Nothing:
            break;
    }
}

void removeListed(const std::vector<std::string>& lines, const std::vector<Entry>& entries,
                  const Installation& installation, RunView& view) {
    // Entries are carried out in list order, so files must be listed before their folder, which is
    // removed only once empty. The second bound guards against fewer entries than lines.
    for (size_t i = 1; i < lines.size() && i <= entries.size(); ++i) {
        const Entry& entry = entries[i - 1];
        const int position = static_cast<int>(i);
        switch (entry.kind) {
            case Entry::Tree:
                // Give files still closing a moment before their folders go.
                view.wait(1000);
                removeEntry(entry, installation);
                view.setProgress(position);
                break;
            case Entry::Folder:
                removeEntry(entry, installation);
                view.setProgress(position);
                break;
            case Entry::File:
            case Entry::Nothing:
                // Shown before the deletion, so the view names the path being worked on; blank
                // lines pass through here too and still advance the progress.
                view.showPath(lines[i]);
                removeEntry(entry, installation);
                view.setProgress(position);
                view.wait(10);
                break;
        }
    }
}

} // namespace uninstall
