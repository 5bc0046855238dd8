/*
 * Checks TFFDecoder on real media: the fixtures make small clips, the decoder opens them, and its
 * answers are compared with ffprobe, with pictures from the ffmpeg tool or with fixed text. A test
 * goes from opening to reading facts or decoding, then to seeking, copying the picture or closing.
 * Times are in microseconds throughout. A failing call is expected to return false and leave its
 * reason in LastError, except on an attached context, where decoding and seeking throw. The later
 * tests turn to damaged files, odd names, log messages, loopback servers and a context that
 * belongs to someone else.
 */
#include "media/ff_decode.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Cuts the description at each CR LF and drops the line ends, so "a\r\nb\r\n" gives two lines and
// no empty third one. Empty text gives no lines. A tail without CR LF fails the test and is left
// out of the result.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        // An ASSERT cannot stand in a function that returns a value, so the failure is recorded
        // here and the next line leaves the loop; otherwise start would be computed from npos.
        EXPECT_NE(end, std::string::npos) << "line without CR LF";
        if (end == std::string::npos) break;
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Index of the first line starting with the prefix, or -1.
int FindLine(const std::vector<std::string>& lines, const std::string& prefix) {
    // With a start position of 0, rfind can match only at the beginning of the line, which makes
    // it a test for a prefix.
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    return -1;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Reads in binary so the bytes can be compared and cut exactly. A file that cannot be opened gives
// an empty string, which is why callers that compare pictures check the size first.
std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Keyframe every 10 frames so that seeking lands inside the file.
fs::path SeekableMp4() {
    // At 25 pictures a second, a group of 10 puts the keyframes 0.4 s apart: 0, 0.4, 0.8, 1.2 and
    // 1.6 s in this 2 s clip. SeekLandsOnTheKeyFrameBefore relies on these places.
    return fixtures::Media("gop.mp4",
                           "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -c:v libx264 "
                           "-preset ultrafast -g 10 -pix_fmt yuv420p");
}

// GoogleTest builds a new fixture object for each test, so no open file or error text carries over
// from one test to the next. The FFmpeg libraries are loaded once for the suite, before the first
// test; some tests also call them directly through ff::.
class DecoderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { fixtures::LoadFFmpeg(); }
    TFFDecoder decoder;
};

TEST_F(DecoderTest, Mp4FactsAgreeWithFfprobe) {
    const fs::path file = fixtures::Mp4H264Aac();
    ASSERT_TRUE(decoder.OpenFile(file.string())) << decoder.LastError();
    EXPECT_EQ(decoder.ForcedFormatName(), "");
    EXPECT_EQ(decoder.FileSize(), static_cast<int64_t>(fs::file_size(file)));
    EXPECT_EQ(decoder.StreamCount(), 2);
    EXPECT_EQ(decoder.VideoStreamCount(), 1);
    EXPECT_EQ(decoder.AudioStreamCount(), 1);
    EXPECT_EQ(decoder.SubtitleStreamCount(), 0);
    // The stream indexes are taken from ffprobe instead of being written down, so the test does
    // not depend on the order in which the muxer placed the streams.
    EXPECT_EQ(decoder.FirstVideoStreamIndex(), std::stoi(fixtures::Probe(file, "stream=index", "v:0")));
    EXPECT_EQ(decoder.FirstAudioStreamIndex(), std::stoi(fixtures::Probe(file, "stream=index", "a:0")));
    EXPECT_EQ(decoder.FirstSubtitleStreamIndex(), -1);

    TFileStreamInfo info;
    ASSERT_TRUE(decoder.ReadFileStreamInfo(info));
    // The decoder counts microseconds and ffprobe prints seconds, hence the division; the
    // tolerance is a single microsecond.
    EXPECT_NEAR(info.Duration / 1e6, fixtures::ProbeDuration(file), 1e-6);
    EXPECT_EQ(info.StartTime, 0);
    EXPECT_EQ(info.BitRate, std::stoi(fixtures::Probe(file, "format=bit_rate")));

    TVideoStreamInfo video;
    ASSERT_TRUE(decoder.ReadVideoStreamInfo(video));
    EXPECT_EQ(video.Width, 320);
    EXPECT_EQ(video.Height, 240);
    // Only the start of the name is compared, since what follows the bracket is not fixed by this
    // test.
    EXPECT_EQ(video.CodecName.rfind("h264(", 0), 0u) << video.CodecName;
    EXPECT_EQ(video.PixelFormat, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(video.FrameRateNum, 25);
    EXPECT_EQ(video.FrameRateDen, 1);
    EXPECT_EQ(video.Language, "und");
    EXPECT_FLOAT_EQ(video.DisplayAspectRatio, 4.0f / 3.0f);
    EXPECT_NEAR(video.DurationUs / 1e6, std::stod(fixtures::Probe(file, "stream=duration", "v:0")), 1e-6);
    EXPECT_EQ(video.StartTimeUs, 0);

    TAudioStreamInfo audio;
    ASSERT_TRUE(decoder.ReadAudioStreamInfo(audio));
    EXPECT_EQ(audio.Channels, 2);
    EXPECT_EQ(audio.SampleRate, 44100);
    EXPECT_EQ(audio.SampleFormat, AV_SAMPLE_FMT_FLTP);
    EXPECT_EQ(audio.CodecName.rfind("aac(", 0), 0u) << audio.CodecName;
    EXPECT_EQ(audio.BitRate, std::stoi(fixtures::Probe(file, "stream=bit_rate", "a:0")));
    EXPECT_NEAR(audio.DurationUs / 1e6, std::stod(fixtures::Probe(file, "stream=duration", "a:0")), 1e-6);

    decoder.CloseFile();
    // A closed decoder answers -1, which keeps "no file" apart from an open file that has zero
    // streams of a kind, as with the subtitles above.
    EXPECT_EQ(decoder.FileSize(), -1);
    EXPECT_EQ(decoder.StreamCount(), -1);
    EXPECT_EQ(decoder.VideoStreamCount(), -1);
    EXPECT_EQ(decoder.FirstVideoStreamIndex(), -1);
}

// Pins the wording, order and line positions of the description. The file list cuts fields out of
// this text by position, so a changed label or an added line near the top would break that reader
// as well as this test.
TEST_F(DecoderTest, DescribesMp4AsTheFileListReadsIt) {
    const fs::path file = fixtures::Mp4H264Aac();
    ASSERT_TRUE(decoder.OpenFile(file.string()));
    const std::string text = decoder.DescribeFile();
    const std::vector<std::string> lines = Lines(text);
    ASSERT_GE(lines.size(), 7u) << text;
    EXPECT_EQ(lines[0], "File Name: " + file.string());
    EXPECT_EQ(lines[1], "Format Name: mov,mp4,m4a,3gp,3g2,mj2");
    EXPECT_EQ(lines[2], "Format Long Name: QuickTime / MOV");
    EXPECT_EQ(lines[3], "File Size: " + SizeText(static_cast<int64_t>(fs::file_size(file))));
    TFileStreamInfo info;
    decoder.ReadFileStreamInfo(info);
    EXPECT_EQ(lines[4], "Duration: " + DurationText(info.Duration));
    EXPECT_EQ(lines[5], "StartTime: 0.000000");
    // The rate is divided by 1000, not 1024, and the rest is dropped: 128900 bits a second would
    // read "128 kb/s".
    EXPECT_EQ(lines[6], "Bit Rate: " + std::to_string(info.BitRate / 1000) + " kb/s");

    // What the file list takes out of the text.
    size_t at = text.find("Duration:");
    // "Duration:" has nine characters and a blank follows, so the value starts 10 further on.
    // Eight characters take in "00:00:02", twelve take in "00:00:02.000" with its milliseconds.
    EXPECT_EQ(text.substr(at + 10, 8), DurationTextShort(info.Duration));
    EXPECT_EQ(text.substr(at + 10, 12), DurationText(info.Duration));
    // The label with its blank is 11 characters long; the value then runs up to the CR that ends
    // the line.
    size_t size = text.find("File Size: ") + 11;
    EXPECT_EQ(text.substr(size, text.find('\r', size) - size), SizeText(decoder.FileSize()));

    // The bracket after the number holds the stream's id in hex, the parentheses its language, and
    // 1/12800 is its time base, which comes back as "12800 tbn" further along the line.
    int video = FindLine(lines, "Stream #0[0x1](und), 1/12800: Video: h264 (");
    // This has to be an ASSERT, because the result is used as an index just below and -1 would
    // read outside the vector.
    ASSERT_GE(video, 0) << text;
    EXPECT_TRUE(Contains(lines[video], "yuv420p")) << lines[video];
    EXPECT_TRUE(Contains(lines[video], "320x240")) << lines[video];
    EXPECT_TRUE(
        Contains(lines[video], ", 25 fps, 25 tbr, 12800 tbn, 50 tbc, StartTime: 0.000000, Duration: 00:00:02.000"))
        << lines[video];
    int audio = FindLine(lines, "Stream #1[0x2](und), 1/44100: Audio: aac (LC)");
    ASSERT_GE(audio, 0) << text;
    EXPECT_TRUE(Contains(lines[audio], "44100 Hz, stereo")) << lines[audio];
    EXPECT_FALSE(Contains(lines[audio], "fps")) << lines[audio];
    // The stream's handler name and vendor make a metadata block; its language does not show in it.
    EXPECT_EQ(lines[video + 1], "  Metadata:");
    // FindLine gives -1 when nothing matches, so this demands that no metadata line names the
    // language; it appears only in the parentheses of the stream line.
    EXPECT_EQ(FindLine(lines, "    language"), -1);
}

// Uses a Matroska file with three streams, two chapters and tags to pin the metadata layout: names
// are padded to 16 characters, and chapter tags are indented two blanks deeper than those of the
// file.
TEST_F(DecoderTest, MkvMetadataChaptersAndSubtitles) {
    const fs::path file = fixtures::MkvWithMetadata();
    ASSERT_TRUE(decoder.OpenFile(file.string())) << decoder.LastError();
    EXPECT_EQ(decoder.StreamCount(), 3);
    EXPECT_EQ(decoder.SubtitleStreamCount(), 1);
    EXPECT_EQ(decoder.FirstSubtitleStreamIndex(), 2);

    TFileStreamInfo info;
    ASSERT_TRUE(decoder.ReadFileStreamInfo(info));
    EXPECT_EQ(info.Title, "Movaro test");
    EXPECT_EQ(info.Author, ""); // "ARTIST" here: exact keys only
    EXPECT_NEAR(info.Duration / 1e6, fixtures::ProbeDuration(file), 1e-6);

    TAudioStreamInfo audio;
    // The form with an index reads exactly that stream, here number 1; the form without one, used
    // for the MP4, looks for the first audio stream itself.
    ASSERT_TRUE(decoder.ReadAudioStreamInfo(1, audio));
    EXPECT_EQ(audio.Language, "eng");
    EXPECT_EQ(audio.Channels, 1);

    const std::vector<std::string> lines = Lines(decoder.DescribeFile());
    int meta = FindLine(lines, "Metadata:");
    ASSERT_GE(meta, 0);
    EXPECT_EQ(lines[meta + 1], "  title           : Movaro test");
    EXPECT_EQ(lines[meta + 2], "  COMMENT         : first line");
    // A tag value of two lines continues on a line of its own, where blanks take the place of the
    // name so that the colons stay in one column.
    EXPECT_EQ(lines[meta + 3], "                  : second line");
    EXPECT_EQ(lines[meta + 4], "  ARTIST          : Test Artist");
    int chapter = FindLine(lines, "Chapter #0: start 0.00, end 1.00");
    ASSERT_GE(chapter, 0);
    EXPECT_EQ(lines[chapter + 1], "  Metadata:");
    EXPECT_EQ(lines[chapter + 2], "    title           : Opening");
    EXPECT_EQ(lines[chapter + 3], "Chapter #1: start 1.00, end 2.00");
    // This stream has neither an id nor a language to show, so the comma follows its number
    // directly. The time base of 1/1000 is Matroska's usual millisecond clock.
    EXPECT_GE(FindLine(lines, "Stream #0, 1/1000: Video: h264"), 0);
    int audioLine = FindLine(lines, "Stream #1(eng), 1/1000: Audio: aac");
    ASSERT_GE(audioLine, 0);
    EXPECT_EQ(lines[audioLine + 1], "  Metadata:");
    EXPECT_GE(FindLine(lines, "Stream #2, 1/1000: Subtitle: subrip"), 0);
    // The file has no programs, so the description must not contain a program line at all.
    EXPECT_EQ(FindLine(lines, "Program"), -1);
}

TEST_F(DecoderTest, ProgramsStreamIdsAndLanguageOnlyMetadata) {
    // MPEG-TS: one program with its service names, stream ids shown, and an
    // audio stream whose only metadata is its language.
    const fs::path file =
        fixtures::Media("tagged.ts", "-f lavfi -i sine=duration=1 -c:a mp2 -metadata:s:a:0 language=eng");
    ASSERT_TRUE(decoder.OpenFile(file.string())) << decoder.LastError();
    EXPECT_EQ(decoder.ProgramCount(), 1);
    const std::vector<std::string> lines = Lines(decoder.DescribeFile());
    int program = FindLine(lines, "Program 1 ");
    ASSERT_GE(program, 0);
    EXPECT_EQ(lines[program], "Program 1 FFmpeg@Service01");
    EXPECT_EQ(lines[program + 1], "  Metadata:");
    // MPEG-TS identifies a stream by its packet id, shown here as 0x100, and runs on a 90000 Hz
    // clock.
    int stream = FindLine(lines, "Stream #0[0x100](eng), 1/90000: Audio: mp2");
    ASSERT_GE(stream, 0);
    EXPECT_TRUE(Contains(lines[stream], ", StartTime: 1.400000, Duration: ")) << lines[stream];
    // The stream line must be the last one of the text; a metadata block for the language would
    // add lines after it.
    EXPECT_EQ(stream + 1, static_cast<int>(lines.size())) << "language alone makes no metadata block";
    // Both searches must stop at the same line: the first StartTime line, which belongs to the
    // file, carries the 1.4 s as well.
    EXPECT_EQ(FindLine(lines, "StartTime: 1.400000"), FindLine(lines, "StartTime:"));

    // The seek position counts from the stream's start; bytes work as well.
    TFFDecoder& d = decoder;
    ASSERT_TRUE(d.Seek(sfByte, 0)) << d.LastError();
    // With a start time of 1.4 s, a position of 500000 means 1.9 s on the file's own clock.
    ASSERT_TRUE(d.Seek(sfBackward, 500000)) << d.LastError();
}

TEST_F(DecoderTest, LongDurationText) {
    // A subtitle cue ending at 3723.5 s gives the file that duration.
    fs::path srt = fixtures::WriteText("long.srt", "1\n01:02:03,000 --> 01:02:03,500\nEnd\n\n");
    const fs::path file = fixtures::Media("long.mkv", "-i " + fixtures::Quote(srt.string()) + " -c:s srt");
    ASSERT_TRUE(decoder.OpenFile(file.string())) << decoder.LastError();
    const std::string text = decoder.DescribeFile();
    // The line ends on both sides are part of the search, so the line must hold this value and
    // nothing more. 3723.5 s is 1 h, 2 min and 3.5 s.
    EXPECT_TRUE(Contains(text, "\r\nDuration: 01:02:03.500\r\n")) << text;
    // The short form drops the half second and does not round it up to 04.
    EXPECT_EQ(text.substr(text.find("Duration:") + 10, 8), "01:02:03");
}

TEST_F(DecoderTest, AudioOnlyFileHasNoVideo) {
    const fs::path file = fixtures::Mp3Audio();
    ASSERT_TRUE(decoder.OpenFile(file.string()));
    EXPECT_EQ(decoder.VideoStreamCount(), 0);
    EXPECT_EQ(decoder.AudioStreamCount(), 1);
    // Without a video stream, seeking goes by the audio stream, which is number 0 here.
    EXPECT_EQ(decoder.SeekStreamIndex(), 0);

    TVideoStreamInfo video;
    // A value no failed read may leave behind: the call has to reset the structure to its
    // "unknown" values even though it returns false, so a caller never sees the facts of an
    // earlier file.
    video.Width = 99;
    EXPECT_FALSE(decoder.ReadVideoStreamInfo(video));
    EXPECT_EQ(decoder.LastError(), "no video stream.");
    EXPECT_EQ(video.Width, -1);
    EXPECT_EQ(video.Height, -1);
    EXPECT_EQ(video.DisplayAspectRatio, -1.0f);
    EXPECT_EQ(video.CodecName, "");
    EXPECT_FALSE(decoder.DecodeVideoFrame());
    EXPECT_EQ(decoder.LastError(), "no video stream.");

    TAudioStreamInfo audio;
    ASSERT_TRUE(decoder.ReadAudioStreamInfo(audio));
    EXPECT_EQ(audio.SampleRate, std::stoi(fixtures::Probe(file, "stream=sample_rate", "a:0")));
    EXPECT_EQ(audio.Channels, std::stoi(fixtures::Probe(file, "stream=channels", "a:0")));
    EXPECT_EQ(audio.CodecName.rfind("mp3", 0), 0u) << audio.CodecName;
    TFileStreamInfo info;
    ASSERT_TRUE(decoder.ReadFileStreamInfo(info));
    EXPECT_NEAR(info.Duration / 1e6, fixtures::ProbeDuration(file), 1e-6);
    // The MP3 demuxer's time base divides evenly by the usual sample rates: 14112000 / 44100 is
    // 320 and 14112000 / 48000 is 294.
    EXPECT_GE(FindLine(Lines(decoder.DescribeFile()), "Stream #0, 1/14112000: Audio: mp3"), 0);
}

// A cover (an attached picture) is not counted as video: a song with one is
// a file without video, a film's cover does not stand in for its video.
TEST_F(DecoderTest, AttachedPicturesAreNotVideo) {
    // One file and what the decoder should say of it. Both firstVideo and width are -1 when the
    // cover is the only picture in the file.
    struct TCase {
        fs::path file;
        int videoStreams, firstVideo, width;
    };
    const TCase cases[] = {
        {fixtures::Mp4WithCover(), 1, 0, 320},
        {fixtures::SongWithCover("mp3"), 0, -1, -1},
        {fixtures::SongWithCover("m4a"), 0, -1, -1},
        {fixtures::SongWithCover("flac"), 0, -1, -1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        // First makes sure the file is what the case needs. ffprobe prints one flag for each video
        // stream: "0\n1" is a film followed by its cover, "1" a song whose only video stream is
        // the cover.
        ASSERT_EQ(fixtures::Probe(c.file, "stream_disposition=attached_pic", "v"), c.videoStreams ? "0\n1" : "1");
        ASSERT_TRUE(decoder.OpenFile(c.file.string())) << decoder.LastError();
        EXPECT_EQ(decoder.VideoStreamCount(), c.videoStreams);
        EXPECT_EQ(decoder.FirstVideoStreamIndex(), c.firstVideo);
        EXPECT_EQ(decoder.AudioStreamCount(), 1);
        TVideoStreamInfo video;
        EXPECT_EQ(decoder.ReadVideoStreamInfo(video), c.videoStreams > 0);
        EXPECT_EQ(video.Width, c.width);
        decoder.CloseFile();
    }
}

TEST_F(DecoderTest, BadStreamIndexesAndNoFile) {
    TFileStreamInfo info;
    EXPECT_FALSE(decoder.ReadFileStreamInfo(info));
    EXPECT_EQ(decoder.LastError(), "file not loaded.");
    EXPECT_EQ(info.Duration, -1);
    EXPECT_EQ(decoder.DescribeFile(), "");
    EXPECT_FALSE(decoder.Seek(0, 0));
    EXPECT_EQ(decoder.LastError(), "file not loaded.");
    EXPECT_FALSE(decoder.DecodeVideoFrame());
    TBitmap bitmap;
    // Copying a picture has an error of its own, because it depends on an earlier successful
    // decode and not just on an open file.
    EXPECT_FALSE(decoder.CopyFrameToBitmap(bitmap));
    EXPECT_EQ(decoder.LastError(), "picture not ready, please decode first");

    ASSERT_TRUE(decoder.OpenFile(fixtures::Mp4H264Aac().string()));
    // The file has two streams, video 0 and audio 1. Index 2 is the first one past the end and -5
    // lies below the range; the last two cases name a stream that exists but is of the other kind.
    struct Case {
        int index;
        bool video;
        const char* error;
    } cases[] = {{2, true, "stream index #2 is invalid."},
                 {-5, false, "stream index #-5 is invalid."},
                 {1, true, "stream #1 is not video stream."},
                 {0, false, "stream #0 is not audio stream."}};
    for (const Case& c : cases) {
        TVideoStreamInfo video;
        TAudioStreamInfo audio;
        bool ok = c.video ? decoder.ReadVideoStreamInfo(c.index, video) : decoder.ReadAudioStreamInfo(c.index, audio);
        EXPECT_FALSE(ok);
        EXPECT_EQ(decoder.LastError(), c.error);
        // One of the two structures was passed to the failed read and the other was never touched;
        // both must hold -1, so a failed read looks the same as a fresh structure.
        EXPECT_EQ(video.Width, -1);
        EXPECT_EQ(audio.SampleRate, -1);
    }
    EXPECT_FALSE(decoder.DecodeVideoFrame(1));
    EXPECT_EQ(decoder.LastError(), "stream #1 is not video stream.");
}

TEST_F(DecoderTest, DecodesEveryFrameThenEndOfStreamAndRewind) {
    const fs::path file = fixtures::Mp4H264Aac();
    // ffprobe fills nb_read_frames only when told to count by decoding, so -count_frames is passed
    // along behind the stream selector.
    const int expectedFrames = std::stoi(fixtures::Probe(file, "stream=nb_read_frames", "v:0 -count_frames"));
    ASSERT_TRUE(decoder.OpenFile(file.string()));
    int frames = 0;
    int64_t previous = -1;
    while (decoder.DecodeVideoFrame()) {
        const TFrameInfo& fi = decoder.FrameInfo();
        EXPECT_EQ(fi.Width, 320);
        EXPECT_EQ(fi.Height, 240);
        EXPECT_EQ(fi.PixFmt, AV_PIX_FMT_YUV420P);
        ASSERT_NE(fi.PTS, AV_NOPTS_VALUE);
        // Starting from -1, the time has to grow with each picture, so a repeated or reordered
        // picture fails here.
        EXPECT_GT(fi.PTS, previous) << "frame " << frames;
        if (frames == 0) {
            EXPECT_EQ(fi.PTS, 0);
            EXPECT_TRUE(fi.KeyFrame);
            EXPECT_EQ(fi.PictType, AV_PICTURE_TYPE_I);
            EXPECT_GE(fi.PktPos, 0);
        }
        previous = fi.PTS;
        ++frames;
        // Ends the test if the decoder should never report the end of the stream.
        ASSERT_LT(frames, 1000);
    }
    EXPECT_EQ(frames, expectedFrames) << "pictures still inside the codec at the end are delivered";
    // At 25 pictures a second each lasts 40000 microseconds and the first is at 0, so 50 pictures
    // would end at 49 * 40000 = 1960000.
    EXPECT_EQ(previous, (expectedFrames - 1) * 40000);
    EXPECT_TRUE(decoder.EndOfStream());
    EXPECT_EQ(decoder.LastError(), "stream eof reached.");
    // Asking again after the end must give the same answer and not start over; only a seek brings
    // the decoder back.
    EXPECT_FALSE(decoder.DecodeVideoFrame());
    EXPECT_TRUE(decoder.EndOfStream());

    ASSERT_TRUE(decoder.Seek(0, 0)) << decoder.LastError();
    EXPECT_FALSE(decoder.EndOfStream());
    // A seek also throws away the current picture's facts, so they read as unknown until the next
    // picture is decoded.
    EXPECT_EQ(decoder.FrameInfo().Width, -1);
    ASSERT_TRUE(decoder.DecodeVideoFrame());
    EXPECT_EQ(decoder.FrameInfo().PTS, 0);
}

TEST_F(DecoderTest, ReorderedFramesGetTheirDisplayTimes) {
    // H.264 with B-frames: pictures leave the decoder in display order, 40 ms apart.
    const fs::path file = fixtures::Media("bframes.mp4",
                                          "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 "
                                          "-c:v libx264 -preset medium -bf 3 -pix_fmt yuv420p");
    ASSERT_TRUE(decoder.OpenFile(file.string()));
    std::vector<int64_t> times;
    std::string types;
    // The count is tested after the decode, so the loop stops at 100 pictures even if the end is
    // never reported.
    while (decoder.DecodeVideoFrame() && times.size() < 100) {
        times.push_back(decoder.FrameInfo().PTS);
        types += ff::av_get_picture_type_char(static_cast<AVPictureType>(decoder.FrameInfo().PictType));
    }
    ASSERT_EQ(times.size(), 25u);
    // Without a B picture in the clip nothing would be reordered and the times below would prove
    // nothing.
    EXPECT_NE(types.find('B'), std::string::npos) << types;
    for (size_t i = 0; i < times.size(); ++i) EXPECT_EQ(times[i], static_cast<int64_t>(i) * 40000) << types;
}

TEST_F(DecoderTest, SeekLandsOnTheKeyFrameBefore) {
    ASSERT_TRUE(decoder.OpenFile(SeekableMp4().string()));
    // The target of 1.0 s lies between the keyframes at 0.8 and 1.2 s, and the backward flag
    // chooses the earlier one. Decoding then goes on from there at 0.84 s and does not skip ahead
    // to the target.
    ASSERT_TRUE(decoder.Seek(sfBackward, 1000000)) << decoder.LastError();
    ASSERT_TRUE(decoder.DecodeVideoFrame());
    EXPECT_TRUE(decoder.FrameInfo().KeyFrame);
    EXPECT_EQ(decoder.FrameInfo().PTS, 800000); // keyframes every 0.4 s
    ASSERT_TRUE(decoder.DecodeVideoFrame());
    EXPECT_EQ(decoder.FrameInfo().PTS, 840000);

    ASSERT_TRUE(decoder.Seek(0, 0));
    ASSERT_TRUE(decoder.DecodeVideoFrame());
    EXPECT_EQ(decoder.FrameInfo().PTS, 0);

    // MP4 has no byte positions to seek to.
    EXPECT_FALSE(decoder.Seek(sfByte, 4096));
    EXPECT_EQ(decoder.LastError(), "could not seek to position 4096 bytes");
    // 60 s lies far beyond the 2 s clip. The message gives a time in seconds with three decimals,
    // while a byte position is printed as it is.
    EXPECT_FALSE(decoder.Seek(sfAny, 60000000));
    EXPECT_EQ(decoder.LastError(), "could not seek to position 60.000 seconds");
}

TEST_F(DecoderTest, FrameToBitmapMatchesFfmpegPicture) {
    const fs::path png = fixtures::PngImage();
    // The second argument names the demuxer to use instead of letting FFmpeg detect it;
    // ForcedFormatName gives it back, and is empty for a file opened without one.
    ASSERT_TRUE(decoder.OpenFile(png.string(), "image2")) << decoder.LastError();
    EXPECT_EQ(decoder.ForcedFormatName(), "image2");
    EXPECT_EQ(decoder.FileSize(), static_cast<int64_t>(fs::file_size(png)));
    ASSERT_TRUE(decoder.DecodeVideoFrame());
    // A still has a single picture, yet decoding again succeeds and does not reach the end of the
    // stream, unlike in a film. The refused seek below must not take the picture away either.
    EXPECT_TRUE(decoder.DecodeVideoFrame()) << "a still picture stays ready";
    EXPECT_FALSE(decoder.EndOfStream());
    EXPECT_FALSE(decoder.Seek(0, 0));
    EXPECT_EQ(decoder.LastError(), "\"image2\" format cannot to be seeked.");
    ASSERT_TRUE(decoder.DecodeVideoFrame());

    TBitmap bitmap;
    ASSERT_TRUE(decoder.CopyFrameToBitmap(bitmap));
    ASSERT_EQ(bitmap.Width(), 64);
    ASSERT_EQ(bitmap.Height(), 48);
    fixtures::TempDir dir;
    // The reference is raw pixels in blue, green, red order without padding: 64 * 3 = 192 bytes a
    // row, with the top row first.
    ASSERT_EQ(fixtures::Run("ffmpeg -nostdin -v error -i " + fixtures::Quote(png.string()) +
                            " -f rawvideo -pix_fmt bgr24 " + fixtures::Quote((dir / "ref.bgr").string())),
              0);
    const std::string reference = ReadAll(dir / "ref.bgr");
    ASSERT_EQ(reference.size(), 64u * 48 * 3);
    // Rows are compared one by one through ScanLine, which counts from the top of the picture, so
    // neither the bitmap's storage order nor any padding at the end of a row matters.
    for (int y = 0; y < 48; ++y)
        ASSERT_EQ(std::memcmp(bitmap.ScanLine(y), reference.data() + y * 64 * 3, 64 * 3), 0) << "row " << y;

    decoder.CloseFile();
    EXPECT_EQ(decoder.ForcedFormatName(), "");
    // An unknown format name fails although the file itself is good, and closing has already
    // cleared the name forced before.
    EXPECT_FALSE(decoder.OpenFile(png.string(), "no-such-format"));
    EXPECT_EQ(decoder.LastError(), "Unknown input format: no-such-format");
}

TEST_F(DecoderTest, BitmapsOfADisplayMatrixAreUpright) {
    // Lossless RGB pictures, so the turned bitmap can be compared byte for
    // byte with the ffmpeg tool's own upright picture.
    const fs::path plain =
        fixtures::Media("decoder_turn_plain.mov", "-f lavfi -i testsrc=size=64x48:rate=25:duration=0.2 -c:v png");
    for (const int rotate : {90, 180, 270}) {
        SCOPED_TRACE("rotate=" + std::to_string(rotate));
        // The stream is copied, so the coded pictures stay the same in the three files and only
        // the rotation they are tagged with differs.
        const fs::path turned = fixtures::Media(
            "decoder_turn" + std::to_string(rotate) + ".mov",
            "-i " + fixtures::Quote(plain.string()) + " -c copy -metadata:s:v:0 rotate=" + std::to_string(rotate));
        ASSERT_TRUE(decoder.OpenFile(turned.string())) << decoder.LastError();
        TVideoStreamInfo info;
        ASSERT_TRUE(decoder.ReadVideoStreamInfo(info));
        // For a tag of 90 this gives 270, for 180 it stays 180 and for 270 it gives 90.
        EXPECT_EQ(info.Rotation, (360 - rotate) % 360); // the tag turns the display counter-clockwise
        EXPECT_EQ(info.Width, 64);                      // the coded picture
        ASSERT_TRUE(decoder.DecodeVideoFrame());
        TBitmap bitmap;
        ASSERT_TRUE(decoder.CopyFrameToBitmap(bitmap));
        // A quarter turn swaps the sides of the 64x48 picture; a half turn keeps them.
        const int width = rotate == 180 ? 64 : 48, height = rotate == 180 ? 48 : 64;
        ASSERT_EQ(bitmap.Width(), width);
        ASSERT_EQ(bitmap.Height(), height);
        fixtures::TempDir dir;
        // The ffmpeg tool applies the display matrix by default when it decodes, so its raw output
        // is already upright and has the swapped sides.
        ASSERT_EQ(
            fixtures::Run("ffmpeg -nostdin -v error -i " + fixtures::Quote(turned.string()) +
                          " -frames:v 1 -f rawvideo -pix_fmt bgr24 " + fixtures::Quote((dir / "ref.bgr").string())),
            0);
        const std::string reference = ReadAll(dir / "ref.bgr");
        ASSERT_EQ(reference.size(), size_t(width) * height * 3);
        for (int y = 0; y < height; ++y)
            ASSERT_EQ(std::memcmp(bitmap.ScanLine(y), reference.data() + y * width * 3, width * 3), 0) << "row " << y;
        decoder.CloseFile();
    }
}

TEST_F(DecoderTest, VideoFrameInOtherBitmapLayouts) {
    ASSERT_TRUE(decoder.OpenFile(fixtures::Mp4H264Aac().string()));
    ASSERT_TRUE(decoder.DecodeVideoFrame());
    for (int bits : {8, 16, 32}) {
        // The one-pixel bitmap only carries the wanted layout: the copy has to resize it to the
        // picture but keep its bits per pixel.
        TBitmap bitmap(1, 1, bits);
        ASSERT_TRUE(decoder.CopyFrameToBitmap(bitmap));
        EXPECT_EQ(bitmap.BitsPixel(), bits);
        EXPECT_EQ(bitmap.Width(), 320);
        EXPECT_EQ(bitmap.Height(), 240);
    }
}

// Each bad input must leave the decoder as if nothing had been opened, with a message of a single
// line that names the file. One decoder takes the cases in a row, so a failure must not spoil the
// next attempt either.
TEST_F(DecoderTest, BadInputFailsWithOneLine) {
    fixtures::TempDir dir;
    const fs::path mp4 = fixtures::Mp4H264Aac();
    std::string bytes = ReadAll(mp4);
    // Writes the content and returns the full path, so the files come into being while the table
    // of cases is being built.
    auto write = [&](const std::string& name, const std::string& content) {
        std::ofstream(dir / name, std::ios::binary) << content;
        return (dir / name).string();
    };
    fs::create_directory(dir / "folder.mp4");
    struct Case {
        std::string name;
        std::string errorPart;
    } cases[] = {
        {write("truncated.mp4", bytes.substr(0, bytes.size() / 2)), "truncated.mp4: "},
        {write("empty.mp4", ""), "empty.mp4: "},
        {write("notes.mp4", "This is not a media file at all.\n"), "notes.mp4: "},
        {(dir / "folder.mp4").string(), "folder.mp4: Is a directory"},
        {(dir / "missing.mp4").string(), "missing.mp4: No such file or directory"},
        {write("garbage.mkv", std::string("\x1a\x45\xdf\xa3", 4) + std::string(5000, '\x7f')), "garbage.mkv"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(decoder.OpenFile(c.name)) << c.name;
        EXPECT_TRUE(Contains(decoder.LastError(), c.errorPart)) << decoder.LastError();
        EXPECT_EQ(decoder.LastError().find('\n'), std::string::npos) << decoder.LastError();
        EXPECT_EQ(decoder.StreamCount(), -1);
        EXPECT_EQ(decoder.DescribeFile(), "");
    }
}

// Damage inside the stream is not a reason to refuse a file: it opens, gives the pictures that can
// be read and then ends. The limit of 1000 pictures keeps either loop from running on.
TEST_F(DecoderTest, TruncatedOrCorruptMkvDecodesWhatIsThere) {
    fixtures::TempDir dir;
    const std::string bytes = ReadAll(fixtures::MkvWithMetadata());
    const fs::path cut = dir / "cut.mkv";
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() * 2 / 3);
    ASSERT_TRUE(decoder.OpenFile(cut.string())) << decoder.LastError();
    int frames = 0;
    while (decoder.DecodeVideoFrame() && frames < 1000) ++frames;
    EXPECT_GT(frames, 0);
    // The last third of the file is missing, so fewer pictures must come out than a whole clip
    // would give, but more than none.
    EXPECT_LT(frames, 50);
    EXPECT_TRUE(decoder.EndOfStream());
    EXPECT_FALSE(Lines(decoder.DescribeFile()).empty());

    // Garbage over the middle of the file: decoding goes on to the end.
    std::string damaged = bytes;
    // Overwrites each seventh byte between one third and one half of the file. The new value comes
    // from the position alone, so the damage is the same for the same file, and the header at the
    // front stays whole.
    for (size_t i = bytes.size() / 3; i < bytes.size() / 2; i += 7) damaged[i] = static_cast<char>(i * 31);
    const fs::path bad = dir / "damaged.mkv";
    std::ofstream(bad, std::ios::binary) << damaged;
    ASSERT_TRUE(decoder.OpenFile(bad.string())) << decoder.LastError();
    frames = 0;
    TBitmap bitmap;
    while (decoder.DecodeVideoFrame() && frames < 1000) {
        // A picture the decoder hands out must also convert to a bitmap, even if its content
        // suffered from the damage.
        EXPECT_TRUE(decoder.CopyFrameToBitmap(bitmap));
        ++frames;
    }
    EXPECT_GT(frames, 0);
    // The run may end at the end of the stream or at an error, but it must not stop without a
    // reason.
    EXPECT_TRUE(decoder.EndOfStream() || !decoder.LastError().empty());
}

TEST_F(DecoderTest, NamesWithSpacesColonsAndNonAsciiLetters) {
    fixtures::TempDir dir;
    // A colon could be taken for the end of a protocol name and a leading dash for an option;
    // blanks and letters outside ASCII must come through unchanged, also in the description.
    for (const char* name : {"clip with spaces.mp4", "übergröße – 日本.mp4", "a:b.mp4", "-dash.mp4"}) {
        const fs::path copy = dir / name;
        fs::copy_file(fixtures::Mp4H264Aac(), copy);
        ASSERT_TRUE(decoder.OpenFile(copy.string())) << name << ": " << decoder.LastError();
        EXPECT_EQ(decoder.FileSize(), static_cast<int64_t>(fs::file_size(copy)));
        EXPECT_EQ(Lines(decoder.DescribeFile())[0], "File Name: " + copy.string());
        EXPECT_TRUE(decoder.DecodeVideoFrame());
        // The engine's "unicode:utf8:" form of a name is accepted as well.
        ASSERT_TRUE(decoder.OpenFile("unicode:utf8:" + copy.string())) << name;
    }
}

// Provokes one message after another and then looks for each by its level and the start of its
// text. The logger is shared by the whole process, so the test changes its level and handler only
// for the length of these calls.
TEST_F(DecoderTest, MessagesReachTheLoggerAtTheirLevels) {
    TFFLogger& logger = FFLogger();
    std::vector<std::pair<TLogLevel, std::string>> seen;
    logger.TriggerEventInMainThread = false;
    logger.SetLogLevel(llDebug);
    logger.OnLog = [&](const void* sender, uint32_t, TLogLevel level, const std::string& message) {
        // Keeps only what this decoder sent; messages that come from other senders would make the
        // checks below depend on them.
        if (sender == &decoder) seen.emplace_back(level, message);
    };
    auto has = [&](TLogLevel level, const std::string& prefix) {
        for (const auto& [l, m] : seen)
            if (l == level && m.rfind(prefix, 0) == 0) return true;
        return false;
    };
    // No file is open yet, which gives the "file not loaded." warning. The calls after it provoke
    // the others: a missing file, a song asked for video, a film decoded to its end, a seek and an
    // unknown format.
    decoder.DescribeFile();
    EXPECT_FALSE(decoder.OpenFile("/no/such/file.mp4"));
    ASSERT_TRUE(decoder.OpenFile(fixtures::Mp3Audio().string()));
    decoder.DecodeVideoFrame();
    ASSERT_TRUE(decoder.OpenFile(fixtures::Mp4H264Aac().string()));
    while (decoder.DecodeVideoFrame()) {
    }
    decoder.Seek(0, 0);
    decoder.OpenFile(fixtures::Mp4H264Aac().string(), "bogus");
    // The handler refers to the local list and to this test's decoder, so it has to be removed
    // before they go away.
    logger.OnLog = nullptr;
    logger.SetLogLevel(llInfo);

    EXPECT_TRUE(has(llWarning, "file not loaded."));
    EXPECT_TRUE(has(llError, "/no/such/file.mp4: No such file or directory"));
    EXPECT_TRUE(has(llError, "no video stream."));
    EXPECT_TRUE(has(llDebug, "pkt.st_idx=0, dts="));
    EXPECT_TRUE(has(llDebug, "decode PTS: 0.000"));
    EXPECT_TRUE(has(llInfo, "stream eof reached."));
    EXPECT_TRUE(has(llDebug, "current position "));
    EXPECT_TRUE(has(llDebug, "seek to position "));
    EXPECT_FALSE(has(llError, "Unknown input format")) << "kept in LastError only";
    EXPECT_EQ(decoder.LastError(), "Unknown input format: bogus");
}

// A loopback server that accepts connections and never says anything.
class SilentServer : public fixtures::LoopbackServer {
public:
    std::string Url() const { return "tcp://127.0.0.1:" + std::to_string(Port()); }
};

// A loopback server that sends one file to the first connection and closes.
class FileServer : public fixtures::LoopbackServer {
public:
    // The bytes are handed over while the server is being built, so the address can be given to
    // the decoder at once.
    explicit FileServer(std::string bytes) { SendOnce(std::move(bytes)); }
    std::string Url() const { return "tcp://127.0.0.1:" + std::to_string(Port()); }
};

TEST_F(DecoderTest, StreamAddressHasNoFileSize) {
    FileServer server(ReadAll(fixtures::Mp3Audio()));
    decoder.IOTimeout = 10000;
    ASSERT_TRUE(decoder.OpenFile(server.Url())) << decoder.LastError();
    // The address is plain TCP, which tells no length. An open source of unknown size gives 0,
    // while a decoder without a file gives -1.
    EXPECT_EQ(decoder.FileSize(), 0);
    EXPECT_EQ(decoder.AudioStreamCount(), 1);
    const std::vector<std::string> lines = Lines(decoder.DescribeFile());
    EXPECT_EQ(lines[0], "File Name: " + server.Url());
    // The size line is still there and still the fourth, so a reader of the text finds the fields
    // of a stream address in the same places as those of a file.
    EXPECT_EQ(FindLine(lines, "File Size: 0 Byte"), 3);
    decoder.CloseFile();
}

// Opening blocks while the server keeps silent, and there are two ways out: the time limit and
// Stop. The two leave different messages, so a caller can tell a dead address from a cancelled
// one.
TEST_F(DecoderTest, SilentStreamAddressTimesOutOrStops) {
    SilentServer server;
    decoder.IOTimeout = 300;
    EXPECT_FALSE(decoder.OpenFile(server.Url()));
    EXPECT_EQ(decoder.LastError(), server.Url() + ": Connection timed out");
    EXPECT_EQ(decoder.StreamCount(), -1);

    // Without a time limit, a stop request from another thread ends the wait.
    decoder.IOTimeout = 0;
    // The thread has to be started first, since OpenFile does not return by itself here. The pause
    // lets the open get into its wait before Stop arrives.
    std::thread stopper([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        decoder.Stop();
    });
    // This must stay an EXPECT: an ASSERT would leave the test before the join, and destroying a
    // thread that was not joined ends the process.
    EXPECT_FALSE(decoder.OpenFile(server.Url()));
    stopper.join();
    EXPECT_EQ(decoder.LastError(), server.Url() + ": Immediate exit requested");
}

// Lets the decoder describe a context that someone else opened. Reading facts works, but decoding
// or seeking would move the owner's read position, so these two throw instead of returning false.
TEST_F(DecoderTest, AttachedContextIsReadOnlyAndNotOwned) {
    const fs::path file = fixtures::Mp4H264Aac();
    AVFormatContext* context = nullptr;
    ASSERT_GE(ff::avformat_open_input(&context, file.c_str(), nullptr, nullptr), 0);
    // Takes over the context at once, so it is closed on each way out of the test, including a
    // failed ASSERT.
    InputFormatPtr owner(context);
    ASSERT_GE(ff::avformat_find_stream_info(context, nullptr), 0);

    decoder.AttachContext(context);
    EXPECT_FALSE(decoder.OwnsContext());
    EXPECT_EQ(decoder.StreamCount(), 2);
    EXPECT_EQ(decoder.VideoStreamCount(), 1);
    EXPECT_EQ(decoder.FileSize(), static_cast<int64_t>(fs::file_size(file)));
    EXPECT_EQ(Lines(decoder.DescribeFile())[0], "File Name: " + file.string());
    EXPECT_THROW(decoder.DecodeVideoFrame(), FFmpegException);
    EXPECT_THROW(decoder.Seek(0, 0), FFmpegException);
    EXPECT_EQ(decoder.LastError(), "file cannot be seeked, handle is readonly.");
    decoder.AttachContext(context); // the same context again: nothing changes
    EXPECT_EQ(decoder.StreamCount(), 2);
    // Detaching comes before the owner goes out of scope: the decoder belongs to the fixture and
    // lives longer than this function, so it would otherwise be left with a pointer to a closed
    // context.
    decoder.AttachContext(nullptr);
    EXPECT_EQ(decoder.StreamCount(), -1);
    EXPECT_EQ(decoder.Context(), nullptr);
    // The context is still the owner's to read and close.
    EXPECT_EQ(context->nb_streams, 2u);
}

} // namespace
