// Real-world sources through the probe, the task builder and the encoder, the
// way movaro-cli converts them, each output checked with ffprobe: resampled
// audio keeps exact time stamps, anamorphic pictures keep their shape, phone
// videos with a display matrix come out upright, 10-bit and 4:2:2 sources
// give 8-bit 4:2:0 H.264 and MPEG-4, interlaced sources are deinterlaced,
// cover art is not taken for video, odd picture sizes are rounded down,
// variable-rate clips keep their picture count, and sound whose header
// states impossible rates is refused with a reason.
#include "cli/cli_jobs.h"
#include "engine/ff_api.h"
#include "engine/ff_input_store.h"
#include "engine/ff_log.h"
#include "profiles/job_probe.h"
#include "tests/batch/source_convert.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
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

// Pictures (packets) of the first video stream.
int PictureCount(const fs::path& file) {
    return std::atoi(fixtures::Capture("ffprobe -v error -count_packets -select_streams v:0 -show_entries "
                                       "stream=nb_read_packets -of csv=p=0 " +
                                       fixtures::Quote(file.string()))
                         .c_str());
}

// Where a stream's last packet ends, in seconds.
double StreamEnd(const fs::path& file, const std::string& stream) {
    std::istringstream lines(fixtures::Capture("ffprobe -v error -select_streams " + stream +
                                               " -show_entries packet=pts_time,duration_time -of csv=p=0 " +
                                               fixtures::Quote(file.string())));
    double end = 0;
    for (std::string line; std::getline(lines, line);) {
        double pts = 0, duration = 0;
        if (std::sscanf(line.c_str(), "%lf,%lf", &pts, &duration) >= 1) end = std::max(end, pts + duration);
    }
    return end;
}

// The task's log lines, one text.
std::string LogText(const TConverted& done) {
    std::string text;
    for (const std::string& line : done.Log) text += line + "\n";
    return text;
}

// Cover art (an attached picture) is no video: a film's large cover does not
// stand in for its pictures, and a song with a cover is a sound file.
TEST(SourceInputs, CoverArtIsNeitherTheVideoNorAVideoFile) {
    fixtures::TempDir dir;
    const TConverted film = Convert(fixtures::Mp4WithCover(), KeepSizeH264, dir.path());
    ASSERT_TRUE(film.Finished) << film.Error;
    EXPECT_TRUE(film.Job.HasVideo);
    EXPECT_EQ(film.Job.SourceWidth, 320);
    EXPECT_EQ(film.Job.SourceHeight, 240);
    EXPECT_EQ(fixtures::Probe(film.Options.FileName, "stream=width,height,r_frame_rate", "v"), "320\n240\n25/1");
    EXPECT_EQ(PictureCount(film.Options.FileName), 100);
    EXPECT_NEAR(StreamEnd(film.Options.FileName, "v:0"), 4.0, 0.1);

    for (const char* ext : {"mp3", "m4a", "flac"}) {
        SCOPED_TRACE(ext);
        const fs::path song = fixtures::SongWithCover(ext);
        EXPECT_EQ(Convert(song, KeepSizeH264, dir.path()).Error, "profile not applied") << "a video profile";
        const TConverted sound = Convert(song, "MP3 - MPEG Layer-3 Audio", dir.path());
        ASSERT_TRUE(sound.Finished) << sound.Error;
        EXPECT_FALSE(sound.Job.HasVideo);
        EXPECT_TRUE(sound.Job.HasAudio);
        // The sound, and the cover kept as the song's cover, not as pictures.
        EXPECT_EQ(fixtures::Probe(sound.Options.FileName, "stream=codec_type"), "audio\nvideo");
        EXPECT_EQ(fixtures::Probe(sound.Options.FileName, "stream_disposition=attached_pic", "v"), "1");
        EXPECT_NEAR(fixtures::ProbeDuration(sound.Options.FileName), 3.0, 0.1);
    }
}

// The log line of an encoder's size rounded down.
std::string RoundingLine(int width, int height, int outWidth, int outHeight) {
    return "picture size " + std::to_string(width) + "x" + std::to_string(height) + " rounded down to " +
           std::to_string(outWidth) + "x" + std::to_string(outHeight);
}

// "Same size as source" profiles on sizes the encoders refuse: rounded down
// to what the encoder and its pixel format take, the display shape kept.
TEST(SourceInputs, OddPictureSizesAreRoundedDown) {
    struct TSource {
        const char* name;
        const char* arguments;
        double shape; // the source's display aspect
    };
    const TSource sources[] = {
        {"inputs_719x479.mkv",
         "-f lavfi -i testsrc=size=719x479:rate=25:duration=0.4 -c:v libx264 -preset ultrafast -pix_fmt yuv444p",
         719.0 / 479},
        {"inputs_camera_720x405.mpg", "-f lavfi -i testsrc=size=720x405:rate=25:duration=0.4 -c:v mpeg2video",
         720.0 / 405},
    };
    struct TCase {
        const char* profile;
        bool evenHeight; // 4:2:0; ProRes 4:2:2 only needs an even width
    };
    const TCase cases[] = {
        {KeepSizeH264, true},
        {"AVI Video - Xvid (same size as source)", true},
        {"WMV Video (same size as source)", true},
        {"MKV Video - Matroska (same size as source)", true},
        {"Final Cut Pro Video - Apple ProRes 422", false},
    };
    for (const TSource& source : sources) {
        const fs::path file = fixtures::Media(source.name, source.arguments);
        const int width = std::stoi(VideoFacts(file)["width"]), height = std::stoi(VideoFacts(file)["height"]);
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(source.name) + " " + c.profile);
            fixtures::TempDir dir;
            const TConverted done = Convert(file, c.profile, dir.path());
            ASSERT_TRUE(done.Finished) << done.Error;
            auto facts = VideoFacts(done.Options.FileName);
            const int outWidth = std::stoi(facts["width"]), outHeight = std::stoi(facts["height"]);
            EXPECT_EQ(outWidth, width / 2 * 2);
            EXPECT_EQ(outHeight, c.evenHeight ? height / 2 * 2 : height);
            int num = 0, den = 0;
            ASSERT_EQ(std::sscanf(facts["display_aspect_ratio"].c_str(), "%d:%d", &num, &den), 2);
            EXPECT_NEAR(double(num) / den, source.shape, source.shape * 0.005);
            EXPECT_EQ(PictureCount(done.Options.FileName), 10);
            // The encoder's own rounding is logged; a frame fitted with bars
            // (AVI, WMV) is made even by the task's geometry.
            if (done.Options.VideoFilters.empty() && (outWidth != width || outHeight != height))
                EXPECT_NE(LogText(done).find(RoundingLine(width, height, outWidth, outHeight)), std::string::npos)
                    << LogText(done);
        }
    }
}

// A phone-style clip of 24, 30 and 60 fps parts, whose real base rate is
// 120 fps: "same frame rate" profiles keep its picture count, its length
// and its sound in step.
TEST(SourceInputs, VariableRateClipsKeepTheirPictureCount) {
    std::string graph, parts;
    for (int round = 0, n = 0; round < 4; ++round)
        for (int rate : {24, 30, 60}) {
            const std::string label = "[p" + std::to_string(n++) + "]";
            graph += "testsrc=size=160x120:rate=" + std::to_string(rate) + ":duration=0.5,settb=1/120" + label + ";";
            parts += label;
        }
    const fs::path source = fixtures::Media(
        "inputs_vfr.mp4", "-f lavfi -i '" + graph + parts +
                              "concat=n=12:v=1:a=0' -f lavfi -i sine=sample_rate=44100:duration=6 "
                              "-c:v libx264 -preset ultrafast -fps_mode passthrough -c:a aac -shortest");
    ASSERT_EQ(fixtures::Probe(source, "stream=r_frame_rate", "v"), "120/1");
    const int pictures = PictureCount(source);
    ASSERT_EQ(pictures, 228);
    const fs::path steady = fixtures::Media("inputs_ntsc.mp4",
                                            "-f lavfi -i testsrc=size=160x120:rate=30000/1001:duration=2 "
                                            "-f lavfi -i sine=sample_rate=44100:duration=2 -c:v libx264 "
                                            "-preset ultrafast -c:a aac -shortest");
    for (const char* profile :
         {KeepSizeH264, "MKV Video - Matroska (same size as source)", "AVI Video - Xvid (same size as source)"}) {
        SCOPED_TRACE(profile);
        fixtures::TempDir dir;
        const TConverted done = Convert(source, profile, dir.path());
        ASSERT_TRUE(done.Finished) << done.Error;
        const fs::path& out = done.Options.FileName;
        EXPECT_NEAR(PictureCount(out), pictures, pictures * 0.05);
        const double video = StreamEnd(out, "v:0"), audio = StreamEnd(out, "a:0");
        EXPECT_NEAR(video, 6.0, 0.1);
        EXPECT_NEAR(audio, video, 0.1);
        // A constant-rate source keeps its own rate.
        const TConverted constant = Convert(steady, profile, dir.path());
        ASSERT_TRUE(constant.Finished) << constant.Error;
        EXPECT_EQ(fixtures::Probe(constant.Options.FileName, "stream=r_frame_rate", "v"), "30000/1001");
        EXPECT_EQ(PictureCount(constant.Options.FileName), PictureCount(steady));
    }
}

// Sound whose header states a rate the resampler cannot follow in bounded
// memory, or channels it does not take, fails with the designed text and a
// reason in plain words; rates at the edges still convert, whole.
TEST(SourceInputs, SoundHeadersOfImpossibleRatesAreRefused) {
    struct TCase {
        int rate, channels;
        const char* error;  // the task's error text; empty: converts
        const char* reason; // the plain-words line in the log
    };
    const TCase cases[] = {
        {1, 1, "Can not resample 1 channels @ 1 Hz to 2 channels @ 44100 Hz",
         "The sound's header gives 1 Hz; sound below 1000 Hz is not converted"},
        {999, 1, "Can not resample 1 channels @ 999 Hz to 2 channels @ 44100 Hz",
         "The sound's header gives 999 Hz; sound below 1000 Hz is not converted"},
        {2000000000, 1, "Can not resample 1 channels @ 2000000000 Hz to 2 channels @ 44100 Hz",
         "The sound's header gives 2000000000 Hz; sound above 1536000 Hz is not converted"},
        {8000, 9, "Can not resample 9 channels @ 8000 Hz to 2 channels @ 44100 Hz",
         "The sound's header gives 9 channels at 8000 Hz, which the resampler does not take"},
        {1000, 1, "", ""},    // each sample becomes 44 or so, in pieces
        {1536000, 2, "", ""}, // the filters of a ratio of 35
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels");
        const int bytes = 16384;
        const fs::path wav = fixtures::StatedWav(c.rate, c.channels, bytes);
        fixtures::TempDir dir;
        const TConverted done = Convert(wav, "MP3 - MPEG Layer-3 Audio", dir.path());
        if (*c.error) {
            EXPECT_FALSE(done.Finished);
            EXPECT_EQ(done.Error, c.error);
            const std::string text = LogText(done);
            const size_t at = text.find(std::string(c.error) + "\n");
            ASSERT_NE(at, std::string::npos) << text;
            EXPECT_NE(text.find(c.reason, at), std::string::npos) << text;
        } else {
            ASSERT_TRUE(done.Finished) << done.Error;
            const double seconds = double(bytes / (2 * c.channels)) / c.rate;
            EXPECT_NEAR(fixtures::ProbeDuration(done.Options.FileName), seconds, 0.06);
        }
    }
}

} // namespace
