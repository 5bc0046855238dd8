// A job's sound tracks: what the settings panel offers of them, which
// choices fit the job and its output, and the engine option that carries
// the choice into the task. The job's tracks come from the probe
// (TTree::SoundTracks) and its choice is TTree::AudioTrack. No Qt.
#pragma once

#include "profiles/job_record.h"

#include <cstdint>
#include <string>
#include <vector>

namespace soundtracks {

// The track the engine takes without a choice: the most channels, of equal
// ones the file's default, else the first. An index into `tracks`; -1 when
// there is none.
int DesignedTrack(const TSoundTracks& tracks);

// "Track 2: eng, ac3, 6 channels" (the language left out when the file names none).
std::string TrackText(const TSoundTrack& track, int number);

// One choice of the panel's "Sound track" box.
struct TTrackChoice {
    int32_t Value = AudioTrackDefault; // what TTree::AudioTrack takes
    std::string Text;
};
// What the box offers for the job, in order: "Default" (with the track it
// takes), each track, and "All tracks" when the job's output keeps them and
// the source has more than one. A merge job offers "Default" only.
std::vector<TTrackChoice> Choices(const TTree& job);

// Why the choice does not fit the job (its tracks, its output); empty when it does.
std::string ChoiceProblem(const TTree& job, int32_t choice);
// Why a profile's outputs (its name, its extension) cannot keep all tracks; empty when they can.
std::string AllTracksProblem(const std::string& profileName, const std::string& extension);

// A job whose output no longer keeps every track takes the designed one
// again (after a new profile). True when the choice changed.
bool FitChoiceToOutput(TTree& job);

// "N" (from 1) or "all" as a choice; false for anything else.
bool ParseChoice(const std::string& text, int32_t& choice);

// The task's option line for the job's choice and the extension the output
// is written with: "audio_track=2", "audio_track=all"; empty for the
// designed choice, a merge job's and a choice the output does not take.
std::string TaskOptionLine(const TTree& job, const std::string& outputExtension);

} // namespace soundtracks
