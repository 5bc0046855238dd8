// The kept job queue and the desktop integration with the real program:
// a run killed mid-job goes on at the next start, a second start hands its
// files to the first window, the end of a run in the background is
// announced once with the run's counts, and the installed desktop entry.
#include "app/desktop_integration.h"
#include "app/queue_session.h"
#include "batch/job_queue.h"
#include "profiles/job_probe.h"
#include "tests/common/window_fixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <optional>

namespace fs = std::filesystem;
using fixtures::q;
using fixtures::WaitFor;

namespace {

// ---- the program as a process ----

QStringList eventsIn(const fs::path& log) {
    QFile file(q(log));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// Waits (bounded, generously) until `done` holds, while the process runs.
bool WaitWhileRunning(QProcess& process, const std::function<bool()>& done, int ms = 600000) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (done()) return true;
        if (process.state() == QProcess::NotRunning) return done();
        process.waitForFinished(100);
    }
    return done();
}

// The program in a folder of its own (portable: the settings, the queue and
// the Output folder are made beside it).
class ProgramFolder {
public:
    ProgramFolder() {
        fs::copy_file(MOVARO_CONVERTER, dir / "movaro-converter");
        fs::copy_file(fixtures::BinDir() / "format.dat", dir / "format.dat");
        fs::create_directories(dir / "data");
        fs::copy_file(fixtures::BinDir() / "data" / "oldfilm.dat", dir / "data" / "oldfilm.dat");
        fs::create_directories(dir / "in");
        env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("SDL_AUDIODRIVER", "dummy");
        env.insert("MOVARO_TEST_EVENT_LOG", q(log()));
        env.insert("MOVARO_TEST_INSTANCE_TAG", QStringLiteral("queue-%1").arg(QCoreApplication::applicationPid()));
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
    }
    fs::path log() const { return dir / "events.log"; }
    fs::path queue() const { return dir / QueueFileName; }

    void start(QProcess& process, const QStringList& arguments = {}, const fs::path& workingFolder = {}) {
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (!workingFolder.empty()) process.setWorkingDirectory(q(workingFolder));
        process.start(q(dir / "movaro-converter"), arguments);
        ASSERT_TRUE(process.waitForStarted());
    }
    static void end(QProcess& process) {
        if (process.state() == QProcess::NotRunning) return;
        process.terminate();
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished();
        }
    }

    // The queue as the program last wrote it (nothing while it cannot be read).
    struct Saved {
        TJobList jobs;
        TQueueState state;
        const TJobNode* job(int32_t id) const {
            for (int i = 0; i < jobs.Count(); ++i)
                if (jobs.Job(i)->Data.JobId == id) return jobs.Job(i);
            return nullptr;
        }
        std::string output(int32_t id) const {
            for (const TQueuedOutput& o : state.Outputs)
                if (o.JobId == id) return o.File;
            return {};
        }
        // The file the job's task writes until its output is complete.
        std::string partial(int32_t id) const {
            for (const TQueuedOutput& o : state.Outputs)
                if (o.JobId == id && o.Partial.Known()) return o.Partial.Path;
            return {};
        }
    };
    std::optional<Saved> saved() const {
        QFile file(q(queue()));
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        Saved s;
        std::string error;
        if (!ParseQueue(file.readAll(), s.jobs, s.state, error)) return std::nullopt;
        return s;
    }

    fixtures::TempDir dir;
    QProcessEnvironment env;
};

// A job as adding the file makes it, with profile 1 (MP4 H.264 640x480).
TTree probedJob(const fs::path& file, int32_t& jobId, const TProfileTable& table) {
    TFFDecoder decoder;
    TProbedFile probed;
    std::string error;
    EXPECT_TRUE(ProbeFile(decoder, file.string(), probed, error)) << error;
    TTree record = NewJobRecord(probed, jobId++);
    EXPECT_TRUE(ApplyProfile(record, table, 1));
    return record;
}

// Sources in the program's "in" folder (the second of them 30 s long, the
// others 2 s) and the queue of a run under way over them, as a start with
// "Start Conversion" pressed leaves it: the program goes on with it.
void WriteRunUnderWay(const ProgramFolder& program, const std::vector<std::string>& names) {
    const fs::path longClip = fixtures::Media("long.mp4",
                                              "-f lavfi -i testsrc=size=320x240:rate=25:duration=30 -f lavfi -i "
                                              "sine=duration=30 -c:v libx264 -preset ultrafast -c:a aac -shortest");
    for (size_t i = 0; i < names.size(); ++i)
        fs::copy_file(i == 1 ? longClip : fixtures::Mp4H264Aac(), program.dir / "in" / names[i]);
    TProfileTable table;
    ASSERT_EQ(table.LoadCatalog(fixtures::BinDir() / "format.dat"), csLoaded);
    int32_t jobId = 1;
    TJobList jobs;
    for (const std::string& name : names) jobs.Append(probedJob(program.dir / "in" / name, jobId, table));
    TQueueState state;
    state.JobIdCounter = jobId;
    state.RunActive = true;
    std::string error;
    ASSERT_TRUE(WriteQueueFile(q(program.queue()), SerializeQueue(jobs, state), error)) << error;
}

} // namespace

// A run killed while its second job converts: the next start goes on with
// it. The first job stays done (its output untouched); the second was
// written under its partial name only, so no half file carries its name;
// the next start deletes that partial file (recorded by its identity) and
// converts the job again under its own name (no "_(new_1)"), the third
// follows, and nothing else is left in the folder.
TEST(QueueResume, ARunKilledMidJobGoesOnAtTheNextStart) {
    fixtures::LoadFFmpeg();
    ProgramFolder program;
    ASSERT_NO_FATAL_FAILURE(WriteRunUnderWay(program, {"a.mp4", "b.mp4", "c.mp4"}));

    QProcess first;
    program.start(first);
    std::string outputA, partialB;
    ASSERT_TRUE(WaitWhileRunning(first, [&] {
        const auto s = program.saved();
        if (!s || !s->job(1) || !s->job(2)) return false;
        if (s->job(1)->Data.State != "Done" || s->job(2)->Data.State != "Converting") return false;
        outputA = s->output(1);
        partialB = s->partial(2);
        std::error_code e;
        return !partialB.empty() && fs::file_size(partialB, e) > 0 && !e;
    })) << "the second job never showed converting";
    first.kill();
    first.waitForFinished();
    ASSERT_TRUE(fs::exists(partialB));
    EXPECT_TRUE(outputA.empty() || fs::exists(outputA)); // the pass may have moved on from job 1's task
    const fs::path output = program.dir / "Output";
    EXPECT_EQ(partialB, (output / "b_(new).partial.mp4").string());
    EXPECT_FALSE(fs::exists(output / "b_(new).mp4")) << "a half file under the output's name";
    const fs::path doneA = output / "a_(new).mp4";
    ASSERT_TRUE(fs::exists(doneA));
    const auto doneATime = fs::last_write_time(doneA);
    const auto doneASize = fs::file_size(doneA);

    QProcess second;
    program.start(second);
    ASSERT_TRUE(WaitWhileRunning(second, [&] {
        const auto s = program.saved();
        if (!s || s->state.RunActive || s->jobs.Count() != 3) return false;
        for (int i = 0; i < 3; ++i)
            if (s->jobs.Job(i)->Data.State != "Done") return false;
        return true;
    })) << "the run did not go on to the end";
    ProgramFolder::end(second);

    EXPECT_EQ(fs::last_write_time(doneA), doneATime);
    EXPECT_EQ(fs::file_size(doneA), doneASize);
    EXPECT_NEAR(fixtures::ProbeDuration(output / "b_(new).mp4"), 30.0, 1.0);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(output)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a_(new).mp4", "b_(new).mp4", "c_(new).mp4"}));
    EXPECT_TRUE(!fs::exists(program.dir / "Merge") || fs::is_empty(program.dir / "Merge"));
}

// SIGTERM (a logout) while the second job converts: the run stops as after
// Cancel, without the question. The program ends with the status 143; the
// first job's output stays, nothing of the second is left, its job is
// "Ready" again, and the saved queue holds no run and no file of one.
TEST(QueueResume, SigtermStopsTheRunAndLeavesNothingUnfinished) {
    fixtures::LoadFFmpeg();
    ProgramFolder program;
    ASSERT_NO_FATAL_FAILURE(WriteRunUnderWay(program, {"a.mp4", "b.mp4"}));

    QProcess process;
    program.start(process);
    std::string partialB;
    ASSERT_TRUE(WaitWhileRunning(process, [&] {
        const auto s = program.saved();
        if (!s || !s->job(1) || s->job(1)->Data.State != "Done") return false;
        partialB = s->partial(2);
        std::error_code e;
        return !partialB.empty() && fs::file_size(partialB, e) > 0 && !e;
    })) << "the second job never wrote";
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 143);

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(program.dir / "Output"))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"a_(new).mp4"}));
    EXPECT_NEAR(fixtures::ProbeDuration(program.dir / "Output" / "a_(new).mp4"), 2.0, 0.2);
    const auto saved = program.saved();
    ASSERT_TRUE(saved);
    EXPECT_FALSE(saved->state.RunActive);
    EXPECT_TRUE(saved->partial(2).empty());
    ASSERT_TRUE(saved->job(2));
    EXPECT_EQ(saved->job(2)->Data.State, "Ready");
}

// "Open with" on a running program: the second start hands both files
// (one named relative to its own folder) to the first window, which adds
// them, and ends.
TEST(DesktopIntegration, ASecondStartAddsItsFilesToTheFirstWindow) {
    ProgramFolder program;
    fs::copy_file(fixtures::Mp4H264Aac(), program.dir / "in" / "clip one.mp4");
    fs::copy_file(fixtures::Mp3Audio(), program.dir / "in" / "song.mp3");

    QProcess first;
    program.start(first);
    ASSERT_TRUE(WaitWhileRunning(first, [&] { return eventsIn(program.log()).contains("ready"); }));

    QProcess second;
    program.start(second, {QStringLiteral("clip one.mp4"), q(program.dir / "in" / "song.mp3")}, program.dir / "in");
    ASSERT_TRUE(second.waitForFinished(120000));
    EXPECT_EQ(second.exitCode(), 0);

    std::vector<std::string> added;
    EXPECT_TRUE(WaitWhileRunning(first, [&] {
        const auto s = program.saved();
        if (!s || s->jobs.Count() < 2) return false;
        added.clear();
        for (int i = 0; i < s->jobs.Count(); ++i) added.push_back(s->jobs.Job(i)->Data.FilePath);
        return true;
    }));
    EXPECT_EQ(added, (std::vector<std::string>{(program.dir / "in" / "clip one.mp4").string(),
                                               (program.dir / "in" / "song.mp3").string()}));
    EXPECT_EQ(eventsIn(program.log()), (QStringList{"splash", "ready", "open", "raise"}));
    ProgramFolder::end(first);
}

TEST(DesktopIntegration, StartArgumentsBecomeAbsolutePaths) {
    EXPECT_EQ(FilesFromArguments({QStringLiteral("a.mp4"), QStringLiteral("../b c.mkv"), QStringLiteral("/x/y.mp3"),
                                  QStringLiteral("file:///m/%C3%A9t%C3%A9.avi"), QString()},
                                 QStringLiteral("/home/u/videos")),
              (QStringList{QStringLiteral("/home/u/videos/a.mp4"), QStringLiteral("/home/u/b c.mkv"),
                           QStringLiteral("/x/y.mp3"), QString::fromUtf8("/m/\xc3\xa9t\xc3\xa9.avi")}));
}

TEST(DesktopIntegration, TheTallyCountsJobsNotParts) {
    TRunTally tally;
    auto result = [](bool finished, bool failed, bool part = false, bool mergePass = false, int task = 0) {
        TTaskResult r;
        r.Finished = finished;
        r.Failed = failed;
        r.MergePart = part;
        r.MergePass = mergePass;
        r.TaskIndex = task;
        return r;
    };
    tally.TaskEnded(result(true, false));                   // converted
    tally.TaskEnded(result(false, true));                   // failed
    tally.TaskEnded(result(true, false, true));             // a merge part: not a job
    tally.TaskEnded(result(false, true, true));             // a failed part: its merge job counts below
    tally.TaskEnded(result(false, false, false, true, -1)); // that merge job, not joined
    tally.TaskEnded(result(true, false, false, true, 0));   // another merge job, joined
    EXPECT_EQ(tally.Succeeded(), 2);
    EXPECT_EQ(tally.Failed(), 2);

    // Background: the tray, hidden, minimised or another program in front.
    EXPECT_FALSE(WindowInBackground(false, true, false, true));
    EXPECT_TRUE(WindowInBackground(true, false, false, true));
    EXPECT_TRUE(WindowInBackground(false, false, false, true));
    EXPECT_TRUE(WindowInBackground(false, true, true, true));
    EXPECT_TRUE(WindowInBackground(false, true, false, false));
}

// ---- the window in this process ----

class RunNotice : public fixtures::WindowTest {
protected:
    void SetUp() override {
        installData = true;
        recordTray = true;
        PrepareFolders();
        OpenWindow();
        notifier = std::make_unique<TRunNotifier>(*form, desktop);
    }
    void TearDown() override {
        notifier.reset();
        form.reset();
    }
    std::vector<RecordingDesktopServices::Call> notices() const {
        std::vector<RecordingDesktopServices::Call> out;
        for (const auto& call : desktop.calls())
            if (call.action == "notify") out.push_back(call);
        return out;
    }
    std::unique_ptr<TRunNotifier> notifier;
};

// A run sent to the tray ends with one notification: one job converted, one
// failed; its click brings the window back out of the tray.
TEST_F(RunNotice, ARunEndingInTheTrayIsAnnouncedOnceWithItsCounts) {
    ShowWithOutputFolder();
    AddFiles({fixtures::Mp4H264Aac(), fixtures::Mp4H264Aac()});
    ASSERT_EQ(jobs().Count(), 2);
    // Pictures for the effects cannot be stream-copied: this task fails.
    jobs().Job(0)->Data.VideoEncoder = "copy";
    jobs().Job(0)->Data.HasEffects = true;

    form->QorButton_RUNClick();
    ASSERT_TRUE(form->Converting());
    form->Form_Convert->Button2Click(); // "Background"
    ASSERT_TRUE(form->InTray());
    ASSERT_TRUE(WaitFor([&] { return !form->Run->Active() && !notices().empty(); }));
    ASSERT_TRUE(WaitFor([&] { return !form->Run->Active(); }));
    EXPECT_EQ(notices(), (std::vector<RecordingDesktopServices::Call>{{"notify", "1 1"}}));

    ASSERT_TRUE(desktop.lastNotificationActivated);
    desktop.lastNotificationActivated();
    EXPECT_FALSE(form->InTray());
    EXPECT_TRUE(form->isVisible());
}

// In front of the user the end of the run needs no notification.
TEST_F(RunNotice, ARunEndingInFrontIsNotAnnounced) {
    ShowWithOutputFolder();
    AddFiles({fixtures::Mp4H264Aac()});
    notifier->InBackground = [] { return false; };
    form->QorButton_RUNClick();
    ASSERT_TRUE(
        WaitFor([&] { return form->Converting() && !form->Run->Active() && jobs().Job(0)->Data.State == "Done"; }));
    EXPECT_TRUE(notices().empty());
}

// The window's side of the queue: a damaged file is set aside with a
// message and the list starts empty; the list's changes are saved and read
// back by the next window.
class QueueWindow : public fixtures::WindowTest {
protected:
    void SetUp() override { PrepareFolders(); }
    fs::path queueFile() { return dir / "user" / QueueFileName; }
};

TEST_F(QueueWindow, ADamagedQueueIsSetAsideWithAMessage) {
    {
        QFile file(q(queueFile()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"Format\":\"Movaro Queue\",\"Jobs\":[{\"Rec");
    }
    OpenWindow();
    TQueueSession session(form->Session(), services.folders.userFolder, message);
    form->AttachQueue(session);
    session.Restore();
    session.AfterShow();
    EXPECT_TRUE(jobs().Empty());
    ASSERT_EQ(message.shown().size(), 1u);
    EXPECT_TRUE(message.shown()[0].text.startsWith("The saved job list could not be read"));
    EXPECT_TRUE(message.shown()[0].text.contains("Queue.damaged.json"));
    EXPECT_TRUE(fs::exists(dir / "user" / "Queue.damaged.json"));
    EXPECT_TRUE(fs::exists(queueFile())); // a fresh, empty queue
}

TEST_F(QueueWindow, TheListIsSavedAndTheNextWindowHasIt) {
    OpenWindow();
    auto session = std::make_unique<TQueueSession>(form->Session(), services.folders.userFolder, message);
    form->AttachQueue(*session);
    session->Restore();
    AddFiles({fixtures::Mp4H264Aac(), fixtures::Mp3Audio()});
    ASSERT_EQ(jobs().Count(), 2);
    // A change the user makes: a tick, an edit node.
    form->Tree1Model->setData(form->Tree1Model->IndexOf(jobs().Job(1)), Qt::Unchecked, Qt::CheckStateRole);
    jobs().Job(0)->Data.ClipStart = 500000; // as the clip dialog's OK leaves them
    jobs().Job(0)->Data.ClipEnd = 1500000;
    form->ApplyClip(jobs().Job(0), 500000, 1500000);
    ASSERT_TRUE(WaitFor([&] { return !session->Keeper().Pending(); }, 60000));
    const int counter = form->Session().JobIdCounter();

    // The next start.
    TJobList before;
    TQueueState ignored;
    std::string error;
    QFile file(q(queueFile()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_TRUE(ParseQueue(file.readAll(), before, ignored, error)) << error;
    session.reset();
    form.reset();
    // As the program starts: the file is read on a thread while the window
    // starts, and its jobs join the list once the splash shows.
    form = std::make_unique<TForm1>(services);
    TQueueSession next(form->Session(), services.folders.userFolder, message);
    next.StartReading();
    ASSERT_TRUE(form->FormCreate());
    form->AttachQueue(next);
    bool restored = false;
    next.RestoreWhenRead([&] { restored = true; });
    ASSERT_TRUE(WaitFor([&] { return restored; }, 60000));
    EXPECT_TRUE(next.IsRestored());
    ASSERT_EQ(jobs().Count(), 2);
    EXPECT_EQ(jobs().Job(0)->Data.FilePath, fixtures::Mp4H264Aac().string());
    EXPECT_TRUE(jobs().Job(0)->Data.HasClip);
    EXPECT_EQ(jobs().Job(0)->Data.ClipStart, 500000);
    EXPECT_NE(jobs().Job(0)->FindChild("Clip"), nullptr);
    EXPECT_FALSE(jobs().Job(1)->Checked);
    EXPECT_GE(form->Session().JobIdCounter(), counter);
    EXPECT_TRUE(message.shown().empty());
    // The model shows what the file holds.
    EXPECT_EQ(form->Tree1Model->rowCount(), 2);
    EXPECT_EQ(form->Tree1Model->rowCount(form->Tree1Model->IndexOf(jobs().Job(0))), jobs().Job(0)->ChildCount());
}
