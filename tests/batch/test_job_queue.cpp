// The job queue file: every field and every kind of node comes back equal,
// damaged or foreign files are set aside, a cut run is cleaned up (only the
// run's own files), and a stream of changes makes few writes.
#include "batch/conversion_run.h"
#include "batch/job_queue.h"
#include "batch/job_session.h"
#include "batch/queue_keeper.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>

#include <fstream>
#include <type_traits>

namespace fs = std::filesystem;

namespace {

QString q(const fs::path& path) { return QString::fromStdString(path.string()); }

// Every field of a record set to a value of its own that is not the fresh one.
TTree everyFieldSet(int seed) {
    TTree record;
    int n = seed * 1000;
    auto set = [&n](auto& field, const char* name) {
        using T = std::decay_t<decltype(field)>;
        ++n;
        if constexpr (std::is_same_v<T, std::string>)
            field = std::string(name) + " \xc3\xa9\"\\\n" + std::to_string(n); // UTF-8, quote, backslash, new line
        else if constexpr (std::is_same_v<T, bool>)
            field = !field;
        else if constexpr (std::is_same_v<T, double>)
            field = n + 0.1 / 3;
        else if constexpr (std::is_same_v<T, int64_t>)
            field = int64_t(n) * 4000000000LL; // beyond 32 bits
        else if constexpr (std::is_same_v<T, TSoundTracks>)
            field = {{n, "eng", "ac3", 6, true}, {n + 1, "", "a\"c", 2, false}};
        else
            field = -n;
    };
#define MOVARO_SET(name) set(record.name, #name);
    MOVARO_QUEUE_JOB_FIELDS(MOVARO_SET)
#undef MOVARO_SET
    return record;
}

// Field by field, naming the first that differs.
void expectSameRecord(const TTree& a, const TTree& b) {
// EXPECT goes on after a mismatch, so one run prints the name of each field that differs, not just
// that the records are unequal.
#define MOVARO_SAME(name) EXPECT_EQ(a.name, b.name) << #name;
    MOVARO_QUEUE_JOB_FIELDS(MOVARO_SAME)
#undef MOVARO_SAME
}

// Compares the record and the tick of this node, then goes down child by child in order, so the
// same children in another order count as different.
void expectSameNode(const TJobNode& a, const TJobNode& b) {
    expectSameRecord(a.Data, b.Data);
    EXPECT_EQ(a.Checked, b.Checked) << a.Data.Caption;
    // Leaves this call before the loop could ask b for a child it does not have. ASSERT ends only
    // this function: the calling test goes on.
    ASSERT_EQ(a.ChildCount(), b.ChildCount()) << a.Data.Caption;
    for (int i = 0; i < a.ChildCount(); ++i) expectSameNode(*a.Child(i), *b.Child(i));
}

void expectSameList(const TJobList& a, const TJobList& b) {
    // The counts must agree before the loop, which uses the index of one list on both.
    ASSERT_EQ(a.Count(), b.Count());
    for (int i = 0; i < a.Count(); ++i) expectSameNode(*a.Job(i), *b.Job(i));
}

// A job as adding a file makes it: the fields a real job has.
TTree plainJob(int32_t id, const std::string& path, const std::string& state = "Ready") {
    TTree job;
    job.JobId = id;
    job.FilePath = job.OutputName = path;
    job.Caption = fs::path(path).filename().string();
    job.DurationText = "00:00:02";
    job.DurationLabel = "00:00:02.000";
    job.SizeText = "120.50 KB";
    job.ProfileName = "MP4 - MPEG-4 H.264 Video (640x480)";
    job.ProfileIndex = 1;
    job.EstimatedSize = "0.29 MB";
    job.State = state;
    // In microseconds: 2000000 is the two seconds that the duration texts above spell out.
    job.Duration = 2000000;
    job.HasAudio = job.HasVideo = true;
    job.SourceWidth = 320;
    job.SourceHeight = 240;
    // About 29.97, a fraction with no exact decimal form, so an ordinary job also checks that
    // doubles come back bit for bit.
    job.SourceFrameRate = 30000.0 / 1001;
    job.OutputExt = ".mp4";
    job.Width = 640;
    job.Height = 480;
    job.VideoBitrate = 1000000;
    job.AudioBitrate = 128000;
    job.SampleRate = 44100;
    job.Channels = 2;
    job.Volume = -1;
    job.VideoEncoder = "libx264";
    job.AudioEncoder = "aac";
    return job;
}

// Every kind of job: plain, unticked, done, audio only, with clip, crop and
// effects (with description lines), a merge job with its files, a job
// whose every field is set, and a path in another script.
TJobList everyKindOfJob() {
    TJobList jobs;
    jobs.Append(plainJob(1, "/media/in/plain.mp4"));
    jobs.Append(plainJob(2, "/media/in/unticked.mp4"))->Checked = false;
    jobs.Append(plainJob(3, "/media/in/done.mp4", "Done"));
    TTree audio = plainJob(4, "/media/in/song.mp3");
    audio.HasVideo = false;
    audio.Width = audio.Height = 0;
    audio.ProfileName = "---";
    audio.ProfileIndex = -1;
    audio.State = "---";
    jobs.Append(audio);

    TTree edited = plainJob(5, "/media/in/\xe7\x8c\xab edited.mkv");
    edited.HasClip = true;
    edited.ClipStart = 500000;
    edited.ClipEnd = 1750000;
    edited.HasCrop = true;
    edited.CropLeft = 10, edited.CropTop = 12, edited.CropRight = 300, edited.CropBottom = 220;
    edited.CropScaleX = 0.75, edited.CropScaleY = 0.8125;
    edited.HasEffects = true;
    edited.Brightness = 40, edited.Blur = 3, edited.OldFilm = 12, edited.Red = -255;
    edited.EffectLeft = 1, edited.EffectRight = 319, edited.EffectScaleX = 1.5;
    TJobNode* node = jobs.Append(edited);
    node->AddChild("Clip")->AddChild("Start: 00:00:00.500");
    node->Child(0)->AddChild("End: 00:00:01.750");
    node->AddChild("Crop")->AddChild("Left: 10");
    TJobNode* effect = node->AddChild("Effect");
    effect->AddChild("Brightness: 40");
    effect->AddChild("Blur: 3")->Checked = false;
    effect->Checked = false; // effects switched off

    TTree merge = plainJob(6, "Merged Item 1");
    merge.IsMerge = true;
    merge.CopyIfPossible = true;
    merge.Caption = merge.OutputName = "Merged Item 1";
    TJobNode* group = jobs.Append(merge);
    for (int i = 0; i < 3; ++i) {
        TTree part = plainJob(7 + i, "/media/in/part" + std::to_string(i) + ".mp4", "---");
        TJobNode* child = group->AddChild(part.Caption, part.FilePath);
        child->Data = part;
    }
    TJobNode* full = jobs.Append(everyFieldSet(1));
    full->AddChild("child")->Data = everyFieldSet(2);
    return jobs;
}

} // namespace

TEST(JobQueue, EveryKindOfJobComesBackEqual) {
    const TJobList jobs = everyKindOfJob();
    TQueueState state;
    state.JobIdCounter = 12;
    state.RunActive = true;
    // Identities beyond a double's 53 bits come back exact.
    state.Outputs = {{1,
                      "/out/plain_(new).mp4",
                      {"/out/plain_(new).partial.mp4", 64769, 9007199254740993ull, 1767225600123456789ull}},
                     {6, "/out/Merged Item 1_(new).mp4"}};
    state.Temporaries = {{"/user/Merge/Merge_Temp.mp4", 2049, 18446744073709551615ull},
                         {"/user/Merge/Merge_Temp_(new_1).mp4", 1, 7}};

    TJobList read;
    TQueueState readState;
    std::string error;
    ASSERT_TRUE(ParseQueue(SerializeQueue(jobs, state), read, readState, error)) << error;
    expectSameList(jobs, read);
    // The counter never hands out an identifier the list holds.
    state.JobIdCounter = std::max<int32_t>(state.JobIdCounter, everyFieldSet(2).JobId + 1);
    EXPECT_EQ(readState, state);

    // Through the file, as the program keeps it between starts (no run: nothing is touched).
    fixtures::TempDir dir;
    state.RunActive = false;
    state.Outputs.clear();
    state.Temporaries.clear();
    std::string writeError;
    ASSERT_TRUE(WriteQueueFile(q(dir / QueueFileName), SerializeQueue(jobs, state), writeError)) << writeError;
    TJobList restored;
    const TQueueRestore restore = RestoreQueue(q(dir / QueueFileName), restored);
    ASSERT_EQ(restore.Kind, TQueueRestore::rkRestored) << restore.Error;
    EXPECT_FALSE(restore.Recovery.ResumeRun);
    expectSameList(jobs, restored);

    // No file yet: an empty list.
    TJobList none;
    EXPECT_EQ(RestoreQueue(q(dir / "missing.json"), none).Kind, TQueueRestore::rkNone);
    EXPECT_TRUE(none.Empty());
}

// A queue written before jobs knew their sound tracks: the designed track.
TEST(JobQueue, AnOlderQueueTakesTheDesignedSoundTrack) {
    TJobList jobs;
    TQueueState state;
    std::string error;
    ASSERT_TRUE(ParseQueue(R"({"Format":"Movaro Queue","Version":1,"JobIdCounter":2,)"
                           R"("Jobs":[{"Record":{"JobId":1,"FilePath":"/media/in/film.mkv","Channels":6}}]})",
                           jobs, state, error))
        << error;
    ASSERT_EQ(jobs.Count(), 1);
    EXPECT_EQ(jobs.Job(0)->Data.AudioTrack, AudioTrackDefault);
    EXPECT_TRUE(jobs.Job(0)->Data.SoundTracks.empty());
}

TEST(JobQueue, DamagedOrForeignFilesAreSetAside) {
    TQueueState state;
    const QByteArray good = SerializeQueue(everyKindOfJob(), state);
    struct Case {
        const char* name;
        QByteArray content;
    };
    const std::vector<Case> cases = {
        {"empty", ""},
        {"binary", QByteArray("\x00\xff\x13garbage", 10)},
        {"cut off", good.left(good.size() / 2)},
        {"another program's JSON", R"({"Format":"Other","Version":1,"Jobs":[]})"},
        {"a JSON list", "[1,2,3]"},
        {"a newer version", R"({"Format":"Movaro Queue","Version":99,"JobIdCounter":1,"Jobs":[]})"},
        {"a field of the wrong type",
         R"({"Format":"Movaro Queue","Version":1,"JobIdCounter":2,"Jobs":[{"Record":{"JobId":"one"}}]})"},
        {"a fraction for an integer",
         R"({"Format":"Movaro Queue","Version":1,"JobIdCounter":2,"Jobs":[{"Record":{"Width":1.5}}]})"},
        {"an integer out of range",
         R"({"Format":"Movaro Queue","Version":1,"JobIdCounter":2,"Jobs":[{"Record":{"Width":99999999999}}]})"},
        {"nested too deep", R"({"Format":"Movaro Queue","Version":1,"JobIdCounter":2,"Jobs":[{"Record":{},)"
                            R"("Children":[{"Record":{},"Children":[{"Record":{},"Children":[{"Record":{}}]}]}]}]})"},
        {"no jobs", R"({"Format":"Movaro Queue","Version":1,"JobIdCounter":2})"},
        {"a sound track that is not an object",
         R"({"Format":"Movaro Queue","Version":1,"JobIdCounter":2,"Jobs":[{"Record":{"SoundTracks":[3]}}]})"},
        {"a sound track's channels as text", R"({"Format":"Movaro Queue","Version":1,"JobIdCounter":2,)"
                                             R"("Jobs":[{"Record":{"SoundTracks":[{"Channels":"six"}]}}]})"},
    };
    fixtures::TempDir dir;
    const QString path = q(dir / QueueFileName);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.content);
        }
        TJobList jobs;
        const TQueueRestore restore = RestoreQueue(path, jobs);
        EXPECT_EQ(restore.Kind, TQueueRestore::rkSetAside);
        EXPECT_FALSE(restore.Error.empty());
        EXPECT_TRUE(jobs.Empty());
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_EQ(restore.SetAsidePath, q(dir / "Queue.damaged.json"));
        QFile aside(restore.SetAsidePath);
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), c.content); // kept as it was, for a look
    }
    // A second damaged file does not replace the first one set aside.
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{");
    }
    TJobList jobs;
    EXPECT_EQ(RestoreQueue(path, jobs).SetAsidePath, q(dir / "Queue.damaged-2.json"));
    EXPECT_TRUE(fs::exists(dir / "Queue.damaged.json"));
}

TEST(JobQueue, ACutRunIsCleanedUpAndGoesOn) {
    fixtures::TempDir dir;
    fs::create_directories(dir / "out");
    fs::create_directories(dir / "Merge");
    auto made = [](const fs::path& file) {
        std::ofstream(file) << "data";
        TRunFile recorded;
        EXPECT_TRUE(runfiles::Identify(file.string(), recorded));
        return recorded;
    };
    const TRunFile doneOutput = made(dir / "out" / "a_(new).mp4");
    const TRunFile partial = made(dir / "out" / "b_(new).partial.mp4");
    const TRunFile mergePartial = made(dir / "out" / "Merged Item 1_(new).partial.mp4");
    const TRunFile temporary = made(dir / "Merge" / "Merge_Temp.mp4");
    // Recorded by the run, then deleted and replaced by a file of the same
    // name: the identity differs (the old file stays open, so its number is
    // not reused).
    const TRunFile replaced = made(dir / "out" / "c_(new).partial.mp4");
    std::ifstream holdReplaced(replaced.Path);
    fs::remove(replaced.Path);
    std::ofstream(replaced.Path) << "someone else's";
    // Named like the run's files but never recorded by identity (an edited
    // queue file, or one of an earlier version): kept.
    const std::string namedOnly = (dir / "out" / "d_(new).mp4").string();
    std::ofstream(namedOnly) << "the user's";
    const std::string namedTemporary = (dir / "Merge" / "Merge_Temp_(new_1).mp4").string();
    std::ofstream(namedTemporary) << "the user's";
    const TRunFile linked = made(dir / "out" / "holiday.mp4");
    TRunFile link = linked;
    link.Path = (dir / "out" / "link_(new).partial.mp4").string();
    fs::create_symlink(linked.Path, link.Path); // a link to a recorded identity is never followed

    TJobList jobs;
    jobs.Append(plainJob(1, "/in/a.mp4", "Done"));
    jobs.Append(plainJob(2, "/in/b.mp4", "Converting"));
    jobs.Append(plainJob(3, "/in/c.mp4", "Ready"));
    TTree merge = plainJob(4, "Merged Item 1", "Waiting");
    merge.IsMerge = true;
    jobs.Append(merge);
    TQueueState state;
    state.RunActive = true;
    state.Outputs = {{1, doneOutput.Path},
                     {2, (dir / "out" / "b_(new).mp4").string(), partial},
                     {3, (dir / "out" / "c_(new).mp4").string(), replaced},
                     {4, (dir / "out" / "Merged Item 1_(new).mp4").string(), mergePartial},
                     {2, namedOnly},
                     {2, link.Path, link}};
    state.Temporaries = {temporary, TRunFile{namedTemporary}};

    const TRecovery recovery = RecoverCutRun(jobs, state);
    EXPECT_TRUE(recovery.ResumeRun);
    EXPECT_EQ(recovery.JobsReset, 2);
    EXPECT_EQ(jobs.Job(0)->Data.State, "Done");
    EXPECT_EQ(jobs.Job(1)->Data.State, "Ready");
    EXPECT_EQ(jobs.Job(2)->Data.State, "Ready");
    EXPECT_EQ(jobs.Job(3)->Data.State, "Ready");
    EXPECT_EQ(recovery.Removed, (std::vector<std::string>{partial.Path, mergePartial.Path, temporary.Path}));
    for (const TRunFile& gone : {partial, mergePartial, temporary}) EXPECT_FALSE(fs::exists(gone.Path)) << gone.Path;
    EXPECT_TRUE(fs::exists(doneOutput.Path));
    EXPECT_EQ(fixtures::ReadFile(replaced.Path), "someone else's");
    EXPECT_EQ(fixtures::ReadFile(namedOnly), "the user's");
    EXPECT_EQ(fixtures::ReadFile(namedTemporary), "the user's");
    EXPECT_TRUE(fs::is_symlink(link.Path));
    EXPECT_TRUE(fs::exists(linked.Path));

    // Everything done: the run does not go on, but its temporaries still go.
    const TRunFile another = made(dir / "Merge" / "Merge_Temp_(new_2).mp4");
    for (int i = 0; i < jobs.Count(); ++i) jobs.Job(i)->Data.State = "Done";
    state.Temporaries = {another};
    const TRecovery done = RecoverCutRun(jobs, state);
    EXPECT_FALSE(done.ResumeRun);
    EXPECT_FALSE(fs::exists(another.Path));
    EXPECT_TRUE(fs::exists(doneOutput.Path));
}

// The catalog version is read from the start of a file this program wrote,
// without its jobs; any other layout is left to the full reading.
TEST(JobQueue, TheCatalogVersionIsReadFromTheFilesStart) {
    TJobList jobs;
    jobs.Append(plainJob(1, "/media/in/plain.mp4"));
    TQueueState named;
    named.JobIdCounter = 2;
    named.CatalogVersion = 2;
    TQueueState unnamed;
    unnamed.JobIdCounter = 7;
    const struct {
        QByteArray text;
        int32_t version;
    } cases[] = {
        {SerializeQueue(jobs, named), 2},
        {SerializeQueue(jobs, unnamed), 0},
        {R"({"Version":1,"Format":"Movaro Queue","JobIdCounter":2,"CatalogVersion":2,"Run":{}})", -1},
        {R"({"Format":"Movaro Queue","Version":1,"JobIdCounter":2,"CatalogVersion":"2","Run":{}})", -1},
        {R"({"Format":"Movaro Queue","Version":1,"JobIdCounter":)", -1},
        {"not a queue", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QueueCatalogVersionAtStart(c.text.left(256)), c.version) << c.text.toStdString();
}

// A session and its queue file in a folder of their own, with the event loop
// the keeper's timer needs.
class KeeperTest : public ::testing::Test {
protected:
    int argc = 1;
    char name[5] = "test";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    fixtures::TempDir dir;
    TJobSession session{1};
};

// The keeper writes each job from the text it keeps until the job changes:
// whatever the session does to the list (states, ticks, children, removals
// and new jobs in the removed ones' place, a restored list taken in one
// insertion), the file written afterwards holds the list as it is, also
// when the coalesced save is written on the keeper's thread.
TEST_F(KeeperTest, TheFileFollowsEveryChangeOfTheSession) {
    TQueueKeeper keeper(q(dir / QueueFileName), session);
    auto fileHoldsTheList = [&](const char* step) {
        QDeadlineTimer deadline(60000);
        while (keeper.Pending() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        TJobList read;
        TQueueState state;
        std::string error;
        QFile file(q(dir / QueueFileName));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << step;
        const QByteArray written = file.readAll();
        ASSERT_TRUE(ParseQueue(written, read, state, error)) << step << ": " << error;
        SCOPED_TRACE(step);
        expectSameList(session.Jobs(), read);
        EXPECT_EQ(state.JobIdCounter, session.JobIdCounter());
        // Byte for byte what writing every job anew gives.
        TQueueState whole;
        whole.JobIdCounter = session.JobIdCounter();
        whole.CatalogVersion = session.Profiles().CatalogVersion();
        EXPECT_EQ(written, SerializeQueue(session.Jobs(), whole));
    };
    for (int i = 0; i < 4; ++i)
        session.AppendJob(plainJob(session.TakeJobId(), "/media/in/file" + std::to_string(i) + ".mp4"));
    ASSERT_TRUE(keeper.SaveNow()) << keeper.LastError();
    fileHoldsTheList("appended");

    TJobList& jobs = session.Jobs();
    session.SetState(jobs.Job(1), "Done");
    session.SetChecked(jobs.Job(2), false);
    session.AddChild(session.AddChild(jobs.Job(3), "Clip"), "Start: 00:00:01.000");
    fileHoldsTheList("changed");

    session.Remove({jobs.Job(0), jobs.Job(3)->Child(0)});
    session.AppendJob(plainJob(session.TakeJobId(), "/media/in/new.mp4"));
    fileHoldsTheList("removed and appended");

    TJobList restored;
    restored.Append(plainJob(session.TakeJobId(), "/media/in/restored.mkv"))->AddChild("Effect");
    session.TakeJobs(restored);
    EXPECT_TRUE(restored.Empty());
    // An edit the session was not told of reaches the file through Changed.
    jobs.Job(0)->Data.OutputName = "/media/out/renamed.mp4";
    keeper.Changed();
    fileHoldsTheList("taken and edited in place");
    ASSERT_TRUE(keeper.SaveNow()) << keeper.LastError();
    fileHoldsTheList("saved at once");
}

TEST_F(KeeperTest, ChangesAreCoalescedIntoFewWrites) {
    TJobList& jobs = session.Jobs();
    TQueueKeeper keeper(q(dir / QueueFileName), session);
    for (int i = 0; i < 1000; ++i) {
        TTree job = plainJob(session.TakeJobId(), "/media/in/file" + std::to_string(i) + ".mp4");
        job.HasClip = i % 3 == 0;
        TJobNode* node = jobs.Append(job);
        if (job.HasClip) node->AddChild("Clip")->AddChild("Start: 00:00:00.000");
        keeper.Changed();
    }
    EXPECT_TRUE(keeper.Pending());
    EXPECT_EQ(keeper.SaveCount(), 0);
    QDeadlineTimer deadline(60000);
    while (keeper.Pending() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(keeper.SaveCount(), 1);

    TJobList read;
    TQueueState state;
    std::string error;
    QFile file(q(dir / QueueFileName));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_TRUE(ParseQueue(file.readAll(), read, state, error)) << error;
    expectSameList(jobs, read);
    EXPECT_EQ(state.JobIdCounter, session.JobIdCounter());

    // How long one save of the thousand jobs takes here (for the record, not a test).
    QElapsedTimer timer;
    timer.start();
    keeper.SaveNow();
    std::printf("one save of %d jobs: %lld ms (%lld bytes)\n", jobs.Count(), static_cast<long long>(timer.elapsed()),
                static_cast<long long>(file.size()));
}
