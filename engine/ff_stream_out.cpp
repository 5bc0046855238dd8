// Per-stream output: decoded frames to the encoders, stream copy, subtitles, packets to the muxer.
#include "engine/ff_task_types.h"

#include "engine/ff_downmix.h"
#include "engine/ff_encoder_thread.h"

#include "engine/ff_load.h"
#include "engine/ff_log.h"
#include "engine/ff_utils.h"
#include "engine/stage_timeline.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstring>

namespace {

// encodePicture compares this with the real clock, not with stream time, and the last preview time
// is a member of the task, so all video outputs together show at most about ten previews a second.
constexpr int64_t PreviewInterval = 100000; // µs between preview pictures

template <typename T>
void scaleSamples(uint8_t* data, size_t count, int volume, T low, T high) {
    // Works in place. The 64-bit product keeps a 32-bit sample from overflowing, and adding 128
    // before the shift rounds to nearest. With volume 512 a 16-bit sample of 20000 gives 10240128
    // >> 8 = 40000, which the clamp brings down to 32767; without the clamp the cast would wrap to
    // a negative value.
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
    // Values in one plane: 1024 stereo samples are 1024 values in each of two planes when planar,
    // but 2048 interleaved values in a single plane when packed.
    const size_t count = size_t(frame->nb_samples) * (planar ? 1 : channels);
    const float factor = volume / 256.0f;
    for (int p = 0; p < planes; ++p) {
        uint8_t* data = frame->extended_data[p];
        // Asking for the packed form folds the planar variants onto it, so one case serves both
        // layouts; the plane loop and count already account for the difference.
        switch (ff::av_get_packed_sample_fmt(fmt)) {
            case AV_SAMPLE_FMT_S16:
                scaleSamples<int16_t>(data, count, volume, INT16_MIN, INT16_MAX);
                break;
            case AV_SAMPLE_FMT_S32:
                scaleSamples<int32_t>(data, count, volume, INT32_MIN, INT32_MAX);
                break;
            case AV_SAMPLE_FMT_U8: {
                for (size_t i = 0; i < count; ++i) {
                    // Unsigned 8-bit sound is silent at 128, so the sample is centred before
                    // scaling and moved back after. At volume 128 a sample of 228 becomes (100 *
                    // 128 + 128) >> 8 = 50, then 178.
                    int v = (((int(data[i]) - 128) * volume + 128) >> 8) + 128;
                    data[i] = static_cast<uint8_t>(std::clamp(v, 0, 255));
                }
                break;
            }
            case AV_SAMPLE_FMT_FLT: {
                auto* f = reinterpret_cast<float*>(data);
                // Floating-point samples are not clamped, so a volume above 256 can take them
                // beyond the range -1 to 1.
                for (size_t i = 0; i < count; ++i) f[i] *= factor;
                break;
            }
            case AV_SAMPLE_FMT_DBL: {
                auto* d = reinterpret_cast<double*>(data);
                for (size_t i = 0; i < count; ++i) d[i] *= factor;
                break;
            }
            default:
                break;
        }
    }
}

// Output samples resampled, or silence added, in one go at most; about 1.4 s
// at 48 kHz.
constexpr int AudioPieceSamples = 65536;

// Per-plane pointers into a sample buffer, starting at a sample offset.
void planePointers(std::vector<uint8_t*>& out, uint8_t** data, AVSampleFormat fmt, int channels, int offset) {
    const bool planar = ff::av_sample_fmt_is_planar(fmt);
    const int bps = ff::av_get_bytes_per_sample(fmt);
    const int planes = planar ? channels : 1;
    out.resize(planes);
    // The offset counts samples per channel. For 16-bit stereo, offset 10 moves the single packed
    // pointer by 10 * 2 * 2 = 40 bytes, but each planar pointer by 20.
    for (int p = 0; p < planes; ++p) out[p] = data[p] + size_t(offset) * bps * (planar ? 1 : channels);
}

} // namespace

// Lends a picture buffer of the wanted format and size, or null when allocation fails. The ring
// keeps ownership; a user that needs the picture longer takes its own reference, which makes the
// frame unwritable and so keeps later calls from handing it out again. The pixels and properties
// of a reused frame are those of its last use, so callers overwrite them.
AVFrame* TFrameRing::Get(int format, int width, int height) {
    constexpr size_t MaxFrames = 16;
    auto fits = [&](const AVFrame* f) {
        return f->buf[0] && f->format == format && f->width == width && f->height == height;
    };
    for (size_t k = 0; k < frames_.size(); ++k) {
        // The search starts after the frame handed out last, which gives older buffers time to be
        // released. next_ may equal the ring's size, hence the modulo; an empty ring never gets
        // here.
        size_t i = (next_ + k) % frames_.size();
        AVFrame* f = frames_[i].get();
        if (fits(f) && ff::av_frame_is_writable(f)) {
            next_ = i + 1;
            return f;
        }
    }
    AVFrame* f = nullptr;
    // Frames of another size or format do not fit either, so after a change the ring first grows
    // to its limit and then replaces the old frames one by one.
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
    // This drops only the ring's own reference: an encoder or a kept picture that still refers to
    // the old buffer goes on using it. A frame whose allocation fails below stays in the ring
    // without a buffer, and the buf[0] test passes over it.
    ff::av_frame_unref(f);
    f->format = format;
    f->width = width;
    f->height = height;
    return ff::av_frame_get_buffer(f, 0) >= 0 ? f : nullptr;
}

// Settles the frame's time in microseconds before handing it on. A frame without a usable
// timestamp takes the end of the previous one (nextPts), or the stream's current time if that is
// not known either. The result is also stored in ist.pts, which measureAudioDrift and the
// timestamp fallbacks of copyPacket read.
void TCustomFFmpeg::outputDecodedFrame(TInputStream& ist, AVFrame* frame) {
    const AVRational tb = ist.st->time_base;
    int64_t bet = frame->best_effort_timestamp;
    int64_t ptsUs = bet != AV_NOPTS_VALUE ? ff::av_rescale_q(bet, tb, AV_TIME_BASE_Q)
                                          : (ist.nextPts != NoTimeValue ? ist.nextPts : ist.pts);
    ist.pts = ptsUs;
    if (ist.dec->codec_type == AVMEDIA_TYPE_VIDEO)
        outputDecodedPicture(ist, frame, ptsUs);
    else if (ist.dec->codec_type == AVMEDIA_TYPE_AUDIO)
        outputDecodedAudio(ist, frame, ptsUs);
}

// "re": holds the loop back until the input's time is due.
void TCustomFFmpeg::emulateRate(int64_t ptsUs) const {
    if (!options_.RateEmulation) return;
    // Example: a frame at 5000000 µs reached 4200000 µs after the loop began sleeps for 800000 µs.
    // The cap keeps a jump in the timestamps from blocking one call for more than a second.
    int64_t due = ptsUs - (ff::av_gettime() - loopStartTime_);
    if (due > 0) ff::av_usleep(static_cast<unsigned>(std::min<int64_t>(due, 1000000)));
}

// A decoded picture: its duration, the input hooks, then each re-encoded
// video output (through its filter graph when it has one).
void TCustomFFmpeg::outputDecodedPicture(TInputStream& ist, AVFrame* frame, int64_t ptsUs) {
    const TFFmpegOptions& o = options_;
    int64_t duration = 0;
    if (frame->pkt_duration > 0) {
        duration = ff::av_rescale_q(frame->pkt_duration, ist.st->time_base, AV_TIME_BASE_Q);
    } else {
        AVRational rate = ist.decoderFrameRate.num > 0 ? ist.decoderFrameRate : ist.st->avg_frame_rate;
        if (rate.num > 0 && rate.den > 0)
            duration = ff::av_rescale_q(2 + frame->repeat_pict, AVRational{rate.den, 2 * rate.num}, AV_TIME_BASE_Q);
    }
    ist.nextPts = ptsUs + duration;
    ist.decodedPictures++;

    AVFrame* picture = runInputHooks(ist, frame, ptsUs);
    if (ptsUs < outputStartTime_) return;
    emulateRate(ptsUs);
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
        if (!ost.graph && !ost.deinterlace)
            videoOut(ist, ost, picture, ptsUs);
        else
            filterPicture(ist, ost, picture, ptsUs);
    }
}

// The video input hook (on a copy) and the "vhook" modules (in place); the
// picture to output.
AVFrame* TCustomFFmpeg::runInputHooks(TInputStream& ist, AVFrame* frame, int64_t ptsUs) {
    AVFrame* picture = frame;
    if (HasVideoInputHook()) {
        // The hook gets a copy because the decoder may still use the frame as a reference for
        // later pictures. If no copy can be made, the picture goes on without the hook.
        AVFrame* copy = ist.hookFrames.Get(frame->format, frame->width, frame->height);
        if (!copy || ff::av_frame_copy(copy, frame) < 0) {
            FFLog(this, llError, "hook buf malloc error.");
        } else {
            // av_frame_copy moves only the pixels; the timestamps, aspect ratio and interlacing
            // flags that later steps read need this second call.
            ff::av_frame_copy_props(copy, frame);
            // A false result switches the hook off, but this picture is still output from the
            // copy, as the hook left it.
            if (!DoVideoInputHook(copy, ist.decodedPictures, ptsUs)) videoInputHookOn_ = false;
            picture = copy;
        }
    }
    // A copy made for the input hook is already private. The decoder's own frame must first be
    // made writable, which duplicates its data if it is shared; should that fail, the modules are
    // skipped and the picture goes on unchanged.
    if (!frameHooks_.Empty()) {
        // The modules change the picture in place.
        if (picture == frame && ff::av_frame_make_writable(frame) < 0)
            FFLog(this, llError, "hook buf malloc error.");
        else
            frameHooks_.Process(picture, ptsUs);
    }
    return picture;
}

// Through the stream's filter graph (made again when the picture's size or
// format changes); each filtered picture is output.
void TCustomFFmpeg::filterPicture(TInputStream& ist, TOutputStream& ost, AVFrame* picture, int64_t ptsUs) {
    if (picture->width != ost.graphWidth || picture->height != ost.graphHeight || picture->format != ost.graphFormat) {
        AVRational sar = picture->sample_aspect_ratio.num ? picture->sample_aspect_ratio : ist.st->sample_aspect_ratio;
        configureVideoGraph(ost, picture->width, picture->height, picture->format, sar);
    }
    int64_t savedPts = picture->pts;
    picture->pts = ptsUs;
    int ret;
    {
        timeline::TSpan span(timeline::TStage::Filter);
        ret = ff::av_buffersrc_add_frame_flags(ost.bufferSrc, picture, AV_BUFFERSRC_FLAG_KEEP_REF);
    }
    picture->pts = savedPts;
    if (ret < 0) fail(::ErrorText("Error while feeding the filter graph", ret));
    AVRational sinkTb = ff::av_buffersink_get_time_base(ost.bufferSink);
    const auto nextFiltered = [&] {
        timeline::TSpan span(timeline::TStage::Filter);
        return ff::av_buffersink_get_frame(ost.bufferSink, ost.filtered.get()) >= 0;
    };
    while (nextFiltered()) {
        int64_t outPts =
            ost.filtered->pts != AV_NOPTS_VALUE ? ff::av_rescale_q(ost.filtered->pts, sinkTb, AV_TIME_BASE_Q) : ptsUs;
        burnBitmapSubtitles(ost.filtered.get(), outPts);
        videoOut(ist, ost, ost.filtered.get(), outPts);
        ff::av_frame_unref(ost.filtered.get());
    }
}

// Decoded audio: the padding of the last frame cut off, the audio hook and
// the volume, then each re-encoded audio output.
void TCustomFFmpeg::outputDecodedAudio(TInputStream& ist, AVFrame* frame, int64_t ptsUs) {
    timeline::TSpan span(timeline::TStage::Audio);
    const TFFmpegOptions& o = options_;
    const AVRational tb = ist.st->time_base;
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
    emulateRate(ptsUs);
    for (int k : ist.outputs) {
        TOutputStream& ost = *outputStreams_[k];
        if (ost.copy || ost.type != AVMEDIA_TYPE_AUDIO) continue;
        if (ost.normalize)
            normalizeAudio(ist, ost, frame);
        else
            audioOut(ist, ost, frame);
    }
}

void TCustomFFmpeg::audioOut(TInputStream& ist, TOutputStream& ost, AVFrame* frame) {
    AVCodecContext* enc = ost.enc.get();
    const bool differs = frame->sample_rate != enc->sample_rate || frame->format != enc->sample_fmt ||
                         ff::av_channel_layout_compare(&frame->ch_layout, &enc->ch_layout) != 0;
    const bool useResampler = differs || ost.resampleNeeded;
    if (useResampler) prepareResampler(ist, ost, frame);
    int64_t discard = 0, silence = 0;
    measureAudioDrift(ist, ost, discard, silence);
    queueSilence(ost, silence);
    ost.discardLeft += discard;
    if (!useResampler) {
        queueAudio(ost, frame->extended_data, frame->nb_samples);
        ist.isStart = false;
        encodeAudioFromFifo(ost, false);
        return;
    }
    // A frame is resampled and coded in pieces of about AudioPieceSamples
    // output samples: from a low rate each input sample becomes dozens, and
    // a decoder's frame may hold many thousands.
    const int64_t step64 = ff::av_rescale(AudioPieceSamples, std::max(frame->sample_rate, 1), enc->sample_rate);
    const int step = static_cast<int>(std::clamp<int64_t>(step64, 1, std::max(frame->nb_samples, 1)));
    const AVSampleFormat inFormat = static_cast<AVSampleFormat>(frame->format);
    for (int offset = 0; offset < frame->nb_samples; offset += step) {
        const int n = std::min(step, frame->nb_samples - offset);
        planePointers(ost.inputPlanes, frame->extended_data, inFormat, frame->ch_layout.nb_channels, offset);
        uint8_t** data = nullptr;
        const int count = resampleAudio(ost, ost.inputPlanes.data(), n, data);
        queueAudio(ost, data, count);
        ist.isStart = false;
        encodeAudioFromFifo(ost, false);
    }
}

// The resampler, made again when the decoded audio changes.
void TCustomFFmpeg::prepareResampler(const TInputStream& ist, TOutputStream& ost, AVFrame* frame) {
    AVCodecContext* enc = ost.enc.get();
    bool changed = !ost.swr || frame->sample_rate != ost.swrInRate || frame->format != ost.swrInFormat ||
                   ff::av_channel_layout_compare(&frame->ch_layout, &ost.swrInLayout) != 0;
    if (!changed) return;
    if (ost.swr) {
        const char* oldFmt = ff::av_get_sample_fmt_name(static_cast<AVSampleFormat>(ost.swrInFormat));
        const char* newFmt = ff::av_get_sample_fmt_name(static_cast<AVSampleFormat>(frame->format));
        FFLogFmt(this, llInfo, "Input stream #%d.%d frame changed from rate:%d fmt:%s ch:%d to rate:%d fmt:%s ch:%d",
                 ist.fileIndex, ist.streamIndex, ost.swrInRate, oldFmt ? oldFmt : "?", ost.swrInLayout.nb_channels,
                 frame->sample_rate, newFmt ? newFmt : "?", frame->ch_layout.nb_channels);
    }
    ost.swr = makeResampler(*enc, frame->ch_layout, static_cast<AVSampleFormat>(frame->format), frame->sample_rate);
    if (!ost.swr) {
        fail(FormatText("Can not resample %d channels @ %d Hz to %d channels @ %d Hz", frame->ch_layout.nb_channels,
                        frame->sample_rate, enc->ch_layout.nb_channels, enc->sample_rate));
    }
    ost.swrInRate = frame->sample_rate;
    ost.swrInFormat = frame->format;
    ff::av_channel_layout_uninit(&ost.swrInLayout);
    ff::av_channel_layout_copy(&ost.swrInLayout, &frame->ch_layout);
}

SwrContextPtr TCustomFFmpeg::makeResampler(const AVCodecContext& enc, const AVChannelLayout& layout,
                                           AVSampleFormat format, int rate) {
    SwrContext* swr = nullptr;
    // The library takes the layouts as writable but only reads them: shallow
    // copies, nothing to free.
    AVChannelLayout outLayout = enc.ch_layout, inLayout = layout;
    int ret =
        ff::swr_alloc_set_opts2(&swr, &outLayout, enc.sample_fmt, enc.sample_rate, &inLayout, format, rate, 0, nullptr);
    SwrContextPtr made(swr);
    if (ret >= 0 && swr) {
        ff::av_opt_set_int(swr, "filter_size", 16, 0);
        ff::av_opt_set_int(swr, "phase_shift", 10, 0);
        ff::av_opt_set_int(swr, "linear_interp", 0, 0);
        ff::av_opt_set_double(swr, "cutoff", 0.8, 0);
        ret = SetStandardDownmix(swr, inLayout, outLayout);
        if (ret >= 0) ret = ff::swr_init(swr);
    }
    if (ret < 0 || !swr) made.reset();
    return made;
}

// Drift against the output clock, in output samples: with "async" samples
// to discard or silence to add (or the resampler's compensation); without
// it the output clock follows the input only across a real gap or overlap.
void TCustomFFmpeg::measureAudioDrift(const TInputStream& ist, TOutputStream& ost, int64_t& discard, int64_t& silence) {
    const TFFmpegOptions& o = options_;
    AVCodecContext* enc = ost.enc.get();
    const int64_t fifoSamples = ff::av_audio_fifo_size(ost.fifo.get());
    const double syncIpts = double(ist.pts - outputStartTime_) / AV_TIME_BASE;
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
        // Following every input stamp would make the output stamps jitter by
        // a sample or two (the resampler holds some samples back), and
        // packets would overlap or repeat a time stamp.
        const int64_t expected = std::lrint(syncIpts * enc->sample_rate) - fifoSamples;
        const double threshold = std::max(1.0, double(o.AudioDriftThreshold) * enc->sample_rate);
        if (!ost.started && outputHasVideo(ost.fileIndex)) {
            // Sound that starts after the pictures begins with silence: not
            // every container keeps a stream's start (AVI plays its sound
            // from the first picture on), but every one keeps samples.
            int64_t start = std::max<int64_t>(expected, 0);
            ost.syncOpts = std::min<int64_t>(expected, 0);
            if (placesByPosition(ost.fileIndex)) {
                // Positions, not times: the first packet is at the start,
                // and everything decoded from it plays, the encoder's
                // priming samples too.
                start = expected + positionalLead(ost);
                ost.syncOpts = enc->initial_padding;
            }
            if (start > 0)
                silence = start;
            else
                discard = -start;
        } else if (!ost.started || std::fabs(double(expected - ost.syncOpts)) > threshold) {
            ost.syncOpts = expected;
        }
    }
}

// Resamples / converts `count` input samples into the stream's buffer; the
// sample count, data pointing at the buffer.
int TCustomFFmpeg::resampleAudio(TOutputStream& ost, uint8_t* const* input, int count, uint8_t**& data) {
    AVCodecContext* enc = ost.enc.get();
    int needed = ff::swr_get_out_samples(ost.swr.get(), count);
    if (needed < 0 ||
        !ost.converted.Reserve(enc->ch_layout.nb_channels, std::max(needed, ost.converted.Capacity()), enc->sample_fmt))
        fail("Out of memory in do_audio_out");
    int converted = ff::swr_convert(ost.swr.get(), ost.converted.Planes(), ost.converted.Capacity(),
                                    const_cast<const uint8_t**>(input), count);
    if (converted < 0) fail("av_audio_convert() failed");
    data = ost.converted.Planes();
    return converted;
}

// Silence put in to fill a gap, a piece at a time, each coded before the next.
void TCustomFFmpeg::queueSilence(TOutputStream& ost, int64_t silence) {
    AVCodecContext* enc = ost.enc.get();
    const int outChannels = enc->ch_layout.nb_channels;
    while (silence > 0) {
        const int n = static_cast<int>(std::min<int64_t>(silence, AudioPieceSamples));
        if (!ost.silence.Reserve(outChannels, n, enc->sample_fmt)) fail("Out of memory in do_audio_out");
        uint8_t** quiet = ost.silence.Planes();
        ff::av_samples_set_silence(quiet, 0, n, outChannels, enc->sample_fmt);
        if (ff::av_audio_fifo_write(ost.fifo.get(), reinterpret_cast<void**>(quiet), n) < n)
            fail("av_fifo_realloc2() failed");
        silence -= n;
        ost.started = true;
        encodeAudioFromFifo(ost, false);
    }
}

// Into the FIFO, the samples still to discard left out (a discard may
// reach over several frames).
void TCustomFFmpeg::queueAudio(TOutputStream& ost, uint8_t** data, int count) {
    AVCodecContext* enc = ost.enc.get();
    const int outChannels = enc->ch_layout.nb_channels;
    const int skip = static_cast<int>(std::min<int64_t>(ost.discardLeft, count));
    ost.discardLeft -= skip;
    if (count - skip > 0) {
        planePointers(ost.planes, data, enc->sample_fmt, outChannels, skip);
        if (ff::av_audio_fifo_write(ost.fifo.get(), reinterpret_cast<void**>(ost.planes.data()), count - skip) <
            count - skip)
            fail("av_fifo_realloc2() failed");
        ost.started = true;
    }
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
        ost.encoderFed = true;
        ost.frameNumber++;
        receivePackets(ost);
    }
}

void TCustomFFmpeg::videoOut(TInputStream& ist, TOutputStream& ost, AVFrame* picture, int64_t ptsUs) {
    if (constantFrameRate(ost)) {
        holdPicture(ist, ost, picture, ptsUs);
        return;
    }
    const int64_t count = videoOutputCount(ost, ptsUs);
    if (count <= 0) return;
    encodePicture(ost, scaleForEncoder(ist, ost, picture), count);
}

// At a constant frame rate each output slot shows the latest picture whose
// time rounds to that slot or an earlier one, so a picture is never shown
// more than half a slot away from its time: a picture is held until the
// next one arrives and tells which slots it fills. Filling a gap with the
// picture that came before it (and not with the next one, shown early)
// keeps a flash on the frame where its sound is.
void TCustomFFmpeg::holdPicture(TInputStream& ist, TOutputStream& ost, AVFrame* picture, int64_t ptsUs) {
    const double slot = double(ptsUs - outputStartTime_) / AV_TIME_BASE / av_q2d(ost.enc->time_base);
    if (ost.lastPicture->buf[0]) showHeldPicture(ist, ost, std::lrint(slot), false);
    ff::av_frame_unref(ost.lastPicture.get());
    if (ff::av_frame_ref(ost.lastPicture.get(), picture) < 0) fail("Could not keep the last picture");
    ost.lastPictureShown = false;
}

// The held picture in the slots before `until` (once at least with
// `atLeastOnce`, when it has not been shown); a picture that gets no slot
// is a drop, every slot after its first a duplicate.
void TCustomFFmpeg::showHeldPicture(const TInputStream& ist, TOutputStream& ost, int64_t until, bool atLeastOnce) {
    const TFFmpegOptions& o = options_;
    int64_t count = until - ost.syncOpts;
    if (atLeastOnce && !ost.lastPictureShown) count = std::max<int64_t>(count, 1);
    count = std::min<int64_t>(count, int64_t(ost.maxFrames) - ost.frameNumber);
    if (count <= 0) {
        if (!ost.lastPictureShown && ost.frameNumber < ost.maxFrames) {
            dropFrames_++;
            dupOrDropSinceReport_ = true;
            if (o.Verbose > 2) FFLog(this, llVerbose, "*** drop!");
        }
        return;
    }
    const int64_t duplicates = ost.lastPictureShown ? count : count - 1;
    if (duplicates > 0) {
        dupFrames_ += static_cast<int>(duplicates);
        dupOrDropSinceReport_ = true;
        if (o.Verbose > 2) FFLogFmt(this, llVerbose, "*** %d dup!", int(duplicates));
    }
    ost.lastPictureShown = true;
    encodePicture(ost, scaleForEncoder(ist, ost, ost.lastPicture.get()), count);
}

// How many times a picture is output at a variable frame rate or with
// "vsync" 0 (0: dropped), limited by the stream's frame limit.
int64_t TCustomFFmpeg::videoOutputCount(TOutputStream& ost, int64_t ptsUs) {
    const TFFmpegOptions& o = options_;
    const double syncIpts = double(ptsUs - outputStartTime_) / AV_TIME_BASE / av_q2d(ost.enc->time_base);
    const double delta = syncIpts - double(ost.syncOpts);
    int64_t count = 1;
    if (o.VideoSyncMethod == 0) {
        ost.syncOpts = std::lrint(syncIpts);
    } else if (delta <= -0.6) {
        count = 0;
    } else if (delta > 0.6) {
        ost.syncOpts = std::lrint(syncIpts);
    }
    if (count == 0) {
        dropFrames_++;
        dupOrDropSinceReport_ = true;
        if (o.Verbose > 2) FFLog(this, llVerbose, "*** drop!");
        return 0;
    }
    return std::min<int64_t>(count, int64_t(ost.maxFrames) - ost.frameNumber);
}

// Without a filter graph a cached scaler brings the picture to the
// encoder's size and format; the picture itself when it has them.
AVFrame* TCustomFFmpeg::scaleForEncoder(const TInputStream& ist, TOutputStream& ost, AVFrame* picture) {
    AVCodecContext* enc = ost.enc.get();
    if (ost.graph ||
        (picture->width == enc->width && picture->height == enc->height && picture->format == enc->pix_fmt))
        return picture;
    if (!ost.sws || picture->width != ost.swsWidth || picture->height != ost.swsHeight ||
        picture->format != ost.swsFormat) {
        if (ost.sws) {
            const char* name = ff::av_get_pix_fmt_name(static_cast<AVPixelFormat>(picture->format));
            FFLogFmt(this, llQuiet, "Input Stream #%d.%d frame size changed to %dx%d, %s", ist.fileIndex,
                     ist.streamIndex, picture->width, picture->height, name ? name : "?");
        }
        ost.sws.reset(ff::sws_getCachedContext(ost.sws.release(), picture->width, picture->height,
                                               static_cast<AVPixelFormat>(picture->format), enc->width, enc->height,
                                               enc->pix_fmt, options_.ScalerFlags(), nullptr, nullptr, nullptr));
        if (!ost.sws) fail("Cannot get resampling context");
        ost.swsWidth = picture->width;
        ost.swsHeight = picture->height;
        ost.swsFormat = picture->format;
    }
    AVFrame* scaled = ost.scaled.Get(enc->pix_fmt, enc->width, enc->height);
    if (!scaled) fail("Cannot allocate temp picture, check pix fmt");
    {
        timeline::TSpan span(timeline::TStage::Scale);
        ff::sws_scale(ost.sws.get(), picture->data, picture->linesize, 0, picture->height, scaled->data,
                      scaled->linesize);
    }
    ff::av_frame_copy_props(scaled, picture);
    return scaled;
}

// Containers with no time stamps of their own that place the streams by
// position (a picture's number, a sample's count): AVI and Flash movies.
bool TCustomFFmpeg::placesByPosition(int fileIndex) const {
    const char* name = outputs_[fileIndex]->ctx->oformat->name;
    return std::strcmp(name, "avi") == 0 || std::strcmp(name, "swf") == 0;
}

// Samples the sound moves later (fewer than 0: earlier) in a container that
// places the streams by position: a player shows the pictures there later
// by the encoder's reordering delay and plays the encoder's priming samples
// as sound, so the sound is moved by the difference.
int64_t TCustomFFmpeg::positionalLead(const TOutputStream& ost) const {
    double pictures = 0;
    for (int k : outputs_[ost.fileIndex]->streams) {
        const TOutputStream& video = *outputStreams_[k];
        if (video.type == AVMEDIA_TYPE_VIDEO && !video.copy && video.enc)
            pictures = std::max(pictures, video.enc->has_b_frames * av_q2d(video.enc->time_base));
    }
    return std::lrint(pictures * ost.enc->sample_rate) - ost.enc->initial_padding;
}

bool TCustomFFmpeg::outputHasVideo(int fileIndex) const {
    for (int k : outputs_[fileIndex]->streams)
        if (outputStreams_[k]->type == AVMEDIA_TYPE_VIDEO) return true;
    return false;
}

bool TCustomFFmpeg::constantFrameRate(const TOutputStream& ost) const {
    const int vsync = options_.VideoSyncMethod;
    // Methods 0 and 2 keep variable times and other positive values force a constant rate. A
    // negative value leaves it to the container: constant unless its format allows a variable
    // rate.
    if (vsync == 0 || vsync == 2) return false;
    return vsync > 0 || !(outputs_[ost.fileIndex]->ctx->oformat->flags & AVFMT_VARIABLE_FPS);
}

void TCustomFFmpeg::fillVideoEnd(TInputStream& ist) {
    int64_t endUs = ist.nextPts;
    if (endUs != NoTimeValue && recordingTime_ != TFFmpegOptions::NoRecordingLimit)
        endUs = std::min(endUs, recordingTime_ + outputStartTime_);
    for (int k : ist.outputs) {
        TOutputStream& ost = *outputStreams_[k];
        if (ost.copy || ost.type != AVMEDIA_TYPE_VIDEO || !ost.encoderOpened || !ost.lastPicture->buf[0]) continue;
        int64_t until = ost.syncOpts;
        if (endUs != NoTimeValue)
            until = std::lrint(double(endUs - outputStartTime_) / AV_TIME_BASE / av_q2d(ost.enc->time_base));
        showHeldPicture(ist, ost, until, true);
        ff::av_frame_unref(ost.lastPicture.get());
    }
}

void TCustomFFmpeg::encodePicture(TOutputStream& ost, AVFrame* source, int64_t count) {
    AVCodecContext* enc = ost.enc.get();
    for (int64_t i = 0; i < count && !stopRequested_; ++i) {
        const int64_t outPtsUs = ff::av_rescale_q(ost.syncOpts, enc->time_base, AV_TIME_BASE_Q);
        AVFrame* toEncode = ost.outputStageOnEncoder ? source : outputStage(ost, source, ost.frameNumber + 1, outPtsUs);
        sendVideoFrame(ost, toEncode);
    }
}

// The video output hook and the preview on the picture that is encoded as
// the stream's frame `number` at outPtsUs; the picture to encode: the hook's
// copy, or the picture itself.
AVFrame* TCustomFFmpeg::outputStage(TOutputStream& ost, AVFrame* picture, int64_t number, int64_t outPtsUs) {
    timeline::TSpan span(timeline::TStage::Hooks);
    AVCodecContext* enc = ost.enc.get();
    AVFrame* toEncode = picture;
    if (HasVideoOutputHook()) {
        AVFrame* copy = ost.hookFrames.Get(enc->pix_fmt, enc->width, enc->height);
        const bool fills = OutputHookFillsFrame();
        if (!copy || (!fills && ff::av_frame_copy(copy, picture) < 0)) {
            FFLog(this, llError, "hook buf malloc error.");
        } else {
            ff::av_frame_copy_props(copy, picture);
            outputHookSource_ = picture;
            if (!DoVideoOutputHook(copy, static_cast<int>(number), outPtsUs)) videoOutputHookOn_ = false;
            outputHookSource_ = nullptr;
            toEncode = copy;
        }
    }
    if (PreviewFlags.load() != 0) {
        int64_t now = ff::av_gettime();
        if (now - lastPreviewTime_ >= PreviewInterval) {
            lastPreviewTime_ = now;
            DoPreview(toEncode, static_cast<int>(number), outPtsUs);
        }
    }
    return toEncode;
}

void TCustomFFmpeg::sendVideoFrame(TOutputStream& ost, AVFrame* frame) {
    const TFFmpegOptions& o = options_;
    AVCodecContext* enc = ost.enc.get();
    const int64_t outPtsUs = ff::av_rescale_q(ost.syncOpts, enc->time_base, AV_TIME_BASE_Q);
    // The encoder gets a reference of its own with the output's stamp and
    // picture settings; the picture itself may be sent again (duplicates).
    FramePtr toSend = MakeFrame();
    if (!toSend || ff::av_frame_ref(toSend.get(), frame) < 0) fail("Video encoding failed");
    toSend->pts = ost.syncOpts;
    toSend->pict_type = AV_PICTURE_TYPE_NONE;
    bool forceKey = false;
    while (ost.forcedKeyIndex < ost.forcedKeyFrames.size() && ost.forcedKeyFrames[ost.forcedKeyIndex] <= outPtsUs) {
        forceKey = true;
        ost.forcedKeyIndex++;
    }
    if (forceKey) toSend->pict_type = AV_PICTURE_TYPE_I;
    if (o.TopFieldFirst >= 0) toSend->top_field_first = o.TopFieldFirst;
    if (!o.SameQuality) toSend->quality = enc->global_quality;
    ost.syncOpts++;
    ost.frameNumber++;
    if (useEncoderThread(ost)) {
        if (!ost.encoderThread)
            ost.encoderThread = std::make_unique<TEncoderThread>(
                [this, &ost](AVFrame* picture, int64_t number) {
                    const int64_t ptsUs = ff::av_rescale_q(picture->pts, ost.enc->time_base, AV_TIME_BASE_Q);
                    encodeVideoFrame(ost,
                                     ost.outputStageOnEncoder ? outputStage(ost, picture, number, ptsUs) : picture);
                },
                EncoderQueueDepth, this);
        ost.encoderThread->Push(std::move(toSend), ost.frameNumber);
    } else {
        encodeVideoFrame(ost, toSend.get());
    }
}

bool TCustomFFmpeg::useEncoderThread(const TOutputStream& ost) const {
    // The statistics file reports each packet with the frame count of the
    // moment, which only the task's own thread knows.
    return SeparateEncoderThread && !vstatsFile_ && ost.type == AVMEDIA_TYPE_VIDEO;
}

// Whether the stream's encoder runs threads of its own of these kinds
// (AV_CODEC_CAP_*_THREADS).
bool TCustomFFmpeg::encoderThreads(const TOutputStream& ost, int kinds) {
    return ost.codec && (ost.codec->capabilities & kinds);
}

bool TCustomFFmpeg::outputStageOnEncoderThread(const TOutputStream& ost) const {
    // An encoder that runs threads of its own (x264, VPX, frame threads)
    // leaves its thread mostly waiting: the hook and the preview run there,
    // beside decoding. Any other encoder keeps its thread busy, and they stay
    // on the task's thread. They share the task's picture converter, so they
    // move only for the task's one video encoder.
    if (!useEncoderThread(ost) || !encoderThreads(ost, AV_CODEC_CAP_OTHER_THREADS | AV_CODEC_CAP_FRAME_THREADS))
        return false;
    int encoders = 0;
    for (const auto& other : outputStreams_)
        if (other->type == AVMEDIA_TYPE_VIDEO && !other->copy) ++encoders;
    return encoders == 1;
}

bool TCustomFFmpeg::filtersOnOneThread(const TOutputStream& ost, int width, int height) const {
    // An encoder without threads of its own, on a thread of its own, is the
    // slowest stage when it codes at least a quarter of the decoded
    // picture's area: the task's thread has time to spare for the filters,
    // and slice threads would only add wake-ups (1080p to 720p Xvid: 6 % more
    // CPU on two cores, 10 % on fifteen, and no sooner done). Otherwise the
    // filters are what the encoder waits for, and they get every core.
    if (!useEncoderThread(ost) || !ost.codec ||
        encoderThreads(ost, AV_CODEC_CAP_OTHER_THREADS | AV_CODEC_CAP_FRAME_THREADS | AV_CODEC_CAP_SLICE_THREADS))
        return false;
    const int64_t coded = int64_t(ost.enc->width) * ost.enc->height;
    return coded > 0 && 4 * coded >= int64_t(width) * height;
}

void TCustomFFmpeg::encodeVideoFrame(TOutputStream& ost, AVFrame* frame) {
    int ret;
    {
        timeline::TSpan span(timeline::TStage::Encode);
        ret = ff::avcodec_send_frame(ost.enc.get(), frame);
    }
    if (ret < 0) fail("Video encoding failed");
    if (frame) ost.encoderFed = true;
    receivePackets(ost);
}

void TCustomFFmpeg::drainEncoderThreads() {
    for (auto& ost : outputStreams_)
        if (ost->encoderThread) ost->encoderThread->Drain();
}

void TCustomFFmpeg::finishEncoderThreads(bool discard) {
    for (auto& ost : outputStreams_) {
        if (!ost->encoderThread) continue;
        ost->encoderThread->Finish(discard);
        std::string error = ost->encoderThread->Error();
        ost->encoderThread.reset();
        if (!discard && !error.empty()) throw FFmpegException(error);
    }
}

void TCustomFFmpeg::receivePackets(TOutputStream& ost) {
    AVCodecContext* enc = ost.enc.get();
    AVPacket* pkt = ost.pkt.get();
    while (true) {
        int ret;
        {
            timeline::TSpan span(timeline::TStage::Encode);
            ret = ff::avcodec_receive_packet(enc, pkt);
        }
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) break;
        if (ret < 0) {
            fail(ost.type == AVMEDIA_TYPE_VIDEO   ? "Video encoding failed"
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
    // The lower limit keeps the average below from dividing by zero at the very start.
    if (time < 0.01) time = 0.01;
    // A packet is taken to last one tick of the encoder: 5000 bytes at 1/25 s are 40000 bits in
    // 0.04 s, or 1000 kbit/s.
    double bitrate = pkt->size * 8 / av_q2d(enc->time_base) / 1000.0;
    double average = videoSize_ * 8 / time / 1000.0;
    std::fprintf(vstatsFile_.get(),
                 "frame= %5d q= %2.1f f_size= %6d s_size= %8.0fkB time= %0.3f br= %7.1fkbits/s "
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
    // The packets a stream begins with that are decoded but not shown (an
    // encoder's priming, flagged by the demuxer) stay when the output begins
    // where the file begins: the first shown sound or picture needs them to
    // decode right, and the muxer marks them as not shown again.
    const int64_t shown = pkt->pts != AV_NOPTS_VALUE ? ff::av_rescale_q(pkt->pts, itb, AV_TIME_BASE_Q) : ist.pts;
    const int64_t tick = ff::av_rescale_q_rnd(1, itb, AV_TIME_BASE_Q, AV_ROUND_UP);
    const int64_t joinStart = inputs_[ist.fileIndex]->joinStart;
    const bool priming =
        (pkt->flags & AV_PKT_FLAG_DISCARD) && !ost.copiedShown && outputStartTime_ == 0 && joinStart == 0;
    if (!priming && shown + tick <= outputStartTime_ + joinStart) return;
    if (!(pkt->flags & AV_PKT_FLAG_DISCARD)) ost.copiedShown = true;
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
    writeCopiedPacket(ost, pkt->size, opkt);
}

void TCustomFFmpeg::writeCopiedPacket(TOutputStream& ost, int size, AVPacket* opkt) {
    if (ost.type == AVMEDIA_TYPE_VIDEO)
        videoSize_ += size;
    else if (ost.type == AVMEDIA_TYPE_AUDIO)
        audioSize_ += size;
    else
        subtitleSize_ += size;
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
        int64_t start, end;
        if (!subtitleCueWindow(sub, start, end)) continue;
        const int64_t pts = start;
        AVSubtitle cue = sub;
        cue.start_display_time = 0;
        cue.end_display_time = end == INT64_MAX ? sub.end_display_time : static_cast<uint32_t>((end - start) / 1000);
        for (int i = 0; i < rounds; ++i) {
            AVSubtitle copy = cue;
            if (i == 1) copy.num_rects = 0; // the clearing packet
            int size = ff::avcodec_encode_subtitle(enc, subtitleBuffer_.data(), int(subtitleBuffer_.size()), &copy);
            if (size < 0) fail("Subtitle encoding failed");
            AVPacket* pkt = ost.pkt.get();
            if (ff::av_new_packet(pkt, size) < 0) fail("Subtitle encoding failed");
            std::memcpy(pkt->data, subtitleBuffer_.data(), size);
            int64_t at = pts + int64_t(i == 0 ? cue.start_display_time : cue.end_display_time) * 1000;
            pkt->pts = pkt->dts = ff::av_rescale_q(at, AV_TIME_BASE_Q, ost.packetTimeBase);
            pkt->duration = ff::av_rescale_q(cue.end_display_time - cue.start_display_time, AVRational{1, 1000},
                                             ost.packetTimeBase);
            subtitleSize_ += size;
            ost.frameNumber++;
            writePacket(ost, pkt);
        }
    }
}

// Passes a packet through the stream's bitstream filters to the muxer. A null packet marks the end
// of the stream, which matters only to filters that may still hold data.
void TCustomFFmpeg::writePacket(TOutputStream& ost, AVPacket* pkt) {
    if (ost.bsfs.empty()) {
        if (pkt) muxPacket(ost, pkt);
        return;
    }
    const TFFmpegOptions& o = options_;
    // Runs one packet (or the end of the stream, pkt null) through filter i onwards.
    std::function<void(size_t, AVPacket*)> filter = [&](size_t i, AVPacket* in) {
        // The recursion ends past the last filter. An end marker arriving here is ignored by
        // muxPacket.
        if (i == ost.bsfs.size()) {
            muxPacket(ost, in);
            return;
        }
        AVBSFContext* bsf = ost.bsfs[i].get();
        // On success the filter takes over the packet. On failure it is left untouched, which is
        // why it can still be written unfiltered below when errors do not end the task.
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
        // A filter may return no packet or several; each one runs through the rest of the chain
        // before the next is fetched, which keeps their order and lets one packet object per
        // filter suffice.
        AVPacket* out = ost.bsfPkts[i].get();
        while ((ret = ff::av_bsf_receive_packet(bsf, out)) >= 0) filter(i + 1, out);
        if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) {
            std::string text = ::ErrorText(FormatText("%s failed for stream %d, codec %s", bsf->filter->name, ost.index,
                                                      ost.copy ? "copy" : ost.codec->name),
                                           ret);
            if (o.ExitOnError) fail(text);
            FFLog(this, llError, text);
        }
        // The end is passed on only after this filter has been emptied, because a filter accepts
        // no packets after it.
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
    int ret;
    {
        timeline::TSpan span(timeline::TStage::Mux);
        // A video stream's packets come from its encoder thread.
        std::lock_guard lock(muxMutex_);
        if (at != AV_NOPTS_VALUE) {
            double end = (at + std::max<int64_t>(pkt->duration, 0)) * av_q2d(ost.st->time_base);
            ost.endTime = std::max(ost.endTime, end);
        }
        ret = ff::av_interleaved_write_frame(oc, pkt);
        if (ret >= 0) outputs_[ost.fileIndex]->packetsWritten++;
    }
    if (ret < 0) fail(::ErrorText("av_interleaved_write_frame()", ret));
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
        if (ost.type == AVMEDIA_TYPE_VIDEO && !ost.encoderFed && !stopRequested_)
            FFLogFmt(this, llWarning, "Output stream #%d.%d (video): no picture could be decoded for it", ost.fileIndex,
                     ost.index);
        if (ost.type == AVMEDIA_TYPE_SUBTITLE || !ost.encoderFed) continue;
        if (ff::avcodec_send_frame(enc, nullptr) < 0 && final) continue;
        receivePackets(ost);
        if (!ost.bsfs.empty()) writePacket(ost, nullptr);
    }
}

// A video encoder that never got a picture (a source with none that
// decodes) is ended with one blank picture and the end of the stream, its
// packets dropped: SVT-AV1 waits for ever on the end of an empty stream,
// and refuses to be freed before it was told the stream ended.
void TCustomFFmpeg::retireUnfedEncoder(TOutputStream& ost) {
    AVCodecContext* enc = ost.enc.get();
    if (!enc || !ost.encoderOpened || ost.encoderFed || ost.type != AVMEDIA_TYPE_VIDEO) return;
    ost.encoderFed = true;
    FramePtr blank = MakeFrame();
    PacketPtr packet = MakePacket();
    if (!blank || !packet) return;
    blank->format = enc->pix_fmt;
    blank->width = enc->width;
    blank->height = enc->height;
    blank->pts = 0;
    if (ff::av_frame_get_buffer(blank.get(), 0) < 0) return;
    for (AVBufferRef* plane : blank->buf)
        if (plane) std::memset(plane->data, 0, plane->size);
    if (ff::avcodec_send_frame(enc, blank.get()) < 0 || ff::avcodec_send_frame(enc, nullptr) < 0) return;
    while (ff::avcodec_receive_packet(enc, packet.get()) >= 0) ff::av_packet_unref(packet.get());
}
