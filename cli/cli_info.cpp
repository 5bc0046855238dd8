/*
 * Turns an opened input into printable text lines: notes on its video streams, and one numbered
 * list of the subtitle tracks inside it and beside it.
 */
#include "cli/cli_info.h"

#include "engine/ff_utils.h"
#include "media/ff_decode.h"
#include "profiles/subtitle_tracks.h"

namespace cli {

std::vector<std::string> StreamNoteLines(const TCustomDecoder& decoder) {
    std::vector<std::string> lines;
    const AVFormatContext* context = decoder.Context();
    // Without a context there are no streams to walk, so the result is empty.
    if (!context) return lines;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
        const std::string name = "Stream #" + std::to_string(i) + ": ";
        // An attached picture gets this one line and skips the orientation check.
        if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) {
            lines.push_back(name + "Attached picture");
            continue;
        }
        const TDisplayOrientation orientation = StreamOrientation(stream);
        // Upright video adds no line, so an empty result is normal.
        if (orientation.Upright()) continue;
        std::string line = name + "Rotation: " + std::to_string(orientation.Rotation) + " degrees clockwise";
        if (orientation.Mirrored) line += ", mirrored";
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> SubtitleTrackLines(const TCustomDecoder& decoder, const std::string& file) {
    std::vector<TSubtitleTrack> tracks = SubtitleStreamsOf(decoder.Context(), {});
    // Files beside the input follow its own streams: after two streams, the first file is numbered
    // 3.
    for (TSubtitleTrack& track : SubtitleFilesBeside(file)) tracks.push_back(std::move(track));
    std::vector<std::string> lines;
    for (size_t i = 0; i < tracks.size(); ++i)
        lines.push_back("Subtitle track " + SubtitleTrackLabel(tracks[i], static_cast<int>(i + 1)));
    return lines;
}

} // namespace cli
