/*
 * Finds the HDR mastering and light-level data of a source stream and turns it into encoder
 * parameters or output side data. ReadHdrMetadata first looks at the stream's own side data and,
 * if that gives nothing, opens the source a second time and decodes up to its first picture. Both
 * ways end in TakeSideData, which sets the Has flags. The x265 and SVT-AV1 formatters and
 * AddHdrSideData look at those flags alone to decide what to write, so an empty result yields an
 * empty string and no side data.
 */
#include "engine/hdr_metadata.h"

#include "engine/ff_load.h"
#include "engine/ff_raii.h"

#include <cmath>
#include <cstring>

namespace {

// A rational in units of 1/scale, as an integer.
long Scaled(AVRational value, double scale) { return std::lround(av_q2d(value) * scale); }

// Fixed to four decimals: 34000/50000 becomes "0.6800".
std::string Number(AVRational value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", av_q2d(value));
    return text;
}

void TakeSideData(THdrMetadata& hdr, const uint8_t* mastering, size_t masteringSize, const uint8_t* light,
                  size_t lightSize) {
    // The size is checked before copying, since a shorter block would be read past its end. A
    // missing or short block leaves the fields as they were.
    if (mastering && masteringSize >= sizeof(AVMasteringDisplayMetadata)) {
        std::memcpy(&hdr.Mastering, mastering, sizeof(AVMasteringDisplayMetadata));
        // A block that claims neither primaries nor luminance counts as no mastering data.
        hdr.HasMastering = hdr.Mastering.has_primaries || hdr.Mastering.has_luminance;
    }
    if (light && lightSize >= sizeof(AVContentLightMetadata)) {
        std::memcpy(&hdr.LightLevel, light, sizeof(AVContentLightMetadata));
        hdr.HasLightLevel = true;
    }
}

// The first decoded picture's metadata; at most a few hundred packets are read.
THdrMetadata FirstPictureMetadata(const std::string& url, int streamIndex) {
    // Each early return below hands back this empty result, so a source that cannot be opened or
    // decoded looks the same as one without metadata.
    THdrMetadata hdr;
    AVFormatContext* opened = nullptr;
    if (ff::avformat_open_input(&opened, url.c_str(), nullptr, nullptr) < 0) return hdr;
    InputFormatPtr input(opened);
    if (ff::avformat_find_stream_info(opened, nullptr) < 0) return hdr;
    if (streamIndex < 0 || streamIndex >= static_cast<int>(opened->nb_streams)) return hdr;
    const AVCodecParameters* par = opened->streams[streamIndex]->codecpar;
    const AVCodec* codec = ff::avcodec_find_decoder(par->codec_id);
    if (!codec) return hdr;
    CodecContextPtr dec(ff::avcodec_alloc_context3(codec));
    if (!dec || ff::avcodec_parameters_to_context(dec.get(), par) < 0) return hdr;
    {
        // The inner block ends the lock as soon as the decoder is open, so the mutex is not held
        // during the slow reading below.
        TCodecLock lock(CodecMutex());
        if (ff::avcodec_open2(dec.get(), codec, nullptr) < 0) return hdr;
    }
    PacketPtr packet = MakePacket();
    FramePtr frame = MakeFrame();
    // The limit counts packets of all streams, not only of the wanted one.
    for (int read = 0; read < 500 && ff::av_read_frame(opened, packet.get()) >= 0; ++read) {
        const bool ours = packet->stream_index == streamIndex;
        // A packet of another stream counts as sent with 0, so it passes the error check and is
        // skipped after its data has been released.
        const int sent = ours ? ff::avcodec_send_packet(dec.get(), packet.get()) : 0;
        ff::av_packet_unref(packet.get());
        // EAGAIN means the decoder wants its pictures collected before it takes more input, so the
        // loop goes on to receive one. Other errors end the search.
        if (sent < 0 && sent != AVERROR(EAGAIN)) break;
        // A decoder may need several packets before its first picture; until then receiving fails
        // and the next packet is read.
        if (!ours || ff::avcodec_receive_frame(dec.get(), frame.get()) < 0) continue;
        const AVFrameSideData* mastering =
            ff::av_frame_get_side_data(frame.get(), AV_FRAME_DATA_MASTERING_DISPLAY_METADATA);
        const AVFrameSideData* light = ff::av_frame_get_side_data(frame.get(), AV_FRAME_DATA_CONTENT_LIGHT_LEVEL);
        TakeSideData(hdr, mastering ? mastering->data : nullptr, mastering ? mastering->size : 0,
                     light ? light->data : nullptr, light ? light->size : 0);
        // The search ends at the first picture, whether or not it carried metadata.
        break;
    }
    TCodecLock lock(CodecMutex());
    // Freed by hand while the lock is held. Left to its destructor, the decoder would go after the
    // lock, which was declared later and is therefore destroyed first.
    dec.reset();
    return hdr;
}

} // namespace

THdrMetadata ReadHdrMetadata(const AVStream* st, const std::string& url) {
    THdrMetadata hdr;
    size_t masteringSize = 0, lightSize = 0;
    const uint8_t* mastering = ff::av_stream_get_side_data(st, AV_PKT_DATA_MASTERING_DISPLAY_METADATA, &masteringSize);
    const uint8_t* light = ff::av_stream_get_side_data(st, AV_PKT_DATA_CONTENT_LIGHT_LEVEL, &lightSize);
    TakeSideData(hdr, mastering, masteringSize, light, lightSize);
    // One kind of metadata in the container is enough to skip the decoding, even if the other kind
    // is missing. An empty url turns the fallback off.
    if (!hdr.Any() && !url.empty()) hdr = FirstPictureMetadata(url, st->index);
    return hdr;
}

std::string X265HdrParams(const THdrMetadata& hdr) {
    std::string params;
    if (hdr.HasMastering) {
        const AVMasteringDisplayMetadata& m = hdr.Mastering;
        // Values are rounded to whole units: a chromaticity of 0.68 becomes 34000, and 1000 cd/m2
        // becomes 10000000.
        char text[256];
        // AVMasteringDisplayMetadata keeps red, green, blue; x265 wants green, blue, red.
        std::snprintf(text, sizeof text, "master-display=G(%ld,%ld)B(%ld,%ld)R(%ld,%ld)WP(%ld,%ld)L(%ld,%ld)",
                      Scaled(m.display_primaries[1][0], 50000), Scaled(m.display_primaries[1][1], 50000),
                      Scaled(m.display_primaries[2][0], 50000), Scaled(m.display_primaries[2][1], 50000),
                      Scaled(m.display_primaries[0][0], 50000), Scaled(m.display_primaries[0][1], 50000),
                      Scaled(m.white_point[0], 50000), Scaled(m.white_point[1], 50000), Scaled(m.max_luminance, 10000),
                      Scaled(m.min_luminance, 10000));
        params = text;
    }
    // The colon is needed only after a mastering part; light levels of 1000 and 400 alone give
    // "max-cll=1000,400".
    if (hdr.HasLightLevel)
        params += (params.empty() ? "" : ":") + std::string("max-cll=") + std::to_string(hdr.LightLevel.MaxCLL) + "," +
                  std::to_string(hdr.LightLevel.MaxFALL);
    return params;
}

std::string SvtAv1HdrParams(const THdrMetadata& hdr) {
    std::string params;
    if (hdr.HasMastering) {
        const AVMasteringDisplayMetadata& m = hdr.Mastering;
        // Index 1 is green, 2 blue and 0 red, the same reordering as for x265, but the values stay
        // unscaled: 1000 cd/m2 is written as "1000.0000".
        params = "mastering-display=G(" + Number(m.display_primaries[1][0]) + "," + Number(m.display_primaries[1][1]) +
                 ")B(" + Number(m.display_primaries[2][0]) + "," + Number(m.display_primaries[2][1]) + ")R(" +
                 Number(m.display_primaries[0][0]) + "," + Number(m.display_primaries[0][1]) + ")WP(" +
                 Number(m.white_point[0]) + "," + Number(m.white_point[1]) + ")L(" + Number(m.max_luminance) + "," +
                 Number(m.min_luminance) + ")";
    }
    if (hdr.HasLightLevel)
        params += (params.empty() ? "" : ":") + std::string("content-light=") + std::to_string(hdr.LightLevel.MaxCLL) +
                  "," + std::to_string(hdr.LightLevel.MaxFALL);
    return params;
}

void AddHdrSideData(AVStream* st, const THdrMetadata& hdr) {
    if (hdr.HasMastering) {
        // A failed allocation returns null, and the stream then goes without this block; the
        // caller is not told.
        if (uint8_t* data =
                ff::av_stream_new_side_data(st, AV_PKT_DATA_MASTERING_DISPLAY_METADATA, sizeof(hdr.Mastering)))
            std::memcpy(data, &hdr.Mastering, sizeof(hdr.Mastering));
    }
    if (hdr.HasLightLevel) {
        if (uint8_t* data = ff::av_stream_new_side_data(st, AV_PKT_DATA_CONTENT_LIGHT_LEVEL, sizeof(hdr.LightLevel)))
            std::memcpy(data, &hdr.LightLevel, sizeof(hdr.LightLevel));
    }
}
