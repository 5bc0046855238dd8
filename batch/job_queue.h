// The job queue kept on disk: the whole job list (every node's record, its
// tick and its children: clip, crop and effect nodes, merged files) with the
// state of a conversion run, so the list survives a restart and a run cut
// short by a crash, a kill or a power cut can be resumed.
//
// The file is JSON. Each record field is written under its own name when it
// differs from a fresh record's value, and read back by the same name, so a
// new field needs one line in the field list of job_queue.cpp and older
// files still read (missing fields keep the fresh value; unknown ones are
// ignored). Qt Core only: no widgets.
#pragma once

#include "batch/run_files.h"
#include "profiles/job_record.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class TConversionRun;
class TJobSession;

// Every field of the job record, by its name in the file. A field added to
// TTree gets its entry here, nothing else (a size check in job_queue.cpp is
// the reminder); its type needs a put/get pair there when it is not a
// string, bool, int32_t, int64_t or double (the sound tracks have theirs).
// clang-format off
#define MOVARO_QUEUE_JOB_FIELDS(X)                                                                                    \
    X(FilePath) X(Caption) X(JobId) X(DurationText) X(DurationLabel) X(SizeText) X(ProfileName) X(EstimatedSize)      \
    X(State) X(OutputName) X(Duration) X(ProfileIndex) X(HasAudio) X(HasVideo) X(SourceWidth) X(SourceHeight)         \
    X(SourcePixelAspectNum) X(SourcePixelAspectDen) X(SourceRotation) X(SourceFrameRate) X(ProfileCode) X(OutputExt)  \
    X(Width) X(Height) X(Aspect) X(VideoBitrate) X(FrameRate) X(SampleRate) X(AudioBitrate) X(Channels)               \
    X(Interpolation) X(ResizeStyle) X(Zoom) X(AudioEncoder) X(VideoEncoder) X(Norm) X(Volume) X(Formate)              \
    X(HasEffects) X(EffectWholeFrame) X(EffectScaleX) X(EffectScaleY) X(EffectLeft) X(EffectTop) X(EffectRight)       \
    X(EffectBottom) X(EffectViewLeft) X(EffectViewTop) X(EffectViewRight) X(EffectViewBottom) X(Brightness)           \
    X(Mosaic) X(Contrast) X(Saturation) X(Blur) X(Sharpen) X(Emboss) X(Noise) X(OldFilm) X(Red) X(Green) X(Blue)      \
    X(IsMerge) X(CopyIfPossible) X(HasClip) X(ClipStart) X(ClipEnd) X(HasCrop) X(CropViewLeft) X(CropViewRight) X(CropViewTop)          \
    X(CropViewBottom) X(CropFrameLeft) X(CropFrameRight) X(CropFrameTop) X(CropFrameBottom) X(CropScaleX)             \
    X(CropScaleY) X(CropLeft) X(CropRight) X(CropTop) X(CropBottom) X(TargetSize) X(FailReason)        \
    X(SubFolder) X(Loudness) X(PixelFormat) X(Level) X(VideoProfile) \
    X(VideoTag) X(SampleFormat) X(Subtitles) X(SubtitleTracks) \
    X(SoundTracks) X(AudioTrack)
// clang-format on

// One output file a run's task writes (a merge part's is a temporary file):
// its name, and the partial file the task writes until it is complete.
struct TQueuedOutput {
    int32_t JobId = 0;
    std::string File;
    TRunFile Partial; // unknown once the output is complete
    bool operator==(const TQueuedOutput&) const = default;
};

// What the queue keeps besides the jobs.
struct TQueueState {
    int32_t JobIdCounter = 0;
    // A conversion run was going on when the queue was saved.
    bool RunActive = false;
    // The run's output files.
    std::vector<TQueuedOutput> Outputs;
    // The run's temporaries (deleted when the run closes).
    std::vector<TRunFile> Temporaries;
    // The catalog version the jobs' profile numbers refer to; 0 unknown
    // (a file written before catalogs had versions).
    int32_t CatalogVersion = 0;
    bool operator==(const TQueueState&) const = default;
};

// The queue file's name in the user folder.
inline constexpr const char* QueueFileName = "Queue.json";

// The run's part of the state (nothing when `run` is null).
void FillRunState(TQueueState& state, const TConversionRun* run);

QByteArray SerializeQueue(const TJobList& jobs, const TQueueState& state);
// One job (its record, tick and children) as SerializeQueue writes it among the jobs.
std::string SerializeQueueJob(const TJobNode& job);
// The same file from the jobs' texts (each made by SerializeQueueJob), in list order.
QByteArray SerializeQueue(const std::vector<const std::string*>& jobTexts, const TQueueState& state);
// Reads a queue written by SerializeQueue into `jobs` (appended) and
// `state`. False, with the reason in `error`, for anything else: damaged
// text, another program's file, wrong value types, a node nested too deep.
// On failure `jobs` and `state` are left as they were.
bool ParseQueue(const QByteArray& data, TJobList& jobs, TQueueState& state, std::string& error);
// The catalog version a queue names, read from the first bytes of a file
// laid out as SerializeQueue writes it (0 when it names none), without
// reading its jobs; -1 when the file does not begin that way (ParseQueue
// then knows).
int32_t QueueCatalogVersionAtStart(const QByteArray& start);

// Replaces the file in one step (QSaveFile): a crash leaves the old or the new file.
bool WriteQueueFile(const QString& path, const QByteArray& data, std::string& error);

// The clean-up after a run that was cut short, done before the list is
// shown: jobs left "Converting" or "Waiting" go back to "Ready", and the
// partial outputs and temporaries the run made are deleted: each only while
// its path still names the very file the run made (its device and inode as
// recorded), never a file found by its name, so neither a file put in its
// place nor an edited queue file makes anything else go. Returns whether
// ticked jobs remain to be converted (the run goes on).
struct TRecovery {
    bool ResumeRun = false;
    int JobsReset = 0;                // jobs put back to "Ready"
    std::vector<std::string> Removed; // files deleted
};
TRecovery RecoverCutRun(TJobList& jobs, const TQueueState& state);

// Start-up: reads the queue file at `path` into `jobs` (which should be
// empty) and recovers a cut run. A file that cannot be read as a queue is
// renamed beside itself ("Queue.damaged.json", "Queue.damaged-2.json", ...)
// and reported; a missing file is an empty queue.
struct TQueueRestore {
    enum TKind { rkNone, rkRestored, rkSetAside } Kind = rkNone;
    std::string Error;        // why the file was set aside
    QString SetAsidePath;     // where it went (empty when it could not be renamed)
    int32_t JobIdCounter = 0; // the next job identifier to hand out
    TRecovery Recovery;
};
TQueueRestore RestoreQueue(const QString& path, TJobList& jobs);
// The same into the session: the saved jobs join its list (announced as
// one insertion) and its identifier counter goes on after theirs.
TQueueRestore RestoreQueue(const QString& path, TJobSession& session);
