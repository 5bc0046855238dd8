// The sound tracks an output gets ("audio_track"): without the option the
// richest track, as designed (pairStreams); with a track number that track
// of the first input; with "all" one output stream per track of the first
// input, each encoded with the same settings and keeping its language and
// its marks (default, commentary, ...).
#include "engine/ff_task_types.h"

#include "engine/ff_utils.h"

namespace {

// The first input's sound tracks, as input stream indexes in file order.
template <class Streams>
std::vector<int> firstInputTracks(const Streams& inputStreams) {
    std::vector<int> tracks;
    for (size_t j = 0; j < inputStreams.size(); ++j)
        if (inputStreams[j]->fileIndex == 0 && inputStreams[j]->st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            tracks.push_back(static_cast<int>(j));
    return tracks;
}

} // namespace

void TCustomFFmpeg::addAudioStreams(int outputIndex) {
    TFFmpegOptions& o = options_;
    int count = 1;
    if (o.AudioTrack == TFFmpegOptions::AllAudioTracks) {
        count = 0;
        for (int j : firstInputTracks(inputStreams_)) count += inputStreams_[j]->discard ? 0 : 1;
        count = std::max(count, 1);
    }
    // A stream uses up its type's codec name, copy flag, language and
    // bitstream filters: each further track is made with them again.
    const std::string codecName = o.AudioCodecName, language = o.AudioLanguage;
    const bool copy = o.AudioStreamCopy;
    const std::vector<TBitstreamFilterEntry> filters = o.AudioBitstreamFilters;
    for (int k = 0; k < count; ++k) {
        if (k > 0) {
            o.AudioCodecName = codecName;
            o.AudioLanguage = language;
            o.AudioStreamCopy = copy;
            o.AudioBitstreamFilters = filters;
        }
        NewAudioStream(outputIndex);
    }
}

int TCustomFFmpeg::chosenAudioSource(TOutputStream& ost) {
    const int choice = options_.AudioTrack;
    if (ost.type != AVMEDIA_TYPE_AUDIO || choice == 0 || joinMode_) return -1;
    const std::vector<int> tracks = firstInputTracks(inputStreams_);
    int wanted = choice - 1; // the track's place among the first input's
    if (choice == TFFmpegOptions::AllAudioTracks) {
        // The output's k-th sound stream takes the k-th track that is not switched off.
        wanted = 0;
        for (int k : outputs_[ost.fileIndex]->streams)
            if (outputStreams_[k].get() != &ost && outputStreams_[k]->index < ost.index &&
                outputStreams_[k]->type == AVMEDIA_TYPE_AUDIO)
                ++wanted;
        std::vector<int> open;
        for (int j : tracks)
            if (!inputStreams_[j]->discard) open.push_back(j);
        if (wanted >= static_cast<int>(open.size())) return -1;
        const TInputStream& ist = *inputStreams_[open[wanted]];
        ost.st->disposition = ist.st->disposition & ~AV_DISPOSITION_ATTACHED_PIC;
        return open[wanted];
    }
    if (wanted >= static_cast<int>(tracks.size()))
        fail(FormatText("Sound track %d not found: the file has %d", choice, static_cast<int>(tracks.size())));
    if (inputStreams_[tracks[wanted]]->discard) fail(FormatText("Sound track %d is not read", choice));
    return tracks[wanted];
}
