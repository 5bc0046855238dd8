// The rules of the profile settings dialog without its window: the copy of
// a job's settings it keeps while it is open, "Default" (back to the job's
// profile), "Cancel" (back to the copy), and what its boxes and the panel's
// show afterwards.
#pragma once

#include "profiles/job_record.h"
#include "profiles/profile_catalog.h"

#include <cstdint>
#include <string>
#include <vector>

// The settings the dialog puts back on Cancel. Aspect and volume are kept
// too: the dialog's own aspect and volume boxes write into the job.
struct TJobSettingsCopy {
    int32_t Width = 0, Height = 0;
    int64_t VideoBitrate = 0;
    double FrameRate = 0;
    int64_t SampleRate = 0, AudioBitrate = 0;
    int32_t Channels = 0, Interpolation = 0, ResizeStyle = 0, Zoom = 0;
    std::string AudioEncoder, VideoEncoder;
    int32_t Norm = 0, Formate = 0;
    std::string Aspect;
    int32_t Volume = -1;
    int64_t TargetSize = 0;
    double Loudness = 0;
    int32_t AudioTrack = 0; // the job's sound track choice (TTree::AudioTrack)
    bool operator==(const TJobSettingsCopy&) const = default;
};

TJobSettingsCopy CopyJobSettings(const TTree& job);

// Cancel: the copy goes back into the job; the estimated size follows the
// restored bit rates.
void RestoreJobSettings(TTree& job, const TJobSettingsCopy& copy);

// Default: the job takes its profile's values again (a profile width of -1
// is copied as -1), the aspect "Auto" and the original volume; the estimated
// size is computed with the profile's bit rates.
void ResetJobToProfile(TTree& job, const TFormat& profile);

// The channel text the dialog looks for: only 1 and 2 channels by name
// ("1 Channel Mono", "2 Channels Stereo"), other counts as the number.
std::string DialogChannelsText(int channels);

enum class TCodecKind { Video, Audio };

// The choices of a codec box for a profile's codec list: its items whose
// encoder the bound libraries have, "Default" alone when the list names
// none. A list whose every encoder is missing keeps its items, so that the
// conversion says which encoder it lacks rather than quietly taking another.
std::vector<std::string> CodecItems(const std::string& list, TCodecKind kind);

// Items and selections of the eleven boxes for the job's current values,
// as the profile settings dialog shows them and as a settings panel shows a
// job whose settings changed: the choice lists of the profile with the job's
// size, bit rates, frame rate, codecs, sample rate and channels selected (a
// job that keeps the source's picture size shows the list's "Keep Original"
// when its profile keeps the source's size or no item has that size), the
// aspect (empty reads as "Auto") and
// the volume; an audio-only profile leaves the four video boxes empty. An
// empty codec list or codec name becomes "Default" (in the job too). With
// `dialogChannelNames` the channels are looked up as the dialog names them,
// else as the panel does.
TPanelContent SettingsBoxesContent(TTree& job, const TFormat& profile, bool dialogChannelNames);

// "Save as" of the dialog is offered for jobs whose profile is one of the catalog's.
bool CanSaveFromSettingsDialog(const TProfileTable& table, const TTree& job);
