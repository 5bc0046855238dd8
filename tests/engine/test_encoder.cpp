// The encoder component on real conversions of tiny generated clips: the run
// and its events, stopping, pausing, hooks, previews, progress, frame-hook
// modules and how option records become options.
#include "engine/ff_encode.h"
#include "engine/ff_log.h"
#include "engine/ff_utils.h"
#include "engine/main_thread.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// 2 s, 160x120, 25 fps, lossless FFV1: outputs can be compared byte for byte.
fs::path videoClip() {
    return fixtures::Media("enc_clip.mkv",
                           "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -pix_fmt yuv420p -c:v ffv1");
}

fs::path toneClip() {
    return fixtures::Media("enc_tone.wav", "-f lavfi -i sine=frequency=440:sample_rate=8000:duration=3 -c:a pcm_s16le");
}

// Every decoded picture of a file as raw yuv420p.
std::string rawFrames(const fs::path& file) {
    fs::path raw = file;
    raw += ".yuv";
    int status = fixtures::Run("ffmpeg -y -v error -i " + fixtures::Quote(file.string()) +
                               " -f rawvideo -pix_fmt yuv420p " + fixtures::Quote(raw.string()));
    if (status != 0) return {};
    std::ifstream in(raw, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int countFrames(const fs::path& file) {
    return std::atoi(fixtures::Probe(file, "stream=nb_read_frames", "v:0 -count_frames").c_str());
}

TOutputOptions ffv1Output() {
    TOutputOptions o;
    InitOutputOptions(&o);
    o.VideoCodec = "ffv1";
    return o;
}

// Runs main-thread calls and posted events of workers when the test's thread lets them.
class TestDispatcher : public TMainThreadDispatcher {
public:
    bool IsMainThread() const override { return std::this_thread::get_id() == main_; }
    void Wake() override { wakes++; }
    std::atomic<int> wakes{0};
    void InvokeBlocking(const std::function<void()>& call) override {
        std::promise<void> done;
        {
            std::lock_guard lock(mutex_);
            queue_.push_back({call, &done});
        }
        done.get_future().wait();
    }
    void ProcessMessages() {
        DrainMainThreadEvents();
        for (;;) {
            Item item;
            {
                std::lock_guard lock(mutex_);
                if (queue_.empty()) return;
                item = queue_.front();
                queue_.pop_front();
            }
            item.call();
            item.done->set_value();
        }
    }

private:
    struct Item {
        std::function<void()> call;
        std::promise<void>* done = nullptr;
    };
    std::thread::id main_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::deque<Item> queue_;
};

class EncoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures::LoadFFmpeg();
        FFLogger().TriggerEventInMainThread = false;
        FFLogger().OnLog = [this](const void*, uint32_t, TLogLevel level, const std::string& message) {
            std::lock_guard lock(mutex);
            logLines.push_back(message);
        };
        enc = std::make_unique<TFFEncoder>();
        enc->OnTerminate = [this](TCustomEncoder*, const TTerminateInfo& info) {
            std::lock_guard lock(mutex);
            ends.push_back(info);
        };
    }
    void TearDown() override {
        enc.reset();
        FFLogger().OnLog = nullptr;
        SetMainThreadDispatcher(nullptr);
    }

    // Waits (running main-thread calls) until the condition holds.
    bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit = 120s) {
        auto until = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            dispatcher.ProcessMessages();
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }
    bool waitRunEnd() {
        return waitFor([this] { return enc->AllEnded(); });
    }

    std::vector<TTerminateInfo> endsCopy() {
        std::lock_guard lock(mutex);
        return ends;
    }
    bool logged(const std::string& text) {
        std::lock_guard lock(mutex);
        for (const auto& line : logLines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    int addTask(const fs::path& input, const fs::path& output, const TOutputOptions& options) {
        int index = enc->AddTask(input.string());
        EXPECT_GE(index, 0) << enc->LastError();
        if (index >= 0) {
            EXPECT_TRUE(enc->SetOutputFile(index, output.string(), &options)) << enc->LastError();
        }
        return index;
    }

    fixtures::TempDir dir;
    TestDispatcher dispatcher;
    std::unique_ptr<TFFEncoder> enc;
    std::mutex mutex;
    std::vector<TTerminateInfo> ends;
    std::vector<std::string> logLines;
};

TEST_F(EncoderTest, PropertiesAndPriorities) {
    EXPECT_EQ(enc->Version(), "3.9");
    EXPECT_FALSE(enc->Preview());
    EXPECT_FALSE(enc->PreviewBitmap());
    EXPECT_TRUE(enc->TriggerEventInMainThread.load());
    EXPECT_EQ(enc->ThreadPriority(), tpNormal);
    EXPECT_EQ(enc->LibrarySet(), LibSetEncoder);
    EXPECT_EQ(enc->ProgressInterval(), 500);
    for (auto [set, read] :
         std::vector<std::pair<int, int>>{{50, 100}, {100, 100}, {-5, 100}, {101, 101}, {250, 250}}) {
        enc->SetProgressInterval(set);
        EXPECT_EQ(enc->ProgressInterval(), read) << set;
    }
    const int nice[] = {19, 10, 5, 0, -5, -10};
    for (int p = tpIdle; p <= tpHighest; ++p) EXPECT_EQ(NiceValueOf(static_cast<TThreadPriority>(p)), nice[p]);
}

// Three tasks with one at a time: each on a worker thread of its own, ends in
// order, then the run's end; afterwards only ClearTasks is allowed.
TEST_F(EncoderTest, ThreeTasksRunOneAfterAnother) {
    std::map<int, std::set<std::thread::id>> threads;
    std::vector<TProgressInfo> reports;
    std::set<int> priorities;
    enc->SetThreadPriority(tpLowest);
    enc->TriggerEventInMainThread = false;
    enc->SetProgressInterval(100);
    enc->OnProgress = [&](TCustomEncoder*, PProgressInfo info) {
        std::lock_guard lock(mutex);
        threads[info->TaskIndex].insert(std::this_thread::get_id());
        priorities.insert(getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid))));
        reports.push_back(*info);
    };
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(addTask(videoClip(), dir / ("out" + std::to_string(i) + ".mkv"), ffv1Output()), i);
    enc->StartTask(1);
    ASSERT_TRUE(waitRunEnd());

    auto got = endsCopy();
    ASSERT_EQ(got.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(got[i].TaskIndex, i < 3 ? i : -1);
        EXPECT_TRUE(got[i].Finished) << got[i].ExceptionMsg;
        EXPECT_FALSE(got[i].Exception);
    }
    std::set<std::thread::id> all;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(threads[i].size(), 1u) << i;
        EXPECT_NE(*threads[i].begin(), std::this_thread::get_id());
        all.insert(*threads[i].begin());
        fs::path out = dir / ("out" + std::to_string(i) + ".mkv");
        EXPECT_EQ(fixtures::Probe(out, "stream=codec_name", "v:0"), "ffv1");
        EXPECT_EQ(countFrames(out), 50);
    }
    EXPECT_EQ(all.size(), 3u);
    EXPECT_EQ(priorities, std::set<int>{10});
    // Video reports start with the first encoded frame; the last of each task is final.
    for (const auto& r : reports) EXPECT_GE(r.FrameNumber, 1);
    for (int i = 0; i < 3; ++i) {
        const TProgressInfo* last = nullptr;
        for (const auto& r : reports)
            if (r.TaskIndex == i) last = &r;
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->FileIndex, -1);
        EXPECT_EQ(last->FrameNumber, 50);
        EXPECT_NEAR(double(last->CurrentDuration), 2e6, 0.1e6);
        EXPECT_NEAR(double(last->TotalDuration), 2e6, 0.1e6);
    }

    try {
        enc->AddTask(videoClip().string());
        FAIL() << "AddTask after the run was accepted";
    } catch (const FFmpegException& e) {
        EXPECT_STREQ(e.what(), "Cannot AddTask while working.");
    }
    EXPECT_THROW(enc->StartTask(1), FFmpegException);
    enc->ClearTasks();
    EXPECT_EQ(enc->TaskCount(), 0);
    EXPECT_FALSE(enc->Working());

    // Two at a time: every task ends once, the run's end comes last.
    ends.clear();
    for (int i = 0; i < 3; ++i) addTask(videoClip(), dir / ("par" + std::to_string(i) + ".mkv"), ffv1Output());
    enc->StartTask(2);
    ASSERT_TRUE(waitRunEnd());
    got = endsCopy();
    ASSERT_EQ(got.size(), 4u);
    std::multiset<int> indices;
    for (int i = 0; i < 3; ++i) {
        indices.insert(got[i].TaskIndex);
        EXPECT_TRUE(got[i].Finished);
    }
    EXPECT_EQ(indices, (std::multiset<int>{0, 1, 2}));
    EXPECT_EQ(got[3].TaskIndex, -1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(countFrames(dir / ("par" + std::to_string(i) + ".mkv")), 50);
}

// With a main thread, the workers post their events and go on: a whole run
// converts while the main thread handles nothing. Draining afterwards gives
// each task's progress and previews before its end, the ends in task order
// and the run's end last; every preview is a whole picture of its own.
// A handler on the main thread may stop the run with waiting.
TEST_F(EncoderTest, EventsArePostedAndWorkersNeverWaitForTheMainThread) {
    SetMainThreadDispatcher(&dispatcher);
    struct Event {
        char kind; // 'p' progress, 'b' preview bitmap, 'e' end
        int task;
    };
    std::vector<Event> events;
    bool offMain = false, badPicture = false;
    enc->SetProgressInterval(100);
    enc->SetPreviewBitmap(true);
    enc->OnProgress = [&](TCustomEncoder*, PProgressInfo info) {
        offMain |= !dispatcher.IsMainThread();
        events.push_back({'p', info->TaskIndex});
    };
    enc->OnPreviewBitmap = [&](TCustomEncoder*, const TPreviewInfo& info) {
        offMain |= !dispatcher.IsMainThread();
        badPicture |= !info.Bitmap || info.Bitmap->Width() != 160 || info.Bitmap->Height() != 120;
        events.push_back({'b', info.TaskIndex});
    };
    enc->OnTerminate = [&](TCustomEncoder*, const TTerminateInfo& info) {
        offMain |= !dispatcher.IsMainThread();
        EXPECT_TRUE(info.Finished) << info.TaskIndex << " " << info.ExceptionMsg;
        events.push_back({'e', info.TaskIndex});
    };
    for (int i = 0; i < 3; ++i) addTask(videoClip(), dir / ("q" + std::to_string(i) + ".mkv"), ffv1Output());
    enc->StartTask(1);
    // No draining here: the run still reaches its end.
    const auto until = std::chrono::steady_clock::now() + 120s;
    while (!(enc->Task(2)->Terminated()) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(enc->Task(2)->Terminated());
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(enc->AllEnded()); // the run's end is still waiting for the main thread
    EXPECT_GT(dispatcher.wakes.load(), 0);
    ASSERT_TRUE(waitRunEnd());
    EXPECT_FALSE(offMain);
    EXPECT_FALSE(badPicture);
    std::vector<int> endOrder;
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i].kind == 'e') {
            endOrder.push_back(events[i].task);
            continue;
        }
        // A report of task n after the end of task n would be out of order.
        for (int ended : endOrder) EXPECT_NE(ended, events[i].task) << "event " << i;
    }
    EXPECT_EQ(endOrder, (std::vector<int>{0, 1, 2, -1}));
    for (int task = 0; task < 3; ++task) {
        EXPECT_TRUE(
            std::any_of(events.begin(), events.end(), [&](const Event& e) { return e.kind == 'p' && e.task == task; }));
        EXPECT_TRUE(
            std::any_of(events.begin(), events.end(), [&](const Event& e) { return e.kind == 'b' && e.task == task; }));
    }
    enc->ClearTasks();

    // Stop with waiting from the first preview, on the main thread, while the
    // worker holds task 0 at its fifth picture: the running task ends
    // unfinished, the others never start.
    events.clear();
    std::vector<TTerminateInfo> stopped;
    enc->OnProgress = nullptr;
    enc->OnPreviewBitmap = [&](TCustomEncoder* sender, const TPreviewInfo&) {
        if (!sender->AllEnded()) sender->Stop(true);
    };
    enc->OnVideoOutputHook = [&](TCustomEncoder* sender, PHookInfo info) {
        if (info->FrameNumber == 5)
            while (!sender->Task(0)->StopRequested()) std::this_thread::sleep_for(1ms);
    };
    enc->OnTerminate = [&](TCustomEncoder*, const TTerminateInfo& info) { stopped.push_back(info); };
    TOutputOptions hooked = ffv1Output();
    hooked.VideoOutputHook = true;
    addTask(videoClip(), dir / "r0.mkv", hooked);
    for (int i = 1; i < 3; ++i) addTask(videoClip(), dir / ("r" + std::to_string(i) + ".mkv"), ffv1Output());
    enc->StartTask(1);
    ASSERT_TRUE(waitRunEnd());
    ASSERT_EQ(stopped.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(stopped[i].TaskIndex, i < 3 ? i : -1);
        EXPECT_EQ(stopped[i].Finished, i == 3);
    }
    EXPECT_EQ(fs::file_size(dir / "r1.mkv"), 0u); // created by SetOutputFile, never written
}

// Without a main thread a hook runs where its picture is handled, for x264 on
// the encoder's thread: a hook that stops the run and waits for it does not
// wait for itself, and the task ends unfinished.
TEST_F(EncoderTest, AHookOnTheEncoderThreadCanStopTheRunAndWait) {
    enc->TriggerEventInMainThread = false;
    std::atomic<int> calls{0};
    std::set<std::thread::id> hookThreads;
    enc->OnVideoOutputHook = [&](TCustomEncoder* sender, PHookInfo) {
        hookThreads.insert(std::this_thread::get_id());
        if (++calls == 4) sender->Stop(true);
    };
    TOutputOptions x264;
    InitOutputOptions(&x264);
    x264.VideoCodec = "libx264";
    x264.VideoOutputHook = true;
    addTask(videoClip(), dir / "stopped.mp4", x264);
    enc->StartTask(1);
    ASSERT_TRUE(waitRunEnd());
    auto got = endsCopy();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].TaskIndex, 0);
    EXPECT_FALSE(got[0].Finished);
    EXPECT_EQ(got[1].TaskIndex, -1);
    EXPECT_GE(calls.load(), 4);
    EXPECT_EQ(hookThreads.size(), 1u);
    EXPECT_NO_THROW(enc->ClearTasks());
}

TEST_F(EncoderTest, EmptyListAndFailingTask) {
    enc->StartTask(1);
    ASSERT_TRUE(waitRunEnd());
    auto got = endsCopy();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].TaskIndex, -1);
    EXPECT_TRUE(got[0].Finished);
    EXPECT_NO_THROW(enc->ClearTasks());

    // A task that fails ends with its error; the run goes on with the next.
    ends.clear();
    ASSERT_EQ(enc->AddTask(videoClip().string()), 0); // no output
    addTask(videoClip(), dir / "next.mkv", ffv1Output());
    enc->StartTask(1);
    ASSERT_TRUE(waitRunEnd());
    auto run = endsCopy();
    ASSERT_EQ(run.size(), 3u);
    EXPECT_EQ(run[0].TaskIndex, 0);
    EXPECT_FALSE(run[0].Finished);
    EXPECT_TRUE(run[0].Exception);
    EXPECT_EQ(run[0].ExceptionMsg, "At least one output file must be specified");
    EXPECT_EQ(run[1].TaskIndex, 1);
    EXPECT_TRUE(run[1].Finished);
    EXPECT_EQ(run[2].TaskIndex, -1);
}

// Stop with waiting, called on the main thread while progress events are
// marshalled to it: returns after the running task ended; the tasks never
// started end unfinished; the run's end comes last.
TEST_F(EncoderTest, StopWithWaitDuringRun) {
    SetMainThreadDispatcher(&dispatcher);
    std::atomic<bool> reached{false};
    std::atomic<int> mainThreadReports{0}, otherReports{0};
    enc->SetProgressInterval(100);
    enc->OnProgress = [&](TCustomEncoder*, PProgressInfo) {
        (dispatcher.IsMainThread() ? mainThreadReports : otherReports)++;
    };
    enc->OnVideoOutputHook = [&](TCustomEncoder*, PHookInfo info) {
        if (info->TaskIndex == 0 && info->FrameNumber == 5) {
            reached = true;
            while (!enc->Task(0)->StopRequested()) std::this_thread::sleep_for(1ms);
        }
    };
    TOutputOptions hooked = ffv1Output();
    hooked.VideoOutputHook = true;
    addTask(videoClip(), dir / "a.mkv", hooked);
    addTask(videoClip(), dir / "b.mkv", ffv1Output());
    addTask(videoClip(), dir / "c.mkv", ffv1Output());
    enc->StartTask(1);
    ASSERT_TRUE(waitFor([&] { return reached.load(); }));
    enc->Stop(true);
    EXPECT_TRUE(enc->Task(0)->Terminated());
    EXPECT_TRUE(enc->AllEnded());

    auto got = endsCopy();
    ASSERT_EQ(got.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(got[i].TaskIndex, i); // the running task first, then those never started
        EXPECT_FALSE(got[i].Finished) << got[i].TaskIndex;
        EXPECT_FALSE(got[i].Exception) << got[i].ExceptionMsg;
    }
    EXPECT_EQ(got[3].TaskIndex, -1);
    EXPECT_TRUE(got[3].Finished);
    EXPECT_EQ(fs::file_size(dir / "c.mkv"), 0u); // created by SetOutputFile, never written
    // The stopped task's output is complete up to where it stopped.
    const int written = countFrames(dir / "a.mkv");
    EXPECT_GE(written, 5);
    EXPECT_LT(written, 50);
    EXPECT_EQ(otherReports.load(), 0);
    EXPECT_NO_THROW(enc->ClearTasks());
}

// Stop with waiting from a handler of a synchronous run (on the running
// thread itself) cannot wait for itself; stopping a paused run releases it.
TEST_F(EncoderTest, StopFromHandlerAndWhilePaused) {
    enc->OnVideoOutputHook = [&](TCustomEncoder* sender, PHookInfo info) {
        if (info->FrameNumber == 3) sender->Stop(true);
    };
    TOutputOptions hooked = ffv1Output();
    hooked.VideoOutputHook = true;
    addTask(videoClip(), dir / "s0.mkv", hooked);
    addTask(videoClip(), dir / "s1.mkv", ffv1Output());
    enc->StartTask(0);
    ASSERT_TRUE(waitRunEnd());
    auto got = endsCopy();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].TaskIndex, 0);
    EXPECT_FALSE(got[0].Finished);
    EXPECT_EQ(got[1].TaskIndex, 1);
    EXPECT_FALSE(got[1].Finished);
    EXPECT_EQ(got[2].TaskIndex, -1);
    enc->ClearTasks();

    ends.clear();
    std::atomic<bool> paused{false};
    enc->OnVideoOutputHook = [&](TCustomEncoder* sender, PHookInfo info) {
        if (info->FrameNumber == 3) {
            sender->Pause();
            paused = true;
        }
    };
    addTask(videoClip(), dir / "p0.mkv", hooked);
    enc->StartTask(1);
    ASSERT_TRUE(waitFor([&] { return paused.load() && enc->Task(0)->HeldAtPause(); }));
    enc->Stop(true);
    EXPECT_TRUE(enc->AllEnded());
    got = endsCopy();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_FALSE(got[0].Finished);
    EXPECT_FALSE(got[0].Exception) << got[0].ExceptionMsg;
    EXPECT_EQ(countFrames(dir / "p0.mkv"), 3);
}

// Pause freezes the task (the output stops growing); Resume finishes it.
TEST_F(EncoderTest, PauseFreezesAndResumeFinishes) {
    std::atomic<bool> paused{false};
    enc->OnVideoOutputHook = [&](TCustomEncoder* sender, PHookInfo info) {
        if (info->FrameNumber == 10) {
            sender->Pause();
            paused = true;
        }
    };
    TOutputOptions hooked = ffv1Output();
    hooked.VideoOutputHook = true;
    fs::path out = dir / "paused.mkv";
    addTask(videoClip(), out, hooked);
    enc->StartTask(1);
    ASSERT_TRUE(waitFor([&] { return paused.load(); }));
    EXPECT_TRUE(enc->IsPaused());
    ASSERT_TRUE(waitFor([&] { return enc->Task(0)->HeldAtPause(); })); // the frame in hand is done
    auto sizeNow = [&] { return fs::exists(out) ? fs::file_size(out) : 0; };
    const auto before = sizeNow();
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(sizeNow(), before);
    EXPECT_FALSE(enc->Task(0)->Terminated());
    EXPECT_TRUE(endsCopy().empty());
    enc->Resume();
    EXPECT_FALSE(enc->IsPaused());
    ASSERT_TRUE(waitRunEnd());
    auto got = endsCopy();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(got[0].Finished);
    EXPECT_GT(sizeNow(), before);
    EXPECT_EQ(countFrames(out), 50);
}

// What hook handlers do to the encoded pictures, and StopHook per task.
TEST_F(EncoderTest, VideoHookResults) {
    enum Kind { kPlain, kInvert, kNoUpdate, kThrow, kStopHook, kInputInvert };
    const std::vector<Kind> kinds = {kPlain, kInvert, kNoUpdate, kThrow, kStopHook, kInputInvert};
    std::map<int, int> calls;
    std::vector<std::pair<int, int64_t>> inputFrames;
    enc->OnVideoInputHook = [&](TCustomEncoder*, PHookInfo info) {
        inputFrames.emplace_back(info->FrameNumber, info->PTS);
        TBitmap& bitmap = *info->Bitmap;
        for (int y = 0; y < bitmap.Height(); ++y) {
            uint8_t* row = bitmap.ScanLine(y);
            for (int x = 0; x < bitmap.Width() * 3; ++x) row[x] = uint8_t(255 - row[x]);
        }
    };
    enc->OnVideoOutputHook = [&](TCustomEncoder*, PHookInfo info) {
        {
            std::lock_guard lock(mutex);
            calls[info->TaskIndex]++;
        }
        TBitmap& bitmap = *info->Bitmap;
        EXPECT_EQ(bitmap.Width(), 160);
        EXPECT_EQ(bitmap.Height(), 120);
        EXPECT_TRUE(info->Update);
        EXPECT_FALSE(info->StopHook);
        switch (kinds[info->TaskIndex]) {
            case kInvert:
                for (int y = 0; y < bitmap.Height(); ++y) {
                    uint8_t* row = bitmap.ScanLine(y);
                    for (int x = 0; x < bitmap.Width() * 3; ++x) row[x] = uint8_t(255 - row[x]);
                }
                break;
            case kNoUpdate:
                bitmap.FillBlack();
                info->Update = false;
                break;
            case kThrow:
                bitmap.FillBlack();
                throw std::runtime_error("boom");
            case kStopHook:
                info->Update = false;
                info->StopHook = true;
                break;
            default:
                break;
        }
    };
    for (size_t i = 0; i < kinds.size(); ++i) {
        TOutputOptions o = ffv1Output();
        o.VideoOutputHook = kinds[i] != kPlain && kinds[i] != kInputInvert;
        o.VideoInputHook = kinds[i] == kInputInvert;
        addTask(videoClip(), dir / ("hook" + std::to_string(i) + ".mkv"), o);
    }
    enc->StartTask(1);
    ASSERT_TRUE(waitRunEnd());
    for (const auto& end : endsCopy()) EXPECT_TRUE(end.Finished) << end.TaskIndex << end.ExceptionMsg;

    std::vector<std::string> frames;
    for (size_t i = 0; i < kinds.size(); ++i) frames.push_back(rawFrames(dir / ("hook" + std::to_string(i) + ".mkv")));
    const std::string& plain = frames[kPlain];
    ASSERT_EQ(plain.size(), 50u * 160 * 120 * 3 / 2);
    EXPECT_TRUE(frames[kNoUpdate] == plain);
    EXPECT_TRUE(frames[kThrow] == plain);
    EXPECT_TRUE(frames[kStopHook] == plain);
    EXPECT_TRUE(logged("Error occurs VideoHook event: boom"));

    // Inverting the RGB picture mirrors the luma: Y' = 251 - Y in limited
    // range; in the input hook (decoded pictures) as in the output hook.
    for (Kind kind : {kInvert, kInputInvert}) {
        const std::string& inverted = frames[kind];
        ASSERT_EQ(inverted.size(), plain.size());
        double error = 0, change = 0;
        const size_t lumaSize = 160 * 120, frameSize = lumaSize * 3 / 2;
        size_t count = 0;
        for (size_t f = 0; f < 50; ++f)
            for (size_t i = 0; i < lumaSize; ++i) {
                int a = uint8_t(plain[f * frameSize + i]), b = uint8_t(inverted[f * frameSize + i]);
                error += std::abs(a + b - 251);
                change += std::abs(a - b);
                count++;
            }
        EXPECT_LT(error / count, 6.0) << kind;
        EXPECT_GT(change / count, 40.0) << kind;
    }
    // Input pictures count from 1 in input time (25 fps).
    ASSERT_EQ(inputFrames.size(), 50u);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(inputFrames[i].first, i + 1);
        EXPECT_EQ(inputFrames[i].second, i * 40000);
    }

    EXPECT_EQ(calls[kStopHook], 1);
    EXPECT_EQ(calls[kInvert], 50);
    EXPECT_EQ(calls[kThrow], 50);
    EXPECT_EQ(calls.count(kPlain), 0u);
    EXPECT_EQ(calls.count(kInputInvert), 0u);
}

// An encoder that takes packed BGR pictures: the hook's bitmap may be the
// picture's own rows; what the handler paints must still reach the output
// exactly, and a handler that keeps nothing leaves the pictures as they were.
TEST_F(EncoderTest, OutputHookOnPackedRgbPictures) {
    enc->OnVideoOutputHook = [&](TCustomEncoder*, PHookInfo info) {
        TBitmap& bitmap = *info->Bitmap;
        if (info->TaskIndex == 1) {
            for (int y = 0; y < bitmap.Height(); ++y) {
                uint8_t* row = bitmap.ScanLine(y);
                for (int x = 0; x < bitmap.Width() * 3; ++x) row[x] = uint8_t(255 - row[x]);
            }
        } else if (info->TaskIndex == 2) {
            bitmap.FillBlack();
            info->Update = false;
        }
    };
    for (int i = 0; i < 3; ++i) {
        TOutputOptions o = ffv1Output();
        o.VideoCodec = "rawvideo";
        o.FrameSize = "64x48"; // 192 bytes a row, as the bitmap's
        o.ExtOptions = "pix_fmt=bgr24";
        o.VideoOutputHook = i > 0;
        addTask(videoClip(), dir / ("rgb" + std::to_string(i) + ".avi"), o);
    }
    enc->StartTask(1);
    ASSERT_TRUE(waitRunEnd());
    for (const auto& end : endsCopy()) EXPECT_TRUE(end.Finished) << end.TaskIndex << end.ExceptionMsg;
    EXPECT_EQ(fixtures::Probe(dir / "rgb1.avi", "stream=pix_fmt", "v"), "bgr24");
    std::vector<std::string> frames;
    for (int i = 0; i < 3; ++i) {
        frames.push_back(rawFrames(dir / ("rgb" + std::to_string(i) + ".avi")));
        ASSERT_EQ(frames[i].size(), 50u * 64 * 48 * 3 / 2) << i;
    }
    EXPECT_TRUE(frames[2] == frames[0]);
    // Decoded back to BGR, the inverted output is the plain one inverted.
    auto bgr = [&](int i) {
        fs::path file = dir / ("rgb" + std::to_string(i) + ".avi"), raw = dir / ("rgb" + std::to_string(i) + ".bgr");
        fixtures::Run("ffmpeg -y -v error -i " + fixtures::Quote(file.string()) + " -f rawvideo -pix_fmt bgr24 " +
                      fixtures::Quote(raw.string()));
        std::ifstream in(raw, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string plain = bgr(0), inverted = bgr(1);
    ASSERT_EQ(plain.size(), 50u * 64 * 48 * 3);
    ASSERT_EQ(inverted.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(uint8_t(inverted[i]), uint8_t(255 - uint8_t(plain[i]))) << i;
}

// A filter chain that begins by scaling to a size of its own (the profiles'
// letterbox chains) gets the decoded picture as it is: resampled once, the
// result is the ffmpeg tool's for the same chain, pixel for pixel.
TEST_F(EncoderTest, ChainThatScalesItselfIsNotScaledBefore) {
    TOutputOptions o = ffv1Output();
    o.FrameSize = "64x48";
    o.VideoFilters = "scale=64:36,pad=64:48:0:6:black";
    addTask(videoClip(), dir / "letterbox.mkv", o);
    enc->StartTask(0);
    ASSERT_EQ(endsCopy().size(), 2u);
    EXPECT_TRUE(endsCopy()[0].Finished) << endsCopy()[0].ExceptionMsg;
    ASSERT_EQ(
        fixtures::Run("ffmpeg -y -v error -i " + fixtures::Quote(videoClip().string()) +
                      " -vf scale=64:36,pad=64:48:0:6:black -c:v ffv1 " + fixtures::Quote((dir / "tool.mkv").string())),
        0);
    const std::string ours = rawFrames(dir / "letterbox.mkv"), tool = rawFrames(dir / "tool.mkv");
    ASSERT_EQ(ours.size(), 50u * 64 * 48 * 3 / 2);
    EXPECT_TRUE(ours == tool);
}

TEST_F(EncoderTest, AudioHookAndAudioOnlyProgress) {
    SetMainThreadDispatcher(&dispatcher);
    std::vector<TProgressInfo> reports;
    std::atomic<bool> offMainThread{false};
    enc->OnProgress = [&](TCustomEncoder*, PProgressInfo info) {
        if (!dispatcher.IsMainThread()) offMainThread = true;
        reports.push_back(*info);
    };
    std::atomic<int64_t> samples{0};
    std::atomic<bool> badHook{false};
    enc->OnAudioHook = [&](TCustomEncoder*, int task, int64_t pts, uint8_t* data, int size, int rate, int channels,
                           AVSampleFormat format) {
        if (task != 0 || rate != 8000 || channels != 1 || format != AV_SAMPLE_FMT_S16 || !data) badHook = true;
        samples += size / 2;
        std::memset(data, 0, size_t(size)); // silence
    };
    TOutputOptions o;
    InitOutputOptions(&o);
    o.AudioHook = true;
    fs::path out = dir / "tone.wav";
    addTask(toneClip(), out, o);
    enc->StartTask(1);
    ASSERT_TRUE(waitRunEnd());
    EXPECT_FALSE(offMainThread.load());
    ASSERT_FALSE(reports.empty());
    for (const auto& r : reports) {
        EXPECT_EQ(r.FrameNumber, -1);
        EXPECT_EQ(r.FPS, -1);
        EXPECT_FLOAT_EQ(r.Quality, -1.0f);
    }
    EXPECT_EQ(reports.back().FileIndex, -1);
    EXPECT_NEAR(double(reports.back().CurrentDuration), 3e6, 0.1e6);
    EXPECT_GT(reports.back().CurrentSize, 40000);
    EXPECT_FALSE(badHook.load());
    EXPECT_EQ(samples.load(), 24000);
    // The hook silenced every sample.
    std::string volume = fixtures::Capture("ffmpeg -v info -i " + fixtures::Quote(out.string()) +
                                           " -af volumedetect -f null - 2>&1 | grep max_volume");
    EXPECT_NE(volume.find("max_volume: -91"), std::string::npos) << volume;
}

TEST_F(EncoderTest, PreviewBitmapsAndPreviewWindow) {
    // Preview bitmaps through the event.
    std::vector<std::pair<int, int>> sizes;
    std::vector<int> frameNumbers;
    enc->TriggerEventInMainThread = false;
    enc->SetPreviewBitmap(true);
    enc->OnPreviewBitmap = [&](TCustomEncoder*, const TPreviewInfo& info) {
        sizes.emplace_back(info.Bitmap->Width(), info.Bitmap->Height());
        frameNumbers.push_back(info.FrameNumber);
    };
    addTask(videoClip(), dir / "p.mkv", ffv1Output());
    enc->StartTask(1);
    ASSERT_TRUE(waitRunEnd());
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes[0], std::make_pair(160, 120));
    EXPECT_EQ(frameNumbers[0], 1);
    enc->ClearTasks();

    // The window: shown with the frame's time; closing it switches it off.
    struct FakeWindow : TPreviewWindow {
        std::vector<std::string>* titles;
        void Show(const TBitmap& bitmap, const std::string& title) override {
            titles->push_back(title);
            if (OnClosed) OnClosed(); // the user closes it at once
        }
        void Close() override {}
    };
    std::vector<std::string> titles;
    SetPreviewWindowFactory([&] {
        auto w = std::make_unique<FakeWindow>();
        w->titles = &titles;
        return w;
    });
    enc->OnPreviewBitmap = nullptr;
    enc->SetPreviewBitmap(false);
    enc->SetPreview(true);
    addTask(videoClip(), dir / "w.mkv", ffv1Output());
    enc->StartTask(1);
    ASSERT_TRUE(waitRunEnd());
    SetPreviewWindowFactory(nullptr);
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0], "00:00:00.000");
    EXPECT_EQ(enc->Task(0)->PreviewFlags.load() & pfPreviewWindow, 0);
}

TEST_F(EncoderTest, FrameHookModule) {
    const std::string module = MOVARO_VHOOK_MODULE;
    TOutputOptions o = ffv1Output();
    o.ExtOptions = "vhook=" + module + "|200";
    fs::path out = dir / "vhook.mkv";
    addTask(videoClip(), out, o);

    // A module that cannot be loaded or configured fails the output.
    TOutputOptions missing = ffv1Output();
    missing.ExtOptions = "vhook=" + (dir / "none.so").string();
    int t = enc->AddTask(videoClip().string());
    EXPECT_FALSE(enc->SetOutputFile(t, (dir / "x.mkv").string(), &missing));
    EXPECT_EQ(enc->LastError(), "Failed to add video hook function: " + (dir / "none.so").string());
    TOutputOptions noArgument = ffv1Output();
    noArgument.ExtOptions = "vhook=" + module;
    EXPECT_FALSE(enc->SetOutputFile(t, (dir / "x.mkv").string(), &noArgument));
    EXPECT_TRUE(logged("Failed to Configure " + module));
    enc->RemoveTask(t);

    enc->StartTask(1);
    ASSERT_TRUE(waitRunEnd());
    ASSERT_TRUE(endsCopy()[0].Finished);
    std::string frames = rawFrames(out);
    ASSERT_EQ(frames.size(), 50u * 160 * 120 * 3 / 2);
    const size_t lumaSize = 160 * 120, frameSize = lumaSize * 3 / 2;
    size_t wrong = 0;
    for (size_t f = 0; f < 50; ++f)
        for (size_t i = 0; i < lumaSize; ++i) wrong += uint8_t(frames[f * frameSize + i]) != 200;
    EXPECT_EQ(wrong, 0u);

    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    auto active = reinterpret_cast<int (*)()>(dlsym(handle, "ActiveContexts"));
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active(), 1);
    enc->ClearTasks();
    EXPECT_EQ(active(), 0);
    dlclose(handle);
}

TEST_F(EncoderTest, AddTaskAndInputFailures) {
    fs::path missing = dir / "missing.mkv";
    std::vector<std::pair<TFFmpeg*, unsigned>> probed;
    enc->OnBeforeFindStreamInfo = [&](TFFmpeg* task, void* context) {
        probed.emplace_back(task, static_cast<AVFormatContext*>(context)->nb_streams);
    };
    EXPECT_EQ(enc->AddTask(missing.string()), -1);
    EXPECT_TRUE(probed.empty());
    EXPECT_EQ(enc->LastError(), ErrorText(missing.string(), AVERROR(ENOENT)));
    EXPECT_EQ(enc->TaskCount(), 0);

    TInputOptions in;
    InitInputOptions(&in);
    in.FileName = videoClip().string(); // the record's name wins over the call's
    ASSERT_EQ(enc->AddTask(missing.string(), &in), 0) << enc->LastError();
    EXPECT_EQ(enc->Task(0)->InputOptions[0].FileName, videoClip().string());
    ASSERT_EQ(probed.size(), 1u);
    EXPECT_EQ(probed[0].first, enc->Task(0));
    EXPECT_EQ(probed[0].second, 1u);
    for (int i = 1; i < 20; ++i) ASSERT_TRUE(enc->AddInputFile(0, videoClip().string())) << i << enc->LastError();
    EXPECT_FALSE(enc->AddInputFile(0, videoClip().string()));
    EXPECT_EQ(enc->LastError(), "max input files 20 reached");
    EXPECT_EQ(enc->Task(0)->InputCount(), 20);
}

// How output records become options: a target's bit rate wins over the
// record's; ExtOptions codecs fill empty defaults and feed new streams.
TEST_F(EncoderTest, OutputRecordMapping) {
    TOutputOptions dvd;
    InitOutputOptions(&dvd);
    dvd.TargetType = 3;
    dvd.TargetNorm = 1;
    dvd.VideoBitrate = 1234567;
    dvd.AudioBitrate = 64000;
    dvd.Tag = 77;
    addTask(videoClip(), dir / "dvd.mpg", dvd);
    TOutputOptions plain;
    InitOutputOptions(&plain);
    plain.VideoBitrate = 1234567;
    addTask(videoClip(), dir / "plain.mp4", plain);
    auto hasGeneric = [&](int task, const std::string& name) {
        for (const auto& g : enc->Task(task)->Options().GenericOptions())
            if (g.Name == name) return true;
        return false;
    };
    EXPECT_FALSE(hasGeneric(0, "vb"));
    EXPECT_EQ(enc->Task(0)->Options().CodecDefaults(AVMEDIA_TYPE_AUDIO)->bit_rate, 448000);
    EXPECT_EQ(enc->Task(0)->Options().CodecDefaults(AVMEDIA_TYPE_VIDEO)->bit_rate, 6000000);
    EXPECT_TRUE(hasGeneric(1, "vb"));
    EXPECT_EQ(enc->Task(1)->Options().CodecDefaults(AVMEDIA_TYPE_VIDEO)->bit_rate, 1234567);
    EXPECT_EQ(enc->GetOutputOptions(0, 0).Tag, 77);
    EXPECT_EQ(enc->GetOutputOptions(0, 0).FileName, (dir / "dvd.mpg").string());
    enc->ClearTasks();

    // ExtOptions codec with an empty VideoCodec; then a second video stream
    // taking the queued codec while the first keeps the record's.
    TOutputOptions ext;
    InitOutputOptions(&ext);
    ext.ExtOptions = "vcodec=mpeg4";
    ext.Metadata.Title = "Movaro clip";
    ext.Metadata.TimeStamp = UnixToLocalDateTime(1700000000);
    fs::path first = dir / "ext.mkv";
    addTask(videoClip(), first, ext);
    TOutputOptions two = ffv1Output();
    two.ExtOptions = "vcodec=mpeg4\r\nnewvideo=";
    fs::path second = dir / "two.mkv";
    addTask(videoClip(), second, two);
    enc->StartTask(0); // synchronous: everything has ended when it returns
    EXPECT_TRUE(enc->AllEnded());
    ASSERT_EQ(endsCopy().size(), 3u);
    EXPECT_EQ(fixtures::Probe(first, "stream=codec_name", "v"), "mpeg4");
    EXPECT_EQ(fixtures::Probe(first, "format_tags=title"), "Movaro clip");
    EXPECT_EQ(fixtures::Probe(first, "format_tags=creation_time").substr(0, 19), "2023-11-14T22:13:20");
    EXPECT_EQ(fixtures::Probe(second, "stream=codec_name", "v"), "ffv1\nmpeg4");
}

} // namespace
