// What a conversion must never do to the user's files, on the real conversion
// run and the real libraries: change a source (whatever the job does to it),
// write over a file that exists (also one that appears after the output name
// was chosen), or leave a broken output that passes for a good one when a
// source vanishes or is cut short. A full disk is tried on movaro-cli in a
// child process whose file size limit makes its writes fail.
#include "batch/run_files.h"
#include "batch/task_rules.h"
#include "tests/common/run_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

std::string Content(const fs::path& file) { return fixtures::ReadFile(file); }

// The file holds exactly this text (a failure names the size found, not the bytes).
::testing::AssertionResult Holds(const fs::path& file, const std::string& text) {
    const std::string content = Content(file);
    if (content == text) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << file << " holds " << content.size() << " other bytes";
}

// Every regular file of a folder with its content.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file()) files[entry.path().filename().string()] = Content(entry.path());
    return files;
}

void WriteFile(const fs::path& file, const std::string& content) {
    std::ofstream out(file, std::ios::binary);
    out << content;
}

class DataSafetyTest : public fixtures::RunTest {
protected:
    void SetUp() override {
        fixtures::RunTest::SetUp();
        if (HasFatalFailure()) return;
        run.OnTaskEnded = [this](const TTaskResult& result) {
            std::lock_guard lock(mutex);
            results.push_back(result);
        };
    }

    // A copy of a fixture in the test's folder: the test may change it.
    fs::path source(const fs::path& fixture, const std::string& name) {
        const fs::path copy = dir / name;
        fs::copy_file(fixture, copy);
        return copy;
    }
    TJobNode* mergeJob(const std::vector<fs::path>& files) {
        TTree merge = job(files.front());
        merge.FilePath = merge.OutputName = merge.Caption = "Merged Item 1";
        merge.IsMerge = true;
        TJobNode* node = jobs.Append(merge);
        for (const fs::path& file : files) node->AddChild(file.filename().string(), file.string())->Data = job(file);
        return node;
    }
    // Builds, runs and closes; false when the run never ended.
    bool convert() {
        EXPECT_EQ(run.BuildTasks(), TConversionRun::brReady) << run.LastError();
        run.Start();
        const bool ended = waitFinished() != 0;
        run.Close();
        return ended;
    }
    const TTaskResult* resultFor(const fs::path& file) {
        for (const TTaskResult& r : results)
            if (r.Source == file.string()) return &r;
        return nullptr;
    }

    std::vector<TTaskResult> results;
};

// Every kind of job reads its source and nothing else: after a batch of a
// plain conversion, a stream copy, a clip, a crop, effects and a merge, every
// source is byte for byte what it was. The outputs go into the sources' own
// folder, where the name rule must step around them.
TEST_F(DataSafetyTest, SourcesAreUnchangedByEveryKindOfJob) {
    run.OutputFolder = dir.path().string();
    const fs::path plain = source(fixtures::Mp4H264Aac(), "plain.mp4");
    const fs::path copied = source(fixtures::Mp4H264Aac(), "copied.mp4");
    const fs::path clipped = source(fixtures::Mp4H264Aac(), "clipped.mp4");
    const fs::path cropped = source(fixtures::Mp4H264Aac(), "cropped.mp4");
    const fs::path effects = source(fixtures::Mp4H264Aac(), "effects.mp4");
    const fs::path partA = source(fixtures::Mp4H264Aac(), "part_a.mp4");
    const fs::path partB = source(fixtures::Mp4H264Aac(), "part_b.mp4");
    // A source already named like an output of another source.
    const fs::path lookalike = source(fixtures::Mp4H264Aac(), "plain_(new).mp4");
    const std::map<std::string, std::string> before = Snapshot(dir.path());
    std::map<std::string, fs::file_time_type> times;
    for (const auto& [name, content] : before) times[name] = fs::last_write_time(dir / name);

    jobs.Append(job(plain));
    TTree copy = job(copied);
    copy.VideoEncoder = copy.AudioEncoder = "copy";
    jobs.Append(copy);
    TTree clip = job(clipped);
    clip.HasClip = true;
    clip.ClipStart = 500000;
    clip.ClipEnd = 1500000;
    jobs.Append(clip);
    TTree crop = job(cropped);
    crop.HasCrop = true;
    crop.CropLeft = 40, crop.CropTop = 30, crop.CropRight = 280, crop.CropBottom = 210;
    jobs.Append(crop);
    TTree effect = job(effects);
    effect.HasEffects = true;
    effect.EffectWholeFrame = true;
    effect.Brightness = 40;
    effect.Blur = 3;
    jobs.Append(effect);
    mergeJob({partA, partB});
    jobs.Append(job(lookalike));

    ASSERT_TRUE(convert());
    ASSERT_EQ(results.size(), 9u); // six jobs, two parts and the join
    for (const TTaskResult& r : results) EXPECT_TRUE(r.Finished && !r.Failed) << r.Source << ": " << r.Error;
    for (const auto& [name, content] : before) {
        EXPECT_TRUE(Holds(dir / name, content)) << name << " changed";
        EXPECT_EQ(fs::last_write_time(dir / name), times[name]) << name << " was written";
    }
    // The lookalike source got a name of its own, and so did the plain job.
    EXPECT_TRUE(fs::exists(dir / "plain_(new)_(new).mp4"));
    EXPECT_TRUE(fs::exists(dir / "plain_(new_1).mp4"));
}

// Names the rule would take are stepped over, and the files holding them
// keep their content.
TEST_F(DataSafetyTest, ExistingOutputNamesAreNeverWrittenOver) {
    const fs::path clip = source(fixtures::Mp4H264Aac(), "clip.mp4");
    WriteFile(dir / "out" / "clip_(new).mp4", "first");
    WriteFile(dir / "out" / "clip_(new_1).mp4", "second");
    WriteFile(dir / "out" / "clip_(new_2).mp4", "");
    // A link to a file elsewhere, and one that leads nowhere: both names are taken.
    WriteFile(dir / "target.txt", "target");
    fs::create_symlink(dir / "target.txt", dir / "out" / "clip_(new_3).mp4");
    fs::create_symlink(dir / "nowhere.txt", dir / "out" / "clip_(new_4).mp4");
    jobs.Append(job(clip));
    jobs.Append(job(clip));

    ASSERT_TRUE(convert());
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].OutputFile, (dir / "out" / "clip_(new_5).mp4").string());
    EXPECT_EQ(results[1].OutputFile, (dir / "out" / "clip_(new_6).mp4").string());
    for (const TTaskResult& r : results) {
        EXPECT_TRUE(r.Finished) << r.Error;
        EXPECT_NEAR(fixtures::ProbeDuration(r.OutputFile), 2.0, 0.2);
    }
    EXPECT_TRUE(Holds(dir / "out" / "clip_(new).mp4", "first"));
    EXPECT_TRUE(Holds(dir / "out" / "clip_(new_1).mp4", "second"));
    EXPECT_TRUE(Holds(dir / "out" / "clip_(new_2).mp4", ""));
    EXPECT_TRUE(Holds(dir / "target.txt", "target"));
    EXPECT_FALSE(fs::exists(dir / "nowhere.txt"));
}

// Files that appear under the chosen names while the tasks run are not
// written over: each output takes the next free name when it is complete,
// and that name is the one reported, the run's last output, and (for a
// merge part) the one the join reads.
TEST_F(DataSafetyTest, AFileAppearingUnderTheChosenNameIsKept) {
    const fs::path clip = source(fixtures::Mp4H264Aac(), "clip.mp4");
    jobs.Append(job(clip));
    mergeJob({clip, clip});
    ASSERT_EQ(run.BuildTasks(), TConversionRun::brReady) << run.LastError();
    std::vector<std::string> chosen;
    for (const TConversionRun::TTaskOutput& task : run.TaskOutputs()) {
        chosen.push_back(task.Output);
        EXPECT_TRUE(fs::exists(task.Partial.Path)) << "each task writes a file of its own from the start";
        EXPECT_FALSE(fs::exists(task.Output)) << "no output name is taken before the output is complete";
    }
    ASSERT_EQ(chosen.size(), 3u);
    EXPECT_EQ(chosen[0], (dir / "out" / "clip_(new).mp4").string());
    // Appear now, while the tasks run.
    WriteFile(chosen[0], "someone else's");
    WriteFile(dir / "out" / "clip_(new_1).mp4", "and another");
    WriteFile(chosen[1], "a part's name taken");
    run.Start();
    ASSERT_NE(waitFinished(), 0);
    const std::string last = run.LastOutputFile();
    run.Close();

    ASSERT_EQ(results.size(), 4u); // the job, two parts and the join
    for (const TTaskResult& r : results) EXPECT_TRUE(r.Finished && !r.Failed) << r.Source << ": " << r.Error;
    EXPECT_EQ(results[0].OutputFile, (dir / "out" / "clip_(new_2).mp4").string());
    EXPECT_NE(results[1].OutputFile, chosen[1]);
    EXPECT_EQ(results[3].OutputFile, last);
    EXPECT_TRUE(Holds(chosen[0], "someone else's"));
    EXPECT_TRUE(Holds(dir / "out" / "clip_(new_1).mp4", "and another"));
    EXPECT_TRUE(Holds(chosen[1], "a part's name taken"));
    EXPECT_NEAR(fixtures::ProbeDuration(results[0].OutputFile), 2.0, 0.2);
    // The join read both parts, the renamed one too.
    EXPECT_NEAR(fixtures::ProbeDuration(last), 4.0, 0.3);
    // Of the Merge folder only the planted file is left: the parts were deleted.
    EXPECT_EQ(Snapshot(dir / "Merge").size(), 1u);
}

// The next name of the rule for an output whose name was taken: the
// extension may be one a container rule wrote.
TEST(OutputNames, TheNextFreeNameFollowsTheRule) {
    fixtures::TempDir dir;
    fs::create_directory(dir / "d");
    WriteFile(dir / "d" / "x_(new).mp4", "");
    WriteFile(dir / "d" / "x_(new_1).mp4", "");
    WriteFile(dir / "d" / "y_(new)_rv10.rm", "");
    struct TCase {
        std::string taken, ext, next;
    } cases[] = {
        {"x_(new).mp4", ".mp4", "x_(new_2).mp4"},
        {"x_(new_1).mp4", ".mp4", "x_(new_2).mp4"},
        {"y_(new)_rv10.rm", "_rv10.rm", "y_(new_1)_rv10.rm"},
        {"z_(new).mp4", ".mp4", "z_(new).mp4"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(taskrules::RechooseOutputFileName((dir / "d" / c.taken).string(), c.ext, {}),
                  (dir / "d" / c.next).string())
            << c.taken;
    const auto reserved = [&](const std::string& name) { return name == (dir / "d" / "x_(new_2).mp4").string(); };
    EXPECT_EQ(taskrules::RechooseOutputFileName((dir / "d" / "x_(new).mp4").string(), ".mp4", reserved),
              (dir / "d" / "x_(new_3).mp4").string());
}

// A source deleted after it was added cannot be opened: that job is reported
// with the reason and left out, the others are converted.
TEST_F(DataSafetyTest, ASourceDeletedBeforeTheRunIsReportedAndTheBatchGoesOn) {
    const fs::path first = source(fixtures::Mp4H264Aac(), "first.mp4");
    const fs::path gone = source(fixtures::Mp4H264Aac(), "gone.mp4");
    const fs::path last = source(fixtures::Mp4H264Aac(), "last.mp4");
    jobs.Append(job(first));
    TJobNode* lost = jobs.Append(job(gone));
    jobs.Append(job(last));
    fs::remove(gone);

    ASSERT_TRUE(convert());
    const TTaskResult* failed = resultFor(gone);
    ASSERT_NE(failed, nullptr);
    EXPECT_TRUE(failed->Failed);
    EXPECT_FALSE(failed->Finished);
    EXPECT_THAT(failed->Error, HasSubstr("No such file or directory"));
    EXPECT_NE(lost->Data.State, "Done");
    ASSERT_NE(resultFor(first), nullptr);
    ASSERT_NE(resultFor(last), nullptr);
    EXPECT_TRUE(resultFor(first)->Finished);
    EXPECT_TRUE(resultFor(last)->Finished);
    EXPECT_EQ(jobs.Job(0)->Data.State, "Done");
    EXPECT_EQ(jobs.Job(2)->Data.State, "Done");
    EXPECT_FALSE(fs::exists(dir / "out" / "gone_(new).mp4"));
}

// A source cut short after its task was built (before it ran, or while it
// runs) ends that task as failed with that reason, its output is deleted and
// the job is not "Done"; the next job is converted. A source deleted while its
// task runs is still read to its end from the open file: the output is whole.
TEST_F(DataSafetyTest, ASourceCutShortFailsItsTaskAndLeavesNoOutput) {
    // 4 s, so that half of it is a clearly shorter file.
    const fs::path longer = fixtures::Media("safety_4s.mp4",
                                            "-f lavfi -i testsrc=size=320x240:rate=25:duration=4 "
                                            "-f lavfi -i sine=sample_rate=44100:duration=4 "
                                            "-c:v libx264 -preset ultrafast -c:a aac -shortest");
    const fs::path before = source(longer, "cut_before.mp4");
    const fs::path during = source(longer, "cut_during.mp4");
    const fs::path deleted = source(longer, "deleted_during.mp4");
    const fs::path after = source(fixtures::Mp4H264Aac(), "after.mp4");
    jobs.Append(job(before));
    for (const fs::path& file : {during, deleted}) {
        TTree record = job(file);
        record.HasEffects = true; // no levels: the hook only gives the test its moment
        jobs.Append(record);
    }
    jobs.Append(job(after));
    // Each task is held at its tenth picture while its source is changed.
    std::atomic<int> changedSources{0};
    encoder.OnVideoOutputHook = [&](TCustomEncoder*, PHookInfo info) {
        if (info->FrameNumber != 10) return;
        if (info->TaskIndex == 1) {
            EXPECT_EQ(::truncate(during.c_str(), static_cast<off_t>(fs::file_size(during) / 2)), 0);
            ++changedSources;
        } else if (info->TaskIndex == 2) {
            fs::remove(deleted);
            ++changedSources;
        }
    };

    ASSERT_EQ(run.BuildTasks(), TConversionRun::brReady) << run.LastError();
    ASSERT_EQ(::truncate(before.c_str(), static_cast<off_t>(fs::file_size(before) / 2)), 0);
    run.Start();
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(600), [this] { return finished != 0; }));
    }
    run.Close();
    EXPECT_EQ(changedSources, 2);

    for (const fs::path& file : {before, during}) {
        const TTaskResult* r = resultFor(file);
        ASSERT_NE(r, nullptr) << file;
        EXPECT_TRUE(r->Failed) << file;
        EXPECT_FALSE(r->Finished) << file;
        EXPECT_THAT(r->Error, HasSubstr("the source file was cut short while it was converted")) << file;
        EXPECT_FALSE(fs::exists(r->OutputFile)) << r->OutputFile;
    }
    EXPECT_EQ(jobs.Job(0)->Data.State, "Ready");
    EXPECT_EQ(jobs.Job(1)->Data.State, "Ready");

    const TTaskResult* whole = resultFor(deleted);
    ASSERT_NE(whole, nullptr);
    EXPECT_TRUE(whole->Finished) << whole->Error;
    EXPECT_NEAR(fixtures::ProbeDuration(whole->OutputFile), 4.0, 0.2);
    const TTaskResult* next = resultFor(after);
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->Finished) << next->Error;
    EXPECT_EQ(jobs.Job(3)->Data.State, "Done");
    // No output but the two whole ones is left in the folder.
    EXPECT_EQ(Snapshot(dir / "out").size(), 2u);
}

// A run stopped while a task writes and before the others ran leaves
// nothing: no output name was ever taken, and every partial file goes.
TEST_F(DataSafetyTest, AStoppedRunLeavesNothing) {
    const fs::path clip = source(fixtures::Mp4H264Aac(), "clip.mp4");
    TTree held = job(clip);
    held.HasEffects = true;
    jobs.Append(held);
    jobs.Append(job(clip));
    jobs.Append(job(clip));
    std::atomic<bool> reached{false};
    encoder.OnVideoOutputHook = [&](TCustomEncoder* sender, PHookInfo info) {
        if (info->FrameNumber == 5) {
            reached = true;
            while (!sender->Task(0)->StopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    ASSERT_EQ(run.BuildTasks(), TConversionRun::brReady) << run.LastError();
    std::map<std::string, std::string> built = Snapshot(dir / "out");
    ASSERT_EQ(built.size(), 3u); // each task's partial file, made exclusively from the start
    for (const auto& [name, content] : built) EXPECT_NE(name.find(".partial"), std::string::npos) << name;
    run.Start();
    while (!reached) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    run.Stop();
    run.Close();
    EXPECT_TRUE(Snapshot(dir / "out").empty());
}

// movaro-cli started in a child process, standard output and error into
// files of the folder. With a `limit`, its files may not grow past that many
// bytes, SIGXFSZ ignored so that a write past it fails with EFBIG as on a
// full disk.
pid_t SpawnCli(const fs::path& folder, const std::vector<std::string>& arguments, rlim_t limit = RLIM_INFINITY) {
    const fs::path out = folder / "stdout.txt", err = folder / "stderr.txt";
    const std::string program = (folder / "movaro-cli").string();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || o < 0 || e < 0) _exit(127);
        ::dup2(in, 0);
        ::dup2(o, 1);
        ::dup2(e, 2);
        if (limit != RLIM_INFINITY) {
            ::signal(SIGXFSZ, SIG_IGN);
            const struct rlimit rl { limit, limit };
            if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(127);
        }
        ::execv(program.c_str(), argv.data());
        _exit(127);
    }
    return child;
}

// Waits for the child; its exit status, or minus the signal that ended it.
fixtures::CliResult WaitCli(const fs::path& folder, pid_t child) {
    fixtures::CliResult result;
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child)
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? -WTERMSIG(status) : -1;
    result.out = fixtures::ReadFile(folder / "stdout.txt");
    result.err = fixtures::ReadFile(folder / "stderr.txt");
    return result;
}

// A 20 s clip: long enough to be stopped while it converts.
fs::path TwentySeconds() {
    return fixtures::Media("safety_20s.mp4",
                           "-f lavfi -i testsrc=size=320x240:rate=25:duration=20 "
                           "-f lavfi -i sine=sample_rate=44100:duration=20 "
                           "-c:v libx264 -preset ultrafast -c:a aac -shortest");
}

fixtures::CliResult RunCliWithFileLimit(const fs::path& folder, const std::vector<std::string>& arguments,
                                        rlim_t limit) {
    return WaitCli(folder, SpawnCli(folder, arguments, limit));
}

// A full disk in the middle of a batch: the file that did not fit fails with
// the system's reason on standard error, its partial output is deleted, it is
// not printed as done, the exit status says a job failed, and the files
// before and after it are converted whole.
TEST(FullDisk, TheJobThatDoesNotFitFailsAndTheBatchGoesOn) {
    fixtures::TempDir dir;
    fixtures::InstallCli(dir.path());
    fs::create_directory(dir / "out");
    const fs::path small = fixtures::Mp4H264Aac(); // 2 s
    const fs::path big = TwentySeconds();
    const fs::path first = dir / "first.mp4", huge = dir / "huge.mp4", last = dir / "last.mp4";
    fs::copy_file(small, first);
    fs::copy_file(big, huge);
    fs::copy_file(small, last);
    // Room for three times the small file's output: the 20 s file needs about ten.
    const fixtures::CliResult probe =
        fixtures::RunCli(dir.path(), "convert -p 1 -o " + fixtures::Quote((dir / "probe").string()) + " " +
                                         fixtures::Quote(first.string()));
    ASSERT_EQ(probe.status, 0) << probe.err;
    const rlim_t limit = 3 * fs::file_size(dir / "probe" / "first_(new).mp4");
    fs::remove_all(dir / "probe");

    const fixtures::CliResult r = RunCliWithFileLimit(
        dir.path(), {"convert", "-p", "1", "-o", (dir / "out").string(), first.string(), huge.string(), last.string()},
        limit);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_THAT(r.err, HasSubstr(huge.string() + ": could not write the output file " +
                                 (dir / "out" / "huge_(new).mp4").string() +
                                 ": File too large (the partial file was deleted)"));
    const std::vector<std::string> done = r.lines();
    EXPECT_EQ(done, (std::vector<std::string>{(dir / "out" / "first_(new).mp4").string(),
                                              (dir / "out" / "last_(new).mp4").string()}))
        << r.err;
    EXPECT_FALSE(fs::exists(dir / "out" / "huge_(new).mp4"));
    for (const char* name : {"first_(new).mp4", "last_(new).mp4"})
        EXPECT_NEAR(fixtures::ProbeDuration(dir / "out" / name), 2.0, 0.2) << name;
    EXPECT_EQ(Snapshot(dir / "out").size(), 2u);
}

// The same with a merge: the joined file does not fit. Nothing half-joined
// stays, and the temporary parts are gone too.
TEST(FullDisk, AJoinThatDoesNotFitLeavesNothing) {
    fixtures::TempDir dir;
    fixtures::InstallCli(dir.path());
    fs::create_directory(dir / "out");
    const fs::path a = dir / "a.mp4", b = dir / "b.mp4";
    fs::copy_file(fixtures::Mp4H264Aac(), a);
    fs::copy_file(fixtures::Mp4H264Aac(), b);
    // Each part fits; the two joined do not.
    const fixtures::CliResult probe =
        fixtures::RunCli(dir.path(), "convert -p 1 --vbitrate 2000 -o " + fixtures::Quote((dir / "probe").string()) +
                                         " " + fixtures::Quote(a.string()));
    ASSERT_EQ(probe.status, 0) << probe.err;
    const rlim_t part = fs::file_size(dir / "probe" / "a_(new).mp4");
    fs::remove_all(dir / "probe");

    const fixtures::CliResult r = RunCliWithFileLimit(
        dir.path(),
        {"convert", "-p", "1", "--vbitrate", "2000", "--merge", "-o", (dir / "out").string(), a.string(), b.string()},
        part + part / 2);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_THAT(r.err, HasSubstr("File too large"));
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_TRUE(Snapshot(dir / "out").empty());
    EXPECT_TRUE(!fs::exists(dir / "Merge") || fs::is_empty(dir / "Merge"));
}

// The regular files of a folder (none when it is missing), hidden ones too.
std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool IsPartialName(const std::string& name) { return name.find(".partial") != std::string::npos; }

// Waits (without a time limit of its own: the child's end stops it too)
// until `folder` holds a complete file and a partial one with data in it.
bool WaitForWriting(pid_t child, const fs::path& folder) {
    for (;;) {
        bool complete = false, writing = false;
        std::error_code error;
        for (const std::string& name : FilesIn(folder)) {
            if (name[0] == '.') continue;
            if (!IsPartialName(name))
                complete = true;
            else if (fs::file_size(folder / name, error) > 0 && !error)
                writing = true;
        }
        if (complete && writing) return true;
        if (::waitpid(child, nullptr, WNOHANG) != 0) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// movaro-cli stopped in the middle of a conversion, a plain batch (a short
// file done, a long one being written) and a merge (a part done, the next
// being written). Ctrl-C and SIGTERM leave nothing of the unfinished work:
// no partial file, no merge part, no record; the finished output stays.
// SIGKILL leaves the partial files under their partial names only, never
// under an output's name, with the run's record; the next conversion into
// that folder deletes exactly what the record lists, and keeps a file named
// like a partial that it does not list.
TEST(CutRun, StoppedOrKilledConversionsLeaveNoFileUnderAnOutputName) {
    fixtures::TempDir dir;
    fixtures::InstallCli(dir.path());
    const fs::path first = dir / "first.mp4", longer = dir / "long.mp4";
    fs::copy_file(fixtures::Mp4H264Aac(), first);
    fs::copy_file(TwentySeconds(), longer);
    const fs::path out = dir / "out", merge = dir / "Merge";
    struct Case {
        int signal;
        bool merge;
        int status; // the exit status; minus the signal for SIGKILL
    } cases[] = {
        {SIGTERM, false, 143},
        {SIGINT, true, 130},
        {SIGKILL, false, -SIGKILL},
        {SIGKILL, true, -SIGKILL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.merge ? " during a merge" : ""));
        fs::remove_all(out);
        fs::remove_all(merge);
        std::vector<std::string> arguments{"convert", "-p", "1", "-o", out.string()};
        if (c.merge) arguments.push_back("--merge");
        arguments.push_back(first.string());
        arguments.push_back(longer.string());
        const pid_t child = SpawnCli(dir.path(), arguments);
        ASSERT_GT(child, 0);
        const bool writing = WaitForWriting(child, c.merge ? merge : out);
        ::kill(child, c.signal);
        const fixtures::CliResult r = WaitCli(dir.path(), child);
        ASSERT_TRUE(writing) << "movaro-cli ended before it wrote: " << r.err;
        EXPECT_EQ(r.status, c.status) << r.err;

        const std::vector<std::string> outputs = FilesIn(out), parts = FilesIn(merge);
        for (const std::string& name : outputs) {
            // Nothing with data carries an output's name unless it is complete.
            if (name == "first_(new).mp4") EXPECT_NEAR(fixtures::ProbeDuration(out / name), 2.0, 0.2);
            EXPECT_TRUE(name == "first_(new).mp4" || IsPartialName(name) || name[0] == '.') << name;
        }
        if (c.signal != SIGKILL) {
            EXPECT_THAT(r.err, HasSubstr("stopped by"));
            EXPECT_EQ(outputs, c.merge ? std::vector<std::string>{} : std::vector<std::string>{"first_(new).mp4"});
            EXPECT_TRUE(parts.empty()) << parts.front();
            EXPECT_EQ(r.lines(), outputs.empty() ? std::vector<std::string>{}
                                                 : std::vector<std::string>{(out / outputs.front()).string()});
            continue;
        }
        // Killed: the partial files and the run's record stay, for the next run.
        int records = 0, partials = 0;
        for (const std::string& name : outputs) records += name.rfind(TRunRecord::NamePrefix, 0) == 0;
        for (const fs::path& folder : {out, merge})
            for (const std::string& name : FilesIn(folder))
                partials += IsPartialName(name) && fs::file_size(folder / name) > 0;
        EXPECT_EQ(records, 1);
        EXPECT_GE(partials, 1);
        std::ofstream(out / "other_(new).partial.mp4") << "not the run's";
        const fixtures::CliResult next = fixtures::RunCli(
            dir.path(), "convert -p 1 -o " + fixtures::Quote(out.string()) + " " + fixtures::Quote(first.string()));
        EXPECT_EQ(next.status, 0) << next.err;
        EXPECT_THAT(next.err, HasSubstr("left by a run that was cut short"));
        std::vector<std::string> after = FilesIn(out);
        std::vector<std::string> expected{"other_(new).partial.mp4"};
        if (!c.merge) expected.push_back("first_(new).mp4");
        expected.push_back(c.merge ? "first_(new).mp4" : "first_(new_1).mp4");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(after, expected);
        EXPECT_EQ(fixtures::ReadFile(out / "other_(new).partial.mp4"), "not the run's");
        EXPECT_TRUE(FilesIn(merge).empty()) << FilesIn(merge).front();
    }
}

// The output folder deleted while movaro-cli converts: the task whose
// output cannot get its name fails with the reason, no path is printed for
// it, and the exit status says a job failed.
TEST(CutRun, AnOutputFolderDeletedDuringTheRunFailsTheJob) {
    fixtures::TempDir dir;
    fixtures::InstallCli(dir.path());
    const fs::path first = dir / "first.mp4", longer = dir / "long.mp4", out = dir / "out";
    fs::copy_file(fixtures::Mp4H264Aac(), first);
    fs::copy_file(TwentySeconds(), longer);
    const pid_t child =
        SpawnCli(dir.path(), {"convert", "-p", "1", "-o", out.string(), first.string(), longer.string()});
    ASSERT_GT(child, 0);
    const bool writing = WaitForWriting(child, out);
    fs::remove_all(out);
    const fixtures::CliResult r = WaitCli(dir.path(), child);
    ASSERT_TRUE(writing) << r.err;
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_THAT(r.err, HasSubstr(longer.string() + ": the output could not be given its name: the output folder " +
                                 out.string() + " is gone"));
    for (const std::string& line : r.lines()) EXPECT_NE(line, (out / "long_(new).mp4").string());
    EXPECT_FALSE(fs::exists(out));
}

} // namespace
