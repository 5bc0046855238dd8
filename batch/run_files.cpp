/*
 * Makes, names, recognises and deletes the files of a run, going by identity and not by name.
 * CreatePartial opens a fresh file and notes its identity in a TRunFile; Publish moves the
 * complete file to its final name, Remove deletes it, and both compare the identity again first.
 * TRunRecord writes the same TRunFile values to a locked text file, which RecoverFolder in a later
 * run parses and feeds to Remove. The lock tells a live run from a dead one, so the descriptor in
 * fd_ has to stay open as long as the record counts.
 */
#include "batch/run_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace runfiles {

namespace {

// Enough for any folder a person keeps; a loop that never ends is no answer either.
constexpr int MaxAttempts = 10000;

std::string ErrnoText() { return std::strerror(errno); }

// The identity of a regular file (statx: device, inode, birth time where known).
bool IdentityOf(int dir, const char* path, int flags, const std::string& name, TRunFile& file) {
    struct statx info {};
    // AT_EMPTY_PATH asks about the open descriptor `dir` itself, AT_SYMLINK_NOFOLLOW about a link
    // and not its target, which then fails the regular-file test. `file` is written only on
    // success.
    if (::statx(dir, path, flags, STATX_TYPE | STATX_INO | STATX_BTIME, &info) != 0 || !S_ISREG(info.stx_mode))
        return false;
    // The kernel sets this bit only where it has a birth time; elsewhere 0 is stored each time, so
    // the comparison in StillOurs still holds.
    const uint64_t born = (info.stx_mask & STATX_BTIME)
                              ? static_cast<uint64_t>(info.stx_btime.tv_sec) * 1000000000u + info.stx_btime.tv_nsec
                              : 0;
    // makedev gives the form of st_dev, which RecoverFolder compares with.
    file = {name, ::makedev(info.stx_dev_major, info.stx_dev_minor), info.stx_ino, born};
    return true;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Gives `from` the name `to` unless `to` exists (-1 with EEXIST then): a
// rename that replaces nothing, or a hard link and an unlink where the file
// system has no such rename.
int MoveNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // Only these errors lead to the second way; any other, EEXIST above all, goes to the caller in
    // errno. link also fails with EEXIST on a taken name, so both ways look alike to callers.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return -1;
    if (::link(from.c_str(), to.c_str()) != 0) return -1;
    ::unlink(from.c_str());
    return 0;
}

} // namespace

std::string PartialName(const std::string& finalName, int attempt) {
    const size_t slash = finalName.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    // A dot in a folder name must not count: "/a.b/clip" becomes "/a.b/clip.partial", and ".clip"
    // becomes ".clip.partial".
    size_t dot = finalName.rfind('.');
    // No extension (or a name that is all extension): the mark goes at the end.
    if (dot == std::string::npos || dot <= start) dot = finalName.size();
    const std::string mark = attempt <= 1 ? ".partial" : ".partial-" + std::to_string(attempt);
    return finalName.substr(0, dot) + mark + finalName.substr(dot);
}

bool CreatePartial(const std::string& finalName, TRunFile& partial, std::string& error) {
    for (int attempt = 1; attempt <= MaxAttempts; ++attempt) {
        const std::string name = PartialName(finalName, attempt);
        // O_EXCL makes the call fail with EEXIST even on a dangling link, so the loop goes on to
        // the next name and an existing file is never opened.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            error = name + ": " + ErrnoText();
            return false;
        }
        // Asked of the descriptor, not the name, so this is the identity of the file just created,
        // whatever the name leads to by now.
        const bool known = IdentityOf(fd, "", AT_EMPTY_PATH, name, partial);
        ::close(fd);
        if (!known) {
            error = name + ": " + ErrnoText();
            ::unlink(name.c_str());
            return false;
        }
        return true;
    }
    error = finalName + ": no free name for the partial output";
    return false;
}

bool Identify(const std::string& path, TRunFile& file) {
    return IdentityOf(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, path, file);
}

bool StillOurs(const TRunFile& file) {
    TRunFile now;
    return file.Known() && Identify(file.Path, now) && now.Device == file.Device && now.Inode == file.Inode &&
           now.Born == file.Born;
}

// False both when the path leads elsewhere and when unlink fails.
bool Remove(const TRunFile& file) { return StillOurs(file) && ::unlink(file.Path.c_str()) == 0; }

bool Publish(TRunFile& file, std::string& finalName, const std::function<std::string(const std::string&)>& next,
             std::string& error) {
    // Without this a file that took the partial name meanwhile would be published as the output.
    // The folder is looked at only to give the right reason.
    if (!StillOurs(file)) {
        const std::string folder = FolderOf(file.Path);
        struct stat info {};
        error = ::stat(folder.c_str(), &info) != 0 ? "the output folder " + folder + " is gone"
                                                   : file.Path + ": the partial output is gone or was replaced";
        return false;
    }
    for (int attempt = 0; attempt < MaxAttempts; ++attempt) {
        if (MoveNoReplace(file.Path, finalName) == 0) {
            file.Path = finalName;
            return true;
        }
        // Only a taken name is worth another try; other errors, such as a missing permission, end
        // the search with their reason.
        if (errno != EEXIST) {
            error = finalName + ": " + ErrnoText();
            return false;
        }
        finalName = next(finalName);
    }
    error = finalName + ": no free name for the output";
    return false;
}

} // namespace runfiles

namespace {

// Parse wants this line exactly. With a different one a record lists nothing, and RecoverFolder
// deletes the record but leaves its files.
const char* const RecordHeader = "movaro-cli run 1\n";

std::string CurrentFolder() {
    char buffer[4096];
    const char* folder = ::getcwd(buffer, sizeof buffer);
    return folder ? std::string(folder) + "/" : std::string();
}

// Success takes the lock as well, so the caller holds it until it closes `fd`, and a second
// recovery passes the record by.
bool LockedByNobody(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()))) > 0)
        text.append(buffer, static_cast<size_t>(got));
    return text;
}

} // namespace

bool TRunRecord::Open(const std::string& folder, std::string& error) {
    Close();
    const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    const std::string pid = std::to_string(::getpid());
    // Made and locked under a name no recovery looks at, then given its own:
    // another run never takes a record that is being made for one cut short.
    const std::string making = base + ".movaro-cli-new-" + pid;
    const int fd = ::open(making.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = making + ": " + std::strerror(errno);
        return false;
    }
    // The lock belongs to the open file and not to its name, so it survives the rename below.
    if (::flock(fd, LOCK_EX) != 0) {
        error = making + ": " + std::strerror(errno);
        ::close(fd);
        ::unlink(making.c_str());
        return false;
    }
    // A record that already carries this process id is left alone: the name ends in the id alone,
    // then in "-2", "-3" and so on.
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const std::string name = base + NamePrefix + pid + (attempt > 1 ? "-" + std::to_string(attempt) : "");
        if (runfiles::MoveNoReplace(making, name) == 0) {
            fd_ = fd;
            path_ = name;
            return Write({});
        }
        if (errno != EEXIST) break;
    }
    error = making + ": " + std::strerror(errno);
    ::close(fd);
    ::unlink(making.c_str());
    return false;
}

bool TRunRecord::Write(const std::vector<TRunFile>& files) {
    if (fd_ < 0) return false;
    const std::string text = Format(files);
    // Written over in place: the lock stays on this file.
    if (::ftruncate(fd_, 0) != 0) return false;
    // pwrite may take fewer bytes than offered, so the loop goes on from `done`.
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = ::pwrite(fd_, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (put <= 0) return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

void TRunRecord::Close() {
    if (fd_ < 0) return;
    // Unlinked only if the name still leads to the held file, and before the descriptor closes:
    // the lock lasts until the name is gone, so no recovery finds the record free in between.
    struct stat held {};
    struct stat named {};
    if (::fstat(fd_, &held) == 0 && ::lstat(path_.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino)
        ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
    path_.clear();
}

// One line per file: device, inode, birth time, path length and path, as in "2049 77 0 9
// /out/a.ts". The length lets a path hold spaces or line breaks.
std::string TRunRecord::Format(const std::vector<TRunFile>& files) {
    std::string text = RecordHeader;
    for (const TRunFile& file : files) {
        if (!file.Known()) continue;
        // Absolute: the next run may start in another folder.
        const std::string path = file.Path.empty() || file.Path[0] == '/' ? file.Path : CurrentFolder() + file.Path;
        text += std::to_string(file.Device) + " " + std::to_string(file.Inode) + " " + std::to_string(file.Born) + " " +
                std::to_string(path.size()) + " " + path + "\n";
    }
    return text;
}

std::vector<TRunFile> TRunRecord::Parse(const std::string& text) {
    std::vector<TRunFile> files;
    const std::string header = RecordHeader;
    if (text.compare(0, header.size(), header) != 0) return files;
    size_t pos = header.size();
    auto number = [&](uint64_t& value) {
        const size_t end = text.find(' ', pos);
        // 20 digits are the most a uint64_t needs.
        if (end == std::string::npos || end == pos || end - pos > 20) return false;
        value = 0;
        for (size_t i = pos; i < end; ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            value = value * 10 + static_cast<uint64_t>(text[i] - '0');
        }
        pos = end + 1;
        return true;
    };
    while (pos < text.size()) {
        TRunFile file;
        uint64_t length = 0;
        if (!number(file.Device) || !number(file.Inode) || !number(file.Born) || !number(length)) break;
        // The line break must stand right after `length` bytes; an entry cut off while being
        // written fails here, and the entries before it are kept.
        if (length == 0 || pos + length >= text.size() || text[pos + length] != '\n') break;
        file.Path = text.substr(pos, length);
        pos += length + 1;
        if (file.Known()) files.push_back(std::move(file));
    }
    return files;
}

std::vector<std::string> TRunRecord::RecoverFolder(const std::string& folder) {
    std::vector<std::string> removed;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return removed;
    const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    const std::string prefix = NamePrefix;
    // Names are collected first, so nothing is deleted while the folder is being read.
    std::vector<std::string> records;
    while (const dirent* entry = ::readdir(dir))
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0) records.push_back(base + entry->d_name);
    ::closedir(dir);
    for (const std::string& record : records) {
        const int fd = ::open(record.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid() || !LockedByNobody(fd)) {
            ::close(fd); // a run going on, or not a record of ours
            continue;
        }
        for (const TRunFile& file : Parse(ReadAll(fd)))
            if (runfiles::Remove(file)) removed.push_back(file.Path);
        // The record goes last, while its lock is still held, and only if its name leads to the
        // file that was opened and read.
        TRunFile self;
        if (runfiles::Identify(record, self) && self.Device == static_cast<uint64_t>(info.st_dev) &&
            self.Inode == static_cast<uint64_t>(info.st_ino))
            runfiles::Remove(self);
        ::close(fd);
    }
    return removed;
}
