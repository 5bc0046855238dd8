// The conversions of a watched folder, for the window and movaro-cli alike:
// each file the folder watch hands out is probed and becomes a job of this
// batch's own session with the watch's profile, and the batch's conversion
// run converts the jobs into the watch's output folder, a batch at a time
// (files that settle while a run goes on wait for the next). A file whose
// job ended (converted, or failed: a broken file is not tried again and
// again) is remembered, so it is converted once, also across restarts; a
// stopped run's files are not, and are converted at the next start.
//
// The owner binds the libraries of the decoder and the encoder, then calls
// Pump when Fd() is readable or NextCheckMs() has passed, always on one
// thread. The run's events may come on other threads (movaro-cli): they are
// only collected there, and Pump hands them out on the owner's thread.
// No widgets.
#pragma once

#include "batch/conversion_run.h"
#include "batch/folder_watch.h"
#include "batch/job_session.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class TFFDecoder;

struct TWatchSettings {
    TWatchOptions Watch; // the folder; Watch.OutputFolder is where the outputs go
    int Profile = 0;     // index into the profile table
    std::string UserFolder;
    bool ClipAccuracy = true;
    bool AutoDeinterlace = true;
    std::string OldFilmFile; // empty: the program's own
    int Parallel = 1;
};

class TWatchBatch {
public:
    // `profiles` and `userProfiles` become the session's; `memory` outlives the batch.
    TWatchBatch(TWatchSettings settings, TProfileTable profiles, TUserProfiles userProfiles, TWatchMemory& memory,
                TFFDecoder& decoder, TCustomEncoder& encoder);
    // A run still going is stopped (its unfinished files deleted).
    ~TWatchBatch();
    TWatchBatch(const TWatchBatch&) = delete;
    TWatchBatch& operator=(const TWatchBatch&) = delete;

    // Starts watching. False with the reason (no profile, no watch).
    bool Start(std::string& error);
    int Fd() const { return watch_.Fd(); }
    // Does what is due: takes the kernel's news and the settled files, ends
    // a run that has finished (remembering its files) and starts the next.
    void Pump();
    // When Pump is due again at the latest (ms); -1: only when Fd() is readable.
    int NextCheckMs() const;
    // Stops a run going on and starts no more; on the thread the run's events come on.
    void Stop();
    // A run is going on.
    bool Converting() const { return active_; }
    // Files waiting for the next run.
    size_t Waiting() const { return waiting_.size(); }

    // ----- on the owner's thread, from Pump -----
    // A settled file becomes a job ("" error) or cannot (the reason).
    std::function<void(const TWatchedFile& file, const std::string& error)> OnFile;
    // A job's task ended (the run's result; Failed when it could not be made).
    std::function<void(const TTaskResult& result)> OnTaskEnded;

    const TFolderWatch& Watch() const { return watch_; }
    TConversionRun& Run() { return run_; }

private:
    void startRun();
    void endRun();
    void remember(int32_t jobId);

    TWatchSettings settings_;
    TWatchMemory& memory_;
    TFFDecoder& decoder_;
    TFolderWatch watch_;
    TJobSession session_{1};
    TConversionRun run_;
    std::vector<TWatchedFile> waiting_;
    std::map<int32_t, TWatchedFile> jobFiles_; // the jobs of the run and their files
    bool active_ = false;
    bool stopped_ = false;
    std::atomic<bool> finished_{false};
    std::mutex endedMutex_;
    std::vector<TTaskResult> ended_; // collected from the run's events
};
