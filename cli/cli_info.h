// What `movaro-cli info` prints after a file's description: the facts the
// description lines do not show, one line each, for the streams they concern.
#pragma once

#include <string>
#include <vector>

class TCustomDecoder;

namespace cli {

// For the open file of the decoder: "Stream #N: Rotation: 90 degrees
// clockwise" (", mirrored" added) for a video stream whose display matrix
// turns or mirrors its pictures, and "Stream #N: Attached picture" for a
// stream that holds a picture attached to the file (cover art) rather than
// video. Empty when no stream has either.
std::vector<std::string> StreamNoteLines(const TCustomDecoder& decoder);
// "Subtitle track N: eng, subrip" for each track a job of the file offers
// (its subtitle streams, then the files beside it), numbered as
// `--subtitles burn:N` counts them.
std::vector<std::string> SubtitleTrackLines(const TCustomDecoder& decoder, const std::string& file);

} // namespace cli
