/*
 * Opens a media file on the caller's thread, wraps it in a TPlayback and serves that playback from
 * one play thread, which takes resize, expose, allocate, refresh and quit events off a queue.
 * Owner events take a second route: they enter a small ring, and an event thread hands them on,
 * directly or through the main thread. Open first stops what was playing, then starts the engine,
 * publishes the playback and starts the event and play threads last. When the play thread leaves
 * its loop it tears the playback down, queues psStop and raises playThreadFinished_, which Stop
 * waits for.
 */
#include "media/ff_player.h"

#include "engine/ff_load.h"
#include "engine/ff_log.h"
#include "engine/main_thread.h"
#include "media/play_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {
// SDL start-up reads the environment: one player at a time.
std::mutex& sdlStartMutex() {
    static std::mutex mutex;
    return mutex;
}
} // namespace

// ---- Signals ----

void TPlayerSignal::Set() {
    {
        std::lock_guard lock(mutex_);
        set_ = true;
    }
    // Notified after the lock is gone, so that a woken waiter can take the mutex at once.
    cond_.notify_all();
}

void TPlayerSignal::Reset() {
    std::lock_guard lock(mutex_);
    set_ = false;
}

bool TPlayerSignal::IsSet() const {
    std::lock_guard lock(mutex_);
    return set_;
}

bool TPlayerSignal::WaitFor(int milliseconds) {
    std::unique_lock lock(mutex_);
    // The condition is tested before sleeping, so a signal raised earlier returns true at once,
    // and a spurious wake-up does not end the wait.
    return cond_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return set_; });
}

// ---- Component ----

struct TCustomPlayer::TDeliveryChannel {
    // Held while a posted event runs, so the destructor, which takes it to clear player, waits for
    // a delivery in progress on another thread.
    std::recursive_mutex mutex;
    TCustomPlayer* player = nullptr;
};

// The three signals start raised because an idle player has nothing pending: a wait on one of them
// returns at once instead of running out its time. The channel is shared, so a posted call that
// outlives the player still has something valid to look at.
TCustomPlayer::TCustomPlayer() : TFFBaseComponent(LibSetPlayer), channel_(std::make_shared<TDeliveryChannel>()) {
    channel_->player = this;
    seekDone_.Set();
    videoAcknowledged_.Set();
    playThreadFinished_.Set();
}

TCustomPlayer::~TCustomPlayer() {
    // No owner event from here on: the owner is going away with us.
    {
        std::lock_guard lock(channel_->mutex);
        channel_->player = nullptr;
    }
    // Set before Stop, so that deliverNow drops the psStop still to come and teardown leaves the
    // surface as it is.
    destroying_ = true;
    Stop(true);
    finishEvents();
    OnFileOpen = nullptr;
    OnPosition = nullptr;
    OnState = nullptr;
    OnVideoHook = nullptr;
    OnBeforeFindStreamInfo = nullptr;
    std::lock_guard lock(decoderMutex_);
    decoder_.AttachContext(nullptr);
}

bool TCustomPlayer::LoadLibraries(const std::string& folder, bool withSDL) {
    if (!TFFBaseComponent::LoadLibraries(folder)) return false;
    return !withSDL || LoadSDL(folder, TSDLLoader::DefaultName());
}

bool TCustomPlayer::LoadSDL(const std::string& folder, const std::string& libraryName) {
    if (sdl_.LoadSDL(folder, libraryName)) return true;
    SetLastError(sdl_.LastError());
    return false;
}

// Copies the pointer under the lock, so the caller's playback stays alive even when teardown takes
// it out of playback_ meanwhile. Another thread may wait here for the length of one play-thread
// event, because mutex_ is held throughout it.
std::shared_ptr<TPlayback> TCustomPlayer::playback() const {
    std::lock_guard lock(mutex_);
    return playback_;
}

// The exchange yields the old value, so setting the same ratio again queues no redraw.
void TCustomPlayer::SetAspectRatio(float value) {
    if (aspectRatio_.exchange(value) != value && playback()) pushEvent({evReopen, 0, 0});
}

// Out-of-range values are pulled in: 200 becomes 128 and -5 becomes 0.
void TCustomPlayer::SetAudioVolume(TAudioVolume volume) { audioVolume_ = std::clamp(volume, 0, 128); }

int TCustomPlayer::VideoStreamIndex() const {
    auto pb = playback();
    return pb ? pb->VideoStream() : -1;
}

int TCustomPlayer::AudioStreamIndex() const {
    auto pb = playback();
    return pb ? pb->AudioStream() : -1;
}

bool TCustomPlayer::IsPausedOrIdle() const {
    auto pb = playback();
    return !pb || pb->Paused();
}

// ---- Open ----

bool TCustomPlayer::Open(const std::string& fileName, TPlayerSurface* window, bool startPaused) {
    if (!LibrariesLoaded()) {
        SetLastError("libav not loaded.");
        FFLog(this, llError, LastError());
        return false;
    }
    if (!SDLLoaded()) {
        SetLastError("sdl not loaded.");
        FFLog(this, llError, LastError());
        return false;
    }
    if (!snapshotConverter_) snapshotConverter_ = std::make_unique<TFormatConverter>();
    if (!hookConverter_) hookConverter_ = std::make_unique<TFormatConverter>();
    // Joins the old play thread, so that nothing of the previous file still uses the signals and
    // positions reset below.
    Stop(true);
    // Events of the previous file reach the owner before anything of this one.
    finishEvents();

    {
        std::lock_guard lock(sdlStartMutex());
        if (AudioDriver == adDirectSound)
            ::setenv("SDL_AUDIODRIVER", "dsound", 1);
        else if (AudioDriver == adWaveOut)
            ::setenv("SDL_AUDIODRIVER", "waveout", 1);
        if (sdl::SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            SetLastError(FormatText("Could not initialize SDL with ScreenHandle(%u): %s",
                                    static_cast<unsigned>(reinterpret_cast<uintptr_t>(window)), sdl::SDL_GetError()));
            FFLog(this, llError, LastError());
            return false;
        }
        // Notes that one SDL_QuitSubSystem is owed; shutdownSDL clears the flag as it pays it, so
        // repeated calls do no harm.
        sdlStarted_ = true;
        const char* driver = sdl::SDL_GetCurrentAudioDriver();
        FFLogFmt(this, llDebug, "using audio driver: %s\n", driver ? driver : "");
    }
    // The engine reads DisableVideo when it picks streams; without a display it then opens neither
    // a picture nor a subtitle stream.
    if (DisableDisplay) DisableVideo = true;

    auto pb = std::make_shared<TPlayback>(*this, fileName, startPaused, DisableDisplay ? nullptr : window);
    // Reset before Start, because the engine's threads begin to use these as soon as they run.
    seekDone_.Set();
    videoAcknowledged_.Set();
    currentPosition_ = -1;
    lastReported_ = NoTimeValue;
    {
        // Start blocks until the file is open, and playback_ is still null during that time.
        // Through opening_ a Stop on another thread can find the playback and cancel it.
        std::lock_guard lock(openingMutex_);
        opening_ = pb;
    }
    std::string error;
    const bool started = pb->Start(error);
    {
        std::lock_guard lock(openingMutex_);
        opening_.reset();
    }
    if (!started) {
        pb->Teardown();
        shutdownSDL();
        SetLastError(error);
        FFLog(this, llError, error);
        return false;
    }
    // The refresh event pushed from here on waits in the queue until the play thread starts at the
    // end of Open; the engine keeps no more than one pending.
    pb->StartRefresh();
    if (pb->VideoStream() < 0 && !DisableDisplay) pb->SetVisualisation(true);

    fileName_ = fileName;
    window_ = DisableDisplay ? nullptr : window;
    {
        std::lock_guard lock(decoderMutex_);
        decoder_.AttachContext(pb->Context());
    }
    {
        std::lock_guard lock(mutex_);
        playback_ = pb;
    }
    // Must come before the thread is created: a play thread that ended at once would otherwise
    // raise the signal first and have it wiped here, leaving Stop to wait for it.
    playThreadFinished_.Reset();

    const int64_t duration = pb->StillImage() ? 0 : pb->Duration();
    const bool hasVideo = pb->VideoStream() >= 0;
    // Plain ints, because the handler takes int& and the members are atomics. What the handler
    // chose is written back below.
    int screenWidth = ScreenWidth, screenHeight = ScreenHeight;
    if (OnFileOpen) {
        CallInMainThread([&] {
            if (OnFileOpen)
                OnFileOpen(this, duration, hasVideo ? pb->VideoWidth() : -1, hasVideo ? pb->VideoHeight() : -1,
                           screenWidth, screenHeight);
        });
    }
    // A zero in either dimension means that no size was chosen, so both are taken from the
    // surface.
    if ((screenWidth == 0 || screenHeight == 0) && window_) window_->ClientSize(screenWidth, screenHeight);
    ScreenWidth = screenWidth;
    ScreenHeight = screenHeight;
    // Attached after the sizes are stored, so a resize sent by the host is queued and applied
    // later instead of being overwritten here.
    if (window_) window_->SetListener(this);

    startEventThread();
    playThread_ = std::thread([this] { playThread(); });
    return true;
}

// ---- Play thread ----

void TCustomPlayer::pushEvent(TPlayerEvent event) {
    {
        std::lock_guard lock(eventMutex_);
        events_.push_back(event);
    }
    eventCond_.notify_one();
}

bool TCustomPlayer::waitEvent(TPlayerEvent& event) {
    std::unique_lock lock(eventMutex_);
    // There is no timeout: the play thread wakes for an event alone, so stopping it takes an
    // evQuit.
    eventCond_.wait(lock, [this] { return !events_.empty(); });
    event = events_.front();
    events_.pop_front();
    return true;
}

// Leaves its loop on evQuit, when the playback has been taken away by a Stop on another thread, or
// on an exception; the closing steps after the loop run in each of these cases.
void TCustomPlayer::playThread() {
    queueState(psPlay);
    try {
        for (;;) {
            TPlayerEvent event;
            waitEvent(event);
            // Held until the event is done, so another thread can swap the playback out between
            // two events but not in the middle of one.
            std::unique_lock lock(mutex_);
            std::shared_ptr<TPlayback> pb = playback_;
            if (!pb || event.Kind == evQuit) break;
            switch (event.Kind) {
                case evResize:
                    ScreenWidth = event.Width;
                    ScreenHeight = event.Height;
                    pb->SurfaceResized(event.Width, event.Height);
                    // While paused no new picture comes along to fill the new size, so the one on
                    // show is drawn again.
                    if (pb->Paused()) pb->RefreshStep(true);
                    break;
                case evExpose:
                    if (pb->Paused())
                        pb->RefreshStep(true);
                    else
                        pb->Display();
                    break;
                case evAllocate:
                    pb->HandleAllocate();
                    break;
                case evRefresh:
                    pb->RefreshStep(false);
                    break;
                case evReopen:
                    // Zeros make the engine work the surface size out again from ScreenWidth and
                    // ScreenHeight or, failing these, from the video size.
                    pb->SurfaceResized(0, 0);
                    pb->Display();
                    break;
                default:
                    break;
            }
        }
    } catch (const std::exception& e) {
        FFLog(this, llFatal, std::string("PlayThread Exception: ") + e.what());
    } catch (...) {
        FFLog(this, llFatal, "PlayThread Exception: unknown");
    }
    // Runs with mutex_ released: closing joins the video thread, and that thread may be in
    // videoHook, which needs mutex_ to fetch the playback.
    teardown();
    shutdownSDL();
    queueState(psStop);
    playThreadFinished_.Set();
}

void TCustomPlayer::teardown() {
    std::shared_ptr<TPlayback> pb;
    {
        std::lock_guard lock(mutex_);
        // The play thread and Stop can both arrive here. The swap gives the playback to one of
        // them; the other finds null and returns.
        pb.swap(playback_);
    }
    if (!pb) return;
    if (window_) window_->SetListener(nullptr);
    pb->Teardown();
    {
        std::lock_guard lock(decoderMutex_);
        decoder_.AttachContext(nullptr);
    }
    if (window_ && !destroying_) window_->Clear();
}

void TCustomPlayer::shutdownSDL() {
    if (!sdlStarted_.exchange(false)) return;
    // Only the sound: the completion sound and the next playback keep SDL.
    sdl::SDL_QuitSubSystem(SDL_INIT_AUDIO);
    currentPosition_ = -1;
    lastReported_ = NoTimeValue;
}

// ---- Stop, pause, seek ----

void TCustomPlayer::Stop(bool wait) {
    if (auto pb = playback()) {
        if (pb->Paused()) Resume();
        // A paused file has been resumed first, so its owner is told psResume before psStop.
        pushEvent({evQuit, 0, 0});
        if (wait) {
            // A round waits up to 100 ms for the thread to end and then up to 100 ms for the lock,
            // and repeats the quit event when it gets it.
            for (int step = 1;; ++step) {
                if (playThreadFinished_.WaitFor(100)) break;
                // Timed against the system clock: the steady-clock form locks
                // through pthread_mutex_clocklock, which ThreadSanitizer does
                // not see, so it reported the guarded read below as a race.
                if (mutex_.try_lock_until(std::chrono::system_clock::now() + std::chrono::milliseconds(100))) {
                    pushEvent({evQuit, 0, 0});
                    std::shared_ptr<TPlayback> pb = playback_;
                    mutex_.unlock();
                    // Step 10 comes after roughly one to two seconds and step 20 after two to
                    // four. A read that still blocks at the first, or a playback still there at
                    // the second, is closed from this thread; the engine's abort flag then breaks
                    // the blocking call.
                    if (pb && ((step >= 10 && pb->ReadBlocked()) || step >= 20)) teardown();
                }
            }
        }
    } else {
        std::lock_guard lock(openingMutex_);
        // Nothing plays yet, but another thread may be inside Open.
        if (opening_) opening_->CancelOpen();
    }
    if (wait) {
        // A thread cannot join itself, so the join is left out when Stop runs on the play thread.
        if (playThread_.joinable() && playThread_.get_id() != std::this_thread::get_id()) {
            playThreadFinished_.WaitFor(60000);
            playThread_.join();
        }
        shutdownSDL();
        {
            // Several quit events may have been pushed above. One left over would end the next
            // file's play thread as soon as it started.
            std::lock_guard lock(eventMutex_);
            events_.clear();
        }
        // psStop and anything before it reach the owner before Stop returns.
        finishEvents();
    }
}

void TCustomPlayer::Pause() {
    auto pb = playback();
    if (!pb || pb->Paused()) return;
    togglePause();
}

void TCustomPlayer::Resume() {
    auto pb = playback();
    if (!pb || !pb->Paused()) return;
    togglePause();
}

// Gives a seek up to 250 ms, then raises the signal by force so that later callers are not held up
// as well. Pausing a video waits in the same way for a queued picture.
void TCustomPlayer::togglePause() {
    // A pending seek is served first.
    if (!seekDone_.WaitFor(250)) seekDone_.Set();
    auto pb = playback();
    if (!pb) return;
    if (pb->Paused()) {
        pb->Resume();
    } else {
        if (pb->VideoStream() >= 0) {
            if (!videoAcknowledged_.WaitFor(250)) videoAcknowledged_.Set();
            // Fetched again, because the file may have been closed during the wait.
            pb = playback();
            if (!pb) return;
        }
        pb->Pause();
    }
}

void TCustomPlayer::Seek(TSeekFlags flags, bool wait, int64_t position) {
    auto pb = playback();
    if (!pb) return;
    int64_t target = position, relative = 0;
    if (!(flags & sfByte)) {
        // With a duration of 10,000,000 and a start time of 1,400,000, a position of 12,000,000 is
        // cut to 10,000,000 and gives the target 11,400,000. Byte positions skip both steps.
        if (pb->Duration() > 0) position = std::min(position, pb->Duration());
        target = position + (pb->StartTime() > 0 ? pb->StartTime() : 0);
        relative = position <= 0 ? 1 : 0;
    }
    // False means that an earlier seek is still pending: this one is dropped, and a caller that
    // asked to wait returns at once.
    if (!pb->RequestSeek(target, relative, flags, pb->Paused())) return;
    if (!wait) return;
    // Waits in slices of 100 ms, so that a file closed meanwhile ends the wait.
    while (!seekDone_.WaitFor(100))
        if (!playback()) return;
    if (pb->VideoStream() >= 0)
        while (!videoAcknowledged_.WaitFor(100))
            if (!playback()) return;
}

const TBitmap& TCustomPlayer::CurrentFrame() {
    int64_t pts;
    return CurrentFrame(pts);
}

// The result refers to a member that the next call overwrites, so a caller who wants to keep the
// picture must copy it.
const TBitmap& TCustomPlayer::CurrentFrame(int64_t& pts) {
    pts = -1;
    auto pb = playback();
    currentFrame_.SetBitsPixel(24);
    if (!pb || pb->VideoStream() < 0) {
        currentFrame_.SetSize(0, 0);
        return currentFrame_;
    }
    currentFrame_.SetSize(pb->VideoWidth(), pb->VideoHeight());
    currentFrame_.FillBlack();
    double time = 0;
    // This is a reference of our own, so the conversion below can run while the display moves on
    // to the next picture.
    FramePtr picture = pb->CurrentPicture(time);
    if (!picture) return currentFrame_;
    if (snapshotConverter_->ToRGB(picture.get(), true))
        currentFrame_.Assign(snapshotConverter_->Bitmap());
    else
        currentFrame_.SetSize(0, 0);
    // A picture at 12.5 s in a file that starts at 1,400,000 gives 11,100,000.
    pts = std::llround(time * 1000000.0) - (pb->StartTime() > 0 ? pb->StartTime() : 0);
    return currentFrame_;
}

// Runs on the engine's video thread, before the picture is timed and shown, so a slow handler
// delays decoding. An exception from the handler, or update set to false, leaves the picture as it
// was decoded.
void TCustomPlayer::videoHook(AVFrame* picture, double pts) {
    auto pb = playback();
    const int64_t start = pb && pb->StartTime() > 0 ? pb->StartTime() : 0;
    const int64_t time = std::llround(pts * 1000000.0) - start;
    if (!hookConverter_->ToRGB(picture, true)) {
        FFLog(this, llError, hookConverter_->LastError());
        return;
    }
    bool update = true;
    try {
        OnVideoHook(this, hookConverter_->Bitmap(), time, update);
    } catch (const std::exception& e) {
        FFLog(this, llError, std::string("Error occurs OnVideoHook: ") + e.what());
        return;
    } catch (...) {
        FFLog(this, llError, "Error occurs OnVideoHook: unknown exception");
        return;
    }
    if (!update) return;
    // The decoder may still refer to the same buffers for later pictures, so the changes must go
    // into a private copy.
    if (ff::av_frame_make_writable(picture) < 0) return;
    hookConverter_->CopyBitmapToPicture();
    if (!hookConverter_->FromRGB(picture)) FFLog(this, llError, hookConverter_->LastError());
}

// ---- Surface listener ----

// The host calls these on its own thread, maybe while it holds its own
// lock; they only queue an event (no player lock is taken here).
void TCustomPlayer::SurfaceResized(int width, int height) { pushEvent({evResize, width, height}); }

void TCustomPlayer::SurfaceExposed() { pushEvent({evExpose, 0, 0}); }

// ---- Owner events ----

void TCustomPlayer::queueRing(TRingEntry entry) {
    {
        std::lock_guard lock(ringMutex_);
        const int size = static_cast<int>(ring_.size());
        // An unread psPlay followed by psPause leaves just psPause. Looking at the newest entry
        // alone keeps the order between kinds: position, state, position stay three entries.
        if (ringCount_ > 0) {
            TRingEntry& newest = ring_[(ringStart_ + ringCount_ - 1) % size];
            if (newest.Kind == entry.Kind) {
                newest = entry;
                ringCond_.notify_all();
                return;
            }
        }
        // With start 3 and 10 entries, start becomes 4 and the count 9, so the new entry goes to
        // (4 + 9) % 10 = 3, the slot just freed.
        if (ringCount_ == size) {
            ringStart_ = (ringStart_ + 1) % size; // the oldest unread entry is dropped
            --ringCount_;
        }
        ring_[(ringStart_ + ringCount_) % size] = entry;
        ++ringCount_;
    }
    ringCond_.notify_all();
}

void TCustomPlayer::queuePosition(int64_t position) { queueRing({rkPosition, 0, position}); }

void TCustomPlayer::queueState(TPlayState state) {
    if (!OnState) {
        // Nobody listens for states, but the event thread still needs an entry that ends it.
        if (state == psStop) queueRing({rkQuit, 0, 0});
        return;
    }
    queueRing({rkState, state, 0});
}

void TCustomPlayer::deliverNow(const TRingEntry& entry) {
    if (destroying_) return;
    if (entry.Kind == rkPosition) {
        if (OnPosition) OnPosition(this, entry.Position);
    } else if (entry.Kind == rkState) {
        if (OnState) OnState(this, static_cast<TPlayState>(entry.State));
    }
}

void TCustomPlayer::deliver(const TRingEntry& entry, int generation) {
    TMainThreadDispatcher* dispatcher = MainThreadDispatcher();
    if (!TriggerEventInMainThread || !dispatcher || dispatcher->IsMainThread()) {
        deliverNow(entry);
        return;
    }
    // Posted: the event thread goes on at once; it takes the next entry
    // only after this one has run, so that entries arriving meanwhile fold
    // together in the ring.
    {
        // Recorded before the call is posted, since the main thread may run it at once.
        // finishEvents uses the copy when it has to deliver the entry itself.
        std::lock_guard lock(ringMutex_);
        deliveryInFlight_ = true;
        inFlight_ = entry;
    }
    std::shared_ptr<TDeliveryChannel> channel = channel_;
    PostToMainThread([channel, entry, generation] {
        std::lock_guard lock(channel->mutex);
        TCustomPlayer* player = channel->player;
        if (!player) return;
        {
            std::lock_guard ringLock(player->ringMutex_);
            // A raised generation means that finishEvents has already handed this entry over, so
            // running it again would report it twice.
            if (generation != player->generation_) return;
        }
        player->deliverNow(entry);
        {
            std::lock_guard ringLock(player->ringMutex_);
            if (generation == player->generation_) player->deliveryInFlight_ = false;
        }
        player->ringCond_.notify_all();
    });
}

void TCustomPlayer::eventThread(int generation) {
    for (;;) {
        TRingEntry entry;
        {
            std::unique_lock lock(ringMutex_);
            while (!eventThreadStop_ && (ringCount_ == 0 || deliveryInFlight_))
                ringCond_.wait_for(lock, std::chrono::milliseconds(100));
            if (eventThreadStop_) return;
            entry = ring_[ringStart_];
            ringStart_ = (ringStart_ + 1) % static_cast<int>(ring_.size());
            --ringCount_;
        }
        deliver(entry, generation);
        // A stop is the last entry of a file; the finished thread is joined by finishEvents or by
        // the next start.
        if (entry.Kind == rkQuit || (entry.Kind == rkState && entry.State == psStop)) return;
    }
}

void TCustomPlayer::startEventThread() {
    // Assigning to a std::thread that is still joinable ends the program, so an old one is joined
    // first.
    if (eventThread_.joinable()) eventThread_.join();
    int generation;
    {
        std::lock_guard lock(ringMutex_);
        eventThreadStop_ = false;
        deliveryInFlight_ = false;
        generation = generation_;
    }
    eventThread_ = std::thread([this, generation] { eventThread(generation); });
}

void TCustomPlayer::finishEvents() {
    {
        std::lock_guard lock(ringMutex_);
        eventThreadStop_ = true;
    }
    ringCond_.notify_all();
    if (eventThread_.joinable()) {
        if (eventThread_.get_id() == std::this_thread::get_id()) return; // asked by a handler on it
        eventThread_.join();
    }
    TMainThreadDispatcher* dispatcher = MainThreadDispatcher();
    const bool direct = !TriggerEventInMainThread || !dispatcher || dispatcher->IsMainThread();
    std::vector<TRingEntry> left;
    int generation;
    {
        std::lock_guard lock(ringMutex_);
        if (direct && deliveryInFlight_) {
            // An entry posted to this (main) thread and not yet run: it is
            // handed over here, in its place before the rest, and the posted
            // call finds itself outdated.
            left.push_back(inFlight_);
            ++generation_;
        }
        generation = generation_;
        deliveryInFlight_ = false;
        for (; ringCount_ > 0; --ringCount_) {
            left.push_back(ring_[ringStart_]);
            ringStart_ = (ringStart_ + 1) % static_cast<int>(ring_.size());
        }
    }
    // Delivered after the ring's lock is released, so that a handler may call back into the
    // player.
    for (const TRingEntry& entry : left) {
        if (direct) {
            deliverNow(entry);
        } else {
            std::shared_ptr<TDeliveryChannel> channel = channel_;
            PostToMainThread([channel, entry, generation] {
                std::lock_guard lock(channel->mutex);
                TCustomPlayer* player = channel->player;
                if (!player) return;
                {
                    std::lock_guard ringLock(player->ringMutex_);
                    if (generation != player->generation_) return;
                }
                player->deliverNow(entry);
            });
        }
    }
}
