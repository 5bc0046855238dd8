// A sample before a long run: one job converted for a short stretch from
// the middle of its part (sample_range.h) with all its settings (clip,
// crop, effects, target rate) into a folder of samples, through the same
// conversion run as the job itself. There is one sample at a time: making
// the next one, or ending, deletes the last, and the folder's run record
// lets the next start delete what a killed program left.
//
// The job list is not touched: the job keeps its state. No widgets; the
// events come as the conversion run delivers them.
#pragma once

#include "batch/conversion_run.h"
#include "batch/run_files.h"
#include "batch/sample_range.h"

#include <cstdint>
#include <functional>
#include <string>

class TSampleRun {
public:
    TSampleRun(TCustomEncoder& encoder, TJobSession& session);
    ~TSampleRun();
    TSampleRun(const TSampleRun&) = delete;
    TSampleRun& operator=(const TSampleRun&) = delete;

    // The folder of samples (the user folder's Preview); made when missing.
    std::string Folder;
    int64_t LengthUs = sample::DefaultLengthUs;
    // The conversion run's settings for the job (OutputFolder, UserFolder,
    // ClipAccuracy, AutoDeinterlace, ProbeDecoder, OldFilmFile); Start sets
    // the sample's own.
    TConversionRun& Run() { return run_; }

    // The sample's progress (percent) and its end: the file made, or why none.
    std::function<void(int percent)> OnProgress;
    std::function<void(bool made, const std::string& fileOrReason)> OnFinished;

    // Deletes the last sample and starts one of the job. False (nothing
    // started) with the reason.
    bool Start(int32_t jobId, std::string& error);
    bool Active() const { return running_; }
    // Stops a sample being made (its partial file goes) and deletes the last sample.
    void Discard();
    // The last sample made; empty when there is none.
    const std::string& File() const { return sample_.Path; }

private:
    void finished(const TTaskResult& result);

    TConversionRun run_;
    TRunRecord record_;
    TRunFile sample_;
    bool running_ = false; // started and neither finished nor discarded
    bool made_ = false;
    std::string reason_;
};
