// One conversion task end to end on generated media; outputs are checked
// with ffprobe (and the ffmpeg tool for picture content).
#include "engine/ffmpeg.h"

#include "engine/ff_log.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

namespace {

using fixtures::fs::path;

// Log lines of the task, for the messages the transcoder promises.
class LogCapture {
public:
    // level_ takes the logger's level before the body raises it, so the destructor can put it
    // back. The handler keeps a pointer to this object, and the mutex member rules out copying, so
    // the pointer stays right for as long as the capture lives.
    LogCapture() : level_(FFLogger().LogLevel()) {
        FFLogger().SetLogLevel(llVerbose);
        FFLogger().TriggerEventInMainThread = false;
        FFLogger().OnLog = [this](const void*, uint32_t, TLogLevel, const std::string& message) {
            // The transcoder can log from its decoder and encoder threads while the test's thread
            // works, so appending takes the lock that Contains also takes.
            std::lock_guard lock(mutex_);
            lines_.push_back(message);
        };
    }
    ~LogCapture() {
        // The handler goes before the members do; a line logged later would otherwise be stored in
        // a destroyed vector.
        FFLogger().OnLog = nullptr;
        FFLogger().SetLogLevel(level_);
    }
    // Matches a substring inside a single message. A text that is spread over two log calls is not
    // found, so expected texts have to come from one message.
    bool Contains(const std::string& text) const {
        std::lock_guard lock(mutex_);
        return std::any_of(lines_.begin(), lines_.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }

private:
    TLogLevel level_;
    // Mutable because Contains is const and still has to lock.
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// GoogleTest builds a new fixture for each test, so a test starts with its own directory and an
// unused task. Tests that convert several times replace the task before each further run, which
// keeps options, inputs and counters of one conversion out of the next.
class TranscodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures::LoadFFmpeg();
        task = std::make_unique<TCustomFFmpeg>(20);
    }

    // Applies the pairs in the order given, and the place of the call matters: the tests set input
    // options such as "ss" before Input, and output options such as "vcodec" or "t" between Input
    // and Output.
    void Options(const std::vector<std::pair<std::string, std::string>>& options) {
        for (const auto& [name, value] : options) task->SetOption(name, value);
    }
    // A failed ASSERT in a helper leaves the helper but not the test that called it. The test runs
    // on after a failed open, so the first reported failure is the one to read.
    void Input(const path& file) { ASSERT_TRUE(task->OpenInput(file.string())) << task->LastError(); }
    void Output(const path& file, bool join = false) {
        ASSERT_GE(task->OpenOutput(file.string(), join), 0) << task->LastError();
    }
    // Whatever the outcome, a task has to report itself terminated once Run returns, and that is
    // checked here for each caller. It uses EXPECT because ASSERT macros need a function that
    // returns void. The result is true for a finished task and false after an error or a stop.
    bool Run() {
        bool finished = task->Run();
        EXPECT_TRUE(task->Terminated());
        return finished;
    }

    static std::string Codec(const path& file, const std::string& stream) {
        return fixtures::Probe(file, "stream=codec_name", stream);
    }
    // Counts the packets of the first video stream, which needs no decoding and equals the picture
    // count for the formats used here. atoi turns empty or non-numeric output into 0, so a missing
    // stream and a stream without packets look alike.
    static int Frames(const path& file) {
        return std::atoi(fixtures::Capture("ffprobe -v error -count_packets -select_streams v:0 -show_entries "
                                           "stream=nb_read_packets -of default=nw=1:nk=1 " +
                                           fixtures::Quote(file.string()))
                             .c_str());
    }
    // Returns the presentation times in seconds, in ascending order. Packets are listed in file
    // order, which differs from display order when there are B-frames; after sorting, front is the
    // earliest and neighbours can be subtracted.
    static std::vector<double> PacketTimes(const path& file, const std::string& stream) {
        std::istringstream in(fixtures::Probe(file, "packet=pts_time", stream));
        std::vector<double> times;
        std::string line;
        while (std::getline(in, line))
            if (!line.empty() && line != "N/A") times.push_back(std::atof(line.c_str()));
        std::sort(times.begin(), times.end());
        return times;
    }

    // Declared before the task, so it is destroyed after it: the task lets go of its files before
    // the directory object goes away.
    fixtures::TempDir dir;
    std::unique_ptr<TCustomFFmpeg> task;
};

// 4 s at 25 fps make 100 pictures, the number the stop and limit tests compare against. With -g 25
// there is a keyframe at least once a second, so a start at 1 s does not depend on a distant one.
path Clip4s() {
    return fixtures::Media("clip4.mp4",
                           "-f lavfi -i testsrc=size=320x240:rate=25:duration=4 "
                           "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=4 "
                           "-ac 2 -c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p -c:a aac -shortest");
}

// 25 pictures with another test pattern and another tone, in the same picture size and sample rate
// as the four-second clip.
path Clip1sOther() {
    return fixtures::Media("clip1.mp4",
                           "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 "
                           "-f lavfi -i sine=frequency=660:sample_rate=44100:duration=1 "
                           "-ac 2 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest");
}

TEST_F(TranscodeTest, ConvertsMp4ToMpeg4Mp3Avi) {
    LogCapture log;
    Input(fixtures::Mp4H264Aac());
    Options({{"vcodec", "mpeg4"}, {"acodec", "libmp3lame"}, {"b", "800000"}, {"ab", "128000"}});
    path out = dir / "out.avi";
    Output(out);
    std::vector<TTranscodeProgress> reports;
    task->ProgressIntervalUs = 1; // every packet
    // The handler fills a local vector by reference. It is read after Run has returned, when no
    // more reports arrive.
    task->OnProgress = [&](TCustomFFmpeg&, const TTranscodeProgress& p) { reports.push_back(p); };
    EXPECT_TRUE(Run()) << task->ErrorText();
    EXPECT_FALSE(task->ErrorOccurred());
    // At least one report from the middle of the run and the final one, so that front and back are
    // different reports below.
    ASSERT_GE(reports.size(), 2u);
    EXPECT_GE(reports.front().FrameNumber, 1); // nothing before the first encoded picture
    EXPECT_EQ(reports.front().FileIndex, 0);
    EXPECT_TRUE(reports.back().Final);
    // The final report belongs to no single file, which index -1 expresses; a report during the
    // run carries the index of its file, here 0.
    EXPECT_EQ(reports.back().FileIndex, -1);
    EXPECT_EQ(reports.back().FrameNumber, 50);
    EXPECT_EQ(reports.back().TotalDuration, task->TotalDuration());
    EXPECT_NEAR(reports.back().CurrentDuration / 1e6, 2.0, 0.15);
    // The last report has to give the size of the completed file, so it must count what is written
    // when the file is closed as well.
    EXPECT_EQ(reports.back().CurrentSize, static_cast<int64_t>(fixtures::fs::file_size(out)));
    EXPECT_EQ(Codec(out, "v:0"), "mpeg4");
    EXPECT_EQ(Codec(out, "a:0"), "mp3");
    EXPECT_EQ(fixtures::Probe(out, "stream=width,height", "v:0"), "320\n240");
    EXPECT_NEAR(fixtures::ProbeDuration(out), 2.0, 0.15);
    EXPECT_EQ(Frames(out), 50);
    EXPECT_EQ(task->OutputFrameCount(0, 0), 50);
    EXPECT_GT(task->VideoSize(), 0);
    EXPECT_GT(task->AudioSize(), 0);
    EXPECT_TRUE(log.Contains("Stream mapping:"));
    EXPECT_TRUE(log.Contains("  Stream #0.0 -> #0.0 (Video)"));
}

// The transcoder scales to the output size first; the filter text then works
// in output pixels (here: crop the right edge, fit, letterbox).
TEST_F(TranscodeTest, FilterTextChangesThePictureSize) {
    Input(fixtures::Mp4H264Aac());
    // The source is scaled from 320x240 to 176x144. The crop keeps the left 164 columns, the scale
    // makes them 160x120, and the pad puts that at (8,12) on a 176x144 canvas. This leaves bars of
    // 8 pixels at the sides (8 + 160 + 8 = 176) and 12 above and below (12 + 120 + 12 = 144).
    Options({{"vcodec", "mpeg4"},
             {"an", ""},
             {"s", "176x144"},
             {"vf", "crop=164:144:0:0,scale=160:120,pad=176:144:8:12:black"}});
    path out = dir / "crop.avi";
    Output(out);
    ASSERT_TRUE(Run()) << task->ErrorText();
    EXPECT_EQ(fixtures::Probe(out, "stream=width,height", "v:0"), "176\n144");
    EXPECT_EQ(fixtures::Probe(out, "stream=codec_type"), "video");

    // The pad bars are black, the picture inside is not.
    path gray = dir / "frame.gray";
    // Raw gray output has one byte per pixel and no header, so the file must hold exactly 176 *
    // 144 = 25344 bytes, and the pixel at (x, y) is byte y * 176 + x.
    ASSERT_EQ(fixtures::Run("ffmpeg -nostdin -v error -y -i " + fixtures::Quote(out.string()) +
                            " -frames:v 1 -f rawvideo -pix_fmt gray " + fixtures::Quote(gray.string())),
              0);
    std::ifstream in(gray, std::ios::binary);
    std::vector<unsigned char> pixels((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(pixels.size(), 176u * 144u);
    auto at = [&](int x, int y) { return int(pixels[y * 176 + x]); };
    // Row 3 lies in the top bar (rows 0 to 11), row 140 in the bottom one (132 to 143) and column
    // 2 in the left one (0 to 7). The limit of 40 leaves room for what lossy coding does to black.
    EXPECT_LT(at(88, 3), 40);   // top bar
    EXPECT_LT(at(88, 140), 40); // bottom bar
    EXPECT_LT(at(2, 72), 40);   // left bar
    int bright = 0;
    // Looks along the middle row, two pixels inside the picture's columns 8 to 167. The maximum is
    // taken because the test pattern has dark parts of its own, and a single pixel could hit one.
    for (int x = 10; x < 166; ++x) bright = std::max(bright, at(x, 72));
    EXPECT_GT(bright, 100);
}

TEST_F(TranscodeTest, AudioOnlyInputMakesNoVideoStream) {
    Input(fixtures::Mp3Audio());
    path out = dir / "audio.mp4"; // the container's default includes video
    Output(out);
    ASSERT_TRUE(Run()) << task->ErrorText();
    // Without a stream selector the probe lists the streams of the whole file, so the single word
    // also shows that no empty video stream was made.
    EXPECT_EQ(fixtures::Probe(out, "stream=codec_type"), "audio");
    EXPECT_NEAR(fixtures::ProbeDuration(out), 2.0, 0.15);
}

TEST_F(TranscodeTest, StartAndRecordingTimeCutTheOutput) {
    // The start time has to be set before the input is opened, the recording time after it.
    Options({{"ss", "1"}});
    Input(Clip4s());
    Options({{"t", "2"}, {"vcodec", "mpeg4"}, {"acodec", "libmp3lame"}});
    path out = dir / "cut.avi";
    Output(out);
    ASSERT_TRUE(Run()) << task->ErrorText();
    // In microseconds. The recording time decides it: 3 s of the clip remain after the start at 1
    // s, but 2 s are asked for.
    EXPECT_EQ(task->TotalDuration(), 2000000);
    EXPECT_NEAR(fixtures::ProbeDuration(out), 2.0, 0.15);
    int frames = Frames(out);
    // 2 s at 25 fps are 50 pictures; one more or less is allowed at the edges of the cut.
    EXPECT_GE(frames, 49);
    EXPECT_LE(frames, 51);
    std::vector<double> times = PacketTimes(out, "v:0");
    ASSERT_FALSE(times.empty());
    // Output times count from the cut, so the first picture stands at 0 and not at 1 s.
    EXPECT_NEAR(times.front(), 0.0, 0.05);
}

TEST_F(TranscodeTest, ConstantRateDuplicatesEveryFifthFrame) {
    LogCapture log;
    Options({{"v", "3"}});
    Input(fixtures::Mp4H264Aac()); // 50 frames at 25 fps
    // From 25 to 30 fps, five source pictures fill six output places, so one in five is repeated.
    // 50 pictures would give 60, which is 10 duplicates; the range of 8 to 10 below allows for the
    // end of the clip.
    Options({{"vcodec", "mpeg4"}, {"an", ""}, {"r", "30"}, {"vsync", "1"}});
    path out = dir / "30fps.avi";
    Output(out);
    ASSERT_TRUE(Run()) << task->ErrorText();
    int frames = Frames(out);
    EXPECT_EQ(fixtures::Probe(out, "stream=r_frame_rate", "v:0"), "30/1");
    EXPECT_EQ(task->DropFrames(), 0);
    // With nothing dropped, each picture beyond the 50 of the source must be a counted duplicate.
    EXPECT_EQ(task->DupFrames(), frames - 50);
    EXPECT_GE(task->DupFrames(), 8);
    EXPECT_LE(task->DupFrames(), 10);
    EXPECT_TRUE(log.Contains("*** 1 dup!"));
}

TEST_F(TranscodeTest, JoinedInputsFollowEachOtherWithoutGap) {
    Input(fixtures::Mp4H264Aac()); // 2 s
    Input(Clip1sOther());          // 1 s
    Options({{"vcodec", "mpeg4"}, {"acodec", "libmp3lame"}});
    path out = dir / "joined.mkv";
    Output(out, true);
    // Called after both inputs and the output are open and before Run. The total duration is then
    // the sum of the inputs, 2 s + 1 s.
    task->PrepareJoin();
    ASSERT_TRUE(task->JoinMode());
    EXPECT_NEAR(task->TotalDuration() / 1e6, 3.0, 0.1);
    ASSERT_TRUE(Run()) << task->ErrorText();
    EXPECT_NEAR(fixtures::ProbeDuration(out), 3.0, 0.15);
    EXPECT_EQ(Frames(out), 75);
    std::vector<double> video = PacketTimes(out, "v:0");
    ASSERT_EQ(video.size(), 75u);
    // At 25 fps neighbours are 0.04 s apart. The seam lies between pictures 49 and 50, where a gap
    // or an overlap of the two inputs would break the even spacing.
    for (size_t i = 1; i < video.size(); ++i) EXPECT_NEAR(video[i] - video[i - 1], 0.04, 0.005) << "at " << i;
    std::vector<double> audio = PacketTimes(out, "a:0");
    ASSERT_GT(audio.size(), 2u);
    double largestGap = 0;
    for (size_t i = 1; i < audio.size(); ++i) largestGap = std::max(largestGap, audio[i] - audio[i - 1]);
    // The limit is a little below two MP3 frames (2 * 26.1 ms = 52 ms), so even one missing frame
    // at the seam is noticed.
    EXPECT_LT(largestGap, 0.05); // one MP3 frame is 26 ms
    EXPECT_NEAR(audio.back(), 3.0, 0.1);
}

// Video decoding and encoding run on threads of their own; the files are
// the same as when the task's thread decodes and encodes each picture
// itself: B-frames and the muxer's interleaving, duplicates at a higher
// rate, a join of two inputs.
TEST_F(TranscodeTest, DecoderAndEncoderThreadsWriteTheSameFileAsInlineWork) {
    struct Case {
        std::string name;
        std::vector<std::pair<std::string, std::string>> options;
        bool join;
    };
    const std::vector<Case> cases = {
        {"x264.mp4", {{"vcodec", "libx264"}, {"acodec", "aac"}, {"b", "400000"}, {"s", "176x144"}}, false},
        {"dup30.avi", {{"vcodec", "mpeg4"}, {"acodec", "libmp3lame"}, {"r", "30"}, {"vsync", "1"}}, false},
        {"joined.avi", {{"vcodec", "mpeg4"}, {"acodec", "libmp3lame"}}, true},
    };
    // Inline; the encoder on its thread; both on theirs; the decoder alone.
    const std::pair<bool, bool> modes[] = {{false, false}, {false, true}, {true, true}, {true, false}};
    for (const Case& c : cases) {
        std::string bytes[4];
        for (int m = 0; m < 4; ++m) {
            task = std::make_unique<TCustomFFmpeg>(20);
            // Both switches are set on the new task before its first input is opened.
            task->SeparateDecoderThread = modes[m].first;
            task->SeparateEncoderThread = modes[m].second;
            Input(fixtures::Mp4H264Aac());
            if (c.join) Input(Clip1sOther());
            Options(c.options);
            // The mode number goes in front, so the runs do not overwrite each other and the name
            // keeps the extension that selects the container.
            path out = dir / (std::to_string(m) + c.name);
            Output(out, c.join);
            if (c.join) task->PrepareJoin();
            ASSERT_TRUE(Run()) << c.name << ": " << task->ErrorText();
            bytes[m] = fixtures::ReadFile(out);
        }
        // Four empty or nearly empty files would be equal too, so the reference must have real
        // content.
        EXPECT_GT(bytes[0].size(), 10000u) << c.name;
        // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both binary files on a
        // mismatch.
        for (int m = 1; m < 4; ++m)
            EXPECT_TRUE(bytes[0] == bytes[m])
                << c.name << " mode " << m << " differs: " << bytes[0].size() << " / " << bytes[m].size();
    }
}

TEST_F(TranscodeTest, StreamCopyKeepsCodecsAndFrames) {
    Input(fixtures::Mp4H264Aac());
    Options({{"vcodec", "copy"}, {"acodec", "copy"}});
    path out = dir / "copy.mkv";
    Output(out);
    ASSERT_TRUE(Run()) << task->ErrorText();
    EXPECT_EQ(Codec(out, "v:0"), "h264");
    EXPECT_EQ(Codec(out, "a:0"), "aac");
    EXPECT_EQ(Frames(out), 50);
    EXPECT_NEAR(fixtures::ProbeDuration(out), 2.0, 0.15);
}

// The encoder's priming packet an MP4's sound begins with (decoded, not
// heard) is copied too: the copy's sound decodes to the source's samples.
TEST_F(TranscodeTest, StreamCopyKeepsTheSoundsPrimingPacket) {
    const path source = fixtures::Mp4H264Aac();
    Input(source);
    Options({{"vcodec", "copy"}, {"acodec", "copy"}});
    path out = dir / "copy.mp4";
    Output(out);
    ASSERT_TRUE(Run()) << task->ErrorText();
    auto packets = [](const path& file) {
        // The option -count_packets travels with the entry list; it makes ffprobe read through the
        // stream and count, which nb_read_packets needs.
        return fixtures::Probe(file, "stream=nb_read_packets -count_packets", "a:0");
    };
    // The MD5 covers the decoded samples of the sound and nothing of the container, so two files
    // agree when they sound the same down to the sample.
    auto samples = [](const path& file) {
        return fixtures::Capture("ffmpeg -v error -i " + fixtures::Quote(file.string()) + " -map 0:a -f md5 -");
    };
    EXPECT_EQ(packets(out), packets(source));
    EXPECT_EQ(samples(out), samples(source));
    // If ffmpeg failed for both files, two empty strings would compare equal above.
    EXPECT_FALSE(samples(source).empty());
}

TEST_F(TranscodeTest, CopyRefusalsWhenFramesWouldNeedDecoding) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> options;
        bool outputHook;
        std::string message;
    };
    // Each case asks for copied packets together with something that needs decoded frames: a video
    // hook in the first, a volume change in the second. The other stream is switched off, so it
    // cannot cause the refusal.
    const Case cases[] = {
        {{{"vcodec", "copy"}, {"an", ""}},
         true,
         "-vcodec copy and VideoHook are incompatible (frames are not decoded)"},
        {{{"acodec", "copy"}, {"vn", ""}, {"vol", "512"}},
         false,
         "-acodec copy and -vol are incompatible (frames are not decoded)"},
    };
    for (const Case& c : cases) {
        task = std::make_unique<TCustomFFmpeg>(20);
        Input(fixtures::Mp4H264Aac());
        Options(c.options);
        int hookCalls = 0;
        if (c.outputHook)
            task->OnVideoOutputHook = [&](TCustomFFmpeg&, AVFrame*, int, int64_t) { return ++hookCalls, true; };
        int terminated = 0;
        task->OnTerminate = [&](TCustomFFmpeg&) { ++terminated; };
        // Opening the output still succeeds; the conflict is reported by Run, before a frame
        // reaches the hook.
        Output(dir / "refused.mkv");
        EXPECT_FALSE(Run());
        EXPECT_TRUE(task->ErrorOccurred());
        EXPECT_EQ(task->ErrorText(), c.message);
        // The terminate event fires exactly once even for a task that is refused at its start.
        EXPECT_EQ(terminated, 1);
        EXPECT_EQ(hookCalls, 0);
    }
}

// The output hook sees every encoded frame in order with its number and time,
// and what it paints is encoded: on the task's thread (MPEG-4), or on the
// encoder's thread beside decoding for an encoder with threads of its own
// (x264). The file is the same as when the task's thread does everything.
TEST_F(TranscodeTest, OutputHookSeesEveryEncodedFrameAndCanChangeIt) {
    for (const std::string codec : {"mpeg4", "libx264"}) {
        std::string bytes[2];
        for (int threaded = 0; threaded < 2; ++threaded) {
            task = std::make_unique<TCustomFFmpeg>(20);
            task->SeparateEncoderThread = threaded == 1;
            Input(fixtures::Mp4H264Aac());
            Options({{"vcodec", codec}, {"an", ""}, {"vframes", "10"}});
            path out = dir / (codec + std::to_string(threaded) + (codec == "mpeg4" ? ".avi" : ".mp4"));
            Output(out);
            // These need no lock: the hook runs on a single thread, as checked below, and the test
            // reads them after Run has returned.
            std::vector<int> numbers;
            std::vector<int64_t> times;
            std::set<std::thread::id> threads;
            task->OnVideoOutputHook = [&](TCustomFFmpeg&, AVFrame* frame, int number, int64_t pts) {
                numbers.push_back(number);
                times.push_back(pts);
                threads.insert(std::this_thread::get_id());
                // Paint the luma plane black.
                for (int y = 0; y < frame->height; ++y)
                    std::fill_n(frame->data[0] + y * frame->linesize[0], frame->width, 16);
                return true;
            };
            ASSERT_TRUE(Run()) << codec << ": " << task->ErrorText();
            ASSERT_EQ(numbers.size(), 10u) << codec;
            EXPECT_EQ(numbers.front(), 1) << codec;
            EXPECT_EQ(numbers.back(), 10) << codec;
            EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end())) << codec;
            // Times are in microseconds: 1 / 25 s = 40000.
            EXPECT_EQ(times[1] - times[0], 40000) << codec;
            ASSERT_EQ(threads.size(), 1u) << codec;
            const bool onTaskThread = *threads.begin() == std::this_thread::get_id();
            // Run is called on this thread, so this is the task's thread. The hook leaves it just
            // for x264 with the separate encoder thread switched on; MPEG-4 stays here even with
            // the switch on.
            EXPECT_EQ(onTaskThread, !(threaded && codec == "libx264")) << codec;
            EXPECT_EQ(Frames(out), 10) << codec;
            // signalstats measures the average luma of each picture and metadata=print writes it
            // to the log. ffmpeg logs to stderr, hence the redirection. A value near 16 shows that
            // the painted pixels were what got encoded.
            std::string stats =
                fixtures::Capture("ffmpeg -nostdin -v info -i " + fixtures::Quote(out.string()) +
                                  " -vf signalstats,metadata=print:key=lavfi.signalstats.YAVG -f null - 2>&1");
            EXPECT_NE(stats.find("YAVG=16"), std::string::npos) << codec << stats;
            bytes[threaded] = fixtures::ReadFile(out);
        }
        EXPECT_TRUE(bytes[0] == bytes[1]) << codec << " differs with the encoder on its own thread";
    }
}

TEST_F(TranscodeTest, StopRequestEndsTheTaskUnfinished) {
    Input(Clip4s());
    Options({{"vcodec", "mpeg4"}});
    path out = dir / "stopped.avi";
    Output(out);
    // Stops the task from inside its own hook, while Run is still on the stack. Run then returns
    // false, yet this is a request and not an error, so ErrorOccurred stays false.
    task->OnVideoOutputHook = [&](TCustomFFmpeg& t, AVFrame*, int number, int64_t) {
        if (number == 20) t.Stop();
        return true;
    };
    EXPECT_FALSE(Run());
    EXPECT_FALSE(task->Finished());
    EXPECT_FALSE(task->ErrorOccurred());
    EXPECT_TRUE(task->StopRequested());
    // What was written up to the stop is a readable file.
    int frames = Frames(out);
    // The stop comes at picture 20, and a full run would give 100. The lower bound leaves some
    // room for pictures not yet written when the stop arrives.
    EXPECT_GE(frames, 15);
    EXPECT_LT(frames, 100);
}

TEST_F(TranscodeTest, StopLiftsAPauseOnAnotherThread) {
    Input(Clip4s());
    Options({{"vcodec", "mpeg4"}});
    Output(dir / "paused.avi");
    // Paused before the worker starts, so Run meets the pause at its beginning and there is no
    // race about how many pictures get through first.
    task->Pause();
    std::atomic<bool> done{false};
    std::thread worker([&] {
        task->Run();
        done = true;
    });
    // Gives the worker time to start and reach the pause; the check after it shows that Run has
    // not returned.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(done.load()); // held at the gate
    // There is no resume before this. Stop alone has to wake the waiting thread, otherwise the
    // join below would not return.
    task->Stop();
    worker.join();
    EXPECT_FALSE(task->Finished());
    EXPECT_FALSE(task->ErrorOccurred());
    EXPECT_EQ(task->OutputFrameCount(0, 0), 0);
}

// Limits end the loop early and the task still counts as finished.
TEST_F(TranscodeTest, FileSizeAndFrameLimitsEndTheTask) {
    Input(Clip4s());
    // At 2000000 bits per second the 4 s would come to about 1 MB, far above the limit of 50000
    // bytes. The file may end somewhat above the limit, so the test accepts anything below 150000.
    Options({{"vcodec", "mpeg4"}, {"an", ""}, {"b", "2000000"}, {"fs", "50000"}});
    path limited = dir / "limited.avi";
    Output(limited);
    ASSERT_TRUE(Run()) << task->ErrorText();
    auto size = fixtures::fs::file_size(limited);
    EXPECT_GE(size, 50000u);
    EXPECT_LT(size, 150000u);
    EXPECT_LT(Frames(limited), 100);

    task = std::make_unique<TCustomFFmpeg>(20);
    Input(Clip4s());
    Options({{"acodec", "libmp3lame"}, {"vn", ""}, {"aframes", "20"}});
    path audio = dir / "aframes.mp3";
    Output(audio);
    ASSERT_TRUE(Run()) << task->ErrorText();
    // Stream 0 is the sound here because video is switched off.
    EXPECT_EQ(task->OutputFrameCount(0, 0), 20);
    // An MP3 frame at 44.1 kHz holds 1152 samples, so 20 frames last 20 * 1152 / 44100 = 0.522 s.
    EXPECT_NEAR(fixtures::ProbeDuration(audio), 20 * 1152 / 44100.0, 0.06);
}

TEST_F(TranscodeTest, NonAsciiOutputPath) {
    Input(fixtures::Mp4H264Aac());
    Options({{"vcodec", "mpeg4"}, {"acodec", "libmp3lame"}});
    // The name mixes spaces, umlauts and Japanese characters, which take two or three bytes each
    // in UTF-8. The file must then exist under exactly this name.
    path out = dir / "Ausgabe äöü 出力.avi";
    Output(out);
    ASSERT_TRUE(Run()) << task->ErrorText();
    ASSERT_TRUE(fixtures::fs::exists(out));
    EXPECT_EQ(Codec(out, "v:0"), "mpeg4");
}

TEST_F(TranscodeTest, ExistingOutputIsOverwritten) {
    path out = dir / "again.mp3";
    {
        // The inner block closes the stream, so the old content is on disk before the task opens
        // the same path.
        std::ofstream old(out);
        old << std::string(100000, 'x');
    }
    Input(fixtures::WavAudio());
    Output(out);
    ASSERT_TRUE(Run()) << task->ErrorText();
    EXPECT_EQ(Codec(out, "a:0"), "mp3");
    // Writing over the start of the old file without truncating it would leave it at 100000 bytes.
    EXPECT_LT(fixtures::fs::file_size(out), 100000u);
}

TEST_F(TranscodeTest, BadInputsFailWithAMessage) {
    path garbage = dir / "garbage.mp4";
    {
        std::ofstream f(garbage, std::ios::binary);
        // The bytes follow from the index alone, so each run of the test sees the same garbage.
        for (int i = 0; i < 20000; ++i) f.put(static_cast<char>((i * 7919) % 251));
    }
    EXPECT_FALSE(task->OpenInput(garbage.string()));
    EXPECT_NE(task->LastError().find(garbage.string()), std::string::npos) << task->LastError();
    EXPECT_FALSE(task->OpenInput((dir / "missing.mp4").string()));
    EXPECT_NE(task->LastError().find("No such file or directory"), std::string::npos) << task->LastError();
    // A failed open leaves no half-added input behind, and the same task can still open a good one
    // afterwards.
    EXPECT_EQ(task->InputCount(), 0);

    // Unknown codec names are option-level errors of the output.
    Input(fixtures::Mp4H264Aac());
    Options({{"vcodec", "no_such_codec"}});
    // Calls the task directly, because the Output helper would count the expected -1 as a test
    // failure.
    EXPECT_EQ(task->OpenOutput((dir / "x.avi").string()), -1);
    EXPECT_EQ(task->LastError(), "new_video_stream fail: Unknown encoder 'no_such_codec'");
    EXPECT_EQ(task->OutputCount(), 0);
}

// A transport stream damaged in the middle: decoding errors are logged, the
// task goes on and ends normally; with "xerror" the first one fails it
// (MPEG-2, whose slice-threaded decoder the task's thread runs). A damaged
// H.264 stream (frame threads) gives the same pictures whether the task's
// thread runs its decoder or a thread of its own does.
TEST_F(TranscodeTest, DamagedInputDoesNotStopTheTask) {
    // Works on a copy, so the generated stream stays intact. Opening for both reading and writing
    // keeps the content and changes bytes in place.
    auto damagedCopy = [&](const std::string& codec) {
        path ts =
            fixtures::Media("damage-" + codec + ".ts", "-f lavfi -i testsrc=size=320x240:rate=25:duration=2 -c:v " +
                                                           codec + " -q:v 4 -b:v 1M -f mpegts");
        path damaged = dir / (codec + "-damaged.ts");
        fixtures::fs::copy_file(ts, damaged);
        std::fstream f(damaged, std::ios::binary | std::ios::in | std::ios::out);
        auto size = fixtures::fs::file_size(damaged);
        // Starts a third of the way in, leaving the stream's beginning readable, and overwrites
        // every seventh byte of the next 20000, about 2860 in all. A transport stream packet has
        // 188 bytes, so one in this range is hit some 26 times.
        for (uintmax_t at = size / 3; at < size / 3 + 20000 && at < size; at += 7) {
            f.seekp(static_cast<std::streamoff>(at));
            f.put(static_cast<char>(at * 31));
        }
        return damaged;
    };
    // What the damage makes of other streams stays aside.
    const std::vector<std::pair<std::string, std::string>> options = {{"vcodec", "mpeg4"}, {"an", ""}};

    const path mpeg2 = damagedCopy("mpeg2video");
    Input(mpeg2);
    Options(options);
    path out = dir / "repaired.avi";
    Output(out);
    EXPECT_TRUE(Run()) << task->ErrorText();
    // The clip has 50 pictures. How many survive depends on the decoder, so this asks just for
    // enough to show that the task went on.
    EXPECT_GT(Frames(out), 10);

    task = std::make_unique<TCustomFFmpeg>(20);
    // Set before the input is opened. The same damaged file that passed above now has to fail with
    // the name of the stream.
    Options({{"xerror", ""}});
    Input(mpeg2);
    Options(options);
    Output(dir / "strict.avi");
    EXPECT_FALSE(Run());
    EXPECT_TRUE(task->ErrorOccurred());
    EXPECT_EQ(task->ErrorText(), "Error while decoding stream #0.0 (Video)");

    const path h264 = damagedCopy("libx264");
    std::string bytes[2];
    for (int threaded = 0; threaded < 2; ++threaded) {
        task = std::make_unique<TCustomFFmpeg>(20);
        task->SeparateDecoderThread = threaded == 1;
        Input(h264);
        Options(options);
        out = dir / (std::to_string(threaded) + "h264.avi");
        Output(out);
        EXPECT_TRUE(Run()) << task->ErrorText();
        EXPECT_GT(Frames(out), 10);
        bytes[threaded] = fixtures::ReadFile(out);
    }
    EXPECT_TRUE(bytes[0] == bytes[1]) << "the decoder's thread changed the output";
}

// A source of which not one picture decodes (every byte of its video packets
// is noise): whatever the video encoder, it never gets a frame, yet the task
// ends with the sound converted and says why the pictures are missing.
// (SVT-AV1 waits for ever on the end of an empty stream.)
TEST_F(TranscodeTest, AVideoEncoderThatNeverGetsAPictureStillEnds) {
    const path source = fixtures::Media("no-picture.webm",
                                        "-f lavfi -i testsrc=size=160x120:rate=25:duration=0.6 "
                                        "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=0.6 "
                                        "-c:v libvpx -b:v 100k -c:a libvorbis -bsf:v noise=amount=1 -shortest");
    // The list pairs each encoder with a container and a sound codec that the container can hold.
    // SVT-AV1 appears twice, for WebM and for MP4.
    const struct {
        const char* codec;
        const char* audio;
        const char* ext;
    } cases[] = {{"libsvtav1", "libopus", "webm"}, {"libsvtav1", "aac", "mp4"},       {"libx264", "aac", "mkv"},
                 {"libx265", "aac", "mkv"},        {"libvpx-vp9", "libopus", "webm"}, {"mpeg4", "libmp3lame", "avi"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.codec) + " in ." + c.ext);
        // A new capture for each pass, so a message logged by an earlier case cannot satisfy the
        // check of this one.
        LogCapture log;
        task = std::make_unique<TCustomFFmpeg>(20);
        Input(source);
        Options({{"vcodec", c.codec}, {"acodec", c.audio}});
        const path out = dir / (std::string(c.codec) + "." + c.ext);
        Output(out);
        EXPECT_TRUE(Run()) << task->ErrorText();
        EXPECT_TRUE(log.Contains("no picture could be decoded"));
        // The count is 0 for an empty video stream and also when there is no video stream at all,
        // so both results pass.
        EXPECT_EQ(Frames(out), 0);
        EXPECT_FALSE(PacketTimes(out, "a:0").empty()) << "the sound is converted";
    }
}

// A transport stream whose clock jumps by 30 s in the middle: the offset is
// corrected and the output runs on without the jump.
TEST_F(TranscodeTest, TimestampJumpIsCorrected) {
    path first = fixtures::Media("part1.ts",
                                 "-f lavfi -i testsrc=size=320x240:rate=25:duration=1 "
                                 "-c:v mpeg2video -q:v 4 -f mpegts");
    path second = fixtures::Media("part2.ts",
                                  "-f lavfi -i testsrc=size=320x240:rate=25:duration=1 "
                                  "-c:v mpeg2video -q:v 4 -output_ts_offset 30 -f mpegts");
    path jumping = dir / "jump.ts";
    // A transport stream is a plain sequence of packets, so joining two files byte by byte gives a
    // playable stream. Its clock leaps where the second part begins.
    ASSERT_EQ(fixtures::Run("cat " + fixtures::Quote(first.string()) + " " + fixtures::Quote(second.string()) + " > " +
                            fixtures::Quote(jumping.string())),
              0);
    LogCapture log;
    Options({{"v", "3"}});
    Input(jumping);
    Options({{"vcodec", "mpeg4"}});
    path out = dir / "smooth.mkv";
    Output(out);
    ASSERT_TRUE(Run()) << task->ErrorText();
    EXPECT_TRUE(log.Contains("timestamp discontinuity"));
    // Two parts of 1 s each. With the jump left in, the file would last about 31 s.
    EXPECT_NEAR(fixtures::ProbeDuration(out), 2.0, 0.2);
    EXPECT_EQ(Frames(out), 50);
}

TEST_F(TranscodeTest, TwoPassEncodingUsesItsLogFile) {
    // Both passes share this prefix: the first writes the statistics and the second reads them, so
    // the order of the loop matters. The file name is the prefix with "-0.log" added.
    const std::string prefix = (dir / "stats").string();
    for (int pass = 1; pass <= 2; ++pass) {
        task = std::make_unique<TCustomFFmpeg>(20);
        Input(fixtures::Mp4H264Aac());
        Options({{"vcodec", "mpeg4"},
                 {"an", ""},
                 {"b", "300000"},
                 {"pass", std::to_string(pass)},
                 {"passlogfile", prefix}});
        path out = dir / ("pass" + std::to_string(pass) + ".avi");
        Output(out);
        ASSERT_TRUE(Run()) << task->ErrorText();
        ASSERT_TRUE(fixtures::fs::exists(prefix + "-0.log"));
        EXPECT_GT(fixtures::fs::file_size(prefix + "-0.log"), 100u);
        EXPECT_EQ(Frames(out), 50);
    }
    // Pass 2 without its log file fails at start.
    task = std::make_unique<TCustomFFmpeg>(20);
    Input(fixtures::Mp4H264Aac());
    // No pass has written a log under this prefix. The output still opens, and the missing file is
    // reported when the task runs.
    Options({{"vcodec", "mpeg4"}, {"an", ""}, {"pass", "2"}, {"passlogfile", (dir / "none").string()}});
    Output(dir / "nolog.avi");
    EXPECT_FALSE(Run());
    EXPECT_EQ(task->ErrorText(),
              "Cannot read file: Error reading log file \"" + (dir / "none").string() + "-0.log\" for pass-2 encoding");
}

TEST_F(TranscodeTest, VolumeScalesTheSamples) {
    auto meanVolume = [](const path& file) {
        std::string text = fixtures::Capture("ffmpeg -nostdin -v info -i " + fixtures::Quote(file.string()) +
                                             " -af volumedetect -f null - 2>&1");
        size_t at = text.find("mean_volume:");
        // Skips the 12 characters of "mean_volume:" and lets atof read the number after the blank.
        // Without the label the result is 0.0.
        return at == std::string::npos ? 0.0 : std::atof(text.c_str() + at + 12);
    };
    Input(fixtures::WavAudio());
    Options({{"vol", "128"}});
    path out = dir / "quiet.wav";
    Output(out);
    ASSERT_TRUE(Run()) << task->ErrorText();
    // Compared with the source, so its own loudness does not matter. A volume of 128 halves the
    // samples, and 20 * log10(0.5) is about -6.02 dB.
    EXPECT_NEAR(meanVolume(out) - meanVolume(fixtures::WavAudio()), -6.0, 0.3);
}

// A server that accepts connections and never answers.
class SilentServer : public fixtures::LoopbackServer {
public:
    // The address is the machine's own loopback interface, so the test needs no outside network.
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(Port()) + "/clip.mp4"; }
};

TEST_F(TranscodeTest, SilentNetworkInputTimesOutOrIsCancelled) {
    SilentServer server;
    {
        // Each part has its own block because the captures share one logger: the first must have
        // removed its handler before the second installs another.
        LogCapture log;
        task->IOTimeout = 300;
        EXPECT_FALSE(task->OpenInput(server.Url()));
        EXPECT_FALSE(task->LastError().empty());
        EXPECT_TRUE(log.Contains("connecting/reading/writing timeout"));
    }
    {
        LogCapture log;
        task = std::make_unique<TCustomFFmpeg>(20);
        task->IOTimeout = 0; // no time-out: only a stop ends the wait
        // OpenInput blocks this thread, so the stop has to come from a second one. The delay lets
        // the open get as far as waiting for an answer.
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            task->Stop();
        });
        EXPECT_FALSE(task->OpenInput(server.Url()));
        // Joined before the block ends, because the thread uses the task and a std::thread
        // destroyed while joinable ends the program.
        stopper.join();
        EXPECT_TRUE(log.Contains("connecting/reading/writing canceled"));
    }
}

TEST_F(TranscodeTest, StreamMapsPairAndAreChecked) {
    struct Case {
        std::vector<std::string> maps;
        std::string error; // empty: the task succeeds
    };
    // A map names file and stream, and optionally a file and stream to sync to, as in "0:1:3:0".
    // Maps are matched to output streams by position: an AVI with picture and sound needs two, and
    // "0:1" in first place offers sound to the video stream, which is the mismatch in the last
    // case.
    const Case cases[] = {
        {{"0:0", "0:1"}, ""},
        {{"0:0"}, "Number of stream maps must match number of output streams"},
        {{"0:0", "0:7"}, "Could not find input stream #0.7"},
        {{"0:0", "0:1:3:0"}, "Could not find sync stream #3.0"},
        {{"0:1", "0:0"}, "Codec type mismatch for mapping #0.1 (Audio) -> #0.0 (Video)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maps.size() > 1 ? c.maps[0] + " " + c.maps[1] : c.maps[0]);
        task = std::make_unique<TCustomFFmpeg>(20);
        Input(fixtures::Mp4H264Aac());
        Options({{"vcodec", "mpeg4"}, {"acodec", "libmp3lame"}});
        // The option is given once per map; further calls add to the list and do not replace the
        // earlier entry.
        for (const std::string& map : c.maps) task->SetOption("map", map);
        path out = dir / "mapped.avi";
        Output(out);
        // The output opens with wrong maps too; they are checked when the task starts.
        bool finished = Run();
        if (c.error.empty()) {
            EXPECT_TRUE(finished) << task->ErrorText();
            EXPECT_EQ(fixtures::Probe(out, "stream=codec_name"), "mpeg4\nmp3");
        } else {
            EXPECT_FALSE(finished);
            EXPECT_EQ(task->ErrorText(), c.error);
        }
    }
}

TEST_F(TranscodeTest, RunWithoutOutputFails) {
    Input(fixtures::WavAudio());
    // An open input alone is not enough: the task ends at its start with an error and, as the
    // helper checks, still counts as terminated.
    EXPECT_FALSE(Run());
    EXPECT_TRUE(task->ErrorOccurred());
    EXPECT_EQ(task->ErrorText(), "At least one output file must be specified");
}

} // namespace
