// The files a conversion run makes and may delete again: its outputs while
// they are written (under a partial name beside the output's own name) and
// its temporaries. Each is known by its path and its identity (device and
// inode, taken when the run made it), and is deleted only while the path
// still names that very file: whatever else comes to carry the name (a file
// the user put there, a link) is never touched, and nothing is ever deleted
// because of its name alone.
//
// An output gets its own name only once it is complete, without replacing
// anything that appeared under that name meanwhile (a no-replace rename, or a
// hard link and an unlink where the file system has no such rename): a run
// cut short leaves no half file under an output's name.
//
// TRunRecord keeps the list on disk for movaro-cli (the window keeps it in
// its job queue), so that the next run deletes what a killed one left. No Qt.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A file the run made.
struct TRunFile {
    std::string Path;
    uint64_t Device = 0;
    uint64_t Inode = 0; // 0: not made yet (or not known), never deleted
    // The file's birth time in nanoseconds where the file system keeps one
    // (0: it does not): an inode number freed and given to a new file under
    // the same name does not make that file the run's.
    uint64_t Born = 0;
    bool Known() const { return Inode != 0; }
    bool operator==(const TRunFile&) const = default;
};

namespace runfiles {

// The partial name of an output: ".partial" before its last extension
// ("clip_(new).partial.mp4"; "clip_(new).partial-2.mp4" for attempt 2), so
// the muxer that the name chooses is the output's own.
std::string PartialName(const std::string& finalName, int attempt = 1);

// Makes the partial file of `finalName` (empty, exclusively, never through a
// link): the next partial name when one is taken. False with the reason.
bool CreatePartial(const std::string& finalName, TRunFile& partial, std::string& error);

// The identity of the regular file (not a link) at `path`; false when none is there.
bool Identify(const std::string& path, TRunFile& file);

// True while `file`'s path names the very file that was made (a regular
// file, not followed through a link, of that device, inode and birth time).
bool StillOurs(const TRunFile& file);

// Deletes the file when StillOurs; true when it was deleted.
bool Remove(const TRunFile& file);

// Gives the complete file `file` the name `finalName`, replacing nothing:
// when the name is taken, next(name) gives the next one to try (written back
// into `finalName`). On success `file.Path` is the new name (same identity).
// False with the reason (the file stays where it was).
bool Publish(TRunFile& file, std::string& finalName, const std::function<std::string(const std::string&)>& next,
             std::string& error);

} // namespace runfiles

// movaro-cli's record of one run: a small file in the output folder that
// lists the run's files while it goes on. The running process holds a lock
// on it (released by the system however the process ends), so a record
// nobody holds is one whose run was cut short.
class TRunRecord {
public:
    // The record's name starts with this, in the output folder.
    static constexpr const char* NamePrefix = ".movaro-cli-run-";

    TRunRecord() = default;
    ~TRunRecord() { Close(); }
    TRunRecord(const TRunRecord&) = delete;
    TRunRecord& operator=(const TRunRecord&) = delete;

    // Makes and locks a new record in `folder`. False with the reason.
    bool Open(const std::string& folder, std::string& error);
    // Replaces the list (the run's files now).
    bool Write(const std::vector<TRunFile>& files);
    // The run ended: the record goes.
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }

    // The records in `folder` whose run was cut short (nobody holds them):
    // the files they list are deleted where they are still the run's own,
    // then the records. Returns the files deleted.
    static std::vector<std::string> RecoverFolder(const std::string& folder);

    // The text of a record and back (a damaged tail is ignored).
    static std::string Format(const std::vector<TRunFile>& files);
    static std::vector<TRunFile> Parse(const std::string& text);

private:
    int fd_ = -1;
    std::string path_;
};
