// The playback engine: the pipeline behind the player for one opened file.
// A read thread demultiplexes packets into three packet queues; a video
// thread decodes pictures through a buffer -> buffersink filter graph and
// times them into a picture queue of two; a subtitle thread decodes bitmap
// subtitles; a refresh thread paces the player's play thread, which shows
// pictures when they are due; SDL's audio callback decodes and plays the
// sound, whose clock is the master that pictures follow.
//
// Owned by the player (ff_player.h), which creates it in Open, drives it
// with pause, seek and quit requests and runs its display on the play
// thread. No Qt: pictures go to a TPlayerSurface.
#pragma once

#include "engine/ff_api.h"
#include "engine/ff_raii.h"
#include "media/player_surface.h"

#include <SDL.h>

#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TCustomPlayer;

// Packets of one stream in arrival order. Besides real packets it carries
// the flush marker (after a seek: the decoder drops what it holds) and
// empty packets (at the end of the file: the decoder hands out what it
// still holds).
class TPacketQueue {
public:
    struct TEntry {
        PacketPtr Packet; // null for the flush marker
        bool Flush = false;
    };

    ~TPacketQueue() { Flush(); }
    // Appends a new reference to the packet's data.
    bool Put(const AVPacket* packet);
    bool PutFlush();
    // An empty packet (no data) of the stream.
    bool PutEmpty(int streamIndex);
    // 1 with an entry, 0 when empty and not blocking, -1 once aborted.
    int Get(TEntry& entry, bool block);
    void Flush();
    // Wakes every waiting reader; Get returns -1 from now on.
    void Abort();
    int Count() const;
    // Bytes of the queued packets plus 72 per entry.
    int64_t Size() const;

private:
    bool append(TEntry entry, int size);
    mutable std::mutex mutex_;
    std::condition_variable cond_;
    std::deque<TEntry> entries_;
    int64_t size_ = 0;
    bool abort_ = false;
};

class TPlayback {
public:
    TPlayback(TCustomPlayer& player, std::string fileName, bool startPaused, TPlayerSurface* surface);
    ~TPlayback();
    TPlayback(const TPlayback&) = delete;
    TPlayback& operator=(const TPlayback&) = delete;

    // Starts the read thread and waits until it has opened the file and its
    // streams; false with the reason in `error`.
    bool Start(std::string& error);
    // Starts the refresh thread (after a successful Start).
    void StartRefresh();
    // Makes an open in progress give up (its blocking I/O is interrupted).
    void CancelOpen();
    // Ends every thread of the playback; safe to call more than once.
    void Teardown();

    // Play thread: its event handlers.
    void HandleAllocate();
    // A refresh moves on through the picture queue; a redraw shows the
    // current picture again.
    void RefreshStep(bool redraw);
    void Display();
    void SurfaceResized(int width, int height);

    // Requests. Pausing stops the picture clock where it stands; resuming
    // moves the frame timer, the waiting pictures and the video clock on by
    // the time they stood still, so playback goes on from the picture on
    // show (after a seek while paused: from the sought place). Each reports
    // its state to the owner, in the order the requests came.
    void Pause();
    void Resume();
    bool Paused() const { return paused_; }
    // Stores a seek request unless one is still pending; false when dropped.
    bool RequestSeek(int64_t target, int64_t relative, int flags, bool pausedNow);

    // The picture on show as a new reference (null without one) and its time.
    FramePtr CurrentPicture(double& time) const;

    // Facts of the opened file.
    AVFormatContext* Context() const { return context_.get(); }
    int VideoStream() const { return videoStream_; }
    int AudioStream() const { return audioStream_; }
    int SubtitleStream() const { return subtitleStream_; }
    bool StillImage() const { return stillImage_; }
    bool Capture() const { return capture_; }
    int64_t StartTime() const { return startTime_; } // microseconds, -1 when unknown
    int64_t Duration() const { return duration_; }   // microseconds, -1 when unknown
    int VideoWidth() const { return videoWidth_; }   // upright size, -1 without video
    int VideoHeight() const { return videoHeight_; }
    bool ReadBlocked() const { return readBlocked_; }
    void SetVisualisation(bool on) { visualisation_ = on; }
    bool Visualisation() const { return visualisation_; }

    // Clocks in seconds.
    double AudioClock() const;
    double VideoClock() const;

private:
    struct TVideoPicture {
        FramePtr Overlay; // the picture, 4:2:0, held by reference
        int Width = 0;
        int Height = 0;
        bool Allocated = false;
        double Pts = 0;
        double Target = 0;
        int64_t Pos = -1;
    };
    struct TSubPicture {
        double Pts = 0;
        Subtitle Sub;
    };

    static bool interrupted(void* self, void*);
    static void audioCallbackEntry(void* self, Uint8* stream, int length);

    // Read thread.
    void readThread();
    bool openInput(std::string& error);
    bool openStream(int index);
    void closeStream(int index);
    void closeStreams();
    void performSeek();
    void restartAudio(double time);
    void reportStartup(bool ok, std::string error);

    // Video thread.
    void videoThread();
    bool configureFilters(const AVFrame* frame);
    int decodeVideo(AVFrame* frame); // 1 picture, 0 none, -1 abort
    bool queuePicture(AVFrame* frame, double pts, int64_t pos);
    // After a seek: whether a decoded picture lies before the sought time
    // (it is kept aside, in case the stream ends before the sought time).
    bool beforeSeekTarget(AVFrame* frame, double pts);
    void noteFirstAfterFlush();
    void reportPausedStartPicture();
    void callVideoHook(AVFrame* frame, double pts);

    // Subtitle thread and the subtitle queue.
    void subtitleThread();
    void retireSubtitles();
    void blendSubtitle(AVFrame* picture, const AVSubtitle& sub);

    // Audio.
    void audioCallback(Uint8* stream, int length);
    int decodeAudio(); // bytes in the output buffer, or -1
    // After a seek: false for a decoded block wholly before the sought
    // time; else the samples at its start to cut (rate of the output).
    bool soundFromSeekTarget(const AVFrame* frame, int& cut);
    bool openAudioOutput(AVCodecContext* codec);

    // Refresh thread and display.
    void refreshThread();
    void displayVideo();
    void displayVisualisation();
    void present(TDisplayFrame& frame);
    void surfaceSize(int& width, int& height) const;
    void reportPosition();

    double now() const;

    TCustomPlayer& player_;
    const std::string fileName_;
    TPlayerSurface* const surface_;

    InputFormatPtr context_;
    std::atomic<int> videoStream_{-1}, audioStream_{-1}, subtitleStream_{-1};
    bool stillImage_ = false, capture_ = false;
    int64_t startTime_ = -1, duration_ = -1;
    std::atomic<int64_t> audioDuration_{-1};
    int videoWidth_ = -1, videoHeight_ = -1;

    std::atomic<bool> abort_{false};
    std::atomic<bool> paused_{false};
    bool lastPaused_ = false;
    int readPauseReturn_ = 0;
    std::atomic<bool> readBlocked_{false};
    std::atomic<bool> openCancelled_{false};
    std::atomic<bool> interruptLogged_{false};
    int64_t openStartedAt_ = 0;
    std::atomic<bool> opening_{true};
    std::atomic<bool> visualisation_{false};

    // Seek request.
    std::mutex seekMutex_;
    bool seekPending_ = false;
    int64_t seekTarget_ = 0, seekRelative_ = 0;
    int seekFlags_ = 0;
    std::atomic<bool> pausedAtSeek_{false};
    std::atomic<bool> justSought_{false};
    std::atomic<bool> positionMayStepBack_{true}; // until the first picture after a seek is shown
    std::atomic<bool> flushArrived_{false};
    // The sought time in seconds (NAN for a byte seek): pictures and sound
    // before it are decoded but not shown or played.
    std::atomic<double> seekTime_{NAN};

    // End of file.
    std::atomic<bool> endOfFile_{false};
    std::atomic<bool> endPlayedOut_{false};
    std::atomic<bool> endReported_{false};
    std::atomic<bool> videoDrained_{false};
    bool endLogged_ = false, errorLogged_ = false;
    std::atomic<int> pausedStart_{0}; // pictures still to queue before a paused start is done
    // Pause and resume against the paused start's own pause report.
    std::mutex stateMutex_;
    // Wall time since which the picture clock has stood still: the pause,
    // or a picture timed afresh during it (a paused start, a paused seek).
    std::atomic<double> stoppedAt_{0};

    // Start-up report to Start().
    std::mutex startMutex_;
    std::condition_variable startCond_;
    int startState_ = 0; // 0 running, 1 ok, -1 failed
    std::string startError_;

    TPacketQueue audioq_, videoq_, subtitleq_;

    // Video.
    CodecContextPtr videoCodec_;
    AVStream* videoSt_ = nullptr;
    FilterGraphPtr graph_;
    AVFilterContext* filterSrc_ = nullptr;
    AVFilterContext* filterSink_ = nullptr;
    int graphWidth_ = 0, graphHeight_ = 0, graphFormat_ = -1;
    AVRational graphSar_{0, 1};
    double frameDelay_ = 0.04;     // one picture's time per the stream
    double decodeClock_ = 0;       // the decoder side's running picture time
    bool firstAfterFlush_ = false; // the picture just decoded is the first after a seek
    bool drainSent_ = false;       // the decoder was told the stream ended
    double skipUntil_ = NAN;       // video thread: pictures before this time are passed over
    FramePtr passedOver_;          // the last of them
    std::atomic<double> skipFactor_{1.0};
    double skipCounter_ = 0;
    std::atomic<double> frameTimer_{0};
    double frameLastPts_ = NAN;
    double frameLastDelay_ = 0;

    std::array<TVideoPicture, 2> pictq_;
    int pictqSize_ = 0, pictqRindex_ = 0, pictqWindex_ = 0;
    int allocWidth_ = 0, allocHeight_ = 0;
    mutable std::mutex pictqMutex_;
    std::condition_variable pictqCond_;

    std::atomic<double> videoCurrentPts_{0};
    std::atomic<double> videoDrift_{0};
    std::atomic<int64_t> videoCurrentPos_{-1};
    std::atomic<bool> refreshPending_{false};

    // The picture on show (play thread; read by CurrentPicture).
    mutable std::mutex shownMutex_;
    FramePtr shown_;
    double shownPts_ = 0;
    bool shownBlended_ = false;
    SwsContextPtr displayScaler_;
    TDisplayFrame displayFrame_;
    int surfaceWidth_ = 0, surfaceHeight_ = 0;

    // Subtitles.
    CodecContextPtr subtitleCodec_;
    AVStream* subtitleSt_ = nullptr;
    std::array<TSubPicture, 4> subpq_;
    int subpqSize_ = 0, subpqRindex_ = 0, subpqWindex_ = 0;
    std::mutex subpqMutex_;
    std::condition_variable subpqCond_;
    std::atomic<bool> subtitleClosed_{false};

    // Audio.
    CodecContextPtr audioCodec_;
    AVStream* audioSt_ = nullptr;
    SDL_AudioDeviceID audioDevice_ = 0;
    int audioChannels_ = 2, audioRate_ = 44100;
    SwrContextPtr resampler_;
    int swrFormat_ = -1, swrRate_ = 0;
    AVChannelLayout swrLayout_{};
    FramePtr audioFrame_;
    std::vector<uint8_t> audioBuf_;
    int audioBufSize_ = 0, audioBufIndex_ = 0;
    bool audioPacketSent_ = false;
    double audioSkipUntil_ = NAN; // audio callback: sound before this time is dropped
    double blockEnd_ = NAN;       // the end time of the first block played after a seek
    mutable std::mutex audioClockMutex_;
    double audioClock_ = 0; // time at the end of the last decoded block
    int audioBufferedBytes_ = 0;
    std::atomic<int64_t> audioCallbackTime_{0};
    std::atomic<bool> videoStarted_{false}; // a picture has been shown
    int64_t audioHoldStart_ = 0;            // audio callback only
    std::mutex vizMutex_;
    std::vector<int16_t> vizSamples_;
    int vizIndex_ = 0;
    int vizStart_ = 0;

    // Position reports may come from the play thread and the video thread.
    std::mutex positionMutex_;

    std::thread readThread_, videoThread_, subtitleThread_, refreshThread_;
    std::mutex teardownMutex_;
    bool tornDown_ = false;
};

// BT.601 studio-range Y, Cb, Cr of an 8-bit R, G, B colour in 10-bit fixed point.
void SubtitleRGBToYCbCr(int r, int g, int b, uint8_t& y, uint8_t& cb, uint8_t& cr);
