/*
 * Turns a typed size into a video bit rate for a job. ApplyText parses the text, PlanFor takes the
 * sound's and the container's bytes off an aim a little under the target and spreads the rest over
 * the output's length, and SetTarget stores the size once a plan is possible. After an encode,
 * OnGoal judges the bytes written and CorrectedVideoBitrate works out the next rate from the same
 * plan. No state is kept between calls; only the job passed in changes.
 */
#include "profiles/target_size.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace targetsize {

namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

struct TContainerCost {
    int64_t FixedBytes;     // headers, reserved index space
    int64_t BytesPerPacket; // framing and index entry of one packet
};

// Measured on this FFmpeg's muxers with H.264/MPEG-4 video and AAC/MP3 audio,
// rounded up.
TContainerCost CostOf(const std::string& extension) {
    // The extension is compared with its dot; one without a dot falls to the last row, whose
    // per-packet cost is the highest, so an unknown container is estimated large rather than
    // small.
    const std::string ext = Lower(extension);
    if (ext == ".mp4" || ext == ".m4v" || ext == ".mov" || ext == ".3gp" || ext == ".3g2") return {6000, 14};
    if (ext == ".avi" || ext == ".divx") return {20000, 26};
    if (ext == ".mkv" || ext == ".webm") return {6000, 14};
    if (ext == ".flv" || ext == ".f4v") return {2000, 20};
    return {20000, 32};
}

double Seconds(int64_t durationUs) { return static_cast<double>(durationUs) / 1e6; }

} // namespace

int64_t ParseSize(std::string_view text) {
    const std::string t = Lower(Trim(text));
    if (t.empty()) return -1;
    size_t numberEnd = 0;
    while (numberEnd < t.size() && (std::isdigit(static_cast<unsigned char>(t[numberEnd])) || t[numberEnd] == '.'))
        ++numberEnd;
    if (numberEnd == 0) return -1;
    const std::string number = t.substr(0, numberEnd);
    if (std::count(number.begin(), number.end(), '.') > 1) return -1;
    const std::string unit(Trim(std::string_view(t).substr(numberEnd)));
    int64_t scale = 0;
    if (unit == "k" || unit == "kb")
        scale = BytesPerKB;
    else if (unit == "m" || unit == "mb")
        scale = BytesPerMB;
    else if (unit == "g" || unit == "gb")
        scale = BytesPerGB;
    else
        return -1;
    const double value = std::strtod(number.c_str(), nullptr);
    // The negated test refuses zero, which is also what a lone "." reads as. The upper bound keeps
    // the rounded result inside int64_t. "1.5 mb" gives 1.5 times 1,000,000, so 1,500,000.
    if (!(value > 0) || value * scale > 9e15) return -1;
    return std::llround(value * static_cast<double>(scale));
}

std::string SizeText(int64_t bytes) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f MB", static_cast<double>(bytes) / BytesPerMB);
    return text;
}

int64_t OutputDuration(const TTree& job) {
    if (job.HasClip) {
        int64_t end = job.ClipEnd;
        if (job.Duration > 0) end = std::min(end, job.Duration);
        return end > job.ClipStart ? end - job.ClipStart : -1;
    }
    return job.Duration > 0 ? job.Duration : -1;
}

int64_t ContainerBytes(const std::string& extension, int64_t durationUs, double frameRate, bool audio) {
    const TContainerCost cost = CostOf(extension);
    if (frameRate <= 0 || frameRate > 1000) frameRate = 25;
    // AAC and MP3 frames hold 1024 or 1152 samples: about 45 packets a second at 48 kHz.
    const double packetsPerSecond = frameRate + (audio ? 47.0 : 0.0);
    // One minute of .mp4 at 25 frames a second with sound: 72 packets a second times 60 times 14
    // is 60,480, plus 6,000 fixed, so 66,480 bytes.
    return cost.FixedBytes + std::llround(packetsPerSecond * Seconds(durationUs) * cost.BytesPerPacket);
}

TPlan PlanFor(const TTree& job, int64_t targetBytes) {
    TPlan plan;
    plan.TargetBytes = targetBytes;
    plan.DurationUs = OutputDuration(job);
    if (job.Width == 0 || !job.HasVideo) {
        plan.Message = "A target size needs a video profile.";
        return plan;
    }
    // This has to come before the divisions by the length below.
    if (plan.DurationUs <= 0) {
        plan.Message = "The length of this file is unknown: a target size can not be used.";
        return plan;
    }
    const double seconds = Seconds(plan.DurationUs);
    const bool audio = job.HasAudio && job.AudioBitrate > 0;
    const double frameRate = job.FrameRate > 0 ? job.FrameRate : job.SourceFrameRate;
    const int64_t audioBytes = audio ? std::llround(static_cast<double>(OutputAudioBitrate(job)) * seconds / 8) : 0;
    plan.OtherBytes = audioBytes + ContainerBytes(job.OutputExt, plan.DurationUs, frameRate, audio);
    // The smallest target: the sound, the container and the lowest picture
    // rate, with the aim's margin, rounded up to what the column shows.
    const double smallest =
        (static_cast<double>(plan.OtherBytes) + MinVideoBitrate * seconds / 8) * 1000.0 / AimPerMille;
    // Rounded up in steps of 10,000 bytes, the 0.01 MB that SizeText shows, so the size named in
    // the message is accepted when typed. A need of 1,163,940 bytes becomes 1,170,000, shown as
    // "1.17 MB".
    plan.MinimumBytes = static_cast<int64_t>(std::ceil(smallest / (BytesPerMB / 100))) * (BytesPerMB / 100);
    if (targetBytes < plan.MinimumBytes) {
        plan.Message = TooSmallMessage(plan.MinimumBytes);
        return plan;
    }
    const double aim = static_cast<double>(targetBytes) * AimPerMille / 1000.0;
    // 25 MB over 60 s with 1,026,480 other bytes: the aim is 24,625,000, which leaves 23,598,520
    // bytes, about 3,146,469 bits a second.
    plan.VideoBitrate = std::max<int64_t>(MinVideoBitrate, std::llround((aim - plan.OtherBytes) * 8 / seconds));
    plan.Possible = true;
    return plan;
}

std::string TooSmallMessage(int64_t minimumBytes) {
    return "The target size is too small for this file: the smallest possible size is " + SizeText(minimumBytes) + ".";
}

int64_t CorrectedVideoBitrate(const TPlan& plan, int64_t videoBitrate, int64_t actualBytes) {
    if (plan.DurationUs <= 0) return videoBitrate;
    const double aim = static_cast<double>(plan.TargetBytes) * AimPerMille / 1000.0;
    // Negative when the output was too large. An output of 26,000,000 bytes against an aim of
    // 24,625,000 over 60 s is 11,000,000 bits too many, so the rate drops by about 183,333.
    const double gapBits = (aim - static_cast<double>(actualBytes)) * 8;
    const int64_t rate = std::llround(static_cast<double>(videoBitrate) + gapBits / Seconds(plan.DurationUs));
    return std::max<int64_t>(MinVideoBitrate, rate);
}

bool OnGoal(int64_t targetBytes, int64_t actualBytes) {
    // Whole numbers keep the limits exact: for a target of 25,000,000 bytes, 24,250,000 to
    // 25,000,000 passes.
    return actualBytes <= targetBytes && actualBytes * 100 >= targetBytes * 97;
}

void SetTarget(TTree& job, int64_t bytes) {
    job.TargetSize = bytes > 0 ? bytes : 0;
    job.EstimatedSize = job.TargetSize > 0
                            ? SizeText(job.TargetSize)
                            : EstimatedSizeText(EstimatedLength(job), OutputAudioBitrate(job), job.VideoBitrate);
}

TApplyResult ApplyText(TTree& job, const std::string& text, std::string& message) {
    const int64_t bytes = ParseSize(text);
    if (bytes < 0) return arNotASize;
    const TPlan plan = PlanFor(job, bytes);
    // A refusal leaves the job as it was.
    if (!plan.Possible) {
        message = plan.Message;
        return arRefused;
    }
    SetTarget(job, bytes);
    return arApplied;
}

} // namespace targetsize
