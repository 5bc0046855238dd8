// The sound tracks of a source file as the probe finds them, and the values
// of a job's choice among them (TTree::AudioTrack). No Qt.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AVFormatContext;

// One sound track (audio stream) of a source.
struct TSoundTrack {
    int32_t Stream = -1;  // the stream's index in the file
    std::string Language; // the file's language tag ("eng"); empty when it names none
    std::string Codec;    // the codec's short name ("aac", "ac3")
    int32_t Channels = 0;
    bool Default = false; // the file marks it as its default track
    bool operator==(const TSoundTrack&) const = default;
};
using TSoundTracks = std::vector<TSoundTrack>;

// TTree::AudioTrack: the track the engine takes by itself (the one with the
// most channels; of equal ones the file's default, else the first), the
// N-th track (N from 1, in file order), or every track.
inline constexpr int32_t AudioTrackDefault = 0;
inline constexpr int32_t AudioTrackAll = -1;

// True when an output of this extension (".mkv", any letter case) keeps
// every track: Matroska, MP4 and QuickTime (.mkv, .mp4, .m4v, .mov).
bool HoldsAllSoundTracks(const std::string& extension);

// The audio streams of an opened file, in stream order.
TSoundTracks ReadSoundTracks(const AVFormatContext* context);
