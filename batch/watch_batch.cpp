#include "batch/watch_batch.h"

#include "media/ff_decode.h"
#include "profiles/job_probe.h"

#include <algorithm>
#include <filesystem>

TWatchBatch::TWatchBatch(TWatchSettings settings, TProfileTable profiles, TUserProfiles userProfiles,
                         TWatchMemory& memory, TFFDecoder& decoder, TCustomEncoder& encoder)
    : settings_(std::move(settings)), memory_(memory), decoder_(decoder), watch_(settings_.Watch, &memory),
      run_(encoder, session_) {
    session_.Profiles() = std::move(profiles);
    session_.UserProfiles() = std::move(userProfiles);
    session_.SetDefaultProfile(settings_.Profile);
    run_.OutputFolder = settings_.Watch.OutputFolder;
    run_.UserFolder = settings_.UserFolder;
    run_.ClipAccuracy = settings_.ClipAccuracy;
    run_.AutoDeinterlace = settings_.AutoDeinterlace;
    if (!settings_.OldFilmFile.empty()) run_.OldFilmFile = settings_.OldFilmFile;
    run_.Parallel = std::max(1, settings_.Parallel);
    run_.SkipFailedJobs = true;
    // Possibly on an engine thread: only collected here.
    run_.OnTaskEnded = [this](const TTaskResult& result) {
        std::lock_guard lock(endedMutex_);
        ended_.push_back(result);
    };
    run_.OnFinished = [this](bool) { finished_ = true; };
}

TWatchBatch::~TWatchBatch() {
    if (active_) run_.Stop();
    run_.Close();
}

bool TWatchBatch::Start(std::string& error) {
    if (!session_.Profiles().IsValidIndex(settings_.Profile)) {
        error = "no profile " + std::to_string(settings_.Profile);
        return false;
    }
    return watch_.Start(error);
}

int TWatchBatch::NextCheckMs() const {
    // The run's end is seen by looking: its event may come on another thread.
    constexpr int RunCheckMs = 200;
    const int watch = watch_.NextCheckMs();
    if (!active_ && waiting_.empty()) return watch;
    return watch < 0 ? RunCheckMs : std::min(watch, RunCheckMs);
}

void TWatchBatch::Stop() {
    stopped_ = true;
    if (!active_) return;
    run_.Stop();
    finished_ = true;
}

void TWatchBatch::Pump() {
    watch_.ReadEvents();
    for (TWatchedFile& file : watch_.TakeSettled()) waiting_.push_back(std::move(file));
    if (active_ && finished_) endRun();
    if (!active_ && !stopped_ && !waiting_.empty()) startRun();
}

void TWatchBatch::remember(int32_t jobId) {
    const auto file = jobFiles_.find(jobId);
    if (file == jobFiles_.end()) return;
    memory_.Remember(file->second);
    jobFiles_.erase(file);
}

void TWatchBatch::endRun() {
    run_.Close();
    active_ = false;
    finished_ = false;
    std::vector<TTaskResult> ended;
    {
        std::lock_guard lock(endedMutex_);
        ended.swap(ended_);
    }
    for (const TTaskResult& result : ended) {
        // A stopped task's file is converted another time; a finished or failed one is not.
        if (result.Finished || result.Failed) remember(result.JobId);
        if (OnTaskEnded) OnTaskEnded(result);
    }
    jobFiles_.clear();
    session_.Clear();
}

void TWatchBatch::startRun() {
    std::vector<TWatchedFile> files;
    files.swap(waiting_);
    for (const TWatchedFile& file : files) {
        TProbedFile probed;
        std::string error;
        TJobNode* job = nullptr;
        if (ProbeFile(decoder_, file.Path, probed, error)) {
            job = session_.AddProbedFile(probed);
            if (job->Data.ProfileIndex != settings_.Profile) {
                error = "a file without video only takes audio-only profiles ('" +
                        session_.Profiles()[settings_.Profile].Name + "' makes pictures)";
                session_.Remove({job});
                job = nullptr;
            }
        }
        if (job) {
            jobFiles_[job->Data.JobId] = file;
        } else {
            memory_.Remember(file); // a file the profile cannot take stays so until it changes
        }
        if (OnFile) OnFile(file, error);
    }
    if (session_.Jobs().Empty()) return;
    // The output folder is made when it is missing (also when it was deleted meanwhile).
    std::error_code ignored;
    if (!settings_.Watch.OutputFolder.empty())
        std::filesystem::create_directories(std::filesystem::path(settings_.Watch.OutputFolder), ignored);
    run_.OutputFolder = settings_.Watch.OutputFolder;
    const TConversionRun::TBuildResult built = run_.BuildTasks();
    if (built == TConversionRun::brReady) {
        active_ = true;
        run_.Start();
        return;
    }
    if (built == TConversionRun::brNothing) return endRun(); // every job was refused (its reason reported)
    // No task could be made (the output folder, the encoder): the files stay
    // unconverted and are tried again at the next start.
    for (const auto& [jobId, file] : jobFiles_) {
        TTaskResult result;
        result.TaskIndex = -1;
        result.JobId = jobId;
        result.Source = file.Path;
        result.Failed = true;
        result.Error = run_.LastError();
        if (OnTaskEnded) OnTaskEnded(result);
    }
    jobFiles_.clear();
    endRun();
}
