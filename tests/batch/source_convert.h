// Converting a source the way movaro-cli does, for the tests of real-world
// sources: probe, profile, task builder and encoder in the calling thread,
// with the task's result, and ffprobe look-ups of the output.
#pragma once

#include "engine/ff_encode.h"
#include "profiles/job_record.h"

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

const TProfileTable& Catalog();
int ProfileIndex(const std::string& name);

struct TConverted {
    TTree Job;              // the job as probed and built
    TOutputOptions Options; // the task's output record
    bool Finished = false;
    std::string Error;
    std::vector<std::string> Log; // the task's log lines, at information level and above
};

// Probes the source, applies the profile, lets `edit` change the job, builds
// the task and runs it in the calling thread. With `keepInput` the probe's
// opened input is kept for the task, as movaro-cli converts.
TConverted Convert(const std::filesystem::path& source, const std::string& profile, const std::filesystem::path& folder,
                   const std::function<void(TTree&)>& edit = {}, bool autoDeinterlace = true, bool keepInput = false);

// Time stamps of one stream's packets, in the stream's time base.
std::vector<int64_t> PacketStamps(const std::filesystem::path& file, const std::string& stream);

// The first video stream's facts as ffprobe reports them ("width" -> "720").
std::map<std::string, std::string> VideoFacts(const std::filesystem::path& file);

// Seconds from each beep's start to the first bright picture after it (a
// white one, also when bars take half the frame), for
// each of the `events` flashes with a beep a file plays (at least 0.3 s
// apart, each beep after 0.15 s of silence); empty when the file does not
// play that many of each.
std::vector<double> FlashAfterBeep(const std::filesystem::path& file, size_t events);
