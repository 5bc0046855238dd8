// Jobs of the command-line converter, made the way the window makes them:
// a job record from the probed file, the profile applied, then the option
// values written into it through the settings panel's rules, and the clip
// and crop as their dialogs store them.
#pragma once

#include "batch/job_session.h"
#include "engine/ff_encode.h"
#include "media/ff_decode.h"
#include "profiles/job_record.h"
#include "profiles/profile_catalog.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cli {

// What the command line asks to change after the profile is applied.
struct TJobSettings {
    std::optional<std::string> Size, VideoBitrate, AudioBitrate, FrameRate, SampleRate, Channels, Aspect, VideoCodec,
        AudioCodec, Volume;
    // --target-size: the output's size in bytes instead of a video bit rate ("25M").
    std::optional<int64_t> TargetSize;
    // --loudness: the integrated loudness (LUFS) to normalise to, 0 for none.
    std::optional<double> Loudness;
    // --audio-track N|all: the sound track to convert (from 1), or AudioTrackAll.
    std::optional<int32_t> AudioTrack;
    bool HasClip = false;
    int64_t ClipStart = 0, ClipEnd = 0;
    bool HasCrop = false;
    int CropLeft = 0, CropTop = 0, CropRight = 0, CropBottom = 0;
    // --crop auto: each file is cropped to what lies inside its black bars.
    bool CropAuto = false;
    // --deinterlace auto|off; unset: [Setup] Deinterlace of Setup.ini.
    std::optional<bool> AutoDeinterlace;
    // --effect NAME=LEVEL in the order given (a later one of the same name
    // wins), on the whole picture unless --effect-rect gives a rectangle.
    std::vector<std::pair<std::string, int>> Effects;
    bool HasEffectRect = false;
    int EffectLeft = 0, EffectTop = 0, EffectRight = 0, EffectBottom = 0;
    // --subtitles none|keep|burn:N; unset: [Setup] Subtitles of Setup.ini.
    std::optional<int32_t> Subtitles;
    // --subtitle-file F, repeatable: further tracks of every job (keep unless told otherwise).
    std::vector<std::string> SubtitleFiles;
};

// "NAME=LEVEL" of --effect: NAME is an effect level's field name in any
// letter case and LEVEL an integer in its range. False with the reason.
bool ParseEffect(const std::string& text, std::string& name, int& level, std::string& error);

// Opens the file with the probe decoder and makes a new job record with the
// identifier from its facts, as adding a file does. With `keepInput` the
// opened input is kept for the job's conversion (ProbeFile). False with the
// decoder's reason.
bool ProbeJob(TFFDecoder& decoder, const std::string& path, int32_t jobId, TTree& job, std::string& error,
              bool keepInput = false);

// Writes the command line's panel values, clip, crop and effects into the
// session's job as the window's panel and dialogs do. The values go through
// the settings panel's rules, each as if its box had been chosen, so the
// same fall-backs apply. Returns warnings for values that fell back.
std::vector<std::string> ApplySettings(TJobSession& session, TJobNode* job, const TJobSettings& settings);
// --subtitle-file and --subtitles for one job: the files join its tracks,
// then the choice (keep when only files are given). The reason the job
// cannot take them, or "".
std::string ApplySubtitleSettings(TJobSession& session, TJobNode* job, const TJobSettings& settings);

// --crop auto for one file: looks for the black bars (several frames over
// the file, through the decoder) and, when there are any, writes the part
// inside them into the settings as the crop. `note` tells the user what was
// found; false (settings unchanged) when the file's pictures could not be read.
bool DetectAutoCrop(TFFDecoder& decoder, const std::string& path, TJobSettings& settings, std::string& note);

// The encoder names the settings panel offers for the profile, as its
// encoder boxes list them: the profile's codec lists ("Default" alone when a
// list names none); no video names for a profile that makes no pictures.
std::vector<std::string> OfferedVideoCodecs(const TFormat& profile);
std::vector<std::string> OfferedAudioCodecs(const TFormat& profile);

// Checks --vcodec and --acodec against the names offered for the profile
// (in any letter case; the settings then hold the panel's spelling). Empty
// when they fit, else what is wrong, with the names offered.
std::string CheckCodecChoices(const TFormat& profile, TJobSettings& settings);

// For each of --vcodec and --acodec that the rules of the output's format
// replace (an .mkv output is always encoded with libx264): a note that says so.
// (the encoder is the one the task will go to; nothing is added to it).
std::vector<std::string> ForcedCodecNotes(const TTree& job, const TJobSettings& settings, TCustomEncoder& encoder);

// --audio-track all for a profile whose outputs cannot keep every track;
// --audio-track N for a file without a track N. Empty when it fits.
std::string AudioTrackProblem(const TFormat& profile, const TJobSettings& settings);
std::string AudioTrackProblem(const TTree& job, const TJobSettings& settings);

// Checks a crop against the job's picture; empty when it fits.
std::string CropProblem(const TTree& job, const TJobSettings& settings);
// Checks effects against the job: a picture, and the rectangle inside it; empty when they fit.
std::string EffectProblem(const TTree& job, const TJobSettings& settings);

} // namespace cli
