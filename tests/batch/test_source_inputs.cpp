// Real-world sources through the probe, the task builder and the encoder, the
// way movaro-cli converts them, each output checked with ffprobe: resampled
// audio keeps exact time stamps, anamorphic pictures keep their shape, phone
// videos with a display matrix come out upright, 10-bit and 4:2:2 sources
// give 8-bit 4:2:0 H.264 and MPEG-4, interlaced sources are deinterlaced.
#include "ff_api.h"
#include "ff_input_store.h"
#include "fixtures.h"
#include "job_probe.h"
#include "source_convert.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const char* const KeepSizeH264 = "MP4 Video - H.264 (same size as source)";
const char* const H264At640x480 = "MP4 Video - H.264";

TEST(SourceInputs, AnamorphicPicturesKeepTheirShape) {
    // PAL 16:9: 720x576 pixels, each 64:45 wide.
    const fs::path source = fixtures::Media("inputs_anamorphic.mp4",
                                            "-f lavfi -i testsrc=size=720x576:rate=25:duration=0.4 -vf setsar=64/45 "
                                            "-c:v libx264 -preset ultrafast -pix_fmt yuv420p");
    struct TCase {
        const char* profile;
        const char* filters; // the task's picture filters
        std::map<std::string, std::string> expected;
    };
    const TCase cases[] = {
        {KeepSizeH264,
         "",
         {{"width", "720"}, {"height", "576"}, {"sample_aspect_ratio", "64:45"}, {"display_aspect_ratio", "16:9"}}},
        {H264At640x480,
         "scale=640:360,pad=640:480:0:60:black",
         {{"width", "640"}, {"height", "480"}, {"sample_aspect_ratio", "1:1"}, {"display_aspect_ratio", "4:3"}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.profile);
        fixtures::TempDir dir;
        const TConverted done = Convert(source, c.profile, dir.path());
        ASSERT_TRUE(done.Finished) << done.Error;
        EXPECT_EQ(done.Job.SourcePixelAspectNum, 64);
        EXPECT_EQ(done.Job.SourcePixelAspectDen, 45);
        EXPECT_EQ(done.Options.VideoFilters, c.filters);
        const auto facts = VideoFacts(done.Options.FileName);
        for (const auto& [key, value] : c.expected) EXPECT_EQ(facts.count(key) ? facts.at(key) : "", value) << key;
    }
}

// The colour of one pixel of the first picture, as "r,g,b" rounded to the
// nearest of 0 and 255 per channel.
std::string PixelAt(const fs::path& file, int width, int height, int x, int y) {
    const std::string raw = fixtures::Capture("ffmpeg -nostdin -v error -i " + fixtures::Quote(file.string()) +
                                              " -frames:v 1 -f rawvideo -pix_fmt rgb24 - | od -An -v -tu1");
    std::istringstream numbers(raw);
    std::vector<int> bytes;
    for (int value; numbers >> value;) bytes.push_back(value);
    const size_t at = (size_t(y) * width + x) * 3;
    if (bytes.size() != size_t(width) * height * 3 || at + 2 >= bytes.size()) return "no picture";
    auto level = [](int v) { return v > 127 ? "255" : "0"; };
    return std::string(level(bytes[at])) + "," + level(bytes[at + 1]) + "," + level(bytes[at + 2]);
}

TEST(SourceInputs, DisplayMatrixIsTurnedUpright) {
    // 192x108 black with a red top-left corner; the matrix is written by the
    // ffmpeg tool's "rotate" tag, which turns the display counter-clockwise.
    const fs::path plain =
        fixtures::Media("inputs_corner.mp4",
                        "-f lavfi -i color=c=black:size=192x108:rate=25:duration=0.4 "
                        "-vf drawbox=x=0:y=0:w=48:h=28:color=red:t=fill -c:v libx264 -preset ultrafast "
                        "-pix_fmt yuv420p");
    struct TCase {
        int rotate;   // the tag
        int rotation; // the clockwise turn the probe reports
        int width, height;
        int redX, redY; // where the red corner shows
    };
    const TCase cases[] = {
        {90, 270, 108, 192, 4, 187},
        {270, 90, 108, 192, 103, 4},
        {180, 180, 192, 108, 187, 103},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE("rotate=" + std::to_string(c.rotate));
        const fs::path source = fixtures::Media(
            "inputs_rotate" + std::to_string(c.rotate) + ".mp4",
            "-i " + fixtures::Quote(plain.string()) + " -c copy -metadata:s:v:0 rotate=" + std::to_string(c.rotate));
        fixtures::TempDir dir;
        const TConverted done = Convert(source, KeepSizeH264, dir.path());
        ASSERT_TRUE(done.Finished) << done.Error;
        EXPECT_EQ(done.Job.SourceRotation, c.rotation);
        EXPECT_EQ(done.Job.SourceWidth, c.width);
        EXPECT_EQ(done.Job.SourceHeight, c.height);
        const auto facts = VideoFacts(done.Options.FileName);
        EXPECT_EQ(facts.count("width") ? facts.at("width") : "", std::to_string(c.width));
        EXPECT_EQ(facts.count("height") ? facts.at("height") : "", std::to_string(c.height));
        EXPECT_EQ(PixelAt(done.Options.FileName, c.width, c.height, c.redX, c.redY), "255,0,0");
        EXPECT_EQ(PixelAt(done.Options.FileName, c.width, c.height, c.width - 1 - c.redX, c.height - 1 - c.redY),
                  "0,0,0");
        // The pictures are upright: the output asks for no turn of its own.
        EXPECT_EQ(fixtures::Capture("ffprobe -v error -select_streams v:0 -show_entries stream_side_data "
                                    "-of default=nw=1 " +
                                    fixtures::Quote(done.Options.FileName)),
                  "");
    }

    // A turned picture is fitted by its upright shape: 108x192 into 640x480.
    fixtures::TempDir dir;
    const TConverted fitted = Convert(fixtures::Media("inputs_rotate90.mp4", "-i " + fixtures::Quote(plain.string()) +
                                                                                 " -c copy -metadata:s:v:0 rotate=90"),
                                      H264At640x480, dir.path());
    ASSERT_TRUE(fitted.Finished) << fitted.Error;
    EXPECT_EQ(fitted.Options.VideoFilters, "scale=272:480,pad=640:480:184:0:black");
    EXPECT_EQ(PixelAt(fitted.Options.FileName, 640, 480, 190, 470), "255,0,0");
    EXPECT_EQ(PixelAt(fitted.Options.FileName, 640, 480, 100, 470), "0,0,0");
}

TEST(SourceInputs, DeepColourSourcesGiveEightBitFourTwoZero) {
    struct TCase {
        const char* profile;
        const char* codec;
        const char* profileName; // what ffprobe calls the output's codec profile
    };
    const TCase cases[] = {
        {H264At640x480, "h264", "High"},
        {"MP4 Video - MPEG-4", "mpeg4", "Simple Profile"},
    };
    for (const char* depth : {"yuv420p10le", "yuv422p10le"}) {
        const fs::path source = fixtures::Media(std::string("inputs_") + depth + ".mp4",
                                                "-f lavfi -i testsrc=size=176x144:rate=25:duration=0.4 -c:v libx264 "
                                                "-preset ultrafast -pix_fmt " +
                                                    std::string(depth));
        ASSERT_EQ(VideoFacts(source)["pix_fmt"], depth);
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(depth) + " " + c.profile);
            fixtures::TempDir dir;
            const TConverted done = Convert(source, c.profile, dir.path());
            ASSERT_TRUE(done.Finished) << done.Error;
            auto facts = VideoFacts(done.Options.FileName);
            EXPECT_EQ(facts["codec_name"], c.codec);
            EXPECT_EQ(facts["pix_fmt"], "yuv420p");
            EXPECT_EQ(facts["profile"], c.profileName);
        }
    }
}

// The ffmpeg tool's interlace detector over the whole file: "TFF", "BFF" or
// "Progressive", whichever it counted most.
std::string DetectedScan(const fs::path& file) {
    const std::string text = fixtures::Capture("ffmpeg -nostdin -hide_banner -v info -i " +
                                               fixtures::Quote(file.string()) + " -vf idet -f null - 2>&1");
    const size_t at = text.find("Multi frame detection:");
    if (at == std::string::npos) return "no detection";
    std::istringstream words(text.substr(at + 22));
    std::string best = "none", word;
    int most = 0, count = 0;
    while (words >> word >> count) {
        if (word == "Undetermined:") break;
        if (count > most) most = count, best = word.substr(0, word.size() - 1);
    }
    return best;
}

TEST(SourceInputs, InterlacedSourcesAreDeinterlaced) {
    // Top field first PAL, a picture moving sideways: every field differs.
    const fs::path source = fixtures::Media("inputs_interlaced.mp4",
                                            "-f lavfi -i testsrc=size=720x576:rate=50:duration=0.8 "
                                            "-vf scroll=h=0.01,interlace=scan=tff -c:v libx264 -flags +ildct+ilme "
                                            "-preset ultrafast -pix_fmt yuv420p");
    ASSERT_EQ(VideoFacts(source)["field_order"], "tt");
    ASSERT_EQ(DetectedScan(source), "TFF");
    struct TCase {
        const char* profile;
        bool autoDeinterlace;
        const char* scan; // what the detector finds in the output
    };
    const TCase cases[] = {
        {KeepSizeH264, true, "Progressive"},
        {KeepSizeH264, false, "TFF"}, // "Off": the fields stay as they are
        {H264At640x480, true, "Progressive"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + (c.autoDeinterlace ? " auto" : " off"));
        fixtures::TempDir dir;
        const TConverted done = Convert(source, c.profile, dir.path(), {}, c.autoDeinterlace);
        ASSERT_TRUE(done.Finished) << done.Error;
        EXPECT_EQ(DetectedScan(done.Options.FileName), c.scan);
        EXPECT_NE(VideoFacts(done.Options.FileName)["field_order"], "tt");
    }
}

TEST(SourceInputs, ResampledAudioKeepsExactTimeStamps) {
    // 44.1 kHz into the 48 kHz of the MPEG-2 profile: the resampler holds
    // samples back, which must not make the output's stamps jitter.
    const fs::path source = fixtures::Media("inputs_audio_44k.mp4",
                                            "-f lavfi -i testsrc=size=176x144:rate=25:duration=2 "
                                            "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 "
                                            "-ac 2 -c:v libx264 -preset ultrafast -c:a aac -shortest");
    fixtures::TempDir dir;
    const TConverted done = Convert(source, "MPEG-2 Video", dir.path());
    ASSERT_TRUE(done.Finished) << done.Error;
    const std::vector<int64_t> stamps = PacketStamps(done.Options.FileName, "a:0");
    ASSERT_GT(stamps.size(), 40u);
    std::set<int64_t> steps;
    for (size_t i = 1; i < stamps.size(); ++i) steps.insert(stamps[i] - stamps[i - 1]);
    // MP2 frames of 1152 samples at 48 kHz, in 90 kHz ticks.
    EXPECT_EQ(steps, std::set<int64_t>{2160});
}

std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(SourceInputs, ConversionStartsFromTheProbesOpenedInput) {
    // Sources whose analysis differs: MP4 reads its index, the transport and
    // program streams read packets ahead that the conversion must still get,
    // the interlaced and turned ones carry facts the task acts on.
    struct TCase {
        const char* name;
        const char* arguments; // of the ffmpeg tool
        const char* profile;
    };
    const TCase cases[] = {
        {"inputs_mp4_sound.mp4",
         "-f lavfi -i testsrc=size=320x240:rate=25:duration=1 -f lavfi -i sine=sample_rate=44100:duration=1 "
         "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac",
         "MP4 Video - MPEG-4"},
        {"inputs_fields.mp4",
         "-f lavfi -i testsrc=size=720x576:rate=50:duration=0.4 -vf interlace=scan=tff -c:v libx264 "
         "-flags +ildct+ilme -preset ultrafast -pix_fmt yuv420p",
         "MP4 Video - MPEG-4"},
        {"inputs_turned.mp4",
         "-f lavfi -i testsrc=size=192x108:rate=25:duration=0.4 -c:v libx264 -preset ultrafast -pix_fmt yuv420p "
         "-metadata:s:v:0 rotate=90",
         "AVI Video - Xvid"},
        {"inputs_dvd.mpg",
         "-f lavfi -i testsrc=size=720x576:rate=25:duration=1 -f lavfi -i sine=sample_rate=48000:duration=1 "
         "-c:v mpeg2video -b:v 4M -flags +ilme+ildct -c:a mp2 -f dvd",
         "AVI Video - Xvid"},
        {"inputs_broadcast.ts",
         "-f lavfi -i testsrc=size=320x240:rate=25:duration=1 -f lavfi -i sine=sample_rate=48000:duration=1 "
         "-c:v mpeg2video -c:a mp2 -f mpegts",
         "MP4 Video - MPEG-4"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path source = fixtures::Media(c.name, c.arguments);
        fixtures::TempDir opened, kept;
        const TConverted alone = Convert(source, c.profile, opened.path());
        ASSERT_TRUE(alone.Finished) << alone.Error;
        size_t keptInputs = 0;
        const TConverted reused = Convert(
            source, c.profile, kept.path(), [&](TTree&) { keptInputs = AnalysedInputs().Count(); }, true, true);
        ASSERT_TRUE(reused.Finished) << reused.Error;
        EXPECT_EQ(keptInputs, 1u);
        EXPECT_EQ(AnalysedInputs().Count(), 0u) << "the task took the probe's input";
        const std::string bytes = Bytes(alone.Options.FileName);
        EXPECT_GT(bytes.size(), 1000u);
        EXPECT_TRUE(bytes == Bytes(reused.Options.FileName)) << "the outputs differ";
    }
}

TEST(SourceInputs, ChangedFileIsOpenedAfresh) {
    fixtures::LoadFFmpeg();
    fixtures::TempDir dir;
    const fs::path file = dir / "source.mp4";
    const fs::path longer = fixtures::Media("inputs_two_seconds.mp4",
                                            "-f lavfi -i testsrc=size=176x144:rate=25:duration=2 -c:v libx264 "
                                            "-preset ultrafast -pix_fmt yuv420p");
    const fs::path shorter = fixtures::Media("inputs_one_second.mp4",
                                             "-f lavfi -i testsrc=size=176x144:rate=25:duration=1 -c:v libx264 "
                                             "-preset ultrafast -pix_fmt yuv420p");
    fs::copy_file(longer, file);
    TFFDecoder decoder;
    TProbedFile probed;
    std::string error;
    ASSERT_TRUE(ProbeFile(decoder, file.string(), probed, error, true)) << error;
    ASSERT_EQ(AnalysedInputs().Count(), 1u);
    fs::copy_file(shorter, file, fs::copy_options::overwrite_existing); // another file under the same name

    TCustomFFmpeg task(20);
    ASSERT_TRUE(task.OpenInput(file.string())) << task.LastError();
    EXPECT_EQ(AnalysedInputs().Count(), 0u) << "the stale input is closed";
    ASSERT_GE(task.OpenOutput((dir / "out.avi").string(), false), 0) << task.LastError();
    ASSERT_TRUE(task.Run());
    EXPECT_EQ(fixtures::Capture("ffprobe -v error -count_packets -select_streams v:0 -show_entries "
                                "stream=nb_read_packets -of default=nw=1:nk=1 " +
                                fixtures::Quote((dir / "out.avi").string())),
              "25");

    // A probe that read pictures, or one not asked to keep, leaves nothing.
    ASSERT_TRUE(decoder.OpenFile(file.string()));
    ASSERT_TRUE(decoder.DecodeVideoFrame(-1));
    decoder.CloseFileKeepingInput();
    ASSERT_TRUE(ProbeFile(decoder, file.string(), probed, error));
    EXPECT_EQ(AnalysedInputs().Count(), 0u);
}

} // namespace
