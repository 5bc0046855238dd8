// The subtitle tracks a job offers: the source's own subtitle streams, then
// subtitle files beside it with the same base name ("movie.srt",
// "movie.en.srt", also .ass, .ssa and .vtt; the part between the names is
// the language), then files given by hand. A job keeps them as text
// (TTree::SubtitleTracks, one line a track) so that its queue file keeps them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AVFormatContext;

struct TSubtitleTrack {
    std::string File;     // a file of its own; empty: a stream of the source
    int Stream = 0;       // its stream index in that file
    std::string Codec;    // the libraries' codec name: "subrip", "ass", "dvd_subtitle"
    std::string Language; // "eng", "en"; empty when unknown
    bool Bitmap = false;  // pictures (DVD, Blu-ray), not text
    bool operator==(const TSubtitleTrack&) const = default;
};

// The subtitle streams of an opened file (text and bitmap ones).
std::vector<TSubtitleTrack> SubtitleStreamsOf(const AVFormatContext* ctx, const std::string& file);
// Subtitle files beside `video` with its base name, in name order.
std::vector<TSubtitleTrack> SubtitleFilesBeside(const std::string& video);
// The tracks of a subtitle file given by hand (opened with the libraries);
// empty with the reason when it holds none.
std::vector<TSubtitleTrack> SubtitleFileTracks(const std::string& file, std::string& error);

// The job's text form and back; lines that do not read are left out.
std::string SubtitleTracksText(const std::vector<TSubtitleTrack>& tracks);
std::vector<TSubtitleTrack> ParseSubtitleTracks(const std::string& text);
// "2: eng, subrip" / "3: movie.en.srt (en)" for track number n (from 1).
std::string SubtitleTrackLabel(const TSubtitleTrack& track, int n);

// A job's subtitle choice (TTree::Subtitles): dropped (the designed
// behaviour), every text track kept as soft subtitles, or track N (from 1)
// burnt into the picture.
inline constexpr int32_t SubtitlesNone = 0;
inline constexpr int32_t SubtitlesKeep = -1;
// "none", "keep", "burn:N"; and back (false for anything else).
std::string SubtitleChoiceText(int32_t choice);
bool ParseSubtitleChoice(const std::string& text, int32_t& choice);
