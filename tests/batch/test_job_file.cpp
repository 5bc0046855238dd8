// A job file run elsewhere: sources relative to the job file's folder, the
// shards' shares (each job in exactly one), the done records that a rerun
// skips by, and the JSON lines a scheduler's log reads.
#include "batch/job_file.h"
#include "batch/job_queue.h"
#include "tests/common/fixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <fstream>

namespace fs = std::filesystem;
using ::testing::ElementsAre;

namespace {

TTree jobRecord(int32_t id, const std::string& file) {
    TTree record;
    record.JobId = id;
    record.FilePath = file;
    record.Caption = fs::path(file).filename().string();
    record.ProfileName = "MP4";
    record.State = "Ready";
    return record;
}

// A job file with `count` jobs "clipN.mp4" (relative paths), the third
// "Done" and the fourth left "Converting" by a run that was cut short.
fs::path writeJobFile(const fs::path& folder, int count) {
    TJobList jobs;
    for (int i = 1; i <= count; ++i) {
        TTree record = jobRecord(i, "media/clip" + std::to_string(i) + ".mp4");
        if (i == 3) record.State = "Done";
        if (i == 4) record.State = "Converting";
        TJobNode* job = jobs.Append(record);
        if (i == 2) job->AddChild("Clip");
    }
    TTree merge = jobRecord(100, "joined");
    merge.IsMerge = true;
    TJobNode* mergeJob = jobs.Append(merge);
    mergeJob->AddChild("part1.mp4", "media/part1.mp4");
    mergeJob->AddChild("part2.mp4", "/elsewhere/part2.mp4");
    const fs::path file = folder / "Queue.json";
    std::string error;
    EXPECT_TRUE(WriteQueueFile(QString::fromStdString(file.string()), SerializeQueue(jobs, TQueueState{}), error));
    return file;
}

// The jobs a run of the session converts: the ticked ones not done yet.
size_t toConvert(const TJobSession& session) {
    size_t count = 0;
    for (const TJobNode* job : session.Jobs().CheckedJobs()) count += TJobSession::IsConvertible(*job) ? 1 : 0;
    return count;
}

TEST(JobFile, SourcesComeFromTheJobFilesFolderAndCutRunsAreReady) {
    fixtures::TempDir dir;
    const fs::path file = writeJobFile(dir.path(), 4);
    TJobSession session(1);
    std::string error;
    ASSERT_TRUE(jobfile::Load(file.string(), session, error)) << error;
    const TJobList& jobs = session.Jobs();
    ASSERT_EQ(jobs.Count(), 5);
    EXPECT_EQ(jobs.Job(0)->Data.FilePath, (dir / "media" / "clip1.mp4").string());
    EXPECT_EQ(jobs.Job(3)->Data.State, "Ready");
    EXPECT_EQ(jobs.Job(1)->Child(0)->Data.FilePath, ""); // an edit node has no file
    const TJobNode* merge = jobs.Job(4);
    EXPECT_EQ(merge->Child(0)->Data.FilePath, (dir / "media" / "part1.mp4").string());
    EXPECT_EQ(merge->Child(1)->Data.FilePath, "/elsewhere/part2.mp4");
    EXPECT_GT(session.JobIdCounter(), 100);

    fs::create_directory(dir / "broken");
    std::ofstream(dir / "broken" / "Queue.json") << "{ not json";
    EXPECT_FALSE(jobfile::Load((dir / "broken" / "Queue.json").string(), session, error));
    EXPECT_FALSE(jobfile::Load((dir / "missing.json").string(), session, error));
}

TEST(JobFile, ShardTexts) {
    struct TCase {
        const char* text;
        bool ok;
        int index, count;
    } cases[] = {
        {"1/1", true, 1, 1},  {"2/3", true, 2, 3},   {"3/3", true, 3, 3},   {"0/3", false, 0, 0},
        {"4/3", false, 0, 0}, {"1/0", false, 0, 0},  {"-1/3", false, 0, 0}, {"1", false, 0, 0},
        {"a/b", false, 0, 0}, {"1/3x", false, 0, 0}, {"", false, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        jobfile::TShard shard;
        std::string error;
        ASSERT_EQ(jobfile::ParseShard(c.text, shard, error), c.ok);
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(shard.Index, c.index);
        EXPECT_EQ(shard.Count, c.count);
    }
}

// Three shards take every convertible job once between them; the records
// they write make a rerun, with any shard count, skip those jobs.
TEST(JobFile, ShardsShareTheJobsAndRecordsSkipThemOnRerun) {
    fixtures::TempDir dir;
    const fs::path file = writeJobFile(dir.path(), 10);
    std::vector<int32_t> taken;
    for (int index = 1; index <= 3; ++index) {
        TJobSession session(1);
        std::string error;
        ASSERT_TRUE(jobfile::Load(file.string(), session, error)) << error;
        const jobfile::TShard shard{index, 3};
        jobfile::TDoneRecord record(dir.path().string(), shard);
        const jobfile::TSelection selection = jobfile::Select(session, shard, record);
        EXPECT_TRUE(selection.Skipped.empty());
        for (const auto& [position, job] : selection.Taken) {
            EXPECT_EQ(position % 3, index % 3);
            taken.push_back(job->Data.JobId);
            ASSERT_TRUE(record.Append(job->Data.JobId, job->Data.FilePath, "out", error)) << error;
        }
        // What the run converts: the ticked jobs are the shard's.
        EXPECT_EQ(selection.Taken.size(), toConvert(session));
        EXPECT_TRUE(fs::exists(dir / ("." + std::string("movaro-done-") + std::to_string(index) + "-of-3")));
    }
    std::sort(taken.begin(), taken.end());
    // Job 3 is done already; the merge job counts as the eleventh.
    EXPECT_THAT(taken, ElementsAre(1, 2, 4, 5, 6, 7, 8, 9, 10, 100));

    TJobSession session(1);
    std::string error;
    ASSERT_TRUE(jobfile::Load(file.string(), session, error));
    const jobfile::TShard whole{1, 1};
    const jobfile::TSelection rerun = jobfile::Select(session, whole, jobfile::TDoneRecord(dir.path().string(), whole));
    EXPECT_TRUE(rerun.Taken.empty());
    EXPECT_EQ(rerun.Skipped.size(), 10u);
    EXPECT_EQ(toConvert(session), 0u);
}

TEST(JobFile, JsonLinesParseBackToTheirValues) {
    const std::string awkward = "a \"quoted\" \\ path\n\twith \x01 control \xc3\xa9";
    const std::string line = jobfile::TJsonLine()
                                 .Add("event", "done")
                                 .Add("source", awkward)
                                 .Add("job", 42)
                                 .Add("ratio", 0.5)
                                 .Add("ok", true)
                                 .Text();
    EXPECT_EQ(line.find('\n'), std::string::npos);
    QJsonParseError parseError{};
    const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(line), &parseError).object();
    ASSERT_EQ(parseError.error, QJsonParseError::NoError) << line;
    EXPECT_EQ(object.value("event").toString().toStdString(), "done");
    EXPECT_EQ(object.value("source").toString().toStdString(), awkward);
    EXPECT_EQ(object.value("job").toInt(), 42);
    EXPECT_DOUBLE_EQ(object.value("ratio").toDouble(), 0.5);
    EXPECT_TRUE(object.value("ok").toBool());
}

} // namespace
