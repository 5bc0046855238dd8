// A sample before a long run: ten seconds from the middle of what the job
// converts, with its settings, in the folder of samples; one at a time, and
// the job itself left as it was.
#include "batch/sample_run.h"
#include "profiles/job_probe.h"
#include "profiles/target_size.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace fs = std::filesystem;

namespace {

TEST(SampleRange, TheMiddleOfWhatTheJobConverts) {
    struct Case {
        int64_t duration;
        bool clip;
        int64_t clipStart, clipEnd;
        int64_t start, length;
    } cases[] = {
        {60'000'000, false, 0, 0, 25'000'000, 10'000'000},                  // a minute: 25 s to 35 s
        {4'000'000, false, 0, 0, 0, 4'000'000},                             // shorter than a sample: all of it
        {60'000'000, true, 40'000'000, 56'000'000, 43'000'000, 10'000'000}, // the clip's middle
        {60'000'000, true, 10'000'000, 16'000'000, 10'000'000, 6'000'000},  // a short clip: all of it
        {20'000'000, true, 15'000'000, 90'000'000, 15'000'000, 5'000'000},  // a clip past the end
        {-1, false, 0, 0, 0, 10'000'000},                                   // length unknown: from the start
    };
    for (const Case& c : cases) {
        TTree job;
        job.Duration = c.duration;
        job.HasClip = c.clip;
        job.ClipStart = c.clipStart;
        job.ClipEnd = c.clipEnd;
        const sample::TRange range = sample::RangeOf(job, sample::DefaultLengthUs);
        EXPECT_EQ(range.Start, c.start) << c.duration << " " << c.clipStart;
        EXPECT_EQ(range.Length, c.length) << c.duration << " " << c.clipStart;
    }
}

class SampleRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures::LoadFFmpeg();
        ASSERT_EQ(table.LoadCatalog(fixtures::BinDir() / "format.dat"), csLoaded);
        sampler.Folder = (dir / "Preview").string();
        sampler.Run().UserFolder = dir.path().string();
        sampler.Run().OutputFolder = (dir / "out").string();
        sampler.OnFinished = [this](bool made, const std::string& text) {
            std::lock_guard lock(mutex);
            result = made ? 1 : 2;
            file = text;
            changed.notify_all();
        };
    }
    // A 30 s source: a counter of seconds in the picture, ten pictures a second.
    TJobNode* addJob() {
        const fs::path source = fixtures::Media(
            "sample_source.mp4",
            "-f lavfi -i testsrc=size=160x120:rate=10:duration=30 -f lavfi -i sine=sample_rate=22050:duration=30 "
            "-c:v libx264 -preset ultrafast -c:a aac -shortest");
        TFFDecoder decoder;
        TProbedFile probed;
        std::string error;
        EXPECT_TRUE(ProbeFile(decoder, source.string(), probed, error)) << error;
        TTree record = NewJobRecord(probed, session.TakeJobId());
        EXPECT_TRUE(ApplyProfile(record, table, 1)); // MP4 H.264
        record.Width = 160;
        record.Height = 120;
        record.FrameRate = 10;
        return session.Jobs().Append(record);
    }
    // Makes a sample of the job; the file, or "" when none was made.
    std::string makeSample(const TJobNode* job) {
        result = 0;
        std::string error;
        EXPECT_TRUE(sampler.Start(job->Data.JobId, error)) << error;
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(300), [this] { return result != 0; });
        EXPECT_EQ(result, 1) << file;
        return result == 1 ? file : std::string();
    }

    fixtures::TempDir dir;
    TProfileTable table;
    TFFEncoder encoder;
    TJobSession session{1};
    TSampleRun sampler{encoder, session};
    std::mutex mutex;
    std::condition_variable changed;
    int result = 0;
    std::string file;
};

// Ten seconds of the job's settings, in the Preview folder, named
// NAME_(sample); the job stays as it was; the next sample replaces it and
// the end deletes it.
TEST_F(SampleRunTest, TenSecondsWithTheJobsSettingsOneAtATime) {
    TJobNode* job = addJob();
    job->Checked = false; // a sample is made of the chosen job, ticked or not
    const std::string first = makeSample(job);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(fs::path(first).parent_path(), dir / "Preview");
    EXPECT_EQ(fs::path(first).filename(), fs::path(job->Data.FilePath).stem().string() + "_(sample).mp4");
    EXPECT_NEAR(fixtures::ProbeDuration(first), 10.0, 0.3);
    EXPECT_EQ(fixtures::Probe(first, "stream=nb_read_frames", "v:0 -count_frames"), "100");
    EXPECT_EQ(fixtures::Probe(first, "stream=width,height", "v:0"), "160\n120");
    EXPECT_EQ(job->Data.State, "Ready");
    EXPECT_FALSE(fs::exists(dir / "out")) << "nothing goes to the output folder";

    // A clip of 6 s: the sample is the whole clip, cropped as the job is.
    job->Data.HasClip = true;
    job->Data.ClipStart = 20'000'000;
    job->Data.ClipEnd = 26'000'000;
    job->Data.HasCrop = true;
    job->Data.CropLeft = 40;
    job->Data.CropTop = 0;
    job->Data.CropRight = 120;
    job->Data.CropBottom = 120;
    const std::string second = makeSample(job);
    ASSERT_FALSE(second.empty());
    EXPECT_FALSE(fs::exists(first) && first != second) << "the next sample deletes the last";
    EXPECT_NEAR(fixtures::ProbeDuration(second), 6.0, 0.3);
    EXPECT_EQ(fixtures::Probe(second, "stream=nb_read_frames", "v:0 -count_frames"), "60");
    EXPECT_EQ(job->Data.State, "Ready");

    sampler.Discard();
    EXPECT_FALSE(fs::exists(second));
    EXPECT_TRUE(fs::is_empty(dir / "Preview")) << "no record is left either";
}

// A job with a target size: the sample runs at the rate the target gives
// the whole job, in one pass.
TEST_F(SampleRunTest, ATargetSizeGivesItsRate) {
    TJobNode* job = addJob();
    job->Data.TargetSize = 2'000'000;
    const targetsize::TPlan plan = targetsize::PlanFor(job->Data, job->Data.TargetSize);
    ASSERT_TRUE(plan.Possible) << plan.Message;
    TConversionRun& run = sampler.Run();
    run.SampleLength = sample::DefaultLengthUs;
    run.SampleJobId = job->Data.JobId;
    run.SampleFolder = sampler.Folder;
    const std::vector<TConversionRun::TPlannedTask> tasks = run.PlanTasks();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].Output.VideoBitrate, plan.VideoBitrate);
    EXPECT_EQ(tasks[0].Output.RecordingTime, sample::DefaultLengthUs);
    EXPECT_EQ(tasks[0].Inputs[0].StartTime, 10'000'000);
    EXPECT_EQ(tasks[0].Output.ExtOptions.find("pass="), std::string::npos);
}

} // namespace
