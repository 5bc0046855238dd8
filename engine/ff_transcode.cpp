// The packet loop: input choice, reading, timestamp fixes, decoding, flushing, the trailer and closing.
#include "engine/ff_task_types.h"

#include "engine/ff_load.h"
#include "engine/ff_log.h"
#include "engine/ff_utils.h"
#include "engine/stage_timeline.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstring>

// Output time of a stream in seconds: what was handed to its encoder, or
// what was written for a copy.
static double outputClock(const TCustomFFmpeg::TOutputStream& ost) {
    if (ost.copy || !ost.enc) return ost.endTime;
    int64_t sent = ost.syncOpts;
    if (ost.fifo) sent += ff::av_audio_fifo_size(ost.fifo.get());
    return sent * av_q2d(ost.enc->time_base);
}

bool TCustomFFmpeg::inputStreamUsed(const TInputStream& ist) const { return !ist.outputs.empty(); }

void TCustomFFmpeg::transcodeLoop() {
    const TFFmpegOptions& o = options_;
    loopStartTime_ = ff::av_gettime();
    lastReportTime_ = loopStartTime_;
    timeline::NameThread("task");
    PacketPtr pkt = MakePacket();
    if (!pkt) fail("Could not allocate packet");
    joinInput_ = 0;

    while (!stopRequested_) {
        if (!pauseGate_.Wait(stopRequested_)) break;
        bool limitReached = false;
        const int fileIndex = laggingInputFile(limitReached);
        if (fileIndex < 0) {
            if (pollInputsWithoutData(limitReached)) continue;
            break;
        }
        if (fileSizeLimitReached()) break;

        currentFileIndex_ = fileIndex;
        TInputFile& in = *inputs_[fileIndex];
        const TReadResult read = readInputPacket(in, fileIndex, pkt.get());
        if (read == rrEnd) break;
        if (read == rrRetry) continue;
        if (o.DoPacketDump) dumpPacket(in, pkt.get());

        TInputStream* ist = packetStream(in, pkt.get());
        if (ist) fixTimestampDiscontinuity(in, *ist, pkt.get());
        if (!ist || pastRecordingTime(*ist, pkt.get())) {
            ff::av_packet_unref(pkt.get());
            continue;
        }
        processPacket(*ist, pkt.get());
        ff::av_packet_unref(pkt.get());
        reportProgressWhenDue();
    }
}

// The input whose output lags most (or, with "isync", whose input is
// furthest behind); -1 when none can be read or a stream reached its frame
// limit (limitReached).
int TCustomFFmpeg::laggingInputFile(bool& limitReached) const {
    const TFFmpegOptions& o = options_;
    int fileIndex = -1;
    double optsMin = 1e300, iptsMin = 1e300;
    for (const auto& ostPtr : outputStreams_) {
        const TOutputStream& ost = *ostPtr;
        const TInputStream& ist = *inputStreams_[ost.source];
        const TInputFile& in = *inputs_[ist.fileIndex];
        if (joinMode_ && ist.fileIndex != joinInput_) continue;
        if (ist.pastRecordingTime || in.noData) continue;
        if (!in.eof) {
            double opts = outputClock(ost);
            double ipts = double(ist.pts);
            if (ipts < iptsMin) {
                iptsMin = ipts;
                if (o.InputSync) fileIndex = ist.fileIndex;
            }
            if (opts < optsMin) {
                optsMin = opts;
                if (!o.InputSync) fileIndex = ist.fileIndex;
            }
        }
        if (ost.frameNumber >= ost.maxFrames) {
            limitReached = true;
            return -1;
        }
    }
    return fileIndex;
}

// Nothing to read: inputs that had no data are polled again after a short
// wait (true), else the loop ends (false).
bool TCustomFFmpeg::pollInputsWithoutData(bool limitReached) {
    bool waiting = false;
    for (auto& in : inputs_) waiting = waiting || in->noData;
    if (limitReached || !waiting || joinMode_) return false;
    for (auto& in : inputs_) in->noData = false;
    ff::av_usleep(10000);
    return true;
}

// "fs": the first output has reached its size limit.
bool TCustomFFmpeg::fileSizeLimitReached() const {
    if (options_.LimitFileSize <= 0) return false;
    std::lock_guard lock(muxMutex_);
    AVIOContext* pb = outputs_[0]->ctx->pb;
    return pb && ff::avio_seek(pb, 0, SEEK_CUR) >= options_.LimitFileSize;
}

// Reads the next packet of an input. At its end the loop ends, or goes on
// with the other inputs (in join mode with the next one).
TCustomFFmpeg::TReadResult TCustomFFmpeg::readInputPacket(TInputFile& in, int fileIndex, AVPacket* pkt) {
    const TFFmpegOptions& o = options_;
    int ret;
    {
        timeline::TSpan span(timeline::TStage::Read);
        ret = ff::av_read_frame(in.ctx.get(), pkt);
    }
    if (ret == AVERROR(EAGAIN)) {
        in.noData = true;
        return rrRetry;
    }
    if (ret >= 0) return rrPacket;
    in.eof = true;
    if (stopRequested_) return rrEnd;
    if (o.Shortest && !joinMode_) return rrEnd;
    if (joinMode_) {
        if (fileIndex + 1 < InputCount()) {
            switchJoinInput();
            return rrRetry;
        }
        return rrEnd;
    }
    return rrRetry;
}

// "dump" (and "hex"): the packet's fields in the log.
void TCustomFFmpeg::dumpPacket(const TInputFile& in, const AVPacket* pkt) {
    AVStream* st = pkt->stream_index < int(in.ctx->nb_streams) ? in.ctx->streams[pkt->stream_index] : nullptr;
    double tb = st ? av_q2d(st->time_base) : 0;
    std::string text = FormatText("stream #%d:\n  keyframe=%d\n  duration=%0.3f\n  dts=%0.3f\n  pts=%0.3f\n  size=%d",
                                  pkt->stream_index, (pkt->flags & AV_PKT_FLAG_KEY) ? 1 : 0, pkt->duration * tb,
                                  pkt->dts == AV_NOPTS_VALUE ? -1.0 : pkt->dts * tb,
                                  pkt->pts == AV_NOPTS_VALUE ? -1.0 : pkt->pts * tb, pkt->size);
    if (options_.DoHexDump)
        for (int i = 0; i < pkt->size; i += 16) {
            text += FormatText("\n%08x ", i);
            for (int j = i; j < std::min(pkt->size, i + 16); ++j) text += FormatText(" %02x", pkt->data[j]);
        }
    FFLog(this, llInfo, text);
}

// The input stream a packet belongs to, with the file's timestamp offset and
// the stream's scale applied; null for streams added later or not used.
TCustomFFmpeg::TInputStream* TCustomFFmpeg::packetStream(const TInputFile& in, AVPacket* pkt) {
    if (pkt->stream_index >= in.streamCount) return nullptr;
    TInputStream& ist = *inputStreams_[in.firstStream + pkt->stream_index];
    if (ist.discard || !inputStreamUsed(ist)) return nullptr;
    const AVRational tb = ist.st->time_base;
    const int64_t offset = ff::av_rescale_q(in.tsOffset, AV_TIME_BASE_Q, tb);
    if (pkt->dts != AV_NOPTS_VALUE) pkt->dts += offset;
    if (pkt->pts != AV_NOPTS_VALUE) pkt->pts += offset;
    if (auto it = in.tsScale.find(pkt->stream_index); it != in.tsScale.end()) {
        if (pkt->dts != AV_NOPTS_VALUE) pkt->dts = std::llround(pkt->dts * it->second);
        if (pkt->pts != AV_NOPTS_VALUE) pkt->pts = std::llround(pkt->pts * it->second);
    }
    return &ist;
}

// A jump in the timestamps of a format that allows them moves the file's
// offset so that the output runs on. Formats without such jumps take a
// forward jump longer than the whole file (and than the jump threshold) as
// damage: that packet's times are dropped and the decoder's own guess
// stands, or a single damaged time stamp would stretch the output to its
// value (hours of repeated pictures from a clip of seconds).
void TCustomFFmpeg::fixTimestampDiscontinuity(TInputFile& in, const TInputStream& ist, AVPacket* pkt) {
    const TFFmpegOptions& o = options_;
    if (pkt->dts == AV_NOPTS_VALUE || o.CopyTs) return;
    const AVRational tb = ist.st->time_base;
    int64_t pktDts = ff::av_rescale_q(pkt->dts, tb, AV_TIME_BASE_Q);
    const int64_t threshold = int64_t(double(o.DtsDeltaThreshold) * AV_TIME_BASE);
    if (!(in.ctx->iformat->flags & AVFMT_TS_DISCONT)) {
        const int64_t length = in.ctx->duration;
        if (length <= 0) return;
        // A stream's first packet is measured from the file's start.
        const int64_t start = in.ctx->start_time != AV_NOPTS_VALUE ? in.ctx->start_time : 0;
        const int64_t delta = ist.nextDts == NoTimeValue ? pktDts - in.tsOffset - start : pktDts - ist.nextDts;
        if (delta <= std::max(threshold, length)) return;
        FFLogFmt(this, llWarning, "Input stream #%d.%d: a time stamp %.3f s off in a file of %.3f s is taken as damage",
                 ist.fileIndex, ist.streamIndex, double(delta) / AV_TIME_BASE, double(length) / AV_TIME_BASE);
        pkt->dts = pkt->pts = AV_NOPTS_VALUE;
        return;
    }
    if (ist.nextDts == NoTimeValue) return;
    const int64_t delta = pktDts - ist.nextDts;
    if (std::llabs(delta) > threshold || pktDts + 1 < ist.pts) {
        in.tsOffset -= delta;
        int64_t d = ff::av_rescale_q(delta, AV_TIME_BASE_Q, tb);
        pkt->dts -= d;
        if (pkt->pts != AV_NOPTS_VALUE) pkt->pts -= d;
        if (o.Verbose > 2)
            FFLogFmt(this, llVerbose, "timestamp discontinuity %" PRId64 ", new offset= %" PRId64, delta, in.tsOffset);
    }
}

// "t": a packet at or after the end of the recording ends its stream.
bool TCustomFFmpeg::pastRecordingTime(TInputStream& ist, const AVPacket* pkt) {
    int64_t when = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    if (recordingTime_ != TFFmpegOptions::NoRecordingLimit && when != AV_NOPTS_VALUE &&
        ff::av_compare_ts(when, ist.st->time_base, recordingTime_ + outputStartTime_, AV_TIME_BASE_Q) >= 0) {
        ist.pastRecordingTime = true;
        return true;
    }
    return false;
}

void TCustomFFmpeg::reportProgressWhenDue() {
    int64_t now = ff::av_gettime();
    if (now - lastReportTime_ >= ProgressIntervalUs) {
        lastReportTime_ = now;
        DoProgress(false);
    }
}

void TCustomFFmpeg::transcodeFinish() {
    // Flush what the decoders still hold (not after a stop: nothing more is
    // wanted), then the encoders; write trailers.
    finishing_ = true;
    if (!stopRequested_)
        for (auto& ist : inputStreams_)
            if (ist->decodingNeeded && ist->decoderOpened && !ist->flushed && inputStreamUsed(*ist))
                flushInputStream(*ist);
    // The decoders have given everything: their threads and picture pools go
    // now, while the encoder threads code the last pictures (handed-out
    // pictures keep their buffers).
    closeDecoders();
    finishEncoderThreads(false);
    flushEncoders(true);
    finishOutputs();
    if (!stopRequested_ && !joinMode_) noteEarlyInputEnds();
    DoProgress(true);
}

namespace {

// Seconds with one decimal, a whole number without one: "9.9", "20".
std::string secondsText(int64_t us) {
    std::string text = FormatText("%.1f", double(us) / AV_TIME_BASE);
    if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0) text.resize(text.size() - 2);
    return text;
}

} // namespace

// An input that was read to its end well before the length its header
// states (a download cut short) is converted as far as it goes; the log
// and SourceEndNote() say where it ended.
void TCustomFFmpeg::noteEarlyInputEnds() {
    for (const auto& in : inputs_) {
        if (!in->eof || in->duration <= 0) continue;
        int64_t reached = NoTimeValue;
        for (int i = 0; i < in->streamCount; ++i) {
            const TInputStream& ist = *inputStreams_[in->firstStream + i];
            if (inputStreamUsed(ist) && ist.nextDts != NoTimeValue) reached = std::max(reached, ist.nextDts);
        }
        if (reached == NoTimeValue) continue;
        const int64_t start = in->ctx->start_time != AV_NOPTS_VALUE ? in->ctx->start_time : 0;
        const int64_t ended = std::max<int64_t>(reached - in->tsOffset - start, 0);
        // Stated lengths are rounded, or end with the longest stream.
        if (in->duration - ended <= std::max<int64_t>(AV_TIME_BASE / 2, in->duration / 50)) continue;
        sourceEndNote_ = "the source ended at " + secondsText(ended) + " s of " + secondsText(in->duration) + " s";
        FFLogFmt(this, llWarning, "%s: %s", in->fileName.c_str(), sourceEndNote_.c_str());
    }
}

void TCustomFFmpeg::switchJoinInput() {
    const int previous = joinInput_;
    for (int i = 0; i < inputs_[previous]->streamCount; ++i) {
        TInputStream& ist = *inputStreams_[inputs_[previous]->firstStream + i];
        if (ist.decodingNeeded && ist.decoderOpened && !ist.flushed) flushInputStream(ist);
        if (ist.decoderOpened) ff::avcodec_flush_buffers(ist.dec.get());
    }
    // The next input continues where the output stands.
    drainEncoderThreads();
    double end = 0;
    for (const auto& ost : outputStreams_) end = std::max(end, std::max(outputClock(*ost), ost->endTime));
    const int next = previous + 1;
    inputs_[next]->joinStart = std::llround(end * AV_TIME_BASE);
    inputs_[next]->tsOffset += inputs_[next]->joinStart + outputStartTime_;
    for (auto& ist : inputStreams_) ist->outputs.clear();
    for (size_t k = 0; k < outputStreams_.size(); ++k) {
        TOutputStream& ost = *outputStreams_[k];
        ost.source = ost.sync = ost.sourceByInput[next];
        inputStreams_[ost.source]->outputs.push_back(static_cast<int>(k));
    }
    joinInput_ = next;
}

void TCustomFFmpeg::processPacket(TInputStream& ist, AVPacket* pkt) {
    const TFFmpegOptions& o = options_;
    const AVRational tb = ist.st->time_base;
    if (pkt->dts != AV_NOPTS_VALUE) {
        int64_t dts = ff::av_rescale_q(pkt->dts, tb, AV_TIME_BASE_Q);
        int64_t duration = pkt->duration > 0 ? ff::av_rescale_q(pkt->duration, tb, AV_TIME_BASE_Q) : 0;
        ist.nextDts = dts + duration;
        if (!ist.decodingNeeded) ist.pts = dts;
    } else if (!ist.decodingNeeded && ist.nextDts != NoTimeValue) {
        ist.pts = ist.nextDts;
    }

    if (ist.decodingNeeded) decodeAndOutput(ist, pkt);

    bool anyCopy = false;
    for (int k : ist.outputs) anyCopy = anyCopy || outputStreams_[k]->copy;
    if (!anyCopy) return;
    if (o.RateEmulation) {
        int64_t due = ist.pts - (ff::av_gettime() - loopStartTime_);
        if (due > 0) ff::av_usleep(static_cast<unsigned>(std::min<int64_t>(due, 1000000)));
    }
    for (int k : ist.outputs) {
        TOutputStream& ost = *outputStreams_[k];
        if (ost.copy) copyPacket(ist, ost, pkt);
    }
}

void TCustomFFmpeg::decodeError(const TInputStream& ist) {
    const TFFmpegOptions& o = options_;
    std::string text = FormatText("Error while decoding stream #%d.%d (%s)", ist.fileIndex, ist.streamIndex,
                                  MediaTypeName(ist.st->codecpar->codec_type).c_str());
    if (o.ExitOnError) fail(text);
    if (o.Verbose >= 0) FFLog(this, llVerbose, text);
}

void TCustomFFmpeg::decodeAndOutput(TInputStream& ist, AVPacket* pkt) {
    const TFFmpegOptions& o = options_;
    AVCodecContext* dec = ist.dec.get();
    if (ist.decoderThread) {
        decodeOnThread(ist, pkt);
        return;
    }

    if (dec->codec_type == AVMEDIA_TYPE_SUBTITLE) {
        if (!pkt) return;
        Subtitle sub;
        int got = 0;
        int ret = ff::avcodec_decode_subtitle2(dec, sub.Get(), &got, pkt);
        if (ret < 0) {
            decodeError(ist);
            return;
        }
        if (got) outputSubtitle(ist, *sub.Get());
        return;
    }

    int ret;
    {
        timeline::TSpan span(timeline::TStage::Decode);
        ret = ff::avcodec_send_packet(dec, pkt);
    }
    if (ret < 0 && ret != AVERROR_EOF && ret != AVERROR(EAGAIN)) {
        decodeError(ist);
        return;
    }
    int frames = 0;
    while (true) {
        {
            timeline::TSpan span(timeline::TStage::Decode);
            ret = ff::avcodec_receive_frame(dec, ist.frame.get());
        }
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) break;
        if (ret < 0) {
            decodeError(ist);
            break;
        }
        ++frames;
        if (pkt && frames == 2 && dec->codec_type == AVMEDIA_TYPE_AUDIO &&
            (o.Verbose > 1 || (o.Verbose == 1 && !ist.multiFrameWarned))) {
            FFLogFmt(this, llError, "Multiple frames in a packet from stream %d", ist.streamIndex);
            ist.multiFrameWarned = true;
        }
        ist.decoderFrameRate = dec->framerate;
        try {
            outputDecodedFrame(ist, ist.frame.get());
        } catch (...) {
            ff::av_frame_unref(ist.frame.get());
            throw;
        }
        ff::av_frame_unref(ist.frame.get());
        if (stopRequested_ && pkt) break;
    }
}

// The packet goes to the decoder's thread; meanwhile the pictures of the
// packet DecoderThreadLag packets before it are output (all of them when
// draining).
void TCustomFFmpeg::decodeOnThread(TInputStream& ist, AVPacket* pkt) {
    TDecoderThread& thread = *ist.decoderThread;
    thread.Submit(pkt);
    const size_t inFlight = pkt ? DecoderThreadLag : 0;
    while (thread.Pending() > inFlight) {
        TDecoderThread::TResult result = [&] {
            timeline::TSpan span(timeline::TStage::WaitDecoder);
            return thread.Take();
        }();
        if (result.sendFailed) {
            decodeError(ist);
            continue;
        }
        ist.decoderFrameRate = result.frameRate;
        for (FramePtr& picture : result.pictures) {
            outputDecodedFrame(ist, picture.get());
            picture.reset();
            if (stopRequested_ && pkt) break;
        }
        if (result.receiveFailed) decodeError(ist);
    }
}

void TCustomFFmpeg::flushInputStream(TInputStream& ist) {
    ist.flushed = true;
    decodeAndOutput(ist, nullptr);
    // The normalisers give out the sound they hold (made again should more follow).
    for (int k : ist.outputs) drainNormalized(ist, *outputStreams_[k], true);
    // Drain the filter graphs this stream feeds; they are rebuilt if more
    // pictures arrive (joined inputs).
    for (int k : ist.outputs) {
        TOutputStream& ost = *outputStreams_[k];
        if (!ost.graph || !ost.bufferSrc) continue;
        if (ff::av_buffersrc_add_frame_flags(ost.bufferSrc, nullptr, 0) >= 0) {
            AVRational sinkTb = ff::av_buffersink_get_time_base(ost.bufferSink);
            while (ff::av_buffersink_get_frame(ost.bufferSink, ost.filtered.get()) >= 0) {
                int64_t outPts = ost.filtered->pts != AV_NOPTS_VALUE
                                     ? ff::av_rescale_q(ost.filtered->pts, sinkTb, AV_TIME_BASE_Q)
                                     : ist.pts;
                videoOut(ist, ost, ost.filtered.get(), outPts);
                ff::av_frame_unref(ost.filtered.get());
            }
        }
        ost.graphWidth = ost.graphHeight = 0;
        ost.graphFormat = -1;
    }
    // At a constant frame rate the last picture lasts as long as it was shown
    // in the input, so the pictures of a part end where its sound ends.
    if (ist.dec->codec_type == AVMEDIA_TYPE_VIDEO) fillVideoEnd(ist);
    // A decoder drained to its end starts afresh should packets follow.
    if (ist.decoderOpened) ff::avcodec_flush_buffers(ist.dec.get());
}

void TCustomFFmpeg::finishOutputs() {
    for (size_t i = 0; i < outputs_.size(); ++i) {
        TOutputFile& of = *outputs_[i];
        if (!of.headerWritten || of.trailerWritten) continue;
        of.trailerWritten = true;
        int ret = ff::av_write_trailer(of.ctx.get());
        if (ret < 0) fail(::ErrorText("av_write_trailer()", ret));
        // A source with nothing decodable (a damaged or cut file) gives a
        // file without a single picture or sound: that is no conversion.
        if (of.packetsWritten == 0 && !stopRequested_)
            fail(FormatText("Output file #%d is empty, nothing was encoded", static_cast<int>(i)));
    }
}

void TCustomFFmpeg::closeDecoders() {
    TCodecLock lock(CodecMutex());
    for (auto& ist : inputStreams_) {
        ist->decoderThread.reset();
        ist->dec.reset();
        ist->decoderOpened = false;
    }
}

void TCustomFFmpeg::closeAll() {
    finishEncoderThreads(true); // after a failure: what still waits is not wanted
    for (auto& ost : outputStreams_) retireUnfedEncoder(*ost);
    {
        TCodecLock lock(CodecMutex());
        for (auto& ost : outputStreams_) {
            if (ost->enc) ost->enc->stats_in = nullptr;
            ost->enc.reset();
            ost->encoderOpened = false;
        }
    }
    closeDecoders();
    for (auto& ost : outputStreams_) {
        ost->graph.reset();
        ost->bufferSrc = ost->bufferSink = nullptr;
        ost->sws.reset();
        ost->swr.reset();
        ost->fifo.reset();
        ost->bsfs.clear();
        ost->passLog.reset();
    }
    vstatsFile_.reset();
    if (started_) {
        // The files are closed once the task has run; the records stay for
        // the counters.
        for (auto& of : outputs_) of->ctx.reset();
        for (auto& in : inputs_) in->ctx.reset();
    }
}
