// The task builder on job records: geometry and container rules as one
// table, codec-name normalisation written back into the job, input options,
// output naming with its collisions and folder fall-backs, and the task list
// bookkeeping of adding tasks to a real encoder.
#include "batch/option_dump.h"
#include "batch/task_builder.h"
#include "batch/task_rules.h"
#include "tests/common/fixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::IsSupersetOf;
using ::testing::Not;

namespace {

// A job as applying a profile leaves it: a source picture, an output frame,
// an extension and the profile's codec names.
TTree Job(int sourceWidth, int sourceHeight, int width, int height, const std::string& ext) {
    TTree job;
    // The id comes back as the task's Tag, checked as output.Tag=7 in the DivX case, and as a text
    // entry in TaskJobList.
    job.JobId = 7;
    job.FilePath = "/media/in/holiday.mov";
    // With the output name equal to the source path, built file names start with "holiday"; the
    // tests on naming set another one where it matters.
    job.OutputName = job.FilePath;
    job.ProfileName = "Test profile";
    job.ProfileIndex = 0;
    job.State = "Ready";
    job.Volume = -1;
    // A source width of 0 makes an audio-only source. The clip test relies on this to get vn=1 in
    // the input options.
    job.HasVideo = sourceWidth > 0;
    job.HasAudio = true;
    job.SourceWidth = sourceWidth;
    job.SourceHeight = sourceHeight;
    job.Width = width;
    job.Height = height;
    job.OutputExt = ext;
    job.Aspect = "Auto";
    return job;
}

// Each test gets a fresh folder, encoder and builder. Within one test the builder lives on, so
// names handed out by one Build call stay reserved for the next unless the test clears
// ReservedNames.
class TaskBuilderTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures::LoadFFmpeg();
        // Both folders are the same existing one, so output goes straight there until a test
        // changes OutputFolder or sets IsMerge.
        builder.UserFolder = dir.path().string();
        builder.OutputFolder = dir.path().string();
    }

    // The builder works on the caller's job through a pointer and writes normalised codec names
    // back into it, so the job must stay alive while the builder uses it. The options are kept in
    // built for checks by field, and their dump is returned for checks by line. A failed build is
    // reported without stopping the test.
    std::vector<std::string> Build(TTree& job) {
        builder.CurrentJob = &job;
        TOutputOptions options;
        EXPECT_TRUE(builder.BuildOutputOptions(options));
        built = options;
        return DumpOutputOptions(options);
    }

    // Members are destroyed in reverse order: the builder goes before the encoder it was given,
    // and the folder goes last.
    fixtures::TempDir dir;
    TFFEncoder encoder;
    TTaskBuilder builder{encoder};
    TOutputOptions built;
};

// The function assigns a complete Job before adjusting it, so nothing carries over from one case
// to the next.
struct TGeometryCase {
    const char* name;
    std::function<void(TTree&)> job;
    std::vector<std::string> expected;   // lines of the option dump that must be there
    std::vector<std::string> unexpected; // field prefixes that must not be there ("output.VideoFilters=")
};

TEST_F(TaskBuilderTest, GeometryAndContainerRules) {
    // The fit scales the picture until one side fills the frame, then halves what is left into
    // bars. 720x576 at 480 lines is 720*480/576 = 600 wide, leaving (640-600)/2 = 20 each side;
    // 640x480 at 360 lines is 480 wide, leaving 80.
    const std::vector<TGeometryCase> cases = {
        {"720x576 into 640x480: pillarbox 20 each side",
         [](TTree& j) { j = Job(720, 576, 640, 480, ".mp4"); },
         {"output.FrameSize=640x480", "output.VideoFilters=scale=600:480,pad=640:480:20:0:black",
          "output.AspectRatio=1.33333333333333"},
         {}},
        {"640x480 into 640x360: pillarbox 80 each side",
         [](TTree& j) { j = Job(640, 480, 640, 360, ".mp4"); },
         {"output.VideoFilters=scale=480:360,pad=640:360:80:0:black", "output.AspectRatio=1.77777777777778"},
         {}},
        {"1920x1080 into 720x576 AVI 16:9: letterbox with even bars",
         [](TTree& j) {
             // An exact fit is 720*9/16 = 405 lines with bars of 85.5. An even bar of 84 leaves
             // 576-2*84 = 408 lines, so the picture is slightly taller than exact. The aspect the
             // job names is passed on as text, and the extension comes out in lower case.
             j = Job(1920, 1080, 720, 576, ".AVI");
             j.Aspect = "16:9";
         },
         {"output.FileExt=.avi", "output.VideoFilters=scale=720:408,pad=720:576:0:84:black", "output.AspectRatio=16:9"},
         {}},
        {"anamorphic 720x576 (64:45) into 640x480: fitted as 16:9, letterbox 60",
         [](TTree& j) {
             // The display shape is 720/576 * 64/45 = 1.7778, so 640 wide needs 360 lines and
             // leaves (480-360)/2 = 60 above and below. Judged by stored size alone it would have
             // been pillarboxed like the first case.
             j = Job(720, 576, 640, 480, ".mp4");
             j.SourcePixelAspectNum = 64;
             j.SourcePixelAspectDen = 45;
         },
         {"output.VideoFilters=scale=640:360,pad=640:480:0:60:black", "output.AspectRatio=1.33333333333333"},
         {}},
        {"anamorphic 720x576 (64:45) kept: no filters, shown as 16:9",
         [](TTree& j) {
             // Source and frame have the same stored size, so the pixels pass untouched and the
             // aspect ratio alone carries the 16:9 shape, not the frame's own 720/576 = 1.25.
             j = Job(720, 576, 720, 576, ".mp4");
             j.SourcePixelAspectNum = 64;
             j.SourcePixelAspectDen = 45;
         },
         {"output.FrameSize=720x576", "output.AspectRatio=1.77777777777778"},
         {"output.VideoFilters="}},
        {"anamorphic 720x480 (32:27) kept in AVI: boxed as 16:9 in square pixels",
         [](TTree& j) {
             // The display shape is 720/480 * 32/27 = 1.7778. Here it is drawn into the picture
             // rather than signalled: 405 lines become 408 with even bars of 36, and the aspect is
             // the plain frame's 720/480 = 1.5.
             j = Job(720, 480, 720, 480, ".avi");
             j.SourcePixelAspectNum = 32;
             j.SourcePixelAspectDen = 27;
         },
         {"output.VideoFilters=scale=720:408,pad=720:480:0:36:black", "output.AspectRatio=1.5"},
         {}},
        {"anamorphic crop: the kept rectangle is fitted by its display shape",
         [](TTree& j) {
             // Crop numbers in the job are in source pixels, while those in the filter are in
             // output frame pixels: left 90*640/720 = 80, width 540*640/720 = 480, height
             // 576*480/576 = 480.
             j = Job(720, 576, 640, 480, ".mp4");
             j.SourcePixelAspectNum = 64;
             j.SourcePixelAspectDen = 45;
             j.HasCrop = true;
             // The kept part shows 540/576 * 64/45 = 1.3333, the shape of 640x480, so it fills the
             // frame and both pad offsets are 0.
             j.CropLeft = 90; // the middle 540x576 shows 4:3
             j.CropRight = 630;
             j.CropBottom = 576;
         },
         {"output.VideoFilters=crop=480:480:80:0,scale=640:480,pad=640:480:0:0:black"},
         {}},
        {"a 720x405 camera picture kept in AVI: the frame loses its odd line, the bars stay even",
         [](TTree& j) { j = Job(720, 405, 720, 405, ".avi"); },
         {"output.FrameSize=720x404", "output.VideoFilters=scale=720:404,pad=720:404:0:0:black"},
         {}},
        {"719x479 kept in WMV: both sides even",
         [](TTree& j) { j = Job(719, 479, 719, 479, ".wmv"); },
         {"output.FrameSize=718x478", "output.VideoFilters=scale=718:478,pad=718:478:0:0:black"},
         {}},
        {"H.264 and MPEG-4 encoders are held to 8-bit 4:2:0; others are not",
         [](TTree& j) {
             // The "\\n" in the expected text is a backslash and an n: the dump escapes line
             // breaks, so a field with several options still takes one line.
             j = Job(640, 480, 640, 480, ".mkv"); // the container rule picks H.264
         },
         {"output.VideoCodec=libx264", "output.ExtOptions=pix_fmt=yuv420p\\ndeinterlace=auto"},
         {}},
        {"Xvid is held to 8-bit 4:2:0 too",
         [](TTree& j) {
             j = Job(640, 480, 640, 480, ".avi");
             j.VideoEncoder = "xvid";
         },
         {"output.VideoCodec=libxvid", "output.ExtOptions=pix_fmt=yuv420p\\ndeinterlace=auto"},
         {}},
        {"WMV keeps the encoder's own pixel format",
         [](TTree& j) { j = Job(640, 480, 640, 480, ".wmv"); },
         {"output.VideoCodec=wmv2", "output.ExtOptions=deinterlace=auto"},
         {}},
        {"audio-only output: nothing to deinterlace",
         [](TTree& j) { j = Job(640, 480, 0, 0, ".mp3"); },
         {"output.DisableVideo=1"},
         {"output.ExtOptions="}},
        {"equal sizes in MP4: no filters",
         [](TTree& j) { j = Job(640, 480, 640, 480, ".mp4"); },
         {"output.FrameSize=640x480", "output.AspectRatio=1.33333333333333"},
         {"output.VideoFilters="}},
        {"whole-frame crop: no crop filter, still fitted",
         [](TTree& j) {
             // The crop flag alone brings in the scale and pad filters, even with equal sizes and
             // bars of 0; the same job without it, one case above, has no filters.
             j = Job(640, 480, 640, 480, ".mp4");
             j.HasCrop = true;
             j.CropRight = 640;
             j.CropBottom = 480;
         },
         {"output.VideoFilters=scale=640:480,pad=640:480:0:0:black"},
         {}},
        {"320x240 to 640x480, right edge cropped to 300",
         [](TTree& j) {
             // The filter works at output scale, so the kept 300x240 becomes 600x480. Its shape of
             // 1.25 fills 600 of the 640 columns, leaving 20 each side.
             j = Job(320, 240, 640, 480, ".mp4");
             j.HasCrop = true;
             j.CropRight = 300;
             j.CropBottom = 240;
         },
         {"output.VideoFilters=crop=600:480:0:0,scale=600:480,pad=640:480:20:0:black"},
         {}},
        {"FLV at 48000 Hz is encoded at 22050 Hz",
         [](TTree& j) {
             // FLV has few sample rates and 48000 is not among them, so the job's value is
             // replaced rather than passed to an encoder that would refuse it.
             j = Job(320, 240, 320, 240, ".flv");
             j.SampleRate = 48000;
         },
         {"output.AudioSampleRate=22050"},
         {}},
        {"FLV without a sample rate gets 22050 Hz too",
         [](TTree& j) { j = Job(320, 240, 320, 240, ".flv"); },
         {"output.AudioSampleRate=22050"},
         {}},
        {"3GP with H.263 at 176x144 keeps it, with narrow-band audio",
         [](TTree& j) {
             // 176x144 is one of the fixed picture sizes of H.263, so the codec stays. The audio
             // wishes set below are all overridden: two channels become one, 44100 becomes 8000
             // and 64000 becomes 12200.
             j = Job(320, 240, 176, 144, ".3gp");
             j.VideoEncoder = "h263";
             j.AudioBitrate = 64000;
             j.SampleRate = 44100;
             j.Channels = 2;
         },
         {"output.VideoCodec=h263", "output.AudioChannels=1", "output.AudioSampleRate=8000",
          "output.AudioBitrate=12200"},
         {}},
        {"3GP with H.263 at 320x240 becomes MPEG-4 with AAC",
         [](TTree& j) {
             // 320x240 is not a size baseline H.263 can code, so the codec changes, and the audio
             // moves up with it: the job's 8000 Hz and 64000 are replaced by 44100 and 128000.
             j = Job(320, 240, 320, 240, ".3gp");
             j.VideoEncoder = "h263";
             j.AudioBitrate = 64000;
             j.SampleRate = 8000;
             j.Channels = 1;
         },
         {"output.VideoCodec=mpeg4", "output.AudioCodec=aac", "output.AudioBitrate=128000",
          "output.AudioSampleRate=44100"},
         {}},
        {"VOB with 480 lines: DVD target, NTSC, 29.97",
         [](TTree& j) {
             // The 480 lines decide: the job's 25 frames per second and Norm 1 both give way to
             // 29.97 and norm 2.
             j = Job(720, 576, 720, 480, ".vob");
             j.FrameRate = 25;
             j.Norm = 1;
         },
         {"output.TargetType=3", "output.TargetNorm=2", "output.FrameRate=29.97", "output.TargetDefaultNorm=2"},
         {}},
        {"0x0 output: no video at all",
         [](TTree& j) { j = Job(640, 480, 0, 0, ".mp3"); },
         {"output.DisableVideo=1"},
         {"output.FrameSize=", "output.VideoFilters=", "output.AspectRatio="}},
        {"only a width: no frame size to fit into, nothing forced",
         [](TTree& j) { j = Job(320, 240, 320, 0, ".mp4"); },
         {},
         {"output.FrameSize=", "output.VideoFilters=", "output.AspectRatio=", "output.DisableVideo="}},
        {"an inverted crop rectangle is ignored",
         [](TTree& j) {
             // Right minus left is 100-300 = -200, so there is no rectangle to keep. The crop
             // filter is dropped, but scaling and padding still run on the whole picture.
             j = Job(320, 240, 640, 480, ".mp4");
             j.HasCrop = true;
             j.CropLeft = 300;
             j.CropRight = 100;
             j.CropBottom = 240;
         },
         {"output.VideoFilters=scale=640:480,pad=640:480:0:0:black"},
         {}},
        {"RealVideo 1.0 names end in _rv10.rm",
         [](TTree& j) { j = Job(320, 240, 320, 240, ".rm10"); },
         {"output.VideoCodec=rv10", "output.FileExt=_rv10.rm"},
         {}},
        {"PS3 profile in MP4 uses the PSP muxer",
         [](TTree& j) {
             j = Job(320, 240, 320, 240, ".mp4");
             j.ProfileName = "PS3 Video";
             j.ProfileCode = "PS3 ";
         },
         {"output.FileFormat=psp"},
         {}},
        {"DivX: MPEG-4 tagged DIVX; numbers in the shortest form",
         [](TTree& j) {
             // The DivX name picks a codec and a tag together. The frame rate has to appear as
             // 29.97, without trailing zeros or rounding noise, because the lines are compared as
             // text.
             j = Job(320, 240, 320, 240, ".avi");
             j.VideoEncoder = "DivX";
             j.FrameRate = 29.97;
             j.VideoBitrate = 1500000;
             j.AudioBitrate = 128000;
             j.SampleRate = 44100;
             j.Channels = 2;
             j.Volume = 200;
         },
         {"output.VideoCodec=mpeg4", "output.VideoTag=DIVX", "output.FrameRate=29.97", "output.VideoBitrate=1500000",
          "output.AudioBitrate=128000", "output.AudioSampleRate=44100", "output.AudioChannels=2",
          "output.AudioVolume=200", "output.DisableSubtitle=1", "output.Tag=7"},
         {}},
    };
    // All cases share one builder, so later ones with the same extension get counted file names.
    // No case compares the name for that reason.
    for (const TGeometryCase& c : cases) {
        SCOPED_TRACE(c.name);
        TTree job;
        c.job(job);
        const std::vector<std::string> lines = Build(job);
        // Expected lines must match in full, while further lines in the dump are allowed. A field
        // given in expected is therefore pinned to its complete value; fields that must be absent
        // need the prefix check below.
        EXPECT_THAT(lines, IsSupersetOf(c.expected)) << ::testing::PrintToString(lines);
        // Searching backwards from position 0 can only match at the start of the line, so a result
        // of 0 means the line begins with the prefix. The "=" in each prefix keeps it from
        // matching a longer field name.
        for (const std::string& prefix : c.unexpected)
            for (const std::string& line : lines) EXPECT_NE(line.rfind(prefix, 0), 0u) << line;
    }
}

// Matroska forces x264 (with its preset) for a profile whose codec list is
// empty or names x264, whatever the job names; a profile that offers other
// codecs only keeps the job's codec. Without a profile table the job's own
// codec stands for the list.
TEST_F(TaskBuilderTest, MatroskaForcesX264OnlyForProfilesOfX264) {
    TProfileTable profiles;
    // Append's result is the index that a job later carries as ProfileIndex, which is how the
    // builder finds the codec list for the job.
    auto add = [&](const std::string& list) {
        TFormat f;
        f.Extension = ".mkv";
        f.VideoEnclist = list;
        return profiles.Append(f);
    };
    // The mixed list puts x264 second, so the rule is shown to look at every name in the list and
    // not just at the first.
    const int x264 = add("x264"), empty = add(""), others = add("x265,ffv1"), mixed = add("svtav1,x264");
    struct TCase {
        const char* name;
        int profile; // -1: the builder has no table
        const char* encoder;
        std::vector<std::string> expected;
        std::vector<std::string> unexpected;
    } cases[] = {
        {"a list of x264", x264, "xvid", {"output.VideoCodec=libx264", "output.VideoPreset=libx264-default"}, {}},
        {"an empty list", empty, "mpeg4", {"output.VideoCodec=libx264", "output.VideoPreset=libx264-default"}, {}},
        {"a list naming x264 among others", mixed, "svtav1", {"output.VideoCodec=libx264"}, {}},
        {"HEVC", others, "x265", {"output.VideoCodec=libx265"}, {"output.VideoPreset="}},
        {"FFV1", others, "ffv1", {"output.VideoCodec=ffv1"}, {"output.VideoPreset="}},
        {"no table, the job names x264", -1, "x264", {"output.VideoCodec=libx264"}, {}},
        {"no table, the job names AV1", -1, "svtav1", {"output.VideoCodec=libsvtav1"}, {"output.VideoPreset="}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The builder holds a bare pointer to this local table. The last cases use -1, so the
        // pointer is null again before the table goes out of scope.
        builder.Profiles = c.profile >= 0 ? &profiles : nullptr;
        TTree job = Job(640, 480, 640, 480, ".mkv");
        // Without a table the index is 0, a valid-looking value, so the builder has to go by the
        // null pointer and not by the index.
        job.ProfileIndex = std::max(c.profile, 0);
        job.VideoEncoder = c.encoder;
        const std::vector<std::string> lines = Build(job);
        EXPECT_THAT(lines, IsSupersetOf(c.expected)) << ::testing::PrintToString(lines);
        for (const std::string& prefix : c.unexpected)
            for (const std::string& line : lines) EXPECT_NE(line.rfind(prefix, 0), 0u) << line;
    }
}

// The profile's picture and sample formats, level, codec profile and tag
// reach the encoders that have them, and only those.
TEST_F(TaskBuilderTest, ProfileEncoderSettingsReachTheEncodersThatHaveThem) {
    // All cases below carry the same five profile settings and differ just in container and
    // encoders, so any difference in the options comes from what the chosen encoder accepts.
    struct TCase {
        const char* name;
        const char* ext;
        const char* video;
        const char* audio;
        std::vector<std::string> expected;
        std::vector<std::string> unexpected;
    } cases[] = {
        {"HEVC 10-bit for Apple",
         ".mp4",
         "x265",
         "aac",
         {"output.VideoCodec=libx265", "output.VideoTag=hvc1",
          "output.ExtOptions=pix_fmt=yuv420p10le\\nx265-params=log-level=error:level-idc=5.1\\ndeinterlace=auto"},
         {}},
        {"H.264 chosen in the same profile: the level, no HEVC tag or profile",
         ".mp4",
         "x264",
         "aac",
         {"output.VideoCodec=libx264", "output.ExtOptions=pix_fmt=yuv420p10le\\nvlevel=51\\ndeinterlace=auto"},
         {"output.VideoTag="}},
        {"MPEG-4 takes no 10-bit pictures: the device format",
         ".mp4",
         "mpeg4",
         "aac",
         {"output.ExtOptions=pix_fmt=yuv420p\\ndeinterlace=auto"},
         {"output.VideoTag="}},
        {"24-bit FLAC", ".flac", "", "flac", {"output.ExtOptions=sample_fmt=s32\\ndeinterlace=auto"}, {}},
        {"AAC has no 32-bit integer samples", ".m4a", "", "aac", {"output.ExtOptions=deinterlace=auto"}, {}},
    };
    // The level takes the form each encoder wants: 5.1 goes to x265 as level-idc=5.1 inside its
    // own parameter list and to H.264 as vlevel=51. Since ExtOptions is compared in full, a
    // setting leaking to the wrong encoder, such as sample_fmt=s32 to AAC, fails the case.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TTree job = Job(640, 480, 640, 480, c.ext);
        job.VideoEncoder = c.video;
        job.AudioEncoder = c.audio;
        job.PixelFormat = "yuv420p10le";
        job.Level = "5.1";
        job.VideoProfile = "main10";
        job.VideoTag = "hvc1";
        // s32 is the sample format that carries FLAC's 24-bit audio; AAC gets no sample_fmt line
        // at all and keeps its encoder's own choice.
        job.SampleFormat = "s32";
        const std::vector<std::string> lines = Build(job);
        EXPECT_THAT(lines, IsSupersetOf(c.expected)) << ::testing::PrintToString(lines);
        for (const std::string& prefix : c.unexpected)
            for (const std::string& line : lines) EXPECT_NE(line.rfind(prefix, 0), 0u) << line;
    }
}

TEST_F(TaskBuilderTest, DefaultCodecNamesAreClearedInTheJob) {
    TTree job = Job(640, 480, 640, 480, ".avi");
    // "Default" is a display name, not a codec. It becomes an empty string both in the job and in
    // the task.
    job.VideoEncoder = "Default";
    job.AudioEncoder = "Default";
    Build(job);
    EXPECT_EQ(job.VideoEncoder, "");
    EXPECT_EQ(job.AudioEncoder, "");
    EXPECT_EQ(built.VideoCodec, "") << "the container's default codec";
    EXPECT_EQ(built.AudioCodec, "");

    TTree hd = Job(640, 480, 640, 480, ".mp4");
    // Two steps are visible here: the display name becomes "h264" in the job, and that becomes the
    // encoder name "libx264" in the task. MP3 goes through "mp3" to "libmp3lame" in the same way.
    hd.VideoEncoder = "HD H264";
    hd.AudioEncoder = "MP3";
    Build(hd);
    EXPECT_EQ(hd.VideoEncoder, "h264");
    EXPECT_EQ(hd.AudioEncoder, "mp3");
    EXPECT_EQ(built.VideoCodec, "libx264");
    EXPECT_EQ(built.VideoPreset, "libx264-default");
    EXPECT_EQ(built.AudioCodec, "libmp3lame");
    // A second build of the same job gives the same task.
    const TOutputOptions first = built;
    // Without this the second build would find its file name taken and get a counted one, and the
    // two dumps would differ in that line.
    builder.ReservedNames.clear();
    Build(hd);
    EXPECT_EQ(DumpOutputOptions(built), DumpOutputOptions(first));
}

TEST_F(TaskBuilderTest, JobsWithoutProfileOrAlreadyDoneBuildNothing) {
    TTree job = Job(640, 480, 640, 480, ".mp4");
    // A profile name of "---" stands for no profile chosen; building then returns false instead of
    // options.
    job.ProfileName = "---";
    builder.CurrentJob = &job;
    TOutputOptions options;
    EXPECT_FALSE(builder.BuildOutputOptions(options));
    // The profile name is made valid first, so the second refusal can come from the "Done" state
    // alone.
    job.ProfileName = "MP4";
    job.State = "Done";
    EXPECT_FALSE(builder.BuildOutputOptions(options));
}

TEST_F(TaskBuilderTest, InputOptionsAndClipModes) {
    // No source picture and no output frame, so both the input and the output side treat the job
    // as audio.
    TTree job = Job(0, 0, 0, 0, ".mp3");
    job.FilePath = "/music/Song.MP3";
    job.HasClip = true;
    job.ClipStart = 1500000;
    // The clip is 4000000-1500000 = 2500000 long. Both modes below must give this length, whatever
    // they do with the start.
    job.ClipEnd = 4000000;
    builder.CurrentJob = &job;

    // The start time belongs to exactly one side. With accuracy on it is an output option, so
    // everything before it is decoded and dropped; with accuracy off it is an input option and the
    // file is sought. Set on both sides, the start would be skipped twice.
    builder.ClipAccuracy = true;
    TInputOptions input = builder.BuildInputOptions();
    EXPECT_EQ(input.FileName, "/music/Song.MP3");
    EXPECT_EQ(input.ExtOptions, "vn=1") << "cover pictures of audio files are ignored";
    EXPECT_EQ(input.StartTime, NoOptionTime) << "Accuracy decodes from the start";
    Build(job);
    EXPECT_EQ(built.StartTime, 1500000);
    EXPECT_EQ(built.RecordingTime, 2500000);

    builder.ClipAccuracy = false;
    input = builder.BuildInputOptions();
    EXPECT_EQ(input.StartTime, 1500000) << "Speed seeks the input";
    Build(job);
    EXPECT_EQ(built.StartTime, NoOptionTime);
    EXPECT_EQ(built.RecordingTime, 2500000);

    TTree video = Job(320, 240, 320, 240, ".mp4");
    // BuildInputOptions reads the current job directly and Build is not called here, so the
    // pointer has to be moved by hand.
    builder.CurrentJob = &video;
    EXPECT_EQ(builder.BuildInputOptions().ExtOptions, "");
}

TEST_F(TaskBuilderTest, OutputNamesNeverCollide) {
    TTree job = Job(320, 240, 320, 240, ".mp4");
    // The job's folder is dropped in favour of OutputFolder, and just the last extension is
    // removed, so "clip.final" keeps its inner dot.
    job.OutputName = "/somewhere/else/clip.final.mov";
    const fs::path first = dir.path() / "clip.final_(new).mp4";
    Build(job);
    EXPECT_EQ(built.FileName, first.string());

    // The file exists now (a finished run): the next run gets "_(new_1)".
    std::ofstream(first).put('x');
    // Forgetting the reserved names imitates a new run, which leaves the file on disk as the one
    // reason to count up.
    builder.ReservedNames.clear();
    Build(job);
    EXPECT_EQ(built.FileName, (dir.path() / "clip.final_(new_1).mp4").string());
    // Within one run the same name is never handed out twice, even before its file exists.
    Build(job);
    // No file called "_(new_1)" exists at this point, so the step to 2 comes from the reserved
    // names alone.
    EXPECT_EQ(built.FileName, (dir.path() / "clip.final_(new_2).mp4").string());
    EXPECT_TRUE(fs::exists(first)) << "existing files are never overwritten";

    // Extension rewritten by a container rule.
    TTree rm = Job(320, 240, 320, 240, ".rm10");
    Build(rm);
    // The ending "_rv10.rm" replaces the extension as a whole, so it follows the "_(new)" mark.
    EXPECT_EQ(built.FileName, (dir.path() / "holiday_(new)_rv10.rm").string());
}

TEST_F(TaskBuilderTest, OutputFolderFallsBackAndIsWrittenBack) {
    TTree job = Job(320, 240, 320, 240, ".mp4");
    // A folder that does not exist starts the fall-back: first a folder "Output" under the user
    // folder, then the user folder itself. The choice is written back to the builder.
    builder.OutputFolder = (dir.path() / "gone").string();
    Build(job);
    EXPECT_EQ(builder.OutputFolder, dir.path().string()) << "no Output folder: the user folder";
    EXPECT_EQ(built.FileName, (dir.path() / "holiday_(new).mp4").string());

    fs::create_directory(dir.path() / "Output");
    // The first build replaced the missing folder with one that exists, so it must be set again,
    // or the builder would simply keep that one.
    builder.OutputFolder = (dir.path() / "gone").string();
    Build(job);
    EXPECT_EQ(builder.OutputFolder, (dir.path() / "Output").string());
    // "holiday_(new).mp4" was already handed out above, yet no counter appears: names are reserved
    // with their folder.
    EXPECT_EQ(built.FileName, (dir.path() / "Output" / "holiday_(new).mp4").string());
}

TEST_F(TaskBuilderTest, MergeJobsAndTheMergePass) {
    TTree job = Job(640, 480, 320, 240, ".mp4");
    // A merge job writes an intermediate file, so its name and folder are fixed and the job's own
    // output name is not used. Building the options also creates the folder.
    job.IsMerge = true;
    job.HasEffects = true;
    Build(job);
    EXPECT_EQ(built.FileName, (dir.path() / "Merge" / "Merge_Temp_(new).mp4").string());
    EXPECT_TRUE(fs::is_directory(dir.path() / "Merge"));
    EXPECT_TRUE(built.VideoOutputHook) << "effects run in the first pass";

    TTree scratch = Job(640, 480, 320, 240, ".mp4");
    // A name without folder or extension is taken whole.
    scratch.OutputName = "Merged Item 1";
    // This aspect is not passed on as it stands; the expected value is the frame's own 320/240.
    scratch.Aspect = "1";
    scratch.HasEffects = true;
    scratch.VideoEncoder = "copy";
    scratch.AudioEncoder = "copy";
    // The effects were drawn while the parts were made, so the final pass must not hook them in
    // again even though HasEffects is still set.
    builder.FinalPass = true;
    builder.JoinFlag = true;
    Build(scratch);
    EXPECT_FALSE(built.VideoOutputHook);
    EXPECT_TRUE(built.Join);
    EXPECT_EQ(built.AspectRatio, "1.33333333333333");
    EXPECT_EQ(built.VideoCodec, "copy");
    EXPECT_EQ(built.FileName, (dir.path() / "Merged Item 1_(new).mp4").string());
}

// Adding tasks to a real encoder: the task-to-job list, MergeTemp, and a
// failed output that takes its task away again.
TEST_F(TaskBuilderTest, AddingTasksKeepsTheListsInStep) {
    // AddJobTask opens the source, so unlike the option tests this one needs a real media file.
    const fs::path source = fixtures::Mp4H264Aac();
    TTree job = Job(320, 240, 160, 120, ".mp4");
    job.FilePath = source.string();
    job.OutputName = job.FilePath;
    job.JobId = 41;
    builder.CurrentJob = &job;
    const int index = builder.AddJobTask();
    ASSERT_EQ(index, 0) << builder.LastError();
    EXPECT_EQ(encoder.TaskCount(), 1);
    // The entry at a task's index is the id of its job as text, which is why the two lists must
    // grow and shrink together.
    EXPECT_THAT(builder.TaskJobList, ::testing::ElementsAre("41"));
    EXPECT_TRUE(builder.MergeTemp.empty());

    TTree merge = job;
    merge.JobId = 42;
    merge.IsMerge = true;
    builder.CurrentJob = &merge;
    ASSERT_EQ(builder.AddJobTask(), 1) << builder.LastError();
    EXPECT_THAT(builder.TaskJobList, ::testing::ElementsAre("41", "42"));
    // One entry after two tasks: just the merge job's intermediate file is recorded here, with the
    // path the task will write.
    ASSERT_EQ(builder.MergeTemp.size(), 1u);
    EXPECT_EQ(builder.MergeTemp[0], (dir.path() / "Merge" / "Merge_Temp_(new).mp4").string());

    // An output the encoder refuses (unknown codec) removes its task again.
    builder.CurrentJob = &job;
    // An index of -1 asks for a new task, which lands at 2 behind the two existing ones. This does
    // by hand the first half of what AddJobTask does, so the options can be spoiled before the
    // second half.
    const int broken = builder.AddInput(-1, builder.BuildInputOptions(), true);
    ASSERT_EQ(broken, 2);
    TOutputOptions output = builder.BuildOutputOptions();
    output.VideoCodec = "no_such_codec";
    EXPECT_FALSE(builder.SetOutput(broken, output));
    EXPECT_FALSE(builder.LastError().empty());
    // Both counts are back to 2, so a refused output leaves no task without an output and no list
    // entry without a task.
    EXPECT_EQ(encoder.TaskCount(), 2);
    EXPECT_EQ(builder.TaskJobList.size(), 2u);

    // A missing source fails at once and adds nothing.
    TTree missing = job;
    missing.FilePath = (dir.path() / "missing.mp4").string();
    builder.CurrentJob = &missing;
    EXPECT_EQ(builder.AddJobTask(), -1);
    EXPECT_FALSE(builder.LastError().empty());
    EXPECT_EQ(encoder.TaskCount(), 2);

    // In the final pass the list is not extended.
    builder.FinalPass = true;
    builder.CurrentJob = &job;
    // Index 2 is free again, which shows that neither failure above left a gap. The encoder now
    // has three tasks while the job list stays at two.
    ASSERT_EQ(builder.AddJobTask(), 2) << builder.LastError();
    EXPECT_EQ(builder.TaskJobList.size(), 2u);
    encoder.ClearTasks();
}

} // namespace
