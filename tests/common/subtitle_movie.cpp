/*
 * Copies a video stream packet by packet and weaves encoded subtitle boxes into it. The set-up
 * order matters: the encoder is opened before its parameters go to the subtitle stream, and both
 * streams exist before the header is written. After that the video packets set the pace: their
 * timestamps decide when the next cues are encoded and handed to the same muxer. Cues left when
 * the video ends are written before the trailer.
 */
#include "tests/common/subtitle_movie.h"

#include "engine/ff_api.h"
#include "engine/ff_raii.h"
#include "engine/ff_utils.h"

#include <algorithm>
#include <cstring>

namespace fixtures {

namespace {

// One cue encoded as a DVD subtitle packet (the encoder's bytes).
bool encodeCue(AVCodecContext* encoder, const SubtitleCue& cue, std::vector<uint8_t>& bytes, std::string& error) {
    // One byte per pixel, all palette index 1, so the whole box has a single colour.
    std::vector<uint8_t> indexes(static_cast<size_t>(cue.Width) * cue.Height, 1);
    // Entries are ARGB: index 0 is transparent, and a Color of 0x00FF00 becomes 0xFF00FF00 at
    // index 1.
    uint32_t palette[4] = {0x00000000u, 0xFF000000u | cue.Color, 0xFF000000u, 0xFF000000u};
    AVSubtitleRect rect{};
    rect.type = SUBTITLE_BITMAP;
    rect.x = cue.X;
    rect.y = cue.Y;
    rect.w = cue.Width;
    rect.h = cue.Height;
    rect.nb_colors = 4;
    rect.data[0] = indexes.data();
    rect.linesize[0] = cue.Width;
    rect.data[1] = reinterpret_cast<uint8_t*>(palette);
    rect.linesize[1] = 4 * 4;
    AVSubtitleRect* rects[1] = {&rect};
    AVSubtitle sub{};
    sub.format = 0;
    sub.start_display_time = 0;
    // Milliseconds counted from pts: a cue from 1.0 to 2.5 s gives 1500.
    sub.end_display_time = static_cast<uint32_t>(std::lround((cue.End - cue.Start) * 1000));
    sub.num_rects = 1;
    sub.rects = rects;
    sub.pts = std::llround(cue.Start * AV_TIME_BASE);
    // Room for 1 MiB, cut down below to the size the encoder reports.
    bytes.assign(1 << 20, 0);
    const int size = ff::avcodec_encode_subtitle(encoder, bytes.data(), static_cast<int>(bytes.size()), &sub);
    // Zero bytes counts as failure too, since there would be nothing to put into a packet.
    if (size <= 0) {
        error = ErrorText("encoding a subtitle", size);
        return false;
    }
    bytes.resize(static_cast<size_t>(size));
    return true;
}

} // namespace

bool WriteBitmapSubtitleMovie(const std::filesystem::path& source, const std::filesystem::path& output,
                              const std::vector<SubtitleCue>& cues, std::string& error) {
    AVFormatContext* rawInput = nullptr;
    int ret = ff::avformat_open_input(&rawInput, source.c_str(), nullptr, nullptr);
    if (ret < 0) {
        error = ErrorText(source.string(), ret);
        return false;
    }
    InputFormatPtr input(rawInput);
    if ((ret = ff::avformat_find_stream_info(input.get(), nullptr)) < 0) {
        error = ErrorText("stream info", ret);
        return false;
    }
    // Takes the stream FFmpeg ranks best, which need not be the first when there are several.
    const int videoIndex = ff::av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (videoIndex < 0) {
        error = "no video stream in " + source.string();
        return false;
    }
    AVStream* inVideo = input->streams[videoIndex];

    AVFormatContext* rawOutput = nullptr;
    if ((ret = ff::avformat_alloc_output_context2(&rawOutput, nullptr, "matroska", output.c_str())) < 0) {
        error = ErrorText("output", ret);
        return false;
    }
    OutputFormatPtr out(rawOutput);
    AVStream* outVideo = ff::avformat_new_stream(out.get(), nullptr);
    if (!outVideo || ff::avcodec_parameters_copy(outVideo->codecpar, inVideo->codecpar) < 0) {
        error = "cannot copy the video stream";
        return false;
    }
    // The tag belongs to the source's container; zero lets the Matroska muxer choose its own.
    outVideo->codecpar->codec_tag = 0;
    outVideo->time_base = inVideo->time_base;

    const AVCodec* codec = ff::avcodec_find_encoder(AV_CODEC_ID_DVD_SUBTITLE);
    CodecContextPtr encoder(codec ? ff::avcodec_alloc_context3(codec) : nullptr);
    if (!encoder) {
        error = "no DVD subtitle encoder";
        return false;
    }
    // The subtitle canvas has the video's size, so cue positions count in video pixels.
    encoder->width = inVideo->codecpar->width;
    encoder->height = inVideo->codecpar->height;
    encoder->time_base = AVRational{1, 1000};
    if ((ret = ff::avcodec_open2(encoder.get(), codec, nullptr)) < 0) {
        error = ErrorText("DVD subtitle encoder", ret);
        return false;
    }
    // Must follow avcodec_open2, because the copied parameters include the extradata set up by
    // opening the encoder.
    AVStream* outSub = ff::avformat_new_stream(out.get(), nullptr);
    if (!outSub || ff::avcodec_parameters_from_context(outSub->codecpar, encoder.get()) < 0) {
        error = "cannot add the subtitle stream";
        return false;
    }
    outSub->time_base = AVRational{1, 1000};

    // Writing the header may replace the streams' time bases, so packets are rescaled with the
    // values read afterwards.
    if ((ret = ff::avio_open(&out->pb, output.c_str(), AVIO_FLAG_WRITE)) < 0 ||
        (ret = ff::avformat_write_header(out.get(), nullptr)) < 0) {
        error = ErrorText(output.string(), ret);
        return false;
    }

    std::vector<SubtitleCue> pending = cues;
    std::sort(pending.begin(), pending.end(), [](const auto& a, const auto& b) { return a.Start < b.Start; });
    size_t next = 0;
    // `next` survives between calls, so no cue is written twice; the sorted order lets the loop
    // stop at the first later one.
    auto writeCuesUpTo = [&](double time) -> bool {
        for (; next < pending.size() && pending[next].Start <= time; ++next) {
            std::vector<uint8_t> bytes;
            if (!encodeCue(encoder.get(), pending[next], bytes, error)) return false;
            PacketPtr packet = MakePacket();
            if (ff::av_new_packet(packet.get(), static_cast<int>(bytes.size())) < 0) return false;
            std::memcpy(packet->data, bytes.data(), bytes.size());
            packet->stream_index = outSub->index;
            // A start of 1.5 s becomes 1500 ms, then ticks of the stream's final time base.
            packet->pts = packet->dts =
                ff::av_rescale_q(std::llround(pending[next].Start * 1000), AVRational{1, 1000}, outSub->time_base);
            packet->duration = ff::av_rescale_q(std::llround((pending[next].End - pending[next].Start) * 1000),
                                                AVRational{1, 1000}, outSub->time_base);
            if (ff::av_interleaved_write_frame(out.get(), packet.get()) < 0) {
                error = "cannot write a subtitle packet";
                return false;
            }
        }
        return true;
    };

    PacketPtr packet = MakePacket();
    while (ff::av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index != videoIndex) {
            ff::av_packet_unref(packet.get());
            continue;
        }
        // Packets arrive in decoding order, where dts rises steadily while pts can jump with
        // B-frames. With a 1/12800 time base, 12800 is 1 s, so cues starting by then go first.
        const int64_t ts = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
        if (ts != AV_NOPTS_VALUE && !writeCuesUpTo(ts * av_q2d(inVideo->time_base))) return false;
        ff::av_packet_rescale_ts(packet.get(), inVideo->time_base, outVideo->time_base);
        packet->stream_index = outVideo->index;
        packet->pos = -1;
        if (ff::av_interleaved_write_frame(out.get(), packet.get()) < 0) {
            error = "cannot write a video packet";
            return false;
        }
    }
    // A limit far past the video's end, to write the cues that start after its last packet.
    if (!writeCuesUpTo(1e9)) return false;
    if ((ret = ff::av_write_trailer(out.get())) < 0) {
        error = ErrorText("trailer", ret);
        return false;
    }
    return true;
}

} // namespace fixtures
