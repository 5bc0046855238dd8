/*
 * Turns the checked jobs into encoder tasks, runs them in stages and translates the encoder's
 * events into progress, published outputs and job states. BuildTasks fills the encoder and tasks_,
 * Start runs the first stage, and the end of a stage leads to the passes toward a target size,
 * then to the joining of merge jobs, then to OnFinished. tasks_, effects_ and percents_ are looked
 * up by the encoder's task index, so a new stage clears and refills them together with the
 * encoder. PlanTasks sends the same building code into plan_ instead of the encoder. Close ends a
 * run by deleting what was not published and the temporary files.
 */
#include "batch/conversion_run.h"

#include "batch/merge_copy.h"
#include "batch/run_display.h"
#include "batch/sample_range.h"
#include "batch/task_rules.h"
#include "effects/job_effects.h"
#include "engine/ff_log.h"
#include "engine/program_files.h"
#include "profiles/target_size.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// The n-th of these in MergeTemp belongs to the n-th id in mergeIds_, so the two lists must be
// filled in step.
const char* const GroupEnd = " "; // closes a merge job's group of temporary names

// The frame rate of a merge job's first part with pictures; 0 when none is known.
double commonFrameRate(const TJobNode& merge) {
    for (int c = 0; c < merge.ChildCount(); ++c) {
        const TTree& part = merge.Child(c)->Data;
        if (part.Caption == "Effect" || !part.HasVideo) continue;
        // A rate of zero or above 1000 is passed over and the next part is asked.
        if (part.SourceFrameRate > 0 && part.SourceFrameRate <= 1000) return part.SourceFrameRate;
    }
    return 0;
}

// The muxer's write calls name themselves in the encoder's error text
// ("av_interleaved_write_frame(): No space left on device"); the user is told
// which file could not be written and why, and that the piece is gone.
std::string WriteFailureText(const std::string& error, const std::string& output) {
    // A call's name counts only at the very start of the text; other errors pass unchanged. The
    // closing words about the deleted file hold because handleTerminate calls discardOutput before
    // it asks for this text.
    for (const char* call : {"av_interleaved_write_frame(): ", "av_write_trailer(): "}) {
        const std::string prefix = call;
        if (error.compare(0, prefix.size(), prefix) == 0)
            return "could not write the output file " + output + ": " + error.substr(prefix.size()) +
                   " (the partial file was deleted)";
    }
    return error;
}

// The statistics files a two-pass encode with this log prefix writes: the
// engine's per-stream logs and x264's own file with its side files.
std::vector<std::string> PassLogFiles(const std::string& prefix) {
    // These are candidates, not files known to exist: the prefix "/m/TwoPass_7" gives
    // "/m/TwoPass_7-0.log" to "/m/TwoPass_7-3.log" and four names that start with
    // "/m/TwoPass_7-x264.log". recordPassLogs keeps those it can identify.
    std::vector<std::string> files;
    for (int stream = 0; stream < 4; ++stream) files.push_back(prefix + "-" + std::to_string(stream) + ".log");
    for (const char* suffix : {"", ".mbtree", ".temp", ".mbtree.temp"}) files.push_back(prefix + "-x264.log" + suffix);
    return files;
}

// The line feed goes in only between two texts, so empty options do not start with a blank line.
std::string AddLines(const std::string& text, const std::string& lines) {
    return text.empty() ? lines : text + "\n" + lines;
}

// The joined output's settings: the merge job's, without its edits (the
// parts carry them).
void JoinRecord(const TTree& merge, TTree& scratch) {
    // buildMergePass uses one scratch record for all its groups, so whatever a group needs has to
    // be set here or right after the call; a field left out would keep its earlier value.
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
    scratch.IsMerge = false;
    // buildCopyJoin sets this flag back to the merge job's own value afterwards, because there it
    // takes part in deciding whether copying will do.
    scratch.HasEffects = false;
    scratch.HasClip = false;
    scratch.HasCrop = false;
}

std::string DefaultOldFilmFile() { return DataFolderFor(ExecutableFolder()) + "/data/oldfilm.dat"; }

} // namespace

// The encoder and the session are kept by reference and must outlive the run, whose destructor
// still calls the encoder.
TConversionRun::TConversionRun(TCustomEncoder& encoder, TJobSession& session)
    : OldFilmFile(DefaultOldFilmFile()), encoder_(encoder), session_(session), builder_(encoder) {
    builder_.Profiles = &session_.Profiles();
    attach();
}

TConversionRun::~TConversionRun() {
    // The events go first: their handlers hold `this` and must not be called while the members are
    // taken down.
    encoder_.ClearEvents();
    discardPartials();
    deleteTemporaries();
}

// The handlers stay attached from construction to destruction. What arrives while no run is active
// is dropped through active_, here for previews and inside the handlers for progress and task
// ends.
void TConversionRun::attach() {
    encoder_.OnProgress = [this](TCustomEncoder*, PProgressInfo info) { handleProgress(*info); };
    encoder_.OnPreviewBitmap = [this](TCustomEncoder*, const TPreviewInfo& info) {
        if (active_ && OnPreview) OnPreview(info);
    };
    encoder_.OnTerminate = [this](TCustomEncoder*, const TTerminateInfo& info) { handleTerminate(info); };
    encoder_.OnVideoOutputHook = [this](TCustomEncoder*, PHookInfo info) { handleVideoOutputHook(*info); };
}

void TConversionRun::handleVideoOutputHook(THookInfo& info) {
    // effects_ can be shorter than the task list and can hold empty entries, since a place is
    // filled only for a task with effects.
    if (info.TaskIndex < 0 || info.TaskIndex >= static_cast<int>(effects_.size()) || !info.Bitmap) return;
    if (TFrameEffects* effects = effects_[info.TaskIndex].get()) effects->Apply(*info.Bitmap);
}

TJobNode* TConversionRun::FindJob(int32_t jobId) const { return session_.FindJob(jobId); }

void TConversionRun::setState(TJobNode* job, const char* state) {
    // A sample run is no conversion of the job, so these state changes are skipped while
    // SampleLength is positive.
    if (SampleLength <= 0) session_.SetState(job, state);
}

// Temporary files are deleted before anything else is reset. The builder gets its settings copied
// here, so a change to them takes effect with the next BuildTasks or PlanTasks.
void TConversionRun::resetLists() {
    deleteTemporaries();
    tasks_.clear();
    effects_.clear();
    pendingPasses_.clear();
    unitsDone_ = unitsTotal_ = 0;
    percents_.clear();
    running_.clear();
    mergeIds_.clear();
    brokenMerges_.clear();
    partSources_.clear();
    lastError_.clear();
    mergePass_ = false;
    builder_.TaskJobList.clear();
    builder_.MergeTemp.clear();
    builder_.ForgetNames();
    builder_.FinalPass = false;
    builder_.JoinFlag = false;
    builder_.OutputFolder = OutputFolder;
    builder_.UserFolder = UserFolder;
    builder_.ClipAccuracy = ClipAccuracy;
    builder_.AutoDeinterlace = AutoDeinterlace;
    builder_.ProbeDecoder = ProbeDecoder;
    builder_.NamePattern = NamePattern;
    builder_.KeepStructure = KeepStructure;
    builder_.OutputBeside = OutputBeside;
    // Has to be set again for each build, because sampleRange replaces the builder's length with
    // that of a single job.
    builder_.SampleLength = SampleLength;
    builder_.SampleFolder = SampleFolder;
}

// Returns the index of the task that took the input, or -1 when it could not be opened. In a dry
// run the index is a position in plan_ and no file is opened here, so that way does not fail.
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

bool TConversionRun::setOutput(int taskIndex, TOutputOptions& options, TRunFile* partial) {
    if (!planning_) return builder_.SetOutput(taskIndex, options, partial);
    plan_[taskIndex].Output = options;
    // A dry run skips the builder's SetOutput, so a converted part's name is put on the list here
    // for buildMergePass to find. A direct join does not get in, as its scratch record has IsMerge
    // off.
    if (!builder_.FinalPass && builder_.CurrentJob && builder_.CurrentJob->IsMerge)
        builder_.MergeTemp.push_back(options.FileName);
    return true;
}

// In a dry run just the last task can be taken back; erasing one from the middle would shift the
// indexes of those behind it.
void TConversionRun::removeTask(int taskIndex) {
    if (!planning_)
        encoder_.RemoveTask(taskIndex);
    else if (taskIndex == static_cast<int>(plan_.size()) - 1)
        plan_.pop_back();
}

bool TConversionRun::converts(const TJobNode& node) const {
    // A sample of one chosen job ignores the check marks, but a job whose profile is "---" still
    // has nothing to convert with.
    if (SampleLength > 0 && SampleJobId != -1) return node.Data.JobId == SampleJobId && node.Data.ProfileName != "---";
    return node.Checked && TJobSession::IsConvertible(node);
}

// Must run before the input options are built, since the builder takes the range from these two
// fields. The run's own SampleLength keeps the length that was asked for.
void TConversionRun::sampleRange(const TTree& job) {
    const sample::TRange range = sample::RangeOf(job, SampleLength);
    builder_.SampleStart = range.Start;
    builder_.SampleLength = range.Length;
}

// The sample gets the bitrate planned for the whole job, in a single pass. When no plan is
// possible, the rate already in `output` stays.
void TConversionRun::sampleTargetRate(const TTree& job, TOutputOptions& output) const {
    const targetsize::TPlan plan = targetsize::PlanFor(job, job.TargetSize);
    if (plan.Possible) output.VideoBitrate = static_cast<int>(std::min<int64_t>(plan.VideoBitrate, INT32_MAX));
}

void TConversionRun::note(const std::string& source, const std::string& text, TLogLevel level) {
    FFLogFmt(nullptr, level, "%s: %s", source.c_str(), text.c_str());
    if (OnNote) OnNote(source, text);
}

// Reports a job for which no encoder task ran, hence the index -1. A dry run leaves the session's
// record alone but still tells the listener.
void TConversionRun::report(TTaskResult result) {
    result.TaskIndex = -1;
    result.Failed = true;
    if (!planning_) session_.SetFailed(FindJob(result.JobId), result.Error);
    if (OnTaskEnded) OnTaskEnded(result);
}

void TConversionRun::leaveOut(const TTree& source, const TTree& job, bool mergePart, const std::string& reason) {
    // Marking the merge job keeps buildMergePass from joining the parts that remain.
    if (mergePart) markBroken(job.JobId, source.FilePath, reason);
    TTaskResult result;
    result.JobId = job.JobId;
    result.MergePart = mergePart;
    result.Source = source.FilePath;
    result.Error = reason;
    report(result);
}

void TConversionRun::markBroken(int32_t mergeId, const std::string& part, const std::string& reason) {
    // emplace keeps the first entry, so a merge job that lacks several parts is reported with the
    // first one found.
    brokenMerges_.emplace(mergeId, TMissingPart{part, reason});
}

TConversionRun::TBuildResult TConversionRun::BuildTasks() {
    try {
        // The encoder throws here while it cannot be cleared. Both checks come before resetLists,
        // so that a refused build leaves the lists of the current run untouched.
        encoder_.ClearTasks();
    } catch (const FFmpegException& e) {
        lastError_ = e.what();
        return brBusy;
    }
    if (encoder_.TaskCount() > 0) return brBusy;
    resetLists();
    const TBuildResult result = buildFirstPass();
    // The tasks built before a failure never run: their partial files go.
    if (result != brReady)
        discardPartials();
    else
        filesChanged(true);
    // A build can succeed without a single task, when no job is checked or all of them were left
    // out; the caller then learns that there is nothing to start.
    return result == brReady && encoder_.TaskCount() == 0 ? brNothing : result;
}

// Both passes are built in a row, since nothing has to be converted before the joining tasks can
// be described. The flags and lists touched on the way are put back at the end.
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
        // Effects are prepared for real tasks only; a dry run gets by without them and does not
        // need the old-film file.
        if (!planning_ && job.HasEffects) {
            effects = std::make_unique<TFrameEffects>(EffectSettingsOf(job));
            std::string reason;
            if (!effects->PrepareOldFilm(OldFilmFile, reason)) {
                lastError_ = "Can not find required files, please reinstall! (" + reason + ")";
                // The same choice is made for each kind of failure here: without SkipFailedJobs
                // the whole build ends, with it the job is reported and the build goes on.
                if (!SkipFailedJobs) return false;
                leaveOut(source, job, mergePart, lastError_);
                return true;
            }
        }
        if (SampleLength > 0) sampleRange(job);
        // The builder works on CurrentJob, so it points to the source while the input is built and
        // to the job for the output. The two differ for a part of a merge job.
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
        TTaskRecord record;
        record.JobId = job.JobId;
        record.Source = source.FilePath;
        record.MergePart = mergePart;
        bool built = index >= 0 && builder_.BuildOutputOptions(output);
        if (built && !builder_.Note.empty()) note(source.FilePath, builder_.Note);
        std::string targetError;
        // Two passes are for whole jobs alone. A sample with a target size gets the planned rate,
        // and a part of a merge job is built without regard to the target size.
        if (built && !mergePart && job.TargetSize > 0 && SampleLength > 0) {
            sampleTargetRate(job, output);
        } else if (built && !mergePart && job.TargetSize > 0 && !prepareTargetPasses(job, input, output, record)) {
            built = false;
            targetError = lastError_;
        }
        if (!built || !setOutput(index, output, &record.Partial)) {
            // The most exact reason wins: the target size's message, then the builder's, then a
            // general one.
            lastError_ = !targetError.empty()           ? targetError
                         : builder_.LastError().empty() ? "The output could not be set"
                                                        : builder_.LastError();
            if (index >= 0 && planning_) removeTask(index);
            // prepareTargetPasses may already have claimed the second pass's file. This record is
            // not in tasks_ yet, so discardPartials would miss it.
            if (record.Pass == 1 && !planning_) discardOutput(record);
            if (!SkipFailedJobs) return false;
            leaveOut(source, job, mergePart, lastError_);
            return true;
        }
        // Leads from a converted part back to its source, so that a failed join can name the file
        // the user knows.
        if (mergePart) partSources_[output.FileName] = source.FilePath;
        record.Output = output.FileName;
        record.OutputExt = output.FileExt;
        if (planning_ && record.Pass == 1) {
            // The dry run shows the second pass too.
            const int second = addInput(-1, input, true);
            setOutput(second, record.FinalOutput);
        }
        if (!planning_) {
            // The source's size and identity before the run; sourceChange compares them when the
            // task ends.
            record.SourceFile = identify(source.FilePath);
            tasks_.push_back(record);
            // Grows to the task's index and may leave empty places for tasks without effects.
            // Where the output has no hook, nothing would call the effects and they are dropped.
            if (effects_.size() <= static_cast<size_t>(index)) effects_.resize(index + 1);
            if (output.VideoOutputHook) effects_[index] = std::move(effects);
        }
        return true;
    };

    bool stopBuild = false;
    const TJobList& jobs = session_.Jobs();
    for (int i = 0; i < jobs.Count(); ++i) {
        TJobNode* node = jobs.Job(i);
        TTree& job = node->Data;
        // Counts every job in the list, checked or not: the third job is number 3 even when the
        // first two are skipped.
        builder_.JobPosition = i + 1;
        if (!converts(*node)) continue;
        if (job.IsMerge && SampleLength > 0) {
            leaveOut(job, job, false, "a merge job has no sample");
        } else if (job.IsMerge && job.CopyIfPossible && joinsByCopy(*node, stopBuild)) {
            if (stopBuild) return brOutputFailed;
        } else if (job.IsMerge) {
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
                    // `job` is the session's own record and had the rate only on loan, so it is
                    // put back on this way out as well.
                    job.FrameRate = ownRate;
                    return brOutputFailed;
                }
            }
            job.FrameRate = ownRate;
            // Added even when all parts were left out, because mergeIds_ already has an entry for
            // this group.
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
    for (const std::vector<TTaskRecord>* list : {&tasks_, &pendingPasses_})
        for (const TTaskRecord& task : *list) {
            // Once an output is published its file is no longer listed as partial, so RunFiles
            // does not count it among the files to be deleted.
            outputs.push_back({task.JobId, task.Output, task.MergePart, task.Published ? TRunFile() : task.Partial});
            // The file claimed for a second pass is an entry of its own while the first pass still
            // has the task.
            if (task.FinalPartial.Known())
                outputs.push_back({task.JobId, task.FinalOutput.FileName, false, task.FinalPartial});
        }
    return outputs;
}

std::string TConversionRun::TaskOutputName(int taskIndex) const {
    if (taskIndex < 0 || taskIndex >= static_cast<int>(tasks_.size())) return {};
    const TTaskRecord& task = tasks_[taskIndex];
    if (task.Pass == 0) return task.Output;
    // Both passes toward a target size are named after the output they make
    // (the first one's own file is a throw-away in the Merge folder).
    const fs::path output(task.Pass == 1 ? task.FinalOutput.FileName : task.Output);
    // "/v/a.mp4" becomes "/v/a (pass 2).mp4" in the second pass.
    const fs::path shown = output.parent_path() / (output.stem().string() + " (pass " + std::to_string(task.Pass) +
                                                   ")" + output.extension().string());
    return shown.string();
}

// Splits one output in two: `output` becomes the first pass and record.FinalOutput the second. The
// copy has to be taken after the bitrate is set and before either gets its pass options, so that
// both encode at the same rate.
bool TConversionRun::prepareTargetPasses(const TTree& job, const TInputOptions& input, TOutputOptions& output,
                                         TTaskRecord& record) {
    const targetsize::TPlan plan = targetsize::PlanFor(job, job.TargetSize);
    if (!plan.Possible) {
        lastError_ = plan.Message;
        return false;
    }
    // The statistics and the first pass's throw-away output live in the Merge folder.
    const std::string folder = taskrules::WithTrailingSeparator(UserFolder) + "Merge";
    std::error_code error;
    fs::create_directories(fs::path(folder), error);
    // Both passes must name the same statistics, and the job's id keeps those of different jobs
    // apart.
    const std::string prefix = folder + "/TwoPass_" + std::to_string(job.JobId);
    record.PassLogPrefix = prefix;
    std::string passLines = "passlogfile=" + prefix;
    // x264 keeps its statistics in a file of its own, named by "stats".
    if (output.VideoCodec == "libx264") passLines += "\nstats=" + prefix + "-x264.log";
    output.VideoBitrate = static_cast<int>(std::min<int64_t>(plan.VideoBitrate, INT32_MAX));
    record.Pass = 1;
    record.Input = input;
    record.TargetSize = job.TargetSize;
    record.DurationUs = plan.DurationUs;
    record.OtherBytes = plan.OtherBytes;
    record.FinalOutput = output;
    // The second pass writes the output: its partial file is made now, as
    // every task's is, and recorded with the run's files.
    if (!planning_ && !builder_.ClaimPartialOutput(record.FinalOutput, record.FinalPartial)) {
        lastError_ = builder_.LastError();
        // With the pass back at 0 the caller does not take the record for a prepared first pass.
        record.Pass = 0;
        record.FinalOutput = TOutputOptions();
        return false;
    }
    record.FinalOutput.ExtOptions = AddLines(output.ExtOptions, "pass=2\n" + passLines);
    output.ExtOptions = AddLines(output.ExtOptions, "pass=1\n" + passLines);
    // Named after the output it prepares: the progress shows this name.
    output.FileName =
        folder + "/" + fs::path(record.FinalOutput.FileName).stem().string() + " (pass 1)" + output.FileExt;
    return true;
}

void TConversionRun::Start() {
    active_ = true;
    started_ = std::chrono::steady_clock::now();
    paused_ = {};
    pausing_ = false;
    remaining_ = -1;
    // Every task of this pass weighs one share; a first pass brings its second.
    unitsDone_ = 0;
    // One ordinary job and one with a target size make two tasks but three shares, since the
    // second pass is counted from the start.
    unitsTotal_ = static_cast<int>(tasks_.size());
    for (const TTaskRecord& task : tasks_)
        if (task.Pass == 1) ++unitsTotal_;
    startStage();
}

void TConversionRun::startStage() {
    // Sized from tasks_, so the stage's tasks must be complete before this call.
    percents_.assign(tasks_.size(), 0);
    running_.clear();
    encoder_.StartTask(std::max(1, Parallel));
}

void TConversionRun::taskProgress(int taskIndex, int percent) {
    if (taskIndex < 0 || taskIndex >= static_cast<int>(percents_.size())) return;
    // A task's reports may step back a little (its streams' times are not
    // written in order); its share of the total never does.
    percents_[taskIndex] = std::max(percents_[taskIndex], std::clamp(percent, 0, 100));
}

int TConversionRun::totalPercent() const {
    if (unitsTotal_ <= 0) return 0;
    // With three shares, none done in earlier stages and two tasks at 100 and 40 percent, the
    // total is 140 / 3, shown as 47. A tie such as 12.5 becomes 12.
    double shares = 100.0 * unitsDone_;
    for (int percent : percents_) shares += percent;
    // Ties go to the even number, as the designed single-task total does.
    return std::clamp(static_cast<int>(std::nearbyint(shares / unitsTotal_)), 0, 100);
}

void TConversionRun::Pause() {
    // A second Pause without a Resume keeps the first moment, so no paused time is lost.
    if (!pausing_) pausedAt_ = std::chrono::steady_clock::now();
    pausing_ = true;
    encoder_.Pause();
}

void TConversionRun::Resume() {
    if (pausing_) paused_ += std::chrono::steady_clock::now() - pausedAt_;
    pausing_ = false;
    encoder_.Resume();
}

// The clock stands still during a pause. Paused at 10 s and resumed at 15 s, a run shows 15 s
// elapsed when 20 s have gone by.
int64_t TConversionRun::elapsed() const {
    const auto end = pausing_ ? pausedAt_ : std::chrono::steady_clock::now();
    return std::chrono::duration_cast<std::chrono::microseconds>(end - started_ - paused_).count();
}

void TConversionRun::Stop() {
    // Cleared before the encoder is stopped, so that the events this brings are ignored and
    // nothing more is published or started. Close does the cleaning up.
    active_ = false;
    builder_.FinalPass = true;
    encoder_.Stop(true);
}

void TConversionRun::Close() {
    active_ = false;
    effects_.clear(); // closes the tasks' overlay videos
    // Walks through pendingPasses_ too, so that list may be emptied only afterwards. Published
    // outputs stay.
    discardPartials();
    pendingPasses_.clear();
    const TJobList& jobs = session_.Jobs();
    for (int i = 0; i < jobs.Count(); ++i) {
        TJobNode* job = jobs.Job(i);
        // Jobs that had ended keep their result; those caught midway, and merge jobs still waiting
        // for their join, become ready again.
        if (job->Data.State == "Converting" || job->Data.State == "Waiting") setState(job, "Ready");
    }
    deleteTemporaries();
    filesChanged(false);
    builder_.MergeTemp.clear();
    mergeIds_.clear();
    brokenMerges_.clear();
    partSources_.clear();
    builder_.FinalPass = false;
    builder_.JoinFlag = false;
    mergePass_ = false;
}

void TConversionRun::deleteTemporaries() {
    for (const TRunFile& file : temporaries_) runfiles::Remove(file);
    temporaries_.clear();
}

void TConversionRun::filesChanged(bool made) {
    if (OnRunFilesChanged) OnRunFilesChanged(made);
}

// Lists what a run that died now would leave behind: the temporary files and each partial file not
// yet published.
std::vector<TRunFile> TConversionRun::RunFiles() const {
    std::vector<TRunFile> files = temporaries_;
    for (const TTaskOutput& task : TaskOutputs())
        if (task.Partial.Known()) files.push_back(task.Partial);
    return files;
}

// Only a regular file gets an identity. For anything else Known stays false, and sourceChange then
// makes no claim about it.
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
    // Only shrinking counts: from 1000 bytes to 900 the task is failed, while a file that stayed
    // equal or grew passes.
    if (now.Size >= task.SourceFile.Size) return {};
    return "the source file was cut short while it was converted";
}

// A published output is a finished file and stays. FinalPartial goes in either case, as it is set
// only while a second pass is still to come.
void TConversionRun::discardOutput(TTaskRecord& task) {
    if (!task.Published) {
        runfiles::Remove(task.Partial);
        task.Partial = {};
    }
    runfiles::Remove(task.FinalPartial);
    task.FinalPartial = {};
}

void TConversionRun::discardPartials() {
    for (std::vector<TTaskRecord>* list : {&tasks_, &pendingPasses_})
        for (TTaskRecord& task : *list) discardOutput(task);
}

// Gives the partial file its final name. A failure turns `result` into a failed one, and
// handleTerminate then discards the file.
bool TConversionRun::publish(TTaskRecord& task, TTaskResult& result) {
    std::string name = task.Output;
    std::string error;
    const std::string ext = task.OutputExt;
    const bool published = runfiles::Publish(
        task.Partial, name, [&](const std::string& taken) { return builder_.NextOutputName(taken, ext); }, error);
    if (!published) {
        result.Finished = false;
        result.Failed = true;
        result.Error = "the output could not be given its name: " + error;
        return false;
    }
    task.Published = true;
    if (name != task.Output) {
        // The name was taken while the task ran: the next free one is the output's now.
        std::replace(builder_.MergeTemp.begin(), builder_.MergeTemp.end(), task.Output, name);
        // Moves the entry to its new key. The list for the joining pass, this map and the task
        // must agree on the name, or the join would open another file under the old one.
        if (auto source = partSources_.extract(task.Output)) {
            source.key() = name;
            partSources_.insert(std::move(source));
        }
        task.Output = name;
    }
    result.OutputFile = name;
    // A converted part is published but still temporary: the joining pass reads it, and it is
    // deleted with the run's other temporaries.
    if (task.MergePart) temporaries_.push_back(task.Partial);
    return true;
}

// Runs once during the first pass, when some of the files may not exist yet, and again when the
// pass ends. Files found before are not added twice.
void TConversionRun::recordPassLogs(TTaskRecord& task) {
    task.PassLogsRecorded = true;
    for (const std::string& file : PassLogFiles(task.PassLogPrefix)) {
        TRunFile made;
        if (!runfiles::Identify(file, made)) continue;
        if (std::find(temporaries_.begin(), temporaries_.end(), made) == temporaries_.end())
            temporaries_.push_back(made);
    }
    filesChanged(false);
}

// Also runs for a first pass that failed, since its statistics files have to be deleted as well.
// The throw-away output goes at once; only the statistics matter to the second pass.
void TConversionRun::endFirstPass(TTaskRecord& task) {
    runfiles::Remove(task.Partial);
    task.Partial = {};
    task.Published = false;
    // The statistics files as the task left them (x264 renames its own at the end).
    recordPassLogs(task);
}

void TConversionRun::handleProgress(const TProgressInfo& info) {
    // Drops reports that arrive after Stop or whose index has no task in the present stage.
    if (!active_ || info.TaskIndex < 0 || info.TaskIndex >= static_cast<int>(tasks_.size())) return;
    TTaskRecord& task = tasks_[info.TaskIndex];
    // A first pass's statistics files exist once it runs: recorded then, so
    // that a run killed in the middle of the pass leaves them to be deleted.
    if (task.Pass == 1 && !task.PassLogsRecorded) recordPassLogs(task);
    setState(FindJob(task.JobId), "Converting");
    running_.insert(info.TaskIndex);
    const int percent =
        MeasuredTaskPercent(TaskPercent(info.CurrentDuration, info.TotalDuration), info.Measuring, info.MeasuredFirst);
    // A negative percentage means that none can be given; the task's share then stays where it
    // was.
    if (percent >= 0) taskProgress(info.TaskIndex, percent);
    if (!OnProgress) return;
    TRunProgress progress;
    progress.Percent = percent;
    // Taken after taskProgress, so the total already includes this report.
    progress.TotalPercent = totalPercent();
    progress.Elapsed = elapsed();
    // The previous estimate goes in with the new figures, which is why it is kept between reports.
    remaining_ = RemainingTime(progress.Elapsed, progress.TotalPercent, remaining_);
    progress.Remaining = remaining_;
    for (int index : running_)
        progress.Running.push_back({index, index < static_cast<int>(percents_.size()) ? percents_[index] : -1});
    progress.TaskIndex = info.TaskIndex;
    progress.TaskCount = static_cast<int>(tasks_.size());
    progress.JobId = task.JobId;
    progress.MergePass = mergePass_;
    progress.CurrentDuration = info.CurrentDuration;
    progress.TotalDuration = info.TotalDuration;
    OnProgress(progress);
}

// An index of 0 or more ends one task; a negative one ends the stage. Passes toward a target size
// come first, and again as long as corrections are queued; then merge jobs are joined, and only
// then does the run finish.
void TConversionRun::handleTerminate(const TTerminateInfo& info) {
    if (!active_) return;
    if (info.TaskIndex < 0) {
        if (!mergePass_ && !builder_.FinalPass && startTargetPasses()) return;
        if (!mergePass_ && !builder_.MergeTemp.empty() && !builder_.FinalPass) {
            // The owner may put the joining pass off to a later moment; startMergePass therefore
            // checks again whether the run is still active.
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
    running_.erase(info.TaskIndex);
    // An ended task counts in full even if it failed, or the total could not reach 100.
    taskProgress(info.TaskIndex, 100);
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
    if (const TFFmpeg* ran = encoder_.Task(info.TaskIndex)) result.Note = ran->SourceEndNote();
    // A source cut short while its task ran ends the input early: the output
    // would pass for the whole file.
    if (const std::string change = sourceChange(task); !change.empty() && (info.Finished || info.Exception)) {
        // Decided before the output is published below, so that a file lacking its end is not
        // given the final name.
        result.Finished = false;
        result.Failed = true;
        result.Error = result.Error.empty() ? change : result.Error + " (" + change + ")";
    }
    // Comes before the record is copied for the second pass, so that the copy starts with the
    // statistics recorded and the throw-away file gone.
    if (task.Pass == 1) endFirstPass(task);
    if (result.Finished && task.Pass == 1) {
        // The statistics are written: the second pass follows in the next stage.
        TTaskRecord second = task;
        second.Pass = 2;
        second.Output = second.FinalOutput.FileName;
        // The claimed file moves to the second pass's record. Clearing it in the old one leaves a
        // single record that answers for its deletion.
        second.Partial = task.FinalPartial;
        second.FinalPartial = {};
        task.FinalPartial = {};
        // No result is reported yet, because the job has not ended: its output comes from the
        // second pass.
        pendingPasses_.push_back(std::move(second));
        filesChanged(false);
        return;
    }
    // Asked before publishing, because a correction writes over the same partial file. It can also
    // turn the result into a failure, which is why Finished is tested again below.
    if (result.Finished && task.Pass == 2 && needsCorrection(task, result)) return;
    if (result.Finished) publish(task, result);
    task.Finished = result.Finished;
    if (!result.Finished) discardOutput(task);
    if (result.Failed) {
        result.Error = WriteFailureText(result.Error, task.Output);
        session_.SetFailed(FindJob(task.JobId), result.Error);
    }
    if (result.Finished) {
        lastOutputFile_ = task.Output;
        TJobNode* job = FindJob(task.JobId);
        // A finished part leaves its merge job waiting for the join. A direct join has already
        // made the job's final output, so that job is done.
        const bool waiting = job && job->Data.IsMerge && !builder_.FinalPass && !task.DirectJoin;
        setState(job, waiting ? "Waiting" : "Done");
    } else if (task.MergePart) {
        // A merge job with a part missing is not joined: its output would lack that part.
        markBroken(task.JobId, task.Source, result.Error.empty() ? "it could not be converted" : result.Error);
    }
    filesChanged(false);
    if (OnTaskEnded) OnTaskEnded(result);
}

// True means that another encode is queued and this result is not to be reported. If
// MaxCorrections were 3, an output above the target would be encoded again after 0, 1 or 2
// corrections, one below the goal only after 0 or 1.
bool TConversionRun::needsCorrection(TTaskRecord& task, TTaskResult& result) {
    const int64_t size = FileSize(task.Partial.Path);
    // Without a size there is nothing to judge, and the output is taken as it is.
    if (size < 0) return false;
    const bool above = targetsize::Above(task.TargetSize, size);
    const bool onGoal = targetsize::OnGoal(task.TargetSize, size);
    // An output under the goal is raised only while a further encode could
    // still bring it down again.
    const bool again = above ? task.Corrections < targetsize::MaxCorrections
                             : !onGoal && task.Corrections + 1 < targetsize::MaxCorrections;
    if (again) {
        targetsize::TPlan plan;
        plan.TargetBytes = task.TargetSize;
        plan.DurationUs = task.DurationUs;
        plan.OtherBytes = task.OtherBytes;
        // The copy keeps the partial file and the statistics prefix, so the next encode replaces
        // this output and reads the same first pass.
        TTaskRecord next = task;
        ++next.Corrections;
        // Starts from the rate just used and the size it gave, so each correction builds on the
        // one before.
        const int64_t rate = targetsize::CorrectedVideoBitrate(plan, task.FinalOutput.VideoBitrate, size);
        next.FinalOutput.VideoBitrate = static_cast<int>(std::min<int64_t>(rate, INT32_MAX));
        pendingPasses_.push_back(std::move(next));
        return true;
    }
    if (above) {
        // Never reported as done: the file does not fit.
        result.Finished = false;
        result.Failed = true;
        result.Error = "the output (" + targetsize::SizeText(size) + ") is larger than the target size (" +
                       targetsize::SizeText(task.TargetSize) + ")";
    }
    return false;
}

// False means that no stage was started, and handleTerminate goes on to the joining pass or the
// end of the run.
bool TConversionRun::startTargetPasses() {
    if (pendingPasses_.empty()) return false;
    try {
        encoder_.ClearTasks();
    } catch (const FFmpegException&) {
        return false;
    }
    // The stage before is done; corrections are work the run had not counted.
    unitsDone_ += static_cast<int>(tasks_.size());
    std::vector<TTaskRecord> passes = std::move(pendingPasses_);
    pendingPasses_.clear();
    tasks_.clear();
    effects_.clear();
    for (TTaskRecord& pass : passes) {
        // Take three shares, all done, and one output that needs a correction: the total becomes
        // four, and the new stage starts at 75 percent.
        if (pass.Corrections > 0) ++unitsTotal_;
        TTaskResult failed;
        failed.JobId = pass.JobId;
        failed.Source = pass.Source;
        failed.OutputFile = pass.Output;
        TJobNode* node = FindJob(pass.JobId);
        // Each encode gets the job's effects afresh (its own old-film state).
        std::unique_ptr<TFrameEffects> effects;
        if (node && node->Data.HasEffects && pass.FinalOutput.VideoOutputHook) {
            effects = std::make_unique<TFrameEffects>(EffectSettingsOf(node->Data));
            std::string reason;
            if (!effects->PrepareOldFilm(OldFilmFile, reason)) {
                failed.Error = "Can not find required files, please reinstall! (" + reason + ")";
                // This pass is in neither list any more, so its partial file has to be removed
                // here.
                discardOutput(pass);
                report(failed);
                continue;
            }
        }
        // The partial file was made when the run was built (or is the one a
        // corrected encode replaces): the engine writes it over from the start.
        TOutputOptions options = pass.FinalOutput;
        // The encoder writes to the partial file; pass.Output keeps the real name for publish.
        options.FileName = pass.Partial.Path;
        // Goes straight to the encoder and not through the builder, because input and output
        // options were settled when the run was built.
        const int index = encoder_.AddTask(pass.Input.FileName, &pass.Input);
        if (index < 0 || !encoder_.SetOutputFile(index, options.FileName, &options)) {
            failed.Error = encoder_.LastError();
            if (index >= 0) encoder_.RemoveTask(index);
            discardOutput(pass);
            report(failed);
            continue;
        }
        if (effects_.size() <= static_cast<size_t>(index)) effects_.resize(index + 1);
        effects_[index] = std::move(effects);
        tasks_.push_back(std::move(pass));
    }
    if (tasks_.empty()) return false;
    startStage();
    return true;
}

void TConversionRun::finish(bool completed) {
    // Cleared before the listener is told, so that during OnFinished the run already counts as
    // ended.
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
    // The converted parts are not lost with these records: publish has put their files on
    // temporaries_ and their names are in MergeTemp.
    tasks_.clear();
    effects_.clear(); // the joining tasks copy streams: no hook
    if (!buildMergePass()) {
        if (OnMergeError) OnMergeError(lastError_);
        finish(false);
        return;
    }
    filesChanged(true);
    // No group could be joined. Each was reported while the tasks were built, so the run ends as a
    // completed one.
    if (encoder_.TaskCount() == 0) {
        finish(true);
        return;
    }
    encoder_.SetPreviewBitmap(false);
    // The merge pass counts on its own.
    unitsDone_ = 0;
    unitsTotal_ = static_cast<int>(tasks_.size());
    startStage();
}

// True means that the job is dealt with: joined by copy, reported as failed, or the build is to
// stop. False sends it on to be converted part by part.
bool TConversionRun::joinsByCopy(const TJobNode& node, bool& stopBuild) {
    std::string reason;
    const TCopyJoinBuild built = buildCopyJoin(node, reason);
    if (built == cjRefused)
        note(node.Data.FilePath, "not joined by stream copy: " + reason + "; the parts are converted and then joined");
    if (built != cjFailed) return built == cjBuilt;
    if (!SkipFailedJobs) {
        stopBuild = true;
        return true;
    }
    leaveOut(node.Data, node.Data, false, lastError_);
    return true;
}

// cjRefused says that copying does not suit these parts and gives the `reason`; converting them
// can still work. cjFailed says that the join was suitable but could not be set up, with the
// message in lastError_.
TConversionRun::TCopyJoinBuild TConversionRun::buildCopyJoin(const TJobNode& node, std::string& reason) {
    const TTree& merge = node.Data;
    std::vector<TCopyPart> parts;
    std::vector<TTree*> sources;
    for (int c = 0; c < node.ChildCount(); ++c) {
        TTree& part = node.Child(c)->Data;
        if (part.Caption == "Effect") continue;
        TCopyPart facts{part.FilePath, {}};
        std::string error;
        if (!ReadStreamFacts(part.FilePath, facts.Facts, error)) {
            reason = "the part " + fs::path(part.FilePath).filename().string() + ": " + error;
            return cjRefused;
        }
        parts.push_back(std::move(facts));
        sources.push_back(&part);
    }
    if (sources.empty()) {
        reason = "it has no files";
        return cjRefused;
    }
    // What the profile would make of the first part, under the joined output's name.
    TTree scratch;
    // JoinRecord leaves out the encoders and formats because the joining pass sets its encoders to
    // "copy". Here the profile's own are needed, to compare them with what the parts contain.
    JoinRecord(merge, scratch);
    scratch.JobId = merge.JobId;
    scratch.Aspect = merge.Aspect;
    scratch.VideoEncoder = merge.VideoEncoder;
    scratch.AudioEncoder = merge.AudioEncoder;
    scratch.PixelFormat = merge.PixelFormat;
    scratch.Level = merge.Level;
    scratch.VideoProfile = merge.VideoProfile;
    scratch.VideoTag = merge.VideoTag;
    scratch.SampleFormat = merge.SampleFormat;
    scratch.Loudness = merge.Loudness;
    scratch.HasEffects = merge.HasEffects;
    scratch.SourceWidth = sources.front()->SourceWidth;
    scratch.SourceHeight = sources.front()->SourceHeight;
    scratch.SourcePixelAspectNum = sources.front()->SourcePixelAspectNum;
    scratch.SourcePixelAspectDen = sources.front()->SourcePixelAspectDen;
    builder_.JobPosition = node.Row() + 1;
    // Points to a local record, so each return from here on must first set CurrentJob to something
    // that lasts, here null.
    builder_.CurrentJob = &scratch;
    TOutputOptions output;
    if (!builder_.BuildOutputOptions(output)) {
        builder_.CurrentJob = nullptr;
        reason = "its output settings could not be made";
        return cjRefused;
    }
    // An empty text means that nothing speaks against copying.
    reason = CopyJoinRefusal(scratch, output, parts);
    if (!reason.empty()) {
        // The converting way names the output again.
        builder_.ReservedNames.erase(output.FileName);
        builder_.CurrentJob = nullptr;
        return cjRefused;
    }
    if (!builder_.Note.empty()) note(merge.FilePath, builder_.Note);
    // The same file, every stream copied.
    TOutputOptions copy;
    // Taken over field by field, so that the settings meant for an encode stay behind in `output`.
    copy.FileName = output.FileName;
    copy.FileExt = output.FileExt;
    copy.FileFormat = output.FileFormat;
    copy.VideoTag = output.VideoTag;
    copy.DisableVideo = output.DisableVideo;
    copy.DisableAudio = output.DisableAudio;
    copy.DisableSubtitle = output.DisableSubtitle;
    copy.Tag = output.Tag;
    copy.VideoCodec = "copy";
    copy.AudioCodec = "copy";
    copy.Join = true;
    copy.CopyJoin = true;
    int index = -1;
    for (TTree* source : sources) {
        // The source alone: no subtitle files of its own come along.
        TTree plain;
        plain.FilePath = source->FilePath;
        builder_.CurrentJob = &plain;
        // The first part opens the task and the others are added to it, in the order of the list.
        const int added = addInput(index, builder_.BuildInputOptions(), index < 0);
        if (added < 0) {
            lastError_ = "not merged: the part " + source->FilePath + " could not be opened: " + builder_.LastError();
            // Takes back the task with the parts added so far; a join of only some of them must
            // not run.
            if (index >= 0) removeTask(index);
            builder_.CurrentJob = nullptr;
            return cjFailed;
        }
        index = added;
    }
    builder_.CurrentJob = &scratch;
    TTaskRecord record;
    record.JobId = merge.JobId;
    record.Source = merge.FilePath;
    // Tells handleTerminate that no joining pass follows for this job.
    record.DirectJoin = true;
    const bool set = setOutput(index, copy, &record.Partial);
    builder_.CurrentJob = nullptr;
    if (!set) {
        lastError_ = builder_.LastError().empty() ? "The output could not be set" : builder_.LastError();
        if (planning_) removeTask(index);
        return cjFailed;
    }
    record.Output = copy.FileName;
    record.OutputExt = copy.FileExt;
    if (!planning_) tasks_.push_back(std::move(record));
    // Nothing to warn of: the log's information and the note tell the way it went.
    note(merge.FilePath, "joined by stream copy: every part has the output's codecs, picture and sound", llInfo);
    return cjBuilt;
}

// Reads MergeTemp from front to back and makes one joining task per group. With the entries "p1",
// "p2", " ", "p3", " " and the ids 7 and 9, the first two files are joined for job 7 and the third
// goes to job 9. taskIndex is -1 between groups.
bool TConversionRun::buildMergePass() {
    TTree scratch;
    int taskIndex = -1;
    size_t group = 0;
    for (const std::string& entry : builder_.MergeTemp) {
        const int32_t mergeId = group < mergeIds_.size() ? mergeIds_[group] : 0;
        if (entry != GroupEnd) {
            // A group that lacks a part already gets no joining task.
            if (brokenMerges_.count(mergeId)) continue;
            scratch.JobId = session_.TakeJobId();
            scratch.FilePath = entry;
            scratch.OutputName = entry;
            builder_.CurrentJob = &scratch;
            const TInputOptions input = builder_.BuildInputOptions();
            // The group's first readable part opens the task; the later ones join it.
            const bool newTask = taskIndex < 0;
            const int added = addInput(taskIndex, input, newTask);
            if (added < 0) {
                // A converted part that cannot be read: the group is not joined.
                const auto source = partSources_.find(entry);
                markBroken(mergeId, source != partSources_.end() ? source->second : entry,
                           "its converted file could not be opened: " + builder_.LastError());
                // The mark just set makes the loop skip the rest of this group, and the closing
                // entry reports it.
                if (taskIndex >= 0) removeTask(taskIndex);
                taskIndex = -1;
                continue;
            }
            taskIndex = added;
            continue;
        }
        // Moves on before any `continue` below can skip it; mergeId still names the group that
        // ends here.
        ++group;
        TJobNode* node = FindJob(mergeId);
        const auto broken = brokenMerges_.find(mergeId);
        if (!node || broken != brokenMerges_.end() || taskIndex < 0) {
            if (taskIndex >= 0) removeTask(taskIndex);
            taskIndex = -1;
            // The job itself is gone from the list, so there is nobody to report to.
            if (!node) continue;
            TTaskResult result;
            result.JobId = mergeId;
            result.MergePass = true;
            result.Source = node->Data.FilePath;
            if (broken != brokenMerges_.end()) {
                result.MissingPart = broken->second.Source;
                result.Error =
                    "not merged: the part " + broken->second.Source + " is missing (" + broken->second.Reason + ")";
            } else {
                result.Error = "not merged: it has no files";
            }
            report(result);
            continue;
        }
        // The joining task's output: the merge job's settings, the streams copied.
        const TTree& merge = node->Data;
        builder_.JobPosition = node->Row() + 1;
        // Replaces the path and name that the scratch record held for the last part with those of
        // the merge job.
        JoinRecord(merge, scratch);
        scratch.Aspect = "1";
        scratch.VideoEncoder = "copy";
        scratch.AudioEncoder = "copy";
        builder_.CurrentJob = &scratch;
        TOutputOptions output;
        TRunFile partial;
        const bool built = builder_.BuildOutputOptions(output) && setOutput(taskIndex, output, &partial);
        // Unlike a group with a missing part, an output that cannot be set ends the whole joining
        // pass; the caller passes lastError_ on to OnMergeError.
        if (!built) {
            builder_.CurrentJob = nullptr;
            lastError_ = builder_.LastError();
            return false;
        }
        if (!planning_) {
            TTaskRecord record;
            // MergePart stays off in this record, so publish does not add the joined file to the
            // temporaries.
            record.JobId = mergeId;
            record.Source = merge.FilePath;
            record.Output = output.FileName;
            record.OutputExt = output.FileExt;
            record.Partial = partial;
            tasks_.push_back(std::move(record));
        }
        // The next group must open a task of its own.
        taskIndex = -1;
    }
    builder_.CurrentJob = nullptr;
    return true;
}
