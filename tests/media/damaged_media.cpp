/*
 * Runs a program as a watched child under a deadline and a memory cap, and makes repeatable
 * damaged copies of media bytes. RunWatched fills a ChildResult, which EndedWith judges and
 * Describe turns into text for a failure message. Damaged and SweepDamaged both let a TDamager
 * edit their own copy of the input, so the caller's bytes stay as they were. All places and
 * lengths come from one seeded generator, so adding, removing or reordering draws changes the
 * files that a given seed yields. The remaining functions read the command-line program's profile
 * list into lookup maps.
 */
#include "tests/media/damaged_media.h"

#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace damage {

using namespace std::chrono_literals;

bool ChildResult::EndedWith(std::initializer_list<int> statuses) const {
    // For a child ended by a signal, status holds the signal number, so it must not be compared
    // with exit statuses: signal 11 would pass for exit status 11.
    if (!exited || timedOut || overCap) return false;
    if (std::find(statuses.begin(), statuses.end(), status) == statuses.end()) return false;
    // A listed status is not enough, since the undefined-behaviour sanitizer can print its report
    // and let the program go on to exit with 0.
    for (const char* report : {"runtime error:", "ERROR: AddressSanitizer", "ERROR: LeakSanitizer"})
        if (err.find(report) != std::string::npos) return false;
    return true;
}

std::string ChildResult::Describe() const {
    std::ostringstream text;
    // The watcher's own kills are named first; otherwise they would show as a plain signal 9.
    if (timedOut)
        text << "killed after the deadline";
    else if (overCap)
        text << "killed above the memory cap";
    else if (exited)
        text << "exit status " << status;
    else
        text << "signal " << status << " (" << strsignal(status) << ")";
    text << ", peak " << peakKiB / 1024 << " MiB\n--- stdout\n"
         << out.substr(0, 3000) << "--- stderr\n"
         << err.substr(0, 6000);
    return text.str();
}

namespace {

// Gives the resident memory in KiB, or 0 when the file or its VmRSS line is gone, as for a child
// that has just ended. The caller then sees no breach of the cap.
long ResidentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

} // namespace

ChildResult RunWatched(const std::vector<std::string>& command, const fs::path& folder, std::chrono::seconds deadline,
                       long memoryCapKiB) {
    // Output goes to files rather than pipes, so the child cannot block on a full pipe while the
    // parent only watches. Each run truncates them, so runs at the same time need separate
    // folders.
    const fs::path outFile = folder / "child.out", errFile = folder / "child.err";
    // Built before the fork, so the child allocates nothing here before it becomes the new
    // program. The pointers refer to the strings in command, and execvp needs the closing null.
    std::vector<char*> argv;
    for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Status 126 means the redirection could not be set up, and 127 below that the program
        // could not be started. _exit leaves without flushing the stdio buffers copied from the
        // parent.
        if (in < 0 || out < 0 || err < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    ChildResult result;
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return result;
    }
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) break;
        // After a kill the loop goes on without further checks until wait4 has collected the
        // child, so no zombie is left and the usage figures are filled in.
        if (!result.timedOut && !result.overCap) {
            if (std::chrono::steady_clock::now() - start > deadline) {
                result.timedOut = true;
                kill(pid, SIGKILL);
            } else if (ResidentKiB(pid) > memoryCapKiB) {
                result.overCap = true;
                kill(pid, SIGKILL);
            }
        }
        // The watch looks at the child a few times a second; its end is
        // taken from wait4, not from this pause.
        std::this_thread::sleep_for(20ms);
    }
    result.exited = WIFEXITED(status);
    result.status = result.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    result.peakKiB = usage.ru_maxrss;
    // The peak also catches a spike between two looks. A child can therefore have exited normally
    // and still be over the cap, which is why EndedWith tests both.
    if (result.peakKiB > memoryCapKiB) result.overCap = true;
    result.out = fixtures::ReadFile(outFile);
    result.err = fixtures::ReadFile(errFile);
    return result;
}

const char* KindName(Kind kind) {
    switch (kind) {
        case dmTruncated:
            return "truncated";
        case dmHeaderFlips:
            return "header-flips";
        case dmSpreadFlips:
            return "spread-flips";
        case dmZeroedRange:
            return "zeroed-range";
        case dmSwappedRanges:
            return "swapped-ranges";
        case KindCount:
            break;
    }
    return "?";
}

namespace {

// Does one damage to a copy and says what it did.
class TDamager {
public:
    // Keeps references to the copy and the report text, so both must outlive this object.
    TDamager(std::string& copy, uint32_t seed, std::string& what) : copy_(copy), random_(seed), what_(what) {}

    // Both ends are included, and from must not exceed to. The standard library chooses how the
    // distribution maps random bits, so another library may give other files for the same seed.
    size_t Draw(size_t from, size_t to) { return std::uniform_int_distribution<size_t>(from, to)(random_); }

    void Truncate(size_t size) {
        note("cut to " + std::to_string(size) + " of " + std::to_string(copy_.size()) + " bytes");
        copy_.resize(size);
    }
    // Works on bytes from up to, but not including, to. A bit drawn twice flips back, so count is
    // the number of flips and not always of changed bits. The note lists the first eight places.
    void Flip(size_t from, size_t to, int count) {
        if (to <= from) return;
        std::string places;
        for (int i = 0; i < count; ++i) {
            // The bit, then the byte: the order the mutated-media test has
            // always drawn them in, so its files stay what they were.
            const int bit = std::uniform_int_distribution<int>(0, 7)(random_);
            const size_t where = Draw(from, to - 1);
            copy_[where] ^= static_cast<char>(1 << bit);
            if (i < 8) places += (i ? "," : "") + std::to_string(where) + "." + std::to_string(bit);
        }
        note("flipped " + std::to_string(count) + " bits (byte.bit " + places + (count > 8 ? ",..." : "") + ")");
    }
    void Zero() {
        if (copy_.size() < 2) return;
        const size_t length = Draw(1, std::max<size_t>(1, copy_.size() / 8));
        const size_t at = Draw(0, copy_.size() - length);
        std::fill_n(copy_.begin() + static_cast<std::ptrdiff_t>(at), length, '\0');
        note("zeroed " + std::to_string(length) + " bytes at " + std::to_string(at));
    }
    void Swap() {
        if (copy_.size() < 4) return;
        const size_t length = Draw(1, std::max<size_t>(1, copy_.size() / 10));
        // Leaves room for two ranges that do not overlap, as swap_ranges requires. With 100 bytes
        // and length 10, first is at most 80, and then second can only be 90.
        const size_t first = Draw(0, copy_.size() - 2 * length);
        const size_t second = Draw(first + length, copy_.size() - length);
        std::swap_ranges(copy_.begin() + static_cast<std::ptrdiff_t>(first),
                         copy_.begin() + static_cast<std::ptrdiff_t>(first + length),
                         copy_.begin() + static_cast<std::ptrdiff_t>(second));
        note("swapped " + std::to_string(length) + " bytes at " + std::to_string(first) + " and " +
             std::to_string(second));
    }

    // One damage of the kind: with fixed amounts (the same files on every
    // run) or with amounts, places and lengths all drawn from the seed.
    void Apply(Kind kind, bool drawn) {
        const size_t size = copy_.size();
        // Below four bytes the drawn form changes nothing and adds no note; this also keeps the
        // range for the truncation draw valid.
        if (drawn && size < 4) return;
        switch (kind) {
            case dmTruncated: // a download cut short; drawn: anywhere, down to a byte
                Truncate(drawn ? Draw(1, size - 1) : size * 45 / 100);
                break;
            case dmHeaderFlips:
                Flip(0, std::min<size_t>(size, drawn ? 1024 : 600), drawn ? static_cast<int>(Draw(1, 8)) : 6);
                break;
            case dmSpreadFlips:
                // The fixed form flips one bit per 400 bytes but at least 10: 1000000 bytes get
                // 2500 flips, 3000 bytes get 10.
                Flip(0, size,
                     drawn ? static_cast<int>(Draw(1, std::max<size_t>(2, size / 200)))
                           : std::max<int>(10, static_cast<int>(size / 400)));
                break;
            case dmZeroedRange:
                Zero();
                break;
            case dmSwappedRanges:
                Swap();
                break;
            case KindCount:
                break;
        }
    }

private:
    void note(const std::string& text) { what_ += (what_.empty() ? "" : "; ") + text; }

    std::string& copy_;
    std::mt19937 random_;
    std::string& what_;
};

} // namespace

std::string Damaged(const std::string& bytes, Kind kind, uint32_t seed, std::string* what) {
    std::string copy = bytes, said;
    TDamager damager(copy, seed, said);
    damager.Apply(kind, false);
    if (what) *what = std::string(KindName(kind)) + ": " + said;
    return copy;
}

uint32_t FileSeed(uint32_t runSeed, const std::string& ext, int number) {
    // The unsigned arithmetic wraps by definition, and the cast to unsigned char keeps the result
    // the same where plain char is signed.
    uint32_t seed = runSeed ^ 0x9e3779b9u;
    for (char c : ext) seed = seed * 31 + static_cast<unsigned char>(c);
    seed = seed * 2654435761u + static_cast<uint32_t>(number);
    return std::mt19937(seed)(); // spread neighbouring numbers apart
}

std::string SweepDamaged(const std::string& bytes, int number, uint32_t seed, std::string& what) {
    std::string copy = bytes, said;
    TDamager damager(copy, seed, said);
    // Consecutive numbers take the kinds in turn, so a sweep covers them evenly.
    const Kind kind = static_cast<Kind>(number % KindCount);
    damager.Apply(kind, true);
    std::string kinds = KindName(kind);
    // One file in four, on average, gets a second damage, possibly of the same kind. It works on
    // the already damaged copy; if that was cut below four bytes it does nothing, though its name
    // is still listed.
    if (damager.Draw(0, 3) == 0) {
        const Kind second = static_cast<Kind>(damager.Draw(0, KindCount - 1));
        damager.Apply(second, true);
        kinds += std::string("+") + KindName(second);
    }
    what = kinds + ": " + said;
    return copy;
}

namespace {

// Each catalog profile of "movaro-cli profiles": its number, extension and name.
template <class Each>
void ForEachProfile(const fs::path& cliFolder, Each each) {
    const fixtures::CliResult list = fixtures::RunCli(cliFolder, "profiles");
    for (const std::string& line : list.lines()) {
        std::istringstream fields(line);
        std::string index, category, ext, name;
        // Fields are split at tabs, and lines without a usable extension are skipped. The
        // extension loses its first character, so ".mp4" is passed on as "mp4". An index that is
        // not a number makes stoi throw.
        if (std::getline(fields, index, '\t') && std::getline(fields, category, '\t') &&
            std::getline(fields, ext, '\t') && ext.size() > 1) {
            std::getline(fields, name);
            each(std::stoi(index), ext.substr(1), name);
        }
    }
}

} // namespace

std::map<std::string, int> FirstProfiles(const fs::path& cliFolder) {
    std::map<std::string, int> first;
    // emplace does not replace an existing key, so the first profile listed for an extension wins.
    ForEachProfile(cliFolder,
                   [&](int index, const std::string& ext, const std::string&) { first.emplace(ext, index); });
    return first;
}

std::map<std::string, int> ProfilesByName(const fs::path& cliFolder) {
    std::map<std::string, int> named;
    ForEachProfile(cliFolder,
                   [&](int index, const std::string&, const std::string& name) { named.emplace(name, index); });
    return named;
}

fs::path MediaCheckProgram() { return fs::path(fixtures::BinDir()).parent_path() / "tests" / "movaro_media_check"; }

} // namespace damage
