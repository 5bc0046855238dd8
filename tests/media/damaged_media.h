// Damaged media for the tests that put broken files through the program:
// the damage done to a copy of a good file (truncation, flipped bits, a
// zeroed range, two swapped ranges), drawn from a seed so that a run can be
// repeated exactly, and a watched child process (deadline and memory cap)
// that runs one program on such files and tells how it ended.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace damage {

namespace fs = std::filesystem;

struct ChildResult {
    bool exited = false;   // ended by itself with an exit status
    int status = -1;       // exit status, or the signal that ended it
    bool timedOut = false; // killed at the deadline
    bool overCap = false;  // killed for its memory
    long peakKiB = 0;      // ru_maxrss
    std::string out, err;

    // Ended by itself with one of the statuses, and no sanitizer spoke
    // (the undefined-behaviour checker ends a process with status 1).
    bool EndedWith(std::initializer_list<int> statuses) const;
    std::string Describe() const;
};

// Runs the program (looked up in PATH when the name has no "/") with its
// arguments, no shell, standard output and error into files of the folder,
// and watches it: killed at the deadline, or as soon as its resident memory
// passes the cap (a file that makes the program allocate without end must
// not take the machine with it).
ChildResult RunWatched(const std::vector<std::string>& command, const fs::path& folder, std::chrono::seconds deadline,
                       long memoryCapKiB);

// The kinds of damage.
enum Kind { dmTruncated, dmHeaderFlips, dmSpreadFlips, dmZeroedRange, dmSwappedRanges, KindCount };
const char* KindName(Kind kind);

// A damaged copy with the damage of the kind, its places drawn from the
// seed; `what` (when given) says exactly what was done ("zeroed 812 bytes at
// 4096"). The same bytes, kind and seed give the same copy.
std::string Damaged(const std::string& bytes, Kind kind, uint32_t seed, std::string* what = nullptr);

// The seed of one file of a sweep: the run's seed, the container and the file's number.
uint32_t FileSeed(uint32_t runSeed, const std::string& ext, int number);

// A damaged copy for a sweep: the kind cycles with the number, so every
// kind comes up as often; one file in four takes a second damage of a
// kind drawn from the seed on top.
std::string SweepDamaged(const std::string& bytes, int number, uint32_t seed, std::string& what);

// The first catalog profile of each extension (without the point), from
// "movaro-cli profiles" of the installed program in the folder.
std::map<std::string, int> FirstProfiles(const fs::path& cliFolder);
// Every catalog profile's number by its name.
std::map<std::string, int> ProfilesByName(const fs::path& cliFolder);

// The test helper that probes, decodes and plays files (movaro_media_check).
fs::path MediaCheckProgram();

} // namespace damage
