// The task object: inputs and outputs added on the caller's thread, the run
// entry point, stop/pause, and the default call-outs.
#include "ff_task_types.h"

#include "ff_load.h"
#include "ff_log.h"
#include "ff_utils.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>


// Registers the I/O time-out check for the calling thread around one
// blocking open, probe, seek or file creation of the set-up.
class TCustomFFmpeg::TIOScope {
public:
    explicit TIOScope(TCustomFFmpeg& task) : task_(task) {
        task_.ioTimeoutLogged_ = false;
        task_.ioStartTime_ = ff::av_gettime_relative();
        InterruptRegistry().Add(&TCustomFFmpeg::ioInterruptCheck, &task_);
    }
    ~TIOScope() {
        InterruptRegistry().Remove(&TCustomFFmpeg::ioInterruptCheck, &task_);
        task_.ioStartTime_ = NoTimeValue;
    }
    TIOScope(const TIOScope&) = delete;
    TIOScope& operator=(const TIOScope&) = delete;

private:
    TCustomFFmpeg& task_;
};

bool TCustomFFmpeg::ioInterruptCheck(void* self, void*) {
    auto* task = static_cast<TCustomFFmpeg*>(self);
    int64_t start = task->ioStartTime_.load();
    if (task->stopRequested_.load() || start == NoTimeValue) {
        if (!task->ioTimeoutLogged_.exchange(true)) FFLog(task, llInfo, "connecting/reading/writing canceled");
        return true;
    }
    if (task->IOTimeout > 0 && ff::av_gettime_relative() - start > int64_t(task->IOTimeout) * 1000) {
        if (!task->ioTimeoutLogged_.exchange(true)) FFLog(task, llInfo, "connecting/reading/writing timeout");
        return true;
    }
    return false;
}

bool TCustomFFmpeg::stopInterruptCheck(void* self, void*) {
    auto* task = static_cast<TCustomFFmpeg*>(self);
    return task->stopRequested_.load() && !task->finishing_.load();
}

TCustomFFmpeg::TCustomFFmpeg(int maxFiles) : maxFiles_(std::clamp(maxFiles, 1, 512)) {
    options_.LogSender = this;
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

TCustomFFmpeg::~TCustomFFmpeg() {
    Stop();
    closeAll();
}

void TCustomFFmpeg::SetOption(const std::string& name, const std::string& value) { options_.SetOption(name, value); }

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
    return outputStreams_[streams[streamIndex]]->frameNumber;
}

void TCustomFFmpeg::fail(const std::string& text) {
    FFLog(this, llError, text);
    throw FFmpegException(text);
}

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
    if (found->type != type) {
        lastError_ = FormatText("Invalid %s type '%s'", kind, name.c_str());
        return false;
    }
    if (found->capabilities & AV_CODEC_CAP_EXPERIMENTAL) {
        AVCodecContext* defaults = options_.CodecDefaults(type);
        int strict = defaults ? defaults->strict_std_compliance : FF_COMPLIANCE_NORMAL;
        if (strict > FF_COMPLIANCE_EXPERIMENTAL) {
            std::string text =
                FormatText("%s '%s' is experimental and might produce bad results.\r\n"
                           "Add '-strict experimental' if you want to use it.",
                           kind, name.c_str());
            const AVCodec* other =
                encoder ? ff::avcodec_find_encoder(found->id) : ff::avcodec_find_decoder(found->id);
            if (other && !(other->capabilities & AV_CODEC_CAP_EXPERIMENTAL))
                text += FormatText("\r\nOr use the non experimental %s '%s'.", kind, other->name);
            lastError_ = text;
            return false;
        }
    }
    *codec = found;
    return true;
}

bool TCustomFFmpeg::OpenInput(const std::string& fileNameIn) {
    TFFmpegOptions& o = options_;
    if (InputCount() >= maxFiles_) {
        lastError_ = FormatText("max input files %d reached", maxFiles_);
        return false;
    }
    const std::string fileName = PlainFileName(fileNameIn);

    // 1. forced container format
    const AVInputFormat* inputFormat = nullptr;
    if (!o.FileFormat.empty()) {
        inputFormat = ff::av_find_input_format(o.FileFormat.c_str());
        if (!inputFormat) throw FFmpegException(FormatText("Unknown input format: \"%s\"", o.FileFormat.c_str()));
        o.FileFormat.clear();
    }

    // 2. context, format parameters, generic options, forced decoders
    // Owned until the open takes it (a failed open frees it itself).
    UnopenedFormatPtr context(ff::avformat_alloc_context());
    if (!context) throw FFmpegException("avformat_alloc_context failed");
    context->interrupt_callback = InterruptCallbackRecord();
    o.ApplyFormatOptions(context.get());
    Dictionary params;
    o.CollectFormatPrivateOptions(params.Address());
    auto setParam = [&](const char* key, const std::string& value) {
        if (!ff::av_dict_get(params.Get(), key, nullptr, 0)) params.Set(key, value.c_str());
    };
    // Raw and capture demuxers take these; others leave them unused.
    if (o.AudioSampleRate > 0) setParam("sample_rate", std::to_string(o.AudioSampleRate));
    if (o.AudioChannels > 0) setParam("channels", std::to_string(o.AudioChannels));
    if (o.FrameRate.num > 0 && o.FrameRate.den > 0)
        setParam("framerate", std::to_string(o.FrameRate.num) + "/" + std::to_string(o.FrameRate.den));
    if (o.FrameWidth > 0 && o.FrameHeight > 0)
        setParam("video_size", std::to_string(o.FrameWidth) + "x" + std::to_string(o.FrameHeight));
    if (o.PixelFormat != AV_PIX_FMT_NONE) setParam("pixel_format", ff::av_get_pix_fmt_name(o.PixelFormat));
    if (o.TVChannel > 0) setParam("channel", std::to_string(o.TVChannel));
    if (!o.TVStandard.empty()) setParam("standard", o.TVStandard);
    if (o.LoopInput) setParam("loop", "1");

    const AVCodec *videoDecoder = nullptr, *audioDecoder = nullptr, *subtitleDecoder = nullptr;
    if (!FindCodec(o.VideoCodecName, false, AVMEDIA_TYPE_VIDEO, &videoDecoder) ||
        !FindCodec(o.AudioCodecName, false, AVMEDIA_TYPE_AUDIO, &audioDecoder) ||
        !FindCodec(o.SubtitleCodecName, false, AVMEDIA_TYPE_SUBTITLE, &subtitleDecoder))
        return false;

    // 3. open under the I/O time-out
    context->flags |= AVFMT_FLAG_NONBLOCK;
    AVFormatContext* raw = context.release();
    int ret;
    {
        TIOScope io(*this);
        ret = ff::avformat_open_input(&raw, fileName.c_str(), inputFormat, params.Address());
    }
    if (ret < 0) {
        lastError_ = ::ErrorText(fileName, ret); // the context is freed by the failed open
        return false;
    }
    InputFormatPtr ctx(raw);

    // 4. program selection
    int programId = 0;
    if (o.ProgramId != 0) {
        AVProgram* program = nullptr;
        for (unsigned i = 0; i < ctx->nb_programs; ++i)
            if (ctx->programs[i]->id == o.ProgramId) program = ctx->programs[i];
        if (!program) {
            lastError_ = "Specified program id not found";
            return false;
        }
        for (unsigned i = 0; i < ctx->nb_streams; ++i) ctx->streams[i]->discard = AVDISCARD_ALL;
        for (unsigned i = 0; i < program->nb_stream_indexes; ++i)
            ctx->streams[program->stream_index[i]]->discard = AVDISCARD_DEFAULT;
        programId = o.ProgramId;
    }

    // 5. probe the streams
    if (OnBeforeFindStreamInfo) OnBeforeFindStreamInfo(*this, ctx.get());
    {
        TIOScope io(*this);
        ret = ff::avformat_find_stream_info(ctx.get(), nullptr);
    }
    if (ret < 0 && o.Verbose >= 0) {
        lastError_ = FormatText("%s: could not find codec parameters", fileName.c_str());
        FFLog(this, llVerbose, lastError_);
        return false;
    }

    // 6. start position
    int64_t timestamp = o.StartTime;
    if (ctx->start_time != AV_NOPTS_VALUE) timestamp += ctx->start_time;
    if (o.StartTime != 0) {
        TIOScope io(*this);
        ret = ff::av_seek_frame(ctx.get(), -1, timestamp, AVSEEK_FLAG_BACKWARD);
        if (ret < 0 && o.Verbose > 0)
            FFLogFmt(this, llVerbose, "%s: could not seek to position %0.3f", fileName.c_str(),
                     double(timestamp) / AV_TIME_BASE);
    }

    // 7. per-stream settings
    auto file = std::make_unique<TInputFile>();
    file->fileName = fileName;
    file->firstStream = static_cast<int>(inputStreams_.size());
    file->streamCount = static_cast<int>(ctx->nb_streams);
    file->programId = programId;
    file->tsScale = o.InputTsScale;
    std::vector<std::unique_ptr<TInputStream>> streams;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVStream* st = ctx->streams[i];
        AVCodecParameters* par = st->codecpar;
        auto ist = std::make_unique<TInputStream>();
        ist->fileIndex = InputCount();
        ist->streamIndex = static_cast<int>(i);
        ist->st = st;
        const AVCodec* forced = nullptr;
        switch (par->codec_type) {
        case AVMEDIA_TYPE_VIDEO: {
            forced = videoDecoder;
            int lowres = 0;
            if (AVCodecContext* defaults = o.CodecDefaults(AVMEDIA_TYPE_VIDEO)) lowres = defaults->lowres;
            o.FrameWidth = par->width >> lowres;
            o.FrameHeight = par->height >> lowres;
            o.PixelFormat = static_cast<AVPixelFormat>(par->format);
            AVRational sar = st->sample_aspect_ratio.num ? st->sample_aspect_ratio : par->sample_aspect_ratio;
            if (par->width > 0 && par->height > 0) {
                double pixelAspect = sar.num > 0 && sar.den > 0 ? double(sar.num) / sar.den : 1.0;
                o.FrameAspectRatio = float(pixelAspect * par->width / par->height);
            } else {
                o.FrameAspectRatio = 4.0f / 3.0f;
            }
            // Sizes and shapes are those of the upright picture.
            ist->orientation = StreamOrientation(st);
            if (ist->orientation.Turned()) {
                std::swap(o.FrameWidth, o.FrameHeight);
                o.FrameAspectRatio = 1.0f / o.FrameAspectRatio;
            }
            AVRational rate = st->r_frame_rate;
            AVRational avg = st->avg_frame_rate;
            if (rate.num > 0 && rate.den > 0) {
                if (avg.num > 0 && avg.den > 0 && av_cmp_q(rate, avg) != 0 && o.Verbose >= 0)
                    FFLogFmt(this, llInfo,
                             "Seems stream %d codec frame rate differs from container frame rate: %2.2f (%d/%d) -> "
                             "%2.2f (%d/%d)",
                             int(i), double(avg.num) / avg.den, avg.num, avg.den, double(rate.num) / rate.den,
                             rate.num, rate.den);
                o.FrameRate = rate;
            }
            if (o.VideoDisable)
                st->discard = AVDISCARD_ALL;
            else if (o.VideoDiscard)
                st->discard = static_cast<AVDiscard>(o.VideoDiscard);
            break;
        }
        case AVMEDIA_TYPE_AUDIO:
            forced = audioDecoder;
            o.AudioChannels = par->ch_layout.nb_channels;
            o.AudioSampleRate = par->sample_rate;
            o.SampleFormat = static_cast<AVSampleFormat>(par->format);
            if (o.AudioDisable) st->discard = AVDISCARD_ALL;
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            forced = subtitleDecoder;
            if (o.SubtitleDisable) st->discard = AVDISCARD_ALL;
            break;
        case AVMEDIA_TYPE_DATA:
        case AVMEDIA_TYPE_ATTACHMENT:
        case AVMEDIA_TYPE_UNKNOWN:
            break;
        default:
            throw FFmpegException("invalid codec_type");
        }
        ist->discard = st->discard == AVDISCARD_ALL;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO || par->codec_type == AVMEDIA_TYPE_AUDIO ||
            par->codec_type == AVMEDIA_TYPE_SUBTITLE) {
            ist->decoder = forced ? forced : ff::avcodec_find_decoder(par->codec_id);
            ist->dec.reset(ff::avcodec_alloc_context3(ist->decoder));
            if (!ist->dec) throw FFmpegException("Could not allocate decoder context");
            if (ff::avcodec_parameters_to_context(ist->dec.get(), par) < 0)
                throw FFmpegException("Could not copy decoder parameters");
            ist->dec->pkt_timebase = st->time_base;
            ist->dec->thread_count = o.ThreadCount;
            if (ist->decoder) o.ApplyCodecOptions(ist->dec.get(), false);
            if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
                o.AudioChannels = ist->dec->ch_layout.nb_channels;
            }
        }
        ist->frame = MakeFrame();
        if (!ist->frame) throw FFmpegException("Could not allocate frame");
        streams.push_back(std::move(ist));
    }

    // 8. duration, timestamp offset, log, reset per-input settings
    if (ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0) {
        file->duration = ctx->duration;
        if (!joinMode_ && ctx->duration > totalDuration_ && o.RecordingTime == TFFmpegOptions::NoRecordingLimit)
            totalDuration_ = ctx->duration;
    }
    file->tsOffset = o.CopyTs ? o.InputTsOffset : o.InputTsOffset - timestamp;
    if (o.Verbose >= 0) ff::av_dump_format(ctx.get(), InputCount(), fileName.c_str(), 0);
    file->ctx = std::move(ctx);
    inputs_.push_back(std::move(file));
    for (auto& s : streams) inputStreams_.push_back(std::move(s));
    o.ResetAfterInput();
    return true;
}

int TCustomFFmpeg::OpenOutput(const std::string& fileNameIn, bool join) {
    TFFmpegOptions& o = options_;
    if (joinMode_) {
        lastError_ = "Cannot join more than one output file.";
        return -1;
    }
    if (OutputCount() >= maxFiles_) {
        lastError_ = FormatText("max output files %d reached", maxFiles_);
        return -1;
    }
    const std::string fileName = PlainFileName(fileNameIn);

    // 2. format choice
    const AVOutputFormat* format = nullptr;
    if (!o.FileFormat.empty()) {
        format = ff::av_guess_format(o.FileFormat.c_str(), nullptr, nullptr);
        if (!format) {
            lastError_ = FormatText("Requested output format '%s' is not a suitable output format", o.FileFormat.c_str());
            return -1;
        }
    } else {
        format = ff::av_guess_format(nullptr, fileName.c_str(), nullptr);
        if (!format) {
            lastError_ = FormatText("Unable to find a suitable output format for '%s'", fileName.c_str());
            return -1;
        }
    }
    o.FileFormat.clear();
    AVFormatContext* raw = nullptr;
    if (ff::avformat_alloc_output_context2(&raw, format, nullptr, fileName.c_str()) < 0 || !raw) {
        lastError_ = "avformat_alloc_context failed";
        return -1;
    }
    auto file = std::make_unique<TOutputFile>();
    file->ctx.reset(raw);
    file->fileName = fileName;
    raw->interrupt_callback = InterruptCallbackRecord();

    // 3. which stream types
    bool useVideo = format->video_codec != AV_CODEC_ID_NONE || !o.VideoCodecName.empty() || o.VideoStreamCopy;
    bool useAudio = format->audio_codec != AV_CODEC_ID_NONE || !o.AudioCodecName.empty() || o.AudioStreamCopy;
    bool useSubtitle =
        format->subtitle_codec != AV_CODEC_ID_NONE || !o.SubtitleCodecName.empty() || o.SubtitleStreamCopy;
    if (!inputs_.empty()) {
        bool hasVideo = false, hasAudio = false, hasSubtitle = false;
        for (const auto& ist : inputStreams_) {
            if (ist->discard) continue;
            switch (ist->st->codecpar->codec_type) {
            case AVMEDIA_TYPE_VIDEO: hasVideo = true; break;
            case AVMEDIA_TYPE_AUDIO: hasAudio = true; break;
            case AVMEDIA_TYPE_SUBTITLE: hasSubtitle = true; break;
            default: break;
            }
        }
        useVideo = useVideo && hasVideo;
        useAudio = useAudio && hasAudio;
        useSubtitle = useSubtitle && hasSubtitle;
    }
    if (o.VideoDisable) useVideo = false;
    if (o.AudioDisable) useAudio = false;
    if (o.SubtitleDisable) useSubtitle = false;

    outputs_.push_back(std::move(file));
    const int index = OutputCount() - 1;
    auto removeOutput = [&] {
        std::erase_if(outputStreams_, [&](const auto& ost) { return ost->fileIndex == index; });
        outputs_.pop_back();
    };

    // 4. streams in the order video, audio, subtitle
    const char* step = "new_video_stream fail: %s";
    try {
        if (useVideo) NewVideoStream(index);
        step = "new_audio_stream fail: %s";
        if (useAudio) NewAudioStream(index);
        step = "new_subtitle_stream fail: %s";
        if (useSubtitle) NewSubtitleStream(index);
    } catch (const std::exception& e) {
        lastError_ = FormatText(step, e.what());
        removeOutput();
        return -1;
    }

    // 5. recording date and global metadata
    if (o.RecordingTimestamp != 0) {
        time_t t = static_cast<time_t>(o.RecordingTimestamp);
        struct tm utc{};
        gmtime_r(&t, &utc);
        char text[64];
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000000Z", &utc);
        ff::av_dict_set(&raw->metadata, "creation_time", text, 0);
    }
    for (const auto& [key, value] : o.Metadata) ff::av_dict_set(&raw->metadata, key.c_str(), value.c_str(), 0);

    // 6. file name check and the file itself
    if ((format->flags & AVFMT_NEEDNUMBER) && !ff::av_filename_number_test(fileName.c_str())) {
        lastError_ = fileName + ": Number syntax expected in filename";
        removeOutput();
        return -1;
    }
    if (!(format->flags & AVFMT_NOFILE)) {
        int ret;
        {
            TIOScope io(*this);
            ret = ff::avio_open2(&raw->pb, fileName.c_str(), AVIO_FLAG_WRITE, &raw->interrupt_callback, nullptr);
        }
        if (ret < 0) {
            lastError_ = ::ErrorText(fileName, ret);
            removeOutput();
            return -1;
        }
    }

    // 7. muxing parameters
    raw->max_delay = static_cast<int>(std::lrint(double(o.MuxMaxDelay) * AV_TIME_BASE));
    if (raw->priv_data && format->priv_class) {
        // Muxers that know these take them; others do not have the option.
        // Private data without an option class (au, for one) is not an
        // option object at all and must not be handed to av_opt_*.
        ff::av_opt_set_int(raw->priv_data, "preload", std::lrint(double(o.MuxPreload) * AV_TIME_BASE), 0);
        if (o.LoopOutput >= 0) ff::av_opt_set_int(raw->priv_data, "loop", o.LoopOutput, 0);
    }
    raw->flags |= AVFMT_FLAG_NONBLOCK;
    try {
        o.ApplyFormatOptions(raw);
    } catch (const std::exception& e) {
        lastError_ = e.what();
        removeOutput();
        return -1;
    }

    // 8. reset per-output settings; join mode
    o.ResetAfterOutput();
    if (join && InputCount() > 1) joinMode_ = true;
    joinRequested_ = join;
    return index;
}

void TCustomFFmpeg::PrepareJoin() {
    if (!joinMode_) return;
    int64_t sum = 0;
    bool known = false;
    for (const auto& in : inputs_) {
        if (in->duration > 0) {
            sum += in->duration;
            known = true;
        }
    }
    if (options_.RecordingTime == TFFmpegOptions::NoRecordingLimit) totalDuration_ = known ? sum : -1;
}

namespace {

AVRational aspectToSar(float aspect, int width, int height) {
    double value = width > 0 && height > 0 ? double(aspect) * height / width : double(aspect) * 3 / 4;
    AVRational sar{0, 1};
    ff::av_reduce(&sar.num, &sar.den, std::llround(value * 1000000), 1000000, 255);
    return sar;
}

// "start,end,q/start,end,q..." into the encoder's rate-control overrides.
void parseRcOverride(AVCodecContext* enc, const std::string& text) {
    if (text.empty()) return;
    std::vector<RcOverride> entries;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t slash = text.find('/', pos);
        std::string item = text.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        int start = 0, end = 0, q = 0;
        char extra = 0;
        if (std::sscanf(item.c_str(), "%d,%d,%d%c", &start, &end, &q, &extra) != 3)
            throw FFmpegException("error parsing rc_override");
        RcOverride entry{};
        entry.start_frame = start;
        entry.end_frame = end;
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
    auto* array = static_cast<RcOverride*>(ff::av_mallocz(sizeof(RcOverride) * entries.size()));
    if (!array) throw FFmpegException("error parsing rc_override");
    std::memcpy(array, entries.data(), sizeof(RcOverride) * entries.size());
    enc->rc_override = array;
    enc->rc_override_count = static_cast<int>(entries.size());
}

uint16_t* copyMatrix(const std::vector<uint16_t>& matrix) {
    if (matrix.size() < 64) return nullptr;
    auto* out = static_cast<uint16_t*>(ff::av_malloc(64 * sizeof(uint16_t)));
    if (out) std::memcpy(out, matrix.data(), 64 * sizeof(uint16_t));
    return out;
}

} // namespace

// Common part of the three stream makers: the stream, its record, the codec.
static std::unique_ptr<TCustomFFmpeg::TOutputStream> newStreamRecord(AVFormatContext* oc, int fileIndex,
                                                                     AVMediaType type,
                                                                     const std::map<int, int>& streamIds) {
    AVStream* st = ff::avformat_new_stream(oc, nullptr);
    if (!st) throw FFmpegException("Could not alloc stream");
    auto ost = std::make_unique<TCustomFFmpeg::TOutputStream>();
    ost->fileIndex = fileIndex;
    ost->index = static_cast<int>(oc->nb_streams) - 1;
    ost->st = st;
    ost->type = type;
    if (auto it = streamIds.find(ost->index); it != streamIds.end()) st->id = it->second;
    st->codecpar->codec_type = type;
    return ost;
}

namespace {
// The encoder of the stream: by name, or the container's guess for the file.
const AVCodec* chooseEncoder(TCustomFFmpeg& task, const std::string& name, AVMediaType type, AVFormatContext* oc,
                             AVCodecID* id) {
    const AVCodec* codec = nullptr;
    if (!name.empty()) {
        if (!task.FindCodec(name, true, type, &codec)) throw FFmpegException(task.LastError());
        *id = codec->id;
        return codec;
    }
    *id = ff::av_guess_codec(oc->oformat, nullptr, oc->url, nullptr, type);
    return *id != AV_CODEC_ID_NONE ? ff::avcodec_find_encoder(*id) : nullptr;
}

void setGlobalHeader(AVCodecContext* enc, const TFFmpegOptions& o, AVFormatContext* oc) {
    if ((o.VideoGlobalHeader & 1) || (o.VideoGlobalHeader == 0 && (oc->oformat->flags & AVFMT_GLOBALHEADER)))
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (o.VideoGlobalHeader & 2) enc->flags2 |= AV_CODEC_FLAG2_LOCAL_HEADER;
}
} // namespace

void TCustomFFmpeg::NewVideoStream(int outputIndex) {
    TFFmpegOptions& o = options_;
    TOutputFile& of = *outputs_.at(outputIndex);
    AVFormatContext* oc = of.ctx.get();
    auto ost = newStreamRecord(oc, outputIndex, AVMEDIA_TYPE_VIDEO, o.StreamIds);
    AVStream* st = ost->st;
    ost->maxFrames = o.VideoMaxFrames;
    ost->filterText = o.VideoFilters;
    ost->bsfNames = o.VideoBitstreamFilters;
    o.VideoBitstreamFilters.clear();

    if (o.VideoStreamCopy) {
        ost->copy = true;
        if (o.FrameAspectRatio > 0) st->sample_aspect_ratio = aspectToSar(o.FrameAspectRatio, o.FrameWidth, o.FrameHeight);
    } else {
        AVCodecID id = AV_CODEC_ID_NONE;
        ost->codec = chooseEncoder(*this, o.VideoCodecName, AVMEDIA_TYPE_VIDEO, oc, &id);
        ost->enc.reset(ff::avcodec_alloc_context3(ost->codec));
        if (!ost->enc) throw FFmpegException("Could not allocate encoder context");
        AVCodecContext* enc = ost->enc.get();
        enc->codec_type = AVMEDIA_TYPE_VIDEO;
        enc->codec_id = id;
        enc->thread_count = o.ThreadCount;
        enc->codec_tag = o.VideoCodecTag;
        setGlobalHeader(enc, o, oc);

        AVRational rate = (o.FrameRate.num > 0 && o.FrameRate.den > 0) ? o.FrameRate : AVRational{25, 1};
        if (ost->codec) o.ApplyCodecOptions(enc, true);
        if (ost->codec && ost->codec->supported_framerates && !o.ForceFps)
            rate = ost->codec->supported_framerates[ff::av_find_nearest_q_idx(rate, ost->codec->supported_framerates)];
        enc->framerate = rate;
        enc->time_base = AVRational{rate.den, rate.num};
        enc->width = o.FrameWidth;
        enc->height = o.FrameHeight;
        if (o.FrameAspectRatio > 0) enc->sample_aspect_ratio = aspectToSar(o.FrameAspectRatio, o.FrameWidth, o.FrameHeight);
        st->sample_aspect_ratio = enc->sample_aspect_ratio;
        enc->pix_fmt = o.PixelFormat;
        if (ost->codec && ost->codec->pix_fmts) {
            bool supported = false;
            for (const AVPixelFormat* p = ost->codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p)
                supported = supported || *p == enc->pix_fmt;
            if (!supported) enc->pix_fmt = ost->codec->pix_fmts[0];
            // The JPEG encoder lists limited-range YUV too but refuses it at
            // normal compliance; its full-range formats come first.
            if (ost->codec->id == AV_CODEC_ID_MJPEG && enc->color_range != AVCOL_RANGE_JPEG &&
                (enc->pix_fmt == AV_PIX_FMT_YUV420P || enc->pix_fmt == AV_PIX_FMT_YUV422P ||
                 enc->pix_fmt == AV_PIX_FMT_YUV444P))
                enc->pix_fmt = ost->codec->pix_fmts[0];
        }
        if (o.IntraOnly) enc->gop_size = 0;
        float q = o.VideoQScale;
        if (q > 0 || o.SameQuality) {
            enc->flags |= AV_CODEC_FLAG_QSCALE;
            enc->global_quality = static_cast<int>(std::lrint(FF_QP2LAMBDA * q));
        }
        if (!o.IntraMatrix.empty()) enc->intra_matrix = copyMatrix(o.IntraMatrix);
        if (!o.InterMatrix.empty()) enc->inter_matrix = copyMatrix(o.InterMatrix);
        parseRcOverride(enc, o.RcOverride);
        if (!enc->rc_initial_buffer_occupancy) enc->rc_initial_buffer_occupancy = enc->rc_buffer_size * 3 / 4;
        enc->intra_dc_precision = o.IntraDCPrecision - 8;
        if (o.DoPSNR) enc->flags |= AV_CODEC_FLAG_PSNR;
        if (o.DoPass == 1) enc->flags |= AV_CODEC_FLAG_PASS1;
        if (o.DoPass == 2) enc->flags |= AV_CODEC_FLAG_PASS2;
        if (!o.ForcedKeyFrames.empty()) {
            std::string text = o.ForcedKeyFrames;
            while (!text.empty()) {
                std::string item = SplitFirst(text, ",", true);
                int64_t t = 0;
                if (ff::av_parse_time(&t, item.c_str(), 1) < 0)
                    throw FFmpegException("Could not allocate forced key frames array.");
                ost->forcedKeyFrames.push_back(t);
            }
            std::sort(ost->forcedKeyFrames.begin(), ost->forcedKeyFrames.end());
        }
    }
    if (!o.VideoLanguage.empty()) ff::av_dict_set(&st->metadata, "language", o.VideoLanguage.c_str(), 0);
    o.ResetVideoStream();
    of.streams.push_back(static_cast<int>(outputStreams_.size()));
    outputStreams_.push_back(std::move(ost));
}

void TCustomFFmpeg::NewAudioStream(int outputIndex) {
    TFFmpegOptions& o = options_;
    TOutputFile& of = *outputs_.at(outputIndex);
    AVFormatContext* oc = of.ctx.get();
    auto ost = newStreamRecord(oc, outputIndex, AVMEDIA_TYPE_AUDIO, o.StreamIds);
    AVStream* st = ost->st;
    ost->maxFrames = o.AudioMaxFrames;
    ost->bsfNames = o.AudioBitstreamFilters;
    o.AudioBitstreamFilters.clear();

    if (o.AudioStreamCopy) {
        ost->copy = true;
    } else {
        AVCodecID id = AV_CODEC_ID_NONE;
        ost->codec = chooseEncoder(*this, o.AudioCodecName, AVMEDIA_TYPE_AUDIO, oc, &id);
        ost->enc.reset(ff::avcodec_alloc_context3(ost->codec));
        if (!ost->enc) throw FFmpegException("Could not allocate encoder context");
        AVCodecContext* enc = ost->enc.get();
        enc->codec_type = AVMEDIA_TYPE_AUDIO;
        enc->codec_id = id;
        enc->thread_count = o.ThreadCount;
        enc->codec_tag = o.AudioCodecTag;
        setGlobalHeader(enc, o, oc);
        if (ost->codec) o.ApplyCodecOptions(enc, true);
        if (o.AudioQScale > -99999) {
            enc->flags |= AV_CODEC_FLAG_QSCALE;
            enc->global_quality = static_cast<int>(std::lrint(FF_QP2LAMBDA * o.AudioQScale));
        }
        int channels = o.AudioChannels > 0 ? o.AudioChannels : 2;
        ff::av_channel_layout_uninit(&enc->ch_layout);
        ff::av_channel_layout_default(&enc->ch_layout, channels);
        int rate = o.AudioSampleRate > 0 ? o.AudioSampleRate : 44100;
        if (ost->codec && ost->codec->supported_samplerates) {
            int best = 0;
            bool found = false;
            for (const int* p = ost->codec->supported_samplerates; *p; ++p) {
                if (*p == rate) found = true;
                if (!best || std::abs(*p - rate) < std::abs(best - rate)) best = *p;
            }
            if (!found && best) {
                FFLogFmt(this, llInfo, "Requested sampling rate unsupported using closest supported (%d)", best);
                rate = best;
            }
        }
        enc->sample_rate = rate;
        enc->sample_fmt = o.SampleFormat;
        if (ost->codec && ost->codec->sample_fmts) {
            bool supported = false;
            for (const AVSampleFormat* p = ost->codec->sample_fmts; *p != AV_SAMPLE_FMT_NONE; ++p)
                supported = supported || *p == enc->sample_fmt;
            if (!supported) enc->sample_fmt = ost->codec->sample_fmts[0];
        }
        enc->time_base = AVRational{1, rate};
    }
    if (!o.AudioLanguage.empty()) ff::av_dict_set(&st->metadata, "language", o.AudioLanguage.c_str(), 0);
    o.ResetAudioStream();
    of.streams.push_back(static_cast<int>(outputStreams_.size()));
    outputStreams_.push_back(std::move(ost));
}

void TCustomFFmpeg::NewSubtitleStream(int outputIndex) {
    TFFmpegOptions& o = options_;
    TOutputFile& of = *outputs_.at(outputIndex);
    AVFormatContext* oc = of.ctx.get();
    auto ost = newStreamRecord(oc, outputIndex, AVMEDIA_TYPE_SUBTITLE, o.StreamIds);
    AVStream* st = ost->st;
    ost->bsfNames = o.SubtitleBitstreamFilters;
    o.SubtitleBitstreamFilters.clear();
    if (o.SubtitleStreamCopy) {
        ost->copy = true;
    } else {
        AVCodecID id = AV_CODEC_ID_NONE;
        ost->codec = chooseEncoder(*this, o.SubtitleCodecName, AVMEDIA_TYPE_SUBTITLE, oc, &id);
        ost->enc.reset(ff::avcodec_alloc_context3(ost->codec));
        if (!ost->enc) throw FFmpegException("Could not allocate encoder context");
        ost->enc->codec_type = AVMEDIA_TYPE_SUBTITLE;
        ost->enc->codec_id = id;
        ost->enc->codec_tag = o.SubtitleCodecTag;
        ost->enc->time_base = AVRational{1, 1000};
        if (ost->codec) o.ApplyCodecOptions(ost->enc.get(), true);
    }
    if (!o.SubtitleLanguage.empty()) ff::av_dict_set(&st->metadata, "language", o.SubtitleLanguage.c_str(), 0);
    o.ResetSubtitleStream();
    of.streams.push_back(static_cast<int>(outputStreams_.size()));
    outputStreams_.push_back(std::move(ost));
}

bool TCustomFFmpeg::Run() {
    if (started_.exchange(true)) {
        lastError_ = "The task has already run";
        return false;
    }
    running_ = true;
    try {
        if (outputs_.empty()) throw FFmpegException("At least one output file must be specified");
        if (inputs_.empty()) throw FFmpegException("At least one input file must be specified");
        {
            // Blocking reads of this thread end when the task is stopped.
            TInterruptScope stopScope(&TCustomFFmpeg::stopInterruptCheck, this);
            transcodeInit();
            transcodeLoop();
        }
        // What was converted up to a stop is still written out properly.
        transcodeFinish();
        if (!stopRequested_) finished_ = true;
    } catch (const std::exception& e) {
        FFLog(this, llQuiet, e.what());
        errorOccurred_ = true;
        errorText_ = e.what();
        finished_ = false;
    }
    closeAll();
    running_ = false;
    terminated_ = true;
    DoTerminate();
    return finished_;
}

void TCustomFFmpeg::Stop() {
    pauseGate_.Stop(stopRequested_);
    ioStartTime_ = NoTimeValue; // a blocking open of the set-up is abandoned
}

void TCustomFFmpeg::DoAudioHook(AVFrame* frame, int64_t pts) {
    if (OnAudioHook) OnAudioHook(*this, frame, pts);
}

bool TCustomFFmpeg::DoVideoInputHook(AVFrame* frame, int frameNumber, int64_t pts) {
    return OnVideoInputHook ? OnVideoInputHook(*this, frame, frameNumber, pts) : true;
}

bool TCustomFFmpeg::DoVideoOutputHook(AVFrame* frame, int frameNumber, int64_t pts) {
    return OnVideoOutputHook ? OnVideoOutputHook(*this, frame, frameNumber, pts) : true;
}

void TCustomFFmpeg::DoPreview(const AVFrame* frame, int frameNumber, int64_t pts) {
    if (OnPreview) OnPreview(*this, frame, frameNumber, pts);
}

void TCustomFFmpeg::DoTerminate() {
    if (OnTerminate) OnTerminate(*this);
}

void TCustomFFmpeg::DoProgress(bool final) {
    const TFFmpegOptions& o = options_;
    if (!OnProgress && o.Verbose <= 0 && !final) return;
    if (outputs_.empty()) return;
    TTranscodeProgress p;
    p.Final = final;
    p.FileIndex = final ? -1 : currentFileIndex_;
    p.TotalDuration = totalDuration_;

    AVFormatContext* oc = outputs_[0]->ctx.get();
    int64_t totalSize = 0;
    if (oc->pb) {
        totalSize = ff::avio_size(oc->pb);
        if (totalSize <= 0) totalSize = ff::avio_seek(oc->pb, 0, SEEK_CUR);
        if (totalSize < 0) totalSize = 0;
    }
    double outTime = 1e10;
    for (const auto& ost : outputStreams_)
        if (ost->endTime > 0 && ost->endTime < outTime) outTime = ost->endTime;
    if (outTime >= 1e10) outTime = 0;
    if (outTime < 0.01) outTime = 0.01;
    double bitrate = totalSize * 8 / outTime / 1000.0;

    std::string text;
    bool firstVideo = true;
    for (const auto& ost : outputStreams_) {
        if (ost->type != AVMEDIA_TYPE_VIDEO || ost->copy) continue;
        float q = ost->lastQuality / float(FF_QP2LAMBDA);
        if (firstVideo) {
            firstVideo = false;
            p.FrameNumber = static_cast<int>(ost->frameNumber);
            if (p.FrameNumber < 1 && !final) return;
            double elapsed = (ff::av_gettime() - loopStartTime_) / 1e6;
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
        if (dupOrDropSinceReport_) FFLog(this, llVerbose, text);
    } else if (o.Verbose >= 0) {
        FFLog(this, llVerbose, text);
    }
    dupOrDropSinceReport_ = false;

    if (final && o.Verbose >= 0) {
        double sum = double(videoSize_ + audioSize_ + subtitleSize_ + extraSize_);
        double overhead = sum > 0 ? (totalSize - sum) * 100.0 / sum : 0.0;
        FFLogFmt(this, llVerbose, "video:%1.0fkB audio:%1.0fkB global headers:%1.0fkB muxing overhead %f%%\r\n",
                 videoSize_ / 1024.0, audioSize_ / 1024.0, extraSize_ / 1024.0, overhead);
    }
}
