// The conversion run, shared by the window's Start button and movaro-cli:
// the ticked jobs of a job list become encoder tasks (through the task
// builder), run `Parallel` at a time (StartTask(n); one after another by
// default), and their events keep the jobs' states current ("Converting",
// "Waiting", "Done"). Merge jobs are
// converted part by part into temporary files first; when that pass has
// ended, one joining task per merge job copies the parts into the final
// output. The temporary files are deleted when the run is closed, whatever
// happened.
//
// Every task writes under a partial name beside its output (run_files.h) and
// the output gets its own name only once the task has ended complete; should
// that name have been taken meanwhile, the next free one ("_(new_N)") is
// given and reported. A task stopped, failed or never run leaves nothing:
// its partial file is deleted. The run's files (partials and temporaries)
// are known by path and identity (RunFiles), for the job queue and
// movaro-cli's run record, so that what a killed run left can be deleted
// exactly.
//
// A job with a target size (TTree::TargetSize) is encoded in two passes at
// the video bit rate that fills it (target_size.h): the first passes of all
// such jobs run with the other jobs' tasks, their second passes in a stage of
// their own once those have ended (a second pass needs its first pass's
// statistics). An output that lands above the target, or more than 3 % under
// it, is encoded again from the same statistics at a corrected rate, up to
// targetsize::MaxCorrections times; merge passes come after all of that.
//
// A job with effects gets them applied to every output picture of its
// task by the video output hook; each task carries its own copy of the
// job's effect settings and its own old-film state, so the hook never
// reads the job list and tasks share nothing.
//
// No widgets: the window shows the events in its progress dialog and the
// command line prints them. Events come from the encoder as it delivers them:
// on the main thread when a main-thread dispatcher is installed (the window),
// else on an engine thread, one at a time (the command line).
#pragma once

#include "batch/job_session.h"
#include "batch/output_naming.h"
#include "batch/run_files.h"
#include "batch/task_builder.h"
#include "engine/ff_encode.h"
#include "engine/ff_log.h"
#include "profiles/job_record.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class TCustomDecoder;
class TFrameEffects;

// One progress report of the running task.
struct TRunProgress {
    int TaskIndex = 0;
    int TaskCount = 0;
    int32_t JobId = 0;
    bool MergePass = false;
    int64_t CurrentDuration = 0; // µs of output written
    int64_t TotalDuration = -1;  // µs expected, -1 unknown
    int Percent = -1;            // this task's percentage, -1 while its length is unknown
    // The whole run's percentage: every task of the pass weighs the same,
    // tasks running at once each with their own share (a two-pass job
    // counts its passes as tasks); the merge pass counts on its own.
    int TotalPercent = 0;
    // The tasks running now, in task order, with their percentages.
    struct TRunning {
        int TaskIndex = 0;
        int Percent = -1;
    };
    std::vector<TRunning> Running;
    // The run's time so far, pauses left out, and the time still to go by
    // the total percentage (µs; -1 while the total is 0).
    int64_t Elapsed = 0;
    int64_t Remaining = -1;
};

// How one task ended.
struct TTaskResult {
    int TaskIndex = 0;
    int32_t JobId = 0;
    bool MergePass = false;
    bool MergePart = false; // a part of a merge job, converted into a temporary file
    std::string Source;     // the input file (a merge job's name in the merge pass)
    std::string OutputFile; // the output's name (the one it got when it was complete)
    bool Finished = false;  // converted to the end
    // Ended by an error (Error says which): a write that failed (a full disk),
    // an unreadable input, or a source file cut short while it was read.
    bool Failed = false;
    std::string Error;
    // What the task said about a source it converted (where one that ended
    // before its stated length ended), empty when nothing.
    std::string Note;
    // A merge job that was not joined (merge pass, task index -1): the source
    // file of the part it lacks (empty when it had no part at all).
    std::string MissingPart;
};

class TConversionRun {
public:
    // Building the tasks of the ticked jobs.
    enum TBuildResult {
        brReady,        // tasks are built; Start runs them
        brNothing,      // no ticked job to convert
        brBusy,         // the encoder is still working
        brOutputFailed, // a task or its output could not be made (LastError says why)
    };

    // The run converts the session's ticked jobs; their states change through it.
    TConversionRun(TCustomEncoder& encoder, TJobSession& session);
    ~TConversionRun();
    TConversionRun(const TConversionRun&) = delete;
    TConversionRun& operator=(const TConversionRun&) = delete;

    // ----- settings, read when the tasks are built -----
    std::string OutputFolder;    // the output folder; corrected to the one used
    std::string UserFolder;      // holds the default Output and the Merge folder
    bool ClipAccuracy = true;    // clip mode: true "Accuracy", false "Speed"
    bool AutoDeinterlace = true; // deinterlace flagged sources for progressive outputs
    const TCustomDecoder* ProbeDecoder = nullptr;
    // A job whose task cannot be made is reported (OnTaskEnded with task
    // index -1) and left out, instead of ending the build (the command line).
    // A job or merge part whose source cannot be opened is always reported
    // and left out; a merge job lacking a part is then not joined.
    bool SkipFailedJobs = false;
    // The Old Film effect's overlay video; by default data/oldfilm.dat in
    // the program's data folder (DataFolderFor the executable's folder).
    std::string OldFilmFile;
    // Tasks run at once (at least 1).
    int Parallel = 1;
    // Where outputs go and their names (task_builder.h).
    std::string NamePattern = naming::DefaultPattern;
    bool KeepStructure = false;
    bool OutputBeside = false;

    // ----- samples -----
    // With SampleLength > 0 (µs) the run makes samples instead of outputs:
    // each job converts that much from the middle of its part
    // (sample_range.h) with its settings, into NAME_(sample).EXT in
    // SampleFolder (the output folder when empty). Only the job SampleJobId
    // when it is not -1 (ticked or not, converted or not); merge jobs have
    // none. The jobs' states do not change. A target size gives the rate it
    // plans for the whole job, in one pass.
    int64_t SampleLength = 0;
    int32_t SampleJobId = -1;
    std::string SampleFolder;

    // ----- events -----
    std::function<void(const TRunProgress&)> OnProgress;
    std::function<void(const TPreviewInfo&)> OnPreview;
    std::function<void(const TTaskResult&)> OnTaskEnded;
    // A merge job with a part missing (not converted, or its temporary
    // file unreadable) is not joined: OnTaskEnded reports it in the merge
    // pass with task index -1 and MissingPart, and the other merge jobs are
    // joined. The merge pass could not set up a joining task's output: the
    // run ends.
    std::function<void(const std::string& reason)> OnMergeError;
    // The run is over: every task of both passes has ended. `completed` is
    // false after a merge error (no after-done action then).
    std::function<void(bool completed)> OnFinished;
    // The run's files changed (RunFiles): `made` when the run has just made
    // new ones (a pass was built), which a record must hold before they are
    // written; else files were published or deleted.
    std::function<void(bool made)> OnRunFilesChanged;
    // What the build has to say about a job's output (the folder beside
    // the source could not be written, a refused naming pattern); it is
    // written to the log as well.
    std::function<void(const std::string& source, const std::string& note)> OnNote;
    // Starts the merge pass later (the window waits for its timer); by
    // default the pass starts at once.
    std::function<void(std::function<void()> startMergePass)> ScheduleMergePass;

    // ----- the run -----
    // Clears the encoder's tasks and builds one task per ticked job (one per
    // part of a merge job). Jobs that are not convertible
    // (TJobSession::IsConvertible) are left out.
    TBuildResult BuildTasks();
    int TaskCount() const { return encoder_.TaskCount(); }
    // The tasks both passes would run, built as BuildTasks builds them but
    // without touching the encoder or any file (the command line's dry run).
    struct TPlannedTask {
        std::vector<TInputOptions> Inputs;
        TOutputOptions Output;
    };
    std::vector<TPlannedTask> PlanTasks();

    // Starts the built tasks, one at a time.
    void Start();
    void Pause();
    void Resume();
    // A stop the user confirmed: no merge pass, no finishing; the events of
    // the stopped tasks change nothing. Returns when the tasks have ended.
    void Stop();
    // The end of the run (the progress dialog closes): jobs left
    // "Converting" or "Waiting" return to "Ready", the partial files of tasks
    // that did not end complete are deleted, the merge temporaries are
    // deleted and the run's lists are cleared.
    void Close();

    bool Active() const { return active_; }
    bool InMergePass() const { return mergePass_; }
    // The output of the most recently finished task ("" until one finished).
    const std::string& LastOutputFile() const { return lastOutputFile_; }
    const std::string& LastError() const { return lastError_; }
    TTaskBuilder& Builder() { return builder_; }

    // The built tasks of the current pass and the encodes waiting for the
    // next stage: each one's job, output name (a merge part's is one of the
    // temporaries) and the partial file it writes until it is complete
    // (unknown once the output has its name).
    struct TTaskOutput {
        int32_t JobId = 0;
        std::string Output;
        bool MergePart = false;
        TRunFile Partial;
    };
    std::vector<TTaskOutput> TaskOutputs() const;
    // The output name of task `taskIndex` of the current stage (the task
    // itself writes its partial file), with " (pass N)" before the
    // extension for the passes toward a target size; empty for no such task.
    std::string TaskOutputName(int taskIndex) const;
    // The temporaries of this run that exist (merge parts, two-pass statistics).
    const std::vector<TRunFile>& Temporaries() const { return temporaries_; }
    // Every file the run has made and will delete again unless it becomes
    // an output: the tasks' partial files and the temporaries.
    std::vector<TRunFile> RunFiles() const;

    // The job (or merge part) with this identifier, in list order; null when none.
    TJobNode* FindJob(int32_t jobId) const;

private:
    // The source file as its task opened it: a file cut short later is
    // told from one deleted or replaced (the task still reads what it opened).
    struct TSourceIdentity {
        bool Known = false;
        uint64_t Device = 0, Inode = 0;
        int64_t Size = 0;
    };
    struct TTaskRecord {
        int32_t JobId = 0;
        std::string Source;
        std::string Output;     // the output's name
        std::string OutputExt;  // for the next free name
        TRunFile Partial;       // what the task writes
        bool Published = false; // Partial has become Output
        bool MergePart = false;
        // A merge job joined by stream copy straight from its sources.
        bool DirectJoin = false;
        TSourceIdentity SourceFile;
        bool Finished = false;
        // Encodes toward a target size: 1 the first pass, 2 the second
        // (or a corrected one); 0 an ordinary task.
        int Pass = 0;
        int Corrections = 0; // corrected encodes before this one
        TInputOptions Input;
        TOutputOptions FinalOutput; // the second pass's options
        TRunFile FinalPartial;      // the second pass's partial file (made with the first)
        std::string PassLogPrefix;  // the statistics files' names
        bool PassLogsRecorded = false;
        int64_t TargetSize = 0;
        int64_t DurationUs = 0;
        int64_t OtherBytes = 0;
    };
    static TSourceIdentity identify(const std::string& file);
    // Why the task's output cannot be trusted although it may have run to its
    // end: its source file is shorter now than when the task opened it. Empty
    // when nothing is wrong.
    static std::string sourceChange(const TTaskRecord& task);
    // The partial files of a task that did not end complete (forgotten then).
    static void discardOutput(TTaskRecord& task);
    // The partial files of every task of the run not yet complete (a stop,
    // or a build or start that ended early).
    void discardPartials();
    // Gives a complete task's output its name; false (result failed, with
    // the reason) when it cannot have it.
    bool publish(TTaskRecord& task, TTaskResult& result);
    // A first pass has ended: its throw-away output goes, its statistics
    // files are the run's temporaries.
    void endFirstPass(TTaskRecord& task);
    // The statistics files of a first pass that exist now become temporaries of the run.
    void recordPassLogs(TTaskRecord& task);
    void filesChanged(bool made);

    void attach();
    void resetLists();
    TBuildResult buildFirstPass();
    // The joining tasks of the merge pass; false after a merge error.
    bool buildMergePass();
    // A merge job with "copy if possible": one task joining its sources by
    // stream copy when they qualify (merge_copy.h). cjRefused says why not
    // in `reason` (the job then goes the converting way); cjFailed, with
    // lastError_, when the task or its output could not be made.
    enum TCopyJoinBuild { cjBuilt, cjRefused, cjFailed };
    TCopyJoinBuild buildCopyJoin(const TJobNode& node, std::string& reason);
    // The build's side of it: true when the job's task is the join (or its
    // failure was reported, or ends the build: `stopBuild`); false when the
    // job converts its parts, the log saying why.
    bool joinsByCopy(const TJobNode& node, bool& stopBuild);
    // The encoder's task calls, or the plan's when planning.
    int addInput(int taskIndex, const TInputOptions& options, bool newTask);
    bool setOutput(int taskIndex, TOutputOptions& options, TRunFile* partial = nullptr);
    void removeTask(int taskIndex);
    // The video output hook: the task's own effects on its frame, in place
    // (on the task's worker thread).
    void handleVideoOutputHook(THookInfo& info);
    void report(TTaskResult result);
    // Whether the build takes the job: ticked and convertible, or the job a sample is made of.
    bool converts(const TJobNode& node) const;
    // The part of the job its sample converts, for the builder.
    void sampleRange(const TTree& job);
    // A sample shows the rate the target gives the whole job (one pass).
    void sampleTargetRate(const TTree& job, TOutputOptions& output) const;
    // A note of the build on the job of `source`: to the log and OnNote.
    void note(const std::string& source, const std::string& text, TLogLevel level = llWarning);
    // A job the build leaves out is reported as failed; a merge job that
    // lacks a part is not joined.
    void leaveOut(const TTree& source, const TTree& job, bool mergePart, const std::string& reason);
    // Marks a merge job as lacking a part (the first one named is kept).
    void markBroken(int32_t mergeId, const std::string& part, const std::string& reason);
    void handleProgress(const TProgressInfo& info);
    void handleTerminate(const TTerminateInfo& info);
    void finish(bool completed);
    void startMergePass();
    // The target-size jobs' next encodes (second passes, corrections); false
    // when none is due.
    bool startTargetPasses();
    // Turns a target-size job's built output options into its first pass's
    // and keeps the second pass's in the record; false (lastError_) when the
    // target cannot be met.
    bool prepareTargetPasses(const TTree& job, const TInputOptions& input, TOutputOptions& output, TTaskRecord& record);
    // A finished second pass: the next encode it needs, if any; the
    // result's Failed/Error are set when the output stays above the target.
    bool needsCorrection(TTaskRecord& task, TTaskResult& result);
    void startStage(); // the encoder runs the tasks built now
    void taskProgress(int taskIndex, int percent);
    int totalPercent() const;
    // µs since Start, without the pauses.
    int64_t elapsed() const;
    void setState(TJobNode* job, const char* state);
    void deleteTemporaries();

    TCustomEncoder& encoder_;
    TJobSession& session_;
    TTaskBuilder builder_;
    std::vector<TTaskRecord> tasks_;
    // Per task index: the effects the task applies (a copy of its job's
    // settings and its own old-film state, made when the task was built);
    // null for tasks without effects. Changed only while no task runs.
    std::vector<std::unique_ptr<TFrameEffects>> effects_;
    // Merge jobs of the first pass, in task order (the merge pass joins them in this order).
    std::vector<int32_t> mergeIds_;
    // Every temporary file of the run, for deleting at the end.
    std::vector<TRunFile> temporaries_;
    // Merge jobs with a part missing, and the part: they are not joined.
    struct TMissingPart {
        std::string Source;
        std::string Reason;
    };
    std::map<int32_t, TMissingPart> brokenMerges_;
    // The source file of each temporary file.
    std::map<std::string, std::string> partSources_;
    // Encodes of target-size jobs waiting for the next stage.
    std::vector<TTaskRecord> pendingPasses_;
    // The run's share of work for the total percentage: tasks of earlier
    // stages (done), tasks in all (this pass), and each task's percent now.
    int unitsDone_ = 0;
    int unitsTotal_ = 0;
    std::chrono::steady_clock::time_point started_, pausedAt_;
    std::chrono::steady_clock::duration paused_{};
    bool pausing_ = false;
    int64_t remaining_ = -1;
    std::vector<int> percents_;
    std::set<int> running_;
    bool planning_ = false;
    std::vector<TPlannedTask> plan_;
    bool active_ = false;
    bool mergePass_ = false;
    std::string lastOutputFile_;
    std::string lastError_;
};
