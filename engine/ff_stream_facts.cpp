/*
 * Probes a media file with libavformat and asks libavcodec and libavformat what an encoder or
 * container name stands for. For a file, one pass over the streams picks a picture stream and a
 * sound stream, and only those two are then copied into plain structs. No state outlives a call,
 * and the strings and bytes returned are copies that stay valid after the file is closed.
 */
#include "engine/ff_stream_facts.h"

#include "engine/ff_api.h"
#include "engine/ff_raii.h"
#include "engine/ff_utils.h"

namespace {

std::string codecName(AVCodecID id) { return ff::avcodec_get_name(id); }

// Expects freshly reset facts: a value the file does not give is skipped, so the struct's default
// stands for unknown. The else branch treats whatever is not video as sound, so pass only video or
// audio streams.
void readStream(const AVStream* st, TStreamFacts& facts) {
    const AVCodecParameters* par = st->codecpar;
    facts.Present = true;
    facts.Codec = codecName(par->codec_id);
    facts.Profile = par->profile;
    // The lookup gives null for a profile it has no name for, and a std::string must not be
    // assigned from null.
    if (const char* name = ff::avcodec_profile_name(par->codec_id, par->profile)) facts.ProfileName = name;
    if (par->extradata && par->extradata_size > 0)
        facts.Extradata.assign(par->extradata, par->extradata + par->extradata_size);
    if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
        facts.Width = par->width;
        facts.Height = par->height;
        // An unset ratio is 0:1, which fails this test and leaves 1:1. A ratio of 64:48 is stored
        // as 4:3, so equal shapes compare equal.
        if (par->sample_aspect_ratio.num > 0 && par->sample_aspect_ratio.den > 0) {
            AVRational sar = par->sample_aspect_ratio;
            ff::av_reduce(&sar.num, &sar.den, sar.num, sar.den, 1 << 30);
            facts.SarNum = sar.num;
            facts.SarDen = sar.den;
        }
        const AVRational rate = SourceFrameRate(st);
        if (rate.num > 0 && rate.den > 0) facts.FrameRate = av_q2d(rate);
        if (const char* name = ff::av_get_pix_fmt_name(static_cast<AVPixelFormat>(par->format)))
            facts.PixelFormat = name;
        // An unknown field order counts as progressive.
        facts.Interlaced = par->field_order != AV_FIELD_UNKNOWN && par->field_order != AV_FIELD_PROGRESSIVE;
    } else {
        facts.SampleRate = par->sample_rate;
        facts.Channels = par->ch_layout.nb_channels;
        char layout[128] = {};
        if (ff::av_channel_layout_describe(&par->ch_layout, layout, sizeof layout) > 0) facts.ChannelLayout = layout;
    }
}

} // namespace

bool ReadStreamFacts(const std::string& file, TFileStreamFacts& facts, std::string& error) {
    facts = TFileStreamFacts{};
    AVFormatContext* raw = nullptr;
    const std::string name = PlainFileName(file);
    if (const int ret = ff::avformat_open_input(&raw, name.c_str(), nullptr, nullptr); ret < 0) {
        error = ErrorText("it could not be opened", ret);
        return false;
    }
    // Ownership is taken only after a successful open, since avformat_open_input frees the context
    // itself on failure. From here every return releases it.
    InputFormatPtr ctx(raw);
    if (const int ret = ff::avformat_find_stream_info(ctx.get(), nullptr); ret < 0) {
        error = ErrorText("its streams could not be read", ret);
        return false;
    }
    facts.Format = ctx->iformat->name;
    const AVStream* video = nullptr;
    const AVStream* audio = nullptr;
    // Size decides first, then the default flag; a full tie keeps the earlier stream. With stereo,
    // 5.1 and default stereo tracks, 5.1 wins on 6 channels against 2.
    auto better = [](const AVStream* st, const AVStream* best, int64_t size, int64_t bestSize) {
        if (!best) return true;
        if (size != bestSize) return size > bestSize;
        return (st->disposition & AV_DISPOSITION_DEFAULT) && !(best->disposition & AV_DISPOSITION_DEFAULT);
    };
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream* st = ctx->streams[i];
        const AVCodecParameters* par = st->codecpar;
        // Cover art is stored as a video stream; a 3000x3000 cover would otherwise beat a
        // 1920x1080 film on area.
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            ++facts.VideoStreams;
            const int64_t size = int64_t(par->width) * par->height;
            if (better(st, video, size, video ? int64_t(video->codecpar->width) * video->codecpar->height : 0))
                video = st;
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            ++facts.AudioStreams;
            if (better(st, audio, par->ch_layout.nb_channels, audio ? audio->codecpar->ch_layout.nb_channels : 0))
                audio = st;
        }
    }
    // A missing kind is no error: its Present stays false and the call still succeeds.
    if (video) readStream(video, facts.Video);
    if (audio) readStream(audio, facts.Audio);
    return true;
}

bool EncoderCodec(const std::string& encoder, std::string& codec, std::vector<std::string>& pixelFormats) {
    codec.clear();
    pixelFormats.clear();
    const AVCodec* found = ff::avcodec_find_encoder_by_name(encoder.c_str());
    if (!found) return false;
    codec = codecName(found->id);
    if (found->pix_fmts)
        for (const AVPixelFormat* f = found->pix_fmts; *f != AV_PIX_FMT_NONE; ++f)
            if (const char* name = ff::av_get_pix_fmt_name(*f)) pixelFormats.emplace_back(name);
    return true;
}

bool ContainerDefaultCodecs(const std::string& fileName, const std::string& formatName, std::string& video,
                            std::string& audio) {
    const AVOutputFormat* format =
        ff::av_guess_format(formatName.empty() ? nullptr : formatName.c_str(), fileName.c_str(), nullptr);
    if (!format) return false;
    // The name lookup would return the text "none" for AV_CODEC_ID_NONE, hence the test that gives
    // an empty string instead.
    video = format->video_codec != AV_CODEC_ID_NONE ? codecName(format->video_codec) : std::string();
    audio = format->audio_codec != AV_CODEC_ID_NONE ? codecName(format->audio_codec) : std::string();
    return true;
}
