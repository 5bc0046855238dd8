// Subtitles kept as streams of an output and burnt into its pictures.
#include "engine/ff_subtitles.h"

#include "engine/ff_load.h"
#include "engine/ff_log.h"
#include "engine/ff_task_types.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

// The first half turns subtitle files and codec ids into decisions: which encoder an output can
// hold, which track to burn, and whether the filter library can burn text. A burnt track then goes
// one of two ways, chosen in prepareSubtitleBurn, which must run before the other burn methods.
// Text tracks leave a file name and track index from which burnTextFilters builds a filter chain,
// while bitmap tracks open an overlay that decodes cues as pictures arrive and blends them into
// each frame. Both ways share burnOffset_, the shift from picture time to the subtitle file's
// time. Kept tracks take neither way and become streams of the output.
bool TextSubtitleBurnAvailable() {
    // Asked before a conversion binds the filters' library (adding files binds only the decoder's set).
    TFFLoader& loader = FFLoader();
    // The load is tried only when the filter library is not there yet, and its failure counts as
    // "cannot burn" rather than as an error.
    if (!loader.LibrarySetLoaded(1u << libAVFilter) && !loader.LoadLibrarySet(LibSetEncoder)) return false;
    // FFmpeg builds without libass have no filter of this name, so the lookup tests the build as
    // well.
    return ff::avfilter_get_by_name("subtitles") != nullptr;
}

namespace {

// Gives 0 for an unknown id and for a codec that is not a subtitle one, so both the text and the
// bitmap test below answer false for them.
int codecProperties(AVCodecID id) {
    const AVCodecDescriptor* descriptor = ff::avcodec_descriptor_get(id);
    return descriptor && descriptor->type == AVMEDIA_TYPE_SUBTITLE ? descriptor->props : 0;
}

bool muxerHolds(const AVOutputFormat* format, AVCodecID id) {
    // The query gives 1 for yes, 0 for no and a negative number when the muxer cannot tell.
    // Comparing with 1 keeps "cannot tell" from passing as yes.
    return ff::avformat_query_codec(format, id, FF_COMPLIANCE_NORMAL) == 1 && ff::avcodec_find_encoder(id);
}

// The index of stream `stream` among the subtitle streams of its file (the
// `subtitles` filter counts only those).
int subtitleOrdinal(const AVFormatContext* ctx, int stream) {
    int ordinal = 0;
    // With streams video, audio, subtitle, subtitle, stream 3 gives 1: the loop stops before the
    // stream itself, so counting starts at 0.
    for (int i = 0; i < stream; ++i)
        if (ctx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE) ++ordinal;
    return ordinal;
}

// The language a subtitle file's name carries: "en" of "movie.en.srt".
std::string fileNameLanguage(const std::string& file) {
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, which takes the whole string.
    const std::string name = file.substr(file.rfind('/') + 1);
    const size_t last = name.rfind('.');
    // A leading dot (".srt") is ruled out first, since last - 1 would wrap around and search the
    // whole name. "movie.srt" has no second dot and gives no language.
    const size_t middle = last == std::string::npos || last == 0 ? std::string::npos : name.rfind('.', last - 1);
    if (middle == std::string::npos) return {};
    const std::string language = name.substr(middle + 1, last - middle - 1);
    // The cast matters because isalpha is undefined for negative values, which bytes of UTF-8
    // names can be. An empty part, as in "movie..srt", passes all_of but fails the length test
    // below.
    const bool letters = std::all_of(language.begin(), language.end(), [](char c) { return std::isalpha(uint8_t(c)); });
    return letters && language.size() >= 2 && language.size() <= 3 ? language : std::string();
}

} // namespace

bool IsTextSubtitleCodec(AVCodecID id) { return (codecProperties(id) & AV_CODEC_PROP_TEXT_SUB) != 0; }
bool IsBitmapSubtitleCodec(AVCodecID id) { return (codecProperties(id) & AV_CODEC_PROP_BITMAP_SUB) != 0; }

// Tries the track's own codec first, then SubRip, then the container's default, and takes the
// first that the muxer holds and an encoder exists for. A SubRip track going to MP4 falls through
// to the default, mov_text. An empty result means the track cannot be kept.
std::string KeptSubtitleEncoder(const AVOutputFormat* format, AVCodecID id) {
    if (!format) return {};
    for (AVCodecID candidate : {id, AV_CODEC_ID_SUBRIP, format->subtitle_codec})
        if (candidate != AV_CODEC_ID_NONE && muxerHolds(format, candidate))
            return ff::avcodec_find_encoder(candidate)->name;
    return {};
}

InputFormatPtr OpenSubtitleFile(const std::string& file, std::string& error) {
    UnopenedFormatPtr context(ff::avformat_alloc_context());
    if (!context) {
        error = "avformat_alloc_context failed";
        return nullptr;
    }
    // Must be set before the open, so that a read blocking inside it can already be interrupted.
    context->interrupt_callback = InterruptCallbackRecord();
    // avformat_open_input frees the context itself when it fails, so the smart pointer has to give
    // it up first; otherwise it would be freed twice.
    AVFormatContext* raw = context.release();
    const int ret = ff::avformat_open_input(&raw, file.c_str(), nullptr, nullptr);
    if (ret < 0) {
        error = ::ErrorText(file + ": could not be read for its subtitles", ret);
        return nullptr;
    }
    InputFormatPtr ctx(raw);
    // Probing reads packets and can be slow on a big file, so it is done only when the header did
    // not list the streams.
    if (ctx->ctx_flags & AVFMTCTX_NOHEADER || ctx->nb_streams == 0) ff::avformat_find_stream_info(ctx.get(), nullptr);
    return ctx;
}

// Reads "stream:file", split at the first colon, so the file name may hold more colons:
// "2:/films/a:b.mkv" gives stream 2 and "/films/a:b.mkv". On false, choice is left as it was.
bool TSubtitleBurnChoice::Parse(const std::string& text, TSubtitleBurnChoice& choice) {
    const size_t colon = text.find(':');
    if (colon == 0 || colon == std::string::npos || colon + 1 == text.size()) return false;
    const std::string number = text.substr(0, colon);
    // Five digits at most keep std::stoi from overflowing and throwing. Allowing digits only also
    // rules out a sign, so Stream is never negative.
    if (number.size() > 5 || number.find_first_not_of("0123456789") != std::string::npos) return false;
    choice.Stream = std::stoi(number);
    choice.File = text.substr(colon + 1);
    return true;
}

// ---- bitmap cues ----

bool TBitmapSubtitleOverlay::Open(const std::string& file, int stream, int64_t fromUs, int canvasWidth,
                                  int canvasHeight, double displayAspect, std::string& error) {
    // Zero or less means the shape is unknown, and CanvasPlace then spreads the canvas over the
    // whole frame.
    displayAspect_ = displayAspect;
    ctx_ = OpenSubtitleFile(file, error);
    if (!ctx_) return false;
    // Some containers reveal streams only as packets are read, so the wanted index gets a second
    // chance before it is refused.
    if (static_cast<int>(ctx_->nb_streams) <= stream) ff::avformat_find_stream_info(ctx_.get(), nullptr);
    if (stream < 0 || static_cast<int>(ctx_->nb_streams) <= stream ||
        !IsBitmapSubtitleCodec(ctx_->streams[stream]->codecpar->codec_id)) {
        error = file + ": no bitmap subtitle track " + std::to_string(stream);
        return false;
    }
    // The file may be the film itself; discarding the other streams lets the demuxer drop their
    // packets instead of handing them to readUntil.
    for (unsigned i = 0; i < ctx_->nb_streams; ++i)
        ctx_->streams[i]->discard = static_cast<int>(i) == stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    AVStream* st = ctx_->streams[stream];
    const AVCodec* codec = ff::avcodec_find_decoder(st->codecpar->codec_id);
    dec_.reset(codec ? ff::avcodec_alloc_context3(codec) : nullptr);
    if (!dec_ || ff::avcodec_parameters_to_context(dec_.get(), st->codecpar) < 0) {
        error = "No decoder for the subtitle track";
        return false;
    }
    // The decoder needs this to turn packet times into AVSubtitle::pts in microseconds, which
    // addCue builds on.
    dec_->pkt_timebase = st->time_base;
    int ret;
    {
        // Codecs are opened under the shared codec lock, held for this one call.
        TCodecLock lock(CodecMutex());
        ret = ff::avcodec_open2(dec_.get(), codec, nullptr);
    }
    if (ret < 0) {
        error = ::ErrorText("Could not open the subtitle decoder", ret);
        return false;
    }
    pkt_ = MakePacket();
    if (!pkt_) {
        error = "Could not allocate a packet";
        return false;
    }
    stream_ = stream;
    // Cue positions are relative to the decoder's canvas, which can differ from the picture's
    // size. The caller's size serves only when the decoder reports none.
    canvasWidth_ = dec_->width > 0 ? dec_->width : canvasWidth;
    canvasHeight_ = dec_->height > 0 ? dec_->height : canvasHeight;
    // A cue that began a little before the start may still be shown there.
    if (fromUs > 0)
        ff::av_seek_frame(ctx_.get(), -1, std::max<int64_t>(0, fromUs - 10 * AV_TIME_BASE), AVSEEK_FLAG_BACKWARD);
    return true;
}

// Copies a decoded cue into the queue, turning its times into microseconds: pts is in microseconds
// already, the display times are milliseconds after it. With pts 5000000, start 500 and end 2500
// the cue runs from 5.5 s to 7.5 s.
void TBitmapSubtitleOverlay::addCue(const AVSubtitle& sub) {
    TCue cue;
    const int64_t at = sub.pts != AV_NOPTS_VALUE ? sub.pts : 0;
    cue.Start = at + int64_t(sub.start_display_time) * 1000;
    // UINT32_MAX or an end not after the start means the length is not known. End then keeps its
    // initial value until the next cue cuts it.
    if (sub.end_display_time > sub.start_display_time && sub.end_display_time != UINT32_MAX)
        cue.End = at + int64_t(sub.end_display_time) * 1000;
    for (unsigned i = 0; i < sub.num_rects; ++i) {
        const AVSubtitleRect* r = sub.rects[i];
        if (r->type != SUBTITLE_BITMAP || r->w <= 0 || r->h <= 0 || !r->data[0] || !r->data[1]) continue;
        TRect rect;
        rect.X = r->x, rect.Y = r->y, rect.Width = r->w, rect.Height = r->h;
        rect.Indexes.resize(size_t(r->w) * r->h);
        // Copied row by row because the decoder's rows may be padded; Indexes holds them tightly,
        // Width bytes each.
        for (int y = 0; y < r->h; ++y)
            std::memcpy(&rect.Indexes[size_t(y) * r->w], r->data[0] + y * r->linesize[0], r->w);
        // DrawRects looks up all 256 entries, so those past nb_colors must exist; zero makes them
        // fully transparent.
        rect.Palette.assign(256, 0);
        std::memcpy(rect.Palette.data(), r->data[1], sizeof(uint32_t) * std::clamp(r->nb_colors, 0, 256));
        cue.Rects.push_back(std::move(rect));
    }
    // A cue ends where the next one begins (a Blu-ray cue ends with an empty one).
    if (!cues_.empty()) cues_.back().End = std::min(cues_.back().End, cue.Start);
    // A cue without rectangles is queued too: it has ended the one before it, and Draw shows
    // nothing while it lasts.
    cues_.push_back(std::move(cue));
}

// Reads on until a cue starting after timeUs is queued or the file ends. That one cue ahead is
// needed because its start is what ends the current cue when the track gives no end time.
void TBitmapSubtitleOverlay::readUntil(int64_t timeUs) {
    while (!ended_ && (cues_.empty() || cues_.back().Start <= timeUs)) {
        const int ret = ff::av_read_frame(ctx_.get(), pkt_.get());
        if (ret == AVERROR(EAGAIN)) continue;
        // Any read error counts as the end of the file; the cues already queued can still be
        // shown.
        if (ret < 0) {
            ended_ = true;
            break;
        }
        if (pkt_->stream_index == stream_) {
            Subtitle sub;
            int got = 0;
            // A packet that fails to decode or completes no cue is passed over, and reading goes
            // on.
            if (ff::avcodec_decode_subtitle2(dec_.get(), sub.Get(), &got, pkt_.get()) >= 0 && got) addCue(*sub);
        }
        ff::av_packet_unref(pkt_.get());
    }
}

// Expects times that do not go back: cues that have ended are dropped from the queue, and the file
// is only read forwards. Returns false when nothing was drawn.
bool TBitmapSubtitleOverlay::Draw(AVFrame* frame, int64_t timeUs) {
    if (!ctx_) return false;
    readUntil(timeUs);
    while (!cues_.empty() && cues_.front().End <= timeUs) cues_.pop_front();
    const TCue* shown = nullptr;
    // No break here: when cues overlap, the latest in the queue wins.
    for (const TCue& cue : cues_)
        if (cue.Start <= timeUs && timeUs < cue.End) shown = &cue;
    // The frame's buffers may be shared with other references, so they are made private before
    // painting. This comes last because it can copy the whole picture, which a frame without a cue
    // does not need.
    if (!shown || shown->Rects.empty() || ff::av_frame_make_writable(frame) < 0) return false;
    return DrawRects(frame, shown->Rects, canvasWidth_, canvasHeight_, CanvasPlace(frame, displayAspect_));
}

// Finds where a picture of the given shape lies inside the frame, centred between bars. A
// 1920x1080 frame with square pixels and a 4:3 source gives width 1440 at X 240; a 2.4 source
// gives height 800 at Y 140.
TBitmapSubtitleOverlay::TPlace TBitmapSubtitleOverlay::CanvasPlace(const AVFrame* frame, double displayAspect) {
    TPlace place{0, 0, frame->width, frame->height};
    const AVRational sar = frame->sample_aspect_ratio;
    // An unset sample aspect ratio has a zero term and counts as square pixels.
    const double pixel = sar.num > 0 && sar.den > 0 ? double(sar.num) / sar.den : 1.0;
    const double frameAspect = frame->width * pixel / std::max(1, frame->height);
    // Within 2% the shapes count as equal, so rounding the coded size, such as 1088 lines for
    // 1080, makes no false bars.
    if (displayAspect <= 0 || std::fabs(frameAspect / displayAspect - 1) < 0.02) return place;
    if (frameAspect > displayAspect) {
        place.Width = int(std::lround(frame->height * displayAspect / pixel));
        place.X = (frame->width - place.Width) / 2;
    } else {
        place.Height = int(std::lround(frame->width * pixel / displayAspect));
        place.Y = (frame->height - place.Height) / 2;
    }
    return place;
}

namespace {

// One component of a picture format, read and written as a plain number.
struct TComponent {
    const AVComponentDescriptor* desc;
    bool wide;      // 16-bit words
    bool bigEndian; // of the words
    // The greatest value the depth allows, which also masks a word once shifted: 255 for 8 bits,
    // 1023 for 10.
    int maxValue;
    int get(const AVFrame* f, int x, int y) const {
        const uint8_t* p =
            f->data[desc->plane] + ptrdiff_t(y) * f->linesize[desc->plane] + x * desc->step + desc->offset;
        if (!wide) return *p;
        const int word = bigEndian ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]);
        // Some formats keep their bits at the top of the word: with 10 bits and a shift of 6, the
        // word 0x8000 reads as 512.
        return (word >> desc->shift) & maxValue;
    }
    void set(AVFrame* f, int x, int y, int value) const {
        uint8_t* p = f->data[desc->plane] + ptrdiff_t(y) * f->linesize[desc->plane] + x * desc->step + desc->offset;
        if (!wide) {
            *p = static_cast<uint8_t>(value);
            return;
        }
        const int word = value << desc->shift;
        p[bigEndian ? 0 : 1] = static_cast<uint8_t>(word >> 8);
        p[bigEndian ? 1 : 0] = static_cast<uint8_t>(word & 0xFF);
    }
};

// The palette entry as the picture's components (0..255 scale) and its opacity.
void paletteValues(uint32_t argb, bool rgb, bool bt709, bool fullRange, double out[3], int& alpha) {
    alpha = int(argb >> 24);
    const double r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    // RGB formats take the palette's colours as they are; the matrix and range matter only for
    // YUV.
    if (rgb) {
        out[0] = r, out[1] = g, out[2] = b;
        return;
    }
    const double kr = bt709 ? 0.2126 : 0.299, kb = bt709 ? 0.0722 : 0.114, kg = 1 - kr - kb;
    const double y = kr * r + kg * g + kb * b;
    // Dividing by these factors brings both differences to -127.5..127.5. Pure red under BT.709
    // has y 54.2, so cr is 200.8 / 1.5748 = 127.5.
    const double cb = (b - y) / (2 * (1 - kb)), cr = (r - y) / (2 * (1 - kr));
    if (fullRange) {
        out[0] = y, out[1] = 128 + cb, out[2] = 128 + cr;
    } else {
        // Limited range squeezes luma into 16..235 and chroma into 16..240: white becomes 235,
        // 128, 128, and pure red gets a cr of 240.
        out[0] = 16 + y * 219 / 255, out[1] = 128 + cb * 224 / 255, out[2] = 128 + cr * 224 / 255;
    }
}

} // namespace

bool TBitmapSubtitleOverlay::DrawRects(AVFrame* frame, const std::vector<TRect>& rects, int canvasWidth,
                                       int canvasHeight, TPlace place) {
    const AVPixFmtDescriptor* desc = ff::av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    // Pixels of these formats cannot be blended in place by component: they are packed below a
    // byte, are indexes into a palette, or lie in a hardware surface.
    if (!desc || canvasWidth <= 0 || canvasHeight <= 0 ||
        (desc->flags & (AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL)))
        return false;
    const bool rgb = desc->flags & AV_PIX_FMT_FLAG_RGB;
    // A fourth component is alpha and is left untouched.
    const int colours = std::min<int>(desc->nb_components, 3);
    // Besides three-component formats only plain grey passes, which uses just the luma of the
    // palette.
    if (colours < 3 && !(colours == 1 && !rgb)) return false;
    TComponent comps[3];
    for (int c = 0; c < colours; ++c) {
        const AVComponentDescriptor& d = desc->comp[c];
        const bool wide = d.depth > 8;
        // TComponent handles plain bytes and 16-bit words only, so anything else is refused here,
        // before a single pixel is changed.
        if ((!wide && (d.depth != 8 || d.shift != 0)) || d.depth > 16 || (wide && d.step < 2)) return false;
        comps[c] = {&d, wide, (desc->flags & AV_PIX_FMT_FLAG_BE) != 0, (1 << d.depth) - 1};
    }
    // A frame that does not name its matrix is judged by height: 720 lines and up count as BT.709,
    // smaller ones as BT.601.
    const bool bt709 =
        frame->colorspace == AVCOL_SPC_BT709 || (frame->colorspace == AVCOL_SPC_UNSPECIFIED && frame->height >= 720);
    const bool fullRange = frame->color_range == AVCOL_RANGE_JPEG;
    for (const TRect& rect : rects) {
        // The rectangle on the picture, the canvas laid over its place.
        const int x0 = std::max(0, place.X + int(int64_t(rect.X) * place.Width / canvasWidth));
        const int y0 = std::max(0, place.Y + int(int64_t(rect.Y) * place.Height / canvasHeight));
        // The right edge is scaled by itself rather than as x0 plus a scaled width, so rectangles
        // that touch on the canvas also touch on the picture. With a 1920 canvas on a 1280 place,
        // X 960 and width 480 give 640 to 960.
        const int x1 = std::min(frame->width, place.X + int(int64_t(rect.X + rect.Width) * place.Width / canvasWidth));
        const int y1 =
            std::min(frame->height, place.Y + int(int64_t(rect.Y + rect.Height) * place.Height / canvasHeight));
        // The rectangle lies outside the picture or shrank to nothing; going on would divide by
        // zero below.
        if (x1 <= x0 || y1 <= y0) continue;
        double values[256][3];
        int alphas[256];
        // The whole palette is converted once per rectangle, so the pixel loops only look values
        // up.
        for (int i = 0; i < 256; ++i) paletteValues(rect.Palette[i], rgb, bt709, fullRange, values[i], alphas[i]);
        for (int c = 0; c < colours; ++c) {
            const bool chroma = !rgb && c > 0;
            const int sw = chroma ? desc->log2_chroma_w : 0, sh = chroma ? desc->log2_chroma_h : 0;
            // Brings the 0..255 palette scale to the component's depth, about 4.01 for 10 bits.
            const double scale = double(comps[c].maxValue) / 255.0;
            // Walks the plane's own samples; the last one is included so that odd edges keep their
            // chroma. With x0 5, x1 9 and halved chroma, cx runs from 2 to 4.
            for (int cy = y0 >> sh; cy <= (y1 - 1) >> sh; ++cy) {
                const int py = std::clamp(cy << sh, y0, y1 - 1);
                const int by = std::min(rect.Height - 1, int(int64_t(py - y0) * rect.Height / (y1 - y0)));
                for (int cx = x0 >> sw; cx <= (x1 - 1) >> sw; ++cx) {
                    // A chroma sample can start left of the rectangle: cx 2 stands for pixel 4
                    // where x0 is 5. The clamp keeps the lookup from going negative.
                    const int px = std::clamp(cx << sw, x0, x1 - 1);
                    // Nearest-pixel scaling: with a 480 wide bitmap on 320 pixels, the pixel 100
                    // from the left takes column 150.
                    const int bx = std::min(rect.Width - 1, int(int64_t(px - x0) * rect.Width / (x1 - x0)));
                    const uint8_t index = rect.Indexes[size_t(by) * rect.Width + bx];
                    const int a = alphas[index];
                    if (a == 0) continue;
                    const int old = comps[c].get(frame, cx, cy);
                    // Plain alpha blending: an old value of 100 under 200 at opacity 128 gives
                    // (100 * 127 + 200 * 128) / 255, about 150.
                    const double blended = (old * (255 - a) + values[index][c] * scale * a) / 255.0;
                    comps[c].set(frame, cx, cy, std::clamp(int(std::lround(blended)), 0, comps[c].maxValue));
                }
            }
        }
    }
    // True says that the format could be drawn on, even if no rectangle touched the picture.
    return true;
}

// ---- the task's part ----

void TCustomFFmpeg::addKeptSubtitleStreams(int outputIndex) {
    TFFmpegOptions& o = options_;
    const AVOutputFormat* format = outputs_[outputIndex]->ctx->oformat;
    // Copied before the loop, which overwrites SubtitleCodecName for each kept track; without the
    // copy the first track's encoder would be forced on the next ones.
    const std::string forced = o.SubtitleCodecName;
    o.SubtitleKeep = false;
    for (auto& ist : inputStreams_) {
        const AVCodecParameters* par = ist->st->codecpar;
        if (par->codec_type != AVMEDIA_TYPE_SUBTITLE || ist->discard) continue;
        const std::string encoder = forced.empty() ? KeptSubtitleEncoder(format, par->codec_id) : forced;
        // Only text tracks are kept, so a bitmap track is dropped even where an encoder was found
        // or forced for it.
        if (!IsTextSubtitleCodec(par->codec_id) || encoder.empty()) {
            // Not kept: the pairing leaves the track alone.
            ist->discard = true;
            continue;
        }
        o.SubtitleCodecName = encoder;
        const AVDictionaryEntry* language = ff::av_dict_get(ist->st->metadata, "language", nullptr, 0);
        // The track's own tag comes first; the file name is asked only when there is none, as with
        // a loose SubRip file.
        o.SubtitleLanguage = language ? language->value : fileNameLanguage(inputs_[ist->fileIndex]->fileName);
        NewSubtitleStream(outputIndex);
    }
}

// Gives the cue's times counted from the output's start. With a start at 10 s and a limit of 5 s,
// a cue from 8 s to 12 s becomes 0 to 2 s, and one from 14 s to 20 s becomes 4 to 5 s. An end of
// INT64_MAX means that the cue's length is not known.
bool TCustomFFmpeg::subtitleCueWindow(const AVSubtitle& sub, int64_t& start, int64_t& end) const {
    start = sub.pts + int64_t(sub.start_display_time) * 1000 - outputStartTime_;
    end = sub.end_display_time > sub.start_display_time && sub.end_display_time != UINT32_MAX
              ? sub.pts + int64_t(sub.end_display_time) * 1000 - outputStartTime_
              : INT64_MAX;
    // A clip shows what of a cue falls inside it, at the clip's times.
    if (end <= 0 || start >= recordingTime_) return false;
    start = std::max<int64_t>(start, 0);
    // An open end stays INT64_MAX even under a limit, so the caller can still tell it from a known
    // one.
    if (end != INT64_MAX && recordingTime_ != TFFmpegOptions::NoRecordingLimit) end = std::min(end, recordingTime_);
    return true;
}

void TCustomFFmpeg::prepareSubtitleBurn() {
    const TFFmpegOptions& o = options_;
    if (o.SubtitleBurn.empty() || inputs_.empty()) return;
    TSubtitleBurnChoice choice;
    if (!TSubtitleBurnChoice::Parse(o.SubtitleBurn, choice)) fail("Bad subtitle track to burn in: " + o.SubtitleBurn);
    const TInputFile& first = *inputs_[0];
    const int64_t start = first.ctx->start_time != AV_NOPTS_VALUE ? first.ctx->start_time : 0;
    // The pictures' times are the first input's less its offset; a file of
    // its own beside the video counts from the video's beginning.
    const bool own = choice.File == first.fileName;
    // Added to a picture's time, this gives the time in the subtitle file. With a start time of 5
    // s and a tsOffset of -5 s, the first picture is at 5 s in the video's own track but at 0 in a
    // separate file.
    burnOffset_ = own ? -first.tsOffset : -first.tsOffset - start;

    // Owns a separate subtitle file until this method returns; ctx only borrows from it or from
    // the first input.
    InputFormatPtr opened;
    const AVFormatContext* ctx = first.ctx.get();
    if (!own) {
        std::string error;
        opened = OpenSubtitleFile(choice.File, error);
        if (!opened) fail(error);
        ctx = opened.get();
    }
    if (choice.Stream >= static_cast<int>(ctx->nb_streams) ||
        ctx->streams[choice.Stream]->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE)
        fail(FormatText("%s: no subtitle track %d to burn in", choice.File.c_str(), choice.Stream));
    const AVCodecID id = ctx->streams[choice.Stream]->codecpar->codec_id;
    if (IsTextSubtitleCodec(id)) {
        if (!TextSubtitleBurnAvailable()) fail(TextBurnMissingText);
        // Only the name and the ordinal are kept, as the filter opens the file again by itself. A
        // non-empty name is also what marks a text burn for the methods below.
        burnTextFile_ = choice.File;
        burnTextIndex_ = subtitleOrdinal(ctx, choice.Stream);
        return;
    }
    if (!IsBitmapSubtitleCodec(id)) fail("The subtitle track cannot be burnt in");
    // The source picture's size and shape (upright) place the cues.
    int width = 0, height = 0;
    double aspect = 0;
    for (const auto& ist : inputStreams_) {
        const AVCodecParameters* par = ist->st->codecpar;
        // Takes the first real video stream of the first input: cover art is passed over, and a
        // width already set stops later streams from replacing it.
        if (ist->fileIndex != 0 || par->codec_type != AVMEDIA_TYPE_VIDEO || ist->attachedPicture || width) continue;
        width = par->width, height = par->height;
        const AVRational sar =
            ist->st->sample_aspect_ratio.num ? ist->st->sample_aspect_ratio : par->sample_aspect_ratio;
        // The shape as displayed, not as stored: 720x576 with 16:15 pixels gives 768 / 576, or
        // 1.33. A quarter turn then inverts it to 0.75.
        aspect = height > 0 ? width * (sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1.0) / height : 0;
        if (ist->orientation.Turned() && aspect > 0) aspect = 1 / aspect;
    }
    burnBitmaps_ = std::make_unique<TBitmapSubtitleOverlay>();
    std::string error;
    // burnOffset_ is picture time 0 in the file's time, so the overlay starts reading near the
    // first cue needed.
    if (!burnBitmaps_->Open(choice.File, choice.Stream, burnOffset_, width, height, aspect, error)) fail(error);
}

bool TCustomFFmpeg::burnsSubtitles() const { return burnBitmaps_ || !burnTextFile_.empty(); }

// Builds the chain backwards from next and returns its head, which the caller must feed in place
// of next. Without a text burn, next comes back unchanged.
AVFilterContext* TCustomFFmpeg::burnTextFilters(AVFilterGraph* graph, AVFilterContext* next) {
    if (burnTextFile_.empty()) return next;
    auto check = [&](int ret, const char* what) {
        if (ret < 0) fail(::ErrorText(std::string("Error opening the subtitle filters (") + what + ")", ret));
    };
    // libass shows the cues at the pictures' times in the subtitle file's
    // own time: the pictures go there and back around it.
    const double offset = double(burnOffset_) / AV_TIME_BASE;
    AVFilterContext* there = nullptr;
    AVFilterContext* back = nullptr;
    // setpts counts in ticks, so the seconds are divided by the time base: 5 s at a base of 1/25
    // adds 125. The second filter subtracts the same amount, leaving the picture times as they
    // came.
    check(ff::avfilter_graph_create_filter(&there, ff::avfilter_get_by_name("setpts"), "subtitle-time",
                                           FormatText("PTS+%.6f/TB", offset).c_str(), nullptr, graph),
          "setpts");
    check(ff::avfilter_graph_create_filter(&back, ff::avfilter_get_by_name("setpts"), "picture-time",
                                           FormatText("PTS-%.6f/TB", offset).c_str(), nullptr, graph),
          "setpts");
    // Allocated but not initialised, because the options must be set before avfilter_init_str
    // opens the subtitle file.
    AVFilterContext* burn = ff::avfilter_graph_alloc_filter(graph, ff::avfilter_get_by_name("subtitles"), "burn");
    if (!burn) fail(TextBurnMissingText);
    // Options set one by one: the file name needs no escaping.
    check(ff::av_opt_set(burn, "filename", burnTextFile_.c_str(), AV_OPT_SEARCH_CHILDREN), "filename");
    // This is the count among subtitle streams from subtitleOrdinal, not the container's stream
    // index.
    check(ff::av_opt_set_int(burn, "stream_index", burnTextIndex_, AV_OPT_SEARCH_CHILDREN), "stream_index");
    check(ff::avfilter_init_str(burn, nullptr), "subtitles");
    check(ff::avfilter_link(there, 0, burn, 0), "link");
    check(ff::avfilter_link(burn, 0, back, 0), "link");
    check(ff::avfilter_link(back, 0, next, 0), "link");
    return there;
}

void TCustomFFmpeg::burnBitmapSubtitles(AVFrame* frame, int64_t ptsUs) {
    // The overlay works in the subtitle file's time, hence the shift. Draw's result is not needed:
    // where it draws nothing, the picture goes on as it is.
    if (burnBitmaps_) burnBitmaps_->Draw(frame, ptsUs + burnOffset_);
}
