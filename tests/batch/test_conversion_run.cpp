// The conversion run on a real job list: which jobs become tasks, the job
// states through both passes of a merge, failures, a stop, and the merge
// temporaries, which never outlive the run.
#include "batch/conversion_run.h"
#include "profiles/job_probe.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace fs = std::filesystem;

namespace {

class ConversionRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures::LoadFFmpeg();
        ASSERT_EQ(table.LoadCatalog(fixtures::BinDir() / "format.dat"), csLoaded);
        fs::create_directories(dir / "out");
        run.OutputFolder = (dir / "out").string();
        run.UserFolder = dir.path().string();
        session.Subscribe([this](const TJobChange& change) {
            if (change.Kind == TJobChange::Changed && change.Node)
                states.push_back(change.Node->Data.Caption + "=" + change.Node->Data.State);
        });
        run.OnTaskEnded = [this](const TTaskResult& result) { results.push_back(result); };
        run.OnFinished = [this](bool completed) {
            std::lock_guard lock(mutex);
            finished = completed ? 1 : 2;
            changed.notify_all();
        };
    }

    // A job as adding a file makes it, with profile 1 (MP4 H.264 640x480).
    TTree job(const fs::path& file) {
        TFFDecoder decoder;
        TProbedFile probed;
        std::string error;
        EXPECT_TRUE(ProbeFile(decoder, file.string(), probed, error)) << error;
        TTree record = NewJobRecord(probed, session.TakeJobId());
        EXPECT_TRUE(ApplyProfile(record, table, 1));
        return record;
    }
    TJobNode* mergeJob(const std::vector<fs::path>& files, const std::string& name = "Merged Item 1") {
        TTree merge = job(files.front());
        merge.FilePath = merge.OutputName = merge.Caption = name;
        merge.IsMerge = true;
        TJobNode* node = jobs.Append(merge);
        for (const fs::path& file : files) node->AddChild(file.filename().string(), file.string())->Data = job(file);
        return node;
    }
    // Waits for the end of the run; 0 when it never came.
    int waitFinished() {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(300), [this] { return finished != 0; });
        return finished;
    }
    size_t mergeFolderFiles() {
        size_t count = 0;
        if (fs::exists(dir / "Merge"))
            for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir / "Merge")) ++count;
        return count;
    }

    fixtures::TempDir dir;
    TProfileTable table;
    TFFEncoder encoder;
    TJobSession session{1};
    TJobList& jobs = session.Jobs();
    TConversionRun run{encoder, session};
    std::vector<std::string> states;
    std::vector<TTaskResult> results;
    std::mutex mutex;
    std::condition_variable changed;
    int finished = 0;
};

// Ticked jobs with a profile that are not done become tasks; a merge job
// converts its parts, waits, is joined and ends "Done"; its temporaries are
// gone after the run, and the joined file is the last output.
TEST_F(ConversionRunTest, BothPassesKeepTheJobStates) {
    const fs::path clip = fixtures::Mp4H264Aac(); // 2 s, 25 fps
    const fs::path other = fixtures::Media("run_other.mp4",
                                           "-f lavfi -i testsrc=size=176x144:rate=30:duration=1 "
                                           "-f lavfi -i sine=sample_rate=44100:duration=1 "
                                           "-c:v libx264 -preset ultrafast -c:a aac -shortest");
    TJobNode* plain = jobs.Append(job(clip));
    TJobNode* unticked = jobs.Append(job(clip));
    unticked->Checked = false;
    TJobNode* done = jobs.Append(job(clip));
    done->Data.State = "Done";
    TTree noProfile = job(clip);
    noProfile.ProfileName = "---";
    jobs.Append(noProfile);
    TJobNode* merge = mergeJob({clip, other});

    ASSERT_EQ(run.BuildTasks(), TConversionRun::brReady) << run.LastError();
    EXPECT_EQ(run.TaskCount(), 3); // the plain job and the two parts
    run.Start();
    ASSERT_EQ(waitFinished(), 1);

    EXPECT_EQ(plain->Data.State, "Done");
    EXPECT_EQ(unticked->Data.State, "Ready");
    EXPECT_EQ(merge->Data.State, "Done");
    const std::vector<std::string> mergeStates = [&] {
        std::vector<std::string> out;
        for (const std::string& s : states)
            if (s.rfind("Merged Item 1=", 0) == 0) out.push_back(s.substr(14));
        return out;
    }();
    // Each part converts and waits; the joining task converts and ends it.
    EXPECT_EQ(mergeStates,
              (std::vector<std::string>{"Converting", "Waiting", "Converting", "Waiting", "Converting", "Done"}));
    ASSERT_EQ(results.size(), 4u);
    for (const TTaskResult& r : results) EXPECT_TRUE(r.Finished && !r.Failed) << r.Source << ": " << r.Error;
    EXPECT_TRUE(results[1].MergePart && results[2].MergePart);
    EXPECT_TRUE(results[3].MergePass);
    const fs::path joined = results[3].OutputFile;
    EXPECT_EQ(run.LastOutputFile(), joined.string());
    EXPECT_EQ(joined.filename().string(), "Merged Item 1_(new).mp4");
    // 2 s and 1 s at the profile's 29.97 fps: every picture of both parts.
    const int frames = std::atoi(fixtures::Probe(joined, "stream=nb_read_frames", "v:0 -count_frames").c_str());
    EXPECT_NEAR(frames, 90, 2);
    EXPECT_NEAR(fixtures::ProbeDuration(joined), 3.0, 0.15);
    EXPECT_EQ(mergeFolderFiles(), 2u); // the parts, until the run is closed
    run.Close();
    EXPECT_EQ(mergeFolderFiles(), 0u);
}

// A task that fails reports its reason and leaves its job as it was; the run
// goes on. A confirmed stop in the first pass starts no merge pass, and
// closing the run puts the jobs back to "Ready" and removes the temporaries.
TEST_F(ConversionRunTest, FailureAndStop) {
    const fs::path clip = fixtures::Mp4H264Aac();
    TJobNode* failing = jobs.Append(job(clip));
    // Pictures for a hook cannot be stream-copied: the task ends with an error.
    failing->Data.VideoEncoder = "copy";
    failing->Data.HasEffects = true;
    TJobNode* good = jobs.Append(job(clip));
    ASSERT_EQ(run.BuildTasks(), TConversionRun::brReady) << run.LastError();
    run.Start();
    ASSERT_EQ(waitFinished(), 1);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(results[0].Failed);
    EXPECT_FALSE(results[0].Error.empty());
    EXPECT_EQ(failing->Data.State, "Ready");
    EXPECT_EQ(good->Data.State, "Done");
    run.Close();

    // Stopped while the first part converts (held by the output hook).
    jobs.Clear();
    results.clear();
    finished = 0;
    TJobNode* merge = mergeJob({clip, clip});
    merge->Data.HasEffects = true; // gives the parts an output hook
    std::atomic<bool> reached{false};
    encoder.OnVideoOutputHook = [&](TCustomEncoder* sender, PHookInfo info) {
        if (info->FrameNumber == 5) {
            reached = true;
            while (!sender->Task(0)->StopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    ASSERT_EQ(run.BuildTasks(), TConversionRun::brReady) << run.LastError();
    run.Start();
    while (!reached) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    run.Stop();
    EXPECT_EQ(finished, 0); // a stopped run does not finish: no merge pass, no after-done action
    EXPECT_NE(merge->Data.State, "Waiting");
    EXPECT_GE(mergeFolderFiles(), 1u);
    run.Close();
    EXPECT_EQ(merge->Data.State, "Ready");
    EXPECT_EQ(mergeFolderFiles(), 0u);
}

// A merge job that lacks a part is not joined, whatever part is missing: a
// source that cannot be opened, or a converted part that cannot be read
// back (here the first one of its group). Each is reported with the part's
// name, its job is not "Done", and the other merge jobs are joined.
TEST_F(ConversionRunTest, AGroupMissingAPartIsNotJoinedAndTheOthersAre) {
    const fs::path clip = fixtures::Mp4H264Aac();
    const fs::path gone = dir / "gone.mp4";
    fs::copy_file(clip, gone);
    TJobNode* whole = mergeJob({clip, clip}, "Whole");
    TJobNode* unreadable = mergeJob({clip, clip}, "Unreadable");
    TJobNode* unopened = mergeJob({gone, clip}, "Unopened");
    fs::remove(gone);
    std::vector<std::string> removed;
    run.ScheduleMergePass = [&](std::function<void()> start) {
        for (const TTaskResult& r : results)
            if (r.MergePart && r.JobId == unreadable->Data.JobId && removed.empty()) {
                removed.push_back(r.OutputFile);
                fs::remove(r.OutputFile);
            }
        start();
    };

    ASSERT_EQ(run.BuildTasks(), TConversionRun::brReady) << run.LastError();
    // The part that cannot be opened is reported at once and left out.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].Failed && results[0].MergePart);
    EXPECT_EQ(results[0].TaskIndex, -1);
    EXPECT_EQ(results[0].Source, gone.string());
    EXPECT_EQ(run.TaskCount(), 5);
    run.Start();
    ASSERT_EQ(waitFinished(), 1);
    ASSERT_EQ(removed.size(), 1u);

    std::vector<const TTaskResult*> mergePass;
    for (const TTaskResult& r : results)
        if (r.MergePass) mergePass.push_back(&r);
    ASSERT_EQ(mergePass.size(), 3u);
    EXPECT_TRUE(mergePass[0]->Failed);
    EXPECT_EQ(mergePass[0]->Source, "Unreadable");
    EXPECT_EQ(mergePass[0]->MissingPart, clip.string());
    EXPECT_TRUE(mergePass[1]->Failed);
    EXPECT_EQ(mergePass[1]->Source, "Unopened");
    EXPECT_EQ(mergePass[1]->MissingPart, gone.string());
    EXPECT_TRUE(mergePass[2]->Finished);
    EXPECT_EQ(mergePass[2]->OutputFile, (dir / "out" / "Whole_(new).mp4").string());

    EXPECT_EQ(whole->Data.State, "Done");
    EXPECT_NE(unreadable->Data.State, "Done");
    EXPECT_NE(unopened->Data.State, "Done");
    EXPECT_NEAR(fixtures::ProbeDuration(dir / "out" / "Whole_(new).mp4"), 4.0, 0.2);
    EXPECT_FALSE(fs::exists(dir / "out" / "Unreadable_(new).mp4"));
    EXPECT_FALSE(fs::exists(dir / "out" / "Unopened_(new).mp4"));
    run.Close();
    EXPECT_EQ(unreadable->Data.State, "Ready");
    EXPECT_EQ(mergeFolderFiles(), 0u);
}

// A merge job that keeps each source's frame rate converts all its parts at
// the first part's rate: the parts are joined by copying, and pictures of
// another rate would play too slowly or too fast.
TEST_F(ConversionRunTest, PartsOfDifferentRatesAreJoinedAtOneRate) {
    const fs::path clip = fixtures::Mp4H264Aac(); // 2 s, 25 fps
    const fs::path faster = fixtures::Media("run_30fps.mp4",
                                            "-f lavfi -i testsrc=size=320x240:rate=30:duration=1 "
                                            "-f lavfi -i sine=sample_rate=44100:duration=1 "
                                            "-c:v libx264 -preset ultrafast -c:a aac -shortest");
    TJobNode* merge = mergeJob({clip, faster});
    merge->Data.FrameRate = 0; // the source's own rate
    ASSERT_EQ(run.BuildTasks(), TConversionRun::brReady) << run.LastError();
    run.Start();
    ASSERT_EQ(waitFinished(), 1);
    EXPECT_EQ(merge->Data.FrameRate, 0);
    const fs::path joined = dir / "out" / "Merged Item 1_(new).mp4";
    EXPECT_NEAR(std::atof(fixtures::Probe(joined, "stream=duration", "v:0").c_str()), 3.0, 0.1);
    EXPECT_NEAR(std::atof(fixtures::Probe(joined, "stream=duration", "a:0").c_str()), 3.0, 0.1);
    EXPECT_NEAR(std::atoi(fixtures::Probe(joined, "stream=nb_read_frames", "v:0 -count_frames").c_str()), 75, 1);
    run.Close();
}

} // namespace
