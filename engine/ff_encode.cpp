// The encoder component: task list, option records, worker threads, events.
#include "engine/ff_encode.h"

#include "engine/ff_encoder_thread.h"

#include "engine/ff_log.h"
#include "engine/ff_utils.h"
#include "engine/main_thread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <set>

namespace {

// The preview step of every task and the preview flag setters share this lock.
std::mutex& processPreviewMutex() {
    static std::mutex mutex;
    return mutex;
}

// A static inside a function is built on first use, so the lock and the factory below can be used
// even while other globals are still being constructed.
std::mutex& previewFactoryMutex() {
    static std::mutex mutex;
    return mutex;
}

TPreviewWindowFactory& previewFactory() {
    static TPreviewWindowFactory factory;
    return factory;
}

} // namespace

void SetPreviewWindowFactory(TPreviewWindowFactory factory) {
    std::lock_guard lock(previewFactoryMutex());
    previewFactory() = std::move(factory);
}

std::unique_ptr<TPreviewWindow> CreatePreviewWindow() {
    TPreviewWindowFactory factory;
    {
        std::lock_guard lock(previewFactoryMutex());
        // Copied under the lock and called after it is released, so a factory that takes long or
        // sets another factory does not block on this mutex. Without a factory the result is null,
        // and showPreviewWindow then shows nothing.
        factory = previewFactory();
    }
    return factory ? factory() : nullptr;
}

void InitInputOptions(TInputOptions* options) { *options = TInputOptions{}; }

void InitOutputOptions(TOutputOptions* options) { *options = TOutputOptions{}; }

// Maps the priorities in order from lowest to highest: index 0 gives 19, index 3 gives 0 and index
// 5 gives -10. A value outside the table counts as normal, 0.
int NiceValueOf(TThreadPriority priority) {
    static const int values[] = {19, 10, 5, 0, -5, -10};
    int index = static_cast<int>(priority);
    return index >= 0 && index < 6 ? values[index] : 0;
}

// ===========================================================================
// The task

TFFmpeg::TFFmpeg(TCustomEncoder& owner, int maxFiles)
    : TCustomFFmpeg(maxFiles), InputOptions(maxFiles), OutputOptions(maxFiles), owner_(owner),
      preview_(std::make_shared<TPreviewSlot>()) {
    // The slot is shared with closures queued for the main thread and may outlive the task. This
    // pointer back into the task is therefore valid only until the destructor clears it.
    preview_->TaskFlags = &PreviewFlags;
}

// The pointer to PreviewFlags is cleared first, under the slot's mutex, because a preview window
// closed on the main thread writes through it. Closing the window is only queued here; that
// closure holds the slot and not the task.
TFFmpeg::~TFFmpeg() {
    {
        std::lock_guard lock(preview_->Mutex);
        preview_->TaskFlags = nullptr;
    }
    Stop();
    closePreviewWindow();
}

// The flags and the changed mark are set under the lock that DoPreview holds while it decides and
// converts, so a preview step sees both or neither. The window is closed after the lock is
// released.
void TFFmpeg::SetPreviewFlags(int flags) {
    {
        std::lock_guard lock(processPreviewMutex());
        PreviewFlags = flags;
        previewFlagsChanged_ = true;
        preview_->WindowWanted = (flags & pfPreviewWindow) != 0;
    }
    if (!(flags & pfPreviewWindow)) closePreviewWindow();
}

// Converts the picture to the converter's bitmap, lets the component's handler work on it and
// converts it back when Update is still set. False comes from a failed conversion or from a
// handler that set StopHook. A handler that throws loses its changes but does not end the hook,
// since StopHook then keeps its false.
bool TFFmpeg::runHook(TFormatConverter& converter, bool output, AVFrame* frame, int frameNumber, int64_t pts) {
    // Cleared before anything can fail, so that after an early return DoPreview converts the frame
    // itself and does not show an older bitmap.
    if (output) hookBitmapValid_ = false;
    // The output hook's frame may arrive empty: the picture is then read from
    // its source and the frame gets every pixel from the conversion back
    // (or a copy of the source when there is nothing to convert back).
    const AVFrame* source = output && OutputHookSource() ? OutputHookSource() : frame;
    // Each way out that does not convert the bitmap back needs this when the frame arrived empty;
    // without it the encoder would get a frame whose pixels were never filled.
    auto copySource = [&] {
        if (source != frame) ff::av_frame_copy(frame, source);
    };
    if (!converter.ToRGB(source, true)) {
        copySource();
        FFLog(this, llError, converter.LastError());
        return false;
    }
    THookInfo info;
    info.TaskIndex = TaskIndex;
    info.Bitmap = &converter.Bitmap();
    info.FrameNumber = frameNumber;
    info.PTS = pts;
    info.Update = true;
    info.StopHook = false;
    try {
        owner_.fireVideoHook(*this, output, info);
    } catch (const std::exception& e) {
        FFLog(this, llError, std::string("Error occurs VideoHook event: ") + e.what());
        info.Update = false;
    } catch (...) {
        FFLog(this, llError, "Error occurs VideoHook event: unknown exception");
        info.Update = false;
    }
    if (info.Update) {
        if (source != frame && !converter.UsedScaler()) {
            // The bitmap rows were the source's own: they go into the frame.
            copySource();
            converter.ToRGB(frame, false);
        }
        converter.CopyBitmapToPicture();
        if (!converter.FromRGB(frame)) {
            copySource();
            FFLog(this, llError, converter.LastError());
            return false;
        }
    } else {
        copySource();
    }
    if (output) {
        // A bitmap the handler changed without writing it back is not the
        // picture that gets encoded: the preview converts again.
        hookBitmapValid_ = info.Update;
        hookFrameNumber_ = frameNumber;
        hookPts_ = pts;
        // The bitmap is fresh as of now. A SetPreviewFlags call between here and DoPreview sets
        // the mark again and forces a new conversion.
        previewFlagsChanged_ = false;
    }
    return !info.StopHook;
}

// The bitmap event goes before the window: with both flags set and a handler present only the
// event is fired. With both flags but no handler the window is shown instead.
void TFFmpeg::DoPreview(const AVFrame* frame, int frameNumber, int64_t pts) {
    bool bitmapWanted, windowWanted;
    const bool handler = owner_.wantsPreviewBitmap();
    {
        std::lock_guard lock(processPreviewMutex());
        const int flags = PreviewFlags.load();
        bitmapWanted = (flags & pfPreviewBitmap) && handler;
        windowWanted = !bitmapWanted && (flags & pfPreviewWindow);
        if (!bitmapWanted && !windowWanted) return;
        const bool changed = previewFlagsChanged_.exchange(false);
        // The output hook's bitmap can serve the preview only if it belongs to this very picture,
        // so both the frame number and the time must match. That saves a second conversion of the
        // same frame.
        const bool reuse = hookBitmapValid_ && !changed && hookFrameNumber_ == frameNumber && hookPts_ == pts;
        if (!reuse && !OutputHookConverter.ToRGB(frame, true)) {
            FFLog(this, llError, OutputHookConverter.LastError());
            // Only the kind of preview that was being served is switched off, so a picture format
            // that cannot be converted does not log the same error for each later frame.
            PreviewFlags &= bitmapWanted ? ~pfPreviewBitmap : ~pfPreviewWindow;
            return;
        }
    }
    // Done after the lock is released: the lock is shared by the tasks, and a slow handler under
    // it would hold up the previews of the others and SetPreviewFlags.
    if (bitmapWanted)
        owner_.firePreview(*this, OutputHookConverter.Bitmap(), frameNumber, pts);
    else
        showPreviewWindow(pts);
}

// Copies the bitmap into the slot and marks it busy. After true the caller owes a Release(), which
// the queued closures make once the picture has been used; after false the picture is dropped, so
// a slow main thread costs previews and not encoding time.
bool TFFmpeg::TakePreviewSlot(const TBitmap& bitmap) {
    std::lock_guard lock(preview_->Mutex);
    // The picture before this one is still waiting for the main thread: it is
    // not overwritten, this one is skipped.
    if (preview_->Busy) return false;
    preview_->Bitmap.Assign(bitmap);
    preview_->Busy = true;
    return true;
}

void TFFmpeg::showPreviewWindow(int64_t pts) {
    if (!TakePreviewSlot(OutputHookConverter.Bitmap())) return;
    // The closure holds the slot and not the task, which may be destroyed before the main thread
    // gets to it.
    std::shared_ptr<TPreviewSlot> slot = preview_;
    PostToMainThread([slot, title = DurationText(pts)] {
        // Asked again on the main thread, because the preview may have been switched off while
        // this picture was queued. The slot is released even then.
        if (!slot->WindowWanted.load()) {
            slot->Release();
            return;
        }
        if (!slot->Window) {
            slot->Window = CreatePreviewWindow();
            if (slot->Window) {
                // A plain pointer, because the slot owns the window and the window owns this
                // handler: a shared pointer here would form a ring that is never freed.
                TPreviewSlot* self = slot.get();
                slot->Window->OnClosed = [self] {
                    self->WindowWanted = false;
                    std::lock_guard lock(self->Mutex);
                    if (self->TaskFlags) *self->TaskFlags &= ~pfPreviewWindow;
                };
            }
        }
        // An exception from the window is dropped so that the Release() below is still reached;
        // otherwise the slot would stay busy and later pictures would be skipped.
        try {
            if (slot->Window) slot->Window->Show(slot->Bitmap, title);
        } catch (...) {
        }
        slot->Release();
    });
}

void TFFmpeg::closePreviewWindow() {
    // Set at once, so that pictures already queued do not open the window again. The window itself
    // is touched only in the closure, on the thread that made it.
    preview_->WindowWanted = false;
    std::shared_ptr<TPreviewSlot> slot = preview_;
    PostToMainThread([slot] {
        if (!slot->Window) return;
        // Detached before Close(), so that a close notice raised by it cannot clear the task's
        // pfPreviewWindow flag as a close by the user does.
        slot->Window->OnClosed = nullptr;
        slot->Window->Close();
        slot->Window.reset();
    });
}

void TFFmpeg::DoTerminate() {
    closePreviewWindow();
    TCustomFFmpeg::DoTerminate();
    // Comes last, because taskEnded counts this task as ended and may start the next one or post
    // the end of the run.
    owner_.taskEnded(TaskIndex, Finished(), ErrorOccurred(), ErrorText());
}

// ===========================================================================
// Threads

TConvertThread::TConvertThread(std::function<void()> body, TThreadPriority priority)
    : std::thread([body = std::move(body), nice = NiceValueOf(priority)] {
          // A refused priority (raising needs privileges) is ignored.
          setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), nice);
          // The priority is set from inside the new thread, with its own kernel thread id, so on
          // Linux it applies to this thread and not to the whole process.
          body();
      }) {}

// ===========================================================================
// The component

TCustomEncoder::TCustomEncoder() : TFFBaseComponent(LibSetEncoder), gate_(std::make_shared<TEventGate>(this)) {}

TCustomEncoder::~TCustomEncoder() {
    // Events still queued for the main thread find the gate closed.
    gate_->Close();
    // The handlers go before the run is stopped, so the ends that Stop causes reach none of them.
    // The workers are then joined before tasks_ is cleared, because they run inside those task
    // objects.
    ClearEvents();
    Stop(false);
    joinThreads();
    tasks_.clear();
}

// Takes the five event locks together, which std::scoped_lock does without deadlock whatever order
// other threads use. Once they are held, no worker is inside a handler that it calls under one of
// them.
void TCustomEncoder::ClearEvents() {
    // A posted event running on another thread (no main thread to post to)
    // finishes first: the gate is held while an event runs.
    gate_->Run([](TCustomEncoder&) {});
    // Workers hold these locks only while they fill a record or run a hook on
    // their own thread; none of them waits for the main thread meanwhile.
    std::scoped_lock locks(audioHookLock_, previewLock_, progressLock_, terminateLock_, videoHookLock_);
    OnAudioHook = nullptr;
    OnBeforeFindStreamInfo = nullptr;
    OnPreviewBitmap = nullptr;
    OnProgress = nullptr;
    OnTerminate = nullptr;
    OnVideoInputHook = nullptr;
    OnVideoOutputHook = nullptr;
}

// The queued event holds only a weak pointer to the gate, so it does nothing once the encoder is
// gone. Callers that hold runMutex_ pass false for deliverNow: a handler run on the spot might
// call Stop or Pause, which take that lock, and the queue is flushed after it is released.
void TCustomEncoder::postEvent(std::function<void(TCustomEncoder&)> event, bool deliverNow) {
    std::weak_ptr<TEventGate> gate = gate_;
    EnqueueMainThreadEvent([gate, event = std::move(event)] {
        if (std::shared_ptr<TEventGate> open = gate.lock()) open->Run(event);
    });
    if (deliverNow) FlushMainThreadEvents();
}

void TCustomEncoder::SetPreview(bool value) {
    preview_ = value;
    applyPreviewFlags();
}

void TCustomEncoder::SetPreviewBitmap(bool value) {
    previewBitmap_ = value;
    applyPreviewFlags();
}

// Reaches the tasks already in the list, running ones included. AddTask builds the same mask for a
// new task, so the two must be kept alike.
void TCustomEncoder::applyPreviewFlags() {
    const int flags = (preview_ ? pfPreviewWindow : 0) | (previewBitmap_ ? pfPreviewBitmap : 0);
    for (auto& entry : tasks_) entry->task->SetPreviewFlags(flags);
}

// Values below 100 become 100. StartTask turns the value into microseconds for each task (250
// gives 250000), so a change during a run counts from the next one.
void TCustomEncoder::SetProgressInterval(int milliseconds) {
    progressInterval_ = milliseconds <= 100 ? 100 : milliseconds;
}

// StartTask sets working_ and ClearTasks resets it; the end of the last task does not. A finished
// run must therefore be cleared before tasks can be added, removed or started again.
void TCustomEncoder::checkIdle(const char* operation) const {
    if (working_.load()) throw FFmpegException(FormatText("Cannot %s while working.", operation));
}

TFFmpeg& TCustomEncoder::taskAt(int taskIndex) const {
    if (taskIndex < 0 || taskIndex >= TaskCount())
        throw FFmpegException(FormatText("Invalid task index %d", taskIndex));
    return *tasks_[taskIndex]->task;
}

// Gives null for a bad index where taskAt throws, so that AddInputFile and SetOutputFile can
// report it through LastError.
TFFmpeg* TCustomEncoder::Task(int taskIndex) const {
    return taskIndex >= 0 && taskIndex < TaskCount() ? tasks_[taskIndex]->task.get() : nullptr;
}

int TCustomEncoder::indexOf(const TFFmpeg* task) const {
    for (int i = 0; i < TaskCount(); ++i)
        if (tasks_[i]->task.get() == task) return i;
    return -1;
}

namespace {

// The input record's settings, then the open. False with the task's LastError.
bool openInputFile(TFFmpeg& task, int index, const std::string& fileName, const TInputOptions* options) {
    std::string name = fileName;
    if (options) {
        TInputOptions record = *options;
        if (record.FileName.empty()) record.FileName = fileName;
        // Stored before the open and with its file name filled in. AddInputFile puts the defaults
        // back if the open fails; AddTask drops the whole task.
        task.InputOptions[index] = record;
        name = record.FileName;
        TFFmpegOptions& o = task.Options();
        // The free-form options go in first and the typed fields after them, so a filled
        // FileFormat, StartTime or ProgramID is set later than the same option given here.
        o.ApplyInputExtOptions(record.ExtOptions);
        if (!record.FileFormat.empty()) o.SetTextOption("f", record.FileFormat);
        if (record.StartTime != NoOptionTime) o.SetTimeOption("ss", record.StartTime);
        if (record.ProgramID >= 0) o.SetIntegerOption("programid", record.ProgramID);
    } else {
        InitInputOptions(&task.InputOptions[index]);
    }
    task.IOTimeout = TCustomEncoder::IOTimeout;
    return task.OpenInput(name);
}

} // namespace

// The component's hook before an input's analysis, while it has one: an input
// opened without a hook may start from the analysis its probe left
// (AnalysedInputs).
void TCustomEncoder::forwardBeforeFindStreamInfo(TFFmpeg& task) {
    if (!OnBeforeFindStreamInfo) {
        task.OnBeforeFindStreamInfo = nullptr;
        return;
    }
    task.OnBeforeFindStreamInfo = [this](TCustomFFmpeg& t, AVFormatContext* context) {
        // Tested again at the call, since ClearEvents may have emptied the handler after the task
        // was given this function.
        if (OnBeforeFindStreamInfo) OnBeforeFindStreamInfo(static_cast<TFFmpeg*>(&t), context);
    };
}

// Returns the new task's index, or -1 with the reason in LastError. The task joins the list only
// after its first input has opened, so a failure leaves the list unchanged. The idle check stands
// outside the try block and throws to the caller.
int TCustomEncoder::AddTask(const std::string& fileName, const TInputOptions* options) {
    checkIdle("AddTask");
    std::unique_ptr<TFFmpeg> task;
    try {
        task = std::make_unique<TFFmpeg>(*this, MaxFiles);
        task->Options().FailOnUnknownOptions = true;
        task->Options().Verbose = 1;
        task->SetPreviewFlags((preview_ ? pfPreviewWindow : 0) | (previewBitmap_ ? pfPreviewBitmap : 0));
        forwardBeforeFindStreamInfo(*task);
        if (!openInputFile(*task, 0, fileName, options)) {
            SetLastError(task->LastError());
            return -1;
        }
    } catch (const std::exception& e) {
        SetLastError(e.what());
        return -1;
    }
    auto entry = std::make_unique<TTaskEntry>();
    entry->task = std::move(task);
    tasks_.push_back(std::move(entry));
    return TaskCount() - 1;
}

bool TCustomEncoder::AddInputFile(int taskIndex, const std::string& fileName, const TInputOptions* options) {
    checkIdle("AddInputFile");
    TFFmpeg* task = Task(taskIndex);
    if (!task) {
        SetLastError(FormatText("Invalid task index %d", taskIndex));
        return false;
    }
    // The count of open inputs is also the index of the next one. It must stay below MaxFiles, the
    // size with which the task's option arrays were made.
    const int index = task->InputCount();
    if (index >= MaxFiles) {
        SetLastError(FormatText("max input files %d reached", MaxFiles));
        return false;
    }
    try {
        forwardBeforeFindStreamInfo(*task);
        if (openInputFile(*task, index, fileName, options)) return true;
        SetLastError(task->LastError());
    } catch (const std::exception& e) {
        SetLastError(e.what());
    }
    InitInputOptions(&task->InputOptions[index]);
    return false;
}

namespace {

// The typed fields of an output record, in the order the options are applied
// after the target, the codecs, the presets and the ExtOptions.
void applyTypedOutputFields(TFFmpegOptions& o, const TOutputOptions& r) {
    auto generic = [&](const char* name, int64_t value) {
        // A refusal leaves the codec's default: nothing to report here.
        o.SetGenericOption(name, value);
    };
    // Types 1 to 3 name a disc format that ApplyTarget has already set up. AudioBitrate and
    // VideoBitrate are then passed over so that they do not replace the target's settings.
    const bool target = r.TargetType >= 1 && r.TargetType <= 3;
    if (!r.FileFormat.empty()) o.SetTextOption("f", r.FileFormat);
    if (r.PacketSize > 0) generic("packetsize", r.PacketSize);
    if (r.MuxRate > 0) generic("muxrate", r.MuxRate);
    if (r.MuxDelay > 0) o.SetNumberOption("muxdelay", r.MuxDelay);
    if (r.MuxPreload > 0) o.SetNumberOption("muxpreload", r.MuxPreload);
    if (r.DisableAudio) o.SetSwitchOption("an", true);
    // Zero is a real value here, unlike in the neighbouring fields; a negative volume means not
    // set.
    if (r.AudioVolume >= 0) o.SetIntegerOption("vol", r.AudioVolume);
    if (r.AudioChannels > 0) o.SetIntegerOption("ac", r.AudioChannels);
    if (r.AudioSampleRate > 0) o.SetIntegerOption("ar", r.AudioSampleRate);
    if (r.AudioBitrate > 0 && !target) generic("ab", r.AudioBitrate);
    if (r.AudioBitrateTolerance > 0) generic("abt", r.AudioBitrateTolerance);
    // The languages, the two sync values and InputSync go in without a test, so an empty or zero
    // field is also applied after ExtOptions.
    o.SetTextOption("alang", r.AudioLanguage);
    o.SetIntegerOption("async", r.AudioSync);
    if (!r.AudioTag.empty()) o.SetTextOption("atag", r.AudioTag);
    if (r.DisableVideo) o.SetSwitchOption("vn", true);
    if (!r.FrameRate.empty()) o.SetTextOption("r", r.FrameRate);
    if (!r.AspectRatio.empty()) o.SetTextOption("aspect", r.AspectRatio);
    if (r.GOPSize > 0) generic("g", r.GOPSize);
    if (r.VideoBitrate > 0 && !target) generic("vb", r.VideoBitrate);
    if (r.VideoMaxRate > 0) generic("maxrate", r.VideoMaxRate);
    if (r.VideoMinRate > 0) generic("minrate", r.VideoMinRate);
    if (r.VideoBitrateTolerance > 0) generic("bt", r.VideoBitrateTolerance);
    if (r.VideoBufSize > 0) generic("bufsize", r.VideoBufSize);
    o.SetIntegerOption("vsync", r.VideoSync);
    if (!r.VideoTag.empty()) o.SetTextOption("vtag", r.VideoTag);
    o.SetTextOption("vlang", r.VideoLanguage);
    if (r.DisableSubtitle) o.SetSwitchOption("sn", true);
    o.SetTextOption("slang", r.SubtitleLanguage);
    o.SetSwitchOption("isync", r.InputSync);
    if (r.CopyTimestamps) o.SetSwitchOption("copyts", true);
    if (r.StartTime != NoOptionTime) o.SetTimeOption("ss", r.StartTime);
    if (r.RecordingTime != NoOptionTime) o.SetTimeOption("t", r.RecordingTime);

    const TStreamInfo& m = r.Metadata;
    // Zero asks for the present time, a positive value is a local date and time that is converted
    // to Unix time, and a negative one leaves the timestamp alone.
    if (m.TimeStamp == 0)
        o.RecordingTimestamp = static_cast<int64_t>(std::time(nullptr));
    else if (m.TimeStamp > 0)
        o.RecordingTimestamp = LocalDateTimeToUnix(m.TimeStamp);
    if (m.Year > 0) o.SetMetadataOption("year", std::to_string(m.Year));
    if (m.Track > 0) o.SetMetadataOption("track", std::to_string(m.Track));
    const std::pair<const char*, const std::string*> texts[] = {{"title", &m.Title},         {"author", &m.Author},
                                                                {"copyright", &m.Copyright}, {"comment", &m.Comment},
                                                                {"album", &m.Album},         {"genre", &m.Genre}};
    for (const auto& [key, value] : texts)
        if (!value->empty()) o.SetMetadataOption(key, *value);
}

} // namespace

// Gathers the options of one output, applies them to the task, opens the output and then adds the
// extra streams named in ExtOptions. On failure after the index checks the stored record returns
// to its defaults, but options and hooks already given to the task are not taken back.
bool TCustomEncoder::SetOutputFile(int taskIndex, const std::string& fileName, const TOutputOptions* options) {
    checkIdle("SetOutputFile");
    TFFmpeg* task = Task(taskIndex);
    if (!task) {
        SetLastError(FormatText("Invalid task index %d", taskIndex));
        return false;
    }
    const int index = task->OutputCount();
    if (index >= MaxFiles) {
        SetLastError(FormatText("max output files %d reached", MaxFiles));
        return false;
    }
    try {
        std::string name = fileName;
        bool join = false;
        // Stream defaults and the per-stream pairs of ExtOptions, in order.
        std::map<std::string, std::string> defaults;
        std::vector<std::pair<std::string, std::string>> queued;
        std::vector<std::pair<std::string, std::string>> extPairs;
        if (options) {
            TOutputOptions record = *options;
            if (record.FileName.empty()) record.FileName = fileName;
            task->OutputOptions[index] = record;
            name = record.FileName;
            if (!record.Join && !record.DisableAudio)
                task->AddSilenceIfSoundIsNeeded(name, record.FileFormat, record.AudioSampleRate, record.AudioChannels);
            defaults = {{"acodec", record.AudioCodec}, {"vcodec", record.VideoCodec}, {"scodec", record.SubtitleCodec},
                        {"apre", record.AudioPreset},  {"vpre", record.VideoPreset},  {"spre", record.SubtitlePreset},
                        {"s", record.FrameSize},       {"vf", record.VideoFilters}};
            extPairs = TFFmpegOptions::ParseExtOptions(record.ExtOptions);
            // Each non-empty value for one of the eight option names above is queued in order for
            // the extra streams, and the first one also becomes the default where the typed field
            // is empty. Other keys are passed over here.
            for (const auto& [key, value] : extPairs) {
                const std::string k = key == "vfilters" ? "vf" : key;
                if (!defaults.count(k) || value.empty()) continue;
                if (defaults[k].empty()) defaults[k] = value;
                queued.emplace_back(k, value);
            }

            static const char* norms[] = {"auto", "pal", "ntsc"};
            static const char* targets[] = {"", "vcd", "svcd", "dvd"};
            // Types 1, 2 and 3 select vcd, svcd and dvd. A norm outside 0 to 2 counts as auto, and
            // the default norm is ntsc unless TargetDefaultNorm is 1.
            if (record.TargetType >= 1 && record.TargetType <= 3) {
                const char* norm = record.TargetNorm >= 0 && record.TargetNorm <= 2 ? norms[record.TargetNorm] : "auto";
                task->Options().ApplyTarget(targets[record.TargetType], norm,
                                            record.TargetDefaultNorm == 1 ? "pal" : "ntsc");
            }
            for (const char* key : {"acodec", "vcodec", "scodec", "apre", "vpre", "spre"})
                if (!defaults[key].empty()) task->Options().SetTextOption(key, defaults[key]);
            task->Options().ApplyOutputExtOptions(record.ExtOptions);
            applyTypedOutputFields(task->Options(), record);
            // Set after ExtOptions so that the typed field wins: with FrameSize 640x480 and
            // s=320x240 in ExtOptions the default stays 640x480, and that is what is set last.
            if (!defaults["s"].empty()) task->Options().SetTextOption("s", defaults["s"]);
            if (!defaults["vf"].empty()) task->Options().SetTextOption("vf", defaults["vf"]);

            // Hooks belong to the task and not to one output: the first output that asks installs
            // the hook, and a later output neither replaces nor removes it.
            if (record.AudioHook && !task->OnAudioHook) {
                task->WantAudioHook = true;
                task->OnAudioHook = [this](TCustomFFmpeg& t, AVFrame* frame, int64_t pts) {
                    fireAudioHook(static_cast<TFFmpeg&>(t), frame, pts);
                };
            }
            if (record.VideoInputHook && !task->OnVideoInputHook) {
                task->WantVideoInputHook = true;
                task->OnVideoInputHook = [](TCustomFFmpeg& t, AVFrame* frame, int frameNumber, int64_t pts) {
                    auto& self = static_cast<TFFmpeg&>(t);
                    return self.runHook(self.InputHookConverter, false, frame, frameNumber, pts);
                };
            }
            if (record.VideoOutputHook && !task->OnVideoOutputHook) {
                task->WantVideoOutputHook = true;
                // Works in OutputHookConverter, the converter that DoPreview reads, which is what
                // lets the preview reuse the hook's bitmap.
                task->OnVideoOutputHook = [](TCustomFFmpeg& t, AVFrame* frame, int frameNumber, int64_t pts) {
                    auto& self = static_cast<TFFmpeg&>(t);
                    return self.runHook(self.OutputHookConverter, true, frame, frameNumber, pts);
                };
            }
            // The converters are shared by the task's outputs, so the depth given with the last
            // output holds for the others too.
            task->InputHookConverter.SetBitsPixel(record.HookBitsPixel);
            task->OutputHookConverter.SetBitsPixel(record.HookBitsPixel);
            join = record.Join;
            task->DirectJoin = record.Join && record.CopyJoin;
        } else {
            InitOutputOptions(&task->OutputOptions[index]);
        }

        task->IOTimeout = IOTimeout;
        if (task->OpenOutput(name, join) < 0) {
            SetLastError(task->LastError());
            InitOutputOptions(&task->OutputOptions[index]);
            return false;
        }
        if (options) {
            static const std::map<std::string, std::vector<std::string>> perStream = {
                {"newaudio", {"acodec", "apre"}},
                {"newvideo", {"vcodec", "vpre", "s", "vf"}},
                {"newsubtitle", {"scodec", "spre"}}};
            for (const auto& [key, value] : extPairs) {
                auto it = perStream.find(key);
                if (it == perStream.end()) continue;
                for (const std::string& option : it->second) {
                    std::string v = defaults[option];
                    // An extra stream takes the oldest queued value of each of its options and
                    // removes it, else the default. With no AudioCodec and the pairs acodec=mp2,
                    // acodec=ac3, newaudio, newaudio, newaudio, the three streams get mp2, ac3 and
                    // then the default mp2.
                    for (auto q = queued.begin(); q != queued.end(); ++q) {
                        if (q->first == option) {
                            v = q->second;
                            queued.erase(q);
                            break;
                        }
                    }
                    if (!v.empty()) task->Options().SetTextOption(option, v);
                }
                task->SetOption(key, value); // "newaudio", ... of ExtOptions
            }
            if (join) task->PrepareJoin();
        }
        return true;
    } catch (const std::exception& e) {
        SetLastError(e.what());
        InitOutputOptions(&task->OutputOptions[index]);
        return false;
    }
}

void TCustomEncoder::RemoveTask(int taskIndex) {
    checkIdle("RemoveTask");
    if (taskIndex < 0 || taskIndex >= TaskCount()) return;
    // The tasks behind this one move down by one, so indexes the caller kept for them are no
    // longer valid. An index out of range is ignored above.
    tasks_.erase(tasks_.begin() + taskIndex);
}

void TCustomEncoder::ClearTasks() {
    // allEnded_ is set just before the handler gets the run's end, so that handler may clear the
    // tasks while working_ is still set.
    if (working_.load() && !allEnded_.load()) throw FFmpegException("Cannot ClearTasks while working.");
    // The run's end can be delivered while the last worker is still returning from Run(), so that
    // worker is joined before its task is destroyed.
    joinThreads();
    tasks_.clear();
    lastError_.clear();
    std::lock_guard lock(runMutex_);
    endedCount_ = 0;
    nextTask_ = 0;
    toStart_ = 0;
    unstarted_.clear();
    runEndPosted_ = false;
    allEnded_ = false;
    async_ = false;
    working_ = false;
    paused_ = false;
    stopping_ = false;
}

TOutputOptions TCustomEncoder::GetOutputOptions(int taskIndex, int outputIndex) const {
    const TFFmpeg& task = taskAt(taskIndex);
    if (outputIndex < 0 || outputIndex >= static_cast<int>(task.OutputOptions.size()))
        throw FFmpegException(FormatText("Invalid output index %d", outputIndex));
    return task.OutputOptions[outputIndex];
}

// ----- running ----------------------------------------------------------------

void TCustomEncoder::StartTask(int parallel) {
    // With parallel above 0 the run starts that many workers at most and returns at once.
    // Otherwise the tasks run one after another on the calling thread, and the call returns when
    // the last has ended or the run is stopped.
    checkIdle("StartTask");
    joinThreads();
    for (int i = 0; i < TaskCount(); ++i) {
        TFFmpeg& task = *tasks_[i]->task;
        task.TaskIndex = i;
        task.ProgressIntervalUs = int64_t(progressInterval_) * 1000;
        if (OnProgress)
            task.OnProgress = [this](TCustomFFmpeg& t, const TTranscodeProgress& progress) {
                fireProgress(static_cast<TFFmpeg&>(t), progress);
            };
        else
            task.OnProgress = nullptr;
    }
    {
        std::lock_guard lock(runMutex_);
        endedCount_ = 0;
        nextTask_ = 0;
        toStart_ = TaskCount();
        unstarted_.clear();
        runEndPosted_ = false;
        allEnded_ = false;
        async_ = parallel > 0;
        parallel_ = parallel;
        working_ = true;
        paused_ = false;
        stopping_ = false;
        // Nothing to run: the run has ended at once.
        if (tasks_.empty()) postRunEndIfDone();
        // With parallel 2 and three tasks two workers start here and toStart_ falls from 3 to 1;
        // the first task to end starts the third through taskEnded.
        if (async_)
            for (int i = 0; i < parallel && toStart_ > 0; ++i) startNext();
        else
            syncThread_ = std::this_thread::get_id();
    }
    // Delivered after runMutex_ is released, because a handler may call Stop, Pause or ClearTasks,
    // which take it. For an empty list this can already bring the run's end.
    FlushMainThreadEvents();
    if (async_) return;
    for (;;) {
        int index;
        {
            // Each task is claimed under the lock, so Stop either finds it started and stops it or
            // counts it among the unstarted ones. A handler that called Stop during the last task
            // ends the loop here.
            std::lock_guard lock(runMutex_);
            if (toStart_ <= 0 || stopping_) break;
            index = nextTask_++;
            toStart_--;
            tasks_[index]->started = true;
            // A task claimed while the run is paused begins paused; Pause reached only those
            // running at the time.
            if (paused_) tasks_[index]->task->Pause();
        }
        runTask(index);
        FlushMainThreadEvents();
    }
    std::lock_guard lock(runMutex_);
    // From here on a Stop on this thread is no longer taken for one made inside the run.
    syncThread_ = std::thread::id();
}

// The caller holds runMutex_ and has checked that toStart_ is above 0, so nextTask_ is a valid
// index.
void TCustomEncoder::startNext() {
    const int index = nextTask_++;
    toStart_--;
    TTaskEntry& entry = *tasks_[index];
    entry.started = true;
    if (paused_) entry.task->Pause();
    entry.thread = TConvertThread(
        [this, index] {
            runTask(index);
            // Delivered here, outside the task's own calls: a handler that
            // runs on this thread (no main thread to post to) may clear the tasks.
            FlushMainThreadEvents();
        },
        threadPriority_.load());
}

void TCustomEncoder::runTask(int index) { tasks_[index]->task->Run(); }

// Called at the end of a task from its DoTerminate. The whole step runs under runMutex_, so when
// two tasks end together their ends are posted one after the other and just one of them finds the
// run complete.
void TCustomEncoder::taskEnded(int index, bool finished, bool exception, const std::string& message) {
    {
        std::lock_guard lock(runMutex_);
        postTerminate(TTerminateInfo{index, finished, exception, message});
        // Marked before postUnstartedEnds asks whether a task is still running; otherwise this
        // task would count as running and the unstarted ends would never be posted.
        tasks_[index]->ended = true;
        endedCount_++;
        if (stopping_) postUnstartedEnds();
        // The next task starts before the check for the run's end, so the number of workers stays
        // up until no task is left to start.
        if (async_ && toStart_ > 0 && !stopping_) startNext();
        postRunEndIfDone();
    }
}

bool TCustomEncoder::anyTaskRunning() const {
    for (const auto& entry : tasks_)
        if (entry->started && !entry->ended) return true;
    return false;
}

void TCustomEncoder::postUnstartedEnds() {
    // Tasks that never ran end after the running ones, in list order.
    if (anyTaskRunning()) return;
    // Four tasks stopped while 0 and 1 run leave 2 and 3 in unstarted_. The end of 0 returns above
    // since 1 still runs; the end of 1 posts 2 and 3 as not finished, endedCount_ reaches 4 and
    // the run's end can follow.
    for (int index : unstarted_) {
        postTerminate(TTerminateInfo{index, false, false, {}});
        tasks_[index]->ended = true;
        endedCount_++;
    }
    unstarted_.clear();
}

void TCustomEncoder::postRunEndIfDone() {
    // The caller holds runMutex_. The flag lets the end go out once per run, though both Stop and
    // the last task's end come here; the count makes it follow the end of each task in the queue.
    if (runEndPosted_ || toStart_ > 0 || endedCount_ < TaskCount()) return;
    runEndPosted_ = true;
    postEvent(
        [](TCustomEncoder& self) {
            // Set first, so that the handler may clear the tasks and start the next run.
            self.allEnded_ = true;
            // Task index -1 marks the end of the whole run, after the ends of the single tasks.
            self.deliverTerminate(TTerminateInfo{-1, true, false, {}});
        },
        false);
}

void TCustomEncoder::postTerminate(const TTerminateInfo& info) {
    postEvent([info](TCustomEncoder& self) { self.deliverTerminate(info); }, false);
}

void TCustomEncoder::deliverTerminate(const TTerminateInfo& info) {
    TTerminateEvent handler;
    {
        std::lock_guard lock(terminateLock_);
        // The record and the handler are read under the lock so that ClearEvents cannot empty the
        // handler halfway. The copy stays callable even if the handler replaces or clears
        // OnTerminate.
        terminateInfo_ = info;
        handler = OnTerminate;
    }
    if (!handler) return;
    // Called without the lock: the handler may stop, clear or restart the run.
    try {
        handler(this, info);
    } catch (const std::exception& e) {
        FFLog(this, llError, std::string("Error occurs Terminate event: ") + e.what());
    } catch (...) {
        FFLog(this, llError, "Error occurs Terminate event");
    }
}

// Must be called without runMutex_, because a worker that is still ending takes it in taskEnded
// and the join would wait forever. Threads already joined or detached are passed over, so it may
// be called repeatedly.
void TCustomEncoder::joinThreads() {
    const auto self = std::this_thread::get_id();
    for (auto& entry : tasks_) {
        if (!entry->thread.joinable()) continue;
        // A handler running on a worker (no main thread to post to), or on
        // the encoder thread of its task, may stop or clear the run: that
        // worker ends by itself.
        if (entry->thread.get_id() == self ||
            TEncoderThread::CurrentOwner() == static_cast<const TCustomFFmpeg*>(entry->task.get()))
            entry->thread.detach();
        else
            entry->thread.join();
    }
}

void TCustomEncoder::Pause() {
    std::lock_guard lock(runMutex_);
    if (!working_ || paused_) return;
    for (auto& entry : tasks_)
        if (entry->started && !entry->ended) entry->task->Pause();
    // Tasks not started yet are not paused above; they look at this flag when they are claimed.
    paused_ = true;
}

void TCustomEncoder::Resume() {
    std::lock_guard lock(runMutex_);
    if (!working_ || !paused_) return;
    // Goes to the whole list, with no look at which tasks were paused; only paused_ decides
    // whether there is anything to resume.
    for (auto& entry : tasks_) entry->task->Resume();
    paused_ = false;
}

// Stops the running tasks and withdraws those not started. With wait false it returns while
// workers may still be ending, and whoever destroys the tasks has to join them first, as the
// destructor does.
void TCustomEncoder::Stop(bool wait) {
    bool runningHere;
    {
        std::lock_guard lock(runMutex_);
        if (!working_) return;
        stopping_ = true;
        // True when a handler calls Stop from inside a synchronous run, on the very thread that
        // would have to finish it.
        runningHere = !async_.load() && syncThread_ == std::this_thread::get_id();
        // The withdrawn tasks are listed and nextTask_ moves to the end, so a second Stop does not
        // list them again. With toStart_ at 0 no ending task starts another.
        for (int i = nextTask_; i < TaskCount(); ++i) unstarted_.push_back(i);
        nextTask_ = TaskCount();
        toStart_ = 0;
        for (auto& entry : tasks_)
            if (!entry->ended) entry->task->Stop();
        // Follows the stop requests: a paused task has to wake to notice them, and waking it first
        // would let it work on for a moment.
        for (auto& entry : tasks_) entry->task->Resume();
        paused_ = false;
        // With no task running, those never started end now; otherwise the
        // last running task's end brings theirs.
        postUnstartedEnds();
        postRunEndIfDone();
    }
    FlushMainThreadEvents();
    // A synchronous run on this very thread (a handler called Stop) cannot be
    // waited for: it ends when the handler returns.
    if (!wait || runningHere) return;
    // Workers never wait for the main thread, so joining them cannot hang.
    joinThreads();
    // On the main thread the ends of the stopped tasks and of the run are
    // delivered before returning (unless this is a handler inside that delivery).
    FlushMainThreadEvents();
}

// ----- events -------------------------------------------------------------------

void TCustomEncoder::fireAudioHook(TFFmpeg& task, AVFrame* frame, int64_t pts) {
    std::lock_guard lock(audioHookLock_);
    if (!OnAudioHook) return;
    const auto format = static_cast<AVSampleFormat>(frame->format);
    const int channels = frame->ch_layout.nb_channels;
    const int bytes = ff::av_get_bytes_per_sample(format);
    // For planar samples this is the size of one channel's plane, for packed samples that of the
    // whole block. 1024 samples of 16-bit stereo give 2048 bytes planar and 4096 packed; the
    // pointer passed on is the first plane.
    const int size = frame->nb_samples * bytes * (ff::av_sample_fmt_is_planar(format) ? 1 : channels);
    OnAudioHook(this, task.TaskIndex, pts, frame->extended_data[0], size, frame->sample_rate, channels, format);
}

// Runs on the calling task's thread under videoHookLock_, so hooks of parallel tasks take turns
// and can share hookInfo_. Only Update and StopHook come back to the task; if the handler throws,
// both keep the values runHook gave them.
void TCustomEncoder::fireVideoHook(TFFmpeg& task, bool output, THookInfo& info) {
    std::lock_guard lock(videoHookLock_);
    TVideoHookEvent& handler = output ? OnVideoOutputHook : OnVideoInputHook;
    if (!handler) return;
    hookInfo_ = info;
    handler(this, &hookInfo_);
    info.Update = hookInfo_.Update;
    info.StopHook = hookInfo_.StopHook;
}

// Asked by DoPreview before it converts, so that no bitmap is made when nobody takes it.
bool TCustomEncoder::wantsPreviewBitmap() {
    std::lock_guard lock(previewLock_);
    return static_cast<bool>(OnPreviewBitmap);
}

// Without TriggerEventInMainThread the handler runs here, under the lock and on the task's own
// bitmap. Otherwise the picture is copied to the slot and the event is queued. False means that
// there is no handler; a picture skipped because the slot is busy still gives true.
bool TCustomEncoder::firePreview(TFFmpeg& task, TBitmap& bitmap, int frameNumber, int64_t pts) {
    if (!TriggerEventInMainThread.load()) {
        std::lock_guard lock(previewLock_);
        if (!OnPreviewBitmap) return false;
        previewInfo_ = TPreviewInfo{task.TaskIndex, &bitmap, frameNumber, pts};
        OnPreviewBitmap(this, previewInfo_);
        return true;
    }
    {
        std::lock_guard lock(previewLock_);
        if (!OnPreviewBitmap) return false;
    }
    // The main thread gets its own copy of the picture; the task's bitmap is
    // overwritten by the next frame meanwhile.
    if (!task.TakePreviewSlot(bitmap)) return true;
    std::shared_ptr<TPreviewSlot> slot = task.PreviewSlot();
    // The info points to the slot's bitmap, and the captured slot keeps that bitmap alive until
    // the event has run, even if the task is removed before.
    postEvent([slot, info = TPreviewInfo{task.TaskIndex, &slot->Bitmap, frameNumber, pts}](TCustomEncoder& self) {
        TPreviewBitmapEvent handler;
        {
            std::lock_guard lock(self.previewLock_);
            self.previewInfo_ = info;
            handler = self.OnPreviewBitmap;
        }
        // Called without the lock, which workers take too: the handler may stop the run.
        try {
            if (handler) handler(&self, info);
        } catch (...) {
            // Released before the exception goes on, since a slot left busy would block the task's
            // later previews.
            slot->Release();
            throw;
        }
        slot->Release();
    });
    return true;
}

void TCustomEncoder::fireProgress(TFFmpeg& task, const TTranscodeProgress& p) {
    TProgressInfo info;
    info.TaskIndex = task.TaskIndex;
    info.FileIndex = p.FileIndex;
    info.FrameNumber = p.FrameNumber;
    info.FPS = p.FPS;
    info.Quality = p.Quality;
    info.BitRate = p.BitRate;
    info.CurrentSize = p.CurrentSize;
    info.CurrentDuration = p.CurrentDuration;
    info.TotalDuration = p.TotalDuration;
    info.Measuring = p.Measuring;
    info.MeasuredFirst = p.MeasuredFirst;
    // Without TriggerEventInMainThread the handler runs on the task's thread under progressLock_,
    // so parallel tasks report one at a time and a slow handler delays them. Otherwise a copy is
    // queued and the task goes on.
    if (!TriggerEventInMainThread.load()) {
        std::lock_guard lock(progressLock_);
        progressInfo_ = info;
        if (OnProgress) OnProgress(this, &progressInfo_);
        return;
    }
    postEvent([info](TCustomEncoder& self) {
        TProgressEvent handler;
        {
            std::lock_guard lock(self.progressLock_);
            self.progressInfo_ = info;
            handler = self.OnProgress;
        }
        // The handler gets a pointer to this local copy, because progressInfo_ may be overwritten
        // by another task's report once the lock is released.
        TProgressInfo record = info;
        if (handler) handler(&self, &record);
    });
}
