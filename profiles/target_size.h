// A target file size instead of a video bit rate: reading a typed size
// ("25 MB", "25M", "700 KB"), the video bit rate that fills it for a job
// (its length after the clip, its audio bit rate and the container's own
// bytes), the smallest size a job can have, and the correction of the rate
// when an encode has landed off the goal.
//
// Sizes count as the estimated-size column counts them: 1 MB is 1,000,000
// bytes. No widgets.
#pragma once

#include "profiles/job_record.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace targetsize {

constexpr int64_t BytesPerKB = 1000;
constexpr int64_t BytesPerMB = 1000 * 1000;
constexpr int64_t BytesPerGB = 1000 * 1000 * 1000;
// The lowest video bit rate a target may leave the picture: below this the
// encoders cannot hold a rate at all.
constexpr int64_t MinVideoBitrate = 16000;
// The output aims this far under the target (per mille), so the encoders'
// spread stays under it.
constexpr int64_t AimPerMille = 985;
// Further encodes after the second pass when the output lands off the goal.
constexpr int MaxCorrections = 3;

// The size a text names, in bytes: a number with a unit of KB, MB or GB
// (also "K", "M", "G", any letter case, with or without a blank; "25 MB",
// "25M", "1.5 mb"). -1 for anything else (a plain number is a bit rate).
int64_t ParseSize(std::string_view text);
// "25.00 MB", as the estimated-size column writes sizes.
std::string SizeText(int64_t bytes);

// The length the job's output has, in µs: the clip when it has one (an end
// past the file counts to the file's end), else the file's; -1 unknown.
int64_t OutputDuration(const TTree& job);

// What a target means for a job.
struct TPlan {
    bool Possible = false;
    int64_t TargetBytes = 0;
    int64_t VideoBitrate = 0; // bits a second for the video, when possible
    int64_t OtherBytes = 0;   // the audio and the container's own bytes
    int64_t MinimumBytes = 0; // the smallest target the job can take
    int64_t DurationUs = -1;
    std::string Message; // why not, when not possible
};

// The container's own bytes (headers, indexes, per-packet framing) of an
// output of this extension and length.
int64_t ContainerBytes(const std::string& extension, int64_t durationUs, double frameRate, bool audio);

// The plan for a target on the job as it is set now (its audio bit rate,
// output extension, frame rate and length).
TPlan PlanFor(const TTree& job, int64_t targetBytes);

// The refusal text for a target below the job's smallest size.
std::string TooSmallMessage(int64_t minimumBytes);

// The video rate of a further encode after one at `videoBitrate` wrote
// `actualBytes`: the whole gap to the aim goes onto the video.
int64_t CorrectedVideoBitrate(const TPlan& plan, int64_t videoBitrate, int64_t actualBytes);

// True when `actualBytes` meets the goal: at most the target and no more
// than 3 % under it.
bool OnGoal(int64_t targetBytes, int64_t actualBytes);
// True when the output is too large: a further encode is needed.
inline bool Above(int64_t targetBytes, int64_t actualBytes) { return actualBytes > targetBytes; }

// A typed text of the video bit-rate box.
enum TApplyResult {
    arNotASize, // not a size: the box's usual rules apply
    arApplied,  // the job has the target (its estimated size shows it)
    arRefused,  // a size the job cannot fit (message says the smallest one)
};
TApplyResult ApplyText(TTree& job, const std::string& text, std::string& message);
// Sets the target (0 removes it) and the estimated size that shows it.
void SetTarget(TTree& job, int64_t bytes);

} // namespace targetsize
