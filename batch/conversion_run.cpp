#include "conversion_run.h"

#include "job_effects.h"

#include <filesystem>
#include <system_error>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

const char* const GroupEnd = " "; // closes a merge job's group of temporary names

// The frame rate of a merge job's first part with pictures; 0 when none is known.
double commonFrameRate(const TJobNode& merge) {
    for (int c = 0; c < merge.ChildCount(); ++c) {
        const TTree& part = merge.Child(c)->Data;
        if (part.Caption == "Effect" || !part.HasVideo) continue;
        if (part.SourceFrameRate > 0 && part.SourceFrameRate <= 1000) return part.SourceFrameRate;
    }
    return 0;
}

// The muxer's write calls name themselves in the encoder's error text
// ("av_interleaved_write_frame(): No space left on device"); the user is told
// which file could not be written and why, and that the piece is gone.
std::string WriteFailureText(const std::string& error, const std::string& output) {
    for (const char* call : {"av_interleaved_write_frame(): ", "av_write_trailer(): "}) {
        const std::string prefix = call;
        if (error.compare(0, prefix.size(), prefix) == 0)
            return "could not write the output file " + output + ": " + error.substr(prefix.size()) +
                   " (the partial file was deleted)";
    }
    return error;
}

std::string DefaultOldFilmFile() {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string("data/oldfilm.dat") : (program.parent_path() / "data" / "oldfilm.dat").string();
}

} // namespace

TConversionRun::TConversionRun(TCustomEncoder& encoder, TJobList& jobs, int32_t& jobIdCounter)
    : OldFilmFile(DefaultOldFilmFile()), encoder_(encoder), jobs_(jobs), jobIdCounter_(jobIdCounter),
      builder_(encoder) {
    attach();
}

TConversionRun::~TConversionRun() {
    encoder_.ClearEvents();
    deleteTemporaries();
}

void TConversionRun::attach() {
    encoder_.OnProgress = [this](TCustomEncoder*, PProgressInfo info) { handleProgress(*info); };
    encoder_.OnPreviewBitmap = [this](TCustomEncoder*, const TPreviewInfo& info) {
        if (active_ && OnPreview) OnPreview(info);
    };
    encoder_.OnTerminate = [this](TCustomEncoder*, const TTerminateInfo& info) { handleTerminate(info); };
    encoder_.OnVideoOutputHook = [this](TCustomEncoder*, PHookInfo info) { handleVideoOutputHook(*info); };
}

void TConversionRun::handleVideoOutputHook(THookInfo& info) {
    if (info.TaskIndex < 0 || info.TaskIndex >= static_cast<int>(effects_.size()) || !info.Bitmap) return;
    if (TFrameEffects* effects = effects_[info.TaskIndex].get()) effects->Apply(*info.Bitmap);
}

TJobNode* TConversionRun::FindJob(int32_t jobId) const {
    for (int i = 0; i < jobs_.Count(); ++i) {
        TJobNode* job = jobs_.Job(i);
        if (job->Data.JobId == jobId) return job;
        for (int c = 0; c < job->ChildCount(); ++c)
            if (job->Child(c)->Data.JobId == jobId) return job->Child(c);
    }
    return nullptr;
}

void TConversionRun::setState(TJobNode* job, const char* state) {
    if (!job || job->Data.State == state) return;
    job->Data.State = state;
    if (OnJobChanged) OnJobChanged(*job);
}

void TConversionRun::resetLists() {
    deleteTemporaries();
    tasks_.clear();
    effects_.clear();
    mergeIds_.clear();
    brokenMerges_.clear();
    partSources_.clear();
    lastError_.clear();
    mergePass_ = false;
    builder_.TaskJobList.clear();
    builder_.MergeTemp.clear();
    builder_.ReservedNames.clear();
    builder_.FinalPass = false;
    builder_.JoinFlag = false;
    builder_.OutputFolder = OutputFolder;
    builder_.UserFolder = UserFolder;
    builder_.ClipAccuracy = ClipAccuracy;
    builder_.AutoDeinterlace = AutoDeinterlace;
    builder_.ProbeDecoder = ProbeDecoder;
}

int TConversionRun::addInput(int taskIndex, const TInputOptions& options, bool newTask) {
    if (!planning_) {
        if (newTask) return builder_.AddInput(taskIndex, options, true);
        return builder_.AddFurtherInput(taskIndex, options) ? taskIndex : -1;
    }
    if (newTask) {
        plan_.push_back({{options}, {}});
        return static_cast<int>(plan_.size()) - 1;
    }
    plan_[taskIndex].Inputs.push_back(options);
    return taskIndex;
}

bool TConversionRun::setOutput(int taskIndex, TOutputOptions& options) {
    if (!planning_) return builder_.SetOutput(taskIndex, options);
    plan_[taskIndex].Output = options;
    if (!builder_.FinalPass && builder_.CurrentJob && builder_.CurrentJob->IsMerge)
        builder_.MergeTemp.push_back(options.FileName);
    return true;
}

void TConversionRun::removeTask(int taskIndex) {
    if (!planning_)
        encoder_.RemoveTask(taskIndex);
    else if (taskIndex == static_cast<int>(plan_.size()) - 1)
        plan_.pop_back();
}

void TConversionRun::report(TTaskResult result) {
    result.TaskIndex = -1;
    result.Failed = true;
    if (OnTaskEnded) OnTaskEnded(result);
}

void TConversionRun::markBroken(int32_t mergeId, const std::string& part, const std::string& reason) {
    brokenMerges_.emplace(mergeId, TMissingPart{part, reason});
}

TConversionRun::TBuildResult TConversionRun::BuildTasks() {
    try {
        encoder_.ClearTasks();
    } catch (const FFmpegException& e) {
        lastError_ = e.what();
        return brBusy;
    }
    if (encoder_.TaskCount() > 0) return brBusy;
    resetLists();
    const TBuildResult result = buildFirstPass();
    // The tasks built before a failure never run: their empty files go.
    if (result != brReady) discardUnwrittenOutputs();
    return result == brReady && encoder_.TaskCount() == 0 ? brNothing : result;
}

std::vector<TConversionRun::TPlannedTask> TConversionRun::PlanTasks() {
    resetLists();
    plan_.clear();
    planning_ = true;
    if (buildFirstPass() == brReady && !builder_.MergeTemp.empty()) {
        builder_.FinalPass = true;
        builder_.JoinFlag = true;
        buildMergePass();
    }
    planning_ = false;
    builder_.MergeTemp.clear();
    builder_.FinalPass = false;
    builder_.JoinFlag = false;
    tasks_.clear();
    mergeIds_.clear();
    temporaries_.clear(); // nothing was written
    return std::move(plan_);
}

TConversionRun::TBuildResult TConversionRun::buildFirstPass() {
    // A job the build leaves out is reported as failed; a merge job that
    // lacks a part is not joined.
    auto leaveOut = [&](const TTree& source, const TTree& job, bool mergePart, const std::string& reason) {
        if (mergePart) markBroken(job.JobId, source.FilePath, reason);
        TTaskResult result;
        result.JobId = job.JobId;
        result.MergePart = mergePart;
        result.Source = source.FilePath;
        result.Error = reason;
        report(result);
    };
    // One task: the input from `source`, the output from `job`. False ends the build.
    auto addTask = [&](TTree& source, TTree& job, bool mergePart) {
        // The task's effects, taken from the job now: the hook never looks at the list.
        std::unique_ptr<TFrameEffects> effects;
        if (!planning_ && job.HasEffects) {
            effects = std::make_unique<TFrameEffects>(EffectSettingsOf(job));
            std::string reason;
            if (!effects->PrepareOldFilm(OldFilmFile, reason)) {
                lastError_ = "Can not find required files, please reinstall! (" + reason + ")";
                if (!SkipFailedJobs) return false;
                leaveOut(source, job, mergePart, lastError_);
                return true;
            }
        }
        builder_.CurrentJob = &source;
        const TInputOptions input = builder_.BuildInputOptions();
        const int index = addInput(-1, input, true);
        if (mergePart) {
            // Each part is fitted into the merge job's frame with its own picture size and shape.
            job.SourceWidth = source.SourceWidth;
            job.SourceHeight = source.SourceHeight;
            job.SourcePixelAspectNum = source.SourcePixelAspectNum;
            job.SourcePixelAspectDen = source.SourcePixelAspectDen;
        }
        builder_.CurrentJob = &job;
        if (index < 0) {
            // A source that cannot be opened (gone since it was added, say) is
            // reported and left out; the other jobs are converted. A merge
            // job that lacks a part is not joined: an output without this part
            // would pass for the whole.
            const std::string reason = builder_.LastError().empty() ? "it could not be opened" : builder_.LastError();
            leaveOut(source, job, mergePart, reason);
            return true;
        }
        TOutputOptions output;
        if (index < 0 || !builder_.BuildOutputOptions(output) || !setOutput(index, output)) {
            lastError_ = builder_.LastError().empty() ? "The output could not be set" : builder_.LastError();
            if (index >= 0 && planning_) removeTask(index);
            if (!SkipFailedJobs) return false;
            leaveOut(source, job, mergePart, lastError_);
            return true;
        }
        if (mergePart) partSources_[output.FileName] = source.FilePath;
        if (!planning_) {
            tasks_.push_back({job.JobId, source.FilePath, output.FileName, mergePart, identify(source.FilePath)});
            if (mergePart) temporaries_.push_back(output.FileName);
            if (effects_.size() <= static_cast<size_t>(index)) effects_.resize(index + 1);
            if (output.VideoOutputHook) effects_[index] = std::move(effects);
        }
        return true;
    };

    for (int i = 0; i < jobs_.Count(); ++i) {
        TJobNode* node = jobs_.Job(i);
        TTree& job = node->Data;
        if (!node->Checked || job.ProfileName == "---" || job.State == "Done") continue;
        if (job.IsMerge) {
            mergeIds_.push_back(job.JobId);
            // The parts are joined by copying their streams, so their pictures
            // must come at one rate: a job that keeps each source's rate takes
            // the first part's for all of them.
            const double ownRate = job.FrameRate;
            if (ownRate <= 0) job.FrameRate = commonFrameRate(*node);
            for (int c = 0; c < node->ChildCount(); ++c) {
                TTree& part = node->Child(c)->Data;
                if (part.Caption == "Effect") continue;
                if (!addTask(part, job, true)) {
                    job.FrameRate = ownRate;
                    return brOutputFailed;
                }
            }
            job.FrameRate = ownRate;
            builder_.MergeTemp.push_back(GroupEnd);
        } else if (!addTask(job, job, false)) {
            return brOutputFailed;
        }
    }
    builder_.CurrentJob = nullptr;
    OutputFolder = builder_.OutputFolder;
    return brReady;
}

std::vector<TConversionRun::TTaskOutput> TConversionRun::TaskOutputs() const {
    std::vector<TTaskOutput> outputs;
    outputs.reserve(tasks_.size());
    for (const TTaskRecord& task : tasks_) outputs.push_back({task.JobId, task.Output, task.MergePart});
    return outputs;
}

void TConversionRun::Start() {
    active_ = true;
    encoder_.StartTask(1);
}

void TConversionRun::Pause() { encoder_.Pause(); }

void TConversionRun::Resume() { encoder_.Resume(); }

void TConversionRun::Stop() {
    active_ = false;
    builder_.FinalPass = true;
    encoder_.Stop(true);
}

void TConversionRun::Close() {
    active_ = false;
    effects_.clear(); // closes the tasks' overlay videos
    discardUnwrittenOutputs();
    for (int i = 0; i < jobs_.Count(); ++i) {
        TJobNode* job = jobs_.Job(i);
        if (job->Data.State == "Converting" || job->Data.State == "Waiting") setState(job, "Ready");
    }
    deleteTemporaries();
    builder_.MergeTemp.clear();
    mergeIds_.clear();
    brokenMerges_.clear();
    partSources_.clear();
    builder_.FinalPass = false;
    builder_.JoinFlag = false;
    mergePass_ = false;
}

void TConversionRun::deleteTemporaries() {
    for (const std::string& name : temporaries_) {
        std::error_code error;
        fs::remove(fs::path(name), error);
    }
    temporaries_.clear();
}

TConversionRun::TSourceIdentity TConversionRun::identify(const std::string& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
    return {true, static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
            static_cast<int64_t>(info.st_size)};
}

std::string TConversionRun::sourceChange(const TTaskRecord& task) {
    if (!task.SourceFile.Known) return {};
    const TSourceIdentity now = identify(task.Source);
    // Deleted or replaced: the task read on in the file it had opened.
    if (!now.Known || now.Device != task.SourceFile.Device || now.Inode != task.SourceFile.Inode) return {};
    if (now.Size >= task.SourceFile.Size) return {};
    return "the source file was cut short while it was converted";
}

void TConversionRun::discardOutput(const TTaskRecord& task, bool failed) {
    if (task.Output.empty() || task.Finished) return;
    const fs::path output(task.Output);
    std::error_code error;
    if (!failed && !(fs::is_regular_file(output, error) && fs::file_size(output, error) == 0 && !error)) return;
    fs::remove(output, error);
}

void TConversionRun::discardUnwrittenOutputs() {
    for (const TTaskRecord& task : tasks_) discardOutput(task, false);
}

void TConversionRun::handleProgress(const TProgressInfo& info) {
    if (!active_ || info.TaskIndex < 0 || info.TaskIndex >= static_cast<int>(tasks_.size())) return;
    const TTaskRecord& task = tasks_[info.TaskIndex];
    setState(FindJob(task.JobId), "Converting");
    if (!OnProgress) return;
    TRunProgress progress;
    progress.TaskIndex = info.TaskIndex;
    progress.TaskCount = static_cast<int>(tasks_.size());
    progress.JobId = task.JobId;
    progress.MergePass = mergePass_;
    progress.CurrentDuration = info.CurrentDuration;
    progress.TotalDuration = info.TotalDuration;
    OnProgress(progress);
}

void TConversionRun::handleTerminate(const TTerminateInfo& info) {
    if (!active_) return;
    if (info.TaskIndex < 0) {
        if (!mergePass_ && !builder_.MergeTemp.empty() && !builder_.FinalPass) {
            if (ScheduleMergePass)
                ScheduleMergePass([this] { startMergePass(); });
            else
                startMergePass();
            return;
        }
        finish(true);
        return;
    }
    if (info.TaskIndex >= static_cast<int>(tasks_.size())) return;
    TTaskRecord& task = tasks_[info.TaskIndex];
    TTaskResult result;
    result.TaskIndex = info.TaskIndex;
    result.JobId = task.JobId;
    result.MergePass = mergePass_;
    result.MergePart = task.MergePart;
    result.Source = task.Source;
    result.OutputFile = task.Output;
    result.Finished = info.Finished;
    result.Failed = info.Exception;
    result.Error = info.ExceptionMsg;
    // A source cut short while its task ran ends the input early: the output
    // would pass for the whole file.
    if (const std::string change = sourceChange(task); !change.empty() && (info.Finished || info.Exception)) {
        result.Finished = false;
        result.Failed = true;
        result.Error = result.Error.empty() ? change : result.Error + " (" + change + ")";
    }
    task.Finished = result.Finished;
    if (!result.Finished) discardOutput(task, result.Failed);
    if (result.Failed) result.Error = WriteFailureText(result.Error, task.Output);
    if (result.Finished) {
        lastOutputFile_ = task.Output;
        TJobNode* job = FindJob(task.JobId);
        const bool waiting = job && job->Data.IsMerge && !builder_.FinalPass;
        setState(job, waiting ? "Waiting" : "Done");
    } else if (task.MergePart) {
        // A merge job with a part missing is not joined: its output would lack that part.
        markBroken(task.JobId, task.Source, result.Error.empty() ? "it could not be converted" : result.Error);
    }
    if (OnTaskEnded) OnTaskEnded(result);
}

void TConversionRun::finish(bool completed) {
    active_ = false;
    if (OnFinished) OnFinished(completed);
}

void TConversionRun::startMergePass() {
    if (!active_ || mergePass_) return;
    try {
        encoder_.ClearTasks();
    } catch (const FFmpegException&) {
        return;
    }
    mergePass_ = true;
    builder_.FinalPass = true;
    builder_.JoinFlag = true;
    tasks_.clear();
    effects_.clear(); // the joining tasks copy streams: no hook
    if (!buildMergePass()) {
        if (OnMergeError) OnMergeError(lastError_);
        finish(false);
        return;
    }
    if (encoder_.TaskCount() == 0) {
        finish(true);
        return;
    }
    encoder_.SetPreviewBitmap(false);
    encoder_.StartTask(1);
}

bool TConversionRun::buildMergePass() {
    TTree scratch;
    int taskIndex = -1;
    size_t group = 0;
    for (const std::string& entry : builder_.MergeTemp) {
        const int32_t mergeId = group < mergeIds_.size() ? mergeIds_[group] : 0;
        if (entry != GroupEnd) {
            // A group that lacks a part already gets no joining task.
            if (brokenMerges_.count(mergeId)) continue;
            scratch.JobId = jobIdCounter_++;
            scratch.FilePath = entry;
            scratch.OutputName = entry;
            builder_.CurrentJob = &scratch;
            const TInputOptions input = builder_.BuildInputOptions();
            const bool newTask = taskIndex < 0;
            const int added = addInput(taskIndex, input, newTask);
            if (added < 0) {
                // A converted part that cannot be read: the group is not joined.
                const auto source = partSources_.find(entry);
                markBroken(mergeId, source != partSources_.end() ? source->second : entry,
                           "its converted file could not be opened: " + builder_.LastError());
                if (taskIndex >= 0) removeTask(taskIndex);
                taskIndex = -1;
                continue;
            }
            taskIndex = added;
            continue;
        }
        ++group;
        TJobNode* node = FindJob(mergeId);
        const auto broken = brokenMerges_.find(mergeId);
        if (!node || broken != brokenMerges_.end() || taskIndex < 0) {
            if (taskIndex >= 0) removeTask(taskIndex);
            taskIndex = -1;
            if (!node) continue;
            TTaskResult result;
            result.JobId = mergeId;
            result.MergePass = true;
            result.Source = node->Data.FilePath;
            if (broken != brokenMerges_.end()) {
                result.MissingPart = broken->second.Source;
                result.Error = "not merged: the part " + broken->second.Source + " is missing (" +
                               broken->second.Reason + ")";
            } else {
                result.Error = "not merged: it has no files";
            }
            report(result);
            continue;
        }
        // The joining task's output: the merge job's settings, the streams copied.
        const TTree& merge = node->Data;
        scratch.FilePath = merge.FilePath;
        scratch.OutputName = merge.OutputName;
        scratch.OutputExt = merge.OutputExt;
        scratch.Width = merge.Width;
        scratch.Height = merge.Height;
        scratch.VideoBitrate = merge.VideoBitrate;
        scratch.FrameRate = merge.FrameRate;
        scratch.SampleRate = merge.SampleRate;
        scratch.AudioBitrate = merge.AudioBitrate;
        scratch.Channels = merge.Channels;
        scratch.Interpolation = merge.Interpolation;
        scratch.ResizeStyle = merge.ResizeStyle;
        scratch.Zoom = merge.Zoom;
        scratch.Norm = merge.Norm;
        scratch.Volume = merge.Volume;
        scratch.ProfileCode = merge.ProfileCode;
        scratch.Formate = merge.Formate;
        scratch.ProfileName = merge.ProfileName;
        scratch.State = "Ready";
        scratch.Aspect = "1";
        scratch.IsMerge = false;
        scratch.HasEffects = false;
        scratch.HasClip = false;
        scratch.HasCrop = false;
        scratch.VideoEncoder = "copy";
        scratch.AudioEncoder = "copy";
        builder_.CurrentJob = &scratch;
        TOutputOptions output;
        const bool built = builder_.BuildOutputOptions(output) && setOutput(taskIndex, output);
        if (!built) {
            builder_.CurrentJob = nullptr;
            lastError_ = builder_.LastError();
            return false;
        }
        if (!planning_) tasks_.push_back({mergeId, merge.FilePath, output.FileName, false, {}});
        taskIndex = -1;
    }
    builder_.CurrentJob = nullptr;
    return true;
}
