// The job record of the file list and the widget-free job logic: the list of
// jobs with their child nodes, new jobs from probed files, applying a profile,
// the estimated size, the folder scan and the settings panel's rules for
// showing a job and reading changed boxes back into it.
//
// Texts are UTF-8 std::string; the window converts at its boundary. Nothing
// here uses widgets, so the task builder, the command-line front end and the
// tests use the same code as the main window.
#pragma once

#include "profiles/profile_catalog.h"
#include "profiles/sound_track.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One node's record. Root nodes are jobs; child nodes ("Effect", "Clip",
// "Crop", merged files, description lines) use only Caption and FilePath.
struct TTree {
    std::string FilePath; // full path of the source file
    std::string Caption;  // "File Name" column; a child's caption
    int32_t JobId = 0;
    std::string DurationText;  // "Duration" column, HH:MM:SS ("---" unknown)
    std::string DurationLabel; // the preview pane's duration, HH:MM:SS.mmm, kept from the probe
    std::string SizeText;      // "Size" column, upper case ("12.34 MB")
    std::string ProfileName;   // "Profile" column, "---" without profile
    std::string EstimatedSize; // "Estimated Size" column, "761.40 MB" or "---"
    std::string State;         // "States" column: "---", "Ready", "Done", ...
    // Why the job's last conversion failed (the list's failure icon and its
    // tool tip); empty when it did not fail or has converted since.
    std::string FailReason;
    std::string OutputName;   // base of the output name; initially FilePath
    int64_t Duration = 0;     // microseconds; -1 unknown
    int32_t ProfileIndex = 0; // profile table index; -1 none
    bool HasAudio = false;
    bool HasVideo = false;
    int32_t SourceWidth = 0;
    int32_t SourceHeight = 0;
    int32_t SourcePixelAspectNum = 1; // width over height of one source pixel
    int32_t SourcePixelAspectDen = 1;
    int32_t SourceRotation = 0; // clockwise turn shown; the sizes are upright
    double SourceFrameRate = 0; // pictures a second of the source, 0 unknown
    std::string ProfileCode;
    std::string OutputExt; // ".mp4"
    int32_t Width = 0;     // 0 x 0 for audio-only output
    int32_t Height = 0;
    std::string Aspect;       // "Auto", "4:3", "16:9", "37:20", "47:20" or empty
    int64_t VideoBitrate = 0; // bits per second
    // Bytes the output is to fit (typed as a size in the bit-rate box); 0
    // none. When set, the video bit rate follows from it and the encode
    // runs in two passes.
    int64_t TargetSize = 0;
    // Integrated loudness (EBU R128, LUFS) the sound is normalised to:
    // measured in a first pass over the decoded sound, then applied as one
    // gain. 0 leaves the loudness as it is.
    double Loudness = 0;
    // Subtitles: dropped (SubtitlesNone, the designed behaviour), every text
    // track kept (SubtitlesKeep) or track N burnt in (profiles/subtitle_tracks.h);
    // the tracks offered, one line each (SubtitleTracksText).
    int32_t Subtitles = 0;
    std::string SubtitleTracks;
    double FrameRate = 0;
    int64_t SampleRate = 0;   // Hz
    int64_t AudioBitrate = 0; // bits per second
    int32_t Channels = 0;
    int32_t Interpolation = 0;
    int32_t ResizeStyle = 0;
    int32_t Zoom = 0;
    std::string AudioEncoder; // codec name, "Default" for the profile's default
    std::string VideoEncoder;
    int32_t Norm = 0;   // 0 auto, 1 PAL, 2 NTSC
    int32_t Volume = 0; // -1 keeps the original volume, else 0..255
    int32_t Formate = 0;
    // From the profile's optional catalog tags (TFormat); empty: the encoder's choice.
    std::string PixelFormat;  // "yuv420p10le"
    std::string Level;        // "4.1"
    std::string VideoProfile; // "high", "main10"
    std::string VideoTag;     // "hvc1"
    std::string SampleFormat; // "s32"
    bool HasEffects = false;
    bool EffectWholeFrame = false;
    double EffectScaleX = 0;
    double EffectScaleY = 0;
    int32_t EffectLeft = 0, EffectTop = 0, EffectRight = 0, EffectBottom = 0;
    int32_t EffectViewLeft = 0, EffectViewTop = 0, EffectViewRight = 0, EffectViewBottom = 0;
    int32_t Brightness = 0, Mosaic = 0, Contrast = 0, Saturation = 0, Blur = 0, Sharpen = 0, Emboss = 0, Noise = 0,
            OldFilm = 0, Red = 0, Green = 0, Blue = 0;
    bool IsMerge = false;
    // A merge job's "copy if possible": when every part already has what the
    // output would have (codecs, picture, rate, sound), the parts are joined
    // by stream copy straight from the sources, without converting them.
    bool CopyIfPossible = false;
    bool HasClip = false;
    int64_t ClipStart = 0; // microseconds
    int64_t ClipEnd = 0;
    bool HasCrop = false;
    int32_t CropViewLeft = 0, CropViewRight = 0, CropViewTop = 0, CropViewBottom = 0;
    int32_t CropFrameLeft = 0, CropFrameRight = 0, CropFrameTop = 0, CropFrameBottom = 0;
    double CropScaleX = 0;
    double CropScaleY = 0;
    int32_t CropLeft = 0, CropRight = 0, CropTop = 0, CropBottom = 0; // right, bottom are coordinates
    // The source's folder relative to the folder it was added with ("a/b"),
    // for an output that keeps the folder structure; "" for a file added on
    // its own or lying in the added folder itself.
    std::string SubFolder;
    // The source's sound tracks (from the probe), and which of them the
    // output gets: AudioTrackDefault, a track number from 1, AudioTrackAll.
    TSoundTracks SoundTracks;
    int32_t AudioTrack = AudioTrackDefault;
};

// One node of the job list: its record, its check box and its children.
class TJobNode {
public:
    TTree Data;
    bool Checked = true;

    TJobNode* Parent() const { return parent_; }
    // 0 for a job, 1 for its edit nodes and merged files, 2 for description lines.
    int Level() const;
    // The job this node belongs to (itself for a root).
    TJobNode* Root();
    const TJobNode* Root() const;
    // Position among its parent's children (or among the jobs).
    int Row() const { return row_; }
    int ChildCount() const { return static_cast<int>(children_.size()); }
    TJobNode* Child(int row) const { return children_[row].get(); }
    // Appends a child node with the caption (and path, for merged files); ticked.
    TJobNode* AddChild(std::string caption, std::string filePath = {});
    // The first child with this caption, or null.
    TJobNode* FindChild(std::string_view caption) const;

private:
    friend class TJobList;
    TJobNode* parent_ = nullptr;
    int row_ = 0;
    std::vector<std::unique_ptr<TJobNode>> children_;
};

// The jobs of the batch in list order. Owns every node and its record.
class TJobList {
public:
    int Count() const { return static_cast<int>(jobs_.size()); }
    bool Empty() const { return jobs_.empty(); }
    TJobNode* Job(int row) const { return jobs_[row].get(); }
    // Appends a job (ticked) and returns its node.
    TJobNode* Append(TTree record);
    // Removes the nodes (jobs with their children, or child nodes); nodes
    // inside an already removed subtree are ignored. Null pointers are skipped.
    void Remove(const std::vector<TJobNode*>& nodes);
    void Clear() { jobs_.clear(); }
    // Moves every job of `from` (with its children and ticks) to the end; `from` is left empty.
    void Take(TJobList& from);
    // Ticked jobs in list order: what the conversion converts.
    std::vector<TJobNode*> CheckedJobs() const;
    void SetAllChecked(bool checked);

private:
    std::vector<std::unique_ptr<TJobNode>> jobs_;
};

// Facts of a probed source file, as the probe decoder reports them.
struct TProbedFile {
    std::string Path;
    std::string Description; // the decoder's DescribeFile text
    int64_t Duration = -1;   // microseconds
    bool HasAudio = false;
    bool HasVideo = false;
    int32_t Width = 0;
    int32_t Height = 0;
    // Width over height of one source pixel; 1:1 when the file does not say.
    int32_t PixelAspectNum = 1;
    int32_t PixelAspectDen = 1;
    // Clockwise turn (0, 90, 180, 270) the display matrix asks for. Width,
    // Height and the pixel aspect above are those of the upright picture.
    int32_t Rotation = 0;
    // Pictures a second (the stream's average rate); 0 when unknown.
    double FrameRate = 0;
    TSoundTracks SoundTracks; // the audio streams, in file order
    // The subtitle tracks: the file's own, then the files beside it (SubtitleTracksText).
    std::string SubtitleTracks;
    // Not a fact of the probe: where the file was found, relative to the
    // folder that was added (TTree::SubFolder), set by whoever adds it.
    std::string SubFolder;
};

// Texts taken from the decoder's description: DurationText (HH:MM:SS), the
// preview pane's duration label (HH:MM:SS.mmm) and SizeText (upper case).
// Missing markers give empty texts.
struct TDescriptionTexts {
    std::string DurationText;
    std::string DurationLabel;
    std::string SizeText;
};
TDescriptionTexts ParseDescription(std::string_view description);

// A new job record for a probed file: the identifier, "---" texts,
// ProfileIndex -1, Volume -1, OutputName = path.
TTree NewJobRecord(const TProbedFile& file, int32_t jobId);

// Copies profile `index` into the job. A job without video is left unchanged
// when the profile has a picture size (returns false). Width -1 keeps the
// source size. Sets EstimatedSize from the profile's bit rates and State "Ready".
bool ApplyProfile(TTree& job, const TProfileTable& table, int index);
// Copies the profile's rates, channels, fitting, encoders, norm, format and
// loudness target, and its pixel and sample formats, level, codec profile
// and tag, into the job (not its picture size, aspect, volume or target size).
void CopyProfileRates(TTree& job, const TFormat& profile);

// The length (µs) the estimated size counts: the clip's for a clipped job
// (targetsize::OutputDuration), else the file's.
int64_t EstimatedLength(const TTree& job);

// The bits a second of sound the output carries: the job's audio bit rate
// once for each track it keeps (every track with AudioTrackAll, where the
// output keeps them).
int64_t OutputAudioBitrate(const TTree& job);

// (seconds) x (audio kB/s + video kB/s) / 1000, as "0.00 MB"; "---" for an unknown (negative) duration.
double EstimatedSizeMB(int64_t durationUs, int64_t audioBitrate, int64_t videoBitrate);
std::string EstimatedSizeText(int64_t durationUs, int64_t audioBitrate, int64_t videoBitrate);

// The extension rule of Add Folder: ".avi", ".mp3", ... (not ".txt"; a name
// without extension is refused).
bool IsListedMediaName(const std::string& fileName);
// The regular files of the folder (not its sub-folders, pipes or devices)
// that pass the rule, sorted by name.
std::vector<std::filesystem::path> ScanMediaFolder(const std::filesystem::path& folder);

// Loudness targets (integrated loudness, LUFS) of "Normalize loudness".
inline constexpr double LoudnessPhonesAndWeb = -16.0;
inline constexpr double LoudnessBroadcast = -23.0;
// The targets normalisation can reach: -70 to -5 LUFS.
inline constexpr double LoudnessLowest = -70.0;
inline constexpr double LoudnessHighest = -5.0;
// True for 0 (no normalisation) and for a target in that range.
bool IsLoudnessSetting(double lufs);

// The file picker's filters, in order; the last one ("All Files (*.*)") is the initial one.
std::vector<std::string> OpenDialogFilters();

// The settings panel's eleven boxes.
enum TPanelBox {
    pbVideoSize,
    pbVideoQuality,
    pbVideoEncoder,
    pbAspectRatio,
    pbVideoFrameRate,
    pbNorm,
    pbChannels,
    pbAudioEncoder,
    pbAudioVolume,
    pbAudioQuality,
    pbAudioSampleRate,
    PanelBoxCount
};
// The box's control name ("Video_size", ...).
const char* PanelBoxName(TPanelBox box);
// The fixed lists of AspectRatio and Audio_Volume.
std::vector<std::string> AspectRatioItems();
std::vector<std::string> VolumeItems();

// Choices and selection of one box (-1: nothing selected).
struct TPanelBoxContent {
    std::vector<std::string> Items;
    int Selected = -1;
    std::string Text() const { return Selected >= 0 && Selected < (int)Items.size() ? Items[Selected] : std::string(); }
};

// What Show job puts into the eight profile-fed boxes (the others keep what
// they show). May set an empty encoder list of the profile and an empty
// encoder name of the job to "Default".
struct TPanelContent {
    TPanelBoxContent Boxes[PanelBoxCount];
};
TPanelContent ShowJobContent(TTree& job, TFormat& profile);

// The values the settings panel stores into a job, typed.
struct TPanelValues {
    int32_t Width = 0, Height = 0;
    int64_t VideoBitrate = 0; // bits per second
    int64_t TargetSize = 0;   // bytes; 0 none
    std::string VideoEncoder;
    std::string Aspect;
    double FrameRate = 0;
    int32_t Norm = 0;
    int32_t Channels = 0;
    std::string AudioEncoder;
    int32_t Volume = -1;      // -1 keeps the original volume
    int64_t AudioBitrate = 0; // bits per second
    int64_t SampleRate = 0;   // Hz
};
// The job's own values, as the panel's boxes show them; a panel change
// from typed values starts from these and changes what was chosen.
TPanelValues PanelValuesOf(const TTree& job);
// The panel's box texts read after the box `changed` was chosen (the change
// handler's rules; texts that are not numbers fall back to the job's values).
// `texts` holds the current text of every box.
TPanelValues ParsePanelTexts(const TTree& job, TPanelBox changed, const std::string (&texts)[PanelBoxCount]);
// Stores the values into the job: the job is "Ready" and estimated anew.
void StorePanelValues(TTree& job, TPanelBox changed, const TPanelValues& values);
// Both in one step.
void ReadPanelIntoJob(TTree& job, TPanelBox changed, const std::string (&texts)[PanelBoxCount]);
