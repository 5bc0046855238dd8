/*
 * Describes, checks and converts the sound track choice of a job. A choice is AudioTrackDefault,
 * AudioTrackAll or a track number from 1, while DesignedTrack returns an index from 0, or -1
 * without tracks. Choices offers the values, ParseChoice reads one from text, ChoiceProblem tests
 * it against the job (an empty text means it fits), and TaskOptionLine turns the job's choice into
 * an option line.
 */
#include "batch/sound_tracks.h"

#include <algorithm>
#include <cctype>

namespace soundtracks {

namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string trackCount(size_t count) {
    if (count == 0) return "the file has no sound track";
    return "the file has " + std::to_string(count) + (count == 1 ? " sound track" : " sound tracks");
}

} // namespace

int DesignedTrack(const TSoundTracks& tracks) {
    int best = -1;
    // Doubling the channels lets the default flag decide only between equal counts: 6 channels
    // score 12, default stereo 5, plain stereo 4. On a full tie the earlier track stays.
    auto score = [](const TSoundTrack& t) { return int64_t(t.Channels) * 2 + (t.Default ? 1 : 0); };
    for (size_t i = 0; i < tracks.size(); ++i)
        if (best < 0 || score(tracks[i]) > score(tracks[best])) best = static_cast<int>(i);
    return best;
}

std::string TrackText(const TSoundTrack& track, int number) {
    std::string text = "Track " + std::to_string(number) + ":";
    if (!track.Language.empty()) text += " " + track.Language + ",";
    text += " " + (track.Codec.empty() ? std::string("unknown codec") : track.Codec);
    if (track.Channels > 0)
        text += ", " + std::to_string(track.Channels) + (track.Channels == 1 ? " channel" : " channels");
    return text;
}

std::vector<TTrackChoice> Choices(const TTree& job) {
    const int designed = DesignedTrack(job.SoundTracks);
    std::vector<TTrackChoice> choices{
        {AudioTrackDefault, designed < 0 ? "Default" : "Default (track " + std::to_string(designed + 1) + ")"}};
    // ChoiceProblem refuses any other choice for a merge.
    if (job.IsMerge) return choices;
    for (size_t i = 0; i < job.SoundTracks.size(); ++i)
        choices.push_back({static_cast<int32_t>(i + 1), TrackText(job.SoundTracks[i], static_cast<int>(i + 1))});
    if (job.SoundTracks.size() > 1 && HoldsAllSoundTracks(job.OutputExt))
        choices.push_back({AudioTrackAll, "All tracks"});
    return choices;
}

std::string ChoiceProblem(const TTree& job, int32_t choice) {
    // Tested first: the default is valid even for a merge or a file without tracks.
    if (choice == AudioTrackDefault) return {};
    if (job.IsMerge) return "the files of a merge keep their designed sound track";
    if (choice == AudioTrackAll) return AllTracksProblem(job.ProfileName, job.OutputExt);
    if (choice < 1 || static_cast<size_t>(choice) > job.SoundTracks.size()) return trackCount(job.SoundTracks.size());
    return {};
}

std::string AllTracksProblem(const std::string& profileName, const std::string& extension) {
    if (HoldsAllSoundTracks(extension)) return {};
    return "only MKV, MP4 and MOV outputs keep all tracks; '" + profileName + "' makes " + lower(extension) + " files";
}

bool FitChoiceToOutput(TTree& job) {
    // Only "all" depends on the output format, so a numbered track is left as it is. True means
    // the job was changed.
    if (job.AudioTrack != AudioTrackAll || ChoiceProblem(job, job.AudioTrack).empty()) return false;
    job.AudioTrack = AudioTrackDefault;
    return true;
}

bool ParseChoice(const std::string& text, int32_t& choice) {
    if (lower(text) == "all") {
        choice = AudioTrackAll;
        return true;
    }
    // At most four digits keep stoi from overflowing. "0" passes here and is refused below, with
    // `choice` already set to 0.
    if (text.empty() || text.size() > 4 || !std::all_of(text.begin(), text.end(), ::isdigit)) return false;
    choice = std::stoi(text);
    return choice >= 1;
}

// The text is empty, so no option is given, for the default, for a merge and for "all" in a format
// that cannot hold every track.
std::string TaskOptionLine(const TTree& job, const std::string& outputExtension) {
    if (job.AudioTrack == AudioTrackDefault || job.IsMerge) return {};
    if (job.AudioTrack == AudioTrackAll)
        return HoldsAllSoundTracks(outputExtension) ? "audio_track=all" : std::string();
    return job.AudioTrack > 0 ? "audio_track=" + std::to_string(job.AudioTrack) : std::string();
}

} // namespace soundtracks
