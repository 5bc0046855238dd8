/*
 * Builds encoder tasks from job records. AddJobTask runs the sequence: the input options open a
 * task, BuildOutputOptions turns the job's settings into output options and a reserved name, and
 * SetOutput claims a partial file and hands it to the encoder. ReservedNames and placed_ carry the
 * names from one task to the next, so that no name is given twice and a later retry can continue
 * the numbering. The owner sets CurrentJob first. When a step of the sequence fails, the task is
 * removed and the reason is in lastError_.
 */
#include "batch/task_builder.h"

#include "batch/job_session.h"
#include "batch/sound_tracks.h"
#include "batch/subtitle_choice.h"
#include "batch/task_rules.h"
#include "media/ff_decode.h"
#include "profiles/codec_names.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;
using namespace taskrules;

namespace {

// Changes A to Z only, whatever the locale, so the bytes of UTF-8 letters outside ASCII stay as
// they are.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return text;
}

// Job texts as UTF-8.
const std::string& Text(const std::string& text) { return text; }

} // namespace

TInputOptions TTaskBuilder::BuildInputOptions() const {
    TInputOptions options;
    if (!CurrentJob) return options;
    const TTree& job = *CurrentJob;
    options.FileName = Text(job.FilePath);
    if (ProbeDecoder) options.FileFormat = ProbeDecoder->ForcedFormatName();
    if (IsAudioFileExtension(fs::path(options.FileName).extension().string())) options.ExtOptions = "vn=1";
    // A sample goes before the clip. A clip in accuracy mode sets no start here:
    // BuildOutputOptions puts it on the output, so the input is decoded from its beginning and the
    // part before the clip is dropped.
    if (SampleLength > 0)
        options.StartTime = SampleStart; // a sample need not decode all that comes before it
    else if (job.HasClip && !ClipAccuracy)
        options.StartTime = job.ClipStart;
    return options;
}

bool TTaskBuilder::BuildOutputOptions(TOutputOptions& options) {
    if (!CurrentJob) return false;
    TTree& job = *CurrentJob;
    // A sample may be made of a job that is converted already.
    if (job.ProfileName == "---" || (!TJobSession::IsConvertible(job) && SampleLength <= 0)) return false;
    // Reset only after the checks above, so a refusal leaves the caller's record as it was.
    options = TOutputOptions{};
    Note.clear();

    options.Join = JoinFlag;
    options.Tag = job.JobId;
    options.FileExt = Lower(Text(job.OutputExt));
    if (job.Norm >= 0 && job.Norm <= 2) options.TargetNorm = job.Norm;
    if (job.Channels > 0) options.AudioChannels = job.Channels;
    // -1 stands for no volume given; 0 is a real value and is passed on, unlike a bit rate or
    // sample rate of 0.
    if (job.Volume != -1) options.AudioVolume = job.Volume;
    if (job.SampleRate > 0) options.AudioSampleRate = static_cast<int>(job.SampleRate);
    if (job.Width > 0 && job.Height > 0)
        options.FrameSize = std::to_string(job.Width) + "x" + std::to_string(job.Height);
    if (job.FrameRate > 0) options.FrameRate = DecimalText(job.FrameRate);
    if (!job.Aspect.empty() && job.Aspect != "Auto") options.AspectRatio = job.Aspect;
    // Clamped before the cast: 3000000000 becomes 2147483647 and does not wrap to a negative int.
    if (job.VideoBitrate > 0) options.VideoBitrate = static_cast<int>(std::min<int64_t>(job.VideoBitrate, INT32_MAX));
    if (job.AudioBitrate > 0) options.AudioBitrate = static_cast<int>(std::min<int64_t>(job.AudioBitrate, INT32_MAX));

    // The job keeps its codec names normalised, so later builds see the same.
    job.AudioEncoder = NormalizeAudioEncoderName(job.AudioEncoder);
    job.VideoEncoder = NormalizeVideoEncoderName(job.VideoEncoder);
    if (!job.VideoEncoder.empty()) {
        const TVideoCodecChoice video = MapVideoEncoder(job.VideoEncoder);
        options.VideoCodec = video.Codec;
        if (!video.Tag.empty()) options.VideoTag = video.Tag;
        if (!video.Preset.empty()) options.VideoPreset = video.Preset;
    }
    if (!job.AudioEncoder.empty()) options.AudioCodec = MapAudioEncoder(job.AudioEncoder);

    // Filled from the normalised names, since the container rules take an empty encoder name as no
    // codec chosen. The rules may replace the codec, the sound settings and the extension (.rm10
    // becomes _rv10.rm), so the encoder lines, the geometry and the output name all come after
    // them.
    TContainerFacts facts;
    facts.ProfileName = Text(job.ProfileName);
    facts.ProfileCode = job.ProfileCode;
    facts.VideoEncoder = job.VideoEncoder;
    facts.AudioEncoder = job.AudioEncoder;
    facts.Height = job.Height;
    if (Profiles && Profiles->IsValidIndex(job.ProfileIndex)) {
        facts.ProfileKnown = true;
        facts.ProfileVideoCodecs = (*Profiles)[job.ProfileIndex].VideoEnclist;
    }
    ApplyContainerRules(options, facts, AmrNbEncoderAvailable());
    auto addExtOption = [&](const std::string& line) {
        options.ExtOptions += (options.ExtOptions.empty() ? "" : "\n") + line;
    };
    const TEncoderSettings settings{job.PixelFormat, job.Level, job.VideoProfile, job.VideoTag, job.SampleFormat};
    std::string videoTag;
    for (const std::string& line : EncoderSettingLines(options.VideoCodec, options.AudioCodec, settings, videoTag))
        addExtOption(line);
    if (!videoTag.empty()) options.VideoTag = videoTag;

    TGeometry geometry;
    geometry.SourceWidth = job.SourceWidth;
    geometry.SourceHeight = job.SourceHeight;
    if (job.SourcePixelAspectNum > 0 && job.SourcePixelAspectDen > 0)
        geometry.SourcePixelAspect = static_cast<double>(job.SourcePixelAspectNum) / job.SourcePixelAspectDen;
    geometry.Width = job.Width;
    geometry.Height = job.Height;
    geometry.Aspect = job.Aspect;
    geometry.FileExt = options.FileExt;
    geometry.FrameSize = options.FrameSize;
    geometry.HasCrop = job.HasCrop;
    geometry.CropLeft = job.CropLeft;
    geometry.CropTop = job.CropTop;
    geometry.CropRight = job.CropRight;
    geometry.CropBottom = job.CropBottom;
    const TGeometryResult fitted = ComputeGeometry(geometry);
    options.VideoFilters = fitted.VideoFilters;
    if (!fitted.FrameSize.empty()) options.FrameSize = fitted.FrameSize;
    // Only switched on here, never off, so the DisableVideo that the container rules set for .wma
    // stays.
    if (fitted.DisableVideo) options.DisableVideo = true;
    // Replaces the job's text set further up, also with an empty one when there is no video.
    options.AspectRatio = fitted.AspectRatio;
    if (AutoDeinterlace && !options.DisableVideo) addExtOption("deinterlace=auto");
    // Measured in a pass of the task's own, then normalised (not the merge
    // pass: it copies the parts, each normalised already).
    if (job.Loudness != 0 && IsLoudnessSetting(job.Loudness) && !FinalPass)
        addExtOption("loudness=" + DecimalText(job.Loudness));
    // The chosen sound track, or all of them (the merge pass copies its parts).
    if (const std::string track = soundtracks::TaskOptionLine(job, options.FileExt); !track.empty() && !FinalPass)
        addExtOption(track);

    std::string root, stem;
    placeOutput(job, root, stem);
    // The name is reserved as soon as it is chosen: its file does not exist yet, so the next job
    // with the same stem would find it free. Root and stem are kept for NextOutputName and for the
    // folders ClaimPartialOutput makes.
    options.FileName = naming::ChooseFreeName(
        root, stem, options.FileExt, [this](const std::string& name) { return ReservedNames.count(name) > 0; });
    ReservedNames.insert(options.FileName);
    placed_[options.FileName] = {root, stem};

    // A sample's start went to the input already. A clip is bounded by its length in both modes,
    // so start 10000000 and end 25000000 give 15000000; only the accuracy mode sets its start on
    // the output.
    if (SampleLength > 0) {
        options.RecordingTime = SampleLength;
    } else if (job.HasClip) {
        options.RecordingTime = job.ClipEnd - job.ClipStart;
        if (ClipAccuracy) options.StartTime = job.ClipStart;
    }
    // Has to follow placeOutput, which assigns Note where applySubtitles appends to it, and the
    // container rules, which settle the extension it looks at.
    applySubtitles(job, options);
    if (!FinalPass) {
        options.VideoOutputHook = job.HasEffects;
    } else if (job.Width > 0 && job.Height > 0) {
        options.AspectRatio = DecimalText(static_cast<double>(job.Width) / job.Height);
    }
    return true;
}

// Merge parts share one folder and one stem, so ChooseFreeName has to tell them apart. A sample is
// named without the pattern, and neither OutputBeside nor KeepStructure touches it.
void TTaskBuilder::placeOutput(const TTree& job, std::string& root, std::string& stem) {
    if (job.IsMerge) {
        root = WithTrailingSeparator(UserFolder) + "Merge";
        stem = "Merge_Temp_(new)";
        std::error_code error;
        fs::create_directories(fs::path(root), error); // a missing folder would fail every merge
        return;
    }
    const std::string output = ResolveOutputFolder(OutputFolder, UserFolder);
    OutputFolder = output;
    const naming::TNameFields fields = naming::FieldsOf(job, JobPosition);
    if (SampleLength > 0) {
        root = SampleFolder.empty() ? output : SampleFolder;
        stem = naming::SafeField(fields.Name) + "_(sample)";
        return;
    }
    root = output;
    if (OutputBeside) {
        const std::string source = fs::path(job.FilePath).parent_path().string();
        if (naming::FolderWritable(source))
            root = source;
        else
            Note = "the folder " + source + " cannot be written: the output goes into " + output;
    }
    std::string error;
    // A refused pattern does not stop the job: the default pattern fills the stem instead, and the
    // reason joins a note about the folder that may stand there already.
    if (!naming::ExpandPattern(NamePattern, fields, stem, error)) {
        Note += (Note.empty() ? "" : "; ") + std::string("the naming pattern '") + NamePattern + "' is refused (" +
                error + "): the name is " + naming::DefaultPattern;
        naming::ExpandPattern(naming::DefaultPattern, fields, stem, error);
    }
    // The source tree's shape under the output folder (an output beside its
    // source is in that shape already).
    if (KeepStructure && root == output && !job.SubFolder.empty() && naming::StaysInside(job.SubFolder))
        stem = job.SubFolder + "/" + stem;
}

// Subtitles dropped as designed, unless the job keeps them or burns one in.
void TTaskBuilder::applySubtitles(const TTree& job, TOutputOptions& options) {
    const TSubtitlePlan plan = PlanSubtitles(job, options.FileExt, FinalPass);
    options.DisableSubtitle = !plan.Keep;
    auto addExtOption = [&](const std::string& line) {
        options.ExtOptions += (options.ExtOptions.empty() ? "" : "\n") + line;
    };
    if (plan.Keep) {
        options.SubtitleCodec = plan.Codec;
        addExtOption("keepsubtitles=1");
    }
    if (!plan.Burn.empty()) addExtOption("burnsubtitles=" + plan.Burn);
    if (!plan.Note.empty()) Note += (Note.empty() ? "" : "; ") + plan.Note;
}

int TTaskBuilder::AddInput(int taskIndex, const TInputOptions& options, bool newTask) {
    if (newTask) {
        const int index = encoder_.AddTask(options.FileName, &options);
        if (index < 0) lastError_ = encoder_.LastError();
        // The job's subtitle files it keeps come along as further inputs, from the same start.
        if (index >= 0 && CurrentJob)
            for (const std::string& file : PlanSubtitles(*CurrentJob, Lower(CurrentJob->OutputExt), FinalPass).Files) {
                // Each subtitle file gets the main input's start, or its lines would be shifted
                // against a seeked picture. If one file cannot be added the whole task goes, since
                // the output would otherwise lack subtitles the job asked to keep.
                TInputOptions subtitles;
                subtitles.FileName = file;
                subtitles.StartTime = options.StartTime;
                if (!AddFurtherInput(index, subtitles)) {
                    encoder_.RemoveTask(index);
                    return -1;
                }
            }
        return index;
    }
    AddFurtherInput(taskIndex, options);
    return taskIndex;
}

bool TTaskBuilder::AddFurtherInput(int taskIndex, const TInputOptions& options) {
    if (encoder_.AddInputFile(taskIndex, options.FileName, &options)) return true;
    lastError_ = encoder_.LastError();
    return false;
}

bool TTaskBuilder::ClaimPartialOutput(const TOutputOptions& options, TRunFile& partial) {
    std::string error;
    // The sub-folders the name asks for, made inside its folder only.
    if (const auto placed = placed_.find(options.FileName); placed != placed_.end()) {
        // The stem may hold folders: for "a/b/clip" the part before the last slash, "a/b", is made
        // under Root, and a stem without a slash needs none. A name that placed_ does not know
        // skips this step.
        const std::string& stem = placed->second.Stem;
        const size_t slash = stem.rfind('/');
        if (slash != std::string::npos && !naming::MakeFolders(placed->second.Root, stem.substr(0, slash), error)) {
            lastError_ = error;
            return false;
        }
    }
    if (runfiles::CreatePartial(options.FileName, partial, error)) return true;
    lastError_ = error;
    return false;
}

std::string TTaskBuilder::NextOutputName(const std::string& name, const std::string& ext) {
    auto taken = [this](const std::string& n) { return ReservedNames.count(n) > 0; };
    const auto placed = placed_.find(name);
    // While ReservedNames holds the lost name, the search passes it by. A name that placed_ does
    // not know has no stem on record, so RechooseOutputFileName works the stem out of the name
    // itself.
    const std::string next = placed != placed_.end()
                                 ? naming::ChooseFreeName(placed->second.Root, placed->second.Stem, ext, taken)
                                 : RechooseOutputFileName(name, ext, taken);
    ReservedNames.insert(next);
    if (placed != placed_.end()) {
        const TPlacedName same = placed->second;
        // The new name inherits root and stem, so it can itself be followed by a further number.
        placed_[next] = same;
    }
    return next;
}

bool TTaskBuilder::SetOutput(int taskIndex, TOutputOptions& options, TRunFile* written) {
    // The task writes only into a file it made itself, and under a name that
    // says the file is partial until it is complete.
    TRunFile partial;
    if (!ClaimPartialOutput(options, partial)) {
        encoder_.RemoveTask(taskIndex);
        return false;
    }
    // A copy gets the partial file's path; options keeps the final name, which the records below
    // and the later publishing need.
    TOutputOptions taskOptions = options;
    taskOptions.FileName = partial.Path;
    if (!encoder_.SetOutputFile(taskIndex, partial.Path, &taskOptions)) {
        lastError_ = encoder_.LastError();
        encoder_.RemoveTask(taskIndex);
        runfiles::Remove(partial);
        return false;
    }
    if (written) *written = partial;
    // Recorded only once the output is set, so that TaskJobList gets no entry for a task that was
    // removed.
    if (!FinalPass && CurrentJob) {
        TaskJobList.push_back(std::to_string(CurrentJob->JobId));
        if (CurrentJob->IsMerge) MergeTemp.push_back(options.FileName);
    }
    return true;
}

int TTaskBuilder::AddJobTask() {
    if (!CurrentJob) {
        lastError_ = "No job to convert";
        return -1;
    }
    TTree* job = CurrentJob;
    const TInputOptions input = BuildInputOptions();
    const int index = AddInput(-1, input, true);
    if (index < 0) return -1;
    CurrentJob = job;
    TOutputOptions output;
    if (!BuildOutputOptions(output)) {
        encoder_.RemoveTask(index);
        lastError_ = "The job has no profile or is already converted";
        return -1;
    }
    // SetOutput removes the task itself when it fails, so there is nothing left to undo here.
    return SetOutput(index, output) ? index : -1;
}
