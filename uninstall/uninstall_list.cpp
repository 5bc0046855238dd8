#include "uninstall_list.h"

#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string_view>

namespace uninstall {

std::string listFileFor(const std::string& programDir) {
    const std::string beside = programDir + ListFileName;
    struct stat st {};
    if (::lstat(beside.c_str(), &st) == 0) return beside;
    return programDir + ListDataFolder + ListFileName;
}

bool readLines(const std::string& file, std::vector<std::string>& lines) {
    lines.clear();
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return !in.bad();
}

bool isUninstallList(const std::vector<std::string>& lines) { return !lines.empty() && lines.front() == ListMarker; }

namespace {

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

std::vector<std::string> applicationFolders(const char* dataHome, const char* dataDirs, const char* home) {
    std::vector<std::string> folders;
    if (dataHome && *dataHome)
        addApplicationFolder(folders, dataHome);
    else if (home && *home)
        addApplicationFolder(folders, std::string(home) + "/.local/share");

    std::string_view dirs = (dataDirs && *dataDirs) ? dataDirs : "/usr/local/share:/usr/share";
    while (!dirs.empty()) {
        const auto colon = dirs.find(':');
        addApplicationFolder(folders, dirs.substr(0, colon));
        if (colon == std::string_view::npos) break;
        dirs.remove_prefix(colon + 1);
    }
    return folders;
}

std::vector<std::string> applicationFoldersFromEnvironment() {
    return applicationFolders(std::getenv("XDG_DATA_HOME"), std::getenv("XDG_DATA_DIRS"), std::getenv("HOME"));
}

void removeDesktopEntries(const std::vector<std::string>& folders) {
    for (const auto& folder : folders) {
        for (const char* name : {DesktopEntryName, OldDesktopEntryName}) {
            const std::string entry = folder + '/' + name;
            struct stat st {};
            if (::lstat(entry.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(entry.c_str());
        }
    }
}

void removeFolder(const std::string& folder) {
    if (!folder.empty()) ::rmdir(folder.c_str());
}

void removeFolderAndParents(const std::string& folder) {
    std::string path = folder;
    while (!path.empty()) {
        removeFolder(path);
        const auto slash = path.rfind('/');
        if (slash == std::string::npos || slash == 0) break;
        path.resize(slash);
    }
}

void deleteMatches(const std::string& pattern) {
    if (pattern.empty()) return;
    // No escapes: a backslash is part of the name, as in the list's paths.
    glob_t found{};
    if (::glob(pattern.c_str(), GLOB_NOESCAPE, nullptr, &found) == 0) {
        for (size_t i = 0; i < found.gl_pathc; ++i) {
            const char* path = found.gl_pathv[i];
            struct stat st {};
            if (::lstat(path, &st) != 0) continue;
            if (S_ISDIR(st.st_mode))
                ::rmdir(path);
            else
                ::unlink(path);
        }
    }
    ::globfree(&found);
}

void removeListed(const std::vector<std::string>& lines, RunView& view) {
    static constexpr std::string_view treeMarker = "<SDIR>";
    static constexpr std::string_view folderMarker = "<DIR>";
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const int position = static_cast<int>(i);
        if (line.starts_with(treeMarker)) {
            // Give files still closing a moment before their folders go.
            view.wait(1000);
            removeFolderAndParents(line.substr(treeMarker.size()));
            view.setProgress(position);
        } else if (line.starts_with(folderMarker)) {
            removeFolder(line.substr(folderMarker.size()));
            view.setProgress(position);
        } else {
            view.showPath(line);
            deleteMatches(line);
            view.setProgress(position);
            view.wait(10);
        }
    }
}

} // namespace uninstall
