/*
 * Runs one job as a short conversion and keeps the resulting file until the next Start, a Discard
 * or the destructor. The callbacks set in the constructor carry the run's events: finished notes a
 * task's result, and the end of the run closes it and reports that result. Once known, sample_
 * stays listed in record_, which is open from a successful Start to Discard.
 */
#include "batch/sample_run.h"

#include <filesystem>
#include <system_error>

TSampleRun::TSampleRun(TCustomEncoder& encoder, TJobSession& session) : run_(encoder, session) {
    run_.OnProgress = [this](const TRunProgress& progress) {
        if (OnProgress) OnProgress(progress.Percent);
    };
    run_.OnTaskEnded = [this](const TTaskResult& result) { finished(result); };
    run_.OnRunFilesChanged = [this](bool) {
        std::vector<TRunFile> files = run_.RunFiles();
        if (sample_.Known()) files.push_back(sample_);
        record_.Write(files);
    };
    run_.OnFinished = [this](bool) {
        if (!running_) return; // discarded meanwhile
        running_ = false;
        run_.Close();
        // The run's own files are settled, but the sample must stay in the record, or a killed
        // program would leave it behind.
        if (sample_.Known()) record_.Write({sample_});
        if (OnFinished) OnFinished(made_, made_ ? sample_.Path : reason_);
    };
}

TSampleRun::~TSampleRun() { Discard(); }

void TSampleRun::finished(const TTaskResult& result) {
    made_ = result.Finished && runfiles::Identify(result.OutputFile, sample_);
    reason_ = result.Error.empty() ? "the sample could not be made" : result.Error;
}

bool TSampleRun::Start(int32_t jobId, std::string& error) {
    Discard();
    std::error_code made;
    std::filesystem::create_directories(Folder, made);
    // What a sample of a program that was killed left.
    TRunRecord::RecoverFolder(Folder);
    if (!record_.Open(Folder, error)) return false;
    run_.SampleLength = LengthUs;
    run_.SampleJobId = jobId;
    run_.SampleFolder = Folder;
    made_ = false;
    reason_.clear();
    const TConversionRun::TBuildResult built = run_.BuildTasks();
    if (built != TConversionRun::brReady) {
        // reason_ was cleared just before, so a text in it comes from a task that ended during
        // BuildTasks and goes before the run's general error.
        error = built == TConversionRun::brBusy ? std::string("the encoder is busy")
                : !reason_.empty()              ? reason_
                : !run_.LastError().empty()     ? run_.LastError()
                                                : std::string("the job has no profile");
        run_.Close();
        record_.Close();
        return false;
    }
    running_ = true;
    run_.Start();
    return true;
}

void TSampleRun::Discard() {
    // Cleared before Stop, so an end of the run that Stop brings about is not passed on as a
    // result.
    running_ = false;
    if (run_.Active()) {
        run_.Stop();
        run_.Close();
    }
    runfiles::Remove(sample_);
    sample_ = {};
    record_.Close();
}
