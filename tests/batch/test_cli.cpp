// movaro-cli run as a process, the way a user runs it: exit codes, the
// profile listing, the dry run's task lines, real conversions checked with
// ffprobe, a failing file among good ones, and merging.
//
// Each test runs a copy of the program in a fresh folder with format.dat
// beside it, so that folder is the program's user folder (Setup.ini, Output,
// Merge) and nothing of the build folder is touched.
#include "tests/common/fixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsSupersetOf;
using ::testing::Not;

namespace {

using TResult = fixtures::CliResult;
using fixtures::ReadFile;

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures::InstallCli(dir.path());
        fs::create_directory(dir / "out");
    }

    TResult Cli(const std::string& arguments) { return fixtures::RunCli(dir.path(), arguments); }

    std::string Q(const fs::path& path) { return fixtures::Quote(path.string()); }

    fixtures::TempDir dir;
};

TEST_F(CliTest, ExitStatusOfUsageErrorsAndFailures) {
    const fs::path clip = fixtures::Mp4H264Aac();
    const fs::path missing = dir / "missing.mp4";
    struct TCase {
        std::string arguments;
        int status;
    } cases[] = {
        {"", 2},
        {"transmogrify", 2},
        {"convert", 2},
        {"convert --frobnicate " + Q(clip), 2},
        {"convert -p", 2},
        {"convert -p 'No such profile' " + Q(clip), 2},
        {"convert -p 100000 " + Q(clip), 2},
        {"convert --clip 00:00:05-00:00:01 " + Q(clip), 2},
        {"convert --clip 1:2-3:4 " + Q(clip), 2},
        {"convert --clip 00:00:0x-00:00:01 " + Q(clip), 2},
        {"convert --crop 10,10,5,20 " + Q(clip), 2},
        {"convert --crop 1,2,3 " + Q(clip), 2},
        {"convert --merge " + Q(clip), 2},
        {"convert --loudness -3 " + Q(clip), 2},
        {"convert --loudness loud " + Q(clip), 2},
        {"convert --loudness 0 " + Q(clip), 2},
        {"convert --subtitles all " + Q(clip), 2},
        {"convert --subtitles burn:0 " + Q(clip), 2},
        {"convert --subtitle-file '' " + Q(clip), 2},
        {"convert --merge --clip 0:0:0-0:0:1 " + Q(clip) + " " + Q(clip), 2},
        {"profiles extra", 2},
        {"--help", 0},
        {"convert --help", 0},
        {"info " + Q(missing), 1},
        {"convert -o " + Q(dir / "out") + " " + Q(missing), 1},
        {"convert -o " + Q(dir / "new" / "folder") + " " + Q(clip), 0},         // a missing folder is made
        {"convert -o " + Q(dir / "out") + " --crop 0,0,640,480 " + Q(clip), 1}, // outside the 320x240 picture
        {"convert -o " + Q(dir / "out") + " --subtitles burn:1 " + Q(clip), 1}, // a file without subtitles
        {"convert -o " + Q(dir / "out") + " --subtitle-file " + Q(missing) + " " + Q(clip), 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.arguments);
        const TResult result = Cli(c.arguments);
        EXPECT_EQ(result.status, c.status) << result.err;
        if (c.status == 2) {
            EXPECT_THAT(result.err, HasSubstr("movaro-cli: "));
        }
        if (c.status == 1) {
            EXPECT_FALSE(result.err.empty());
        }
    }
    EXPECT_TRUE(fs::is_empty(dir / "out")) << "nothing was written by failed runs";
    EXPECT_TRUE(fs::exists(dir / "new" / "folder" / (clip.stem().string() + "_(new).mp4")));
    EXPECT_THAT(Cli("--help").out, HasSubstr("--dry-run"));
}

TEST_F(CliTest, ProfilesAndInfo) {
    const TResult profiles = Cli("profiles");
    ASSERT_EQ(profiles.status, 0) << profiles.err;
    const std::vector<std::string> lines = profiles.lines();
    ASSERT_GT(lines.size(), 100u);
    EXPECT_EQ(lines[0], "0\t1\t.mp4\tMP4 Video - H.264 (same size as source)");
    for (size_t i = 0; i < lines.size(); ++i) {
        std::istringstream fields(lines[i]);
        std::string index, category, ext, name;
        ASSERT_TRUE(std::getline(fields, index, '\t') && std::getline(fields, category, '\t') &&
                    std::getline(fields, ext, '\t') && std::getline(fields, name))
            << lines[i];
        EXPECT_EQ(index, std::to_string(i));
        EXPECT_EQ(ext[0], '.');
        EXPECT_FALSE(name.empty());
    }
    // Sorted by category, as the window's table.
    int last = 0;
    for (const std::string& line : lines) {
        const int category = std::stoi(line.substr(line.find('\t') + 1));
        EXPECT_GE(category, last) << line;
        last = category;
    }

    const fs::path clip = fixtures::Mp4H264Aac(), mp3 = fixtures::Mp3Audio();
    const fs::path bad = dir / "not-media.mp4";
    std::ofstream(bad) << "plain text";
    const TResult info = Cli("info " + Q(clip) + " " + Q(bad) + " " + Q(mp3));
    EXPECT_EQ(info.status, 1) << "one file could not be read";
    EXPECT_THAT(info.out, HasSubstr("Duration: 00:00:02"));
    EXPECT_THAT(info.out, HasSubstr("320x240"));
    EXPECT_THAT(info.out, Not(HasSubstr("\r")));
    EXPECT_THAT(info.err, HasSubstr("not-media.mp4"));
    EXPECT_EQ(info.out.find("Duration:"), info.out.find("Duration:")) << info.out;
    EXPECT_NE(info.out.rfind("Duration:"), info.out.find("Duration:")) << "both readable files are described";
}

// The dry run prints every field the builder set, with the record's field
// names, and writes nothing. Setup.ini's default profile, output folder and
// clip mode are read as the window reads them.
TEST_F(CliTest, DryRunPrintsTheTasks) {
    const fs::path clip = fixtures::Mp4H264Aac(); // 320x240
    const TResult result =
        Cli("convert --dry-run -o " + Q(dir / "out") +
            " -p 'MP4 Video - H.264' --size 640x360 --vbitrate 800 --abitrate 22.05 --fps 29.97 --rate 32000"
            " --channels 1 --aspect 16:9 --volume 200 --vcodec mpeg4 --acodec mp3 --loudness -23"
            " --clip 00:00:00.500-0:0:1.5 --crop 0,0,300,240 " +
            Q(clip) + " " + Q(clip));
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> lines = result.lines();
    const std::string out = (dir / "out").string();
    EXPECT_THAT(lines, IsSupersetOf<std::vector<std::string>>({
                           "task=1",
                           "input.FileName=" + clip.string(),
                           "output.FileName=" + out + "/" + clip.stem().string() + "_(new).mp4",
                           "output.FileExt=.mp4",
                           "output.FrameSize=640x360",
                           "output.VideoBitrate=800000",
                           "output.AudioBitrate=22050",
                           "output.FrameRate=29.97",
                           "output.AudioSampleRate=32000",
                           "output.AudioChannels=1",
                           "output.AudioVolume=200",
                           "output.VideoCodec=mpeg4",
                           "output.AudioCodec=libmp3lame",
                           "output.AspectRatio=16:9",
                           "output.StartTime=500000",
                           "output.RecordingTime=1000000",
                           "output.DisableSubtitle=1",
                           "output.ExtOptions=pix_fmt=yuv420p\\ndeinterlace=auto\\nloudness=-23",
                           // crop 300 of 320 columns into 640x360, then fitted (ratio 1.25) with even bars
                           "output.VideoFilters=crop=600:360:0:0,scale=452:360,pad=640:360:94:0:black",
                           "task=2",
                           // the second task of the same file does not take the first one's name
                           "output.FileName=" + out + "/" + clip.stem().string() + "_(new_1).mp4",
                       }))
        << result.out;
    // Fields left at their reset values are not printed.
    for (const std::string& line : lines) {
        EXPECT_THAT(line, Not(HasSubstr("TargetType"))) << line;
        EXPECT_THAT(line, Not(HasSubstr("input.StartTime"))) << "Accuracy mode by default";
    }
    EXPECT_TRUE(fs::is_empty(dir / "out")) << "a dry run writes nothing";
}

// The panel's values given as text: a number with the panel's unit is
// taken, what is not a number keeps the profile's value (a part of a size
// keeps its part) and a warning names the value used.
TEST_F(CliTest, PanelValuesThatAreNotNumbersKeepTheProfilesValue) {
    const fs::path clip = fixtures::Mp4H264Aac(); // the profile makes 640x480, 1500 kbps, 128 kbps, 29.97 fps
    struct TCase {
        std::string option;
        std::string warning; // "" for none
        std::string line;
    } cases[] = {
        {"--size 320xabc", "--size: '320xabc' is not a valid value; using 320x480", "output.FrameSize=320x480"},
        {"--vbitrate fast", "--vbitrate: 'fast' is not a valid value; using 1500 kbps", "output.VideoBitrate=1500000"},
        {"--vbitrate '700 kbps'", "", "output.VideoBitrate=700000"},
        {"--abitrate '96 kbps'", "", "output.AudioBitrate=96000"},
        {"--fps '25 fps'", "", "output.FrameRate=25"},
        {"--fps many", "--fps: 'many' is not a valid value; using 29.97 fps", "output.FrameRate=29.97"},
        {"--rate high", "--rate: 'high' is not a valid value; using 44100 Hz", "output.AudioSampleRate=44100"},
        {"--channels 12", "--channels: '12' is not a valid value; using 2", "output.AudioChannels=2"},
        {"--volume 300", "--volume: '300' is not a valid value; using the original volume", "output.FileExt=.mp4"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.option);
        const TResult result = Cli("convert --dry-run -p 'MP4 Video - H.264' " + c.option + " " + Q(clip));
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_THAT(result.lines(), Contains(c.line)) << result.out;
        if (c.warning.empty())
            EXPECT_THAT(result.err, Not(HasSubstr("is not a valid value")));
        else
            EXPECT_THAT(result.err, HasSubstr(c.warning));
        if (c.option.rfind("--volume", 0) == 0) EXPECT_THAT(result.out, Not(HasSubstr("AudioVolume")));
    }
}

TEST_F(CliTest, DryRunReadsSetupIni) {
    const fs::path clip = fixtures::Mp4H264Aac();
    fs::create_directory(dir / "fromsetup");
    std::ofstream(dir / "Setup.ini") << "[Setup]\nOutputDir=" << (dir / "fromsetup").string()
                                     << "\nClipMode=0\n[ProFiles]\nDefault=1\n";
    const TResult profiles = Cli("profiles");
    const std::string second = profiles.lines().at(1);
    const TResult result = Cli("convert --dry-run --clip 0:0:1-0:0:2 " + Q(clip));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_THAT(result.lines(),
                IsSupersetOf<std::vector<std::string>>({
                    "input.StartTime=1000000", // Speed mode seeks the input
                    "output.RecordingTime=1000000",
                    "output.FileName=" + (dir / "fromsetup").string() + "/" + clip.stem().string() + "_(new).mp4",
                }))
        << result.out;
    EXPECT_THAT(result.out, Not(HasSubstr("output.StartTime")));
    EXPECT_THAT(second, HasSubstr(".mp4")) << "profile 1 is the default";
}

// User profiles of User.ini follow the catalog in the listing and are
// taken by -p, by index or by name, as the window takes them.
TEST_F(CliTest, UserProfilesFollowTheCatalog) {
    const int catalog = static_cast<int>(Cli("profiles").lines().size());
    std::ofstream(dir / "User.ini")
        << "[Save_1]\nIndex=" << catalog
        << "\nName=Based on a user profile\ncategoryid=15\nWidth=320\nHeight=240\n"
           "[Save_2]\nIndex=-1\nName=Empty slot\n"
           "[Save_3]\nIndex=1\nName=My phone\ncategoryid=14\nWidth=320\nHeight=240\n"
           "Video_Bitrate=800000\nFrame_Rate=29.97\nSample_Rate=32000\nAudio_Bitrate=96000\n"
           "Channels=1\nInterpolation=0\nResizeStyle=0\nZoom=0\nAudioEncoder=aac\n"
           "VideoEncoder=x264\nNorm=0\nFormate=0\n";
    const TResult profiles = Cli("profiles");
    ASSERT_EQ(profiles.status, 0) << profiles.err;
    const std::vector<std::string> lines = profiles.lines();
    ASSERT_EQ(lines.size(), static_cast<size_t>(catalog + 2));
    EXPECT_EQ(lines[catalog], std::to_string(catalog) + "\t15\t\tBased on a user profile");
    EXPECT_EQ(lines[catalog + 1], std::to_string(catalog + 1) + "\t14\t.mp4\tMy phone");

    const fs::path clip = fixtures::Mp4H264Aac();
    for (const std::string& choice : {std::string("'My phone'"), std::to_string(catalog + 1)}) {
        SCOPED_TRACE(choice);
        const TResult result = Cli("convert --dry-run -o " + Q(dir / "out") + " -p " + choice + " " + Q(clip));
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_THAT(result.lines(), IsSupersetOf<std::vector<std::string>>({
                                        "output.FileExt=.mp4",
                                        "output.FrameSize=320x240",
                                        "output.VideoBitrate=800000",
                                        "output.FrameRate=29.97",
                                        "output.AudioSampleRate=32000",
                                        "output.AudioBitrate=96000",
                                        "output.AudioChannels=1",
                                    }))
            << result.out;
    }
    // The default profile of Setup.ini may be a user profile too.
    std::ofstream(dir / "Setup.ini") << "[ProFiles]\nDefault=" << catalog + 1 << "\n";
    const TResult byDefault = Cli("convert --dry-run -o " + Q(dir / "out") + " " + Q(clip));
    ASSERT_EQ(byDefault.status, 0) << byDefault.err;
    EXPECT_THAT(byDefault.lines(), Contains("output.FrameSize=320x240"));
}

// The Deinterlace setting of Setup.ini and --deinterlace, which wins over it.
TEST_F(CliTest, DeinterlaceSettingAndOption) {
    const fs::path clip = fixtures::Mp4H264Aac();
    struct TCase {
        const char* setup;  // [Setup] Deinterlace, or nothing
        const char* option; // --deinterlace ..., or nothing
        bool deinterlace;
    };
    const TCase cases[] = {
        {"", "", true},
        {"Off", "", false},
        {"Auto", "", true},
        {"", "--deinterlace off", false},
        {"Off", "--deinterlace auto", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string("setup '") + c.setup + "' option '" + c.option + "'");
        std::ofstream(dir / "Setup.ini") << "[Setup]\n"
                                         << (*c.setup ? std::string("Deinterlace=") + c.setup : "") << "\n";
        const TResult result = Cli(std::string("convert --dry-run -p 1 ") + c.option + " " + Q(clip));
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out.find("deinterlace=auto") != std::string::npos, c.deinterlace) << result.out;
    }
    const TResult bad = Cli("convert --dry-run --deinterlace sometimes " + Q(clip));
    EXPECT_EQ(bad.status, 2);
    EXPECT_THAT(bad.err, HasSubstr("--deinterlace: 'sometimes' is not auto or off"));
}

// Real conversions: each output path printed, each file what its profile
// says; a file that cannot be read fails alone with its reason.
TEST_F(CliTest, ConvertsFilesAndReportsFailures) {
    const fs::path clip = fixtures::Mp4H264Aac();
    const fs::path mp3 = fixtures::Mp3Audio();
    const fs::path bad = dir / "broken.mp4";
    std::ofstream(bad) << "this is not a video";
    const TResult result = Cli("convert -o " + Q(dir / "out") + " -p 'MP4 Video - MPEG-4' --size 160x120 " + Q(clip) +
                               " " + Q(bad) + " " + Q(mp3));
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_THAT(result.err, HasSubstr("broken.mp4"));
    EXPECT_THAT(result.err, HasSubstr("audio-only")) << "an audio file does not take a video profile";
    const std::vector<std::string> lines = result.lines();
    ASSERT_EQ(lines.size(), 1u) << result.out;
    const fs::path output = lines[0];
    EXPECT_EQ(output, dir / "out" / (clip.stem().string() + "_(new).mp4"));
    ASSERT_TRUE(fs::exists(output));
    EXPECT_EQ(fixtures::Probe(output, "stream=codec_name,width,height", "v"), "mpeg4\n160\n120");
    EXPECT_EQ(fixtures::Probe(output, "stream=codec_name", "a"), "aac");
    EXPECT_NEAR(fixtures::ProbeDuration(output), 2.0, 0.2);
    EXPECT_THAT(result.err, HasSubstr("100 %")) << "plain progress lines when not on a terminal";

    // Audio: the MP3 profile on the MP3 file, clipped to one second.
    const TResult audio =
        Cli("convert -o " + Q(dir / "out") + " -p 'MP3 - MPEG Layer-3 Audio' --clip 0:0:0.5-0:0:1.5 " + Q(mp3));
    ASSERT_EQ(audio.status, 0) << audio.err;
    ASSERT_EQ(audio.lines().size(), 1u);
    EXPECT_EQ(fixtures::Probe(audio.lines()[0], "stream=codec_name"), "mp3");
    EXPECT_NEAR(fixtures::ProbeDuration(audio.lines()[0]), 1.0, 0.15);
}

// Files that hold nothing convertible fail with the designed text and a
// second line in plain words; nothing of theirs is left, and the files after
// them still convert.
TEST_F(CliTest, FilesThatCannotBeConvertedSayWhy) {
    struct TCase {
        fs::path source, good; // converted in one run, the good file after the bad one
        const char* profile;
        std::string lines; // after "movaro-cli: <source>: "
    };
    const TCase cases[] = {
        // An intact file whose H.264 track lost every packet's data.
        {fixtures::Media("undecodable.mkv",
                         "-f lavfi -i testsrc=size=320x240:rate=25:duration=1 -f lavfi -i sine=duration=1 "
                         "-c:v libx264 -bsf:v noise=drop=1 -c:a aac"),
         fixtures::Mp4H264Aac(), "MP4 Video - H.264 (same size as source)",
         "Video pixel format is unknown, stream cannot be encoded\n"
         "    The video stream holds no picture that can be decoded\n"},
        // A sound file whose header states 1 Hz: each sample would become 44100.
        {fixtures::StatedWav(1, 1, 16384), fixtures::Mp3Audio(), "MP3 - MPEG Layer-3 Audio",
         "Can not resample 1 channels @ 1 Hz to 2 channels @ 44100 Hz\n"
         "    The sound's header gives 1 Hz; sound below 1000 Hz is not converted\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.source.filename().string());
        fs::remove_all(dir / "out");
        fs::create_directory(dir / "out");
        const TResult result =
            Cli("convert -o " + Q(dir / "out") + " -p " + Q(c.profile) + " " + Q(c.source) + " " + Q(c.good));
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_THAT(result.err, HasSubstr("movaro-cli: " + c.source.string() + ": " + c.lines));
        std::vector<fs::path> left;
        for (const auto& entry : fs::directory_iterator(dir / "out")) left.push_back(entry.path());
        ASSERT_EQ(left.size(), 1u) << "only the good file's output";
        EXPECT_EQ(left[0].stem().string(), c.good.stem().string() + "_(new)");
        EXPECT_EQ(result.lines(), std::vector<std::string>{left[0].string()});
    }
}

// Without -o and without a setting the output goes into the user folder's
// Output folder, made as an installation makes it, never beside the program.
TEST_F(CliTest, WithoutAnOutputFolderTheUserFoldersOutputIsUsed) {
    const fs::path clip = fixtures::Mp4H264Aac();
    const TResult result = Cli("convert -p 'MP4 Video - MPEG-4' --size 160x120 " + Q(clip));
    ASSERT_EQ(result.status, 0) << result.err;
    const fs::path expected = dir / "Output" / (clip.stem().string() + "_(new).mp4");
    EXPECT_EQ(result.lines(), std::vector<std::string>{expected.string()});
    EXPECT_TRUE(fs::exists(expected));
    EXPECT_TRUE(fs::is_directory(dir / "Snapshot"));
    EXPECT_TRUE(fs::is_directory(dir / "Merge"));
    EXPECT_FALSE(fs::exists(dir / (clip.stem().string() + "_(new).mp4")));
}

TEST_F(CliTest, MergeJoinsAllFilesIntoOne) {
    const fs::path clip = fixtures::Mp4H264Aac(); // 2 s, 320x240
    const fs::path small = fixtures::Media("small_1s.mp4",
                                           "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 -f lavfi -i "
                                           "sine=duration=1:sample_rate=44100 -c:v libx264 -c:a aac -shortest");
    const TResult dry = Cli("convert --dry-run --merge -o " + Q(dir / "out") +
                            " -p 'MP4 Video - MPEG-4' --size 320x240 " + Q(clip) + " " + Q(small));
    ASSERT_EQ(dry.status, 0) << dry.err;
    const std::string temp = (dir / "Merge").string() + "/Merge_Temp_(new";
    EXPECT_THAT(dry.lines(), IsSupersetOf<std::vector<std::string>>({
                                 "task=3",
                                 "input.FileName=" + temp + ").mp4",
                                 "input.FileName=" + temp + "_1).mp4",
                                 "output.Join=1",
                                 "output.VideoCodec=copy",
                                 "output.AudioCodec=copy",
                                 "output.FileName=" + (dir / "out").string() + "/Merged Item 1_(new).mp4",
                             }))
        << dry.out;
    // The smaller picture is fitted into the merge job's frame on its own.
    EXPECT_THAT(dry.out, HasSubstr("output.VideoFilters=scale=320:240,pad=320:240:0:0:black"));

    const TResult result = Cli("convert --merge -o " + Q(dir / "out") + " -p 'MP4 Video - MPEG-4' --size 320x240 " +
                               Q(clip) + " " + Q(small));
    ASSERT_EQ(result.status, 0) << result.err;
    ASSERT_EQ(result.lines().size(), 1u) << result.out;
    const fs::path output = result.lines()[0];
    EXPECT_EQ(output, dir / "out" / "Merged Item 1_(new).mp4");
    EXPECT_NEAR(fixtures::ProbeDuration(output), 3.0, 0.3);
    EXPECT_EQ(fixtures::Probe(output, "stream=width,height", "v"), "320\n240");
    EXPECT_TRUE(!fs::exists(dir / "Merge") || fs::is_empty(dir / "Merge")) << "temporary files are deleted";
}

// Presentation times (seconds, sorted) and the end of one stream of a file,
// read packet by packet with ffprobe.
struct TStreamTimes {
    std::vector<double> times;
    double end = 0;
};

TStreamTimes PacketTimes(const fs::path& file, const std::string& stream) {
    std::istringstream lines(fixtures::Capture("ffprobe -v error -select_streams " + stream +
                                               " -show_entries packet=pts_time,duration_time -of csv=p=0 " +
                                               fixtures::Quote(file.string())));
    TStreamTimes result;
    for (std::string line; std::getline(lines, line);) {
        double pts = 0, duration = 0;
        if (std::sscanf(line.c_str(), "%lf,%lf", &pts, &duration) < 1) continue;
        result.times.push_back(pts);
        result.end = std::max(result.end, pts + duration);
    }
    std::sort(result.times.begin(), result.times.end());
    return result;
}

// Parts of different frame rates and picture sizes, converted with a profile
// and joined by stream copy: the merged video holds every picture of every
// part in order without a gap, and sound and pictures end together.
TEST_F(CliTest, MergedVideoHoldsEveryPictureOfEveryPart) {
    struct TPart {
        const char* name;
        int rate;
        double seconds;
        const char* size;
    } parts[] = {{"merge_25fps.mp4", 25, 2.0, "176x144"}, {"merge_30fps.mp4", 30, 3.0, "160x120"}};
    std::string files;
    for (const TPart& part : parts) {
        char arguments[512];
        std::snprintf(arguments, sizeof arguments,
                      "-f lavfi -i testsrc=size=%s:rate=%d:duration=%g -f lavfi -i "
                      "sine=duration=%g:sample_rate=44100 -c:v libx264 -c:a aac -shortest",
                      part.size, part.rate, part.seconds, part.seconds);
        files += " " + Q(fixtures::Media(part.name, arguments));
    }
    const double total = parts[0].seconds + parts[1].seconds;

    // Both profiles encode with B-frames, so every part starts with
    // pictures decoded before they are shown.
    for (const char* profile : {"MP4 Video - H.264", "MP4 Video - MPEG-4"}) {
        SCOPED_TRACE(profile);
        fs::remove_all(dir / "out");
        fs::create_directory(dir / "out");
        const TResult result =
            Cli("convert --merge --size 320x240 -o " + Q(dir / "out") + " -p '" + profile + "'" + files);
        ASSERT_EQ(result.status, 0) << result.err;
        ASSERT_EQ(result.lines().size(), 1u) << result.out;
        const fs::path output = result.lines()[0];

        const std::string rateText = fixtures::Probe(output, "stream=r_frame_rate", "v");
        int num = 0, den = 1;
        ASSERT_EQ(std::sscanf(rateText.c_str(), "%d/%d", &num, &den), 2) << rateText;
        const double fps = double(num) / den;
        const double frame = 1.0 / fps;
        // Each part becomes as many pictures as its duration holds at the
        // profile's frame rate.
        long expected = 0;
        for (const TPart& part : parts) expected += std::lround(part.seconds * fps);

        // Every picture decodes (a lost key frame would take the pictures after it along).
        const std::string decoded = fixtures::Capture(
            "ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 " +
            Q(output));
        EXPECT_EQ(std::atol(decoded.c_str()), expected);
        const TStreamTimes video = PacketTimes(output, "v");
        ASSERT_EQ(long(video.times.size()), expected);
        EXPECT_NEAR(video.times.front(), 0.0, frame / 2);
        for (size_t i = 1; i < video.times.size(); ++i) {
            const double step = video.times[i] - video.times[i - 1];
            ASSERT_TRUE(step > frame / 2 && step < frame * 1.5)
                << "pictures at " << video.times[i - 1] << " and " << video.times[i];
        }
        EXPECT_NEAR(video.end, total, frame);

        const TStreamTimes audio = PacketTimes(output, "a");
        ASSERT_FALSE(audio.times.empty());
        EXPECT_NEAR(audio.times.front(), 0.0, 0.05);
        EXPECT_NEAR(audio.end, total, 0.1);
        EXPECT_NEAR(audio.end, video.end, frame) << "sound and pictures end together";
    }
}

// info prints the description as designed, then a line for a picture the
// file asks to be shown turned and one for a picture attached to the file
// (a song's cover, a film's poster); "--" ends its options as for convert.
TEST_F(CliTest, InfoNamesTurnedAndAttachedPictures) {
    const fs::path clip = fixtures::Mp4H264Aac(), png = fixtures::PngImage();
    const fs::path turned = fixtures::Media("cli_turned.mp4", "-i " + Q(clip) + " -c copy -metadata:s:v:0 rotate=90");
    const fs::path song = fixtures::Media("cli_song_cover.mp3", "-i " + Q(fixtures::Mp3Audio()) + " -i " + Q(png) +
                                                                    " -map 0 -map 1 -c copy -disposition:v:0 "
                                                                    "attached_pic -id3v2_version 3");
    const fs::path poster = fixtures::Media(
        "cli_poster.mp4", "-i " + Q(clip) + " -i " + Q(png) + " -map 0 -map 1 -c copy -disposition:v:1 attached_pic");
    struct TCase {
        fs::path file;
        std::vector<std::string> notes; // the lines after the description
    } cases[] = {
        {clip, {}},
        {turned, {"Stream #0: Rotation: 270 degrees clockwise"}}, // the tag turns counter-clockwise
        {song, {"Stream #1: Attached picture"}},
        {poster, {"Stream #2: Attached picture"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        const TResult info = Cli("info -- " + Q(c.file));
        ASSERT_EQ(info.status, 0) << info.err;
        const std::vector<std::string> lines = info.lines();
        ASSERT_GT(lines.size(), c.notes.size());
        // The notes follow the last of the designed lines (the streams' lines and their tags).
        const std::vector<std::string> last(lines.end() - static_cast<std::ptrdiff_t>(c.notes.size()), lines.end());
        EXPECT_EQ(last, c.notes) << info.out;
        const std::string designed = lines[lines.size() - c.notes.size() - 1];
        EXPECT_TRUE(designed.rfind("Stream #", 0) == 0 || designed.rfind("  ", 0) == 0) << info.out;
        EXPECT_EQ(
            std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.find("Attached picture") != std::string::npos; }),
            std::count_if(c.notes.begin(), c.notes.end(),
                          [](const std::string& line) { return line.find("Attached picture") != std::string::npos; }));
    }

    // After "--" even "-h" is a file; before it an unknown option is a usage error.
    const TResult dashed = Cli("info -- -h");
    EXPECT_EQ(dashed.status, 1) << dashed.out;
    EXPECT_THAT(dashed.err, HasSubstr("movaro-cli: -h: "));
    EXPECT_EQ(Cli("info --frobnicate " + Q(clip)).status, 2);
    EXPECT_EQ(Cli("info " + Q(clip) + " -- " + Q(turned)).lines().back(), "Stream #0: Rotation: 270 degrees clockwise");
}

// Conversions at once: --jobs N, else [Setup] Simultaneous, at most one per
// core (the dry run shows the count); several at once, every file still
// converts whole and is printed once.
TEST_F(CliTest, JobsRunThatManyConversionsAtOnce) {
    const fs::path clip = fixtures::Mp4H264Aac();
    struct TCase {
        std::string setup; // [Setup] Simultaneous, "" for none
        std::string arguments;
        int status;
        std::string line;
    } cases[] = {
        {"", "", 0, "run.Parallel=1"},
        {"", "--jobs 2", 0, "run.Parallel=2"},
        {"", "--jobs=2", 0, "run.Parallel=2"},
        {"2", "", 0, "run.Parallel=2"},
        {"2", "--jobs 1", 0, "run.Parallel=1"},
        {"", "--jobs 100000", 0, "run.Parallel=" + std::to_string(std::max(1u, std::thread::hardware_concurrency()))},
        {"", "--jobs 0", 2, ""},
        {"", "--jobs two", 2, ""},
        {"", "--jobs", 2, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.setup + " " + c.arguments);
        fs::remove(dir / "Setup.ini");
        if (!c.setup.empty()) std::ofstream(dir / "Setup.ini") << "[Setup]\nSimultaneous=" << c.setup << "\n";
        const TResult result = Cli("convert --dry-run -o " + Q(dir / "out") + " " + c.arguments + " " + Q(clip));
        EXPECT_EQ(result.status, c.status) << result.err;
        if (!c.line.empty()) {
            EXPECT_THAT(result.lines(), Contains(c.line)) << result.out;
        }
    }
    fs::remove(dir / "Setup.ini");

    // Three files two at a time: three outputs, each with all its pictures.
    const fs::path small = fixtures::Media("jobs_1s.mp4",
                                           "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 -f lavfi "
                                           "-i sine=duration=1:sample_rate=44100 -c:v libx264 -c:a aac "
                                           "-shortest");
    const fs::path copy = dir / "second.mp4";
    fs::copy_file(clip, copy);
    const TResult result = Cli("convert --jobs 2 -o " + Q(dir / "out") + " -p 'MP4 Video - MPEG-4' --fps 25 " +
                               Q(clip) + " " + Q(small) + " " + Q(copy));
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> outputs = result.lines();
    ASSERT_EQ(outputs.size(), 3u) << result.out;
    for (const fs::path& source : {clip, small, copy})
        EXPECT_THAT(outputs, Contains((dir / "out" / (source.stem().string() + "_(new).mp4")).string()));
    for (const std::string& output : outputs) {
        SCOPED_TRACE(output);
        const bool isSmall = output.find("jobs_1s") != std::string::npos;
        const std::string decoded = fixtures::Capture(
            "ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 " +
            Q(output));
        EXPECT_EQ(std::atol(decoded.c_str()), isSmall ? 25 : 50);
        EXPECT_NEAR(fixtures::ProbeDuration(output), isSmall ? 1.0 : 2.0, 0.15);
    }
}

// --vcodec and --acodec take the names the settings panel offers for the
// profile ("profiles --codecs" lists them), in any letter case; any other
// name is a usage error that lists them. A name the output's format
// replaces is converted as the format says, with a note.
TEST_F(CliTest, CodecNamesAreThoseTheProfileOffers) {
    const fs::path clip = fixtures::Mp4H264Aac();
    const TResult listed = Cli("profiles --codecs");
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_THAT(listed.lines(),
                Contains("0\t1\t.mp4\tMP4 Video - H.264 (same size as source)\tx264,mpeg4,xvid\taac,mp3,ac3"));
    EXPECT_THAT(listed.lines(), Contains("27\t2\t.mp3\tMP3 - MPEG Layer-3 Audio\t\tmp3"));
    EXPECT_EQ(listed.lines().size(), Cli("profiles").lines().size());

    struct TCase {
        std::string arguments;
        int status;
        std::string err;  // a part of standard error ("" for none expected)
        std::string line; // a line of the dry run (status 0)
    } cases[] = {
        {"-p 'MP4 Video - H.264' --vcodec xvid --acodec ac3", 0, "", "output.VideoCodec=libxvid"},
        {"-p 'MP4 Video - H.264' --vcodec XviD --acodec AC3", 0, "", "output.AudioCodec=ac3"},
        {"-p 'MP4 Video - H.264' --vcodec wmv2", 2,
         "--vcodec: 'wmv2' is not offered by the profile 'MP4 Video - H.264' (offered: x264, mpeg4, xvid)", ""},
        {"-p 'MP4 Video - H.264' --acodec vorbis", 2, "(offered: aac, mp3, ac3)", ""},
        {"-p 'MKV Video - Matroska' --vcodec mpeg4", 2, "(offered: x264)", ""},
        {"-p 'MP3 - MPEG Layer-3 Audio' --vcodec x264", 2,
         "--vcodec: the profile 'MP3 - MPEG Layer-3 Audio' makes no pictures", ""},
        {"-p 'MP3 - MPEG Layer-3 Audio' --acodec aac", 2, "(offered: mp3)", ""},
        {"-p 'WMV Video - Windows Media Video' --vcodec default", 0, "", "output.VideoCodec=wmv2"},
        // 3GP keeps H.263 only at the sizes H.263 has.
        {"-p '3GP Video - Mobile Phone' --vcodec h263 --size 176x144", 0, "", "output.VideoCodec=h263"},
        {"-p '3GP Video - Mobile Phone' --vcodec h263 --size 320x240", 0,
         "--vcodec h263 does not apply: .3gp outputs are encoded with mpeg4", "output.VideoCodec=mpeg4"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.arguments);
        const TResult result = Cli("convert --dry-run -o " + Q(dir / "out") + " " + c.arguments + " " + Q(clip));
        EXPECT_EQ(result.status, c.status) << result.err;
        if (c.err.empty()) {
            EXPECT_THAT(result.err, Not(HasSubstr("--"))) << "no warning or note";
        } else {
            EXPECT_THAT(result.err, HasSubstr(c.err));
        }
        if (!c.line.empty()) {
            EXPECT_THAT(result.lines(), Contains(c.line)) << result.out;
        }
    }
}

} // namespace
