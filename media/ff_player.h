// The player component: plays one media file at a time into a host surface,
// with its sound through SDL2, and reports state changes, positions and the
// opened file's facts to its owner. The per-file pipeline is the playback
// engine (play_engine.h); this is the component around it: properties and
// events, opening, pausing, seeking and stopping, the play thread that runs
// the player's own event queue, and the event thread that hands events to
// the owner. No Qt.
//
// Threads: the caller's (usually the main thread), the play thread (event
// queue, display), the event thread (owner events), and the engine's read,
// video, subtitle and refresh threads plus SDL's audio callback. Owner
// events never run on the engine's threads: they pass through a ring of 10
// entries that folds an entry into the newest unread one of the same kind,
// so a slow owner never holds up playback. With TriggerEventInMainThread
// they are posted to the main thread (main_thread.h); only OnFileOpen, which
// returns the display size, waits for the main thread.
#pragma once

#include "engine/ff_base.h"
#include "engine/ff_bitmap.h"
#include "engine/format_converter.h"
#include "engine/sdl_load.h"
#include "media/ff_decode.h"
#include "media/player_surface.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class TPlayback;

enum TPlayState : int { psPlay, psPause, psResume, psStep, psStop, psEnd };
// SDL audio driver names set before start-up: none (the environment's own
// choice), "dsound", "waveout".
enum TAudioDriver : int { adDefault, adDirectSound, adWaveOut };
// Kept for the component's interface; pictures are painted by the host.
enum TVideoDriver : int { vdDefault, vdDirectDraw, vdGDI };
using TAudioVolume = int; // 0..128

// A signal that stays raised until reset.
class TPlayerSignal {
public:
    void Set();
    void Reset();
    bool IsSet() const;
    // True when raised within the time.
    bool WaitFor(int milliseconds);

private:
    mutable std::mutex mutex_;
    std::condition_variable cond_;
    bool set_ = false;
};

class TCustomPlayer : public TFFBaseComponent, private TPlayerSurface::TListener {
public:
    using TFileOpenEvent = std::function<void(TCustomPlayer* Sender, int64_t ADuration, int AFrameWidth,
                                              int AFrameHeight, int& AScreenWidth, int& AScreenHeight)>;
    using TPositionEvent = std::function<void(TCustomPlayer* Sender, int64_t APTS)>;
    using TPlayStateEvent = std::function<void(TCustomPlayer* Sender, TPlayState APlayState)>;
    using TVideoHookEvent = std::function<void(TCustomPlayer* Sender, TBitmap& ABitmap, int64_t APTS, bool& AUpdate)>;
    using TBeforeFindStreamInfoEvent = std::function<void(TCustomPlayer* Sender, AVFormatContext* AFormatContext)>;

    TCustomPlayer();
    ~TCustomPlayer() override;

    std::string Version() const override { return "3.0"; }

    // Binds the player's FFmpeg set (all but avdevice), then SDL when asked
    // (the one-argument form binds FFmpeg only).
    using TFFBaseComponent::LoadLibraries;
    bool LoadLibraries(const std::string& folder, bool withSDL);
    bool LoadSDL(const std::string& folder, const std::string& libraryName = TSDLLoader::DefaultName());
    bool SDLLoaded() const { return sdl_.Loaded(); }

    // Opens the file and starts playing it on the surface (may be null: no
    // display); returns once the file and its streams are open.
    bool Open(const std::string& fileName, TPlayerSurface* window, bool startPaused = false);
    void Stop(bool wait);
    void Pause();
    void Resume();
    // position in microseconds from the file start, or bytes with sfByte.
    void Seek(TSeekFlags flags, bool wait, int64_t position);
    void Seek(int64_t position) { Seek(0, false, position); }

    int64_t CurrentPosition() const { return currentPosition_; }
    // The picture on show as a 24-bit bitmap of the video size (black, or
    // 0 x 0 without video); the second form also gives its time in
    // microseconds from the file start (-1 without a picture).
    const TBitmap& CurrentFrame();
    const TBitmap& CurrentFrame(int64_t& pts);
    int VideoStreamIndex() const;
    int AudioStreamIndex() const;
    bool IsPausedOrIdle() const;
    const std::string& FileName() const { return fileName_; }

    // Properties.
    float AspectRatio() const { return aspectRatio_; }
    void SetAspectRatio(float value);
    TAudioDriver AudioDriver = adDefault;
    TVideoDriver VideoDriver = vdDefault;
    TAudioVolume AudioVolume() const { return audioVolume_; }
    void SetAudioVolume(TAudioVolume volume);
    bool Mute() const { return mute_; }
    void SetMute(bool mute) { mute_ = mute; }
    bool DisableAudio = false;
    bool DisableVideo = false;
    bool DisableDisplay = false;
    int FrameWidth = 0;
    int FrameHeight = 0;
    std::atomic<int> ScreenWidth{0};
    std::atomic<int> ScreenHeight{0};
    bool TriggerEventInMainThread = true;
    bool VideoHook = false;

    // Events (all with the player as Sender).
    TFileOpenEvent OnFileOpen;
    TPositionEvent OnPosition;
    TPlayStateEvent OnState;
    TVideoHookEvent OnVideoHook;
    TBeforeFindStreamInfoEvent OnBeforeFindStreamInfo;

private:
    friend class TPlayback;

    // Events of the play thread's queue.
    enum TPlayerEventKind : int {
        evResize = 16,
        evExpose = 17,
        evAllocate = 24,
        evRefresh = 25,
        evQuit = 26,
        evReopen = 27,
    };
    struct TPlayerEvent {
        int Kind = 0;
        int Width = 0;
        int Height = 0;
    };
    // Owner events waiting for the event thread.
    enum TRingKind : int { rkPosition = 1, rkState = 2, rkQuit = 3 };
    struct TRingEntry {
        int Kind = 0;
        int State = 0;
        int64_t Position = 0;
    };
    // What a posted owner event needs after the player may be gone.
    struct TDeliveryChannel;

    void pushEvent(TPlayerEvent event);
    bool waitEvent(TPlayerEvent& event);
    void playThread();
    void teardown();
    void shutdownSDL();
    std::shared_ptr<TPlayback> playback() const;

    // The ring of owner events.
    void queuePosition(int64_t position);
    void queueState(TPlayState state);
    void queueRing(TRingEntry entry);
    void eventThread(int generation);
    void deliver(const TRingEntry& entry, int generation);
    void deliverNow(const TRingEntry& entry);
    // Ends the event thread and hands any events left to the owner here.
    void finishEvents();
    void startEventThread();

    void togglePause();
    void videoHook(AVFrame* picture, double pts);

    // TPlayerSurface::TListener
    void SurfaceResized(int width, int height) override;
    void SurfaceExposed() override;

    TSDLLoader sdl_;
    std::atomic<bool> sdlStarted_{false};
    std::atomic<bool> destroying_{false};
    std::string fileName_;
    TPlayerSurface* window_ = nullptr;

    std::atomic<float> aspectRatio_{0};
    std::atomic<int> audioVolume_{128};
    std::atomic<bool> mute_{false};

    // The playback of the opened file (null when idle).
    mutable std::recursive_timed_mutex mutex_; // one play-thread event at a time; Stop
    std::shared_ptr<TPlayback> playback_;
    std::shared_ptr<TPlayback> opening_; // while Open waits for the file
    std::mutex openingMutex_;

    std::atomic<int64_t> currentPosition_{-1};
    int64_t lastReported_ = NoTimeValue;

    TPlayerSignal seekDone_, videoAcknowledged_, playThreadFinished_;

    // Play thread and its queue.
    std::thread playThread_;
    std::mutex eventMutex_;
    std::condition_variable eventCond_;
    std::deque<TPlayerEvent> events_;

    // Owner events.
    std::mutex ringMutex_;
    std::condition_variable ringCond_; // ring-not-empty, delivery done
    std::array<TRingEntry, 10> ring_{};
    int ringStart_ = 0, ringCount_ = 0;
    bool eventThreadStop_ = false;
    bool deliveryInFlight_ = false;
    TRingEntry inFlight_;
    int generation_ = 0;
    std::thread eventThread_;
    std::shared_ptr<TDeliveryChannel> channel_;

    TFFDecoder decoder_;
    std::mutex decoderMutex_;
    // Made at the first Open, once the libraries are bound.
    std::unique_ptr<TFormatConverter> snapshotConverter_, hookConverter_;
    TBitmap currentFrame_;
};

class TFFPlayer : public TCustomPlayer {
public:
    using TCustomPlayer::TCustomPlayer;
};
