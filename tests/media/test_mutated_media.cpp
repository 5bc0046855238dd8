// Damaged media: truncated and bit-flipped copies of small files in every
// container the catalog writes, each put through what the program does with a
// file (probe, still picture, playback start: movaro_media_check) and through
// a conversion by movaro-cli with the codec threading it ships. Each run is a
// child process with a deadline and a memory cap; it must end with a reported
// error or a valid output, never a crash, a sanitizer's report or a hang.
#include "fixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Generous: sanitizer builds on a busy machine. A healthy run takes seconds.
constexpr auto Deadline = 240s;
// Peak resident memory of one child (AddressSanitizer's shadow included).
constexpr long MemoryCapKiB = 3L * 1024 * 1024;

struct ChildResult {
    bool exited = false;   // ended by itself with an exit status
    int status = -1;       // exit status, or the signal that ended it
    bool timedOut = false; // killed at the deadline
    bool overCap = false;  // killed for its memory
    long peakKiB = 0;      // ru_maxrss
    std::string out, err;

    std::string Describe() const {
        std::ostringstream text;
        if (timedOut)
            text << "killed after the deadline";
        else if (overCap)
            text << "killed above the memory cap";
        else if (exited)
            text << "exit status " << status;
        else
            text << "signal " << status << " (" << strsignal(status) << ")";
        text << ", peak " << peakKiB / 1024 << " MiB\n--- stdout\n" << out << "--- stderr\n" << err.substr(0, 6000);
        return text.str();
    }
};

long ResidentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// Runs the program with its arguments (no shell), output into files of the
// folder, and watches it: killed at the deadline or as soon as its resident
// memory passes the cap (a file that makes the program allocate without end
// must not take the machine with it).
ChildResult RunWatched(const std::vector<std::string>& command, const fs::path& folder) {
    const fs::path outFile = folder / "child.out", errFile = folder / "child.err";
    std::vector<char*> argv;
    for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execv(argv[0], argv.data());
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
        if (!result.timedOut && !result.overCap) {
            if (std::chrono::steady_clock::now() - start > Deadline) {
                result.timedOut = true;
                kill(pid, SIGKILL);
            } else if (ResidentKiB(pid) > MemoryCapKiB) {
                result.overCap = true;
                kill(pid, SIGKILL);
            }
        }
        // The watch looks at the child a few times a second; its end is
        // taken from wait4, not from this pause.
        std::this_thread::sleep_for(50ms);
    }
    result.exited = WIFEXITED(status);
    result.status = result.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    result.peakKiB = usage.ru_maxrss;
    if (result.peakKiB > MemoryCapKiB) result.overCap = true;
    result.out = fixtures::ReadFile(outFile);
    result.err = fixtures::ReadFile(errFile);
    return result;
}

// A source file of one container: ffmpeg's arguments for a short clip.
struct Container {
    const char* Ext;
    const char* Arguments;
};

#define VIDEO "-f lavfi -i testsrc=size=160x120:rate=25:duration=0.6 "
#define AUDIO "-f lavfi -i sine=frequency=440:sample_rate=22050:duration=0.6 "
#define AUDIO48 "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=0.6 "

// Every extension the catalog's profiles write.
const Container Containers[] = {
    {"mp4", VIDEO AUDIO "-c:v libx264 -preset ultrafast -c:a aac -shortest"},
    {"m4v", VIDEO AUDIO "-c:v libx264 -preset ultrafast -c:a aac -shortest"},
    {"mov", VIDEO AUDIO "-c:v mpeg4 -c:a aac -shortest"},
    {"3gp",
     "-f lavfi -i testsrc=size=176x144:rate=15:duration=0.6 " AUDIO "-c:v h263 -c:a aac -ar 8000 -ac 1 -shortest"},
    {"3g2",
     "-f lavfi -i testsrc=size=176x144:rate=15:duration=0.6 " AUDIO "-c:v h263 -c:a aac -ar 8000 -ac 1 -shortest"},
    {"avi", VIDEO AUDIO "-c:v mpeg4 -c:a libmp3lame -shortest"},
    {"asf", VIDEO AUDIO "-c:v wmv2 -c:a wmav2 -shortest"},
    {"wmv", VIDEO AUDIO "-c:v wmv2 -c:a wmav2 -shortest"},
    {"flv", VIDEO AUDIO "-c:v flv -c:a libmp3lame -shortest"},
    {"swf", VIDEO AUDIO "-c:v flv -c:a libmp3lame -shortest"},
    {"mkv", VIDEO AUDIO "-c:v libx264 -preset ultrafast -c:a ac3 -shortest"},
    {"webm", VIDEO AUDIO "-c:v libvpx -b:v 100k -c:a libvorbis -shortest"},
    {"ogv", VIDEO AUDIO "-c:v libtheora -c:a libvorbis -shortest"},
    {"mpg", VIDEO AUDIO "-c:v mpeg1video -c:a mp2 -shortest"},
    {"vob", VIDEO AUDIO48 "-c:v mpeg2video -c:a ac3 -shortest -f vob"},
    {"ts", VIDEO AUDIO "-c:v mpeg2video -c:a mp2 -shortest"},
    {"dv", "-f lavfi -i testsrc=size=720x576:rate=25:duration=0.2 " AUDIO48 "-target pal-dv -shortest"},
    {"mp3", AUDIO "-c:a libmp3lame"},
    {"mp2", AUDIO "-c:a mp2"},
    {"wav", AUDIO},
    {"aiff", AUDIO},
    {"au", AUDIO},
    {"flac", AUDIO},
    {"ogg", AUDIO "-c:a libvorbis"},
    {"aac", AUDIO "-c:a aac"},
    {"ac3", AUDIO48 "-c:a ac3"},
    {"m4a", AUDIO "-c:a aac"},
    {"wma", AUDIO "-c:a wmav2"},
    {"mka", AUDIO "-c:a libvorbis"},
};

// The test's name shows the extension.
void PrintTo(const Container& container, std::ostream* out) { *out << container.Ext; }

// The damage done to a copy; each is deterministic for a file.
enum Damage { dmTruncated, dmHeaderFlips, dmSpreadFlips };
const char* DamageName(Damage damage) {
    switch (damage) {
        case dmTruncated:
            return "truncated";
        case dmHeaderFlips:
            return "header-flips";
        case dmSpreadFlips:
            return "spread-flips";
    }
    return "?";
}

std::string Damaged(const std::string& bytes, Damage damage, uint32_t seed) {
    std::mt19937 random(seed);
    std::string copy = bytes;
    auto flip = [&](size_t from, size_t to, int count) {
        if (to <= from) return;
        std::uniform_int_distribution<size_t> where(from, to - 1);
        std::uniform_int_distribution<int> bit(0, 7);
        for (int i = 0; i < count; ++i) copy[where(random)] ^= static_cast<char>(1 << bit(random));
    };
    switch (damage) {
        case dmTruncated:
            copy.resize(copy.size() * 45 / 100);
            break;
        case dmHeaderFlips:
            flip(0, std::min<size_t>(copy.size(), 600), 6);
            break;
        case dmSpreadFlips:
            flip(0, copy.size(), std::max<int>(10, static_cast<int>(copy.size() / 400)));
            break;
    }
    return copy;
}

// The first catalog profile of each extension, from "movaro-cli profiles".
std::map<std::string, int> FirstProfiles(const fs::path& cliFolder) {
    std::map<std::string, int> first;
    const fixtures::CliResult list = fixtures::RunCli(cliFolder, "profiles");
    for (const std::string& line : list.lines()) {
        std::istringstream fields(line);
        std::string index, category, ext;
        if (std::getline(fields, index, '\t') && std::getline(fields, category, '\t') &&
            std::getline(fields, ext, '\t') && ext.size() > 1)
            first.emplace(ext.substr(1), std::stoi(index));
    }
    return first;
}

class MutatedMedia : public ::testing::TestWithParam<Container> {
protected:
    static void SetUpTestSuite() {
        cliFolder_ = new fixtures::TempDir;
        fixtures::InstallCli(cliFolder_->path());
        profiles_ = new std::map<std::string, int>(FirstProfiles(cliFolder_->path()));
    }
    static void TearDownTestSuite() {
        delete profiles_;
        delete cliFolder_;
    }

    static fixtures::TempDir* cliFolder_;
    static std::map<std::string, int>* profiles_;
};
fixtures::TempDir* MutatedMedia::cliFolder_ = nullptr;
std::map<std::string, int>* MutatedMedia::profiles_ = nullptr;

TEST_P(MutatedMedia, EndsWithAReportedErrorOrAValidOutput) {
    const Container& container = GetParam();
    const std::string ext = container.Ext;
    const auto profile = profiles_->find(ext);
    ASSERT_NE(profile, profiles_->end()) << "no profile writes ." << ext;
    const fs::path source = fixtures::Media(std::string("damage-source.") + ext, container.Arguments);
    const std::string bytes = fixtures::ReadFile(source);
    ASSERT_GT(bytes.size(), 100u) << source;
    const std::string helper = (fs::path(fixtures::BinDir()).parent_path() / "tests" / "movaro_media_check").string();
    const std::string cli = (cliFolder_->path() / "movaro-cli").string();

    uint32_t seed = 0x4d4f5641; // same damage on every run
    for (char c : ext) seed = seed * 31 + static_cast<unsigned char>(c);
    for (Damage damage : {dmTruncated, dmHeaderFlips, dmSpreadFlips}) {
        SCOPED_TRACE(std::string(DamageName(damage)) + " ." + ext);
        fixtures::TempDir work;
        const fs::path file = work / (std::string("damaged.") + ext);
        std::ofstream(file, std::ios::binary) << Damaged(bytes, damage, seed + damage);

        // Probe, still picture and playback: every stage ends and says how.
        const ChildResult read = RunWatched({helper, file.string()}, work.path());
        EXPECT_TRUE(read.exited && read.status == 0 && read.out.find("done\n") != std::string::npos) << read.Describe();

        // Conversion: an output that a reader accepts, or a reason.
        const fs::path output = work / "out";
        const ChildResult convert = RunWatched(
            {cli, "convert", "-p", std::to_string(profile->second), "-o", output.string(), file.string()}, work.path());
        ASSERT_TRUE(convert.exited && (convert.status == 0 || convert.status == 1)) << convert.Describe();
        if (convert.status == 0) {
            std::string written = convert.out.substr(0, convert.out.find('\n'));
            ASSERT_TRUE(fs::exists(written)) << convert.Describe();
            EXPECT_EQ(fixtures::Run("ffprobe -v error -i " + fixtures::Quote(written) + " > /dev/null 2>&1"), 0)
                << "the output does not read back: " << written << "\n"
                << convert.Describe();
        } else {
            EXPECT_FALSE(convert.err.empty()) << "a failure without a reason\n" << convert.Describe();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Containers, MutatedMedia, ::testing::ValuesIn(Containers),
                         [](const ::testing::TestParamInfo<Container>& info) { return std::string(info.param.Ext); });

} // namespace
