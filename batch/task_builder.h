// The task builder: turns one job record into one encoder task (an input
// options record for the source and an output options record for the output
// file) and adds it to the encoder. The window's Start command, the merge
// pass and the command-line converter all build their tasks here, so the same
// job gives the same task everywhere.
//
// The builder works on the current job, which the caller sets before each
// call. Building the output options writes back into the job in one place:
// its codec names are normalised ("Default" cleared, lower case, "hd "
// removed). The output folder may be corrected too (OutputFolder).
#pragma once

#include "batch/output_naming.h"
#include "batch/run_files.h"
#include "engine/ff_encode.h"
#include "profiles/job_record.h"

#include <map>
#include <set>
#include <string>
#include <vector>

class TCustomDecoder;

class TTaskBuilder {
public:
    explicit TTaskBuilder(TCustomEncoder& encoder) : encoder_(encoder) {}

    // ----- state the owner keeps and reads back -----
    TTree* CurrentJob = nullptr;
    // Job identifiers as decimal texts, one per task, in task order.
    std::vector<std::string> TaskJobList;
    // Temporary output names of merge jobs; a single " " closes each job's group.
    std::vector<std::string> MergeTemp;
    // Set by the merge pass before it builds its joining tasks (and by a
    // confirmed stop): no hook, aspect from width and height, no list entries.
    bool FinalPass = false;
    // Given to every task's join-inputs option (set by the merge pass).
    bool JoinFlag = false;
    // The window's output folder text; corrected to the folder actually used.
    std::string OutputFolder;
    // Where the default Output folder and the Merge folder live (no trailing "/").
    std::string UserFolder;
    // Clip mode: true "Accuracy" (decode and drop up to the start), false "Speed" (seek the input).
    bool ClipAccuracy = true;
    // Deinterlace setting: true "Auto" (interlaced sources are deinterlaced
    // for progressive output), false "Off" (pictures go as they are).
    bool AutoDeinterlace = true;
    // The profile table the jobs' ProfileIndex designates (may be null): the
    // Matroska rule looks at the profile's codec list.
    const TProfileTable* Profiles = nullptr;
    // The probe decoder whose last opened format name the input options take (may be null).
    const TCustomDecoder* ProbeDecoder = nullptr;

    // ----- where outputs go and their names -----
    // The names' pattern (output_naming.h); a refused one gives the designed
    // name, with a note.
    std::string NamePattern = naming::DefaultPattern;
    // OUTPUT/<the job's SubFolder>/NAME: the source tree's shape kept.
    bool KeepStructure = false;
    // Each output in its source's folder; in the output folder (with a
    // note) when that folder cannot be written.
    bool OutputBeside = false;
    // The current job's position in the list, from 1 (the pattern's {n}).
    int JobPosition = 0;
    // A sample instead of the job's output when SampleLength > 0: this part
    // of the source (µs, the input seeked to its start), named
    // NAME_(sample).EXT in SampleFolder (the output folder when empty).
    int64_t SampleStart = 0;
    int64_t SampleLength = 0;
    std::string SampleFolder;
    // What the last BuildOutputOptions has to tell the user (an output
    // that could not go where it was asked to); empty when nothing.
    std::string Note;

    // ----- building -----
    TInputOptions BuildInputOptions() const;
    // Fills options from the current job; false (options untouched) when the
    // job has no profile or is already converted, or no job is set.
    bool BuildOutputOptions(TOutputOptions& options);
    TOutputOptions BuildOutputOptions() {
        TOutputOptions options;
        BuildOutputOptions(options);
        return options;
    }

    // With newTask: AddTask with the options' file name; returns the new task
    // index, negative on failure (the encoder's LastError tells why).
    // Otherwise adds a further input to taskIndex (result ignored) and returns taskIndex.
    int AddInput(int taskIndex, const TInputOptions& options, bool newTask);
    // A further input of task taskIndex; false (LastError says why) when the
    // file could not be added.
    bool AddFurtherInput(int taskIndex, const TInputOptions& options);
    // Makes the output's partial file beside options.FileName (an exclusive
    // create, run_files.h) and gives the task that file to write; the output
    // keeps its chosen name in options.FileName, which it gets when the run
    // publishes it complete. On success `partial` (when given) is the file
    // the task writes, and the task's job (outside the final pass) and a merge
    // job's temporary name are recorded. On failure the task and the partial
    // file are removed.
    bool SetOutput(int taskIndex, TOutputOptions& options, TRunFile* partial = nullptr);
    // The partial file of SetOutput alone, for an output a later task writes
    // (the second pass of a two-pass encode).
    bool ClaimPartialOutput(const TOutputOptions& options, TRunFile& partial);
    // The output name to try when `name` was taken while its task ran (the
    // next numbered name of the same stem: "_(new_N)"), reserved at once.
    std::string NextOutputName(const std::string& name, const std::string& ext);

    // The whole sequence for the current job: input, new task, output.
    // Returns the task index, or -1 (with LastError) when anything failed.
    int AddJobTask();
    // The reason of the last failed AddInput / SetOutput / AddJobTask.
    const std::string& LastError() const { return lastError_; }

    // Output names handed out since the owner last cleared the set. A name is
    // never given twice, also before its file exists (a dry run, or a run that
    // builds all its tasks before any of them writes).
    std::set<std::string> ReservedNames;
    // Clears ReservedNames and what the builder knows of the names it gave.
    void ForgetNames() {
        ReservedNames.clear();
        placed_.clear();
    }

    TCustomEncoder& Encoder() { return encoder_; }

private:
    // The folder and the name without extension (sub-folders included) of
    // the current job's output.
    void placeOutput(const TTree& job, std::string& root, std::string& stem);
    void applySubtitles(const TTree& job, TOutputOptions& options);

    TCustomEncoder& encoder_;
    std::string lastError_;
    // For each name handed out: the folder its sub-folders are made in, and
    // its stem there (the numbered names follow from it).
    struct TPlacedName {
        std::string Root;
        std::string Stem;
    };
    std::map<std::string, TPlacedName> placed_;
};
