// make_oldfilm: writes the Old Film effect's overlay video, data/oldfilm.dat.
//
// A short loop of near-white pictures that the effect multiplies into a
// frame: a warm tone, a darker edge, film grain, a light flicker from
// picture to picture, dust specks and now and then a hair. Every picture is
// drawn from a fixed seed and encoded losslessly (Ut Video in AVI,
// bit-exact flags, one thread), so the file is the same on every build. It runs at
// build time over the project's run-time binding of the FFmpeg libraries.
// Ut Video rather than a denser lossless codec: the effect decodes two of
// these pictures for every converted frame, and Ut Video decodes several
// times faster than FFV1 at about the same size.
//
//     make_oldfilm OUTPUT
#include "engine/ff_api.h"
#include "engine/ff_load.h"
#include "engine/ff_raii.h"
#include "engine/ff_utils.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int Width = 320;
constexpr int Height = 240;
constexpr int Frames = 48; // about two seconds: the effect takes two pictures per frame
constexpr int Rate = 25;

// splitmix64: a fixed sequence from a fixed seed.
class TSequence {
public:
    explicit TSequence(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        uint64_t x = (state_ += 0x9E3779B97F4A7C15ull);
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
        return x ^ (x >> 31);
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
    // -spread..spread, most often near 0 (the mean of three uniform values).
    int Grain(int spread) {
        const int range = 2 * spread + 1;
        return (Below(range) + Below(range) + Below(range)) / 3 - spread;
    }

private:
    uint64_t state_;
};

struct TRgb {
    int r, g, b;
};

// One picture in RGB, drawn in the film's look.
class TPicture {
public:
    TPicture() : pixels_(static_cast<size_t>(Width) * Height) {}
    TRgb& At(int x, int y) { return pixels_[static_cast<size_t>(y) * Width + x]; }
    const TRgb& At(int x, int y) const { return pixels_[static_cast<size_t>(y) * Width + x]; }

    // Darkens a round speck (or lightens it, for dust on the negative).
    void Speck(int cx, int cy, int radius, int value) {
        for (int y = cy - radius; y <= cy + radius; ++y)
            for (int x = cx - radius; x <= cx + radius; ++x) {
                if (x < 0 || y < 0 || x >= Width || y >= Height) continue;
                const int dx = x - cx, dy = y - cy;
                if (dx * dx + dy * dy > radius * radius + radius) continue;
                TRgb& p = At(x, y);
                p = {std::min(p.r, value), std::min(p.g, value), std::min(p.b, value)};
            }
    }

private:
    std::vector<TRgb> pixels_;
};

// The flicker of each picture, smooth from one to the next and around the
// loop's end, so that the loop has no seam.
std::vector<int> Flicker(TSequence& sequence) {
    std::vector<int> raw(Frames), smooth(Frames);
    for (int& value : raw) value = sequence.Below(13); // 0..12 % darker
    for (int i = 0; i < Frames; ++i)
        smooth[i] = (raw[(i + Frames - 1) % Frames] + 2 * raw[i] + raw[(i + 1) % Frames]) / 4;
    return smooth;
}

void DrawPicture(TPicture& picture, int index, int flicker, TSequence& sequence) {
    // Warm tone: full red, a little less green, clearly less blue.
    const TRgb tone{255, 238, 204};
    const int64_t cx = Width / 2, cy = Height / 2;
    const int64_t reach = cx * cx + cy * cy;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            // Edge: up to 22 % darker in the corners (per mille).
            const int64_t dx = x - cx, dy = y - cy;
            const int edge = 1000 - static_cast<int>((dx * dx + dy * dy) * 220 / reach);
            const int light = edge * (100 - flicker) / 100 + sequence.Grain(45); // per mille
            auto channel = [&](int value) { return std::clamp(value * light / 1000, 0, 255); };
            picture.At(x, y) = {channel(tone.r), channel(tone.g), channel(tone.b)};
        }
    // Dust: a few dark specks, now and then a light one.
    const int specks = sequence.Below(5);
    for (int i = 0; i < specks; ++i)
        picture.Speck(sequence.Below(Width), sequence.Below(Height), sequence.Below(3), 40 + sequence.Below(80));
    if (sequence.Below(4) == 0) {
        const int x = sequence.Below(Width), y = sequence.Below(Height);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (x + dx >= 0 && y + dy >= 0 && x + dx < Width && y + dy < Height)
                    picture.At(x + dx, y + dy) = {255, 255, 255};
    }
    // A hair in about one picture of six: a thin dark curve.
    if (index % 6 == sequence.Below(6)) {
        int x = sequence.Below(Width) * 16, y = sequence.Below(Height) * 16;
        int vx = sequence.Below(33) - 16, vy = sequence.Below(33) - 16;
        const int length = 20 + sequence.Below(40);
        for (int step = 0; step < length; ++step) {
            vx += sequence.Below(7) - 3;
            vy += sequence.Below(7) - 3;
            x += vx;
            y += vy;
            picture.Speck(x / 16, y / 16, 0, 70);
        }
    }
}

// BT.601 studio range, as the decoder reads the file back.
void ToYuv420(const TPicture& picture, AVFrame* frame) {
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            const TRgb& p = picture.At(x, y);
            frame->data[0][y * frame->linesize[0] + x] =
                static_cast<uint8_t>(((66 * p.r + 129 * p.g + 25 * p.b + 128) >> 8) + 16);
        }
    for (int y = 0; y < Height / 2; ++y)
        for (int x = 0; x < Width / 2; ++x) {
            int r = 0, g = 0, b = 0;
            for (int k = 0; k < 4; ++k) {
                const TRgb& p = picture.At(2 * x + (k & 1), 2 * y + (k >> 1));
                r += p.r, g += p.g, b += p.b;
            }
            r /= 4, g /= 4, b /= 4;
            frame->data[1][y * frame->linesize[1] + x] =
                static_cast<uint8_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
            frame->data[2][y * frame->linesize[2] + x] =
                static_cast<uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
        }
}

bool Fail(const std::string& text) {
    std::fprintf(stderr, "make_oldfilm: %s\n", text.c_str());
    return false;
}

bool Write(OutputFormatPtr& output, AVCodecContext* codec, AVStream* stream, AVFrame* frame, AVPacket* packet) {
    int ret = ff::avcodec_send_frame(codec, frame);
    if (ret < 0) return Fail(ErrorText("encoding failed", ret));
    while ((ret = ff::avcodec_receive_packet(codec, packet)) >= 0) {
        ff::av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        ret = ff::av_interleaved_write_frame(output.get(), packet);
        if (ret < 0) return Fail(ErrorText("writing failed", ret));
    }
    return ret == AVERROR(EAGAIN) || ret == AVERROR_EOF || Fail(ErrorText("encoding failed", ret));
}

bool MakeOldFilm(const std::string& fileName) {
    const AVCodec* encoder = ff::avcodec_find_encoder_by_name("utvideo");
    if (!encoder) return Fail("no Ut Video encoder");
    AVFormatContext* raw = nullptr;
    if (ff::avformat_alloc_output_context2(&raw, nullptr, "avi", fileName.c_str()) < 0 || !raw)
        return Fail("no AVI muxer");
    OutputFormatPtr output(raw);
    output->flags |= AVFMT_FLAG_BITEXACT;

    CodecContextPtr codec(ff::avcodec_alloc_context3(encoder));
    codec->width = Width;
    codec->height = Height;
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    codec->time_base = AVRational{1, Rate};
    codec->framerate = AVRational{Rate, 1};
    codec->gop_size = 1;
    codec->thread_count = 1;
    codec->flags |= AV_CODEC_FLAG_BITEXACT;
    if (output->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ff::av_opt_set(codec->priv_data, "pred", "left", 0);
    int ret = ff::avcodec_open2(codec.get(), encoder, nullptr);
    if (ret < 0) return Fail(ErrorText("cannot open the Ut Video encoder", ret));

    AVStream* stream = ff::avformat_new_stream(output.get(), nullptr);
    if (!stream) return Fail("cannot add a stream");
    stream->time_base = codec->time_base;
    ff::avcodec_parameters_from_context(stream->codecpar, codec.get());
    ret = ff::avio_open(&output->pb, fileName.c_str(), AVIO_FLAG_WRITE);
    if (ret < 0) return Fail(ErrorText("cannot create " + fileName, ret));
    ret = ff::avformat_write_header(output.get(), nullptr);
    if (ret < 0) return Fail(ErrorText("cannot write the header", ret));

    FramePtr frame = MakeFrame();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = Width;
    frame->height = Height;
    if (ff::av_frame_get_buffer(frame.get(), 0) < 0) return Fail("out of memory");
    PacketPtr packet = MakePacket();

    TSequence sequence(0x6f6c6466696c6dull); // fixed: the same file every time
    const std::vector<int> flicker = Flicker(sequence);
    TPicture picture;
    for (int i = 0; i < Frames; ++i) {
        DrawPicture(picture, i, flicker[i], sequence);
        if (ff::av_frame_make_writable(frame.get()) < 0) return Fail("out of memory");
        ToYuv420(picture, frame.get());
        frame->pts = i;
        if (!Write(output, codec.get(), stream, frame.get(), packet.get())) return false;
    }
    if (!Write(output, codec.get(), stream, nullptr, packet.get())) return false;
    ret = ff::av_write_trailer(output.get());
    if (ret < 0) return Fail(ErrorText("cannot finish the file", ret));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_oldfilm OUTPUT\n");
        return 2;
    }
    TFFLoader& loader = FFLoader();
    loader.InstallLog = false;
    if (!loader.LoadLibrarySet(LibSetEncoder)) {
        std::fprintf(stderr, "make_oldfilm: cannot load the FFmpeg libraries: %s\n", loader.LastErrorText().c_str());
        return 1;
    }
    const std::string fileName = argv[1];
    if (!MakeOldFilm(fileName)) {
        std::remove(fileName.c_str());
        return 1;
    }
    return 0;
}
