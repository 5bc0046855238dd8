/*
 * Collects media files depth first: a folder's own files are added before its sub-folders are
 * entered. Each recursion step carries the relative sub-folder name down and appends to one shared
 * result list. A set of folder identities, also shared by the whole walk, ends link loops.
 */
#include "batch/folder_walk.h"

#include "profiles/job_record.h"

#include <algorithm>
#include <set>
#include <system_error>
#include <utility>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

using TFolderId = std::pair<dev_t, ino_t>;

// Uses stat, which follows links, so a link and its target give the same device and inode pair.
bool FolderId(const fs::path& folder, TFolderId& id) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    id = {info.st_dev, info.st_ino};
    return true;
}

// True when `path` (already resolved) is `root` or lies below it.
bool Inside(const fs::path& path, const fs::path& root) {
    // Compares whole path components, so "/a/bc" is not inside "/a/b" although the text begins the
    // same.
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p)
        if (p == path.end() || *p != *r) return false;
    return true;
}

class TWalk {
public:
    explicit TWalk(const fs::path& root) : root_(fs::weakly_canonical(root, error_)) {}

    void Folder(const fs::path& folder, const std::string& subFolder, bool recursive) {
        TFolderId id;
        if (!FolderId(folder, id) || !visited_.insert(id).second) return; // a folder is walked once
        for (fs::path& file : ScanMediaFolder(folder)) Found.push_back({std::move(file), subFolder});
        if (!recursive) return;
        // With subFolder "a", an entry "b" is walked as "a/b"; directly under the root it is just
        // "b".
        for (const auto& [name, path] : subFolders(folder))
            Folder(path, subFolder.empty() ? name : subFolder + "/" + name, true);
    }

    std::vector<TFoundFile> Found;

private:
    // The folder's sub-folders by name; a linked one only when it leads into the tree.
    std::vector<std::pair<std::string, fs::path>> subFolders(const fs::path& folder) {
        std::vector<std::pair<std::string, fs::path>> folders;
        std::error_code error;
        fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
        if (error) return folders;
        for (const fs::directory_entry& entry : it) {
            const std::string name = entry.path().filename().string();
            // is_directory follows links, so a linked folder gets past this check and is tested
            // against the root below.
            if (name.empty() || name[0] == '.' || !entry.is_directory(error)) continue;
            if (entry.is_symlink(error)) {
                const fs::path target = fs::canonical(entry.path(), error);
                if (error || !Inside(target, root_)) continue;
            }
            folders.emplace_back(name, entry.path());
        }
        // Directory order is unspecified. Sorting also settles which name a folder reachable twice
        // is listed under: the first one walked.
        std::sort(folders.begin(), folders.end());
        return folders;
    }

    // Must stay declared before root_: members are initialised in declaration order, and root_'s
    // initialiser writes to it.
    std::error_code error_;
    fs::path root_;
    std::set<TFolderId> visited_;
};

} // namespace

std::vector<TFoundFile> WalkMediaFolder(const fs::path& folder, bool recursive) {
    TWalk walk(folder);
    walk.Folder(folder, "", recursive);
    // Found is a member, not a local variable, so without the move the list would be copied.
    return std::move(walk.Found);
}
