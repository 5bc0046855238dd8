/*
 * Plays short generated clips through the player and checks its two outlets: pictures presented to
 * a host surface and events sent to the owner. RecordingSurface and Recorder each store what
 * arrives under their own mutex and wake waiters through a condition variable, so a test opens a
 * file, waits for a condition and then compares. Recorder keeps its history across several Opens,
 * which is why tests that open repeatedly take counts first and wait for one more. Handlers,
 * volume and environment variables are set before Open. Stop(true) comes before the test reads
 * data the player wrote without a lock, or lets go of a local the player uses.
 */
#include "media/ff_player.h"
#include "media/player_surface.h"
#include "tests/common/fixtures.h"
#include "tests/common/subtitle_movie.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Only a failing wait lasts this long, because a condition that comes true ends it early. Checks
// that something does not happen pass 500 or 700 ms instead, since they use up their whole limit
// whenever they succeed.
constexpr auto Patience = 30s; // generous: the machine may be busy

// A host that keeps what the player hands over.
class RecordingSurface : public TPlayerSurface {
public:
    RecordingSurface(int width, int height) : width_(width), height_(height) {}

    // Only the times are kept for the whole run. Pixels are kept for the newest picture alone, in
    // last_.
    struct Shown {
        double Time;
        double AudioClock;
    };

    void ClientSize(int& width, int& height) const override {
        width = width_;
        height = height_;
    }
    // The list and last_ change under one lock, so a waiter woken by a new entry also finds the
    // picture that belongs to it.
    void Present(TDisplayFrame& frame) override {
        std::lock_guard lock(mutex_);
        shown_.push_back({frame.Time, frame.AudioClock});
        last_ = frame;
        cond_.notify_all();
    }
    void Clear() override {
        std::lock_guard lock(mutex_);
        ++cleared_;
    }
    void SetListener(TListener* listener) override {
        std::lock_guard lock(mutex_);
        listener_ = listener;
    }

    // The predicate is tested before the first sleep and runs with mutex_ held. It must use the
    // list it is given: calling Frames(), Last() or Pixel() on the same surface from inside it
    // would deadlock. On a timeout the result is the predicate's last answer.
    bool WaitFor(const std::function<bool(const std::vector<Shown>&)>& done,
                 std::chrono::milliseconds limit = Patience) {
        std::unique_lock lock(mutex_);
        return cond_.wait_for(lock, limit, [&] { return done(shown_); });
    }
    std::vector<Shown> Frames() const {
        std::lock_guard lock(mutex_);
        return shown_;
    }
    TDisplayFrame Last() const {
        std::lock_guard lock(mutex_);
        return last_;
    }
    // B, G, R of the last frame at a point of the drawing area; black outside the picture.
    uint32_t Pixel(int x, int y) const {
        std::lock_guard lock(mutex_);
        if (x < last_.X || y < last_.Y || x >= last_.X + last_.Width || y >= last_.Y + last_.Height) return 0;
        // Coordinates are those of the drawing area, so the picture's own offset comes off first.
        // Rows lie Stride bytes apart and a pixel takes 4 bytes: with X and Y 0 and a Stride of
        // 1280, point (160, 120) starts at byte 120 * 1280 + 640 = 154240.
        const uint8_t* p = last_.Pixels.data() + static_cast<size_t>(y - last_.Y) * last_.Stride + (x - last_.X) * 4;
        // Blue ends up in the lowest byte: stored bytes 10, 20, 30 (hex) give 0x302010.
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    // Forgets the list only. Last() and Pixel() still answer with the picture presented before the
    // reset.
    void Reset() {
        std::lock_guard lock(mutex_);
        shown_.clear();
    }

private:
    int width_, height_;
    mutable std::mutex mutex_;
    std::condition_variable cond_;
    std::vector<Shown> shown_;
    TDisplayFrame last_;
    int cleared_ = 0;
    TListener* listener_ = nullptr;
};

// The owner's side: every event the player delivers.
class Recorder {
public:
    // The handlers capture this, so the recorder must stay where it is and must not go away while
    // the player can still deliver events. A test may replace a handler afterwards, as long as it
    // does so before Open.
    explicit Recorder(TCustomPlayer& player) {
        player.OnState = [this](TCustomPlayer*, TPlayState state) {
            std::lock_guard lock(mutex_);
            states_.push_back(state);
            cond_.notify_all();
        };
        player.OnPosition = [this](TCustomPlayer*, int64_t position) {
            std::lock_guard lock(mutex_);
            positions_.push_back(position);
            stateCountAtPosition_.push_back(static_cast<int>(states_.size()));
            cond_.notify_all();
        };
        // Nobody is woken here: the tests read these values straight after Open returns. The
        // number of positions seen so far is saved to show that none came before the file was
        // announced.
        player.OnFileOpen = [this](TCustomPlayer*, int64_t duration, int width, int height, int&, int&) {
            std::lock_guard lock(mutex_);
            duration_ = duration;
            width_ = width;
            height_ = height;
            opened_ += 1;
            positionsAtOpen_ = static_cast<int>(positions_.size());
        };
    }

    // The predicate runs with mutex_ held, so it reads the fields directly and uses Count.
    // CountState, States and Positions would lock the same non-recursive mutex again.
    bool Wait(const std::function<bool()>& done, std::chrono::milliseconds limit = Patience) {
        std::unique_lock lock(mutex_);
        return cond_.wait_for(lock, limit, done);
    }
    // Counts over the recorder's whole life, not from this call on. A state that was already
    // delivered satisfies it at once, so a test expecting a further one passes the earlier count
    // plus one.
    bool WaitState(TPlayState state, int count = 1, std::chrono::milliseconds limit = Patience) {
        return Wait([&] { return Count(state) >= count; }, limit);
    }
    // Callers of these hold no lock: they are used inside Wait's predicate too.
    int Count(TPlayState state) const { return static_cast<int>(std::count(states_.begin(), states_.end(), state)); }
    std::vector<TPlayState> States() {
        std::lock_guard lock(mutex_);
        return states_;
    }
    std::vector<int64_t> Positions() {
        std::lock_guard lock(mutex_);
        return positions_;
    }
    int CountState(TPlayState state) {
        std::lock_guard lock(mutex_);
        return Count(state);
    }
    // The start values differ from what the player reports, so a missing event shows up: an
    // audio-only file gives -1 for width and height, which -2 cannot be mistaken for.
    int64_t duration_ = -2;
    int width_ = -2, height_ = -2, opened_ = 0, positionsAtOpen_ = -1;

    // Open to the tests because their predicates read the lists directly, and one test's own
    // handler writes states_ under this lock.
    std::mutex mutex_;
    std::condition_variable cond_;
    std::vector<TPlayState> states_;
    std::vector<int64_t> positions_;
    std::vector<int> stateCountAtPosition_;
};

// For failure messages: GoogleTest has no printer for Shown and would print its raw bytes.
std::vector<double> Times(const std::vector<RecordingSurface::Shown>& shown) {
    std::vector<double> times;
    for (const auto& one : shown) times.push_back(one.Time);
    return times;
}

// Linux keeps one directory per thread under /proc/self/task. The calling thread is included, so
// the number only means something when compared with an earlier one.
int ThreadCount() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) ++count;
    return count;
}

// A key picture comes every 10 pictures, which is 0.4 s at 25 a second. The seek tests rely on
// this: the last key picture before 3 s is at 2.8 s.
fs::path FiveSeconds() {
    return fixtures::Media("five.mp4",
                           "-f lavfi -i testsrc=size=320x240:rate=25:duration=5 "
                           "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=5 -ac 2 "
                           "-c:v libx264 -preset ultrafast -g 10 -pix_fmt yuv420p -c:a aac -shortest");
}

// Each test gets a fresh player, surface and recorder. Members are destroyed in reverse order, the
// recorder before the player, so TearDown first stops playback and waits; otherwise a late event
// could reach a recorder that is gone. TearDown also runs when a test leaves early through a
// failed ASSERT.
class PlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { fixtures::LoadFFmpeg(); }
    void SetUp() override { ASSERT_TRUE(player.LoadSDL("")) << player.LastError(); }
    void TearDown() override { player.Stop(true); }

    RecordingSurface surface{320, 240}; // outlives the player's use of it
    TFFPlayer player;
    Recorder recorder{player};
};

// Follows one playback through opening, running, end and stop. The order matters: the end is
// awaited before the position list is judged, and the stream indexes and the current position fall
// back to -1 only after Stop.
TEST_F(PlayerTest, PlaysAFileToItsEndAndReportsTheEndOnce) {
    const fs::path file = fixtures::Mp4H264Aac();
    ASSERT_TRUE(player.Open(file.string(), &surface)) << player.LastError();
    EXPECT_EQ(recorder.opened_, 1);
    EXPECT_EQ(recorder.positionsAtOpen_, 0);
    EXPECT_NEAR(recorder.duration_ / 1e6, fixtures::ProbeDuration(file), 0.05);
    EXPECT_EQ(recorder.width_, 320);
    EXPECT_EQ(recorder.height_, 240);
    EXPECT_GE(player.VideoStreamIndex(), 0);
    EXPECT_GE(player.AudioStreamIndex(), 0);
    EXPECT_EQ(player.ScreenWidth, 320); // the host's size
    EXPECT_FALSE(player.IsPausedOrIdle());

    ASSERT_TRUE(recorder.WaitState(psEnd));
    // The end is reported once for a file with video; playback stays alive.
    EXPECT_FALSE(recorder.Wait([&] { return recorder.Count(psEnd) > 1; }, 700ms));
    // Reaching the end is not a pause: the player counts as active until the owner pauses or stops
    // it.
    EXPECT_FALSE(player.IsPausedOrIdle());
    const std::vector<int64_t> positions = recorder.Positions();
    ASSERT_GE(positions.size(), 10u);
    // Positions never step back while playing on, also when a picture comes
    // late (a busy machine) and the picture clock falls back to its time.
    for (size_t i = 1; i < positions.size(); ++i)
        EXPECT_GE(positions[i], positions[i - 1]) << ::testing::PrintToString(positions);
    EXPECT_EQ(positions.back(), recorder.duration_);
    EXPECT_GE(surface.Frames().size(), 40u); // about 50 pictures in 2 s
    EXPECT_EQ(recorder.States().front(), psPlay);

    player.Stop(true);
    EXPECT_EQ(recorder.States().back(), psStop);
    EXPECT_TRUE(player.IsPausedOrIdle());
    EXPECT_EQ(player.VideoStreamIndex(), -1);
    EXPECT_EQ(player.CurrentPosition(), -1);
}

TEST_F(PlayerTest, StopWithWaitOnAPausedPlaybackEndsEveryThread) {
    // A first playback lets SDL and the libraries make what they keep.
    ASSERT_TRUE(player.Open(fixtures::Mp4H264Aac().string(), &surface, true));
    player.Stop(true);
    // Taken after a complete open and stop, so threads that SDL or the libraries keep are already
    // part of the baseline.
    const int threads = ThreadCount();

    ASSERT_TRUE(player.Open(FiveSeconds().string(), &surface, true)) << player.LastError();
    // A paused start shows its first pictures, then pauses.
    ASSERT_TRUE(recorder.WaitState(psPause));
    ASSERT_TRUE(surface.WaitFor([](const auto& shown) { return !shown.empty(); }));
    EXPECT_TRUE(player.IsPausedOrIdle());
    // Shows that playback does add threads; without this the equal counts at the end would prove
    // nothing.
    EXPECT_GT(ThreadCount(), threads);

    player.Stop(true);
    // One stop report for each of the two playbacks, with no extra one from the paused state.
    EXPECT_EQ(recorder.CountState(psStop), 2);
    EXPECT_EQ(recorder.States().back(), psStop);
    EXPECT_EQ(ThreadCount(), threads);
}

TEST_F(PlayerTest, APausedSeekShowsItsPictureAndTwoQuickSeeksKeepTheFirst) {
    ASSERT_TRUE(player.Open(FiveSeconds().string(), &surface, true)) << player.LastError();
    ASSERT_TRUE(recorder.WaitState(psPause));
    // Drops the opening pictures, so the waits below look only at what is shown from here on.
    surface.Reset();
    player.Seek(3000000);
    player.Seek(1000000); // the first is still pending: dropped
    ASSERT_TRUE(surface.WaitFor([](const auto& shown) {
        return !shown.empty() && shown.back().Time >= 2.7; // the key picture before 3 s
    })) << "the sought picture was not shown while paused";
    EXPECT_TRUE(recorder.Wait([&] { return !recorder.positions_.empty() && recorder.positions_.back() >= 2700000; }));
    int64_t pts = -1;
    // Hands back the picture and writes its time to pts in microseconds. The -1 set before would
    // fail the range check if it were left untouched.
    const TBitmap& frame = player.CurrentFrame(pts);
    EXPECT_EQ(frame.Width(), 320);
    EXPECT_EQ(frame.Height(), 240);
    EXPECT_GE(pts, 2700000);
    EXPECT_LT(pts, 3500000);
    EXPECT_TRUE(player.IsPausedOrIdle());
    // Serving the second seek would show the key picture at 0.8 s or one soon after, inside this
    // gap. Times below 0.5 s are allowed, as a late picture of the paused start may still arrive
    // after the reset.
    for (const auto& shown : surface.Frames())
        EXPECT_FALSE(shown.Time > 0.5 && shown.Time < 2.7) << "a picture of the second seek at " << shown.Time;
}

// Seeking while paused and then resuming plays on from the sought time: the
// clock, the sound and the pictures all start again there, however long the
// pause lasted, whether the seek was served before the resume or not, and
// also while a paused start is still showing its first pictures.
TEST_F(PlayerTest, ResumingAfterAPausedSeekPlaysOnFromTheSoughtTime) {
    struct Case {
        const char* name;
        int64_t target;
        bool waitForSeek;       // Seek waits until the sought picture is queued
        bool sound;             // else pictures only (no sound device, as on a desktop without one)
        bool rightAfterOpening; // the seek comes before the paused start has shown its pictures
    } cases[] = {{"forward, served first", 3000000, true, true, false},
                 {"forward, resumed at once", 3300000, false, true, false},
                 {"back to the start", 0, false, true, false},
                 {"forward, served first, pictures only", 3000000, true, false, false},
                 {"forward, resumed at once, pictures only", 3300000, false, false, false},
                 {"back to the start, pictures only", 0, true, false, false},
                 {"right after opening", 3000000, false, true, true},
                 {"right after opening, served first, pictures only", 3000000, true, false, true}};
    // All cases share one player and one recorder, so each notes how many pauses, pictures and
    // positions already exist and judges only what is added.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player.DisableAudio = !c.sound;
        const int pauses = recorder.CountState(psPause);
        surface.Reset();
        ASSERT_TRUE(player.Open(FiveSeconds().string(), &surface, true)) << player.LastError();
        if (!c.rightAfterOpening) {
            ASSERT_TRUE(recorder.WaitState(psPause, pauses + 1));
            ASSERT_TRUE(surface.WaitFor([](const auto& shown) { return !shown.empty(); }));
            if (c.target == 0) {
                // Elsewhere first, so that going back to the start is a move.
                player.Seek(0, true, 2000000);
                // back() is valid here because the wait above has already seen a picture and the
                // list is not cleared in between.
                ASSERT_TRUE(surface.WaitFor([](const auto& shown) { return shown.back().Time >= 2.0; }));
            }
            // A pause that lasts: the clock must not carry it into the playback.
            std::this_thread::sleep_for(500ms);
        }
        // Marks where the old pictures end. For a target of 0 the opening picture at 0 s is
        // already in the list, and without this mark it would pass for the result of the seek.
        const size_t shownBefore = surface.Frames().size();
        const size_t reportedBefore = recorder.Positions().size();
        // The target goes in the third argument here, and the test then expects the exact time: a
        // picture near 3.0 s, where the plain seek of the test before accepts the key picture at
        // 2.8 s.
        player.Seek(0, c.waitForSeek, c.target);
        player.Resume();
        EXPECT_FALSE(player.IsPausedOrIdle());

        // The picture at the sought time is shown, then playback moves on
        // from it, pictures and position alike.
        const double sought = c.target / 1e6, past = sought + 1.0;
        // Pictures are 0.04 s apart, so 0.03 s either way always takes in at least one. For 3.0 s
        // only that picture fits, as 2.96 is too far off; 3.3 s lies between 3.28 and 3.32, and
        // both fit.
        auto atTarget = [&](const std::vector<RecordingSurface::Shown>& shown) {
            return std::find_if(shown.begin() + static_cast<long>(std::min(shownBefore, shown.size())), shown.end(),
                                [&](const auto& one) { return std::fabs(one.Time - sought) < 0.03; });
        };
        ASSERT_TRUE(surface.WaitFor([&](const auto& shown) {
            const auto first = atTarget(shown);
            return first != shown.end() && shown.back().Time >= past;
        })) << "shown: "
            << ::testing::PrintToString(Times(surface.Frames()));
        EXPECT_TRUE(recorder.Wait([&] { return recorder.positions_.back() >= past * 1e6; }));
        // The owner is told it plays (the end may follow on a slow machine).
        EXPECT_TRUE(recorder.Wait([&] {
            return recorder.states_.back() == psResume || recorder.states_.back() == psEnd;
        })) << "a late pause report of the paused start: "
            << ::testing::PrintToString(recorder.States());
        EXPECT_FALSE(player.IsPausedOrIdle());

        // From the picture at the sought time on, every picture and position
        // is at or after it: nothing of the place left comes back.
        const std::vector<RecordingSurface::Shown> shown = surface.Frames();
        for (auto it = atTarget(shown); it != shown.end(); ++it) EXPECT_GE(it->Time, sought - 0.03);
        const std::vector<int64_t> positions = recorder.Positions();
        // The same search in microseconds: 30000 is the 0.03 s used for the pictures. Positions of
        // earlier cases are still in the list, so it starts at reportedBefore.
        auto from = std::find_if(positions.begin() + static_cast<long>(reportedBefore), positions.end(),
                                 [&](int64_t p) { return std::llabs(p - c.target) < 30000; });
        ASSERT_NE(from, positions.end());
        for (auto it = from; it != positions.end(); ++it) EXPECT_GE(*it, c.target - 30000);
        player.Stop(true);
    }
    player.DisableAudio = false;
}

TEST_F(PlayerTest, SeekToZeroAfterTheEndThenPauseShowsTheFirstPicturePaused) {
    // What the preview pane does at psEnd.
    ASSERT_TRUE(player.Open(fixtures::Mp4H264Aac().string(), &surface)) << player.LastError();
    ASSERT_TRUE(recorder.WaitState(psEnd));
    player.Seek(0);
    player.Pause();
    ASSERT_TRUE(recorder.WaitState(psPause));
    // The last picture before the seek was from the end of the file, so a newest time below 0.1 s
    // can only come from the seek back.
    ASSERT_TRUE(surface.WaitFor([](const auto& shown) { return !shown.empty() && shown.back().Time < 0.1; }));
    EXPECT_TRUE(recorder.Wait([&] { return !recorder.positions_.empty() && recorder.positions_.back() < 100000; }));
    EXPECT_TRUE(player.IsPausedOrIdle());
    // It stays there: paused pictures do not move on.
    const size_t shown = surface.Frames().size();
    // Up to two more pictures are tolerated, as they may have been on their way when the pause
    // took hold. Running playback would add about 12 in this half second.
    EXPECT_FALSE(surface.WaitFor([&](const auto& all) { return all.size() > shown + 2; }, 500ms));
    int64_t pts = -1;
    player.CurrentFrame(pts);
    EXPECT_GE(pts, 0);
    EXPECT_LT(pts, 100000);
    // Going back and pausing must not report the end again.
    EXPECT_EQ(recorder.CountState(psEnd), 1);
}

// Unlike a file with video, sound alone repeats psEnd until the owner seeks. The test waits for
// three reports, checks that a seek with a pause silences them, then resumes to see them return.
TEST_F(PlayerTest, AnAudioOnlyFileReportsTheEndUntilTheOwnerSeeks) {
    RecordingSurface scope(200, 100);
    ASSERT_TRUE(player.Open(fixtures::Mp3Audio().string(), &scope)) << player.LastError();
    EXPECT_EQ(recorder.width_, -1);
    EXPECT_EQ(recorder.height_, -1);
    EXPECT_EQ(player.VideoStreamIndex(), -1);
    // The visualisation is drawn on the host.
    ASSERT_TRUE(scope.WaitFor([](const auto& shown) { return shown.size() >= 5; }));
    EXPECT_EQ(scope.Last().Width, 200);
    ASSERT_TRUE(recorder.WaitState(psEnd, 3));
    EXPECT_GT(recorder.Positions().back(), 1900000);
    player.Seek(0);
    player.Pause();
    ASSERT_TRUE(recorder.WaitState(psPause));
    // Read after psPause has arrived, since further end reports may come in up to that moment.
    const int ends = recorder.CountState(psEnd);
    EXPECT_FALSE(recorder.WaitState(psEnd, ends + 1, 700ms));
    EXPECT_LT(recorder.Positions().back(), 500000);
    player.Resume();
    EXPECT_TRUE(recorder.WaitState(psEnd, ends + 1));
    // scope is a local and is destroyed before TearDown runs, so playback has to end here.
    player.Stop(true);
}

// A picture without duration is presented once, and neither a position nor an end follows.
TEST_F(PlayerTest, AStillImageIsShownOnceWithoutPositions) {
    ASSERT_TRUE(player.Open(fixtures::PngImage().string(), &surface)) << player.LastError();
    EXPECT_EQ(recorder.duration_, 0);
    EXPECT_EQ(recorder.width_, 64);
    ASSERT_TRUE(surface.WaitFor([](const auto& shown) { return !shown.empty(); }));
    EXPECT_FALSE(surface.WaitFor([](const auto& shown) { return shown.size() > 1; }, 700ms));
    EXPECT_TRUE(recorder.Positions().empty());
    EXPECT_EQ(recorder.CountState(psEnd), 0);
    // Laid out by its own shape: 64 x 48 fills a 320 x 240 area.
    const TDisplayFrame last = surface.Last();
    EXPECT_EQ(last.Width, 320);
    EXPECT_EQ(last.Height, 240);
    // The current frame keeps the file's own width of 64; only the presented copy is scaled by 5
    // to 320 x 240.
    EXPECT_EQ(player.CurrentFrame().Width(), 64);
}

// Volume 0 and mute play silence, 128 the samples unchanged, and pictures
// keep their pace either way. SDL's disk driver writes what is played.
TEST_F(PlayerTest, VolumeAndMuteShapeTheSoundWhilePicturesKeepPace) {
    fixtures::TempDir dir;
    const fs::path file = fixtures::Mp4H264Aac();
    struct Case {
        const char* name;
        int volume;
        bool mute;
        bool silent;
    } cases[] = {{"volume 0", 0, false, true}, {"mute", 128, true, true}, {"full", 128, false, false}};
    // The driver, its output file, the volume and mute are all set before Open, and each case
    // writes its own file. The driver goes back to dummy after Stop, so later playbacks do not
    // write to disk.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = dir / (std::string(c.name) + ".raw");
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
        player.SetAudioVolume(c.volume);
        player.SetMute(c.mute);
        surface.Reset();
        const int ends = recorder.CountState(psEnd);
        ASSERT_TRUE(player.Open(file.string(), &surface)) << player.LastError();
        ASSERT_TRUE(recorder.WaitState(psEnd, ends + 1));
        // Counted before the file is examined: 40 of about 50 pictures must appear even when the
        // sound is silent, because silence still has to drive the clock.
        const size_t pictures = surface.Frames().size();
        // Waits for the playback to end, so that the sound file is no longer being written when it
        // is read below.
        player.Stop(true);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        EXPECT_GE(pictures, 40u);

        std::ifstream in(out, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(bytes.size(), 44100u * 4); // at least a second of stereo 16-bit sound
        const auto* samples = reinterpret_cast<const int16_t*>(bytes.data());
        int peak = 0;
        for (size_t i = 0; i < bytes.size() / 2; ++i) peak = std::max(peak, std::abs(int(samples[i])));
        if (c.silent)
            EXPECT_EQ(peak, 0);
        else
            EXPECT_GT(peak, 1000);
    }
}

TEST_F(PlayerTest, FullVolumePassesTheDecodedSamplesUnchanged) {
    fixtures::TempDir dir;
    const fs::path file = fixtures::WavAudio(); // 16-bit mono: nothing to convert
    const fs::path out = dir / "played.raw";
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    // No host surface is given: a sound file plays without one.
    ASSERT_TRUE(player.Open(file.string(), nullptr)) << player.LastError();
    ASSERT_TRUE(recorder.WaitState(psEnd));
    player.Stop(true);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);

    std::ifstream played(out, std::ios::binary);
    std::string sound((std::istreambuf_iterator<char>(played)), std::istreambuf_iterator<char>());
    const std::string reference =
        fixtures::Capture("ffmpeg -v error -i " + fixtures::Quote(file.string()) + " -f s16le -");
    // Makes sure the excerpt below, bytes 2000 to 21999, lies inside the reference. An empty
    // result from ffmpeg stops the test here.
    ASSERT_GT(reference.size(), 40000u);
    // The played sound holds the file's samples, byte for byte.
    EXPECT_NE(sound.find(reference.substr(2000, 20000)), std::string::npos);
}

TEST_F(PlayerTest, BitmapSubtitlesAreShownAtTheirTimes) {
    fixtures::TempDir dir;
    const fs::path base = fixtures::Media("subbase.mkv",
                                          "-f lavfi -i color=c=black:size=320x240:rate=25:duration=3 "
                                          "-c:v libx264 -preset ultrafast -g 10 -pix_fmt yuv420p");
    const fs::path file = dir / "subtitled.mkv";
    std::string error;
    // Each entry holds start, end, x, y, width, height and colour. The boxes at (40, 40) and (200,
    // 160), both 80 x 40, have their centres at (80, 60) and (240, 180), the points the watcher
    // samples.
    ASSERT_TRUE(fixtures::WriteBitmapSubtitleMovie(
        base, file, {{0.6, 1.2, 40, 40, 80, 40, 0xFFFFFF}, {1.8, 2.4, 200, 160, 80, 40, 0xFFFFFF}}, error))
        << error;
    ASSERT_EQ(fixtures::Probe(file, "stream=codec_name", "s"), "dvd_subtitle");

    struct Seen {
        double time;
        bool first, second;
    };
    std::vector<Seen> seen;
    // Watch every presented picture at the two boxes' centres.
    class Watcher : public RecordingSurface {
    public:
        Watcher(std::vector<Seen>& seen) : RecordingSurface(320, 240), seen_(seen) {}
        // Samples while the picture is handed over, because the base class keeps the pixels of the
        // newest one only. Frame coordinates are used without an offset, which holds because the
        // host is as large as the movie. seen_ has no lock, so the test reads it only after
        // Stop(true).
        void Present(TDisplayFrame& frame) override {
            auto luma = [&](int x, int y) {
                const uint8_t* p = frame.Pixels.data() + static_cast<size_t>(y) * frame.Stride + x * 4;
                return (p[0] + p[1] + p[2]) / 3;
            };
            seen_.push_back({frame.Time, luma(80, 60) > 200, luma(240, 180) > 200});
            RecordingSurface::Present(frame);
        }
        std::vector<Seen>& seen_;
    } watcher(seen);
    ASSERT_TRUE(player.Open(file.string(), &watcher)) << player.LastError();
    ASSERT_TRUE(recorder.WaitState(psEnd));
    player.Stop(true);

    int firstShown = 0, secondShown = 0;
    for (const Seen& s : seen) {
        SCOPED_TRACE(s.time);
        // Pictures close to a start or end are left unjudged, as they may fall on either side: one
        // at 0.60 s meets none of the three conditions.
        if (s.time < 0.55 || (s.time > 1.3 && s.time < 1.75) || s.time > 2.5) {
            EXPECT_FALSE(s.first);
            EXPECT_FALSE(s.second);
        }
        if (s.time > 0.65 && s.time < 1.15) {
            EXPECT_TRUE(s.first);
            EXPECT_FALSE(s.second);
            ++firstShown;
        }
        if (s.time > 1.85 && s.time < 2.35) {
            EXPECT_FALSE(s.first);
            EXPECT_TRUE(s.second);
            ++secondShown;
        }
    }
    // Between 0.65 and 1.15 s lie 12 pictures, from 0.68 to 1.12; the second box has 12 as well.
    // Asking for 8 allows for some dropped on a busy machine, yet fails if the loop judged almost
    // nothing.
    EXPECT_GE(firstShown, 8);
    EXPECT_GE(secondShown, 8);
}

TEST_F(PlayerTest, TheVideoHookSeesEveryPictureAndItsChangesAreShown) {
    std::mutex mutex;
    std::vector<int64_t> times;
    player.VideoHook = true;
    // Called during playback, away from the test's own thread, hence the mutex. update arrives as
    // true and is left so, which is what lets the blackened bitmap reach the screen.
    player.OnVideoHook = [&](TCustomPlayer*, TBitmap& bitmap, int64_t pts, bool& update) {
        std::lock_guard lock(mutex);
        times.push_back(pts);
        EXPECT_EQ(bitmap.Width(), 320);
        EXPECT_TRUE(update);
        if (pts >= 1000000) bitmap.FillBlack(); // the second half is painted over
    };
    ASSERT_TRUE(player.Open(fixtures::Mp4H264Aac().string(), &surface)) << player.LastError();
    ASSERT_TRUE(recorder.WaitState(psEnd));
    // The hook refers to locals of this test, so playback must be over before they go.
    player.Stop(true);
    std::lock_guard lock(mutex);
    EXPECT_GE(times.size(), 45u);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    const uint32_t pixel = surface.Pixel(160, 120);
    for (int shift : {0, 8, 16}) EXPECT_LT((pixel >> shift) & 0xFF, 8u) << "the last picture was painted black";
}

TEST_F(PlayerTest, StateChangesWaitingForASlowOwnerFoldIntoTheLatest) {
    std::mutex gate;
    // Locked before Open, because psPlay may be delivered at once and has to find the gate closed.
    std::unique_lock<std::mutex> held(gate);
    player.OnPosition = nullptr; // only state entries in the ring
    // Takes the place of the recorder's handler but fills the same list under the same lock, so
    // WaitState and States keep working.
    player.OnState = [&](TCustomPlayer*, TPlayState state) {
        // The guard lives for this one statement: it waits until the gate opens and releases it
        // straight away.
        if (state == psPlay) std::lock_guard wait(gate); // the owner is busy with psPlay
        std::lock_guard lock(recorder.mutex_);
        recorder.states_.push_back(state);
        recorder.cond_.notify_all();
    };
    ASSERT_TRUE(player.Open(FiveSeconds().string(), &surface)) << player.LastError();
    // Pictures must keep coming while the owner is stuck in its handler, so playback does not wait
    // for it.
    ASSERT_TRUE(surface.WaitFor([](const auto& shown) { return shown.size() >= 2; }));
    player.Pause();
    player.Resume();
    // Pause and resume are both waiting behind psPlay by now. Once the gate opens only psResume is
    // delivered, so the list must hold no psPause.
    held.unlock();
    ASSERT_TRUE(recorder.WaitState(psResume));
    player.Stop(true);
    const std::vector<TPlayState> states = recorder.States();
    EXPECT_EQ(std::count(states.begin(), states.end(), psPause), 0);
    EXPECT_EQ(states.front(), psPlay);
    EXPECT_EQ(states.back(), psStop);
}

TEST_F(PlayerTest, PlayingLeavesTheProgramsEndSignalsAlone) {
    // SDL's sound must not take SIGTERM/SIGINT: a logout or `kill` still ends the program.
    ASSERT_TRUE(player.Open(fixtures::Mp4H264Aac().string(), &surface)) << player.LastError();
    ASSERT_TRUE(recorder.WaitState(psPlay));
    for (int signal : {SIGTERM, SIGINT}) {
        struct sigaction action {};
        // With a null new action the call only reads the present handler and changes nothing.
        ASSERT_EQ(sigaction(signal, nullptr, &action), 0);
        EXPECT_EQ(action.sa_handler, SIG_DFL) << signal;
    }
}

// Covers a missing file, a file that is not media despite its extension, and a player without SDL.
// In between, a normal file is opened to show that failures leave the player usable.
TEST_F(PlayerTest, OpenFailuresKeepTheirReason) {
    EXPECT_FALSE(player.Open("/no/such/file.mp4", &surface));
    EXPECT_NE(player.LastError().find("/no/such/file.mp4"), std::string::npos) << player.LastError();
    EXPECT_TRUE(player.IsPausedOrIdle());
    const fs::path text = fixtures::WriteText("not-media.mp4", "plain text, not a movie");
    EXPECT_FALSE(player.Open(text.string(), &surface));
    EXPECT_FALSE(player.LastError().empty());
    // Still usable afterwards.
    ASSERT_TRUE(player.Open(fixtures::Mp4H264Aac().string(), &surface)) << player.LastError();
    EXPECT_TRUE(recorder.WaitState(psPlay));
    player.Stop(true);
    EXPECT_EQ(recorder.States().back(), psStop);

    // The fixture's player holds SDL, so the second one fails in two ways: Open because it never
    // loaded SDL itself, and LoadSDL because another instance has it. Both messages are compared
    // with the player's own wording and must change together with it.
    TFFPlayer second;
    EXPECT_FALSE(second.Open(fixtures::Mp4H264Aac().string(), &surface));
    EXPECT_EQ(second.LastError(), "sdl not loaded.");
    EXPECT_FALSE(second.LoadSDL(""));
    EXPECT_NE(second.LastError().find("alreay loaded in another instance."), std::string::npos);
}

} // namespace
