// movaro-cli beyond one machine, run as a scheduler runs it: a job file
// (the window's Queue.json) split into shards that together convert each
// job once (with SLURM_ARRAY_TASK_ID set as Slurm sets it), a rerun that
// does nothing, GNU parallel with local job slots, the JSON lines, and the
// watched folder of `movaro-cli watch` ended by SIGTERM.
#include "tests/batch/farm_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace fs = std::filesystem;
using fixtures::TJsonEvent;
using ::testing::HasSubstr;

extern char** environ;

namespace {

class CliFarmTest : public fixtures::FarmTest {};

TEST_F(CliFarmTest, ThreeShardsConvertEachJobOnceAndARerunDoesNothing) {
    const fs::path jobFile = writeJobFile(7);
    auto shardRun = [&](int task) {
        // As a Slurm job array's task sees it.
        setenv("SLURM_ARRAY_TASK_ID", std::to_string(task).c_str(), 1);
        setenv("SLURM_ARRAY_TASK_COUNT", "3", 1);
        const fixtures::CliResult result =
            Cli("run " + Q(jobFile) + " -o " + Q(out) + " --shard \"$((SLURM_ARRAY_TASK_ID))/3\" --progress json");
        unsetenv("SLURM_ARRAY_TASK_ID");
        unsetenv("SLURM_ARRAY_TASK_COUNT");
        return result;
    };
    for (int task = 1; task <= 3; ++task) {
        SCOPED_TRACE("shard " + std::to_string(task));
        const fixtures::CliResult result = shardRun(task);
        EXPECT_EQ(result.status, 0) << result.err;
        const std::vector<TJsonEvent> events = JsonEvents(result.out);
        ASSERT_FALSE(events.empty()) << result.out;
        EXPECT_EQ(events.front().Event, "start");
        EXPECT_EQ(events.back().Event, "end");
        EXPECT_TRUE(events.back().Ok);
        for (const TJsonEvent& event : events) {
            if (event.Event == "done") {
                EXPECT_EQ(event.Position % 3, task % 3) << event.Source;
            }
        }
        EXPECT_TRUE(fs::exists(out / (".movaro-done-" + std::to_string(task) + "-of-3")));
    }
    // Every job once: no second output of any source.
    EXPECT_EQ(Outputs(), ExpectedOutputs(7));

    for (int task = 1; task <= 3; ++task) {
        const fixtures::CliResult rerun = shardRun(task);
        EXPECT_EQ(rerun.status, 0) << rerun.err;
        const std::vector<TJsonEvent> events = JsonEvents(rerun.out);
        for (const TJsonEvent& event : events) EXPECT_NE(event.Event, "done") << event.Source;
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().Converted, 0);
        EXPECT_EQ(events.back().Skipped, task == 1 ? 3 : 2);
    }
    EXPECT_EQ(Outputs(), ExpectedOutputs(7));
}

TEST_F(CliFarmTest, GnuParallelWithLocalSlots) {
    if (fixtures::Run("command -v parallel >/dev/null") != 0) GTEST_SKIP() << "GNU parallel is not installed";
    const fs::path jobFile = writeJobFile(6);
    const std::string command = "parallel --will-cite --halt now,fail=1 -j 3 " + Q(dir / "movaro-cli") + " run " +
                                Q(jobFile) + " -o " + Q(out) + " --shard {}/3 ::: 1 2 3 >" + Q(dir / "parallel.txt") +
                                " 2>&1 </dev/null";
    EXPECT_EQ(fixtures::Run(command), 0) << fixtures::ReadFile(dir / "parallel.txt");
    EXPECT_EQ(Outputs(), ExpectedOutputs(6));
    // A rerun of the whole file in one piece finds every job done.
    const fixtures::CliResult rerun = Cli("run " + Q(jobFile) + " -o " + Q(out));
    EXPECT_EQ(rerun.status, 0) << rerun.err;
    EXPECT_EQ(rerun.out, "");
    EXPECT_EQ(Outputs(), ExpectedOutputs(6));
}

TEST_F(CliFarmTest, UsageErrorsAndAMissingSourceAreReported) {
    const fs::path jobFile = writeJobFile(3);
    struct TCase {
        std::string arguments;
        int status;
        const char* message;
    } cases[] = {
        {"run " + Q(jobFile), 2, "output folder"},
        {"run -o " + Q(out), 2, "one job file"},
        {"run " + Q(jobFile) + " -o " + Q(out) + " --shard 4/3", 2, "--shard"},
        {"run " + Q(jobFile) + " -o " + Q(out) + " --shard 0/3", 2, "--shard"},
        {"run " + Q(jobFile) + " -o " + Q(out) + " --progress yaml", 2, "--progress"},
        {"run " + Q(dir / "none.json") + " -o " + Q(out), 1, "none.json"},
        {"watch", 2, "one folder"},
        {"watch " + Q(dir.path()) + " -o " + Q(dir.path()), 2, "watched folder"},
        {"watch " + Q(dir.path()) + " --settle soon", 2, "--settle"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.arguments);
        const fixtures::CliResult result = Cli(c.arguments);
        EXPECT_EQ(result.status, c.status);
        EXPECT_THAT(result.err, HasSubstr(c.message));
    }

    // A source gone: that job fails, the others convert, the exit status says so,
    // and a rerun (the source back) converts only that one.
    const fs::path gone = dir / "jobs" / "media" / "a2.wav";
    fs::rename(gone, dir / "a2.wav");
    const fixtures::CliResult first = Cli("run " + Q(jobFile) + " -o " + Q(out) + " --progress json");
    EXPECT_EQ(first.status, 1);
    EXPECT_THAT(first.err, HasSubstr("a2.wav"));
    int failed = 0;
    for (const TJsonEvent& event : JsonEvents(first.out)) failed += event.Event == "failed" ? 1 : 0;
    EXPECT_EQ(failed, 1);
    fs::rename(dir / "a2.wav", gone);
    const fixtures::CliResult second = Cli("run " + Q(jobFile) + " -o " + Q(out));
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.out, (out / "a2_(new).wav").string() + "\n");
    EXPECT_EQ(Outputs(), ExpectedOutputs(3));
}

// movaro-cli watch as a user runs it: a file copied in is converted once,
// and SIGTERM ends the watch.
TEST_F(CliFarmTest, WatchConvertsWhatArrivesUntilSigterm) {
    const fs::path watched = dir / "incoming";
    fs::create_directories(watched);
    const fs::path log = dir / "watch-out.txt", errors = dir / "watch-err.txt";
    const std::string command = "exec " + Q(dir / "movaro-cli") + " watch " + Q(watched) +
                                " -p 'WAV - Waveform Audio' -o " + Q(watched / "converted") + " --settle 0.2 >" +
                                Q(log) + " 2>" + Q(errors) + " </dev/null";
    const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    auto waitFor = [&](const std::function<bool()>& done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!done() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return done();
    };
    // Partial while copied, renamed when complete, as a download does.
    fs::copy_file(fixtures::WavAudio(), watched / "song.wav.part");
    fs::rename(watched / "song.wav.part", watched / "song.wav");
    const bool converted = waitFor([&] { return fixtures::ReadFile(log).find("song_(new).wav") != std::string::npos; });
    kill(pid, SIGTERM);
    int raw = 0;
    bool reaped = false;
    const bool ended = waitFor([&] { return reaped = reaped || waitpid(pid, &raw, WNOHANG) == pid; });
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &raw, 0);
    }
    ASSERT_TRUE(converted) << fixtures::ReadFile(errors);
    ASSERT_TRUE(ended);
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 143) << fixtures::ReadFile(errors);
    EXPECT_EQ(fixtures::ReadFile(log), (watched / "converted" / "song_(new).wav").string() + "\n");
    EXPECT_THAT(fixtures::ReadFile(dir / "Watched.txt"), HasSubstr("song.wav"));
}

} // namespace
