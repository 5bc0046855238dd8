/*
 * Decides whether the parts of a merge job can be joined without re-encoding, and answers with a
 * text: empty means yes, otherwise it is the first reason found against it. CopyJoinRefusal rules
 * out job-wide obstacles first, then hands the parts to videoRefusal and audioRefusal. Both work
 * out what the output would have, taking the first part's value where the options leave one open,
 * and then hold every part, the first included, against that. Nothing is kept between calls.
 */
#include "batch/merge_copy.h"

#include "engine/ff_options.h"
#include "engine/ff_utils.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

std::string nameOf(const std::string& file) { return std::filesystem::path(file).filename().string(); }

// Lets profile names match however they are spaced or capitalised: "High 4:2:2" and "high4:2:2"
// both become "high4:2:2". Only the space character is dropped and only A to Z are folded; other
// bytes pass unchanged.
std::string lowerWithoutSpaces(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ' ') out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return out;
}

// "16:9", "4:3" or a decimal number; 0 when it is neither.
double aspectValue(const std::string& text) {
    double value = 0;
    if (const size_t colon = text.find(':'); colon != std::string::npos) {
        double num = 0, den = 0;
        // "16:9" gives 1.778. A zero or negative second number, as in "16:0", falls through to 0,
        // which the caller takes as no aspect to check.
        if (ReadNumber(text.substr(0, colon), num) && ReadNumber(text.substr(colon + 1), den) && den > 0)
            return num / den;
        return 0;
    }
    return ReadNumber(text, value) ? value : 0;
}

// The tolerance is a fraction of the larger value, not an absolute distance. With 0.001, 25 and
// 24.98 match (0.02 against 0.025 allowed), 25 and 24.9 do not.
bool near(double a, double b, double tolerance) { return std::fabs(a - b) <= tolerance * std::max(a, b); }

// The value of "key=value" among the option lines; empty when absent.
std::string extOption(const std::string& lines, const std::string& key) {
    // The first line with the key wins. A key present with an empty value looks the same to the
    // callers as a missing one.
    for (const auto& [name, value] : TFFmpegOptions::ParseExtOptions(lines))
        if (name == key) return value;
    return {};
}

// The codec an output stream would have: its encoder's, else the container's default.
bool outputCodec(const std::string& encoder, const TOutputOptions& output, bool video, std::string& codec,
                 std::vector<std::string>& pixelFormats) {
    pixelFormats.clear();
    // A named encoder settles the answer alone; the container's default is asked only when no
    // encoder is set.
    if (!encoder.empty()) return EncoderCodec(encoder, codec, pixelFormats);
    std::string videoCodec, audioCodec;
    if (!ContainerDefaultCodecs(output.FileName, output.FileFormat, videoCodec, audioCodec)) return false;
    codec = video ? videoCodec : audioCodec;
    if (video && !codec.empty()) {
        std::string same;
        // Here the default codec's name serves as an encoder name, just to get its pixel formats.
        // The result is ignored on purpose of the lookup: if the list stays empty, videoRefusal
        // falls back to the first part's format.
        EncoderCodec(codec, same, pixelFormats);
    }
    return !codec.empty();
}

// For these codecs a part with empty extradata is refused. For others empty extradata is accepted,
// as long as it is empty in every part.
bool needsHeader(const std::string& codec) { return codec == "h264" || codec == "hevc" || codec == "aac"; }

// Needs at least one part, and a first part with pictures; CopyJoinRefusal checks both before
// calling.
std::string videoRefusal(const TTree& job, const TOutputOptions& output, const std::vector<TCopyPart>& parts) {
    std::string codec;
    std::vector<std::string> formats;
    if (!outputCodec(output.VideoCodec, output, true, codec, formats))
        return "the output's video codec is not known (" + output.VideoCodec + ")";
    const TStreamFacts& first = parts.front().Facts.Video;
    int width = first.Width, height = first.Height;
    // An empty FrameSize keeps the first part's size set above. A given one must yield both
    // numbers, as "1280x720" does; "1280" alone is refused rather than half applied.
    if (!output.FrameSize.empty() && std::sscanf(output.FrameSize.c_str(), "%dx%d", &width, &height) != 2)
        return "the output's picture size is not known";
    double rate = first.FrameRate;
    if (!output.FrameRate.empty() && !ReadNumber(output.FrameRate, rate)) return "the output's frame rate is not known";
    std::string pixelFormat = extOption(output.ExtOptions, "pix_fmt");
    // Without a pix_fmt option the first part's format stands if the encoder lists it or lists
    // nothing; otherwise the encoder's first format is expected. With a list of yuv420p and nv12
    // and a yuv422p first part, the expected format is yuv420p, so the first part itself is
    // refused in the loop below.
    if (pixelFormat.empty())
        pixelFormat = formats.empty() || std::count(formats.begin(), formats.end(), first.PixelFormat)
                          ? first.PixelFormat
                          : formats.front();
    const double aspect = aspectValue(output.AspectRatio);
    const bool deinterlaces = extOption(output.ExtOptions, "deinterlace") == "auto";
    for (const TCopyPart& part : parts) {
        const TStreamFacts& v = part.Facts.Video;
        const std::string name = "the part " + nameOf(part.File);
        if (!v.Present) return name + " has no pictures";
        if (v.Codec != codec) return name + " has " + v.Codec + " video, the output " + codec;
        if (v.Width != width || v.Height != height)
            return FormatText("%s has %dx%d pictures, the output %dx%d", name.c_str(), v.Width, v.Height, width,
                              height);
        // Cross-multiplying compares the ratios exactly, without division: 16:15 and 32:30 agree
        // because 16*30 and 32*15 are both 480.
        if (v.SarNum * first.SarDen != first.SarNum * v.SarDen) return name + " has pixels of another shape";
        // The stored size is corrected by the pixel shape first: 720x576 with pixels of 64:45
        // gives 720*64/45/576 = 1.778, which matches "16:9".
        if (aspect > 0 && v.Height > 0 && !near(double(v.Width) * v.SarNum / v.SarDen / v.Height, aspect, 0.01))
            return name + " has another display aspect than the output (" + output.AspectRatio + ")";
        // A rate of zero or less on either side counts as unknown and refuses the join.
        if (v.FrameRate <= 0 || rate <= 0 || !near(v.FrameRate, rate, 0.001))
            return FormatText("%s has %.3f pictures a second, the output %.3f", name.c_str(), v.FrameRate, rate);
        if (v.PixelFormat != pixelFormat)
            return name + " has " + v.PixelFormat + " pictures, the output " + pixelFormat;
        if (!job.VideoProfile.empty() && lowerWithoutSpaces(v.ProfileName) != lowerWithoutSpaces(job.VideoProfile))
            return name + " has the " + v.ProfileName + " profile, the output " + job.VideoProfile;
        // Applies even when the job names no profile, so parts of mixed profiles are never joined.
        if (v.Profile != first.Profile) return name + " has another codec profile than the first part";
        if (deinterlaces && v.Interlaced) return name + " is interlaced and the output would be deinterlaced";
        if (v.Extradata != first.Extradata)
            return name + " has other stream headers (" + codec + ") than the first part";
        if (v.Extradata.empty() && needsHeader(codec)) return name + " carries its " + codec + " headers in the stream";
    }
    return {};
}

std::string audioRefusal(const TOutputOptions& output, const std::vector<TCopyPart>& parts) {
    std::string codec;
    std::vector<std::string> unused;
    if (!outputCodec(output.AudioCodec, output, false, codec, unused))
        return "the output's sound codec is not known (" + output.AudioCodec + ")";
    const TStreamFacts& first = parts.front().Facts.Audio;
    // A value of zero or less in the options means the source's is kept, so the first part sets
    // what the others must match.
    const int rate = output.AudioSampleRate > 0 ? output.AudioSampleRate : first.SampleRate;
    const int channels = output.AudioChannels > 0 ? output.AudioChannels : first.Channels;
    for (const TCopyPart& part : parts) {
        const TStreamFacts& a = part.Facts.Audio;
        const std::string name = "the part " + nameOf(part.File);
        if (a.Present != first.Present) return name + (a.Present ? " has sound, the first part none" : " has no sound");
        // Reached only when the first part has no sound either, so there is nothing to compare.
        if (!a.Present) continue;
        if (a.Codec != codec) return name + " has " + a.Codec + " sound, the output " + codec;
        if (a.SampleRate != rate)
            return FormatText("%s has sound at %d Hz, the output %d Hz", name.c_str(), a.SampleRate, rate);
        if (a.Channels != channels)
            return FormatText("%s has %d sound channels, the output %d", name.c_str(), a.Channels, channels);
        if (a.ChannelLayout != first.ChannelLayout) return name + " has another channel layout than the first part";
        if (a.Extradata != first.Extradata)
            return name + " has other stream headers (" + codec + ") than the first part";
        if (a.Extradata.empty() && needsHeader(codec)) return name + " carries its " + codec + " headers in the stream";
    }
    return {};
}

} // namespace

std::string CopyJoinRefusal(const TTree& job, const TOutputOptions& output, const std::vector<TCopyPart>& parts) {
    // Must stay first: the code below calls parts.front(), which is undefined on an empty list.
    if (parts.size() < 2) return "it has fewer than two parts";
    if (job.HasEffects || output.VideoOutputHook) return "it has effects";
    if (job.Loudness != 0) return "its sound is normalised";
    // A negative volume and 256 both count as unchanged; anything else needs the samples
    // rewritten, which a copy cannot do.
    if (output.AudioVolume >= 0 && output.AudioVolume != 256) return "its volume is changed";
    if (!output.VideoFilters.empty()) return "its pictures are fitted into the output's frame";
    if (!output.DisableSubtitle || !extOption(output.ExtOptions, "burnsubtitles").empty())
        return "its subtitles are kept or burnt in";
    const bool video = !output.DisableVideo && parts.front().Facts.Video.Present;
    if (video) {
        if (std::string reason = videoRefusal(job, output, parts); !reason.empty()) return reason;
    } else {
        for (const TCopyPart& part : parts)
            if (part.Facts.Video.Present != parts.front().Facts.Video.Present)
                return "the part " + nameOf(part.File) + " has pictures, the first part none";
    }
    if (!output.DisableAudio) return audioRefusal(output, parts);
    return {};
}
