// What a job's subtitle choice (TTree::Subtitles) makes of its task: the
// tracks kept as soft subtitles in the containers that hold them (Matroska
// as they are, MP4, MOV and 3GP as mov_text, WebM as WebVTT) or the track
// burnt into the picture, in the engine's options (ff_subtitles.h).
#pragma once

#include "profiles/job_record.h"
#include "profiles/subtitle_tracks.h"

#include <string>
#include <vector>

// Whether an output of this extension (".mkv") holds soft subtitles, and
// the codec they are kept in there (empty: each keeps its own).
bool ContainerKeepsSubtitles(const std::string& ext, std::string& codec);

struct TSubtitlePlan {
    bool Keep = false;
    std::string Codec;              // "scodec" for every kept track; empty: each its own
    std::vector<std::string> Files; // the job's subtitle files, further inputs of the task
    std::string Burn;               // "burnsubtitles": STREAM:FILE
    std::string Note;               // what the user is told (subtitles that are not kept)
};

// The plan for a job's output of extension `ext`. Merge jobs and the merge
// pass drop subtitles (their parts are joined by copying).
TSubtitlePlan PlanSubtitles(const TTree& job, const std::string& ext, bool finalPass);

// Why track `choice` (burn) or keeping cannot be chosen for the job; empty
// when it can. `textBurnAvailable`: the libraries have the subtitles filter.
std::string SubtitleChoiceRefusal(const TTree& job, int32_t choice, bool textBurnAvailable);
