/*
 * Turns a codec name into an encoder name in two steps. The Normalize functions lower the case and
 * empty "Default"; the Map functions compare with lower-case names, so they rely on that step
 * having run. A name without a mapping, the empty one included, passes through unchanged.
 */
#include "profiles/codec_names.h"

#include <algorithm>

namespace {

// Changes only A to Z, whatever the locale, and leaves other bytes as they are.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return text;
}

} // namespace

std::string NormalizeAudioEncoderName(std::string name) {
    if (name == "Default") return {};
    return Lower(std::move(name));
}

std::string NormalizeVideoEncoderName(std::string name) {
    if (name == "Default") return {};
    name = Lower(std::move(name));
    // Searching again from the start also catches an "hd " that a removal has just joined
    // together: "hhd d x264" becomes "hd x264", then "x264".
    for (size_t pos; (pos = name.find("hd ")) != std::string::npos;) name.erase(pos, 3);
    return name;
}

TVideoCodecChoice MapVideoEncoder(const std::string& normalizedName) {
    if (normalizedName == "divx") return {"mpeg4", "DIVX", {}};
    if (normalizedName == "xvid") return {"libxvid", {}, {}};
    if (normalizedName == "wmv3") return {"wmv2", {}, {}};
    if (normalizedName == "x264" || normalizedName == "h264") return {"libx264", {}, X264DefaultPreset};
    if (normalizedName == "x265" || normalizedName == "hevc") return {"libx265", {}, {}};
    if (normalizedName == "svtav1" || normalizedName == "av1") return {"libsvtav1", {}, {}};
    if (normalizedName == "vp9") return {"libvpx-vp9", {}, {}};
    return {normalizedName, {}, {}};
}

std::string MapAudioEncoder(const std::string& normalizedName) {
    if (normalizedName == "aac") return AacEncoderName;
    if (normalizedName == "mp3") return "libmp3lame";
    if (normalizedName == "mp2a") return "mp2";
    if (normalizedName == "wma7") return "wmav2";
    if (normalizedName == "opus") return "libopus";
    return normalizedName; // ac3, flac, alac and everything else keep their name
}
