// Several tasks at once (StartTask(n)): every job ends in the right state,
// the run's total counts each task's share, and a merge job's parts, which
// may finish in any order, are still joined in the group's order.
#include "tests/common/run_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <condition_variable>
#include <mutex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

class ParallelRunTest : public fixtures::RunTest {
protected:
    void SetUp() override {
        fixtures::RunTest::SetUp();
        if (HasFatalFailure()) return;
        run.Parallel = 2;
        // Reports often enough that a task on a fast machine, over in a
        // fraction of a second, still reports while the other one runs.
        encoder.SetProgressInterval(50);
        session.Subscribe([this](const TJobChange& change) {
            if (change.Kind == TJobChange::Changed && change.Node)
                states.push_back(std::to_string(change.Node->Data.JobId) + "=" + change.Node->Data.State);
        });
        run.OnTaskEnded = [this](const TTaskResult& result) { results.push_back(result); };
        run.OnProgress = [this](const TRunProgress& progress) { progress_.push_back(progress); };
    }

    std::vector<std::string> states;
    std::vector<TTaskResult> results;
    std::vector<TRunProgress> progress_;
};

fs::path Clip(const std::string& name, const std::string& source, int seconds) {
    return fixtures::Media(name, "-f lavfi -i " + source + " -f lavfi -i sine=sample_rate=44100 -t " +
                                     std::to_string(seconds) + " -c:v libx264 -preset ultrafast -c:a aac -shortest");
}

// The mean colour of the picture at `seconds` as "r g b".
std::string ColourAt(const fs::path& file, double seconds) {
    return fixtures::Capture("ffmpeg -v error -ss " + std::to_string(seconds) + " -i " +
                             fixtures::Quote(file.string()) +
                             " -frames:v 1 -vf scale=1:1 -f rawvideo -pix_fmt rgb24 - | od -An -tu1");
}

// Two jobs run at once: both end "Done" with their own outputs, the
// progress reports see both running, and the total never steps back and
// ends at 100.
TEST_F(ParallelRunTest, TwoTasksAtOnceEndWithTheirStatesAndTotals) {
    // Of different lengths, so that one ends well before the other's last
    // report (a task's own reports end just short of 100 %).
    const fs::path a = Clip("parallel_a.mp4", "testsrc2=size=320x240:rate=25", 4);
    const fs::path b = Clip("parallel_b.mp4", "mandelbrot=size=320x240:rate=25", 2);
    TJobNode* first = jobs.Append(job(a));
    TJobNode* second = jobs.Append(job(b));
    ASSERT_EQ(run.BuildTasks(), TConversionRun::brReady) << run.LastError();
    run.Start();
    ASSERT_EQ(waitFinished(), 1);

    EXPECT_EQ(first->Data.State, "Done");
    EXPECT_EQ(second->Data.State, "Done");
    ASSERT_EQ(results.size(), 2u);
    std::set<std::string> outputs;
    for (const TTaskResult& r : results) {
        EXPECT_TRUE(r.Finished && !r.Failed) << r.Error;
        EXPECT_NEAR(fixtures::ProbeDuration(r.OutputFile), r.JobId == first->Data.JobId ? 4.0 : 2.0, 0.2);
        outputs.insert(r.OutputFile);
    }
    EXPECT_EQ(outputs.size(), 2u);
    size_t most = 0;
    int total = 0;
    for (const TRunProgress& p : progress_) {
        most = std::max(most, p.Running.size());
        EXPECT_GE(p.TotalPercent, total) << p.TaskIndex << " " << p.Percent << " " << p.CurrentDuration << "/"
                                         << p.TotalDuration;
        total = p.TotalPercent;
        EXPECT_EQ(p.TaskCount, 2);
    }
    EXPECT_EQ(most, 2u);
    EXPECT_EQ(total, 100);
    // Each job went "Converting" once and then "Done".
    for (const TJobNode* node : {first, second}) {
        const std::string name = std::to_string(node->Data.JobId) + "=";
        std::vector<std::string> own;
        for (const std::string& s : states)
            if (s.rfind(name, 0) == 0) own.push_back(s.substr(name.size()));
        EXPECT_EQ(own, (std::vector<std::string>{"Converting", "Done"})) << name;
    }
}

// A merge job between two plain jobs, its first part longer than its second
// (so the second finishes first): the joined file holds the red part, then
// the blue one.
TEST_F(ParallelRunTest, AMergeGroupStillJoinsItsPartsInOrder) {
    const fs::path red = Clip("parallel_red.mp4", "color=c=red:size=320x240:rate=25", 3);
    const fs::path blue = Clip("parallel_blue.mp4", "color=c=blue:size=320x240:rate=25", 1);
    const fs::path plain = Clip("parallel_plain.mp4", "testsrc2=size=320x240:rate=25", 2);
    jobs.Append(job(plain));
    TTree merge = job(red);
    merge.FilePath = merge.OutputName = merge.Caption = "Merged Item 1";
    merge.IsMerge = true;
    TJobNode* node = jobs.Append(merge);
    node->AddChild(red.filename().string(), red.string())->Data = job(red);
    node->AddChild(blue.filename().string(), blue.string())->Data = job(blue);
    jobs.Append(job(plain));

    ASSERT_EQ(run.BuildTasks(), TConversionRun::brReady) << run.LastError();
    EXPECT_EQ(run.TaskCount(), 4);
    run.Start();
    ASSERT_EQ(waitFinished(), 1);
    for (int i = 0; i < jobs.Count(); ++i) EXPECT_EQ(jobs.Job(i)->Data.State, "Done") << i;
    ASSERT_FALSE(results.empty());
    const TTaskResult& joined = results.back();
    ASSERT_TRUE(joined.MergePass && joined.Finished) << joined.Error;
    EXPECT_NEAR(fixtures::ProbeDuration(joined.OutputFile), 4.0, 0.2);
    auto channels = [](const std::string& text) {
        std::istringstream in(text);
        int r = 0, g = 0, b = 0;
        in >> r >> g >> b;
        return std::array<int, 3>{r, g, b};
    };
    const auto early = channels(ColourAt(joined.OutputFile, 1.0));
    const auto late = channels(ColourAt(joined.OutputFile, 3.5));
    EXPECT_GT(early[0], 200) << "red first";
    EXPECT_LT(early[2], 60);
    EXPECT_GT(late[2], 200) << "blue last";
    EXPECT_LT(late[0], 60);
    run.Close();
}

} // namespace
