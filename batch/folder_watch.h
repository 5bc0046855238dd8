// A watched folder: media files that appear in it (made there, moved in, or
// written and closed) are handed out once their size and modification time
// have stayed unchanged for a settle time, so a file still being copied or
// downloaded is never taken half-way. The kernel tells of new files
// (inotify); the owner reads them when Fd() is readable and asks for the
// settled files at NextCheckMs().
//
// Never handed out: names of partial downloads (".part", ".crdownload",
// ".tmp", ".!qB"), hidden names, types the file list does not take, the
// program's own partial and finished outputs (their names), and anything
// inside the output folder, so an output folder inside the watched one
// causes no loop. A file the memory knows (path, size and modification time)
// was converted before and is skipped, across restarts too.
//
// The folder may go away and come back: its watch is then set up again (the
// folder is looked for once a second) and what it holds is looked at anew.
// Files already in the folder when the watch starts count as arrived then.
//
// No Qt, no threads: the owner calls in from one thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

// One file as the watch saw it.
struct TWatchedFile {
    std::string Path;
    int64_t Size = 0;
    int64_t ModifiedNs = 0; // modification time, ns since the epoch
    auto Key() const { return std::tie(Path, Size, ModifiedNs); }
    bool operator<(const TWatchedFile& other) const { return Key() < other.Key(); }
    bool operator==(const TWatchedFile& other) const { return Key() == other.Key(); }
};

// The files converted from watched folders, kept in a small text file (one
// line per file: size, modification time, path), appended as files are done.
class TWatchMemory {
public:
    // The memory's file name in the user folder.
    static constexpr const char* FileName = "Watched.txt";

    // Reads the file (a missing one is an empty memory).
    explicit TWatchMemory(std::string file);
    bool Contains(const TWatchedFile& file) const { return files_.count(file) != 0; }
    // Adds the file, on disk at once; false when it could not be written
    // (it is still remembered until the program ends).
    bool Remember(const TWatchedFile& file);
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    std::set<TWatchedFile> files_;
};

struct TWatchOptions {
    std::string Folder;
    // Outputs go here: nothing inside it is handed out (empty: none).
    std::string OutputFolder;
    bool Subfolders = false;
    // How long a file's size and time must stay unchanged.
    std::chrono::milliseconds Settle{3000};
};

class TFolderWatch {
public:
    using TClock = std::chrono::steady_clock;

    // `memory` (may be null) tells which files were converted before.
    TFolderWatch(TWatchOptions options, const TWatchMemory* memory);
    ~TFolderWatch();
    TFolderWatch(const TFolderWatch&) = delete;
    TFolderWatch& operator=(const TFolderWatch&) = delete;

    // Starts watching (a missing folder is watched once it is made). False
    // with the reason when the kernel gives no watch at all, or when the
    // output folder is the watched folder itself.
    bool Start(std::string& error);
    // Readable when the kernel has news: ReadEvents then.
    int Fd() const { return fd_; }
    // Takes the kernel's news without waiting.
    void ReadEvents();
    // The files that have settled now, each handed out once (until its size
    // or time changes again). Also sets the folder's watch up again when the
    // folder is back.
    std::vector<TWatchedFile> TakeSettled();
    // How long the owner may wait (for Fd) before TakeSettled is due; -1
    // when only the kernel's news can bring something.
    int NextCheckMs() const;
    // Waits up to `timeoutMs` for news, reads it and returns the settled files.
    std::vector<TWatchedFile> Wait(int timeoutMs);

    // The folder exists and is watched.
    bool Watching() const { return rootWatch_ >= 0; }
    const TWatchOptions& Options() const { return options_; }

    // Whether a file name (no folder) is one the watch never hands out.
    static bool IgnoredName(const std::string& name);

private:
    struct TPending {
        int64_t Size = -1;
        int64_t ModifiedNs = -1;
        TClock::time_point Since;
    };
    // Watches `folder` (and its sub-folders when asked); adds the files it
    // holds as arrived.
    void watchTree(const std::string& folder);
    void addWatch(const std::string& folder);
    void dropWatches(const std::string& folder);
    void arrived(const std::string& path);
    bool insideOutput(const std::string& path) const;
    void lookForFolder();

    TWatchOptions options_;
    const TWatchMemory* memory_ = nullptr;
    std::string output_; // the output folder, absolute and normal
    int fd_ = -1;
    int rootWatch_ = -1;
    std::map<int, std::string> watches_; // watch descriptor -> folder
    std::map<std::string, TPending> pending_;
    std::set<TWatchedFile> handedOut_;
    TClock::time_point nextLook_{};
};
