// The packet loop: input choice, reading, timestamp fixes, decoding, audio
// and video output with synchronisation, stream copy, bitstream filters,
// interleaved writing, flushing, the trailer and closing.
#include "ff_task_types.h"

#include "ff_load.h"
#include "ff_log.h"
#include "ff_utils.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstring>

namespace {

constexpr int64_t PreviewInterval = 100000; // µs between preview pictures

template <typename T> void scaleSamples(uint8_t* data, size_t count, int volume, T low, T high) {
    T* p = reinterpret_cast<T*>(data);
    for (size_t i = 0; i < count; ++i) {
        int64_t v = (int64_t(p[i]) * volume + 128) >> 8;
        p[i] = static_cast<T>(std::clamp<int64_t>(v, low, high));
    }
}

// The volume change of decoded samples: 16-bit samples s become
// (s * volume + 128) >> 8 limited to the sample range; other formats scale
// by volume / 256 the same way.
void applyVolume(AVFrame* frame, int volume) {
    const auto fmt = static_cast<AVSampleFormat>(frame->format);
    const bool planar = ff::av_sample_fmt_is_planar(fmt);
    const int channels = frame->ch_layout.nb_channels;
    const int planes = planar ? channels : 1;
    const size_t count = size_t(frame->nb_samples) * (planar ? 1 : channels);
    const float factor = volume / 256.0f;
    for (int p = 0; p < planes; ++p) {
        uint8_t* data = frame->extended_data[p];
        switch (ff::av_get_packed_sample_fmt(fmt)) {
        case AV_SAMPLE_FMT_S16: scaleSamples<int16_t>(data, count, volume, INT16_MIN, INT16_MAX); break;
        case AV_SAMPLE_FMT_S32: scaleSamples<int32_t>(data, count, volume, INT32_MIN, INT32_MAX); break;
        case AV_SAMPLE_FMT_U8: {
            for (size_t i = 0; i < count; ++i) {
                int v = (((int(data[i]) - 128) * volume + 128) >> 8) + 128;
                data[i] = static_cast<uint8_t>(std::clamp(v, 0, 255));
            }
            break;
        }
        case AV_SAMPLE_FMT_FLT: {
            auto* f = reinterpret_cast<float*>(data);
            for (size_t i = 0; i < count; ++i) f[i] *= factor;
            break;
        }
        case AV_SAMPLE_FMT_DBL: {
            auto* d = reinterpret_cast<double*>(data);
            for (size_t i = 0; i < count; ++i) d[i] *= factor;
            break;
        }
        default: break;
        }
    }
}

// Per-plane pointers into a sample buffer, starting at a sample offset.
void planePointers(std::vector<uint8_t*>& out, uint8_t** data, AVSampleFormat fmt, int channels, int offset) {
    const bool planar = ff::av_sample_fmt_is_planar(fmt);
    const int bps = ff::av_get_bytes_per_sample(fmt);
    const int planes = planar ? channels : 1;
    out.resize(planes);
    for (int p = 0; p < planes; ++p) out[p] = data[p] + size_t(offset) * bps * (planar ? 1 : channels);
}

} // namespace

AVFrame* TFrameRing::Get(int format, int width, int height) {
    constexpr size_t MaxFrames = 16;
    auto fits = [&](const AVFrame* f) {
        return f->buf[0] && f->format == format && f->width == width && f->height == height;
    };
    for (size_t k = 0; k < frames_.size(); ++k) {
        size_t i = (next_ + k) % frames_.size();
        AVFrame* f = frames_[i].get();
        if (fits(f) && ff::av_frame_is_writable(f)) {
            next_ = i + 1;
            return f;
        }
    }
    AVFrame* f = nullptr;
    if (frames_.size() < MaxFrames) {
        FramePtr fresh = MakeFrame();
        if (!fresh) return nullptr;
        f = fresh.get();
        frames_.push_back(std::move(fresh));
        next_ = frames_.size();
    } else {
        // Every buffer is still held: replace the oldest one.
        size_t i = next_ % frames_.size();
        f = frames_[i].get();
        next_ = i + 1;
    }
    ff::av_frame_unref(f);
    f->format = format;
    f->width = width;
    f->height = height;
    return ff::av_frame_get_buffer(f, 0) >= 0 ? f : nullptr;
}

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
    PacketPtr pkt = MakePacket();
    if (!pkt) fail("Could not allocate packet");
    joinInput_ = 0;

    while (!stopRequested_) {
        if (!pauseGate_.Wait(stopRequested_)) break;

        // 1. the input whose output lags most
        int fileIndex = -1;
        double optsMin = 1e300, iptsMin = 1e300;
        bool limitReached = false;
        for (auto& ostPtr : outputStreams_) {
            TOutputStream& ost = *ostPtr;
            TInputStream& ist = *inputStreams_[ost.source];
            TInputFile& in = *inputs_[ist.fileIndex];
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
                fileIndex = -1;
                limitReached = true;
                break;
            }
        }

        // 2. nothing to read: poll files that had no data, or end
        if (fileIndex < 0) {
            bool waiting = false;
            for (auto& in : inputs_) waiting = waiting || in->noData;
            if (!limitReached && waiting && !joinMode_) {
                for (auto& in : inputs_) in->noData = false;
                ff::av_usleep(10000);
                continue;
            }
            break;
        }

        // 3. file size limit
        if (o.LimitFileSize > 0) {
            AVIOContext* pb = outputs_[0]->ctx->pb;
            if (pb && ff::avio_seek(pb, 0, SEEK_CUR) >= o.LimitFileSize) break;
        }

        // 4. read
        currentFileIndex_ = fileIndex;
        TInputFile& in = *inputs_[fileIndex];
        int ret = ff::av_read_frame(in.ctx.get(), pkt.get());
        if (ret == AVERROR(EAGAIN)) {
            in.noData = true;
            continue;
        }
        if (ret < 0) {
            in.eof = true;
            if (stopRequested_) break;
            if (o.Shortest && !joinMode_) break;
            if (joinMode_) {
                if (fileIndex + 1 < InputCount()) {
                    switchJoinInput();
                    continue;
                }
                break;
            }
            continue;
        }

        // 5. packet dump
        if (o.DoPacketDump) {
            AVStream* st = pkt->stream_index < int(in.ctx->nb_streams) ? in.ctx->streams[pkt->stream_index] : nullptr;
            double tb = st ? av_q2d(st->time_base) : 0;
            std::string text = FormatText(
                "stream #%d:\n  keyframe=%d\n  duration=%0.3f\n  dts=%0.3f\n  pts=%0.3f\n  size=%d", pkt->stream_index,
                (pkt->flags & AV_PKT_FLAG_KEY) ? 1 : 0, pkt->duration * tb,
                pkt->dts == AV_NOPTS_VALUE ? -1.0 : pkt->dts * tb, pkt->pts == AV_NOPTS_VALUE ? -1.0 : pkt->pts * tb,
                pkt->size);
            if (o.DoHexDump)
                for (int i = 0; i < pkt->size; i += 16) {
                    text += FormatText("\n%08x ", i);
                    for (int j = i; j < std::min(pkt->size, i + 16); ++j) text += FormatText(" %02x", pkt->data[j]);
                }
            FFLog(this, llInfo, text);
        }

        // 6. streams added later or not used are ignored; timestamp offset and scale
        if (pkt->stream_index >= in.streamCount) {
            ff::av_packet_unref(pkt.get());
            continue;
        }
        TInputStream& ist = *inputStreams_[in.firstStream + pkt->stream_index];
        if (ist.discard || !inputStreamUsed(ist)) {
            ff::av_packet_unref(pkt.get());
            continue;
        }
        const AVRational tb = ist.st->time_base;
        const int64_t offset = ff::av_rescale_q(in.tsOffset, AV_TIME_BASE_Q, tb);
        if (pkt->dts != AV_NOPTS_VALUE) pkt->dts += offset;
        if (pkt->pts != AV_NOPTS_VALUE) pkt->pts += offset;
        if (auto it = in.tsScale.find(pkt->stream_index); it != in.tsScale.end()) {
            if (pkt->dts != AV_NOPTS_VALUE) pkt->dts = std::llround(pkt->dts * it->second);
            if (pkt->pts != AV_NOPTS_VALUE) pkt->pts = std::llround(pkt->pts * it->second);
        }

        // 7. timestamp discontinuity
        if (ist.nextDts != NoTimeValue && (in.ctx->iformat->flags & AVFMT_TS_DISCONT) && pkt->dts != AV_NOPTS_VALUE &&
            !o.CopyTs) {
            int64_t pktDts = ff::av_rescale_q(pkt->dts, tb, AV_TIME_BASE_Q);
            int64_t delta = pktDts - ist.nextDts;
            if (std::llabs(delta) > int64_t(double(o.DtsDeltaThreshold) * AV_TIME_BASE) || pktDts + 1 < ist.pts) {
                in.tsOffset -= delta;
                int64_t d = ff::av_rescale_q(delta, AV_TIME_BASE_Q, tb);
                pkt->dts -= d;
                if (pkt->pts != AV_NOPTS_VALUE) pkt->pts -= d;
                if (o.Verbose > 2)
                    FFLogFmt(this, llVerbose, "timestamp discontinuity %" PRId64 ", new offset= %" PRId64, delta,
                             in.tsOffset);
            }
        }

        // 8. recording time
        int64_t when = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        if (recordingTime_ != TFFmpegOptions::NoRecordingLimit && when != AV_NOPTS_VALUE &&
            ff::av_compare_ts(when, tb, recordingTime_ + outputStartTime_, AV_TIME_BASE_Q) >= 0) {
            ist.pastRecordingTime = true;
            ff::av_packet_unref(pkt.get());
            continue;
        }

        // 9. decode and output
        processPacket(ist, pkt.get());
        ff::av_packet_unref(pkt.get());

        // 10. progress
        int64_t now = ff::av_gettime();
        if (now - lastReportTime_ >= ProgressInterval) {
            lastReportTime_ = now;
            DoProgress(false);
        }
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
    flushEncoders(true);
    finishOutputs();
    DoProgress(true);
}

void TCustomFFmpeg::switchJoinInput() {
    const int previous = joinInput_;
    for (int i = 0; i < inputs_[previous]->streamCount; ++i) {
        TInputStream& ist = *inputStreams_[inputs_[previous]->firstStream + i];
        if (ist.decodingNeeded && ist.decoderOpened && !ist.flushed) flushInputStream(ist);
        if (ist.decoderOpened) ff::avcodec_flush_buffers(ist.dec.get());
    }
    // The next input continues where the output stands.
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

void TCustomFFmpeg::decodeAndOutput(TInputStream& ist, AVPacket* pkt) {
    const TFFmpegOptions& o = options_;
    AVCodecContext* dec = ist.dec.get();
    auto decodeError = [&] {
        std::string text = FormatText("Error while decoding stream #%d.%d (%s)", ist.fileIndex, ist.streamIndex,
                                      MediaTypeName(ist.st->codecpar->codec_type).c_str());
        if (o.ExitOnError) fail(text);
        if (o.Verbose >= 0) FFLog(this, llVerbose, text);
    };

    if (dec->codec_type == AVMEDIA_TYPE_SUBTITLE) {
        if (!pkt) return;
        Subtitle sub;
        int got = 0;
        int ret = ff::avcodec_decode_subtitle2(dec, sub.Get(), &got, pkt);
        if (ret < 0) {
            decodeError();
            return;
        }
        if (got) outputSubtitle(ist, *sub.Get());
        return;
    }

    int ret = ff::avcodec_send_packet(dec, pkt);
    if (ret < 0 && ret != AVERROR_EOF && ret != AVERROR(EAGAIN)) {
        decodeError();
        return;
    }
    int frames = 0;
    while (true) {
        ret = ff::avcodec_receive_frame(dec, ist.frame.get());
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) break;
        if (ret < 0) {
            decodeError();
            break;
        }
        ++frames;
        if (pkt && frames == 2 && dec->codec_type == AVMEDIA_TYPE_AUDIO &&
            (o.Verbose > 1 || (o.Verbose == 1 && !ist.multiFrameWarned))) {
            FFLogFmt(this, llError, "Multiple frames in a packet from stream %d", ist.streamIndex);
            ist.multiFrameWarned = true;
        }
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

void TCustomFFmpeg::outputDecodedFrame(TInputStream& ist, AVFrame* frame) {
    const TFFmpegOptions& o = options_;
    const AVRational tb = ist.st->time_base;
    const AVMediaType type = ist.dec->codec_type;
    int64_t bet = frame->best_effort_timestamp;
    int64_t ptsUs = bet != AV_NOPTS_VALUE ? ff::av_rescale_q(bet, tb, AV_TIME_BASE_Q)
                                          : (ist.nextPts != NoTimeValue ? ist.nextPts : ist.pts);
    ist.pts = ptsUs;

    if (type == AVMEDIA_TYPE_VIDEO) {
        int64_t duration = 0;
        if (frame->pkt_duration > 0) {
            duration = ff::av_rescale_q(frame->pkt_duration, tb, AV_TIME_BASE_Q);
        } else {
            AVRational rate = ist.dec->framerate.num > 0 ? ist.dec->framerate : ist.st->avg_frame_rate;
            if (rate.num > 0 && rate.den > 0)
                duration = ff::av_rescale_q(2 + frame->repeat_pict, AVRational{rate.den, 2 * rate.num}, AV_TIME_BASE_Q);
        }
        ist.nextPts = ptsUs + duration;
        ist.decodedPictures++;

        AVFrame* picture = frame;
        if (HasVideoInputHook()) {
            AVFrame* copy = ist.hookFrames.Get(frame->format, frame->width, frame->height);
            if (!copy || ff::av_frame_copy(copy, frame) < 0) {
                FFLog(this, llError, "hook buf malloc error.");
            } else {
                ff::av_frame_copy_props(copy, frame);
                if (!DoVideoInputHook(copy, ist.decodedPictures, ptsUs)) videoInputHookOn_ = false;
                picture = copy;
            }
        }
        if (!frameHooks_.Empty()) {
            // The modules change the picture in place.
            if (picture == frame && ff::av_frame_make_writable(frame) < 0)
                FFLog(this, llError, "hook buf malloc error.");
            else
                frameHooks_.Process(picture, ptsUs);
        }
        if (ptsUs < outputStartTime_) return;
        if (o.RateEmulation) {
            int64_t due = ptsUs - (ff::av_gettime() - loopStartTime_);
            if (due > 0) ff::av_usleep(static_cast<unsigned>(std::min<int64_t>(due, 1000000)));
        }
        for (int k : ist.outputs) {
            TOutputStream& ost = *outputStreams_[k];
            if (ost.copy || ost.type != AVMEDIA_TYPE_VIDEO) continue;
            if (o.AutoDeinterlace && !ost.deinterlace && picture->interlaced_frame &&
                !(ost.enc->flags & (AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME))) {
                // An interlaced picture the stream did not announce: the
                // graph is made again with a deinterlacer in front.
                ost.deinterlace = true;
                ost.deinterlaceFlagged = true;
                ost.graphWidth = ost.graphHeight = 0;
                ost.graphFormat = -1;
            }
            if (!ost.graph && !ost.deinterlace) {
                videoOut(ist, ost, picture, ptsUs);
                continue;
            }
            if (picture->width != ost.graphWidth || picture->height != ost.graphHeight ||
                picture->format != ost.graphFormat) {
                AVRational sar = picture->sample_aspect_ratio.num ? picture->sample_aspect_ratio
                                                                  : ist.st->sample_aspect_ratio;
                configureVideoGraph(ost, picture->width, picture->height, picture->format, sar);
            }
            int64_t savedPts = picture->pts;
            picture->pts = ptsUs;
            int ret = ff::av_buffersrc_add_frame_flags(ost.bufferSrc, picture, AV_BUFFERSRC_FLAG_KEEP_REF);
            picture->pts = savedPts;
            if (ret < 0) fail(::ErrorText("Error while feeding the filter graph", ret));
            AVRational sinkTb = ff::av_buffersink_get_time_base(ost.bufferSink);
            while (ff::av_buffersink_get_frame(ost.bufferSink, ost.filtered.get()) >= 0) {
                int64_t outPts = ost.filtered->pts != AV_NOPTS_VALUE
                                     ? ff::av_rescale_q(ost.filtered->pts, sinkTb, AV_TIME_BASE_Q)
                                     : ptsUs;
                videoOut(ist, ost, ost.filtered.get(), outPts);
                ff::av_frame_unref(ost.filtered.get());
            }
        }
    } else if (type == AVMEDIA_TYPE_AUDIO) {
        // An encoder pads the last frame of a stream; the container tells how
        // much of it is sound. Keep only that, or the sound of a converted
        // part outlasts its pictures by up to a codec frame. Cuts smaller
        // than one tick of the stream's time base are rounding, not padding.
        if (frame->pkt_duration > 0 && frame->sample_rate > 0) {
            const AVRational rate{1, frame->sample_rate};
            const int64_t lasts = ff::av_rescale_q(frame->pkt_duration, tb, rate);
            const int64_t tick = ff::av_rescale_q_rnd(1, tb, rate, AV_ROUND_UP);
            if (lasts > 0 && frame->nb_samples - lasts > tick) frame->nb_samples = static_cast<int>(lasts);
        }
        if (frame->sample_rate > 0) ist.nextPts = ptsUs + int64_t(frame->nb_samples) * AV_TIME_BASE / frame->sample_rate;
        if (HasAudioHook() && ff::av_frame_make_writable(frame) >= 0) DoAudioHook(frame, ptsUs);
        if (o.AudioVolume != 256 && ff::av_frame_make_writable(frame) >= 0) applyVolume(frame, o.AudioVolume);
        if (ptsUs + (ist.nextPts - ptsUs) <= outputStartTime_) return;
        if (o.RateEmulation) {
            int64_t due = ptsUs - (ff::av_gettime() - loopStartTime_);
            if (due > 0) ff::av_usleep(static_cast<unsigned>(std::min<int64_t>(due, 1000000)));
        }
        for (int k : ist.outputs) {
            TOutputStream& ost = *outputStreams_[k];
            if (!ost.copy && ost.type == AVMEDIA_TYPE_AUDIO) audioOut(ist, ost, frame);
        }
    }
}

void TCustomFFmpeg::audioOut(TInputStream& ist, TOutputStream& ost, AVFrame* frame) {
    const TFFmpegOptions& o = options_;
    AVCodecContext* enc = ost.enc.get();
    const int outChannels = enc->ch_layout.nb_channels;
    const bool differs = frame->sample_rate != enc->sample_rate || frame->format != enc->sample_fmt ||
                         ff::av_channel_layout_compare(&frame->ch_layout, &enc->ch_layout) != 0;
    const bool useResampler = differs || ost.resampleNeeded;

    // 1. resampler, rebuilt when the decoded audio changes
    if (useResampler) {
        bool changed = !ost.swr || frame->sample_rate != ost.swrInRate || frame->format != ost.swrInFormat ||
                       ff::av_channel_layout_compare(&frame->ch_layout, &ost.swrInLayout) != 0;
        if (changed) {
            if (ost.swr) {
                const char* oldFmt = ff::av_get_sample_fmt_name(static_cast<AVSampleFormat>(ost.swrInFormat));
                const char* newFmt = ff::av_get_sample_fmt_name(static_cast<AVSampleFormat>(frame->format));
                FFLogFmt(this, llInfo,
                         "Input stream #%d.%d frame changed from rate:%d fmt:%s ch:%d to rate:%d fmt:%s ch:%d",
                         ist.fileIndex, ist.streamIndex, ost.swrInRate, oldFmt ? oldFmt : "?",
                         ost.swrInLayout.nb_channels, frame->sample_rate, newFmt ? newFmt : "?",
                         frame->ch_layout.nb_channels);
            }
            SwrContext* swr = nullptr;
            int ret = ff::swr_alloc_set_opts2(&swr, &enc->ch_layout, enc->sample_fmt, enc->sample_rate,
                                              &frame->ch_layout, static_cast<AVSampleFormat>(frame->format),
                                              frame->sample_rate, 0, nullptr);
            ost.swr.reset(swr);
            if (ret >= 0 && swr) {
                ff::av_opt_set_int(swr, "filter_size", 16, 0);
                ff::av_opt_set_int(swr, "phase_shift", 10, 0);
                ff::av_opt_set_int(swr, "linear_interp", 0, 0);
                ff::av_opt_set_double(swr, "cutoff", 0.8, 0);
                ret = ff::swr_init(swr);
            }
            if (ret < 0 || !swr) {
                ost.swr.reset();
                fail(FormatText("Can not resample %d channels @ %d Hz to %d channels @ %d Hz",
                                frame->ch_layout.nb_channels, frame->sample_rate, outChannels, enc->sample_rate));
            }
            ost.swrInRate = frame->sample_rate;
            ost.swrInFormat = frame->format;
            ff::av_channel_layout_uninit(&ost.swrInLayout);
            ff::av_channel_layout_copy(&ost.swrInLayout, &frame->ch_layout);
        }
    }

    // 2. drift against the output clock (in output samples)
    const int64_t fifoSamples = ff::av_audio_fifo_size(ost.fifo.get());
    const double syncIpts = double(ist.pts - outputStartTime_) / AV_TIME_BASE;
    int64_t discard = 0, silence = 0;
    if (o.AudioSyncMethod) {
        double delta = syncIpts * enc->sample_rate - double(ost.syncOpts) - double(fifoSamples);
        if (std::fabs(delta) > 50) {
            if (!ost.started || std::fabs(delta) > double(o.AudioDriftThreshold) * enc->sample_rate) {
                if (delta < 0) {
                    discard = int64_t(-delta);
                    if (o.Verbose > 2) FFLogFmt(this, llVerbose, "discarding %d audio samples", int(-delta));
                } else {
                    silence = int64_t(delta);
                    if (o.Verbose > 2) FFLogFmt(this, llVerbose, "adding %d audio samples of silence", int(delta));
                }
            } else if (o.AudioSyncMethod > 1 && ost.swr) {
                int comp = static_cast<int>(std::clamp<double>(delta, -o.AudioSyncMethod, o.AudioSyncMethod));
                if (o.Verbose > 2)
                    FFLogFmt(this, llVerbose, "compensating audio timestamp drift:%f compensation:%d in:%d", delta,
                             comp, enc->sample_rate);
                ff::swr_set_compensation(ost.swr.get(), comp, enc->sample_rate);
            }
        }
    } else {
        // Without sync the output clock counts the samples. It is taken from
        // the input only at the start and across a real gap or overlap:
        // following every input stamp would make the output stamps jitter by
        // a sample or two (the resampler holds some samples back), and
        // packets would overlap or repeat a time stamp.
        const int64_t expected = std::lrint(syncIpts * enc->sample_rate) - fifoSamples;
        const double threshold = std::max(1.0, double(o.AudioDriftThreshold) * enc->sample_rate);
        if (!ost.started || std::fabs(double(expected - ost.syncOpts)) > threshold) ost.syncOpts = expected;
    }

    // 3. resample / convert, or take the samples as they are
    uint8_t** data = frame->extended_data;
    int count = frame->nb_samples;
    if (useResampler) {
        int needed = ff::swr_get_out_samples(ost.swr.get(), frame->nb_samples);
        if (!ost.converted.Reserve(outChannels, std::max(needed, ost.converted.Capacity()), enc->sample_fmt))
            fail("Out of memory in do_audio_out");
        count = ff::swr_convert(ost.swr.get(), ost.converted.Planes(), ost.converted.Capacity(),
                                const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        if (count < 0) fail("av_audio_convert() failed");
        data = ost.converted.Planes();
    }

    // 4. into the FIFO (with the drift correction), then encode whole frames
    if (silence > 0) {
        if (!ost.silence.Reserve(outChannels, int(silence), enc->sample_fmt)) fail("Out of memory in do_audio_out");
        uint8_t** quiet = ost.silence.Planes();
        ff::av_samples_set_silence(quiet, 0, int(silence), outChannels, enc->sample_fmt);
        int written = ff::av_audio_fifo_write(ost.fifo.get(), reinterpret_cast<void**>(quiet), int(silence));
        if (written < silence) fail("av_fifo_realloc2() failed");
    }
    int skip = static_cast<int>(std::min<int64_t>(discard, count));
    if (count - skip > 0) {
        planePointers(ost.planes, data, enc->sample_fmt, outChannels, skip);
        if (ff::av_audio_fifo_write(ost.fifo.get(), reinterpret_cast<void**>(ost.planes.data()), count - skip) <
            count - skip)
            fail("av_fifo_realloc2() failed");
        ost.started = true;
    }
    ist.isStart = false;
    encodeAudioFromFifo(ost, false);
}

void TCustomFFmpeg::encodeAudioFromFifo(TOutputStream& ost, bool flush) {
    AVCodecContext* enc = ost.enc.get();
    const bool fixed = enc->frame_size > 0 && !(enc->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
    AVFrame* frame = ost.audioFrame.get();
    while (!stopRequested_ || flush) {
        int available = ff::av_audio_fifo_size(ost.fifo.get());
        if (available <= 0) break;
        int n;
        if (fixed) {
            if (available < enc->frame_size && !flush) break;
            n = std::min(available, enc->frame_size);
        } else {
            n = std::min(available, 8192);
        }
        if (ost.frameNumber >= ost.maxFrames) {
            ff::av_audio_fifo_drain(ost.fifo.get(), available);
            break;
        }
        int capacity = fixed ? enc->frame_size : std::max(n, 8192);
        if (!frame->buf[0] || ost.audioFrameCapacity < capacity || !ff::av_frame_is_writable(frame)) {
            ff::av_frame_unref(frame);
            frame->format = enc->sample_fmt;
            frame->sample_rate = enc->sample_rate;
            frame->nb_samples = capacity;
            if (ff::av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout) < 0 ||
                ff::av_frame_get_buffer(frame, 0) < 0)
                fail("Out of memory in do_audio_out");
            ost.audioFrameCapacity = capacity;
        }
        frame->nb_samples = n;
        if (ff::av_audio_fifo_read(ost.fifo.get(), reinterpret_cast<void**>(frame->extended_data), n) < n)
            fail("Audio encoding failed");
        if (fixed && n < enc->frame_size && !(enc->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME)) {
            // The last partial frame is padded with silence for codecs that need whole frames.
            ff::av_samples_set_silence(frame->extended_data, n, enc->frame_size - n, enc->ch_layout.nb_channels,
                                       enc->sample_fmt);
            frame->nb_samples = enc->frame_size;
        }
        frame->pts = ost.syncOpts;
        ost.syncOpts += n;
        if (ff::avcodec_send_frame(enc, frame) < 0) fail("Audio encoding failed");
        ost.frameNumber++;
        receivePackets(ost);
    }
}

void TCustomFFmpeg::videoOut(TInputStream& ist, TOutputStream& ost, AVFrame* picture, int64_t ptsUs) {
    const TFFmpegOptions& o = options_;
    AVCodecContext* enc = ost.enc.get();

    // 1. how many times this picture is output
    const double syncIpts = double(ptsUs - outputStartTime_) / AV_TIME_BASE / av_q2d(enc->time_base);
    const double delta = syncIpts - double(ost.syncOpts);
    int64_t count = 1;
    const bool constantRate = constantFrameRate(ost);
    if (o.VideoSyncMethod == 0) {
        ost.syncOpts = std::lrint(syncIpts);
    } else if (delta < -1.1) {
        count = 0;
    } else if (!constantRate) {
        if (delta <= -0.6)
            count = 0;
        else if (delta > 0.6)
            ost.syncOpts = std::lrint(syncIpts);
    } else if (delta > 1.1) {
        count = std::lrint(delta);
    }
    if (count == 0) {
        dropFrames_++;
        dupOrDropSinceReport_ = true;
        if (o.Verbose > 2) FFLog(this, llVerbose, "*** drop!");
        return;
    }
    if (count > 1) {
        dupFrames_ += static_cast<int>(count - 1);
        dupOrDropSinceReport_ = true;
        if (o.Verbose > 2) FFLogFmt(this, llVerbose, "*** %d dup!", int(count - 1));
    }
    count = std::min<int64_t>(count, int64_t(ost.maxFrames) - ost.frameNumber);
    if (count <= 0) return;

    // 2. cached scaler when no filter graph is used
    AVFrame* source = picture;
    if (!ost.graph &&
        (picture->width != enc->width || picture->height != enc->height || picture->format != enc->pix_fmt)) {
        if (!ost.sws || picture->width != ost.swsWidth || picture->height != ost.swsHeight ||
            picture->format != ost.swsFormat) {
            if (ost.sws) {
                const char* name = ff::av_get_pix_fmt_name(static_cast<AVPixelFormat>(picture->format));
                FFLogFmt(this, llQuiet, "Input Stream #%d.%d frame size changed to %dx%d, %s", ist.fileIndex,
                         ist.streamIndex, picture->width, picture->height, name ? name : "?");
            }
            ost.sws.reset(ff::sws_getCachedContext(ost.sws.release(), picture->width, picture->height,
                                                   static_cast<AVPixelFormat>(picture->format), enc->width,
                                                   enc->height, enc->pix_fmt, o.ScalerFlags(), nullptr, nullptr,
                                                   nullptr));
            if (!ost.sws) fail("Cannot get resampling context");
            ost.swsWidth = picture->width;
            ost.swsHeight = picture->height;
            ost.swsFormat = picture->format;
        }
        AVFrame* scaled = ost.scaled.Get(enc->pix_fmt, enc->width, enc->height);
        if (!scaled) fail("Cannot allocate temp picture, check pix fmt");
        ff::sws_scale(ost.sws.get(), picture->data, picture->linesize, 0, picture->height, scaled->data,
                      scaled->linesize);
        ff::av_frame_copy_props(scaled, picture);
        source = scaled;
    }
    if (constantRate) {
        ff::av_frame_unref(ost.lastPicture.get());
        if (ff::av_frame_ref(ost.lastPicture.get(), source) < 0) fail("Could not keep the last picture");
    }
    encodePicture(ost, source, count);
}

bool TCustomFFmpeg::constantFrameRate(const TOutputStream& ost) const {
    const int vsync = options_.VideoSyncMethod;
    if (vsync == 0 || vsync == 2) return false;
    return vsync > 0 || !(outputs_[ost.fileIndex]->ctx->oformat->flags & AVFMT_VARIABLE_FPS);
}

void TCustomFFmpeg::fillVideoEnd(TInputStream& ist) {
    if (ist.nextPts == NoTimeValue) return;
    int64_t endUs = ist.nextPts;
    if (recordingTime_ != TFFmpegOptions::NoRecordingLimit)
        endUs = std::min(endUs, recordingTime_ + outputStartTime_);
    for (int k : ist.outputs) {
        TOutputStream& ost = *outputStreams_[k];
        if (ost.copy || ost.type != AVMEDIA_TYPE_VIDEO || !ost.encoderOpened || !ost.lastPicture->buf[0]) continue;
        const double endSync = double(endUs - outputStartTime_) / AV_TIME_BASE / av_q2d(ost.enc->time_base);
        int64_t count = std::lrint(endSync - double(ost.syncOpts));
        count = std::min<int64_t>(count, int64_t(ost.maxFrames) - ost.frameNumber);
        if (count > 0) {
            dupFrames_ += static_cast<int>(count);
            dupOrDropSinceReport_ = true;
            encodePicture(ost, ost.lastPicture.get(), count);
        }
        ff::av_frame_unref(ost.lastPicture.get());
    }
}

void TCustomFFmpeg::encodePicture(TOutputStream& ost, AVFrame* source, int64_t count) {
    AVCodecContext* enc = ost.enc.get();
    for (int64_t i = 0; i < count && !stopRequested_; ++i) {
        const int64_t outPtsUs = ff::av_rescale_q(ost.syncOpts, enc->time_base, AV_TIME_BASE_Q);
        AVFrame* toEncode = source;
        if (HasVideoOutputHook()) {
            AVFrame* copy = ost.hookFrames.Get(enc->pix_fmt, enc->width, enc->height);
            const bool fills = OutputHookFillsFrame();
            if (!copy || (!fills && ff::av_frame_copy(copy, source) < 0)) {
                FFLog(this, llError, "hook buf malloc error.");
            } else {
                ff::av_frame_copy_props(copy, source);
                outputHookSource_ = source;
                if (!DoVideoOutputHook(copy, static_cast<int>(ost.frameNumber + 1), outPtsUs))
                    videoOutputHookOn_ = false;
                outputHookSource_ = nullptr;
                toEncode = copy;
            }
        }
        if (PreviewFlags.load() != 0) {
            int64_t now = ff::av_gettime();
            if (now - lastPreviewTime_ >= PreviewInterval) {
                lastPreviewTime_ = now;
                DoPreview(toEncode, static_cast<int>(ost.frameNumber + 1), outPtsUs);
            }
        }
        sendVideoFrame(ost, toEncode);
    }
}

void TCustomFFmpeg::sendVideoFrame(TOutputStream& ost, AVFrame* frame) {
    const TFFmpegOptions& o = options_;
    AVCodecContext* enc = ost.enc.get();
    const int64_t savedPts = frame->pts;
    const AVPictureType savedType = frame->pict_type;
    const int savedTop = frame->top_field_first;
    const int savedQuality = frame->quality;
    const int64_t outPtsUs = ff::av_rescale_q(ost.syncOpts, enc->time_base, AV_TIME_BASE_Q);

    frame->pts = ost.syncOpts;
    frame->pict_type = AV_PICTURE_TYPE_NONE;
    bool forceKey = false;
    while (ost.forcedKeyIndex < ost.forcedKeyFrames.size() && ost.forcedKeyFrames[ost.forcedKeyIndex] <= outPtsUs) {
        forceKey = true;
        ost.forcedKeyIndex++;
    }
    if (forceKey) frame->pict_type = AV_PICTURE_TYPE_I;
    if (o.TopFieldFirst >= 0) frame->top_field_first = o.TopFieldFirst;
    if (!o.SameQuality) frame->quality = enc->global_quality;

    int ret = ff::avcodec_send_frame(enc, frame);
    frame->pts = savedPts;
    frame->pict_type = savedType;
    frame->top_field_first = savedTop;
    frame->quality = savedQuality;
    if (ret < 0) fail("Video encoding failed");
    ost.syncOpts++;
    ost.frameNumber++;
    receivePackets(ost);
}

void TCustomFFmpeg::receivePackets(TOutputStream& ost) {
    AVCodecContext* enc = ost.enc.get();
    AVPacket* pkt = ost.pkt.get();
    while (true) {
        int ret = ff::avcodec_receive_packet(enc, pkt);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) break;
        if (ret < 0) {
            fail(ost.type == AVMEDIA_TYPE_VIDEO ? "Video encoding failed"
                 : ost.type == AVMEDIA_TYPE_AUDIO ? "Audio encoding failed"
                                                  : "Subtitle encoding failed");
        }
        if (ost.type == AVMEDIA_TYPE_VIDEO) {
            videoSize_ += pkt->size;
            size_t sideSize = 0;
            if (const uint8_t* stats = ff::av_packet_get_side_data(pkt, AV_PKT_DATA_QUALITY_STATS, &sideSize);
                stats && sideSize >= 5) {
                int32_t quality = 0;
                std::memcpy(&quality, stats, sizeof quality);
                ost.lastQuality = quality;
                ost.lastPictType = ff::av_get_picture_type_char(static_cast<AVPictureType>(stats[4]));
            }
            if (ost.passLog && enc->stats_out) std::fputs(enc->stats_out, ost.passLog.get());
            if (vstatsFile_) writeVstats(ost, pkt);
        } else if (ost.type == AVMEDIA_TYPE_AUDIO) {
            audioSize_ += pkt->size;
        } else {
            subtitleSize_ += pkt->size;
        }
        writePacket(ost, pkt);
    }
}

void TCustomFFmpeg::writeVstats(TOutputStream& ost, const AVPacket* pkt) {
    AVCodecContext* enc = ost.enc.get();
    double time = ost.syncOpts * av_q2d(enc->time_base);
    if (time < 0.01) time = 0.01;
    double bitrate = pkt->size * 8 / av_q2d(enc->time_base) / 1000.0;
    double average = videoSize_ * 8 / time / 1000.0;
    std::fprintf(vstatsFile_.get(), "frame= %5d q= %2.1f f_size= %6d s_size= %8.0fkB time= %0.3f br= %7.1fkbits/s "
                                    "avg_br= %7.1fkbits/s type= %c\n",
                 int(ost.frameNumber), ost.lastQuality / double(FF_QP2LAMBDA), pkt->size, videoSize_ / 1024.0, time,
                 bitrate, average, ost.lastPictType);
}

void TCustomFFmpeg::copyPacket(TInputStream& ist, TOutputStream& ost, const AVPacket* pkt) {
    const TFFmpegOptions& o = options_;
    const AVRational itb = ist.st->time_base;
    // Leave out what is shown before the start of the output (or of a joined
    // input's part of it), judged by the presentation time: a reordered
    // picture is decoded before it is shown, so the first pictures of an
    // H.264 or MPEG-4 stream have decoding times before zero. A joined
    // input's offset was rounded to the stream's time base, so a timestamp
    // within one tick of its start belongs to it.
    const int64_t shown = pkt->pts != AV_NOPTS_VALUE ? ff::av_rescale_q(pkt->pts, itb, AV_TIME_BASE_Q) : ist.pts;
    const int64_t tick = ff::av_rescale_q_rnd(1, itb, AV_TIME_BASE_Q, AV_ROUND_UP);
    if (shown + tick <= outputStartTime_ + inputs_[ist.fileIndex]->joinStart) return;
    if (ost.type == AVMEDIA_TYPE_VIDEO && ost.frameNumber == 0 && !(pkt->flags & AV_PKT_FLAG_KEY) &&
        !o.CopyInitialNonKeyframes)
        return;
    if (ost.frameNumber >= ost.maxFrames) return;
    AVPacket* opkt = ost.pkt.get();
    if (ff::av_packet_ref(opkt, pkt) < 0) fail("Could not copy packet");
    const AVRational otb = ost.packetTimeBase;
    const int64_t startOffset = ff::av_rescale_q(outputStartTime_, AV_TIME_BASE_Q, otb);
    opkt->pts = pkt->pts != AV_NOPTS_VALUE ? ff::av_rescale_q(pkt->pts, itb, otb) - startOffset : AV_NOPTS_VALUE;
    opkt->dts = (pkt->dts == AV_NOPTS_VALUE ? ff::av_rescale_q(ist.pts, AV_TIME_BASE_Q, otb)
                                             : ff::av_rescale_q(pkt->dts, itb, otb)) -
                startOffset;
    opkt->duration = ff::av_rescale_q(pkt->duration, itb, otb);
    opkt->time_base = otb;
    // A coarser copy time base can fold two timestamps onto one; keep the
    // decoding order strictly increasing so the muxer accepts the stream.
    if (opkt->dts != AV_NOPTS_VALUE) {
        if (ost.lastDts != INT64_MIN && opkt->dts <= ost.lastDts) opkt->dts = ost.lastDts + 1;
        if (opkt->pts != AV_NOPTS_VALUE && opkt->pts < opkt->dts) opkt->pts = opkt->dts;
        ost.lastDts = opkt->dts;
    }
    if (ost.type == AVMEDIA_TYPE_VIDEO)
        videoSize_ += pkt->size;
    else if (ost.type == AVMEDIA_TYPE_AUDIO)
        audioSize_ += pkt->size;
    else
        subtitleSize_ += pkt->size;
    ost.frameNumber++;
    writePacket(ost, opkt);
}

void TCustomFFmpeg::outputSubtitle(TInputStream& ist, AVSubtitle& sub) {
    for (int k : ist.outputs) {
        TOutputStream& ost = *outputStreams_[k];
        if (ost.copy || ost.type != AVMEDIA_TYPE_SUBTITLE) continue;
        if (sub.pts == AV_NOPTS_VALUE) fail("Subtitle packets must have a pts");
        AVCodecContext* enc = ost.enc.get();
        const int rounds = enc->codec_id == AV_CODEC_ID_DVB_SUBTITLE ? 2 : 1;
        const int64_t pts = sub.pts - outputStartTime_;
        for (int i = 0; i < rounds; ++i) {
            AVSubtitle copy = sub;
            if (i == 1) copy.num_rects = 0; // the clearing packet
            int size = ff::avcodec_encode_subtitle(enc, subtitleBuffer_.data(), int(subtitleBuffer_.size()), &copy);
            if (size < 0) fail("Subtitle encoding failed");
            AVPacket* pkt = ost.pkt.get();
            if (ff::av_new_packet(pkt, size) < 0) fail("Subtitle encoding failed");
            std::memcpy(pkt->data, subtitleBuffer_.data(), size);
            int64_t at = pts + int64_t(i == 0 ? sub.start_display_time : sub.end_display_time) * 1000;
            pkt->pts = pkt->dts = ff::av_rescale_q(at, AV_TIME_BASE_Q, ost.packetTimeBase);
            pkt->duration =
                ff::av_rescale_q(sub.end_display_time - sub.start_display_time, AVRational{1, 1000}, ost.packetTimeBase);
            subtitleSize_ += size;
            ost.frameNumber++;
            writePacket(ost, pkt);
        }
    }
}

void TCustomFFmpeg::writePacket(TOutputStream& ost, AVPacket* pkt) {
    if (ost.bsfs.empty()) {
        if (pkt) muxPacket(ost, pkt);
        return;
    }
    const TFFmpegOptions& o = options_;
    // Runs one packet (or the end of the stream, pkt null) through filter i onwards.
    std::function<void(size_t, AVPacket*)> filter = [&](size_t i, AVPacket* in) {
        if (i == ost.bsfs.size()) {
            muxPacket(ost, in);
            return;
        }
        AVBSFContext* bsf = ost.bsfs[i].get();
        int ret = ff::av_bsf_send_packet(bsf, in);
        if (ret < 0) {
            std::string text = ::ErrorText(FormatText("%s failed for stream %d, codec %s", bsf->filter->name, ost.index,
                                                      ost.copy ? "copy" : ost.codec->name),
                                           ret);
            if (o.ExitOnError) fail(text);
            FFLog(this, llError, text);
            if (in) muxPacket(ost, in);
            return;
        }
        AVPacket* out = ost.bsfPkts[i].get();
        while ((ret = ff::av_bsf_receive_packet(bsf, out)) >= 0) filter(i + 1, out);
        if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) {
            std::string text = ::ErrorText(FormatText("%s failed for stream %d, codec %s", bsf->filter->name, ost.index,
                                                      ost.copy ? "copy" : ost.codec->name),
                                           ret);
            if (o.ExitOnError) fail(text);
            FFLog(this, llError, text);
        }
        if (!in && i + 1 < ost.bsfs.size()) filter(i + 1, nullptr);
    };
    filter(0, pkt);
    if (pkt) ff::av_packet_unref(pkt);
}

void TCustomFFmpeg::muxPacket(TOutputStream& ost, AVPacket* pkt) {
    if (!pkt) return;
    AVFormatContext* oc = outputs_[ost.fileIndex]->ctx.get();
    pkt->stream_index = ost.index;
    ff::av_packet_rescale_ts(pkt, ost.muxInTimeBase, ost.st->time_base);
    int64_t at = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    if (at != AV_NOPTS_VALUE) {
        double end = (at + std::max<int64_t>(pkt->duration, 0)) * av_q2d(ost.st->time_base);
        ost.endTime = std::max(ost.endTime, end);
    }
    int ret = ff::av_interleaved_write_frame(oc, pkt);
    if (ret < 0) fail(::ErrorText("av_interleaved_write_frame()", ret));
    outputs_[ost.fileIndex]->packetsWritten++;
}

void TCustomFFmpeg::flushInputStream(TInputStream& ist) {
    ist.flushed = true;
    decodeAndOutput(ist, nullptr);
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

void TCustomFFmpeg::flushEncoders(bool final) {
    for (auto& ostPtr : outputStreams_) {
        TOutputStream& ost = *ostPtr;
        if (ost.copy) {
            if (!ost.bsfs.empty()) writePacket(ost, nullptr);
            continue;
        }
        if (!ost.encoderOpened) continue;
        AVCodecContext* enc = ost.enc.get();
        if (ost.type == AVMEDIA_TYPE_AUDIO) {
            if (ost.swr) {
                // What the resampler still holds.
                uint8_t** converted = ost.converted.Planes();
                int count =
                    converted ? ff::swr_convert(ost.swr.get(), converted, ost.converted.Capacity(), nullptr, 0) : 0;
                if (count > 0) {
                    planePointers(ost.planes, converted, enc->sample_fmt, enc->ch_layout.nb_channels, 0);
                    ff::av_audio_fifo_write(ost.fifo.get(), reinterpret_cast<void**>(ost.planes.data()), count);
                }
            }
            encodeAudioFromFifo(ost, true);
        }
        if (ost.type == AVMEDIA_TYPE_SUBTITLE) continue;
        if (ff::avcodec_send_frame(enc, nullptr) < 0 && final) continue;
        receivePackets(ost);
        if (!ost.bsfs.empty()) writePacket(ost, nullptr);
    }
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

void TCustomFFmpeg::closeAll() {
    {
        TCodecLock lock(CodecMutex());
        for (auto& ost : outputStreams_) {
            if (ost->enc) ost->enc->stats_in = nullptr;
            ost->enc.reset();
            ost->encoderOpened = false;
        }
        for (auto& ist : inputStreams_) {
            ist->dec.reset();
            ist->decoderOpened = false;
        }
    }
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
