// The encoder component: an ordered list of conversion tasks described by
// option records, run one or several at a time on worker threads (or on the
// caller's thread), with events for progress, preview bitmaps, frame hooks and
// the end of each task and of the whole run.
//
// Threads: AddTask, SetOutputFile ... are called on the owner's (main) thread.
// Hooks and the audio hook run on the task's worker thread, which waits for
// them. Progress and preview events (with TriggerEventInMainThread) and every
// terminate event are posted to the main thread's event queue (main_thread.h)
// and the worker goes on at once: the events of one task arrive in order, and
// every task's end comes before the end of the run (task index -1). Without
// a main-thread dispatcher the posted events run on an engine thread, one at
// a time and in the same order. Assign the handlers while idle; use
// ClearEvents() to detach them while a run is in progress.
#pragma once

#include "engine/ff_base.h"
#include "engine/ff_bitmap.h"
#include "engine/ff_preview.h"
#include "engine/ffmpeg.h"
#include "engine/format_converter.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TCustomEncoder;
class TFFmpeg;

// ----- option records ---------------------------------------------------------

// The no-value marker of the Int64 time fields.
constexpr int64_t NoOptionTime = INT64_MIN;

struct TInputOptions {
    std::string FileName;             // empty: the file name given to the call
    std::string FileFormat;           // "f"
    int64_t StartTime = NoOptionTime; // "ss", µs
    int ProgramID = -1;               // "programid" when 0 or more
    std::string ExtOptions;           // name=value lines
    int Tag = 0;
    int Tag2 = 0;
};

struct TStreamInfo {
    // Local date-time in days since 1899-12-30: -1 none, 0 the moment
    // SetOutputFile runs, above 0 that moment. Becomes the recording time.
    double TimeStamp = -1;
    int Year = -1;  // "year" when above 0
    int Track = -1; // "track" when above 0
    std::string Title, Author, Copyright, Comment, Album, Genre;
};

struct TOutputOptions {
    std::string FileName; // empty: the file name given to the call
    std::string FileExt;  // kept for the program, unused here
    std::string FileFormat;
    int PacketSize = -1;
    int MuxRate = -1;
    float MuxDelay = -1;
    float MuxPreload = -1;
    std::string AudioCodec;
    std::string AudioPreset;
    bool DisableAudio = false;
    int AudioVolume = -1;
    int AudioChannels = -1;
    int AudioSampleRate = -1;
    int AudioBitrate = -1;
    int AudioBitrateTolerance = -1;
    std::string AudioLanguage;
    int AudioSync = 0;
    std::string AudioTag;
    std::string VideoCodec;
    std::string VideoPreset;
    bool DisableVideo = false;
    std::string FrameRate;
    std::string FrameSize;
    std::string AspectRatio;
    int GOPSize = -1;
    int VideoBitrate = -1;
    int VideoMaxRate = -1;
    int VideoMinRate = -1;
    int VideoBitrateTolerance = -1;
    int VideoBufSize = -1;
    int VideoSync = -1;
    std::string VideoTag;
    std::string VideoFilters;
    std::string VideoLanguage;
    std::string SubtitleCodec;
    std::string SubtitlePreset;
    bool DisableSubtitle = false;
    std::string SubtitleLanguage;
    bool InputSync = false;
    bool CopyTimestamps = false;
    int64_t StartTime = NoOptionTime;
    int64_t RecordingTime = NoOptionTime;
    TStreamInfo Metadata;
    int TargetType = 0;        // 0 none, 1 "vcd", 2 "svcd", 3 "dvd"
    int TargetNorm = 0;        // 0 "auto", 1 "pal", 2 "ntsc"
    int TargetDefaultNorm = 1; // 1 "pal", else "ntsc"
    bool AudioHook = false;
    bool VideoInputHook = false;
    bool VideoOutputHook = false;
    int HookBitsPixel = 24;
    bool Join = false;
    // With Join and every stream copied: the inputs are joined packet by
    // packet, each one's timestamps moved to where the one before it ended
    // (TCustomFFmpeg::DirectJoin).
    bool CopyJoin = false;
    std::string ExtOptions;
    int Tag = 0;
    int Tag2 = 0;
};

void InitInputOptions(TInputOptions* options);
void InitOutputOptions(TOutputOptions* options);

// ----- event records ----------------------------------------------------------

struct TProgressInfo {
    int TaskIndex = 0;
    int FileIndex = -1;   // input being read; -1 in the final report
    int FrameNumber = -1; // -1 without encoded video
    int FPS = -1;
    float Quality = -1.0f;
    float BitRate = 0; // kbit/s
    int64_t CurrentSize = 0;
    int64_t CurrentDuration = 0; // µs of output time
    int64_t TotalDuration = -1;  // µs, -1 unknown
    bool Measuring = false;      // a report of the measuring pass (loudness) before the conversion
    bool MeasuredFirst = false;  // the task measured its sound first
};
using PProgressInfo = TProgressInfo*;

struct TPreviewInfo {
    int TaskIndex = 0;
    TBitmap* Bitmap = nullptr; // valid during the event only
    int FrameNumber = 0;
    int64_t PTS = 0; // µs
};

struct THookInfo {
    int TaskIndex = 0;
    TBitmap* Bitmap = nullptr;
    int FrameNumber = 0;
    int64_t PTS = 0;
    bool Update = true;    // out: write the bitmap back into the frame
    bool StopHook = false; // out: do not call this hook again for the task
};
using PHookInfo = THookInfo*;

struct TTerminateInfo {
    int TaskIndex = -1; // -1: the whole run has ended
    bool Finished = false;
    bool Exception = false;
    std::string ExceptionMsg;
};

// ----- event types --------------------------------------------------------------

// ASample points at the first (or only) plane of the decoded samples and
// ASize is that plane's size in bytes.
using TAudioHookEvent = std::function<void(TCustomEncoder* Sender, int ATaskIndex, int64_t APTS, uint8_t* ASample,
                                           int ASize, int ASampleRate, int AChannels, AVSampleFormat ASampleFormat)>;
using TVideoHookEvent = std::function<void(TCustomEncoder* Sender, PHookInfo AHookInfo)>;
using TPreviewBitmapEvent = std::function<void(TCustomEncoder* Sender, const TPreviewInfo& APreviewInfo)>;
using TProgressEvent = std::function<void(TCustomEncoder* Sender, PProgressInfo AProgressInfo)>;
using TTerminateEvent = std::function<void(TCustomEncoder* Sender, const TTerminateInfo& ATerminateInfo)>;
using TBeforeFindStreamInfoEvent = std::function<void(TFFmpeg* Sender, void* AFormatContext)>;

// Priorities of the worker threads (nice values 19, 10, 5, 0, -5, -10).
enum TThreadPriority : int { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest };
int NiceValueOf(TThreadPriority priority);

// ----- the task -----------------------------------------------------------------

// A task's picture on its way to the main thread: a copy the worker makes
// only while the one before has been shown, so a picture in use is never
// overwritten. Shared with the posted events, which may outlive the task.
struct TPreviewSlot {
    std::mutex Mutex;
    TBitmap Bitmap;
    bool Busy = false; // under Mutex
    std::atomic<bool> WindowWanted{false};
    // The task's preview flags while the task lives (under Mutex): closing
    // the window switches the window preview off.
    std::atomic<int>* TaskFlags = nullptr;
    std::unique_ptr<TPreviewWindow> Window; // main thread only
    void Release() {
        std::lock_guard lock(Mutex);
        Busy = false;
    }
};

// Lets queued events reach the encoder only while it lives.
class TEventGate {
public:
    explicit TEventGate(TCustomEncoder* owner) : owner_(owner) {}
    void Close() {
        std::lock_guard lock(mutex_);
        owner_ = nullptr;
    }
    template <class Event>
    void Run(const Event& event) {
        std::lock_guard lock(mutex_);
        if (owner_) event(*owner_);
    }

private:
    std::recursive_mutex mutex_;
    TCustomEncoder* owner_;
};

// A conversion task of the encoder: the transcoder task plus its copies of
// the option records, the hook converters and the preview window.
class TFFmpeg : public TCustomFFmpeg {
public:
    TFFmpeg(TCustomEncoder& owner, int maxFiles);
    ~TFFmpeg() override;

    // Stored copies of the records, per input / output index.
    std::vector<TInputOptions> InputOptions;
    std::vector<TOutputOptions> OutputOptions;
    // The converters of the video input and output hooks (the latter also
    // makes the preview bitmaps).
    TFormatConverter InputHookConverter;
    TFormatConverter OutputHookConverter;
    // Hooks this task asks for (set by SetOutputFile).
    bool WantAudioHook = false;
    bool WantVideoInputHook = false;
    bool WantVideoOutputHook = false;

    // Changes the preview flags (any thread); switching the window preview
    // off closes the window.
    void SetPreviewFlags(int flags);
    // Copies the picture into the preview slot; false while the slot's last
    // picture has not been delivered yet.
    bool TakePreviewSlot(const TBitmap& bitmap);
    std::shared_ptr<TPreviewSlot> PreviewSlot() const { return preview_; }

protected:
    void DoPreview(const AVFrame* frame, int frameNumber, int64_t pts) override;
    void DoTerminate() override;
    // The own output hook converts the source picture into its bitmap and
    // back into the frame.
    bool OutputHookFillsFrame() const override { return WantVideoOutputHook; }

private:
    friend class TCustomEncoder;
    bool runHook(TFormatConverter& converter, bool output, AVFrame* frame, int frameNumber, int64_t pts);
    void showPreviewWindow(int64_t pts);
    void closePreviewWindow();

    TCustomEncoder& owner_;
    // What the output hook's bitmap holds: the picture of that frame number
    // and pts, unchanged since (reusable for the preview).
    bool hookBitmapValid_ = false;
    int hookFrameNumber_ = 0;
    int64_t hookPts_ = 0;
    std::atomic<bool> previewFlagsChanged_{false};
    std::shared_ptr<TPreviewSlot> preview_;
};

// ----- threads ------------------------------------------------------------------

// The worker thread of one task in asynchronous mode: runs the body at the
// nice value of a priority (a refused raise is ignored).
class TConvertThread : public std::thread {
public:
    TConvertThread() = default;
    TConvertThread(std::function<void()> body, TThreadPriority priority);
};

// ----- the component ------------------------------------------------------------

class TCustomEncoder : public TFFBaseComponent {
public:
    static constexpr int MaxFiles = 20;
    static constexpr int IOTimeout = 10000; // ms

    TCustomEncoder();
    ~TCustomEncoder() override;

    // ----- published properties -----
    bool Preview() const { return preview_; }
    void SetPreview(bool value);
    bool PreviewBitmap() const { return previewBitmap_; }
    void SetPreviewBitmap(bool value);
    int ProgressInterval() const { return progressInterval_; }
    void SetProgressInterval(int milliseconds); // 100 or less becomes 100
    // May change during a run: tasks started later (on workers) take the new one.
    TThreadPriority ThreadPriority() const { return threadPriority_.load(); }
    void SetThreadPriority(TThreadPriority priority) { threadPriority_ = priority; }
    std::atomic<bool> TriggerEventInMainThread{true};

    TAudioHookEvent OnAudioHook;
    TBeforeFindStreamInfoEvent OnBeforeFindStreamInfo;
    TPreviewBitmapEvent OnPreviewBitmap;
    TProgressEvent OnProgress;
    TTerminateEvent OnTerminate;
    TVideoHookEvent OnVideoInputHook;
    TVideoHookEvent OnVideoOutputHook;
    // Detaches every handler, waiting for the ones running to return.
    void ClearEvents();

    // ----- tasks -----
    // Index of the new task, or -1 with LastError.
    int AddTask(const std::string& fileName, const TInputOptions* options = nullptr);
    bool AddInputFile(int taskIndex, const std::string& fileName, const TInputOptions* options = nullptr);
    bool SetOutputFile(int taskIndex, const std::string& fileName, const TOutputOptions* options = nullptr);
    void RemoveTask(int taskIndex);
    void ClearTasks();
    int TaskCount() const { return static_cast<int>(tasks_.size()); }
    TOutputOptions GetOutputOptions(int taskIndex, int outputIndex) const;
    // The task object (for inspection; null for a bad index).
    TFFmpeg* Task(int taskIndex) const;

    // ----- running -----
    // parallel > 0: that many tasks at once on worker threads, the call
    // returns at once; 0 or less: every task on the calling thread in turn.
    void StartTask(int parallel);
    void Pause();
    void Resume();
    void Stop(bool wait);

    bool Working() const { return working_.load(); }
    bool IsPaused() const { return paused_.load(); }
    bool AllEnded() const { return allEnded_.load(); }

private:
    friend class TFFmpeg;
    struct TTaskEntry {
        std::unique_ptr<TFFmpeg> task;
        TConvertThread thread;
        std::atomic<bool> started{false};
        std::atomic<bool> ended{false};
    };

    void checkIdle(const char* operation) const;
    void forwardBeforeFindStreamInfo(TFFmpeg& task);
    TFFmpeg& taskAt(int taskIndex) const;
    int indexOf(const TFFmpeg* task) const;
    void startNext(); // under runMutex_
    void runTask(int index);
    void taskEnded(int index, bool finished, bool exception, const std::string& message);
    // Queues an event for the main thread; it runs only while the encoder lives.
    void postEvent(std::function<void(TCustomEncoder&)> event, bool deliverNow = true);
    // These four run under runMutex_ and only queue; the caller delivers after unlocking.
    bool anyTaskRunning() const;
    void postTerminate(const TTerminateInfo& info);
    void postUnstartedEnds();
    void postRunEndIfDone();
    void deliverTerminate(const TTerminateInfo& info);
    void joinThreads();
    void applyPreviewFlags();

    // call-outs of the tasks
    void fireAudioHook(TFFmpeg& task, AVFrame* frame, int64_t pts);
    void fireVideoHook(TFFmpeg& task, bool output, THookInfo& info);
    bool firePreview(TFFmpeg& task, TBitmap& bitmap, int frameNumber, int64_t pts); // false: no handler
    bool wantsPreviewBitmap();
    void fireProgress(TFFmpeg& task, const TTranscodeProgress& progress);

    bool preview_ = false;
    bool previewBitmap_ = false;
    int progressInterval_ = 500;
    std::atomic<TThreadPriority> threadPriority_{tpNormal};

    using TFFmpegList = std::vector<std::unique_ptr<TTaskEntry>>;
    TFFmpegList tasks_;

    // run state
    std::mutex runMutex_;
    int endedCount_ = 0;
    int nextTask_ = 0;
    int toStart_ = 0;
    int parallel_ = 0;
    std::atomic<bool> allEnded_{false};
    std::atomic<bool> async_{false};
    std::atomic<bool> working_{false};
    std::atomic<bool> paused_{false};
    std::atomic<bool> stopping_{false};
    std::thread::id syncThread_;
    // Tasks a stop kept from starting; they end after the running ones.
    std::vector<int> unstarted_;
    bool runEndPosted_ = false;
    std::shared_ptr<TEventGate> gate_;

    // the five event locks
    std::mutex audioHookLock_, previewLock_, progressLock_, terminateLock_, videoHookLock_;
    TProgressInfo progressInfo_;
    TPreviewInfo previewInfo_;
    THookInfo hookInfo_;
    TTerminateInfo terminateInfo_;
};

class TFFEncoder : public TCustomEncoder {
public:
    using TCustomEncoder::TCustomEncoder;
};
