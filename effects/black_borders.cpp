#include "effects/black_borders.h"

#include "engine/ff_base.h"
#include "media/ff_decode.h"

#include <algorithm>

namespace crop {

namespace {

// Frames looked at after a seek to reach the sampled position; keeps a file
// with few key frames from decoding long stretches per sample.
constexpr int MaxFramesPerSample = 25;
// Without seeking: every this many frames is sampled.
constexpr int SequentialStep = 5;

template <int BytesPixel>
TIntRect pictureArea(const TBitmap& frame, int level) {
    const int width = frame.Width(), height = frame.Height();
    // A pixel is picture when its luma (BT.601 weights in 1/256) is above the level.
    const int limit = level * 256;
    auto lit = [limit](const uint8_t* p) { return 29 * p[0] + 150 * p[1] + 77 * p[2] > limit; };
    TIntRect area{width, height, 0, 0};
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = frame.ScanLine(y);
        int first = 0;
        while (first < width && !lit(row + first * BytesPixel)) ++first;
        if (first == width) continue;
        int last = width - 1;
        while (last > first && !lit(row + last * BytesPixel)) --last;
        area.Left = std::min(area.Left, first);
        area.Right = std::max(area.Right, last + 1);
        area.Top = std::min(area.Top, y);
        area.Bottom = y + 1;
    }
    if (area.Right == 0) return {};
    return area;
}

} // namespace

TIntRect PictureArea(const TBitmap& frame, int blackLevel) {
    if (frame.Empty()) return {};
    switch (frame.BitsPixel()) {
        case 24:
            return pictureArea<3>(frame, blackLevel);
        case 32:
            return pictureArea<4>(frame, blackLevel);
        default:
            return TIntRect{0, 0, frame.Width(), frame.Height()}; // not looked at: all picture
    }
}

void TBorderScan::Add(const TBitmap& frame) {
    if (frame.Empty()) return;
    if (frames_ == 0) {
        width_ = frame.Width();
        height_ = frame.Height();
    } else if (frame.Width() != width_ || frame.Height() != height_) {
        return; // a picture of another size: its bars would not line up
    }
    ++frames_;
    const TIntRect area = PictureArea(frame);
    if (area.Width() <= 0 || area.Height() <= 0) return;
    if (pictureFrames_++ == 0) {
        area_ = area;
    } else {
        area_.Left = std::min(area_.Left, area.Left);
        area_.Top = std::min(area_.Top, area.Top);
        area_.Right = std::max(area_.Right, area.Right);
        area_.Bottom = std::max(area_.Bottom, area.Bottom);
    }
}

bool DetectBlackBorders(TFFDecoder& decoder, TBlackBorders& result, std::string& error, int samples) {
    result = TBlackBorders{};
    error.clear();
    samples = std::max(samples, 1);
    TBorderScan scan;
    try {
        if (decoder.VideoStreamCount() <= 0) {
            error = "the file has no video";
            return false;
        }
        TBitmap bitmap(0, 0, 24);
        auto take = [&] {
            if (decoder.CopyFrameToBitmap(bitmap)) scan.Add(bitmap);
        };
        TFileStreamInfo info;
        const int64_t duration = decoder.ReadFileStreamInfo(info) ? info.Duration : -1;

        // Positions spread over the file, away from its very start and end.
        bool sampled = false;
        if (duration > 0) {
            int64_t lastStamp = AV_NOPTS_VALUE;
            for (int i = 0; i < samples; ++i) {
                const int64_t position = duration * (i + 1) / (samples + 1);
                if (!decoder.Seek(sfBackward, position)) break;
                bool decoded = false;
                for (int n = 0; n < MaxFramesPerSample && decoder.DecodeVideoFrame(); ++n) {
                    decoded = true;
                    const int64_t stamp = decoder.FrameInfo().PTS;
                    if (stamp == AV_NOPTS_VALUE || stamp >= position) break;
                }
                if (!decoded) continue;
                const int64_t stamp = decoder.FrameInfo().PTS;
                if (stamp != AV_NOPTS_VALUE && stamp == lastStamp) continue; // the same picture again
                lastStamp = stamp;
                take();
            }
            sampled = scan.Frames() > 0;
        }
        // A file without a length, or one that does not seek: frames from the start.
        if (!sampled) {
            if (decoder.EndOfStream() || duration > 0) decoder.Seek(sfBackward, 0);
            for (int n = 0; scan.Frames() < samples && n < samples * SequentialStep; ++n) {
                if (!decoder.DecodeVideoFrame()) break;
                if (n % SequentialStep == 0) take();
            }
        }
    } catch (const FFmpegException& e) {
        error = e.what();
        return false;
    }
    if (scan.Frames() == 0) {
        error = decoder.LastError().empty() ? std::string("no picture could be decoded") : decoder.LastError();
        return false;
    }
    result.Width = scan.Width();
    result.Height = scan.Height();
    result.SampledFrames = scan.Frames();
    result.Keep = TIntRect{0, 0, result.Width, result.Height};
    const TIntRect& area = scan.Area();
    // What is left has to look like a picture, not a dark scene with a bright spot.
    const bool plausible =
        scan.PictureFrames() > 0 && area.Width() * 3 >= result.Width && area.Height() * 3 >= result.Height;
    if (plausible && area != result.Keep) {
        result.Keep = area;
        result.Found = true;
    }
    return true;
}

bool DetectBlackBorders(TFFDecoder& decoder, const std::string& path, TBlackBorders& result, std::string& error,
                        int samples) {
    result = TBlackBorders{};
    bool ok = false;
    try {
        if (!decoder.OpenFile(path)) {
            error = decoder.LastError();
            decoder.CloseFile();
            return false;
        }
        ok = DetectBlackBorders(decoder, result, error, samples);
    } catch (const FFmpegException& e) {
        error = e.what();
    }
    decoder.CloseFile();
    return ok;
}

} // namespace crop
