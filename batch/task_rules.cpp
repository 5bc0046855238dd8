/*
 * Settles an encoder task's codec, tag, filters, aspect text and file name from the values it is
 * handed; some functions also ask the loaded FFmpeg libraries or look at the disk. No function
 * keeps state between calls, but the caller's order matters. ApplyContainerRules may replace the
 * codec and the extension, so EncoderSettingLines, ComputeGeometry and the search for a file name
 * need what it leaves behind.
 */
#include "batch/task_rules.h"

#include "engine/ff_api.h"
#include "engine/ff_load.h"
#include "profiles/codec_names.h"
#include "profiles/profile_lists.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace taskrules {

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return text;
}

bool IsFolder(const std::string& name) {
    std::error_code error;
    return !name.empty() && fs::is_directory(fs::path(name), error);
}

// Anything under the name takes it, a link that leads nowhere too.
bool Exists(const std::string& name) {
    std::error_code error;
    return fs::exists(fs::symlink_status(fs::path(name), error));
}

// "WxH" read back into its two numbers; false when it is not of that form.
bool ParseFrameSize(const std::string& text, int& width, int& height) {
    // Both numbers must use up their whole side of the first x: 640x480 is read, while 640x480p,
    // x480 and 0x480 are refused. A refused text may still have changed width or height, so they
    // count only after true.
    const size_t x = text.find('x');
    if (x == std::string::npos) return false;
    const char* begin = text.data();
    const char* end = begin + text.size();
    auto w = std::from_chars(begin, begin + x, width);
    auto h = std::from_chars(begin + x + 1, end, height);
    return w.ec == std::errc() && w.ptr == begin + x && h.ec == std::errc() && h.ptr == end && width > 0 && height > 0;
}

std::string Printf2(const char* format, int a, int b) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, a, b);
    return buffer;
}

std::string Printf4(const char* format, int a, int b, int c, int d) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, format, a, b, c, d);
    return buffer;
}

void AddFilter(std::string& chain, const std::string& filter) {
    if (!chain.empty()) chain += ',';
    chain += filter;
}

} // namespace

std::string DecimalText(double value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    if (result.ec != std::errc()) return "0";
    return std::string(buffer, result.ptr);
}

bool IsAudioFileExtension(const std::string& extension) {
    std::string ext = Lower(extension);
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    if (ext.empty()) return false;
    static const std::string audioExtensions = "aac ac3 mp2 mp3 wav wma mka au aiff flac";
    return audioExtensions.find(ext) != std::string::npos;
}

std::string DevicePixelFormat(const std::string& videoCodec) {
    const std::string codec = Lower(videoCodec);
    if (codec == "libx264" || codec == "mpeg4" || codec == "libxvid") return "yuv420p";
    return {};
}

namespace {

// Whether the encoder takes the picture (or sample) format; without the
// libraries bound nothing can be asked, and the setting is given as it is.
template <typename TFormat, typename TList>
bool EncoderTakes(const std::string& encoder, TFormat format, TList AVCodec::*list, TFormat none) {
    // An encoder that is not found and a format name that is not known are both refused. The
    // encoder's list ends with the value `none`, so the loop needs no length. The member pointer
    // lets one function serve picture and sample formats.
    const AVCodec* codec = ff::avcodec_find_encoder_by_name(encoder.c_str());
    if (!codec || format == none) return false;
    if (!(codec->*list)) return true; // the encoder names no formats: it takes any
    for (TList p = codec->*list; *p != none; ++p)
        if (*p == format) return true;
    return false;
}

bool TakesPixelFormat(const std::string& encoder, const std::string& name) {
    if (!FFLoader().LibrarySetLoaded(LibSetEncoder)) return true;
    return EncoderTakes(encoder, ff::av_get_pix_fmt(name.c_str()), &AVCodec::pix_fmts, AV_PIX_FMT_NONE);
}

bool TakesSampleFormat(const std::string& encoder, const std::string& name) {
    if (!FFLoader().LibrarySetLoaded(LibSetEncoder)) return true;
    return EncoderTakes(encoder, ff::av_get_sample_fmt(name.c_str()), &AVCodec::sample_fmts, AV_SAMPLE_FMT_NONE);
}

// "4.2" -> 42, "5" -> 50; 0 for anything else.
int LevelNumber(const std::string& level) {
    // Takes one digit, or two with a dot between: "4.25", "42" and "4." all give 0. The length is
    // tested before ptr[1] is read.
    int major = 0, minor = 0;
    const char* begin = level.data();
    const char* end = begin + level.size();
    auto [ptr, ec] = std::from_chars(begin, end, major);
    if (ec != std::errc() || major <= 0 || major > 9) return 0;
    if (ptr != end) {
        if (*ptr != '.' || ptr + 2 != end || ptr[1] < '0' || ptr[1] > '9') return 0;
        minor = ptr[1] - '0';
    }
    return major * 10 + minor;
}

// The H.264 profile numbers of the profile names libx264 knows; 0 for others.
int H264ProfileNumber(const std::string& name) {
    const std::string profile = Lower(name);
    if (profile == "baseline") return FF_PROFILE_H264_BASELINE;
    if (profile == "main") return FF_PROFILE_H264_MAIN;
    if (profile == "high") return FF_PROFILE_H264_HIGH;
    return 0;
}

} // namespace

// A known profile's codec list decides, and the job's own encoder is then not looked at. x264 or
// h264 anywhere in the list gives true, and so does a list that names no codec at all; one that
// names only others gives false.
bool MatroskaForcesX264(const TContainerFacts& facts) {
    const std::vector<std::string> codecs =
        facts.ProfileKnown ? SplitProfileList(facts.ProfileVideoCodecs) : std::vector<std::string>{facts.VideoEncoder};
    bool named = false; // a codec other than "Default"
    for (const std::string& codec : codecs) {
        const std::string name = NormalizeVideoEncoderName(codec);
        if (name == "x264" || name == "h264") return true;
        named = named || !name.empty();
    }
    return !named;
}

// With no video codec only the sample format is looked at. videoTag is written only when a tag
// applies and is otherwise left as the caller gave it, so the caller starts with an empty one.
std::vector<std::string> EncoderSettingLines(const std::string& videoCodec, const std::string& audioCodec,
                                             const TEncoderSettings& settings, std::string& videoTag) {
    std::vector<std::string> lines;
    const std::string video = Lower(videoCodec);
    if (!video.empty()) {
        // A 10-bit or 4:2:2 source would otherwise give a High 10 or 4:2:2 stream.
        if (!settings.PixelFormat.empty() && TakesPixelFormat(video, settings.PixelFormat))
            lines.push_back("pix_fmt=" + settings.PixelFormat);
        else if (const std::string format = DevicePixelFormat(video); !format.empty())
            lines.push_back("pix_fmt=" + format);
        if (video == "libx264") {
            // The shared codec options of the video context ("v" + the name:
            // the sound's context keeps its own), which libx264 reads: the
            // level as its number (4.2 -> 42), the profile as its number.
            if (const int level = LevelNumber(settings.Level); level > 0)
                lines.push_back("vlevel=" + std::to_string(level));
            if (const int profile = H264ProfileNumber(settings.VideoProfile); profile > 0)
                lines.push_back("vprofile=" + std::to_string(profile));
        } else if (video == "libx265") {
            // x265 takes its level in its own parameters and writes Main or
            // Main 10 as the pixel format is; its notes stay off the console.
            std::string params = "log-level=error";
            if (LevelNumber(settings.Level) > 0) params += ":level-idc=" + settings.Level;
            lines.push_back("x265-params=" + params);
        }
        const std::string tag = Lower(settings.VideoTag);
        // hvc1 and hev1 mark HEVC streams, so they are dropped for other encoders. The comparison
        // ignores case, but the tag is handed on as it was written, since case counts in such a
        // code.
        if (!tag.empty() && ((tag != "hvc1" && tag != "hev1") || video == "libx265")) videoTag = settings.VideoTag;
    }
    if (!audioCodec.empty() && !settings.SampleFormat.empty() && TakesSampleFormat(audioCodec, settings.SampleFormat))
        lines.push_back("sample_fmt=" + settings.SampleFormat);
    return lines;
}

bool AmrNbEncoderAvailable() {
    if (!FFLoader().LibrarySetLoaded(LibSetEncoder)) return false;
    for (const char* name : {"libopencore_amrnb", "amr_nb", "amrnb"})
        if (ff::avcodec_find_encoder_by_name(name)) return true;
    return false;
}

// Only the first branch that matches acts, so their order is part of the rules: a profile name
// with PSP or PS3 wins over the .mkv rule, but not over .flv or .ogg. ext refers to
// options.FileExt itself, so code added after the chain would see the extension the .rm10 and
// .rm20 branches put there.
void ApplyContainerRules(TOutputOptions& options, const TContainerFacts& facts, bool amrNbAvailable) {
    const std::string& ext = options.FileExt;
    if (ext == ".flv" || ext == ".swf") {
        const int rate = options.AudioSampleRate;
        if (rate != 11025 && rate != 22050 && rate != 44100) options.AudioSampleRate = 22050;
    } else if (ext == ".ogg") {
    } else if (facts.ProfileName.find("PSP") != std::string::npos ||
               facts.ProfileName.find("PS3") != std::string::npos) {
        options.FileFormat = "psp";
    } else if (ext == ".mp4" && facts.VideoEncoder.empty()) {
        if (facts.ProfileCode == "PS3 ") options.FileFormat = "psp";
    } else if (ext == ".rm10") {
        options.VideoCodec = "rv10";
        // The extension carries a suffix, so a name ends like clip_(new)_rv10.rm, and
        // RechooseOutputFileName has to be given this same text to strip it.
        options.FileExt = "_rv10.rm";
    } else if (ext == ".rm20") {
        options.VideoCodec = "rv20";
        options.FileExt = "_rv20.rm";
    } else if (ext == ".mp4" && facts.AudioEncoder.empty()) {
        options.AudioCodec = AacEncoderName;
    } else if (ext == ".wmv") {
        if (facts.VideoEncoder.empty()) options.VideoCodec = "wmv2";
        if (facts.AudioEncoder.empty()) options.AudioCodec = "wmav2";
    } else if (ext == ".mkv") {
        if (MatroskaForcesX264(facts)) {
            options.VideoCodec = "libx264";
            options.VideoPreset = X264DefaultPreset;
        }
    } else if (ext == ".wma") {
        options.DisableVideo = true;
        options.AudioCodec = "wmav2";
    } else if (ext == ".asf") {
    } else if (ext == ".3gp" || ext == ".3g2") {
        // A 320x240 job with another codec than mpeg4 is moved to mpeg4 with AAC at 44100 and
        // 128000, and the speech limits below then pass it by. A 176x144 job keeps its codec and
        // gets those limits: a bit rate of 64000 is cut to 12200, while 10200 stays.
        static const char* const h263Sizes[] = {"128x96", "176x144", "352x288", "704x576", "1408x1152"};
        const bool h263Size = std::any_of(std::begin(h263Sizes), std::end(h263Sizes),
                                          [&](const char* size) { return options.FrameSize == size; });
        if (options.VideoCodec != "mpeg4" && !h263Size) {
            options.VideoCodec = "mpeg4";
            options.AudioCodec = AacEncoderName;
            options.AudioBitrate = 128000;
            options.AudioSampleRate = 44100;
        }
        if (options.VideoCodec != "mpeg4") {
            // Narrow-band speech limits; a bit rate not given takes the cap too.
            options.AudioChannels = 1;
            options.AudioSampleRate = 8000;
            if (options.AudioBitrate <= 0 || options.AudioBitrate > 12200) options.AudioBitrate = 12200;
            if (options.AudioCodec.empty() && !amrNbAvailable) options.AudioCodec = AacEncoderName;
        }
    } else if (ext == ".mpg") {
        if (facts.ProfileCode == "mpg1" || facts.ProfileCode == "MPG1")
            options.VideoCodec = "mpeg1video";
        else if (facts.ProfileCode == "mpg2" || facts.ProfileCode == "MPG2")
            options.VideoCodec = "mpeg2video";
    } else if (ext == ".vob") {
        // Replaces the norm taken from the job: height 480 gives norm 2 at 29.97, 576 gives norm 1
        // at 25, and another height keeps norm 0 and the job's frame rate.
        options.TargetType = 3;
        options.TargetNorm = 0;
        if (facts.Height == 480) {
            options.TargetNorm = 2;
            options.FrameRate = "29.97";
        } else if (facts.Height == 576) {
            options.TargetNorm = 1;
            options.FrameRate = "25";
        }
        options.TargetDefaultNorm = 2;
    }
}

// The order of the steps counts: filters run in the order they are added, so the crop must come
// before scale and pad, and a job without a size leaves before any fitting.
TGeometryResult ComputeGeometry(const TGeometry& job) {
    TGeometryResult result;
    const int width = job.Width, height = job.Height;
    const bool hasFrame = width > 0 && height > 0;
    // A crop rectangle that is empty or inverted cannot be applied.
    const bool cropped = job.HasCrop && job.CropRight > job.CropLeft && job.CropBottom > job.CropTop;
    const bool hasSource = job.SourceWidth > 0 && job.SourceHeight > 0;
    // Shapes are display shapes: a source pixel is SourcePixelAspect wide.
    const double pixelAspect = job.SourcePixelAspect > 0 ? job.SourcePixelAspect : 1.0;

    // 1. Crop, scaled into output pixels.
    if (cropped && hasFrame && hasSource) {
        // The crop is given in source pixels. With a 1920x1080 source, a 1280x720 output and a
        // crop from 240 to 1680 over the full height, x is 160 and r is 1120, which gives
        // crop=960:720:160:0. A rectangle that still covers the whole frame adds no filter.
        const double sx = static_cast<double>(width) / job.SourceWidth;
        const double sy = static_cast<double>(height) / job.SourceHeight;
        const int x = RoundEven(sx * job.CropLeft), y = RoundEven(sy * job.CropTop);
        const int r = RoundEven(sx * job.CropRight), b = RoundEven(sy * job.CropBottom);
        if (x > 0 || y > 0 || r < width || b < height)
            AddFilter(result.VideoFilters, Printf4("crop=%d:%d:%d:%d", r - x, b - y, x, y));
    }

    // 2. No video.
    if (width + height == 0) {
        result.DisableVideo = true;
        return result;
    }

    // 3. Fitting is needed?
    const bool autoAspect = job.Aspect.empty() || job.Aspect == "Auto";
    const bool resized = width != job.SourceWidth || height != job.SourceHeight;
    // These containers are fitted also when the size is unchanged, so a source with non-square
    // pixels is reshaped to square ones there.
    const bool boxedContainer = job.FileExt == ".wmv" || job.FileExt == ".asf" || job.FileExt == ".avi";
    int W = 0, H = 0;
    bool fitted = false;
    if (((autoAspect && resized) || cropped || boxedContainer) && ParseFrameSize(job.FrameSize, W, H)) {
        fitted = true;
        // An odd frame (a source size kept) loses its last line or column:
        // 4:2:0 pictures are padded in pairs of lines.
        if (W % 2 || H % 2) {
            W -= W % 2;
            H -= H % 2;
            result.FrameSize = std::to_string(W) + "x" + std::to_string(H);
        }
        // 4. Fit the picture into W x H.
        double ratio;
        int refWidth, refHeight;
        if (cropped) {
            refWidth = job.CropRight - job.CropLeft;
            refHeight = job.CropBottom - job.CropTop;
            ratio = refWidth * pixelAspect / refHeight;
        } else {
            refWidth = W;
            refHeight = H;
            // A 720x576 source whose pixels are 64:45 wide has the ratio 1024/576, about 1.78, and
            // so fills a 1280x720 frame without bars.
            ratio = hasSource ? job.SourceWidth * pixelAspect / job.SourceHeight
                              : static_cast<double>(W) / H; // unknown source: fill the frame
        }
        bool pillarbox;
        int w = 0, h = 0;
        // Computes one side and turns to the other when it does not fit. A 1920x1080 source in a
        // 640x480 frame: h is 360, not above 480, so the bars go above and below. A 640x480 source
        // in 1280x720: h would be 960, above 720, so w becomes 960 and the bars go left and right.
        if (refWidth > refHeight) {
            h = RoundEven(W / ratio);
            pillarbox = h > H;
            if (pillarbox) w = RoundEven(H * ratio);
        } else {
            w = RoundEven(H * ratio);
            pillarbox = w <= W;
            if (!pillarbox) h = RoundEven(W / ratio);
        }
        if (pillarbox) {
            // Each bar is 2 * P wide and so even. A rest of 320 gives P = 80, scale=960:720 and
            // pad=1280:720:160:0; a rest of 6 gives P = 1, bars of 2 and a picture 2 pixels wider
            // than w.
            const int P = (W - w) / 4;
            AddFilter(result.VideoFilters, Printf2("scale=%d:%d", W - 4 * P, H));
            AddFilter(result.VideoFilters, Printf4("pad=%d:%d:%d:%d:black", W, H, 2 * P, 0));
        } else {
            // For h = 360 in a 640x480 frame P is 30: scale=640:360, then pad=640:480:0:60. An
            // exact fit has P = 0 and gets a pad without bars.
            const int P = (H - h) / 4;
            AddFilter(result.VideoFilters, Printf2("scale=%d:%d", W, H - 4 * P));
            AddFilter(result.VideoFilters, Printf4("pad=%d:%d:%d:%d:black", W, H, 0, 2 * P));
        }
    }

    // 5. Aspect text: a fitted picture has square pixels in its frame; one
    // that is not fitted shows the source's display shape.
    if (!autoAspect)
        result.AspectRatio = job.Aspect;
    else if (hasFrame && !fitted && hasSource && pixelAspect != 1.0)
        result.AspectRatio = DecimalText(job.SourceWidth * pixelAspect / job.SourceHeight);
    else if (hasFrame)
        result.AspectRatio = DecimalText(static_cast<double>(width) / height);
    return result;
}

// Falls back in steps: the folder asked for, then Output in the user folder, then the user folder
// itself, which is returned unchecked. No folder is created here.
std::string ResolveOutputFolder(const std::string& folder, const std::string& userFolder) {
    if (IsFolder(folder)) return folder;
    const std::string output = WithTrailingSeparator(userFolder) + "Output";
    if (IsFolder(output)) return output;
    return userFolder;
}

std::string WithTrailingSeparator(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// Tries clip_(new).mp4, clip_(new_1).mp4, clip_(new_2).mp4 and so on until a name is neither on
// disk nor taken. The name is found, not held: the caller has to reserve it, and another program
// can still create the file first.
std::string ChooseOutputFileName(const std::string& folder, const std::string& base, const std::string& ext,
                                 const std::function<bool(const std::string&)>& taken) {
    const std::string prefix = WithTrailingSeparator(folder) + base;
    auto free = [&](const std::string& name) { return !Exists(name) && !(taken && taken(name)); };
    std::string candidate = prefix + "_(new)" + ext;
    for (int n = 1; !free(candidate); ++n) candidate = prefix + "_(new_" + std::to_string(n) + ")" + ext;
    return candidate;
}

// Undoes what ChooseOutputFileName put on: /out/clip_(new_1).mp4 goes back to clip in /out, and
// the search starts again from _(new). Only the last mark is cut, so an earlier one in the
// source's own name stays.
std::string RechooseOutputFileName(const std::string& name, const std::string& ext,
                                   const std::function<bool(const std::string&)>& taken) {
    const fs::path path(name);
    std::string base = path.filename().string();
    if (!ext.empty() && base.size() >= ext.size() && base.compare(base.size() - ext.size(), ext.size(), ext) == 0)
        base.erase(base.size() - ext.size());
    // The "_(new)" or "_(new_N)" the name was given.
    const size_t mark = base.rfind("_(new");
    if (mark != std::string::npos && !base.empty() && base.back() == ')') base.erase(mark);
    return ChooseOutputFileName(path.parent_path().string(), base, ext, taken);
}

} // namespace taskrules
