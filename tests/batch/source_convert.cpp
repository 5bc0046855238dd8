/*
 * Runs one conversion from probe to finished output within a single call, then measures outputs by
 * parsing the text ffprobe prints. Convert fills its result stage by stage and returns at the
 * first stage that fails, with the stage named in the error. The look-up functions share nothing
 * with it but the output's path, so they work on a source file just as well.
 */
#include "tests/batch/source_convert.h"

#include "batch/task_builder.h"
#include "cli/cli_jobs.h"
#include "engine/ff_log.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <sstream>

namespace fs = std::filesystem;

const TProfileTable& Catalog() {
    // Loaded on the first call and kept for the whole process, so the references handed out stay
    // valid. A failed load is reported only in the test that made that first call.
    static TProfileTable table = [] {
        TProfileTable loaded;
        EXPECT_EQ(loaded.LoadCatalog(fixtures::BinDir() / "format.dat"), csLoaded) << loaded.ErrorText();
        return loaded;
    }();
    return table;
}

int ProfileIndex(const std::string& name) {
    for (int i = 0; i < Catalog().Count(); ++i)
        if (Catalog()[i].Name == name) return i;
    // This marks the test as failed but does not stop it, so the caller goes on with -1.
    ADD_FAILURE() << "no profile " << name;
    return -1;
}

TConverted Convert(const fs::path& source, const std::string& profile, const fs::path& folder,
                   const std::function<void(TTree&)>& edit, bool autoDeinterlace, bool keepInput) {
    fixtures::LoadFFmpeg();
    TConverted result;
    TFFDecoder decoder;
    TFFEncoder encoder;
    encoder.TriggerEventInMainThread = false;
    TTaskBuilder builder(encoder);
    builder.Profiles = &Catalog();
    builder.UserFolder = folder.string();
    builder.OutputFolder = folder.string();
    builder.AutoDeinterlace = autoDeinterlace;
    int32_t jobId = 1;
    std::string error;
    if (!cli::ProbeJob(decoder, source.string(), jobId, result.Job, error, keepInput)) {
        result.Error = "probe: " + error;
        return result;
    }
    if (!ApplyProfile(result.Job, Catalog(), ProfileIndex(profile))) {
        result.Error = "profile not applied";
        return result;
    }
    // The edit comes after the profile, so its changes win over the profile's values, and before
    // the build, so they reach the task.
    if (edit) edit(result.Job);
    builder.CurrentJob = &result.Job;
    if (builder.AddJobTask() != 0) {
        result.Error = "build: " + builder.LastError();
        return result;
    }
    // Copied while the task still exists, since ClearTasks follows the run.
    result.Options = encoder.GetOutputOptions(0, 0);
    encoder.OnTerminate = [&](TCustomEncoder*, const TTerminateInfo& info) {
        if (info.TaskIndex == 0) {
            result.Finished = info.Finished;
            result.Error = info.ExceptionMsg;
        }
    };
    FFLogger().TriggerEventInMainThread = false;
    FFLogger().OnLog = [&](const void*, uint32_t, TLogLevel level, const std::string& message) {
        if (level <= llInfo) result.Log.push_back(message);
    };
    encoder.StartTask(0);
    encoder.ClearTasks();
    // The logger outlives this call and its handler holds a reference to the local result, so it
    // must be detached before returning.
    FFLogger().OnLog = nullptr;
    return result;
}

std::vector<int64_t> PacketStamps(const fs::path& file, const std::string& stream) {
    std::istringstream lines(fixtures::Capture("ffprobe -v error -select_streams " + stream +
                                               " -show_entries packet=pts -of csv=p=0 " +
                                               fixtures::Quote(file.string())));
    std::vector<int64_t> stamps;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line != "N/A") stamps.push_back(std::stoll(line));
    // Stamps stay in the order ffprobe lists the packets, not sorted; packets without a stamp are
    // left out, so there can be fewer stamps than packets.
    return stamps;
}

std::map<std::string, std::string> VideoFacts(const fs::path& file) {
    std::istringstream lines(fixtures::Capture(
        "ffprobe -v error -select_streams v:0 -show_entries "
        "stream=codec_name,width,height,sample_aspect_ratio,display_aspect_ratio,pix_fmt,profile,field_order "
        "-of default=nw=1 " +
        fixtures::Quote(file.string())));
    std::map<std::string, std::string> facts;
    for (std::string line; std::getline(lines, line);)
        if (const size_t eq = line.find('='); eq != std::string::npos) facts[line.substr(0, eq)] = line.substr(eq + 1);
    return facts;
}

// Pairs of numbers ffprobe prints for the frames of a filter graph that reads
// the file with `reader` (movie, amovie) and runs `filters`, for the frames
// that carry both entries.
static std::vector<std::pair<double, double>> FrameEntries(const fs::path& file, const std::string& reader,
                                                           const std::string& filters, const std::string& entries) {
    const std::string graph = reader + "=filename='" + file.string() + "'," + filters;
    std::istringstream lines(fixtures::Capture("ffprobe -v error -f lavfi -i " + fixtures::Quote(graph) +
                                               " -show_entries " + entries + " -of csv=p=0"));
    std::vector<std::pair<double, double>> pairs;
    for (std::string line; std::getline(lines, line);) {
        const size_t comma = line.find(',');
        // Frames without the requested tag leave no second value and are skipped; silencedetect,
        // for one, tags only frames where a silence ends.
        if (comma == std::string::npos || comma + 1 >= line.size() || line.substr(0, comma) == "N/A") continue;
        pairs.emplace_back(std::stod(line.substr(0, comma)), std::stod(line.substr(comma + 1)));
    }
    return pairs;
}

std::vector<double> FlashAfterBeep(const fs::path& file, size_t events) {
    std::vector<double> flashes;
    // Bright frames within 0.3 s of a flash's first one belong to that flash: at 25 frames a
    // second, 1.00 and 1.04 give one entry, 1.00.
    for (const auto& [time, luma] :
         FrameEntries(file, "movie", "signalstats", "frame=pts_time:frame_tags=lavfi.signalstats.YAVG"))
        if (luma > 64 && (flashes.empty() || time - flashes.back() > 0.3)) flashes.push_back(time);
    // Where a silence ends, a beep begins.
    std::vector<double> beeps;
    // The tag's value is used because the frame's own time only tells where that block of sound
    // starts.
    for (const auto& [time, end] :
         FrameEntries(file, "amovie", "silencedetect=n=-30dB:d=0.15", "frame=pts_time:frame_tags=lavfi.silence_end"))
        beeps.push_back(end);
    // Flashes and beeps are paired by index, so one missing or extra event would shift the later
    // pairs.
    if (flashes.size() != events || beeps.size() != events) return {};
    std::vector<double> offsets;
    // Positive when the picture comes late: a flash at 1.02 and a beep at 1.00 give 0.02.
    for (size_t i = 0; i < events; ++i) offsets.push_back(flashes[i] - beeps[i]);
    return offsets;
}
