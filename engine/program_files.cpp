/*
 * Locates the running executable's folder and, from it, the folder with the read-only data, using
 * the presence of format.dat as the test.
 */
#include "engine/program_files.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool HasCatalog(const fs::path& folder) {
    // With an error code, an unreadable or missing folder counts as having no catalog instead of
    // throwing.
    std::error_code error;
    return fs::is_regular_file(folder / "format.dat", error);
}

std::string WithoutTrailingSlash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

} // namespace

std::string ExecutableFolder() {
    std::error_code error;
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    if (error) return WithoutTrailingSlash(fs::current_path(error).string());
    return exe.parent_path().string();
}

bool DataBesideProgram(const std::string& programFolder) { return HasCatalog(fs::path(programFolder)); }

std::string DataFolderFor(const std::string& programFolder) {
    const std::string folder = WithoutTrailingSlash(programFolder);
    if (DataBesideProgram(folder)) return folder;
    // For "/usr/bin" this gives "/usr/share/movaro-converter"; the ".." is resolved as text,
    // without following links.
    const fs::path installed = (fs::path(folder) / InstalledDataFolder).lexically_normal();
    if (HasCatalog(installed)) return WithoutTrailingSlash(installed.string());
    return folder;
}
