/*
 * Turns a media file and the parsed command line settings into a job of the session, and explains
 * in user-readable text what cannot be done or was replaced. A record comes from probing the file,
 * and the settings are then written into the session's job one after another. The problem
 * functions change no job and answer with an empty text when nothing is wrong. They belong before
 * ApplySettings, which stores rectangles and codec names without testing them. DetectAutoCrop and
 * CheckCodecChoices rewrite the settings themselves, so their results count only for an
 * ApplySettings call that follows them.
 */
#include "cli/cli_jobs.h"

#include "batch/sound_tracks.h"
#include "batch/task_builder.h"
#include "batch/task_rules.h"
#include "cli/cli_text.h"
#include "cli/cli_values.h"
#include "effects/black_borders.h"
#include "effects/crop_geometry.h"
#include "effects/job_effects.h"
#include "profiles/codec_names.h"
#include "profiles/job_probe.h"
#include "profiles/profile_settings.h"
#include "profiles/subtitle_tracks.h"

#include <strings.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace cli {

// The record is built only after the probe has succeeded, so on failure `job` keeps what it held
// and `error` is the thing to read.
bool ProbeJob(TFFDecoder& decoder, const std::string& path, int32_t jobId, TTree& job, std::string& error,
              bool keepInput) {
    TProbedFile file;
    if (!ProbeFile(decoder, path, file, error, keepInput)) return false;
    job = NewJobRecord(file, jobId);
    return true;
}

// The boxes are handled one at a time and in a fixed order, whatever order the options were typed
// in. A value that cannot be read does not stop the rest: it adds a warning and the next setting
// is tried.
std::vector<std::string> ApplySettings(TJobSession& session, TJobNode* node, const TJobSettings& settings) {
    std::vector<std::string> warnings;
    // A reference, not a copy: warnings built after a change read the value the job holds by then,
    // which is the one named after "using".
    const TTree& job = node->Data;
    auto warn = [&](const char* option, const std::string& text, const std::string& used) {
        warnings.push_back(
            Text(QT_TRANSLATE_NOOP("movaro-cli", "%1: '%2' is not a valid value; using %3"), option, text, used));
    };
    // One box chosen: the job's own values with the one the option gives.
    auto choose = [&](TPanelBox box, auto change) {
        // The values are read afresh for each box, so a later choice starts from what the earlier
        // ones left in the job. Collecting them once at the top would write old values back over
        // earlier changes.
        TPanelValues values = PanelValuesOf(job);
        change(values);
        session.ApplyPanelChange(node, box, values);
    };
    // The number at the text's start ("25 fps" gives 25).
    auto unit = [](const std::string& text) { return text.substr(0, text.find_first_not_of("0123456789.")); };
    // The text before a unit after a blank ("128 kbps" gives 128).
    auto beforeBlank = [](const std::string& text) { return text.substr(0, text.find(' ')); };
    // One empty result stands for both "not an integer" and "outside low to high", so callers need
    // a single test before they use or narrow the value.
    auto integer = [](const std::string& text, int64_t low, int64_t high) -> std::optional<int64_t> {
        const std::optional<int64_t> value = IntegerValue(text);
        return value && *value >= low && *value <= high ? value : std::nullopt;
    };

    if (settings.Size) {
        const std::string& text = *settings.Size;
        // Both "1280x720" and "1280*720" split at position 4 into 1280 and 720. Without a
        // separator the whole text is tried as the width and the height stays unset.
        const size_t x = text.find_first_of("x*");
        const auto width = integer(text.substr(0, x), INT32_MIN, INT32_MAX);
        const auto height = x == std::string::npos ? std::nullopt : integer(text.substr(x + 1), INT32_MIN, INT32_MAX);
        // "Keep Original", the panel's own item, is the source's size.
        const bool keepOriginal = text.find("Keep Original") != std::string::npos;
        choose(pbVideoSize, [&](TPanelValues& v) {
            if (keepOriginal) {
                v.Width = job.SourceWidth;
                v.Height = job.SourceHeight;
            }
            // Each half is used on its own: "1280xabc" changes the width to 1280 and leaves the
            // height as it was. The warning below then names the size that came out of this mix.
            if (width) v.Width = static_cast<int32_t>(*width);
            if (height) v.Height = static_cast<int32_t>(*height);
        });
        if (!keepOriginal && !(width && height))
            warn("--size", text, std::to_string(job.Width) + "x" + std::to_string(job.Height));
    }
    if (settings.VideoBitrate) {
        // The limits leave room for the multiplication by 1000 below, which would otherwise
        // overflow a 64-bit integer for very large input.
        const auto kbps = integer(beforeBlank(*settings.VideoBitrate), INT64_MIN / 1000 + 1, INT64_MAX / 1000 - 1);
        // A bit rate replaces a target size.
        choose(pbVideoQuality, [&](TPanelValues& v) {
            // When the text is unreadable the job's own rate is used, cut to whole kilobits:
            // 1234567 becomes 1234000. That matches the figure the warning prints, 1234 kbps.
            v.VideoBitrate = kbps ? *kbps * 1000 : job.VideoBitrate / 1000 * 1000;
            v.TargetSize = 0;
        });
        if (!kbps) warn("--vbitrate", *settings.VideoBitrate, std::to_string(job.VideoBitrate / 1000) + " kbps");
    }
    if (settings.AudioBitrate) {
        // Read as a floating-point number because audio rates may have fractions: "22.05 kbps"
        // gives 22.05 and is stored as 22050 bits per second.
        const std::optional<double> kbps = NumberValue(beforeBlank(*settings.AudioBitrate));
        // Below 9e15 the product with 1000 stays under 9e18 and fits the 64-bit result of llround.
        // The comparison is also false for a NaN, which therefore ends in the warning.
        if (kbps && std::fabs(*kbps) < 9e15)
            choose(pbAudioQuality, [&](TPanelValues& v) { v.AudioBitrate = std::llround(*kbps * 1000); });
        else
            warn("--abitrate", *settings.AudioBitrate, taskrules::DecimalText(job.AudioBitrate / 1000.0) + " kbps");
    }
    if (settings.FrameRate) {
        // An unreadable rate skips the panel change altogether, so the warning names the rate the
        // job already had. The sample rate and the channels below behave in the same way.
        if (const std::optional<double> rate = NumberValue(unit(*settings.FrameRate)))
            choose(pbVideoFrameRate, [&](TPanelValues& v) { v.FrameRate = *rate; });
        else
            warn("--fps", *settings.FrameRate, taskrules::DecimalText(job.FrameRate) + " fps");
    }
    if (settings.SampleRate) {
        if (const auto hertz = integer(unit(*settings.SampleRate), INT64_MIN, INT64_MAX))
            choose(pbAudioSampleRate, [&](TPanelValues& v) { v.SampleRate = *hertz; });
        else
            warn("--rate", *settings.SampleRate, std::to_string(job.SampleRate) + " Hz");
    }
    if (settings.Channels) {
        // The panel's counts are one digit.
        if (const auto channels = integer(*settings.Channels, 0, 9); channels && settings.Channels->size() == 1)
            choose(pbChannels, [&](TPanelValues& v) { v.Channels = static_cast<int32_t>(*channels); });
        else
            warn("--channels", *settings.Channels, std::to_string(job.Channels));
    }
    if (settings.Aspect) choose(pbAspectRatio, [&](TPanelValues& v) { v.Aspect = *settings.Aspect; });
    if (settings.VideoCodec) choose(pbVideoEncoder, [&](TPanelValues& v) { v.VideoEncoder = *settings.VideoCodec; });
    if (settings.AudioCodec) choose(pbAudioEncoder, [&](TPanelValues& v) { v.AudioEncoder = *settings.AudioCodec; });
    if (settings.Volume) {
        // The panel offers 0 to 255; anything else keeps the original volume.
        const auto volume = integer(*settings.Volume, 0, 255);
        // The box is applied even for a bad value, with -1 as the mark for the original volume, so
        // a volume set in the job before does not survive a mistyped option.
        choose(pbAudioVolume, [&](TPanelValues& v) { v.Volume = volume ? static_cast<int32_t>(*volume) : -1; });
        if (!volume) warn("--volume", *settings.Volume, Text(QT_TRANSLATE_NOOP("movaro-cli", "the original volume")));
    }
    if (settings.Loudness) session.SetLoudness(node, *settings.Loudness);
    // The session is asked only when a track was given, since && stops at an unset option. A
    // refusal becomes a warning and the job goes on.
    if (std::string refusal; settings.AudioTrack && !session.SetAudioTrack(node, *settings.AudioTrack, refusal))
        warnings.push_back("--audio-track: " + refusal + "; using the designed track");
    if (settings.HasClip) session.SetClip(node, settings.ClipStart, settings.ClipEnd);
    if (settings.HasCrop) {
        // The rectangle has to be in the record before SetCrop is called, because the lines passed
        // to it are made from these four fields.
        TTree& record = node->Data;
        record.CropLeft = settings.CropLeft;
        record.CropTop = settings.CropTop;
        record.CropRight = settings.CropRight;
        record.CropBottom = settings.CropBottom;
        session.SetCrop(node, crop::CropNodeLines(record));
    }
    if (!settings.Effects.empty()) {
        // As the effects dialog leaves them on OK.
        TTree edited = job;
        // Starting from the job's present levels keeps the effects that the command line does not
        // name.
        TEffectLevels levels = EffectLevelsOf(edited);
        for (const auto& [name, level] : settings.Effects)
            if (const TEffectLevelInfo* info = FindEffectLevel(name)) levels.*info->Level = level;
        StoreEffectLevels(edited, levels);
        if (settings.HasEffectRect) {
            edited.EffectLeft = settings.EffectLeft;
            edited.EffectTop = settings.EffectTop;
            edited.EffectRight = settings.EffectRight;
            edited.EffectBottom = settings.EffectBottom;
        } else {
            // Without a rectangle the effects cover the source picture, measured in source pixels
            // and not in the output size chosen above.
            edited.EffectLeft = edited.EffectTop = 0;
            edited.EffectRight = edited.SourceWidth;
            edited.EffectBottom = edited.SourceHeight;
        }
        // Derived from the rectangle rather than from HasEffectRect, so one given as 0,0,1920,1080
        // on a 1920x1080 source counts as the whole frame, while 0,0,1920,1000 does not.
        edited.EffectWholeFrame = edited.EffectLeft <= 0 && edited.EffectTop <= 0 &&
                                  edited.EffectRight >= edited.SourceWidth &&
                                  edited.EffectBottom >= edited.SourceHeight;
        session.SetEffects(node, edited);
    }
    return warnings;
}

// `name` is filled before anything is tested and may hold text even when false is returned;
// `level` is written only on success.
bool ParseEffect(const std::string& text, std::string& name, int& level, std::string& error) {
    const size_t eq = text.find('=');
    // With no '=' this takes the whole text, so "blur" alone is found as an effect and the user is
    // told its range instead of being told that the name is wrong.
    name = text.substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : text.substr(eq + 1);
    const TEffectLevelInfo* info = FindEffectLevel(name);
    if (!info) {
        error = Text(
            QT_TRANSLATE_NOOP("movaro-cli",
                              "'%1' is not an effect (brightness, contrast, saturation, mosaic, blur, sharpen, emboss, "
                              "noise, oldfilm, red, green, blue)"),
            name);
        return false;
    }
    // The tests run from left to right, and std::stoi is reached only for integer text of at most
    // six characters. Such a number fits an int, so the conversion cannot throw for being out of
    // range.
    if (eq == std::string::npos || !IsInteger(value) || value.size() > 6 || std::stoi(value) < info->Minimum ||
        std::stoi(value) > info->Maximum) {
        error = Text(QT_TRANSLATE_NOOP("movaro-cli", "the level of %1 is an integer from %2 to %3"), info->Name,
                     std::to_string(info->Minimum), std::to_string(info->Maximum));
        return false;
    }
    level = std::stoi(value);
    return true;
}

std::string ApplySubtitleSettings(TJobSession& session, TJobNode* job, const TJobSettings& settings) {
    std::string refusal;
    // The files go in before the choice is made, since "burn:N" may count a track that only exists
    // once its file has been added. The first refusal ends the function.
    for (const std::string& file : settings.SubtitleFiles)
        if (!session.AddSubtitleFile(job, file, &refusal)) return "--subtitle-file: " + refusal;
    std::optional<int32_t> choice = settings.Subtitles;
    // Files without --subtitles would be added but not chosen, so they imply keep. With neither
    // option the choice stays unset and the job's own setting is left alone.
    if (!choice && !settings.SubtitleFiles.empty()) choice = SubtitlesKeep;
    if (choice && !session.SetSubtitles(job, *choice, &refusal))
        return "--subtitles " + SubtitleChoiceText(*choice) + ": " + refusal;
    return {};
}

// Only the right and bottom edges are compared with the picture. They are end coordinates, so a
// value equal to the width or height still fits.
std::string EffectProblem(const TTree& job, const TJobSettings& settings) {
    if (settings.Effects.empty()) return {};
    if (!job.HasVideo || job.SourceWidth <= 0 || job.SourceHeight <= 0)
        return Text(QT_TRANSLATE_NOOP("movaro-cli", "the file has no picture for effects"));
    if (settings.HasEffectRect && (settings.EffectRight > job.SourceWidth || settings.EffectBottom > job.SourceHeight))
        return Text(QT_TRANSLATE_NOOP("movaro-cli", "the effect rectangle reaches outside the %1x%2 picture"),
                    std::to_string(job.SourceWidth), std::to_string(job.SourceHeight));
    return {};
}

// The result tells whether the search worked, not whether bars exist: a picture without bars
// returns true and leaves the settings as they were. The caller has to look at HasCrop to tell the
// two apart.
bool DetectAutoCrop(TFFDecoder& decoder, const std::string& path, TJobSettings& settings, std::string& note) {
    crop::TBlackBorders borders;
    std::string error;
    if (!crop::DetectBlackBorders(decoder, path, borders, error)) {
        note = Text(QT_TRANSLATE_NOOP("movaro-cli", "no black bars looked for: %1"), error);
        return false;
    }
    if (!borders.Found) {
        note = Text(QT_TRANSLATE_NOOP("movaro-cli", "no black bars found"));
        return true;
    }
    const crop::TIntRect& keep = borders.Keep;
    // From here the found rectangle is like one typed by the user, and ApplySettings stores it by
    // the same path. The settings now belong to this file, so sharing them with another file would
    // carry its crop along.
    settings.HasCrop = true;
    settings.CropLeft = keep.Left;
    settings.CropTop = keep.Top;
    settings.CropRight = keep.Right;
    settings.CropBottom = keep.Bottom;
    const std::string rect = std::to_string(keep.Left) + "," + std::to_string(keep.Top) + "," +
                             std::to_string(keep.Right) + "," + std::to_string(keep.Bottom);
    note = Text(QT_TRANSLATE_NOOP("movaro-cli", "black bars found, cropping to %1 (%2 of %3)"), rect,
                std::to_string(keep.Width()) + "x" + std::to_string(keep.Height()),
                std::to_string(borders.Width) + "x" + std::to_string(borders.Height));
    return true;
}

std::vector<std::string> OfferedVideoCodecs(const TFormat& profile) {
    // A width of 0 marks a profile without pictures. The empty list it gives is what
    // CheckCodecChoices reads as "makes no pictures".
    return profile.Width != 0 ? CodecItems(profile.VideoEnclist, TCodecKind::Video) : std::vector<std::string>{};
}

std::vector<std::string> OfferedAudioCodecs(const TFormat& profile) {
    return CodecItems(profile.AudioEnclist, TCodecKind::Audio);
}

std::string CheckCodecChoices(const TFormat& profile, TJobSettings& settings) {
    auto check = [&](const char* option, std::optional<std::string>& name,
                     const std::vector<std::string>& offered) -> std::string {
        if (!name) return {};
        const auto found = std::find_if(offered.begin(), offered.end(), [&](const std::string& item) {
            return strcasecmp(item.c_str(), name->c_str()) == 0;
        });
        if (found != offered.end()) {
            // The offered spelling replaces the typed one, because the comparison ignores case
            // while the panel values receive the name exactly as it stands in the settings.
            name = *found;
            return {};
        }
        if (offered.empty())
            return Text(QT_TRANSLATE_NOOP("movaro-cli", "%1: the profile '%2' makes no pictures"), option,
                        profile.Name);
        std::string list;
        for (const std::string& item : offered) list += (list.empty() ? "" : ", ") + item;
        return Text(QT_TRANSLATE_NOOP("movaro-cli", "%1: '%2' is not offered by the profile '%3' (offered: %4)"),
                    option, *name, profile.Name, list);
    };
    // The audio name is checked only when the video name has passed, so the user sees one problem
    // at a time.
    std::string problem = check("--vcodec", settings.VideoCodec, OfferedVideoCodecs(profile));
    return problem.empty() ? check("--acodec", settings.AudioCodec, OfferedAudioCodecs(profile)) : problem;
}

std::vector<std::string> ForcedCodecNotes(const TTree& job, const TJobSettings& settings, TCustomEncoder& encoder) {
    // Only a codec the command line named can be overruled.
    if (!settings.VideoCodec && !settings.AudioCodec) return {};
    // The job's output options as its task will have them: a copy built by
    // the task builder, which names no output it would claim.
    TTree built = job;
    // Treats the copy as a single-file job, so the builder works out the options for this file
    // alone. The caller's job keeps its own flag.
    built.IsMerge = false;
    TTaskBuilder builder(encoder);
    // The builder holds a pointer to the local copy, so `built` has to outlive its use of it.
    builder.CurrentJob = &built;
    TOutputOptions options;
    if (!builder.BuildOutputOptions(options)) return {};

    std::vector<std::string> notes;
    auto note = [&](const char* option, const std::optional<std::string>& name, const std::string& chosen,
                    const std::string& used) {
        // Silent when the option was not given, when the name stands for no particular encoder, or
        // when the wish was met. The test compares encoder names, while the message shows the name
        // the user typed.
        if (!name || chosen.empty() || used == chosen) return;
        notes.push_back(Text(QT_TRANSLATE_NOOP("movaro-cli", "%1 %2 does not apply: %3 outputs are encoded with %4"),
                             option, *name, options.FileExt, used));
    };
    // The codecs the names stand for ("Default" stands for none).
    const std::string video = built.VideoEncoder.empty() ? std::string() : VideoEncoderFor(built.VideoEncoder);
    const std::string audio = built.AudioEncoder.empty() ? std::string() : AudioEncoderFor(built.AudioEncoder);
    // With video switched off there is no encoder to compare with, so a note about --vcodec would
    // mislead.
    if (!options.DisableVideo) note("--vcodec", settings.VideoCodec, video, options.VideoCodec);
    note("--acodec", settings.AudioCodec, audio, options.AudioCodec);
    return notes;
}

namespace {
std::string audioTrackText(int32_t choice) { return choice == AudioTrackAll ? "all" : std::to_string(choice); }
} // namespace

std::string AudioTrackProblem(const TFormat& profile, const TJobSettings& settings) {
    // An unset option compares unequal to AudioTrackAll, so this one test covers both "not given"
    // and "a single track". It needs only the profile and can run before a file is opened.
    if (settings.AudioTrack != AudioTrackAll) return {};
    const std::string problem = soundtracks::AllTracksProblem(profile.Name, profile.Extension);
    return problem.empty() ? problem : "--audio-track all: " + problem;
}

std::string AudioTrackProblem(const TTree& job, const TJobSettings& settings) {
    // The other half of the check: a track number can be judged only against the tracks of a
    // probed file.
    if (!settings.AudioTrack) return {};
    const std::string problem = soundtracks::ChoiceProblem(job, *settings.AudioTrack);
    return problem.empty() ? problem : "--audio-track " + audioTrackText(*settings.AudioTrack) + ": " + problem;
}

// Works on source pixels, before any resizing. On a 1920x1080 source, a right edge of 1920 is
// accepted and 1921 is refused.
std::string CropProblem(const TTree& job, const TJobSettings& settings) {
    if (!settings.HasCrop) return {};
    if (!job.HasVideo || job.SourceWidth <= 0 || job.SourceHeight <= 0)
        return Text(QT_TRANSLATE_NOOP("movaro-cli", "the file has no picture to crop"));
    if (settings.CropRight > job.SourceWidth || settings.CropBottom > job.SourceHeight)
        return Text(QT_TRANSLATE_NOOP("movaro-cli", "the crop rectangle reaches outside the %1x%2 picture"),
                    std::to_string(job.SourceWidth), std::to_string(job.SourceHeight));
    return {};
}

} // namespace cli
