// Set-up on the caller's thread: opening inputs and creating outputs (OpenInput, OpenOutput, PrepareJoin).
#include "engine/ff_task_types.h"

#include "engine/ff_input_store.h"
#include "engine/ff_load.h"
#include "engine/ff_log.h"
#include "engine/ff_utils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

// Registers the I/O time-out check for the calling thread around one
// blocking open, probe, seek or file creation of the set-up.
class TCustomFFmpeg::TIOScope {
public:
    // The start time must be set before the check is registered: ioInterruptCheck reads
    // NoTimeValue as a cancel and would end the call at once. Clearing the logged flag gives this
    // scope its own single message.
    explicit TIOScope(TCustomFFmpeg& task) : task_(task) {
        task_.ioTimeoutLogged_ = false;
        task_.ioStartTime_ = ff::av_gettime_relative();
        InterruptRegistry().Add(&TCustomFFmpeg::ioInterruptCheck, &task_);
    }
    ~TIOScope() {
        // Unregisters before clearing the time, the reverse of the constructor, so the registered
        // check does not meet NoTimeValue and report a cancel for work that has just ended.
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
        // The exchange lets only the first positive answer of a scope write a log line, since
        // FFmpeg may ask again several times before the blocked call returns.
        if (!task->ioTimeoutLogged_.exchange(true)) FFLog(task, llInfo, "connecting/reading/writing canceled");
        return true;
    }
    // IOTimeout counts milliseconds and the clock microseconds, so 5000 gives a limit of
    // 5,000,000. The widening comes before the product, which in 32 bits would overflow from
    // 2,147,484 ms on. Zero or less means no limit.
    if (task->IOTimeout > 0 && ff::av_gettime_relative() - start > int64_t(task->IOTimeout) * 1000) {
        if (!task->ioTimeoutLogged_.exchange(true)) FFLog(task, llInfo, "connecting/reading/writing timeout");
        return true;
    }
    return false;
}

bool TCustomFFmpeg::OpenInput(const std::string& fileNameIn) {
    if (InputCount() >= maxFiles_) {
        lastError_ = FormatText("max input files %d reached", maxFiles_);
        return false;
    }
    const std::string fileName = PlainFileName(fileNameIn);
    TInputDecoders decoders;
    InputFormatPtr ctx;
    bool analysed = false;
    if (!openInputContext(fileName, decoders, ctx, analysed)) return false;
    int programId = 0;
    if (!selectProgram(ctx.get(), programId)) return false;
    if (!analysed && !probeInputStreams(ctx.get(), fileName)) return false;
    const int64_t timestamp = seekInputStart(ctx.get(), fileName);
    std::vector<std::unique_ptr<TInputStream>> streams;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) streams.push_back(makeInputStream(ctx->streams[i], i, decoders));
    addInputFile(std::move(ctx), fileName, programId, timestamp, streams);
    return true;
}

namespace {

// True when the demuxer has none of these parameters among its options: an
// open with them reads the file as an open without them.
bool demuxerIgnores(const AVInputFormat* format, const AVDictionary* params) {
    const AVClass* options = format ? format->priv_class : nullptr;
    if (!options || !params) return true;
    for (const AVDictionaryEntry* entry = nullptr;
         (entry = ff::av_dict_get(params, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr;)
        if (ff::av_opt_find(&options, entry->key, nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ)) return false;
    return true;
}

} // namespace

// The forced container format, the format context with its parameters and
// the forced decoders; the open itself under the I/O time-out. `analysed`
// tells that the context comes analysed from the store of probed inputs.
bool TCustomFFmpeg::openInputContext(const std::string& fileName, TInputDecoders& decoders, InputFormatPtr& ctx,
                                     bool& analysed) {
    TFFmpegOptions& o = options_;
    const AVInputFormat* inputFormat = nullptr;
    if (!o.FileFormat.empty()) {
        inputFormat = ff::av_find_input_format(o.FileFormat.c_str());
        if (!inputFormat) throw FFmpegException(FormatText("Unknown input format: \"%s\"", o.FileFormat.c_str()));
        o.FileFormat.clear();
    }
    Dictionary params;
    collectInputParameters(params);
    if (!FindCodec(o.VideoCodecName, false, AVMEDIA_TYPE_VIDEO, &decoders.video) ||
        !FindCodec(o.AudioCodecName, false, AVMEDIA_TYPE_AUDIO, &decoders.audio) ||
        !FindCodec(o.SubtitleCodecName, false, AVMEDIA_TYPE_SUBTITLE, &decoders.subtitle))
        return false;

    // A probe that has just opened and analysed the file the way this open
    // and the analysis after it would (no forced format or demuxer options,
    // no parameter its demuxer takes, every stream analysed, no hook before
    // the analysis) has left the input in the store: it is taken as it is.
    if (!inputFormat && !o.HasFormatOptions() && o.ProgramId == 0 && !OnBeforeFindStreamInfo) {
        InputFormatPtr kept = AnalysedInputs().Take(fileName);
        if (kept && demuxerIgnores(kept->iformat, params.Get())) {
            char* url = ff::av_strdup(fileName.c_str());
            if (!url) throw FFmpegException("av_strdup failed");
            ff::av_free(kept->url);
            kept->url = url;
            kept->interrupt_callback = InterruptCallbackRecord();
            ctx = std::move(kept);
            analysed = true;
            return true;
        }
    }

    // Owned until the open takes it (a failed open frees it itself).
    UnopenedFormatPtr context(ff::avformat_alloc_context());
    if (!context) throw FFmpegException("avformat_alloc_context failed");
    context->interrupt_callback = InterruptCallbackRecord();
    o.ApplyFormatOptions(context.get());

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
    ctx.reset(raw);
    return true;
}

// Demuxer parameters: private format options, and what raw and capture
// demuxers take from the settings (others leave them unused).
void TCustomFFmpeg::collectInputParameters(Dictionary& params) const {
    // Private options go in first and setParam fills only keys still missing, so an explicit
    // "framerate" option beats the FrameRate setting. Values travel as text: 640 and 480 become
    // "640x480", 30000 over 1001 becomes "30000/1001". Settings of zero or none add no key.
    const TFFmpegOptions& o = options_;
    o.CollectFormatPrivateOptions(params.Address());
    auto setParam = [&](const char* key, const std::string& value) {
        if (!ff::av_dict_get(params.Get(), key, nullptr, 0)) params.Set(key, value.c_str());
    };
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
}

// "programid": only the streams of that program are read.
bool TCustomFFmpeg::selectProgram(AVFormatContext* ctx, int& programId) {
    const TFFmpegOptions& o = options_;
    // Id 0 means no selection: the discard flags and the caller's programId stay as they are.
    if (o.ProgramId == 0) return true;
    AVProgram* program = nullptr;
    for (unsigned i = 0; i < ctx->nb_programs; ++i)
        if (ctx->programs[i]->id == o.ProgramId) program = ctx->programs[i];
    if (!program) {
        lastError_ = "Specified program id not found";
        return false;
    }
    // Everything is switched off first and the program's members back on, since a stream may
    // belong to no program or to several. makeInputStream later reads the resulting flag.
    for (unsigned i = 0; i < ctx->nb_streams; ++i) ctx->streams[i]->discard = AVDISCARD_ALL;
    for (unsigned i = 0; i < program->nb_stream_indexes; ++i)
        ctx->streams[program->stream_index[i]]->discard = AVDISCARD_DEFAULT;
    programId = o.ProgramId;
    return true;
}

bool TCustomFFmpeg::probeInputStreams(AVFormatContext* ctx, const std::string& fileName) {
    // The handler gets the context opened but not yet probed, the last moment at which changed
    // probing limits can take effect.
    if (OnBeforeFindStreamInfo) OnBeforeFindStreamInfo(*this, ctx);
    int ret;
    {
        TIOScope io(*this);
        ret = ff::avformat_find_stream_info(ctx, nullptr);
    }
    // With Verbose below 0 a failed probe is ignored and the input goes on with the parameters it
    // has.
    if (ret < 0 && options_.Verbose >= 0) {
        lastError_ = FormatText("%s: could not find codec parameters", fileName.c_str());
        FFLog(this, llVerbose, lastError_);
        return false;
    }
    return true;
}

// Seeks to "ss"; the start position in µs (with the file's own start time).
int64_t TCustomFFmpeg::seekInputStart(AVFormatContext* ctx, const std::string& fileName) {
    const TFFmpegOptions& o = options_;
    // With StartTime 2 s and a file that starts at 1.4 s the target is 3.4 s, held as 3,400,000.
    // The sum is returned even when no seek is made, because addInputFile needs it for the
    // timestamp offset.
    int64_t timestamp = o.StartTime;
    if (ctx->start_time != AV_NOPTS_VALUE) timestamp += ctx->start_time;
    if (o.StartTime != 0) {
        TIOScope io(*this);
        // Stream -1 makes the timestamp count in AV_TIME_BASE units. The backward flag asks for a
        // position at or before the target. A failed seek does not fail the open.
        int ret = ff::av_seek_frame(ctx, -1, timestamp, AVSEEK_FLAG_BACKWARD);
        if (ret < 0 && o.Verbose > 0)
            FFLogFmt(this, llVerbose, "%s: could not seek to position %0.3f", fileName.c_str(),
                     double(timestamp) / AV_TIME_BASE);
    }
    return timestamp;
}

// The record of one input stream: discard flags, the stream's shape left in
// the settings (as the next output's defaults), its decoder context.
std::unique_ptr<TCustomFFmpeg::TInputStream> TCustomFFmpeg::makeInputStream(AVStream* st, unsigned index,
                                                                            const TInputDecoders& decoders) {
    TFFmpegOptions& o = options_;
    AVCodecParameters* par = st->codecpar;
    auto ist = std::make_unique<TInputStream>();
    ist->fileIndex = InputCount();
    ist->streamIndex = static_cast<int>(index);
    ist->st = st;
    const AVCodec* forced = nullptr;
    switch (par->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            forced = decoders.video;
            // A cover's size and its rate of one picture are not those of the video.
            ist->attachedPicture = (st->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
            if (!ist->attachedPicture) takeInputVideoSettings(*ist, index);
            if (o.VideoDisable)
                st->discard = AVDISCARD_ALL;
            else if (o.VideoDiscard)
                st->discard = static_cast<AVDiscard>(o.VideoDiscard);
            break;
        case AVMEDIA_TYPE_AUDIO:
            forced = decoders.audio;
            o.AudioChannels = par->ch_layout.nb_channels;
            o.AudioSampleRate = par->sample_rate;
            o.SampleFormat = static_cast<AVSampleFormat>(par->format);
            if (o.AudioDisable) st->discard = AVDISCARD_ALL;
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            forced = decoders.subtitle;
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
        // A picture decoder's automatic count is one frame thread more than
        // there are cores; in a conversion the encoder needs the cores too,
        // and each of those threads holds pictures of its own.
        if (o.ThreadCount == 0 && par->codec_type == AVMEDIA_TYPE_VIDEO) ist->dec->thread_count = UsableCores();
        if (ist->decoder) o.ApplyCodecOptions(ist->dec.get(), false);
        if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            o.AudioChannels = ist->dec->ch_layout.nb_channels;
        }
    }
    ist->frame = MakeFrame();
    if (!ist->frame) throw FFmpegException("Could not allocate frame");
    return ist;
}

// A video stream's size, pixel format, aspect and frame rate go into the
// settings.
void TCustomFFmpeg::takeInputVideoSettings(TInputStream& ist, unsigned index) {
    TFFmpegOptions& o = options_;
    AVStream* st = ist.st;
    AVCodecParameters* par = st->codecpar;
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
    ist.orientation = StreamOrientation(st);
    if (ist.orientation.Turned()) {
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
                     int(index), double(avg.num) / avg.den, avg.num, avg.den, double(rate.num) / rate.den, rate.num,
                     rate.den);
        // The base rate of a variable-rate stream would repeat its pictures
        // many times over; its average keeps their count.
        o.FrameRate = SourceFrameRate(st);
    }
}

// The opened input joins the task: its duration, timestamp offset, the
// format dump; the per-input settings are used up.
void TCustomFFmpeg::addInputFile(InputFormatPtr ctx, const std::string& fileName, int programId, int64_t timestamp,
                                 std::vector<std::unique_ptr<TInputStream>>& streams) {
    TFFmpegOptions& o = options_;
    auto file = std::make_unique<TInputFile>();
    file->fileName = fileName;
    // Read before the streams are appended below, so it marks where this file's streams begin in
    // inputStreams_.
    file->firstStream = static_cast<int>(inputStreams_.size());
    file->streamCount = static_cast<int>(ctx->nb_streams);
    file->programId = programId;
    file->tsScale = o.InputTsScale;
    if (ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0) {
        file->duration = ctx->duration;
        // Inputs used side by side last as long as the longest, so the maximum is kept. A
        // recording limit leaves the total alone, and PrepareJoin replaces it with a sum for
        // joined inputs.
        if (!joinMode_ && ctx->duration > totalDuration_ && o.RecordingTime == TFFmpegOptions::NoRecordingLimit)
            totalDuration_ = ctx->duration;
    }
    // Without copyts a start position of 3.4 s gives an offset of -3.4 s plus the user's own,
    // which moves the first timestamps close to zero.
    file->tsOffset = o.CopyTs ? o.InputTsOffset : o.InputTsOffset - timestamp;
    // Must come before the move and the push: ctx still holds the context here, and InputCount()
    // is still this file's index.
    if (o.Verbose >= 0) ff::av_dump_format(ctx.get(), InputCount(), fileName.c_str(), 0);
    file->ctx = std::move(ctx);
    inputs_.push_back(std::move(file));
    for (auto& s : streams) inputStreams_.push_back(std::move(s));
    o.ResetAfterInput();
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
    const AVOutputFormat* format = chooseOutputFormat(fileName);
    if (!format) return -1;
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
    const TStreamTypes types = outputStreamTypes(format);

    // The output enters the list unfinished because the stream makers get only its index. From
    // here on a failure has to go through removeOutput, or a half-made entry would remain.
    outputs_.push_back(std::move(file));
    const int index = OutputCount() - 1;
    if (!addOutputStreams(index, types)) return -1;
    setOutputMetadata(raw);
    if (!openOutputFile(raw, fileName) || !setMuxingParameters(raw)) {
        removeOutput(index);
        return -1;
    }

    o.ResetAfterOutput();
    // Joining takes at least two inputs; with one, the request is only remembered in
    // joinRequested_. Once joinMode_ is on, the test at the top refuses further outputs.
    if (join && InputCount() > 1) joinMode_ = true;
    joinRequested_ = join;
    return index;
}

namespace {

// Muxers whose files need a sound track beside their pictures: the PSP's
// MP4 takes exactly one video and one audio stream.
bool muxerNeedsSound(const AVOutputFormat* format) { return std::strcmp(format->name, "psp") == 0; }

std::string channelLayoutName(int channels) {
    if (channels == 1) return "mono";
    if (channels == 2) return "stereo";
    AVChannelLayout layout{};
    ff::av_channel_layout_default(&layout, channels);
    char name[64] = "";
    ff::av_channel_layout_describe(&layout, name, sizeof name);
    ff::av_channel_layout_uninit(&layout);
    return name;
}

} // namespace

bool TCustomFFmpeg::AddSilenceIfSoundIsNeeded(const std::string& fileName, const std::string& formatName,
                                              int sampleRate, int channels) {
    const std::string name = PlainFileName(fileName);
    const AVOutputFormat* format = formatName.empty() ? ff::av_guess_format(nullptr, name.c_str(), nullptr)
                                                      : ff::av_guess_format(formatName.c_str(), nullptr, nullptr);
    if (!format || !muxerNeedsSound(format) || inputs_.empty()) return false;
    bool video = false;
    for (const auto& ist : inputStreams_) {
        if (ist->discard) continue;
        if (ist->st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) return false;
        video = video || ist->st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    }
    int64_t longest = 0;
    for (const auto& in : inputs_) longest = std::max(longest, in->duration);
    if (!video || longest <= 0) return false;
    // The libraries' silence source, as long as the longest input; the
    // output's encoder makes it the profile's sound.
    const std::string graph =
        FormatText("anullsrc=r=%d:cl=%s:d=%.6f", sampleRate > 0 ? sampleRate : 48000,
                   channelLayoutName(channels > 0 ? channels : 2).c_str(), double(longest) / AV_TIME_BASE);
    options_.FileFormat = "lavfi";
    if (!OpenInput(graph)) return false;
    FFLog(this, llInfo, "The source has no sound track: the output gets a silent one");
    return true;
}

// The muxer: the one "f" names, else the one the file name suggests.
const AVOutputFormat* TCustomFFmpeg::chooseOutputFormat(const std::string& fileName) {
    const TFFmpegOptions& o = options_;
    const AVOutputFormat* format = nullptr;
    // A name given by "f" that no muxer has is an error; the file name is not tried as a fallback.
    if (!o.FileFormat.empty()) {
        format = ff::av_guess_format(o.FileFormat.c_str(), nullptr, nullptr);
        if (!format)
            lastError_ =
                FormatText("Requested output format '%s' is not a suitable output format", o.FileFormat.c_str());
    } else {
        format = ff::av_guess_format(nullptr, fileName.c_str(), nullptr);
        if (!format) lastError_ = FormatText("Unable to find a suitable output format for '%s'", fileName.c_str());
    }
    return format;
}

// The stream types an output gets: those its muxer or the settings ask for,
// when the inputs have one to give and the type is not switched off.
TCustomFFmpeg::TStreamTypes TCustomFFmpeg::outputStreamTypes(const AVOutputFormat* format) const {
    const TFFmpegOptions& o = options_;
    TStreamTypes use;
    use.video = format->video_codec != AV_CODEC_ID_NONE || !o.VideoCodecName.empty() || o.VideoStreamCopy;
    use.audio = format->audio_codec != AV_CODEC_ID_NONE || !o.AudioCodecName.empty() || o.AudioStreamCopy;
    use.subtitle = format->subtitle_codec != AV_CODEC_ID_NONE || !o.SubtitleCodecName.empty() || o.SubtitleStreamCopy;
    if (!inputs_.empty()) {
        bool hasVideo = false, hasAudio = false, hasSubtitle = false;
        for (const auto& ist : inputStreams_) {
            if (ist->discard || ist->attachedPicture) continue;
            switch (ist->st->codecpar->codec_type) {
                case AVMEDIA_TYPE_VIDEO:
                    hasVideo = true;
                    break;
                case AVMEDIA_TYPE_AUDIO:
                    hasAudio = true;
                    break;
                case AVMEDIA_TYPE_SUBTITLE:
                    hasSubtitle = true;
                    break;
                default:
                    break;
            }
        }
        use.video = use.video && hasVideo;
        use.audio = use.audio && hasAudio;
        use.subtitle = use.subtitle && hasSubtitle;
    }
    if (o.VideoDisable) use.video = false;
    if (o.AudioDisable) use.audio = false;
    if (o.SubtitleDisable) use.subtitle = false;
    return use;
}

// A failed output leaves the task as it was.
void TCustomFFmpeg::removeOutput(int index) {
    // Fits only the newest output: streams are matched by index, but the file is taken off the end
    // of the list. Dropping an older one would also shift the indexes that fileIndex holds.
    std::erase_if(outputStreams_, [&](const auto& ost) { return ost->fileIndex == index; });
    outputs_.pop_back();
}

// Streams in the order video, audio, subtitle; false (output removed) when
// one cannot be made.
bool TCustomFFmpeg::addOutputStreams(int index, const TStreamTypes& types) {
    const char* step = "new_video_stream fail: %s";
    try {
        if (types.video) NewVideoStream(index);
        step = "new_audio_stream fail: %s";
        if (types.audio) addAudioStreams(index);
        step = "new_subtitle_stream fail: %s";
        if (types.subtitle && options_.SubtitleKeep)
            addKeptSubtitleStreams(index);
        else if (types.subtitle)
            NewSubtitleStream(index);
    } catch (const std::exception& e) {
        lastError_ = FormatText(step, e.what());
        removeOutput(index);
        return false;
    }
    return true;
}

// Recording date ("timestamp") and the global metadata.
void TCustomFFmpeg::setOutputMetadata(AVFormatContext* oc) const {
    const TFFmpegOptions& o = options_;
    // Zero means not set. 86400 becomes "1970-01-02T00:00:00.000000Z"; whole seconds are all there
    // is, so the fraction is fixed text.
    if (o.RecordingTimestamp != 0) {
        time_t t = static_cast<time_t>(o.RecordingTimestamp);
        struct tm utc {};
        gmtime_r(&t, &utc);
        char text[64];
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000000Z", &utc);
        ff::av_dict_set(&oc->metadata, "creation_time", text, 0);
    }
    // Written after the date, so a "creation_time" among the user's metadata replaces it.
    for (const auto& [key, value] : o.Metadata) ff::av_dict_set(&oc->metadata, key.c_str(), value.c_str(), 0);
}

// The file name check and the file itself, created under the I/O time-out.
bool TCustomFFmpeg::openOutputFile(AVFormatContext* oc, const std::string& fileName) {
    const AVOutputFormat* format = oc->oformat;
    if ((format->flags & AVFMT_NEEDNUMBER) && !ff::av_filename_number_test(fileName.c_str())) {
        lastError_ = fileName + ": Number syntax expected in filename";
        return false;
    }
    // Muxers with AVFMT_NOFILE manage their own output, so no pb is opened for them.
    if (!(format->flags & AVFMT_NOFILE)) {
        int ret;
        {
            TIOScope io(*this);
            ret = ff::avio_open2(&oc->pb, fileName.c_str(), AVIO_FLAG_WRITE, &oc->interrupt_callback, nullptr);
        }
        if (ret < 0) {
            lastError_ = ::ErrorText(fileName, ret);
            return false;
        }
    }
    return true;
}

// Muxing delay and preload, output loop count, the generic format options.
bool TCustomFFmpeg::setMuxingParameters(AVFormatContext* oc) {
    const TFFmpegOptions& o = options_;
    // Seconds to microseconds, rounded because a float is inexact: 0.7 is stored slightly low and
    // plain truncation would give 699,999.
    oc->max_delay = static_cast<int>(std::lrint(double(o.MuxMaxDelay) * AV_TIME_BASE));
    if (oc->priv_data && oc->oformat->priv_class) {
        // Muxers that know these take them; others do not have the option.
        // Private data without an option class (au, for one) is not an
        // option object at all and must not be handed to av_opt_*.
        ff::av_opt_set_int(oc->priv_data, "preload", std::lrint(double(o.MuxPreload) * AV_TIME_BASE), 0);
        if (o.LoopOutput >= 0) ff::av_opt_set_int(oc->priv_data, "loop", o.LoopOutput, 0);
    }
    oc->flags |= AVFMT_FLAG_NONBLOCK;
    // Applied last, so a generic "max_delay" overrides the value from muxdelay. The exception
    // becomes false because OpenOutput must still remove the unfinished output.
    try {
        o.ApplyFormatOptions(oc);
    } catch (const std::exception& e) {
        lastError_ = e.what();
        return false;
    }
    return true;
}

void TCustomFFmpeg::PrepareJoin() {
    if (!joinMode_) return;
    // Joined inputs follow one another, so 60 s and 30 s make 90 s, where addInputFile had kept
    // the longest. Inputs without a known duration add nothing, and -1 says that none had one.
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
