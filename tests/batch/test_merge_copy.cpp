// "Copy if possible" on a merge job: parts from one camera (H.264 and AAC,
// in MP4 and in Matroska, with reordered pictures and sound that starts
// before the picture) are joined by stream copy straight from the sources,
// every packet byte for byte, without a gap or an overlap of more than one
// frame at a join; a part of another size makes the run convert and join as
// before, and it says why.
#include "batch/merge_copy.h"
#include "tests/common/run_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

// A camera's clip: 2 s of 320x240 (or `size`) at 25 fps, H.264 with
// B-frames, AAC stereo at 48 kHz; each part its own tone. `more` goes to
// the output (a start time that is not zero).
fs::path cameraPart(int part, const std::string& ext, const std::string& size = "320x240",
                    const std::string& more = {}) {
    return fixtures::Media("camera_" + size + "_" + std::to_string(part) + (more.empty() ? "" : "_moved") + "." + ext,
                           "-f lavfi -i testsrc=size=" + size +
                               ":rate=25:duration=2 -f lavfi -i sine=frequency=" + std::to_string(440 + 110 * part) +
                               ":sample_rate=48000:duration=2 -ac 2 -c:v libx264 -preset veryfast -bf 3 "
                               "-pix_fmt yuv420p -c:a aac -b:a 128k " +
                               more);
}

// The packets of one stream of a file (ffprobe), in the file's order: their
// times, and apart from them their contents' digests (ffprobe prints a
// packet's side data between its fields).
struct TPacket {
    double Pts = 0, Duration = 0;
};
std::vector<TPacket> packetTimes(const fs::path& file, const std::string& stream) {
    std::istringstream lines(fixtures::Capture("ffprobe -v error -select_streams " + stream +
                                               " -show_entries packet=pts_time,duration_time -of csv=p=0 " +
                                               fixtures::Quote(file.string())));
    std::vector<TPacket> out;
    for (std::string line; std::getline(lines, line);) {
        TPacket packet;
        if (std::sscanf(line.c_str(), "%lf,%lf", &packet.Pts, &packet.Duration) == 2) out.push_back(packet);
    }
    return out;
}
std::vector<std::string> packetHashes(const fs::path& file, const std::string& stream) {
    std::istringstream lines(fixtures::Capture("ffprobe -v error -select_streams " + stream +
                                               " -show_data_hash md5 -show_entries packet=data_hash -of csv=p=0 " +
                                               fixtures::Quote(file.string())));
    std::vector<std::string> out;
    for (std::string line; std::getline(lines, line);)
        if (const size_t at = line.find("MD5:"); at != std::string::npos) out.push_back(line.substr(at));
    return out;
}

// The largest gap and the largest overlap (seconds) between one shown
// packet's end and the next one's start.
std::pair<double, double> worstSeam(std::vector<TPacket> list) {
    std::sort(list.begin(), list.end(), [](const TPacket& a, const TPacket& b) { return a.Pts < b.Pts; });
    double gap = 0, overlap = 0;
    for (size_t i = 1; i < list.size(); ++i) {
        const double seam = list[i].Pts - (list[i - 1].Pts + list[i - 1].Duration);
        gap = std::max(gap, seam);
        overlap = std::max(overlap, -seam);
    }
    return {gap, overlap};
}

class MergeCopyTest : public fixtures::RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        run.OnTaskEnded = [this](const TTaskResult& result) { results.push_back(result); };
        run.OnNote = [this](const std::string&, const std::string& note) { notes += note + "\n"; };
    }

    // A merge job of the files with "copy if possible", its sound at the
    // camera's 48 kHz (the profiles' default is 44.1 kHz).
    TJobNode* copyMerge(const std::vector<fs::path>& files, int profile) {
        TTree merge = job(files.front(), profile);
        merge.FilePath = merge.OutputName = merge.Caption = "Merged Item 1";
        merge.IsMerge = true;
        merge.SampleRate = 48000;
        TJobNode* node = jobs.Append(merge);
        for (const fs::path& file : files)
            node->AddChild(file.filename().string(), file.string())->Data = job(file, profile);
        EXPECT_TRUE(session.SetCopyIfPossible(node, true));
        return node;
    }
    int runAll() {
        if (run.BuildTasks() != TConversionRun::brReady) return -1;
        run.Start();
        return waitFinished();
    }
    bool mergeFolderEmpty() const { return !fs::exists(dir / "Merge") || fs::is_empty(dir / "Merge"); }

    std::vector<TTaskResult> results;
    std::string notes;
};

} // namespace

// One task joins the three sources (the middle one starting at 7 s); each
// stream of the output is the parts' packets in order, byte for byte; the
// seams stay within one frame (40 ms).
TEST_F(MergeCopyTest, PartsOfOneCameraAreJoinedByStreamCopy) {
    struct TCase {
        const char* ext;
        const char* profile;
    } cases[] = {{"mp4", "MP4 Video - H.264 (same size as source)"},
                 {"mkv", "MKV Video - Matroska (same size as source)"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.ext);
        int profile = -1;
        for (int i = 0; i < table.Count(); ++i)
            if (table[i].Name == c.profile) profile = i;
        ASSERT_GE(profile, 0);
        const std::vector<fs::path> parts = {
            cameraPart(0, c.ext), cameraPart(1, c.ext, "320x240", "-output_ts_offset 7"), cameraPart(2, c.ext)};
        session.Clear();
        results.clear();
        notes.clear();
        finished = 0;
        TJobNode* merge = copyMerge(parts, profile);

        ASSERT_EQ(runAll(), 1) << run.LastError();
        EXPECT_THAT(notes, HasSubstr("joined by stream copy"));
        ASSERT_EQ(results.size(), 1u); // no first pass, no merge pass
        EXPECT_TRUE(results[0].Finished) << results[0].Error;
        const fs::path out = dir / "out" / (std::string("Merged Item 1_(new).") + c.ext);
        EXPECT_EQ(results[0].OutputFile, out.string());
        EXPECT_EQ(merge->Data.State, "Done");
        EXPECT_TRUE(mergeFolderEmpty());

        for (const char* stream : {"v:0", "a:0"}) {
            SCOPED_TRACE(stream);
            std::vector<std::string> expected;
            for (const fs::path& part : parts) {
                const std::vector<std::string> own = packetHashes(part, stream);
                expected.insert(expected.end(), own.begin(), own.end());
            }
            EXPECT_EQ(packetHashes(out, stream), expected); // every packet, unchanged, in order
            const auto [gap, overlap] = worstSeam(packetTimes(out, stream));
            EXPECT_LE(gap, 0.040 + 0.0015) << "a gap longer than one frame";
            EXPECT_LE(overlap, 0.0015) << "sound or pictures overlap";
        }
        EXPECT_NEAR(fixtures::ProbeDuration(out), 6.0, 0.1);
        run.Close();
        fs::remove(out);
    }
}

// A part of another picture size: the log says why, the parts are converted
// and joined as before, and the output still holds every part.
TEST_F(MergeCopyTest, APartOfAnotherSizeIsConvertedAndJoinedAsBefore) {
    const std::vector<fs::path> parts = {cameraPart(0, "mp4"), cameraPart(1, "mp4", "352x288"), cameraPart(2, "mp4")};
    TJobNode* merge = copyMerge(parts, 0);
    ASSERT_EQ(runAll(), 1) << run.LastError();
    EXPECT_THAT(notes, HasSubstr("not joined by stream copy: the part " + parts[1].filename().string() +
                                 " has 352x288 pictures, the output 320x240"));
    ASSERT_EQ(results.size(), 4u); // three parts, then the joining task
    for (const TTaskResult& r : results) EXPECT_TRUE(r.Finished) << r.Source << ": " << r.Error;
    EXPECT_TRUE(results[3].MergePass);
    EXPECT_EQ(merge->Data.State, "Done");
    const fs::path out = dir / "out" / "Merged Item 1_(new).mp4";
    EXPECT_EQ(fixtures::Probe(out, "stream=width,height", "v:0"), "320\n240");
    const int frames = std::atoi(fixtures::Probe(out, "stream=nb_read_frames", "v:0 -count_frames").c_str());
    EXPECT_NEAR(frames, 150, 2);
    EXPECT_NEAR(fixtures::ProbeDuration(out), 6.0, 0.15);
    run.Close();
    EXPECT_TRUE(mergeFolderEmpty());
}

// The join reports its progress as any task does, over the parts' whole length.
TEST_F(MergeCopyTest, TheJoinReportsItsProgressOverTheWholeLength) {
    const std::vector<fs::path> parts = {cameraPart(0, "mp4"), cameraPart(1, "mp4"), cameraPart(2, "mp4")};
    copyMerge(parts, 0);
    std::vector<TRunProgress> reports;
    run.OnProgress = [&](const TRunProgress& progress) { reports.push_back(progress); };
    ASSERT_EQ(runAll(), 1) << run.LastError();
    ASSERT_FALSE(reports.empty());
    EXPECT_NEAR(reports.back().TotalDuration, 6000000, 100000);
    EXPECT_EQ(reports.back().Percent, 100);
    EXPECT_EQ(reports.back().TotalPercent, 100);
}

// A stop reaches the join as it reaches any task: it ends without an output
// (its partial file deleted) and the job is not done.
TEST_F(MergeCopyTest, AStoppedJoinLeavesNoOutput) {
    const std::vector<fs::path> parts = {cameraPart(0, "mkv"), cameraPart(1, "mkv"), cameraPart(2, "mkv")};
    TJobNode* merge = copyMerge(parts, 12);
    ASSERT_EQ(run.BuildTasks(), TConversionRun::brReady) << run.LastError();
    ASSERT_EQ(run.TaskCount(), 1);
    encoder.Task(0)->Stop(); // stopped before it copies its first packet
    run.Start();
    ASSERT_NE(waitFinished(), 0);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].Finished);
    EXPECT_TRUE(fs::is_empty(dir / "out"));
    run.Close();
    EXPECT_EQ(merge->Data.State, "Ready");
}

// What counts for a join by copy, part by part, against the output the
// profile would make (a 320x240 25 fps H.264 MP4 with 48 kHz stereo AAC).
TEST(MergeCopyRules, WhatEveryPartMustShareWithTheOutput) {
    fixtures::LoadFFmpeg();
    TFileStreamFacts camera;
    camera.Video = {true, "h264", 100, "High", {1, 100, 31}, 320, 240, 1, 1, 25.0, "yuv420p", false};
    camera.Audio.Present = true;
    camera.Audio.Codec = "aac";
    camera.Audio.Extradata = {0x11, 0x90};
    camera.Audio.SampleRate = 48000;
    camera.Audio.Channels = 2;
    camera.Audio.ChannelLayout = "stereo";
    TOutputOptions output;
    output.FileName = "/out/Merged Item 1_(new).mp4";
    output.VideoCodec = "libx264";
    output.AudioCodec = "aac";
    output.FrameSize = "320x240";
    output.FrameRate = "25";
    output.AudioSampleRate = 48000;
    output.AudioChannels = 2;
    output.ExtOptions = "deinterlace=auto";
    output.DisableSubtitle = true;
    struct TCase {
        const char* what;
        std::function<void(TTree&, TOutputOptions&, TFileStreamFacts&)> change; // on the job, output, second part
        const char* refusal;                                                    // empty: joined by copy
    } cases[] = {
        {"the same camera", [](TTree&, TOutputOptions&, TFileStreamFacts&) {}, ""},
        {"a rate 0.08 % off", [](TTree&, TOutputOptions&, TFileStreamFacts& p) { p.Video.FrameRate = 25.02; }, ""},
        {"a rate 0.4 % off", [](TTree&, TOutputOptions&, TFileStreamFacts& p) { p.Video.FrameRate = 25.1; },
         "pictures a second"},
        {"another size", [](TTree&, TOutputOptions&, TFileStreamFacts& p) { p.Video.Width = 352; }, "352x240 pictures"},
        {"other pixels", [](TTree&, TOutputOptions&, TFileStreamFacts& p) { p.Video.SarNum = 4, p.Video.SarDen = 3; },
         "pixels of another shape"},
        {"MPEG-4 video", [](TTree&, TOutputOptions&, TFileStreamFacts& p) { p.Video.Codec = "mpeg4"; }, "mpeg4 video"},
        {"10-bit pictures", [](TTree&, TOutputOptions&, TFileStreamFacts& p) { p.Video.PixelFormat = "yuv420p10le"; },
         "yuv420p10le pictures"},
        {"the profile's picture format",
         [](TTree&, TOutputOptions& o, TFileStreamFacts&) { o.ExtOptions += "\npix_fmt=yuv422p"; },
         "the output yuv422p"},
        {"the profile's codec profile", [](TTree& j, TOutputOptions&, TFileStreamFacts&) { j.VideoProfile = "main"; },
         "the High profile, the output main"},
        {"other stream headers", [](TTree&, TOutputOptions&, TFileStreamFacts& p) { p.Video.Extradata[2] = 40; },
         "other stream headers (h264)"},
        {"a part without stream headers",
         [](TTree&, TOutputOptions&, TFileStreamFacts& p) { p.Video.Extradata.clear(); }, "other stream headers"},
        {"interlaced", [](TTree&, TOutputOptions&, TFileStreamFacts& p) { p.Video.Interlaced = true; }, "interlaced"},
        {"mono sound", [](TTree&, TOutputOptions&, TFileStreamFacts& p) { p.Audio.Channels = 1; }, "1 sound channels"},
        {"44.1 kHz sound", [](TTree&, TOutputOptions&, TFileStreamFacts& p) { p.Audio.SampleRate = 44100; },
         "44100 Hz"},
        {"no sound", [](TTree&, TOutputOptions&, TFileStreamFacts& p) { p.Audio.Present = false; }, "has no sound"},
        {"fitted pictures", [](TTree&, TOutputOptions& o, TFileStreamFacts&) { o.VideoFilters = "scale=320:180"; },
         "fitted into the output's frame"},
        {"effects", [](TTree& j, TOutputOptions&, TFileStreamFacts&) { j.HasEffects = true; }, "it has effects"},
        {"a volume", [](TTree&, TOutputOptions& o, TFileStreamFacts&) { o.AudioVolume = 128; }, "volume is changed"},
        {"kept subtitles", [](TTree&, TOutputOptions& o, TFileStreamFacts&) { o.DisableSubtitle = false; },
         "subtitles are kept"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TTree job;
        TOutputOptions out = output;
        std::vector<TCopyPart> parts = {{"a.mp4", camera}, {"b.mp4", camera}, {"c.mp4", camera}};
        c.change(job, out, parts[1].Facts);
        const std::string refusal = CopyJoinRefusal(job, out, parts);
        if (std::string(c.refusal).empty())
            EXPECT_EQ(refusal, "");
        else
            EXPECT_THAT(refusal, HasSubstr(c.refusal));
    }
}
