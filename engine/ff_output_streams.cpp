// Output streams of an output file: the stream record and the encoder settings of each media type.
#include "engine/ff_task_types.h"

#include "engine/ff_log.h"
#include "engine/ff_utils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Turns a display aspect into the pixel aspect FFmpeg stores, as display aspect times height over
// width. An aspect of 16:9 at 720x576 gives 1.42222, which av_reduce brings to 64/45. Shared by
// encoded and copied video streams.
AVRational aspectToSar(float aspect, int width, int height) {
    // With no size set yet the picture is taken as 4:3, so 16:9 becomes 1.7778 * 3 / 4 = 1.3333,
    // that is 4/3.
    double value = width > 0 && height > 0 ? double(aspect) * height / width : double(aspect) * 3 / 4;
    AVRational sar{0, 1};
    // The value goes in as millionths, and av_reduce returns the nearest fraction whose terms both
    // stay within 255.
    ff::av_reduce(&sar.num, &sar.den, std::llround(value * 1000000), 1000000, 255);
    return sar;
}

// "start,end,q/start,end,q..." into the encoder's rate-control overrides.
void parseRcOverride(AVCodecContext* enc, const std::string& text) {
    if (text.empty()) return;
    std::vector<RcOverride> entries;
    size_t pos = 0;
    // The test is <= so that a slash at the very end still yields one more, empty, item. That item
    // fails the scan below, so "0,10,5/" is refused as a whole.
    while (pos <= text.size()) {
        size_t slash = text.find('/', pos);
        std::string item = text.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        int start = 0, end = 0, q = 0;
        char extra = 0;
        // The trailing %c catches leftovers: "0,100,20x" scans four fields and "0,100" only two,
        // and both are refused.
        if (std::sscanf(item.c_str(), "%d,%d,%d%c", &start, &end, &q, &extra) != 3)
            throw FFmpegException("error parsing rc_override");
        RcOverride entry{};
        entry.start_frame = start;
        entry.end_frame = end;
        // A positive q is a fixed quantiser for the range. Zero or a negative q is a quality
        // factor in percent: -150 gives 1.5.
        if (q > 0) {
            entry.qscale = q;
            entry.quality_factor = 1.0f;
        } else {
            entry.qscale = 0;
            entry.quality_factor = -q / 100.0f;
        }
        entries.push_back(entry);
        if (slash == std::string::npos) break;
        pos = slash + 1;
    }
    // The array must come from FFmpeg's allocator, because the codec context frees it together
    // with itself.
    auto* array = static_cast<RcOverride*>(ff::av_mallocz(sizeof(RcOverride) * entries.size()));
    if (!array) throw FFmpegException("error parsing rc_override");
    std::memcpy(array, entries.data(), sizeof(RcOverride) * entries.size());
    enc->rc_override = array;
    enc->rc_override_count = static_cast<int>(entries.size());
}

// Copies the 64 coefficients of an 8x8 block into memory the codec context will own and free. A
// shorter list gives null, a longer one is cut to its first 64 entries.
uint16_t* copyMatrix(const std::vector<uint16_t>& matrix) {
    if (matrix.size() < 64) return nullptr;
    auto* out = static_cast<uint16_t*>(ff::av_malloc(64 * sizeof(uint16_t)));
    if (out) std::memcpy(out, matrix.data(), 64 * sizeof(uint16_t));
    return out;
}

// The encoder of the stream: by name, or the container's guess for the file.
const AVCodec* chooseEncoder(TCustomFFmpeg& task, const std::string& name, AVMediaType type, AVFormatContext* oc,
                             AVCodecID* id) {
    const AVCodec* codec = nullptr;
    if (!name.empty()) {
        // An encoder asked for by name must exist for this media type; the reason left in
        // LastError is passed on in the exception.
        if (!task.FindCodec(name, true, type, &codec)) throw FFmpegException(task.LastError());
        *id = codec->id;
        return codec;
    }
    *id = ff::av_guess_codec(oc->oformat, nullptr, oc->url, nullptr, type);
    // The id is handed back even when no encoder is found for it. The context is then made without
    // a codec, and openEncoders looks the id up again and reports the failure.
    return *id != AV_CODEC_ID_NONE ? ff::avcodec_find_encoder(*id) : nullptr;
}

// Bit 0 of the option asks for global headers, bit 1 for local ones, and 0 leaves the choice to
// the container. So 2 sets only the local flag, even for a container that wants global headers,
// and 3 sets both.
void setGlobalHeader(AVCodecContext* enc, const TFFmpegOptions& o, AVFormatContext* oc) {
    if ((o.VideoGlobalHeader & 1) || (o.VideoGlobalHeader == 0 && (oc->oformat->flags & AVFMT_GLOBALHEADER)))
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (o.VideoGlobalHeader & 2) enc->flags2 |= AV_CODEC_FLAG2_LOCAL_HEADER;
}

// The stream's frame rate, size, aspect and pixel format.
void setVideoEncoderShape(TCustomFFmpeg::TOutputStream& ost, TFFmpegOptions& o) {
    AVCodecContext* enc = ost.enc.get();
    // A rate with a zero or negative term counts as not given and becomes 25 pictures a second.
    AVRational rate = (o.FrameRate.num > 0 && o.FrameRate.den > 0) ? o.FrameRate : AVRational{25, 1};
    // The general codec options go in first, so the rate, size and pixel format set below win over
    // them.
    if (ost.codec) o.ApplyCodecOptions(enc, true);
    // An encoder with a fixed list of rates gets the nearest one in it, unless ForceFps insists on
    // the rate as given.
    if (ost.codec && ost.codec->supported_framerates && !o.ForceFps)
        rate = ost.codec->supported_framerates[ff::av_find_nearest_q_idx(rate, ost.codec->supported_framerates)];
    enc->framerate = rate;
    // One tick per picture: 30000/1001 pictures a second give a time base of 1001/30000.
    // setupEncodedVideo may replace it for a variable-rate source.
    enc->time_base = AVRational{rate.den, rate.num};
    // The size may still be zero here; setupEncodedVideo then takes it from the decoded picture.
    enc->width = o.FrameWidth;
    enc->height = o.FrameHeight;
    if (o.FrameAspectRatio > 0) enc->sample_aspect_ratio = aspectToSar(o.FrameAspectRatio, o.FrameWidth, o.FrameHeight);
    ost.st->sample_aspect_ratio = enc->sample_aspect_ratio;
    enc->pix_fmt = o.PixelFormat;
    if (ost.codec && ost.codec->pix_fmts) {
        bool supported = false;
        for (const AVPixelFormat* p = ost.codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p)
            supported = supported || *p == enc->pix_fmt;
        // A format that was not chosen at all is not in the list either, so it also ends up as the
        // encoder's first one.
        if (!supported) enc->pix_fmt = ost.codec->pix_fmts[0];
        // The JPEG encoder lists limited-range YUV too but refuses it at
        // normal compliance; its full-range formats come first.
        if (ost.codec->id == AV_CODEC_ID_MJPEG && enc->color_range != AVCOL_RANGE_JPEG &&
            (enc->pix_fmt == AV_PIX_FMT_YUV420P || enc->pix_fmt == AV_PIX_FMT_YUV422P ||
             enc->pix_fmt == AV_PIX_FMT_YUV444P))
            enc->pix_fmt = ost.codec->pix_fmts[0];
    }
}

// Quantiser, matrices, rate-control overrides, pass flags and forced key frames.
void setVideoEncoderQuality(TCustomFFmpeg::TOutputStream& ost, const TFFmpegOptions& o) {
    AVCodecContext* enc = ost.enc.get();
    // A group size of zero makes the encoder code each picture as an intra picture.
    if (o.IntraOnly) enc->gop_size = 0;
    float q = o.VideoQScale;
    if (q > 0 || o.SameQuality) {
        enc->flags |= AV_CODEC_FLAG_QSCALE;
        // Quality is stored in lambda units, 118 to one quantiser step, so a scale of 5 becomes
        // 590. With SameQuality and no scale the flag is set and the quality is 0.
        enc->global_quality = static_cast<int>(std::lrint(FF_QP2LAMBDA * q));
    }
    if (!o.IntraMatrix.empty()) enc->intra_matrix = copyMatrix(o.IntraMatrix);
    if (!o.InterMatrix.empty()) enc->inter_matrix = copyMatrix(o.InterMatrix);
    parseRcOverride(enc, o.RcOverride);
    // Unless the options set it, the rate-control buffer starts three quarters full: 750000 for a
    // buffer of 1000000. The buffer size must therefore be in the context already.
    if (!enc->rc_initial_buffer_occupancy) enc->rc_initial_buffer_occupancy = enc->rc_buffer_size * 3 / 4;
    // The option counts bits and the encoder counts from 8 bits upwards, so 8 becomes 0 and 10
    // becomes 2.
    enc->intra_dc_precision = o.IntraDCPrecision - 8;
    if (o.DoPSNR) enc->flags |= AV_CODEC_FLAG_PSNR;
    if (o.DoPass == 1) enc->flags |= AV_CODEC_FLAG_PASS1;
    if (o.DoPass == 2) enc->flags |= AV_CODEC_FLAG_PASS2;
    if (!o.ForcedKeyFrames.empty()) {
        std::string text = o.ForcedKeyFrames;
        while (!text.empty()) {
            std::string item = SplitFirst(text, ",", true);
            int64_t t = 0;
            // The last argument makes this parse a duration: "90.5" and "00:01:30.5" both give
            // 90500000 microseconds.
            if (ff::av_parse_time(&t, item.c_str(), 1) < 0)
                throw FFmpegException("Could not allocate forced key frames array.");
            ost.forcedKeyFrames.push_back(t);
        }
        // The times may be given in any order; the stored list is ascending.
        std::sort(ost.forcedKeyFrames.begin(), ost.forcedKeyFrames.end());
    }
}

// Channels, sample rate (the nearest one the codec supports), sample format.
void setAudioEncoderFormat(TCustomFFmpeg::TOutputStream& ost, const TFFmpegOptions& o, const void* logSender) {
    AVCodecContext* enc = ost.enc.get();
    int channels = o.AudioChannels > 0 ? o.AudioChannels : 2;
    // The old layout is released before it is overwritten, as it may own a channel map.
    ff::av_channel_layout_uninit(&enc->ch_layout);
    ff::av_channel_layout_default(&enc->ch_layout, channels);
    int rate = o.AudioSampleRate > 0 ? o.AudioSampleRate : 44100;
    if (ost.codec && ost.codec->supported_samplerates) {
        int best = 0;
        bool found = false;
        for (const int* p = ost.codec->supported_samplerates; *p; ++p) {
            if (*p == rate) found = true;
            // The list ends with a zero. The comparison is strict, so of two equally near rates
            // the one listed first wins. 44100 asked of a list 48000, 24000, 16000 gives 48000.
            if (!best || std::abs(*p - rate) < std::abs(best - rate)) best = *p;
        }
        if (!found && best) {
            FFLogFmt(logSender, llInfo, "Requested sampling rate unsupported using closest supported (%d)", best);
            rate = best;
        }
    }
    enc->sample_rate = rate;
    enc->sample_fmt = o.SampleFormat;
    if (ost.codec && ost.codec->sample_fmts) {
        bool supported = false;
        for (const AVSampleFormat* p = ost.codec->sample_fmts; *p != AV_SAMPLE_FMT_NONE; ++p)
            supported = supported || *p == enc->sample_fmt;
        if (!supported) enc->sample_fmt = ost.codec->sample_fmts[0];
    }
    // One tick per sample, so this has to follow the choice of the final rate.
    enc->time_base = AVRational{1, rate};
}

const std::string noFilters; // audio and subtitle streams have no filter graph

} // namespace

// What the three stream makers take from the settings of their media type.
struct TCustomFFmpeg::TNewStreamSettings {
    AVMediaType type;
    int maxFrames;
    // The strings here and below are references into options_, so they have to be read before
    // reset clears the settings they refer to.
    const std::string& filterText;
    std::vector<TBitstreamFilterEntry>& bitstreamFilters;
    bool copy;
    const std::string& codecName;
    uint32_t codecTag;
    const std::string& language;
    void (TFFmpegOptions::*reset)(); // the type's settings are used up
};

// Shared by the stream makers: the stream and its record, the type's
// bitstream filters, the encoder context (set up further by setupEncoder) or
// the copy flag (setupCopy); then the language, the reset of the type's
// settings and the record joins the output.
void TCustomFFmpeg::addOutputStream(int outputIndex, const TNewStreamSettings& s,
                                    const std::function<void(TOutputStream&)>& setupCopy,
                                    const std::function<void(TOutputStream&, AVFormatContext*)>& setupEncoder) {
    TOutputFile& of = *outputs_.at(outputIndex);
    AVFormatContext* oc = of.ctx.get();
    AVStream* st = ff::avformat_new_stream(oc, nullptr);
    if (!st) throw FFmpegException("Could not alloc stream");
    auto ost = std::make_unique<TOutputStream>();
    ost->fileIndex = outputIndex;
    // The new stream is the last one of the context, so its index is the count less one.
    ost->index = static_cast<int>(oc->nb_streams) - 1;
    ost->st = st;
    ost->type = s.type;
    if (auto it = options_.StreamIds.find(ost->index); it != options_.StreamIds.end()) st->id = it->second;
    st->codecpar->codec_type = s.type;
    ost->maxFrames = s.maxFrames;
    ost->filterText = s.filterText;
    ost->bsfNames = s.bitstreamFilters;
    // Cleared once copied, so that the next stream of this type does not inherit these filters.
    s.bitstreamFilters.clear();

    if (s.copy) {
        ost->copy = true;
        if (setupCopy) setupCopy(*ost);
    } else {
        AVCodecID id = AV_CODEC_ID_NONE;
        ost->codec = chooseEncoder(*this, s.codecName, s.type, oc, &id);
        ost->enc.reset(ff::avcodec_alloc_context3(ost->codec));
        if (!ost->enc) throw FFmpegException("Could not allocate encoder context");
        // Type and id are set by hand because a context made without a codec has neither.
        ost->enc->codec_type = s.type;
        ost->enc->codec_id = id;
        ost->enc->codec_tag = s.codecTag;
        setupEncoder(*ost, oc);
    }
    // Set before transcodeInit copies the source's tags, which never overwrite existing ones, so
    // the language asked for stays.
    if (!s.language.empty()) ff::av_dict_set(&st->metadata, "language", s.language.c_str(), 0);
    (options_.*s.reset)();
    // The index is noted before the record is added, when the size of the list still equals the
    // new record's position.
    of.streams.push_back(static_cast<int>(outputStreams_.size()));
    outputStreams_.push_back(std::move(ost));
}

void TCustomFFmpeg::NewVideoStream(int outputIndex) {
    TFFmpegOptions& o = options_;
    // A copied stream takes nothing but the aspect here; setupCopyStream later prefers it to the
    // source's own.
    auto setupCopy = [&](TOutputStream& ost) {
        if (o.FrameAspectRatio > 0)
            ost.st->sample_aspect_ratio = aspectToSar(o.FrameAspectRatio, o.FrameWidth, o.FrameHeight);
    };
    // The shape step applies the codec options and so has to run before the quality step, which
    // reads the buffer size and adds flags to the result.
    auto setupEncoder = [&](TOutputStream& ost, AVFormatContext* oc) {
        ost.enc->thread_count = o.ThreadCount;
        setGlobalHeader(ost.enc.get(), o, oc);
        setVideoEncoderShape(ost, o);
        setVideoEncoderQuality(ost, o);
    };
    addOutputStream(outputIndex,
                    {AVMEDIA_TYPE_VIDEO, o.VideoMaxFrames, o.VideoFilters, o.VideoBitstreamFilters, o.VideoStreamCopy,
                     o.VideoCodecName, o.VideoCodecTag, o.VideoLanguage, &TFFmpegOptions::ResetVideoStream},
                    setupCopy, setupEncoder);
}

void TCustomFFmpeg::NewAudioStream(int outputIndex) {
    TFFmpegOptions& o = options_;
    auto setupEncoder = [&](TOutputStream& ost, AVFormatContext* oc) {
        AVCodecContext* enc = ost.enc.get();
        enc->thread_count = o.ThreadCount;
        setGlobalHeader(enc, o, oc);
        if (ost.codec) o.ApplyCodecOptions(enc, true);
        // Values of -99999 and below mean that no quality was asked for, while zero and ordinary
        // negative values count as real ones.
        if (o.AudioQScale > -99999) {
            enc->flags |= AV_CODEC_FLAG_QSCALE;
            enc->global_quality = static_cast<int>(std::lrint(FF_QP2LAMBDA * o.AudioQScale));
        }
        setAudioEncoderFormat(ost, o, this);
    };
    addOutputStream(outputIndex,
                    {AVMEDIA_TYPE_AUDIO, o.AudioMaxFrames, noFilters, o.AudioBitstreamFilters, o.AudioStreamCopy,
                     o.AudioCodecName, o.AudioCodecTag, o.AudioLanguage, &TFFmpegOptions::ResetAudioStream},
                    nullptr, setupEncoder);
}

void TCustomFFmpeg::NewSubtitleStream(int outputIndex) {
    TFFmpegOptions& o = options_;
    auto setupEncoder = [&](TOutputStream& ost, AVFormatContext*) {
        // Subtitle times are counted in milliseconds. Unlike the video and audio time bases this
        // one is set before the codec options are applied.
        ost.enc->time_base = AVRational{1, 1000};
        if (ost.codec) o.ApplyCodecOptions(ost.enc.get(), true);
    };
    addOutputStream(outputIndex,
                    {AVMEDIA_TYPE_SUBTITLE, INT32_MAX, noFilters, o.SubtitleBitstreamFilters, o.SubtitleStreamCopy,
                     o.SubtitleCodecName, o.SubtitleCodecTag, o.SubtitleLanguage, &TFFmpegOptions::ResetSubtitleStream},
                    nullptr, setupEncoder);
}
