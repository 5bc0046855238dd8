// Every shipped profile converts a short clip through the real task builder
// and encoder, the way the window and movaro-cli make and run their jobs,
// and each output is checked with ffprobe (its streams, picture size, codecs
// and length) and decoded whole by the ffmpeg tool, which must report no error.
// The profiles of later catalogs convert a clip of flashes and beeps (one
// second, also for the 2160p ones): the output keeps sound and pictures in
// step within 20 ms, and has the pixel format, level, codec profile, tag and
// sample format the profile promises.
#include "batch/task_builder.h"
#include "batch/task_rules.h"
#include "cli/cli_jobs.h"
#include "engine/ff_api.h"
#include "engine/ff_log.h"
#include "tests/batch/source_convert.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Codec name ffprobe reports for an encoder name ("libx264" -> "h264").
std::string CodecOf(const std::string& encoder) {
    const AVCodec* codec = ff::avcodec_find_encoder_by_name(encoder.c_str());
    return codec ? ff::avcodec_get_name(codec->id) : encoder;
}

std::map<std::string, std::string> ProbeStreams(const fs::path& file) {
    // codec_type, codec_name, width, height per stream, in file order
    const std::string text = fixtures::Capture(
        "ffprobe -v error -show_entries "
        "stream=codec_type,codec_name,width,height,pix_fmt,level,profile,codec_tag_string,bits_per_raw_sample "
        "-of compact=p=0:nk=0 " +
        fixtures::Quote(file.string()));
    std::map<std::string, std::string> streams; // "video" -> "codec_name=h264|codec_type=video|width=..."
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const size_t type = line.find("codec_type=");
        if (type == std::string::npos) continue;
        const std::string kind = line.substr(type + 11, line.find('|', type) - type - 11);
        if (!streams.count(kind)) streams[kind] = line;
    }
    return streams;
}

std::string Field(const std::string& line, const std::string& name) {
    const size_t pos = line.find(name + "=");
    if (pos == std::string::npos) return {};
    const size_t start = pos + name.size() + 1;
    return line.substr(start, line.find('|', start) - start);
}

// What the ffmpeg tool reports while decoding the whole file (errors only).
std::string DecodeErrors(const fs::path& file) {
    return fixtures::Capture("ffmpeg -nostdin -hide_banner -v error -i " + fixtures::Quote(file.string()) +
                             " -f null - 2>&1");
}

// The level ffprobe reports for a level text: H.264 writes ten times the
// level (4.2 -> 42), HEVC thirty times (5.1 -> 153).
std::string ProbedLevel(const std::string& codec, const std::string& level) {
    const double value = std::stod(level);
    return std::to_string(static_cast<int>(std::lround(value * (codec == "hevc" ? 30 : 10))));
}

// What a later profile promises beyond codecs and size.
void ExpectPromises(const TFormat& profile, const TOutputOptions& options,
                    const std::map<std::string, std::string>& streams) {
    if (streams.count("video") && profile.Width != 0) {
        const std::string& video = streams.at("video");
        const std::string codec = Field(video, "codec_name");
        if (!profile.PixelFormat.empty()) EXPECT_EQ(Field(video, "pix_fmt"), profile.PixelFormat);
        if (!profile.VideoTag.empty()) EXPECT_EQ(Field(video, "codec_tag_string"), profile.VideoTag);
        if (!profile.Level.empty()) EXPECT_EQ(Field(video, "level"), ProbedLevel(codec, profile.Level));
        if (profile.VideoProfile == "high") EXPECT_EQ(Field(video, "profile"), "High");
        if (codec == "hevc")
            EXPECT_EQ(Field(video, "profile"), profile.PixelFormat == "yuv420p10le" ? "Main 10" : "Main");
    }
    if (profile.SampleFormat == "s32") EXPECT_EQ(Field(streams.at("audio"), "bits_per_raw_sample"), "24");
    if (options.AudioCodec == "pcm_s24le") EXPECT_EQ(Field(streams.at("audio"), "codec_name"), "pcm_s24le");
}

// The profiles are shared out over a few test cases, so that each stays
// well inside the test time limit on a busy machine and they run in parallel.
constexpr int ShardCount = 6;

class CatalogConvert : public ::testing::TestWithParam<int> {};

TEST_P(CatalogConvert, EveryProfileConvertsAClip) {
    const int shard = GetParam();
    fixtures::LoadFFmpeg();
    const fs::path source = fixtures::Media("catalog_source.mp4",
                                            "-f lavfi -i testsrc=size=176x144:rate=25:duration=1 "
                                            "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 "
                                            "-ac 2 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest");
    // Flashes with beeps at 0.28 s and 0.76 s.
    const fs::path events = fixtures::Media(
        "catalog_events.mp4",
        "-f lavfi -i "
        "\"color=black:size=176x144:rate=25:duration=1,drawbox=color=white:t=fill:enable='eq(n,7)+eq(n,19)'\" "
        "-f lavfi -i \"aevalsrc='0.5*sin(2*PI*1000*t)*(between(t,0.28,0.33)+between(t,0.76,0.81))':s=44100:d=1\" "
        "-ac 2 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest");
    const std::vector<double> eventOffsets = FlashAfterBeep(events, 2);
    ASSERT_EQ(eventOffsets.size(), 2u) << "the source's events";
    TProfileTable table;
    ASSERT_EQ(table.LoadCatalog(fixtures::BinDir() / "format.dat"), csLoaded) << table.ErrorText();
    fixtures::TempDir dir;

    TFFDecoder decoder;
    TFFEncoder encoder;
    encoder.TriggerEventInMainThread = false;
    TTaskBuilder builder(encoder);
    builder.Profiles = &table;
    builder.UserFolder = dir.path().string();
    builder.OutputFolder = dir.path().string();

    int32_t jobId = 1;
    // The libraries' error lines of a task say why it failed.
    std::vector<std::string> errorLines;
    FFLogger().TriggerEventInMainThread = false;
    FFLogger().OnLog = [&](const void*, uint32_t, TLogLevel level, const std::string& message) {
        if (level <= llError) errorLines.push_back(message);
    };
    for (int index = shard; index < table.Count(); index += ShardCount) {
        const TFormat& profile = table[index];
        errorLines.clear();
        SCOPED_TRACE(std::to_string(index) + " " + profile.Name);
        TTree job;
        std::string error;
        const bool later = profile.Since > 1;
        ASSERT_TRUE(cli::ProbeJob(decoder, (later ? events : source).string(), jobId, job, error)) << error;
        ASSERT_TRUE(ApplyProfile(job, table, index));
        builder.CurrentJob = &job;
        const int task = builder.AddJobTask();
        decoder.CloseFile();
        ASSERT_EQ(task, 0) << builder.LastError();
        const TOutputOptions options = encoder.GetOutputOptions(0, 0);

        TTerminateInfo ended;
        encoder.OnTerminate = [&](TCustomEncoder*, const TTerminateInfo& info) {
            if (info.TaskIndex == 0) ended = info;
        };
        encoder.StartTask(0);
        encoder.ClearTasks();
        std::string why = ended.ExceptionMsg;
        for (const std::string& line : errorLines) why += "\n  " + line;
        EXPECT_TRUE(ended.Finished) << why;
        if (!ended.Finished) continue;
        // A task that reports success has written its output.
        ASSERT_TRUE(fs::is_regular_file(options.FileName) && fs::file_size(options.FileName) > 0)
            << options.FileName << why;

        const auto streams = ProbeStreams(options.FileName);
        ASSERT_TRUE(streams.count("audio")) << options.FileName;
        if (!options.AudioCodec.empty()) {
            EXPECT_EQ(Field(streams.at("audio"), "codec_name"), CodecOf(options.AudioCodec));
        }
        const bool video = profile.Width != 0 && !options.DisableVideo;
        EXPECT_EQ(streams.count("video") > 0, video);
        if (video && streams.count("video")) {
            const int width = profile.Width == -1 ? 176 : profile.Width;
            const int height = profile.Height == -1 ? 144 : profile.Height;
            EXPECT_EQ(Field(streams.at("video"), "width"), std::to_string(width));
            EXPECT_EQ(Field(streams.at("video"), "height"), std::to_string(height));
            if (!options.VideoCodec.empty()) {
                EXPECT_EQ(Field(streams.at("video"), "codec_name"), CodecOf(options.VideoCodec));
            }
        }
        if (options.FileExt != ".swf") { // Flash movies carry no duration to probe
            EXPECT_NEAR(fixtures::ProbeDuration(options.FileName), 1.0, 0.3);
        }
        EXPECT_EQ(DecodeErrors(options.FileName), "");
        if (later) {
            ExpectPromises(profile, options, streams);
            if (video) {
                const std::vector<double> offsets = FlashAfterBeep(options.FileName, 2);
                ASSERT_EQ(offsets.size(), 2u) << "two flashes and two beeps in " << options.FileName;
                for (size_t i = 0; i < 2; ++i) EXPECT_NEAR(offsets[i], eventOffsets[i], 0.020) << "event " << i + 1;
            }
        }
        fs::remove(options.FileName);
    }
    FFLogger().OnLog = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Shards, CatalogConvert, ::testing::Range(0, ShardCount));

} // namespace
