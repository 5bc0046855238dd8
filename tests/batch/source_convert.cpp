#include "tests/batch/source_convert.h"

#include "batch/task_builder.h"
#include "cli/cli_jobs.h"
#include "engine/ff_log.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <sstream>

namespace fs = std::filesystem;

const TProfileTable& Catalog() {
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
    if (edit) edit(result.Job);
    builder.CurrentJob = &result.Job;
    if (builder.AddJobTask() != 0) {
        result.Error = "build: " + builder.LastError();
        return result;
    }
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
