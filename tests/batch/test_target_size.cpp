// A target file size instead of a video bit rate: the typed sizes, the
// refusal of a size below what the sound and the container need, and real
// two-pass encodes on the catalog's H.264 and MPEG-4 profiles that land at
// most at the target and no more than 3 % under it.
#include "profiles/target_size.h"
#include "tests/common/run_fixture.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace fs = std::filesystem;
using namespace targetsize;

namespace {

TEST(TargetSize, ReadsTypedSizes) {
    const std::pair<const char*, int64_t> cases[] = {
        {"25 MB", 25000000}, {"25MB", 25000000}, {"25M", 25000000}, {" 25 mb ", 25000000},
        {"1.5 MB", 1500000}, {"700 KB", 700000}, {"700k", 700000},  {"1 GB", 1000000000},
        {"1500 kbps", -1},   {"1500", -1},       {"", -1},          {"MB", -1},
        {"0 MB", -1},        {"1.2.3 MB", -1},   {"-5 MB", -1},
    };
    for (const auto& [text, bytes] : cases) EXPECT_EQ(ParseSize(text), bytes) << text;
    EXPECT_EQ(targetsize::SizeText(25000000), "25.00 MB");
}

TTree TenSecondJob() {
    TTree job;
    job.HasVideo = job.HasAudio = true;
    job.Duration = 10000000;
    job.Width = 640;
    job.Height = 480;
    job.AudioBitrate = 128000;
    job.FrameRate = 25;
    job.OutputExt = ".mp4";
    return job;
}

// The video rate fills the target after the sound and the container; the
// clip's length counts, not the file's.
TEST(TargetSize, PlansTheVideoRate) {
    TTree job = TenSecondJob();
    const TPlan plan = PlanFor(job, 5000000);
    ASSERT_TRUE(plan.Possible) << plan.Message;
    const double expected = (5000000 * 0.985 - plan.OtherBytes) * 8 / 10.0;
    EXPECT_NEAR(static_cast<double>(plan.VideoBitrate), expected, 1);
    EXPECT_GT(plan.OtherBytes, 160000); // 128 kbit/s for 10 s
    EXPECT_LT(plan.OtherBytes, 200000);

    job.HasClip = true;
    job.ClipStart = 2000000;
    job.ClipEnd = 60000000; // past the end: counts to the file's end
    EXPECT_EQ(PlanFor(job, 5000000).DurationUs, 8000000);
}

// A target below the sound and the container is refused with the smallest
// size; that size itself is taken.
TEST(TargetSize, RefusesTooSmallATarget) {
    TTree job = TenSecondJob();
    job.EstimatedSize = "1.00 MB";
    std::string message;
    EXPECT_EQ(ApplyText(job, "100 KB", message), arRefused);
    const TPlan plan = PlanFor(job, 100000);
    EXPECT_EQ(message, "The target size is too small for this file: the smallest possible size is " +
                           targetsize::SizeText(plan.MinimumBytes) + ".");
    EXPECT_EQ(message, TooSmallMessage(plan.MinimumBytes));
    EXPECT_GT(plan.MinimumBytes, 160000);
    EXPECT_EQ(job.TargetSize, 0);
    EXPECT_EQ(job.EstimatedSize, "1.00 MB");

    EXPECT_EQ(ApplyText(job, targetsize::SizeText(plan.MinimumBytes), message), arApplied);
    EXPECT_EQ(ApplyText(job, "1500", message), arNotASize);
    EXPECT_EQ(ApplyText(job, "25 MB", message), arApplied);
    EXPECT_EQ(job.TargetSize, 25000000);
    EXPECT_EQ(job.EstimatedSize, "25.00 MB");

    TTree unknown = TenSecondJob();
    unknown.Duration = -1;
    EXPECT_EQ(ApplyText(unknown, "5 MB", message), arRefused);
}

TEST(TargetSize, CorrectsTheRateByTheGap) {
    TPlan plan;
    plan.TargetBytes = 1000000;
    plan.DurationUs = 8000000;
    // 20 kB over the aim of 985 kB: 20 kB less over 8 s.
    EXPECT_EQ(CorrectedVideoBitrate(plan, 800000, 1005000), 800000 - 20000 * 8 / 8);
    EXPECT_TRUE(OnGoal(1000000, 1000000));
    EXPECT_TRUE(OnGoal(1000000, 970000));
    EXPECT_FALSE(OnGoal(1000000, 969999));
    EXPECT_FALSE(OnGoal(1000000, 1000001));
}

class TargetRunTest : public fixtures::RunTest {
protected:
    void SetUp() override {
        fixtures::RunTest::SetUp();
        if (HasFatalFailure()) return;
        run.OnTaskEnded = [this](const TTaskResult& result) { results.push_back(result); };
    }

    std::vector<TTaskResult> results;
};

// Busy pictures (moving noise) and a tone: the encoders need every bit they get.
fs::path NoisyClip(int seconds) {
    const std::string name = "target_noise_" + std::to_string(seconds) + "s.mp4";
    return fixtures::Media(name,
                           "-f lavfi -i testsrc2=size=320x240:rate=25,noise=alls=40:allf=t+u -f lavfi -i "
                           "sine=frequency=440:sample_rate=44100 -t " +
                               std::to_string(seconds) +
                               " -c:v libx264 -preset ultrafast -crf 18 -c:a aac -b:a 128k -shortest");
}

// 1, 5 and 25 MB on files of different lengths with the H.264 profile, and
// 5 MB with the MPEG-4 one, all in one run (two at once): each output is at
// most its target and no more than 3 % under it, and the passes' files are
// gone once the run is closed.
TEST_F(TargetRunTest, OutputsLandWithinThreePercentUnderTheTarget) {
    struct TCase {
        int Seconds;
        int Profile;
        int64_t Target;
    };
    const TCase cases[] = {{6, 1, 1000000}, {12, 1, 5000000}, {40, 1, 25000000}, {12, 2, 5000000}};
    std::vector<TJobNode*> nodes;
    for (const TCase& c : cases) {
        TJobNode* node = jobs.Append(job(NoisyClip(c.Seconds), c.Profile));
        std::string message;
        ASSERT_EQ(ApplyText(node->Data, targetsize::SizeText(c.Target), message), arApplied) << message;
        nodes.push_back(node);
    }
    run.Parallel = 2;
    ASSERT_EQ(run.BuildTasks(), TConversionRun::brReady) << run.LastError();
    EXPECT_EQ(run.TaskCount(), 4); // the first passes
    run.Start();
    ASSERT_EQ(waitFinished(std::chrono::seconds(1200)), 1);
    ASSERT_EQ(results.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(nodes[i]->Data.State, "Done");
        const auto found = std::find_if(results.begin(), results.end(),
                                        [&](const TTaskResult& r) { return r.JobId == nodes[i]->Data.JobId; });
        ASSERT_NE(found, results.end());
        EXPECT_TRUE(found->Finished && !found->Failed) << found->Error;
        const int64_t size = static_cast<int64_t>(fs::file_size(found->OutputFile));
        EXPECT_LE(size, cases[i].Target) << found->OutputFile;
        EXPECT_GE(size * 100, cases[i].Target * 97) << found->OutputFile << ": " << size;
        EXPECT_NEAR(fixtures::ProbeDuration(found->OutputFile), cases[i].Seconds, 0.3);
        const std::string codec = fixtures::Probe(found->OutputFile, "stream=codec_name", "v:0");
        EXPECT_EQ(codec, cases[i].Profile == 1 ? "h264" : "mpeg4");
    }
    run.Close();
    size_t left = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir / "Merge")) ++left;
    EXPECT_EQ(left, 0u);
}

// The progress names both passes after the output they make, in the output
// folder, though the first pass writes a throw-away file of its own.
TEST_F(TargetRunTest, ThePassesAreShownUnderTheOutputsName) {
    const fs::path clip = NoisyClip(6);
    TJobNode* node = jobs.Append(job(clip, 1));
    std::string message;
    ASSERT_EQ(ApplyText(node->Data, "1 MB", message), arApplied) << message;
    ASSERT_EQ(run.BuildTasks(), TConversionRun::brReady) << run.LastError();
    const fs::path shown(run.TaskOutputName(0));
    EXPECT_EQ(shown.parent_path(), dir / "out");
    EXPECT_EQ(shown.filename().string(), clip.stem().string() + "_(new) (pass 1).mp4");
    run.Close();
}

// A target the job cannot reach fails the build with the refusal (its audio
// rate was raised after the target was typed).
TEST_F(TargetRunTest, ATargetTooSmallForTheJobFailsTheBuild) {
    TJobNode* node = jobs.Append(job(NoisyClip(6), 1));
    std::string message;
    ASSERT_EQ(ApplyText(node->Data, "150 KB", message), arApplied) << message;
    node->Data.AudioBitrate = 320000;
    EXPECT_EQ(run.BuildTasks(), TConversionRun::brOutputFailed);
    EXPECT_EQ(run.LastError(), TooSmallMessage(PlanFor(node->Data, 150000).MinimumBytes));
}

} // namespace
