// The task object: construction, codec look-up, running, stop/pause, call-outs and progress reports.
#include "engine/ff_task_types.h"

#include "engine/ff_load.h"
#include "engine/ff_log.h"
#include "engine/ff_utils.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>

// Run hands this to TInterruptScope with the task as self, hence the untyped pointer. Both flags
// are atomic because Stop may come from another thread.
bool TCustomFFmpeg::stopInterruptCheck(void* self, void*) {
    auto* task = static_cast<TCustomFFmpeg*>(self);
    return task->stopRequested_.load() && !task->finishing_.load();
}

// maxFiles is forced into range rather than refused: 0 becomes 1 and 1000 becomes 512. The option
// callbacks below capture this, which holds because options_ is a member and the task can be
// neither copied nor moved.
TCustomFFmpeg::TCustomFFmpeg(int maxFiles)
    : SeparateDecoderThread(UsableCores() > 1), maxFiles_(std::clamp(maxFiles, 1, 512)) {
    options_.LogSender = this;
    // Collected at the time of the call, so it covers the inputs opened up to then, one entry per
    // video stream. The rates are passed on unchecked.
    options_.Host.InputVideoFrameRates = [this] {
        std::vector<AVRational> rates;
        for (const auto& ist : inputStreams_)
            if (ist->st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) rates.push_back(ist->st->r_frame_rate);
        return rates;
    };
    options_.Host.OutputCount = [this] { return OutputCount(); };
    options_.Host.AddVideoHook = [this](const std::vector<std::string>& arguments) {
        return frameHooks_.Add(arguments, this);
    };
    // New streams go to the output created last, so an output must exist first; with none, last is
    // -1 and the call throws. Types other than video and audio are treated as subtitles.
    options_.Host.NewStream = [this](AVMediaType type) {
        int last = OutputCount() - 1;
        if (last < 0) throw FFmpegException("At least one output file must be specified");
        if (type == AVMEDIA_TYPE_VIDEO)
            NewVideoStream(last);
        else if (type == AVMEDIA_TYPE_AUDIO)
            NewAudioStream(last);
        else
            NewSubtitleStream(last);
    };
}

// The stop request comes first so that a pause or a blocking open is given up before the files are
// closed. Nothing here joins the thread that called Run, so the owner must see Run return before
// destroying the task. closeAll must accept a second call, since Run has normally made the first.
TCustomFFmpeg::~TCustomFFmpeg() {
    Stop();
    closeAll();
}

void TCustomFFmpeg::SetOption(const std::string& name, const std::string& value) { options_.SetOption(name, value); }

// The task keeps ownership of the returned context; an index out of range gives null.
AVFormatContext* TCustomFFmpeg::InputContext(int index) const {
    return index >= 0 && index < InputCount() ? inputs_[index]->ctx.get() : nullptr;
}

AVFormatContext* TCustomFFmpeg::OutputContext(int index) const {
    return index >= 0 && index < OutputCount() ? outputs_[index]->ctx.get() : nullptr;
}

int64_t TCustomFFmpeg::OutputFrameCount(int outputIndex, int streamIndex) const {
    if (outputIndex < 0 || outputIndex >= OutputCount()) return 0;
    const auto& streams = outputs_[outputIndex]->streams;
    if (streamIndex < 0 || streamIndex >= static_cast<int>(streams.size())) return 0;
    // The output's list holds positions in the task-wide outputStreams_, not streams, so the
    // per-output index has to be translated through it.
    return outputStreams_[streams[streamIndex]]->frameNumber;
}

// Never returns. Under Run the exception ends in its catch block, which keeps the text for
// ErrorText().
void TCustomFFmpeg::fail(const std::string& text) {
    FFLog(this, llError, text);
    throw FFmpegException(text);
}

// Only the text travels in the exception; the reason appears in the log but not in ErrorText().
void TCustomFFmpeg::fail(const std::string& text, const std::string& reason) {
    FFLog(this, llError, text);
    FFLog(this, llError, reason);
    throw FFmpegException(text);
}

// *codec is cleared first and set only at the very end, so a caller that gets false also finds
// null there.
bool TCustomFFmpeg::FindCodec(const std::string& name, bool encoder, AVMediaType type, const AVCodec** codec) {
    *codec = nullptr;
    if (name.empty()) return true;
    const char* kind = encoder ? "encoder" : "decoder";
    const AVCodec* found =
        encoder ? ff::avcodec_find_encoder_by_name(name.c_str()) : ff::avcodec_find_decoder_by_name(name.c_str());
    if (!found) {
        lastError_ = FormatText("Unknown %s '%s'", kind, name.c_str());
        return false;
    }
    // Names are unique across media types, so an audio encoder's name given for video is found and
    // has to be refused here.
    if (found->type != type) {
        lastError_ = FormatText("Invalid %s type '%s'", kind, name.c_str());
        return false;
    }
    if (found->capabilities & AV_CODEC_CAP_EXPERIMENTAL) {
        AVCodecContext* defaults = options_.CodecDefaults(type);
        int strict = defaults ? defaults->strict_std_compliance : FF_COMPLIANCE_NORMAL;
        // Lower values are more lenient. The normal level is above the experimental one and
        // refuses the codec; only a level set down to experimental or below lets it through.
        if (strict > FF_COMPLIANCE_EXPERIMENTAL) {
            std::string text = FormatText(
                "%s '%s' is experimental and might produce bad results.\r\n"
                "Add '-strict experimental' if you want to use it.",
                kind, name.c_str());
            const AVCodec* other = encoder ? ff::avcodec_find_encoder(found->id) : ff::avcodec_find_decoder(found->id);
            // The library's default for the same codec id is worth suggesting only when it is not
            // experimental too.
            if (other && !(other->capabilities & AV_CODEC_CAP_EXPERIMENTAL))
                text += FormatText("\r\nOr use the non experimental %s '%s'.", kind, other->name);
            lastError_ = text;
            return false;
        }
    }
    *codec = found;
    return true;
}

bool TCustomFFmpeg::Run() {
    // The exchange tests and sets in one step, so of two simultaneous calls only one goes on. The
    // refused call returns without closing anything or calling DoTerminate.
    if (started_.exchange(true)) {
        lastError_ = "The task has already run";
        return false;
    }
    running_ = true;
    try {
        // Thrown inside the try so that a task without files still goes through the error record,
        // closeAll and the terminate call-out.
        if (outputs_.empty()) throw FFmpegException("At least one output file must be specified");
        if (inputs_.empty()) throw FFmpegException("At least one input file must be specified");
        {
            // Blocking reads of this thread end when the task is stopped.
            TInterruptScope stopScope(&TCustomFFmpeg::stopInterruptCheck, this);
            transcodeInit();
            if (DirectJoin && joinMode_)
                copyJoinLoop();
            else
                transcodeLoop();
        }
        // What was converted up to a stop is still written out properly.
        transcodeFinish();
        // A stopped task is neither finished nor failed: Run returns false while ErrorOccurred()
        // stays false.
        if (!stopRequested_) finished_ = true;
    } catch (const std::exception& e) {
        FFLog(this, llQuiet, e.what());
        errorOccurred_ = true;
        errorText_ = e.what();
        finished_ = false;
    }
    // The order matters to listeners: when DoTerminate runs, the files are closed and Running()
    // and Terminated() already show the end state.
    closeAll();
    running_ = false;
    terminated_ = true;
    DoTerminate();
    return finished_;
}

void TCustomFFmpeg::Stop() {
    // The gate receives the stop flag itself, so that the request also releases a thread held in a
    // pause.
    pauseGate_.Stop(stopRequested_);
    ioStartTime_ = NoTimeValue; // a blocking open of the set-up is abandoned
}

void TCustomFFmpeg::DoAudioHook(AVFrame* frame, int64_t pts) {
    if (OnAudioHook) OnAudioHook(*this, frame, pts);
}

bool TCustomFFmpeg::DoVideoInputHook(AVFrame* frame, int frameNumber, int64_t pts) {
    // Without a listener the answer is true, since false would switch the hook off for the rest of
    // the task.
    return OnVideoInputHook ? OnVideoInputHook(*this, frame, frameNumber, pts) : true;
}

bool TCustomFFmpeg::DoVideoOutputHook(AVFrame* frame, int frameNumber, int64_t pts) {
    return OnVideoOutputHook ? OnVideoOutputHook(*this, frame, frameNumber, pts) : true;
}

void TCustomFFmpeg::DoPreview(const AVFrame* frame, int frameNumber, int64_t pts) {
    if (OnPreview) OnPreview(*this, frame, frameNumber, pts);
}

void TCustomFFmpeg::DoTerminate() {
    // Run still reads finished_ after this call, so the listener must not destroy the task.
    if (OnTerminate) OnTerminate(*this);
}

// Builds one report from the first output's size and the streams' end times, then passes it to the
// listener or the log. A final report is built even when nobody listens.
void TCustomFFmpeg::DoProgress(bool final) {
    const TFFmpegOptions& o = options_;
    if (!OnProgress && o.Verbose <= 0 && !final) return;
    if (outputs_.empty()) return;
    TTranscodeProgress p;
    p.Final = final;
    p.FileIndex = final ? -1 : currentFileIndex_;
    p.TotalDuration = totalDuration_;
    p.MeasuredFirst = loudnessMeasured_;

    AVFormatContext* oc = outputs_[0]->ctx.get();
    int64_t totalSize = 0;
    double outTime = 1e10;
    {
        // The encoder threads write while the report is made.
        std::lock_guard lock(muxMutex_);
        if (oc->pb) {
            totalSize = ff::avio_size(oc->pb);
            // Outputs that cannot tell their size, such as pipes, return a negative value; the
            // current write position then stands in for it.
            if (totalSize <= 0) totalSize = ff::avio_seek(oc->pb, 0, SEEK_CUR);
            if (totalSize < 0) totalSize = 0;
        }
        // The stream that is furthest behind sets the time, as the output is complete only up to
        // there. Streams with nothing written yet are left out.
        for (const auto& ost : outputStreams_)
            if (ost->endTime > 0 && ost->endTime < outTime) outTime = ost->endTime;
    }
    if (outTime >= 1e10) outTime = 0;
    // The lower bound keeps the bit rate division away from zero. 1250000 bytes over 10 s give
    // 10000000 / 10 / 1000 = 1000 kbit/s.
    if (outTime < 0.01) outTime = 0.01;
    double bitrate = totalSize * 8 / outTime / 1000.0;

    std::string text;
    bool firstVideo = true;
    for (const auto& ost : outputStreams_) {
        if (ost->type != AVMEDIA_TYPE_VIDEO || ost->copy) continue;
        // The encoder's quality is scaled by FF_QP2LAMBDA, which is 118, so a stored 2714 shows as
        // q=23.
        float q = ost->lastQuality / float(FF_QP2LAMBDA);
        if (firstVideo) {
            firstVideo = false;
            p.FrameNumber = static_cast<int>(ost->frameNumber);
            // Before the first encoded picture there is nothing useful to show, so the report is
            // dropped; the duplicate and drop mark survives for the next one.
            if (p.FrameNumber < 1 && !final) return;
            double elapsed = (ff::av_gettime() - loopStartTime_) / 1e6;
            // In the first second the rate would jump about, so it stays 0. After that it is
            // rounded: 300 pictures in 12 s give 25.
            p.FPS = elapsed > 1.0 ? static_cast<int>(p.FrameNumber / elapsed + 0.5) : 0;
            p.Quality = q;
            text += FormatText("frame=%5d fps=%3d q=%3.1f ", p.FrameNumber, p.FPS, q);
            if (final) text += "L";
        } else {
            text += FormatText("q=%2.1f ", q);
        }
    }
    text += FormatText("size=%8.0fkB time=%0.2f bitrate=%6.1fkbits/s", totalSize / 1024.0, outTime, bitrate);
    if (dupFrames_ || dropFrames_) text += FormatText(" dup=%d drop=%d", dupFrames_, dropFrames_);
    p.BitRate = float(bitrate);
    p.CurrentSize = totalSize;
    p.CurrentDuration = std::llround(outTime * 1e6);
    p.Text = text;

    if (OnProgress) {
        OnProgress(*this, p);
        // With a listener the line is logged only when frames were duplicated or dropped since the
        // last report, which keeps the log short.
        if (dupOrDropSinceReport_) FFLog(this, llVerbose, text);
    } else if (o.Verbose >= 0) {
        FFLog(this, llVerbose, text);
    }
    dupOrDropSinceReport_ = false;

    if (final && o.Verbose >= 0) {
        double sum = double(videoSize_ + audioSize_ + subtitleSize_ + extraSize_);
        // The share the container adds to the stream data: 1020000 bytes written for 1000000 bytes
        // of streams make 2 %. An empty output gives 0 instead of a division by zero.
        double overhead = sum > 0 ? (totalSize - sum) * 100.0 / sum : 0.0;
        FFLogFmt(this, llVerbose, "video:%1.0fkB audio:%1.0fkB global headers:%1.0fkB muxing overhead %f%%\r\n",
                 videoSize_ / 1024.0, audioSize_ / 1024.0, extraSize_ / 1024.0, overhead);
    }
}
