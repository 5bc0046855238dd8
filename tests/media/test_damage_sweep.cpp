// A sweep of damaged files: a thousand and more copies of tiny clips in ten
// containers, each damaged as its seed says (a cut anywhere, flipped bits in
// the header or all over, a zeroed range, two ranges swapped, one file in
// four twice), put through probe, still picture and playback
// (movaro_media_check) and through a conversion by movaro-cli, in watched
// child processes with a deadline and a memory cap. Every file must end with
// a reported error or an output that reads back; no crash, no sanitizer's
// report, no hang, no runaway memory.
//
// The files go to the children in batches, several children at a time; a
// batch whose child does not end well is taken again file by file, so a
// failure names its file. Each failure says the container, the file's number
// and seed and what was done to it: MOVARO_DAMAGE_SEED=N repeats a run's
// files (the seed of the run is printed), MOVARO_DAMAGE_FILES=N sets the
// files per container and MOVARO_DAMAGE_KEEP=DIR keeps a copy of each file
// that failed there.
#include "tests/common/fixtures.h"
#include "tests/media/damaged_media.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using damage::ChildResult;

namespace {

// One batch under a sanitizer on a busy machine; a file that plays on
// without end stops after 20 s of playback.
constexpr auto BatchDeadline = 300s;
constexpr auto FileDeadline = 120s;
// Peak resident memory of one child (AddressSanitizer's shadow included);
// the children of these clips stay near 150 MiB.
constexpr long MemoryCapKiB = 1536L * 1024;
constexpr int BatchSize = 10;
// The sources run 0.3 s; an output far longer was stretched by the damage.
constexpr double MaxOutputSeconds = 5.0;

struct Container {
    const char* Ext;
    const char* Arguments;
};

#define VIDEO "-f lavfi -i testsrc=size=128x96:rate=25:duration=0.3 "
#define AUDIO "-f lavfi -i sine=frequency=440:sample_rate=22050:duration=0.3 "

const Container Containers[] = {
    {"mp4", VIDEO AUDIO "-c:v libx264 -preset ultrafast -c:a aac -shortest"},
    {"mkv", VIDEO AUDIO "-c:v libx264 -preset ultrafast -c:a libvorbis -shortest"},
    {"webm", VIDEO AUDIO "-c:v libvpx -b:v 100k -c:a libvorbis -shortest"},
    {"mov", VIDEO AUDIO "-c:v mjpeg -c:a pcm_s16le -shortest"},
    {"avi", VIDEO AUDIO "-c:v mpeg4 -c:a libmp3lame -shortest"},
    {"flv", VIDEO AUDIO "-c:v flv -c:a libmp3lame -shortest"},
    {"ts", VIDEO AUDIO "-c:v mpeg2video -c:a mp2 -shortest"},
    {"wmv", VIDEO AUDIO "-c:v wmv2 -c:a wmav2 -shortest"},
    {"mp3", AUDIO "-c:a libmp3lame"},
    {"wav", AUDIO},
};

uint32_t EnvNumber(const char* name, uint32_t fallback) {
    const char* text = std::getenv(name);
    return text && *text ? static_cast<uint32_t>(std::strtoul(text, nullptr, 0)) : fallback;
}

struct DamagedFile {
    std::string Ext;
    int Number = 0;
    uint32_t Seed = 0;
    std::string What;
    fs::path Path;

    std::string Name() const {
        std::ostringstream text;
        text << "." << Ext << " file " << Number << " (seed 0x" << std::hex << Seed << std::dec << ", " << What << ")";
        return text.str();
    }
};

class Sweep {
public:
    Sweep(const fs::path& cliFolder, const std::map<std::string, int>& profiles)
        : cli_((cliFolder / "movaro-cli").string()), helper_(damage::MediaCheckProgram().string()),
          profiles_(profiles) {}

    // Runs one batch of files of one container in the worker's folder.
    void Batch(const std::vector<DamagedFile>& files, const fs::path& work) {
        std::string why;
        if (!Read(files, work, BatchDeadline, why))
            for (const DamagedFile& file : files)
                if (!Read({file}, work, FileDeadline, why)) fail(file, "probe/still/play", why);
        if (!Convert(files, work, BatchDeadline, true, why))
            for (const DamagedFile& file : files)
                if (!Convert({file}, work, FileDeadline, false, why)) fail(file, "convert", why);
    }

    std::vector<std::string> Failures() const { return failures_; }
    // One line per failure.
    std::vector<std::string> Summary() const { return summary_; }

private:
    bool Read(const std::vector<DamagedFile>& files, const fs::path& work, std::chrono::seconds deadline,
              std::string& why) {
        std::vector<std::string> command{helper_};
        for (const DamagedFile& file : files) command.push_back(file.Path.string());
        const ChildResult result = damage::RunWatched(command, work, deadline, MemoryCapKiB);
        size_t done = 0;
        for (size_t at = 0; (at = result.out.find("done\n", at)) != std::string::npos; at += 5) ++done;
        why = result.Describe();
        return result.EndedWith({0}) && done == files.size();
    }

    // The conversion of the files: each gives an output that reads back or a
    // reason, and a failed one leaves nothing. With `wholeBatch` a file that
    // breaks these rules is reported here, since taking it again alone would
    // only say the same.
    bool Convert(const std::vector<DamagedFile>& files, const fs::path& work, std::chrono::seconds deadline,
                 bool wholeBatch, std::string& why) {
        const fs::path out = work / "out";
        fs::remove_all(out);
        std::vector<std::string> command{cli_, "convert",   "-p", std::to_string(profiles_.at(files.front().Ext)),
                                         "-o", out.string()};
        for (const DamagedFile& file : files) command.push_back(file.Path.string());
        const ChildResult result = damage::RunWatched(command, work, deadline, MemoryCapKiB);
        why = result.Describe();
        if (!result.EndedWith({0, 1})) return false;
        std::istringstream lines(result.out);
        std::vector<std::string> outputs;
        for (std::string line; std::getline(lines, line);) outputs.push_back(line);
        bool ok = true;
        for (const DamagedFile& file : files) {
            const std::string stem = file.Path.stem().string() + "_(new";
            const auto written = std::find_if(outputs.begin(), outputs.end(), [&](const std::string& line) {
                return fs::path(line).filename().string().rfind(stem, 0) == 0;
            });
            std::string problem;
            if (written != outputs.end()) {
                problem = OutputProblem(*written, work);
            } else if (result.err.find("movaro-cli: " + file.Path.string() + ": ") == std::string::npos) {
                problem = "neither an output nor a reason";
            } else {
                for (const auto& entry : fs::directory_iterator(out, std::filesystem::directory_options::none))
                    if (entry.path().filename().string().rfind(stem, 0) == 0)
                        problem = "a failed conversion left " + entry.path().string();
            }
            if (problem.empty()) continue;
            ok = false;
            if (wholeBatch) fail(file, "convert", problem + "\n" + result.Describe());
            why = problem + "\n" + why;
        }
        return ok || wholeBatch;
    }

    // An output must read back and hold no more than the source could give:
    // a damaged time stamp must not stretch a 0.3 s clip into minutes.
    static std::string OutputProblem(const std::string& written, const fs::path& work) {
        const ChildResult probe = damage::RunWatched(
            {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", written}, work,
            FileDeadline, MemoryCapKiB);
        if (!fs::exists(written) || !probe.EndedWith({0}))
            return "the output does not read back: " + written + "\n" + probe.err;
        const double seconds = std::atof(probe.out.c_str());
        if (seconds > MaxOutputSeconds) return "the output runs " + std::to_string(seconds) + " s: " + written;
        return {};
    }

    void fail(const DamagedFile& file, const std::string& stage, const std::string& text) {
        std::lock_guard lock(mutex_);
        failures_.push_back(file.Name() + ": " + stage + ": " + text);
        summary_.push_back("." + file.Ext + " " + std::to_string(file.Number) + " " + stage + ": " +
                           text.substr(0, text.find('\n')));
        if (const char* keep = std::getenv("MOVARO_DAMAGE_KEEP"); keep && *keep) {
            std::error_code error;
            fs::create_directories(keep, error);
            fs::copy_file(file.Path, fs::path(keep) / file.Path.filename(), fs::copy_options::overwrite_existing,
                          error);
        }
    }

    std::string cli_, helper_;
    const std::map<std::string, int>& profiles_;
    std::mutex mutex_;
    std::vector<std::string> failures_, summary_;
};

TEST(DamageSweep, NoDamagedFileCrashesHangsOrRunsAway) {
    const uint32_t runSeed = EnvNumber("MOVARO_DAMAGE_SEED", 0x5eed0039);
    const int perContainer = static_cast<int>(EnvNumber("MOVARO_DAMAGE_FILES", 100));
    RecordProperty("seed", std::to_string(runSeed));
    std::printf("damage sweep: seed %u, %d files per container\n", runSeed, perContainer);

    fixtures::TempDir cliFolder;
    fixtures::InstallCli(cliFolder.path());
    const std::map<std::string, int> profiles = damage::FirstProfiles(cliFolder.path());

    // The damaged files, in batches of one container each.
    fixtures::TempDir files;
    std::vector<std::vector<DamagedFile>> batches;
    int total = 0;
    for (const Container& container : Containers) {
        ASSERT_TRUE(profiles.count(container.Ext)) << "no profile writes ." << container.Ext;
        const std::string bytes =
            fixtures::ReadFile(fixtures::Media(std::string("sweep-source.") + container.Ext, container.Arguments));
        ASSERT_GT(bytes.size(), 100u) << container.Ext;
        for (int number = 0; number < perContainer; ++number) {
            if (number % BatchSize == 0) batches.emplace_back();
            DamagedFile file;
            file.Ext = container.Ext;
            file.Number = number;
            file.Seed = damage::FileSeed(runSeed, file.Ext, number);
            const std::string damaged = damage::SweepDamaged(bytes, number, file.Seed, file.What);
            file.Path = files / (file.Ext + "-" + std::to_string(number) + "." + file.Ext);
            std::ofstream(file.Path, std::ios::binary) << damaged;
            batches.back().push_back(file);
            ++total;
        }
    }

    // Several children at a time: much of a child's time is playback in
    // real time, so there are more of them than cores on a small machine.
    const int workers = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 3, 6);
    Sweep sweep(cliFolder.path(), profiles);
    std::atomic<size_t> next{0};
    std::vector<fixtures::TempDir> folders(static_cast<size_t>(workers));
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back([&, w] {
            for (size_t b; (b = next++) < batches.size();)
                sweep.Batch(batches[b], folders[static_cast<size_t>(w)].path());
        });
    for (std::thread& thread : threads) thread.join();

    const std::vector<std::string> failures = sweep.Failures();
    std::string report;
    for (const std::string& line : sweep.Summary()) report += "\n" + line;
    for (size_t i = 0; i < failures.size() && i < 8; ++i) report += "\n\n" + failures[i];
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << total << " damaged files (run seed " << runSeed
                                  << ") did not end well:" << report;
}

} // namespace
