#include "batch/folder_watch.h"

#include "profiles/job_record.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t FolderEvents =
    IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;
// How often a missing folder is looked for.
constexpr auto LookInterval = std::chrono::seconds(1);

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// "NAME_(new)" and "NAME_(new_N)": the names the conversion gives its outputs.
bool outputStem(const std::string& stem) {
    if (endsWith(stem, "_(new)")) return true;
    const size_t open = stem.rfind("_(new_");
    if (open == std::string::npos || !endsWith(stem, ")")) return false;
    const std::string number = stem.substr(open + 6, stem.size() - open - 7);
    return !number.empty() && std::all_of(number.begin(), number.end(), [](char c) { return std::isdigit(c); });
}

// "NAME.partial" and "NAME.partial-N": a task's file before it is complete.
bool partialStem(const std::string& stem) {
    if (endsWith(stem, ".partial")) return true;
    const size_t dash = stem.rfind(".partial-");
    if (dash == std::string::npos) return false;
    const std::string number = stem.substr(dash + 9);
    return !number.empty() && std::all_of(number.begin(), number.end(), [](char c) { return std::isdigit(c); });
}

// The file's size and modification time; false when it is not a regular file.
bool regularFile(const std::string& path, int64_t& size, int64_t& modifiedNs) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    size = static_cast<int64_t>(st.st_size);
    modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

bool realFolder(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string normalFolder(const std::string& folder) {
    if (folder.empty()) return {};
    std::error_code error;
    fs::path path = fs::weakly_canonical(fs::absolute(fs::path(folder), error), error);
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

} // namespace

// ----- memory -----------------------------------------------------------------

TWatchMemory::TWatchMemory(std::string file) : path_(std::move(file)) {
    std::ifstream in(path_);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        TWatchedFile known;
        if (!(fields >> known.Size >> known.ModifiedNs) || fields.get() != ' ') continue;
        std::getline(fields, known.Path);
        if (!known.Path.empty()) files_.insert(known);
    }
}

bool TWatchMemory::Remember(const TWatchedFile& file) {
    if (!files_.insert(file).second) return true;
    // A name with a line break cannot be a line of the file: it is kept for this run only.
    if (file.Path.find('\n') != std::string::npos) return false;
    const std::string line = std::to_string(file.Size) + " " + std::to_string(file.ModifiedNs) + " " + file.Path + "\n";
    // One write of a whole line with O_APPEND: the window and movaro-cli may remember at once.
    const int fd = open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return false;
    const bool written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    return close(fd) == 0 && written;
}

// ----- watch ------------------------------------------------------------------

TFolderWatch::TFolderWatch(TWatchOptions options, const TWatchMemory* memory)
    : options_(std::move(options)), memory_(memory), output_(normalFolder(options_.OutputFolder)) {
    options_.Folder = normalFolder(options_.Folder);
}

TFolderWatch::~TFolderWatch() {
    if (fd_ >= 0) close(fd_);
}

bool TFolderWatch::IgnoredName(const std::string& name) {
    if (name.empty() || name[0] == '.') return true;
    const std::string low = lower(name);
    for (const char* partial : {".part", ".crdownload", ".tmp", ".!qb"})
        if (endsWith(low, partial)) return true;
    if (!IsListedMediaName(name)) return true;
    const std::string stem = fs::path(name).stem().string();
    return outputStem(stem) || partialStem(stem);
}

bool TFolderWatch::Start(std::string& error) {
    // Everything there would be inside the output folder: nothing could ever be taken.
    if (!output_.empty() && output_ == options_.Folder) {
        error = "the output folder is the watched folder";
        return false;
    }
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
        error = std::string("no folder watch: ") + std::strerror(errno);
        return false;
    }
    lookForFolder();
    return true;
}

bool TFolderWatch::insideOutput(const std::string& path) const {
    if (output_.empty()) return false;
    return path == output_ || (path.size() > output_.size() && path.compare(0, output_.size(), output_) == 0 &&
                               (output_ == "/" || path[output_.size()] == '/'));
}

void TFolderWatch::lookForFolder() {
    nextLook_ = TClock::now() + LookInterval;
    if (rootWatch_ >= 0 || !realFolder(options_.Folder)) return;
    watchTree(options_.Folder);
}

void TFolderWatch::addWatch(const std::string& folder) {
    const int wd = inotify_add_watch(fd_, folder.c_str(), FolderEvents);
    if (wd < 0) return;
    watches_[wd] = folder;
    if (folder == options_.Folder) rootWatch_ = wd;
}

void TFolderWatch::watchTree(const std::string& folder) {
    if (insideOutput(folder) || !realFolder(folder)) return;
    // The watch comes first: a file made while the folder is read is not missed.
    addWatch(folder);
    std::error_code error;
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        const std::string path = it->path().string();
        if (options_.Subfolders && realFolder(path))
            watchTree(path); // links to folders are not followed: the tree stays the chosen one
        else
            arrived(path);
    }
}

void TFolderWatch::dropWatches(const std::string& folder) {
    for (auto it = watches_.begin(); it != watches_.end();) {
        const std::string& watched = it->second;
        if (watched == folder || (watched.size() > folder.size() && watched.compare(0, folder.size(), folder) == 0 &&
                                  watched[folder.size()] == '/')) {
            inotify_rm_watch(fd_, it->first);
            if (it->first == rootWatch_) rootWatch_ = -1;
            it = watches_.erase(it);
        } else {
            ++it;
        }
    }
}

void TFolderWatch::arrived(const std::string& path) {
    if (insideOutput(path) || IgnoredName(fs::path(path).filename().string())) return;
    // Its size and time are taken at the next check; the settle time starts now.
    pending_[path] = TPending{-1, -1, TClock::now()};
}

void TFolderWatch::ReadEvents() {
    if (fd_ < 0) return;
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t length = read(fd_, buffer, sizeof buffer);
        if (length <= 0) return;
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                // News were lost: everything is looked at again.
                dropWatches(options_.Folder);
                lookForFolder();
                continue;
            }
            const auto watch = watches_.find(event->wd);
            if (watch == watches_.end()) continue;
            const std::string folder = watch->second;
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
                // The folder went (or moved away): its watches go; the root is looked for again.
                dropWatches(folder);
                continue;
            }
            if (event->len == 0) continue;
            const std::string path = folder + "/" + event->name;
            if (event->mask & IN_ISDIR) {
                if (options_.Subfolders) watchTree(path);
            } else {
                arrived(path);
            }
        }
    }
}

std::vector<TWatchedFile> TFolderWatch::TakeSettled() {
    const TClock::time_point now = TClock::now();
    if (rootWatch_ < 0 && now >= nextLook_) lookForFolder();
    std::vector<TWatchedFile> settled;
    for (auto it = pending_.begin(); it != pending_.end();) {
        TWatchedFile file{it->first, 0, 0};
        TPending& pending = it->second;
        if (!regularFile(file.Path, file.Size, file.ModifiedNs)) {
            it = pending_.erase(it); // gone again, or not a plain file
            continue;
        }
        if (file.Size != pending.Size || file.ModifiedNs != pending.ModifiedNs) {
            pending = TPending{file.Size, file.ModifiedNs, now};
            ++it;
            continue;
        }
        if (now - pending.Since < options_.Settle) {
            ++it;
            continue;
        }
        it = pending_.erase(it);
        if ((memory_ && memory_->Contains(file)) || !handedOut_.insert(file).second) continue;
        settled.push_back(file);
    }
    return settled;
}

int TFolderWatch::NextCheckMs() const {
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    const TClock::time_point now = TClock::now();
    TClock::time_point next = TClock::time_point::max();
    // A pending file is looked at a few times within its settle time, so a
    // change is seen soon and a settled file not much later than due.
    const auto step = std::max(milliseconds(20), options_.Settle / 4);
    if (!pending_.empty()) next = now + step;
    if (rootWatch_ < 0) next = std::min(next, nextLook_);
    if (next == TClock::time_point::max()) return -1;
    return static_cast<int>(std::max<int64_t>(0, duration_cast<milliseconds>(next - now).count()));
}

std::vector<TWatchedFile> TFolderWatch::Wait(int timeoutMs) {
    const int due = NextCheckMs();
    const int wait = due < 0 ? timeoutMs : std::min(due, timeoutMs);
    pollfd poller{fd_, POLLIN, 0};
    if (fd_ >= 0 && poll(&poller, 1, std::max(0, wait)) > 0) ReadEvents();
    return TakeSettled();
}
