// Movies with bitmap subtitles for the tests. The ffmpeg tool cannot draw
// bitmap subtitles from text, so this writes DVD subtitle packets with the
// libraries: each cue is a filled box of one colour, shown over a video
// taken from another file (copied, not re-encoded).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace fixtures {

struct SubtitleCue {
    double Start = 0; // seconds
    double End = 0;
    int X = 0, Y = 0, Width = 0, Height = 0; // even sizes
    uint32_t Color = 0xFFFFFF;               // 0xRRGGBB, fully opaque
};

// Writes a Matroska file with the first video stream of `source` and one
// DVD subtitle stream holding the cues; false with a reason on failure.
// The FFmpeg libraries must be bound (LoadFFmpeg).
bool WriteBitmapSubtitleMovie(const std::filesystem::path& source, const std::filesystem::path& output,
                              const std::vector<SubtitleCue>& cues, std::string& error);

} // namespace fixtures
