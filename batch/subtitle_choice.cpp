/*
 * Turns a job's subtitle choice into a plan for its task and tells beforehand whether a choice can
 * be made. Both sides parse the same track text and count from 1, so a number that passes the
 * refusal check points at the same track when the plan is built.
 */
#include "batch/subtitle_choice.h"

#include "engine/ff_subtitles.h"

#include <algorithm>
#include <cctype>

bool ContainerKeepsSubtitles(const std::string& ext, std::string& codec) {
    std::string e = ext;
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Cleared so that a codec left from an earlier call cannot be taken for this container's: .mkv
    // and an extension without soft subtitles set none.
    codec.clear();
    if (e == ".mkv") return true;
    if (e == ".mp4" || e == ".m4v" || e == ".mov" || e == ".3gp" || e == ".3g2") {
        codec = "mov_text";
        return true;
    }
    if (e == ".webm") {
        codec = "webvtt";
        return true;
    }
    return false;
}

TSubtitlePlan PlanSubtitles(const TTree& job, const std::string& ext, bool finalPass) {
    TSubtitlePlan plan;
    if (job.Subtitles == SubtitlesNone || finalPass || job.IsMerge) return plan;
    const std::vector<TSubtitleTrack> tracks = ParseSubtitleTracks(job.SubtitleTracks);
    if (job.Subtitles == SubtitlesKeep) {
        if (!ContainerKeepsSubtitles(ext, plan.Codec)) {
            plan.Note = "the " + ext + " container holds no soft subtitles: they are dropped";
            return plan;
        }
        plan.Keep = true;
        bool bitmaps = false;
        for (const TSubtitleTrack& track : tracks) {
            bitmaps = bitmaps || track.Bitmap;
            // Several tracks can lie in one file, which must become one input only. An empty File
            // means the track is in the source itself, which the task has as an input already.
            if (!track.File.empty() && !track.Bitmap &&
                std::find(plan.Files.begin(), plan.Files.end(), track.File) == plan.Files.end())
                plan.Files.push_back(track.File);
        }
        if (bitmaps) plan.Note = "bitmap subtitles (DVD, Blu-ray) are kept only when burnt in";
        return plan;
    }
    // A number past the end, such as 3 with two tracks, leaves the plan empty: nothing is burnt in
    // and no element outside the list is read.
    if (job.Subtitles > 0 && job.Subtitles <= static_cast<int32_t>(tracks.size())) {
        const TSubtitleTrack& track = tracks[job.Subtitles - 1];
        plan.Burn = std::to_string(track.Stream) + ":" + (track.File.empty() ? job.FilePath : track.File);
    }
    return plan;
}

std::string SubtitleChoiceRefusal(const TTree& job, int32_t choice, bool textBurnAvailable) {
    if (choice == SubtitlesNone) return {};
    const std::vector<TSubtitleTrack> tracks = ParseSubtitleTracks(job.SubtitleTracks);
    if (choice == SubtitlesKeep) {
        const bool text = std::any_of(tracks.begin(), tracks.end(), [](const auto& t) { return !t.Bitmap; });
        return text ? std::string() : "the file has no text subtitles to keep";
    }
    // Checked before the track is indexed below; choice 1 is tracks[0].
    if (choice < 1 || choice > static_cast<int32_t>(tracks.size()))
        return tracks.empty() ? "the file has no subtitle tracks"
                              : "there is no subtitle track " + std::to_string(choice) + " (the file has " +
                                    std::to_string(tracks.size()) + ")";
    if (!tracks[choice - 1].Bitmap && !textBurnAvailable) return TextBurnMissingText;
    return {};
}
