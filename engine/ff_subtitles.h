// Subtitles of a conversion: the text tracks kept as soft subtitles (each
// re-encoded into a codec its container holds, so its times follow the
// clip) and the one track burnt into the pictures: text through the
// libraries' `subtitles` filter (libass, with its styling), DVD and Blu-ray
// bitmaps drawn here onto each picture at its time.
//
// Options of a task (TFFmpegOptions): "keepsubtitles" (switch, per output:
// one subtitle stream per text subtitle track of the inputs, instead of the
// one stream of the classic rule; "scodec" names the encoder for all of
// them, else each keeps its own codec where the muxer holds it) and
// "burnsubtitles" = "STREAM:FILE" (the track, by its stream index in FILE,
// burnt into every video output after its filters, at the output's size).
#pragma once

#include "engine/ff_api.h"
#include "engine/ff_raii.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

// True when libavfilter has the `subtitles` filter (FFmpeg built with
// libass); text subtitles can be burnt in only then. Binds the encoder's
// libraries when they are not bound yet; false when they cannot be.
bool TextSubtitleBurnAvailable();
// The message shown where text burning is asked for without the filter.
inline constexpr const char* TextBurnMissingText =
    "Text subtitles cannot be burnt in: the FFmpeg libraries have no \"subtitles\" filter (built without libass)";

// Subtitle kinds by codec: text (SubRip, ASS, mov_text, WebVTT, ...) and
// bitmaps (DVD, Blu-ray, DVB).
bool IsTextSubtitleCodec(AVCodecID id);
bool IsBitmapSubtitleCodec(AVCodecID id);

// The encoder that keeps a text subtitle of codec `id` in an output of
// `format`: the same codec where the muxer holds it, else SubRip, else the
// muxer's own subtitle codec; empty when none fits.
std::string KeptSubtitleEncoder(const AVOutputFormat* format, AVCodecID id);

// Opens a file for its subtitle streams (analysed when its header does not
// list them all); null with the reason.
InputFormatPtr OpenSubtitleFile(const std::string& file, std::string& error);

// The value of "burnsubtitles": a stream index and the file it is in.
struct TSubtitleBurnChoice {
    int Stream = -1;
    std::string File;
    std::string Text() const { return std::to_string(Stream) + ":" + File; }
    // False for a text that is not "STREAM:FILE".
    static bool Parse(const std::string& text, TSubtitleBurnChoice& choice);
};

// The cues of one bitmap subtitle stream, read by a demuxer of its own as
// the pictures go on (nothing but the cues shown soon is held), and drawn
// onto pictures of any planar or packed format whose samples are whole bytes
// or 16-bit words. Positions refer to the subtitle's canvas (the stream's
// size, else the source picture's), which is laid over the part of the
// picture where the source picture went: the whole picture, or inside the
// bars of a picture fitted into another shape (at the source's display
// shape, centred).
class TBitmapSubtitleOverlay {
public:
    // Opens stream `stream` of `file` from `fromUs` (the stream's own time,
    // µs) on. False with the reason.
    // `displayAspect`: width over height of the source picture as shown.
    bool Open(const std::string& file, int stream, int64_t fromUs, int canvasWidth, int canvasHeight,
              double displayAspect, std::string& error);
    // Draws the cue shown at `timeUs` (the stream's own time, µs, never
    // going back); true when something was drawn.
    bool Draw(AVFrame* frame, int64_t timeUs);

    struct TRect {
        int X = 0, Y = 0, Width = 0, Height = 0;
        std::vector<uint8_t> Indexes;  // Width x Height palette indexes
        std::vector<uint32_t> Palette; // 0xAARRGGBB
    };
    struct TCue {
        int64_t Start = 0, End = INT64_MAX; // µs
        std::vector<TRect> Rects;
    };
    // Where the canvas lies on a picture: X, Y, Width, Height in its pixels.
    struct TPlace {
        int X = 0, Y = 0, Width = 0, Height = 0;
    };
    // The centred part of the frame with that display aspect (the whole
    // frame when it has about that shape or the aspect is unknown).
    static TPlace CanvasPlace(const AVFrame* frame, double displayAspect);
    // Draws rectangles on a canvas of that size, laid over `place`, onto the
    // frame (writable). False for a picture format it cannot draw on.
    static bool DrawRects(AVFrame* frame, const std::vector<TRect>& rects, int canvasWidth, int canvasHeight,
                          TPlace place);

private:
    void readUntil(int64_t timeUs);
    void addCue(const AVSubtitle& sub);

    InputFormatPtr ctx_;
    CodecContextPtr dec_;
    PacketPtr pkt_;
    int stream_ = -1;
    bool ended_ = false;
    int canvasWidth_ = 0, canvasHeight_ = 0;
    double displayAspect_ = 0;
    std::deque<TCue> cues_;
};
