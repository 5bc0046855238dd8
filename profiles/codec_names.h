// Codec names of the profiles and jobs ("x264", "xvid", "mp3", "wma7",
// "Default", ...) mapped to the encoder names this FFmpeg knows.
#pragma once

#include <string>

// Encoder that stands in for the profiles' "aac" (no libfaac here); also the
// audio codec the task builder forces where a container needs AAC.
inline constexpr const char* AacEncoderName = "aac";
// Preset given with libx264.
inline constexpr const char* X264DefaultPreset = "libx264-default";

// A job's codec name made ready for mapping: "Default" becomes empty, the
// name is lower-cased, and every "hd " is removed from a video name.
std::string NormalizeAudioEncoderName(std::string name);
std::string NormalizeVideoEncoderName(std::string name);

struct TVideoCodecChoice {
    std::string Codec;  // encoder name ("libx264"); empty = the container's default
    std::string Tag;    // codec tag to write ("DIVX"), or empty
    std::string Preset; // preset name (X264DefaultPreset), or empty
};

// Video: divx -> mpeg4 tagged "DIVX"; xvid -> libxvid; wmv3 -> wmv2;
// x264 or h264 -> libx264 with the default preset; x265 or hevc -> libx265;
// svtav1 or av1 -> libsvtav1; vp9 -> libvpx-vp9; any other name (ffv1,
// prores, ...) unchanged.
// Takes a normalised name.
TVideoCodecChoice MapVideoEncoder(const std::string& normalizedName);
// Audio: aac -> aac; ac3; flac; mp3 -> libmp3lame; mp2a -> mp2; wma7 -> wmav2;
// opus -> libopus; any other name (alac, pcm_s24le, ...) unchanged. Takes a normalised name.
std::string MapAudioEncoder(const std::string& normalizedName);

// Normalise and map in one step (what a profile's codec name finally encodes with).
inline std::string VideoEncoderFor(const std::string& profileName) {
    return MapVideoEncoder(NormalizeVideoEncoderName(profileName)).Codec;
}
inline std::string AudioEncoderFor(const std::string& profileName) {
    return MapAudioEncoder(NormalizeAudioEncoderName(profileName));
}
