#include "conversion_run.h"

#include "job_effects.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

const char* const GroupEnd = " "; // closes a merge job's group of temporary names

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
    if (!planning_) return builder_.AddInput(taskIndex, options, newTask);
    if (newTask) {
        plan_.push_back({{options}, {}});
        return static_cast<int>(plan_.size()) - 1;
    }
    plan_[taskIndex].Inputs.push_back(options);
    return taskIndex;
}

bool TConversionRun::setOutput(int taskIndex, const TOutputOptions& options) {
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

void TConversionRun::reportUnbuilt(int32_t jobId, const std::string& source, const std::string& reason,
                                   bool mergePass) {
    if (!OnTaskEnded) return;
    TTaskResult result;
    result.TaskIndex = -1;
    result.JobId = jobId;
    result.MergePass = mergePass;
    result.Source = source;
    result.Failed = true;
    result.Error = reason;
    OnTaskEnded(result);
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
                reportUnbuilt(job.JobId, source.FilePath, lastError_, false);
                return true;
            }
        }
        builder_.CurrentJob = &source;
        const TInputOptions input = builder_.BuildInputOptions();
        const int index = addInput(-1, input, true);
        if (mergePart) {
            // Each part is fitted into the merge job's frame with its own picture size.
            job.SourceWidth = source.SourceWidth;
            job.SourceHeight = source.SourceHeight;
        }
        builder_.CurrentJob = &job;
        // A part whose task could not be created is left out of its group.
        if (index < 0 && mergePart) return true;
        TOutputOptions output;
        if (index < 0 || !builder_.BuildOutputOptions(output) || !setOutput(index, output)) {
            lastError_ = builder_.LastError().empty() ? "The output could not be set" : builder_.LastError();
            if (index >= 0 && planning_) removeTask(index);
            if (!SkipFailedJobs) return false;
            reportUnbuilt(job.JobId, source.FilePath, lastError_, false);
            return true;
        }
        if (!planning_) {
            tasks_.push_back({job.JobId, source.FilePath, output.FileName, mergePart});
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
            for (int c = 0; c < node->ChildCount(); ++c) {
                TTree& part = node->Child(c)->Data;
                if (part.Caption == "Effect") continue;
                if (!addTask(part, job, true)) return brOutputFailed;
            }
            builder_.MergeTemp.push_back(GroupEnd);
        } else if (!addTask(job, job, false)) {
            return brOutputFailed;
        }
    }
    builder_.CurrentJob = nullptr;
    OutputFolder = builder_.OutputFolder;
    return brReady;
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
    for (int i = 0; i < jobs_.Count(); ++i) {
        TJobNode* job = jobs_.Job(i);
        if (job->Data.State == "Converting" || job->Data.State == "Waiting") setState(job, "Ready");
    }
    deleteTemporaries();
    builder_.MergeTemp.clear();
    mergeIds_.clear();
    brokenMerges_.clear();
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
    const TTaskRecord& task = tasks_[info.TaskIndex];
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
    if (info.Finished) {
        lastOutputFile_ = task.Output;
        TJobNode* job = FindJob(task.JobId);
        const bool waiting = job && job->Data.IsMerge && !builder_.FinalPass;
        setState(job, waiting ? "Waiting" : "Done");
    } else if (task.MergePart) {
        // A merge job with a part missing is not joined: its output would lack that part.
        brokenMerges_.insert(task.JobId);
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
    bool newTask = true;
    int taskIndex = -1;
    size_t group = 0;
    for (const std::string& entry : builder_.MergeTemp) {
        if (entry != GroupEnd) {
            scratch.JobId = jobIdCounter_++;
            scratch.FilePath = entry;
            scratch.OutputName = entry;
            builder_.CurrentJob = &scratch;
            const TInputOptions input = builder_.BuildInputOptions();
            if (newTask) {
                taskIndex = addInput(-1, input, true);
                // A first file that cannot be opened leaves the next one to start the task.
                newTask = taskIndex < 0;
            } else {
                // A file that cannot be added is left out of the join.
                addInput(taskIndex, input, false);
            }
            continue;
        }
        const int32_t mergeId = group < mergeIds_.size() ? mergeIds_[group] : 0;
        ++group;
        TJobNode* node = FindJob(mergeId);
        const bool broken = brokenMerges_.count(mergeId) > 0;
        if (!node || broken || taskIndex < 0) {
            if (taskIndex >= 0) removeTask(taskIndex);
            if (node)
                reportUnbuilt(mergeId, node->Data.FilePath,
                              broken ? "not merged: a part could not be converted"
                                     : "not merged: no converted part could be opened",
                              true);
            newTask = true;
            taskIndex = -1;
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
        if (!planning_) tasks_.push_back({mergeId, merge.FilePath, output.FileName, false});
        newTask = true;
        taskIndex = -1;
    }
    builder_.CurrentJob = nullptr;
    return true;
}
