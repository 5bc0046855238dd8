/*
 * Moves settings between a job, its saved copy and its profile, and works out what the settings
 * boxes show for the job. Each box is filled by splitting a profile list and searching it for the
 * text of the job's value, so the display depends on exact text matches. The copy, restore and
 * reset functions change only the job or copy handed to them, and the boxes have to be built again
 * afterwards to show the result.
 */
#include "profiles/profile_settings.h"

#include "engine/ff_api.h"
#include "engine/ff_load.h"
#include "profiles/codec_names.h"

#include "profiles/target_size.h"

#include "profiles/profile_lists.h"

#include <algorithm>

namespace {

// Takes the first item equal to the wanted text, letter case included. Without a match Selected
// keeps its initial value, and the callers treat a value below 0 as no selection.
TPanelBoxContent Choices(std::vector<std::string> items, const std::string& wanted) {
    TPanelBoxContent box;
    box.Items = std::move(items);
    auto it = std::find(box.Items.begin(), box.Items.end(), wanted);
    if (it != box.Items.end()) box.Selected = static_cast<int>(it - box.Items.begin());
    return box;
}

// No size of its own (the source's is kept), or the source's size.
bool KeepsSourceSize(const TTree& job) {
    return (job.Width <= 0 && job.Height <= 0) || (job.Width == job.SourceWidth && job.Height == job.SourceHeight);
}

} // namespace

// An item that maps to no encoder name stays in the list, since there is no encoder to look up.
// The filter needs the encoder libraries loaded; before that the list is returned whole.
std::vector<std::string> CodecItems(const std::string& list, TCodecKind kind) {
    std::vector<std::string> items = SplitProfileList(list);
    if (items.empty()) items.push_back("Default");
    if (!FFLoader().LibrarySetLoaded(LibSetEncoder)) return items; // nothing to ask
    std::vector<std::string> bound;
    for (const std::string& item : items) {
        const std::string encoder = kind == TCodecKind::Video ? VideoEncoderFor(item) : AudioEncoderFor(item);
        if (encoder.empty() || ff::avcodec_find_encoder_by_name(encoder.c_str())) bound.push_back(item);
    }
    return bound.empty() ? items : bound;
}

// Must list the same fields as RestoreJobSettings: a setting added to one but not the other is
// lost or overwritten on Cancel.
TJobSettingsCopy CopyJobSettings(const TTree& job) {
    TJobSettingsCopy c;
    c.Width = job.Width;
    c.Height = job.Height;
    c.VideoBitrate = job.VideoBitrate;
    c.FrameRate = job.FrameRate;
    c.SampleRate = job.SampleRate;
    c.AudioBitrate = job.AudioBitrate;
    c.Channels = job.Channels;
    c.Interpolation = job.Interpolation;
    c.ResizeStyle = job.ResizeStyle;
    c.Zoom = job.Zoom;
    c.AudioEncoder = job.AudioEncoder;
    c.VideoEncoder = job.VideoEncoder;
    c.Norm = job.Norm;
    c.Formate = job.Formate;
    c.Aspect = job.Aspect;
    c.Volume = job.Volume;
    c.TargetSize = job.TargetSize;
    c.Loudness = job.Loudness;
    c.AudioTrack = job.AudioTrack;
    return c;
}

void RestoreJobSettings(TTree& job, const TJobSettingsCopy& c) {
    job.Width = c.Width;
    job.Height = c.Height;
    job.VideoBitrate = c.VideoBitrate;
    job.FrameRate = c.FrameRate;
    job.SampleRate = c.SampleRate;
    job.AudioBitrate = c.AudioBitrate;
    job.Channels = c.Channels;
    job.Interpolation = c.Interpolation;
    job.ResizeStyle = c.ResizeStyle;
    job.Zoom = c.Zoom;
    job.AudioEncoder = c.AudioEncoder;
    job.VideoEncoder = c.VideoEncoder;
    job.Norm = c.Norm;
    job.Formate = c.Formate;
    job.Aspect = c.Aspect;
    job.Volume = c.Volume;
    job.Loudness = c.Loudness;
    job.AudioTrack = c.AudioTrack;
    // Goes through SetTarget instead of a plain assignment, and comes last so that the job already
    // holds its restored rates and sound track.
    targetsize::SetTarget(job, c.TargetSize);
}

// The rates are copied before the estimate, because OutputAudioBitrate reads them from the job. A
// profile target of zero or less is stored as 0, meaning no target; with a target, the estimate is
// simply the target's own text.
void ResetJobToProfile(TTree& job, const TFormat& p) {
    job.Width = p.Width;
    job.Height = p.Height;
    CopyProfileRates(job, p);
    job.Aspect = "Auto";
    job.Volume = -1;
    job.TargetSize = p.TargetSize > 0 ? p.TargetSize : 0;
    job.EstimatedSize = job.TargetSize > 0
                            ? targetsize::SizeText(job.TargetSize)
                            : EstimatedSizeText(EstimatedLength(job), OutputAudioBitrate(job), p.Video_Bitrate);
}

// Differs from ChannelsItemText for six channels: "6" here, "6 Channels" there.
std::string DialogChannelsText(int channels) {
    if (channels == 1) return "1 Channel Mono";
    if (channels == 2) return "2 Channels Stereo";
    return std::to_string(channels);
}

// The job is not const because an empty codec name is replaced in it. A profile width of 0 marks
// audio only, and its video boxes stay as constructed.
TPanelContent SettingsBoxesContent(TTree& job, const TFormat& p, bool dialogChannelNames) {
    TPanelContent c;
    // An audio-only profile offers no video choices, as in the panel.
    if (p.Width != 0) {
        // A job of -1 by -1 looks for "-1*-1", which normally matches nothing and leads to the
        // search for "Keep Original" below. If a 640 x 480 source keeps its size and the list has
        // "640*480", that item stays selected unless the profile's width is -1.
        c.Boxes[pbVideoSize] = Choices(SplitProfileList(p.SizeList), SizeItemText(job.Width, job.Height));
        // The source's size shows as "Keep Original" where the profile keeps
        // it, as the panel shows such a profile, or where no item has it.
        if (KeepsSourceSize(job) && (p.Width == -1 || c.Boxes[pbVideoSize].Selected < 0)) {
            const std::vector<std::string>& items = c.Boxes[pbVideoSize].Items;
            for (size_t i = 0; i < items.size(); ++i)
                if (items[i].find("Keep Original") != std::string::npos) {
                    c.Boxes[pbVideoSize].Selected = static_cast<int>(i);
                    break;
                }
        }
        c.Boxes[pbVideoQuality] = Choices(SplitProfileList(p.VideoBitrateList), VideoBitrateItemText(job.VideoBitrate));
        c.Boxes[pbVideoFrameRate] = Choices(SplitProfileList(p.FrameRateList), FrameRateItemText(job.FrameRate));
        // Has to precede the lookup, which would otherwise search for an empty text.
        if (job.VideoEncoder.empty()) job.VideoEncoder = "Default";
        c.Boxes[pbVideoEncoder] = Choices(CodecItems(p.VideoEnclist, TCodecKind::Video), job.VideoEncoder);
    }
    c.Boxes[pbAudioQuality] = Choices(SplitProfileList(p.AudioBitrateList), AudioBitrateItemText(job.AudioBitrate));
    c.Boxes[pbAudioSampleRate] = Choices(SplitProfileList(p.SampleRateList), SampleRateItemText(job.SampleRate));
    c.Boxes[pbChannels] = Choices(SplitProfileList(p.ChannelList), dialogChannelNames ? DialogChannelsText(job.Channels)
                                                                                      : ChannelsItemText(job.Channels));
    if (job.AudioEncoder.empty()) job.AudioEncoder = "Default";
    c.Boxes[pbAudioEncoder] = Choices(CodecItems(p.AudioEnclist, TCodecKind::Audio), job.AudioEncoder);
    c.Boxes[pbAspectRatio] = Choices(AspectRatioItems(), job.Aspect);
    if (c.Boxes[pbAspectRatio].Selected < 0) c.Boxes[pbAspectRatio].Selected = 0; // "Auto"
    // Volume 0 is a real value and is looked up as "0"; only negative volumes select the first
    // item.
    c.Boxes[pbAudioVolume] =
        Choices(VolumeItems(), job.Volume < 0 ? VolumeItems().front() : std::to_string(job.Volume));
    return c;
}

bool CanSaveFromSettingsDialog(const TProfileTable& table, const TTree& job) {
    return table.IsCatalogIndex(job.ProfileIndex);
}
