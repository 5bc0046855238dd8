// Subtitles through the builder and the real engine: text tracks kept as
// soft subtitles in the codec each container holds (the first cue decoded
// again with the ffmpeg tool, its time moved by a clip), a track burnt into
// the picture (text through the subtitles filter, DVD bitmaps drawn by the
// engine: the pixels of the cue's area change during the cue only), the
// subtitle files beside a video, and the job's choice through the session
// and the saved queue.
#include "batch/job_queue.h"
#include "batch/job_session.h"
#include "batch/subtitle_choice.h"
#include "engine/ff_subtitles.h"
#include "profiles/subtitle_tracks.h"
#include "tests/batch/source_convert.h"
#include "tests/common/fixtures.h"
#include "tests/common/subtitle_movie.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <tuple>

namespace fs = std::filesystem;

namespace {

const char* const Mkv = "MKV Video - Matroska (same size as source)";
const char* const Mp4 = "MP4 Video - H.264 (same size as source)";
const char* const WebM = "WebM Video - VP9 + Opus (same size as source)";

fs::path Cues() {
    return fixtures::WriteText("subtitle_cues.srt",
                               "1\n00:00:00,500 --> 00:00:01,500\nHello first cue\n\n"
                               "2\n00:00:02,000 --> 00:00:03,500\nSecond cue here\n");
}

// 4 s of 320x240 pictures and a tone, with the cues in `codec` ("srt", "ass", "mov_text").
fs::path Subtitled(const std::string& name, const std::string& codec) {
    return fixtures::Media(name,
                           "-f lavfi -i testsrc=size=320x240:rate=25:duration=4 "
                           "-f lavfi -i sine=frequency=440:duration=4 -i " +
                               fixtures::Quote(Cues().string()) +
                               " -map 0 -map 1 -map 2 -c:v libx264 -preset ultrafast -pix_fmt yuv420p "
                               "-c:a aac -c:s " +
                               codec + " -metadata:s:s:0 language=eng");
}
fs::path Plain() {
    return fixtures::Media("subtitle_plain.mkv",
                           "-f lavfi -i testsrc=size=320x240:rate=25:duration=4 "
                           "-c:v libx264 -preset ultrafast -pix_fmt yuv420p");
}

struct TCue {
    double Start = -1, End = -1;
    std::string Text;
};

double SrtSeconds(const std::string& t) {
    return std::stoi(t.substr(0, 2)) * 3600 + std::stoi(t.substr(3, 2)) * 60 + std::stoi(t.substr(6, 2)) +
           std::stoi(t.substr(9, 3)) / 1000.0;
}

// The cues of subtitle stream `stream` as the ffmpeg tool decodes them.
std::vector<TCue> CuesOf(const fs::path& file, int stream = 0) {
    std::istringstream lines(fixtures::Capture("ffmpeg -v error -i " + fixtures::Quote(file.string()) +
                                               " -map 0:s:" + std::to_string(stream) + " -f srt -"));
    std::vector<TCue> cues;
    for (std::string line; std::getline(lines, line);) {
        const size_t arrow = line.find(" --> ");
        if (arrow == std::string::npos) continue;
        TCue cue{SrtSeconds(line.substr(0, 12)), SrtSeconds(line.substr(arrow + 5, 12)), {}};
        std::getline(lines, cue.Text);
        cues.push_back(cue);
    }
    return cues;
}

// One picture at `seconds` as 8-bit grey values.
std::string Grey(const fs::path& file, double seconds) {
    return fixtures::Capture("ffmpeg -v error -ss " + std::to_string(seconds) + " -i " +
                             fixtures::Quote(file.string()) + " -frames:v 1 -f rawvideo -pix_fmt gray -");
}

struct TArea {
    int Left, Top, Right, Bottom;
};
// Pixels of the area (in a 320 pixels wide picture) that differ by more than a quarter of the range.
int Changed(const std::string& a, const std::string& b, TArea area) {
    if (a.size() != b.size() || a.size() != 320u * 240u) return -1;
    int count = 0;
    for (int y = area.Top; y < area.Bottom; ++y)
        for (int x = area.Left; x < area.Right; ++x)
            count += std::abs(int(uint8_t(a[y * 320 + x])) - int(uint8_t(b[y * 320 + x]))) > 64;
    return count;
}

void Choose(TTree& job, int32_t choice) { job.Subtitles = choice; }

} // namespace

TEST(SourceSubtitles, KeptTracksHaveTheContainersCodecAndTheirCues) {
    fixtures::TempDir dir;
    struct TCase {
        const char* name;
        fs::path source;
        const char* profile;
        const char* codec;
        bool clip; // from 1 s to 3.5 s: the cues move 1 s earlier, the first is cut at the start
    } cases[] = {
        {"SubRip in MKV", Subtitled("subtitle_srt.mkv", "srt"), Mkv, "subrip", false},
        {"ASS in MKV", Subtitled("subtitle_ass.mkv", "ass"), Mkv, "ass", false},
        {"mov_text into MKV", Subtitled("subtitle_mov_text.mp4", "mov_text"), Mkv, "subrip", false},
        {"SubRip into MP4", Subtitled("subtitle_srt.mkv", "srt"), Mp4, "mov_text", false},
        {"SubRip into WebM", Subtitled("subtitle_srt.mkv", "srt"), WebM, "webvtt", false},
        {"a clip of MP4", Subtitled("subtitle_mov_text.mp4", "mov_text"), Mkv, "subrip", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TConverted result = Convert(c.source, c.profile, dir.path(), [&](TTree& job) {
            Choose(job, SubtitlesKeep);
            if (c.clip) job.HasClip = true, job.ClipStart = 1000000, job.ClipEnd = 3500000;
        });
        ASSERT_TRUE(result.Finished) << result.Error;
        const fs::path out = result.Options.FileName;
        EXPECT_EQ(fixtures::Probe(out, "stream=codec_name", "s"), c.codec);
        EXPECT_EQ(fixtures::Probe(out, "stream_tags=language", "s"), "eng");
        const std::vector<TCue> cues = CuesOf(out);
        ASSERT_EQ(cues.size(), 2u);
        const double shift = c.clip ? 1.0 : 0.0;
        // Within a picture's time of where the source shows them.
        EXPECT_NEAR(cues[0].Start, c.clip ? 0.0 : 0.5, 0.05);
        EXPECT_NEAR(cues[0].End, 1.5 - shift, 0.05);
        EXPECT_NEAR(cues[1].Start, 2.0 - shift, 0.05);
        EXPECT_EQ(cues[0].Text, "Hello first cue");
        EXPECT_EQ(cues[1].Text, "Second cue here");
        fs::remove(out);
    }
    // As designed, without a choice the subtitles are dropped.
    const TConverted dropped = Convert(Subtitled("subtitle_srt.mkv", "srt"), Mkv, dir.path());
    ASSERT_TRUE(dropped.Finished) << dropped.Error;
    EXPECT_EQ(fixtures::Probe(dropped.Options.FileName, "stream=codec_name", "s"), "");
}

TEST(SourceSubtitles, BurntTrackChangesThePixelsOfItsCueWhileItIsShown) {
    fixtures::LoadFFmpeg();
    ASSERT_TRUE(TextSubtitleBurnAvailable()) << "Debian's FFmpeg has the subtitles filter";
    fixtures::TempDir dir;
    // A film with a DVD subtitle: a white box at 40,40 (80x40) from 0.6 s to 1.2 s.
    const fs::path dark = fixtures::Media("subtitle_dark.mkv",
                                          "-f lavfi -i color=c=0x303030:size=320x240:rate=25:duration=3 "
                                          "-c:v libx264 -preset ultrafast -g 10 -pix_fmt yuv420p");
    const fs::path dvd = dir / "dvd.mkv";
    std::string error;
    ASSERT_TRUE(fixtures::WriteBitmapSubtitleMovie(dark, dvd, {{0.6, 1.2, 40, 40, 80, 40, 0xFFFFFF}}, error)) << error;
    // A film with a subtitle file beside it.
    const fs::path film = dir / "film.mkv";
    fs::copy_file(Plain(), film);
    fs::copy_file(Cues(), dir / "film.en.srt");

    const TArea bottom{20, 180, 300, 240}, top{0, 0, 320, 120};
    struct TCase {
        const char* name;
        fs::path source;
        double during, after; // seconds
        TArea cue, away;
    } cases[] = {
        {"SubRip through the subtitles filter", Subtitled("subtitle_srt.mkv", "srt"), 1.0, 1.8, bottom, top},
        {"a subtitle file beside the film", film, 1.0, 1.8, bottom, top},
        {"DVD bitmaps", dvd, 0.9, 1.8, {40, 40, 120, 80}, {160, 120, 320, 240}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TConverted plain = Convert(c.source, Mp4, dir.path());
        const TConverted burnt = Convert(c.source, Mp4, dir.path(), [](TTree& job) { Choose(job, 1); });
        ASSERT_TRUE(plain.Finished) << plain.Error;
        ASSERT_TRUE(burnt.Finished) << burnt.Error;
        EXPECT_EQ(fixtures::Probe(burnt.Options.FileName, "stream=codec_name", "s"), "") << "burnt, not kept";
        const std::string withCue = Grey(burnt.Options.FileName, c.during);
        const std::string withoutCue = Grey(plain.Options.FileName, c.during);
        EXPECT_GT(Changed(withCue, withoutCue, c.cue), 150);
        EXPECT_LT(Changed(withCue, withoutCue, c.away), 10);
        EXPECT_LT(Changed(Grey(burnt.Options.FileName, c.after), Grey(plain.Options.FileName, c.after), c.cue), 10);
        fs::remove(plain.Options.FileName);
        fs::remove(burnt.Options.FileName);
    }
}

TEST(SourceSubtitles, BitmapCuesLieWhereTheSourcePictureWent) {
    fixtures::LoadFFmpeg();
    struct TCase {
        int width, height, sarNum, sarDen;
        double aspect;
        TBitmapSubtitleOverlay::TPlace place;
    } cases[] = {
        {640, 480, 1, 1, 16.0 / 9, {0, 60, 640, 360}}, // bars above and below
        {640, 360, 1, 1, 4.0 / 3, {80, 0, 480, 360}},  // bars at the sides
        {720, 576, 16, 15, 4.0 / 3, {0, 0, 720, 576}}, // the same shape in wide pixels
        {320, 240, 0, 1, 0.0, {0, 0, 320, 240}},       // shape unknown: the whole picture
    };
    FramePtr frame = MakeFrame();
    for (const TCase& c : cases) {
        frame->width = c.width, frame->height = c.height, frame->sample_aspect_ratio = {c.sarNum, c.sarDen};
        const TBitmapSubtitleOverlay::TPlace place = TBitmapSubtitleOverlay::CanvasPlace(frame.get(), c.aspect);
        EXPECT_EQ(std::tie(place.X, place.Y, place.Width, place.Height),
                  std::tie(c.place.X, c.place.Y, c.place.Width, c.place.Height))
            << c.width << "x" << c.height;
    }
}

TEST(SourceSubtitles, FilesBesideAVideoAreItsTracks) {
    fixtures::LoadFFmpeg();
    fixtures::TempDir dir;
    const fs::path film = dir / "movie.mkv";
    fs::copy_file(Plain(), film);
    for (const char* name :
         {"movie.en.srt", "movie.ass", "movie.de.vtt", "movie.en.forced.srt", "other.srt", "movie.txt", "movies.srt"})
        fs::copy_file(Cues(), dir / name);
    const std::vector<TSubtitleTrack> beside = SubtitleFilesBeside(film.string());
    ASSERT_EQ(beside.size(), 3u);
    const TSubtitleTrack expected[] = {{(dir / "movie.ass").string(), 0, "ass", "", false},
                                       {(dir / "movie.de.vtt").string(), 0, "webvtt", "de", false},
                                       {(dir / "movie.en.srt").string(), 0, "subrip", "en", false}};
    for (size_t i = 0; i < beside.size(); ++i) EXPECT_EQ(beside[i], expected[i]) << beside[i].File;

    // The probe offers them after the file's own; kept, each becomes a track with its language.
    fs::remove(dir / "movie.ass");
    fs::remove(dir / "movie.de.vtt");
    const TConverted kept = Convert(film, Mkv, dir.path(), [](TTree& job) { Choose(job, SubtitlesKeep); });
    ASSERT_TRUE(kept.Finished) << kept.Error;
    EXPECT_EQ(ParseSubtitleTracks(kept.Job.SubtitleTracks), std::vector<TSubtitleTrack>{expected[2]});
    EXPECT_EQ(fixtures::Probe(kept.Options.FileName, "stream_tags=language", "s"), "en");
    const std::vector<TCue> cues = CuesOf(kept.Options.FileName);
    ASSERT_FALSE(cues.empty());
    EXPECT_EQ(cues[0].Text, "Hello first cue");
}

TEST(SourceSubtitles, TheSessionTakesOnlyChoicesTheJobCanHaveAndTheQueueKeepsThem) {
    fixtures::LoadFFmpeg();
    TJobSession session;
    TProbedFile file;
    file.Path = "/films/movie.mkv";
    file.HasVideo = true;
    file.SubtitleTracks = SubtitleTracksText({{"", 2, "subrip", "eng", false},
                                              {"", 3, "dvd_subtitle", "fre", true},
                                              {"/films/movie | cut.en.srt", 0, "subrip", "en", false}});
    TJobNode* job = session.AddProbedFile(file);
    TProbedFile bitmapsOnly = file;
    bitmapsOnly.SubtitleTracks = SubtitleTracksText({{"", 3, "dvd_subtitle", "fre", true}});
    TJobNode* dvd = session.AddProbedFile(bitmapsOnly);
    struct TCase {
        TJobNode* job;
        int32_t choice;
        bool taken;
    } cases[] = {
        {job, SubtitlesKeep, true},
        {job, 3, true},
        {job, 2, true},
        {job, 4, false},
        {job, SubtitlesNone, true},
        {dvd, 1, true},
        {dvd, SubtitlesKeep, false},
        {dvd, 2, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(SubtitleChoiceText(c.choice));
        const int32_t before = c.job->Data.Subtitles;
        std::string refusal;
        EXPECT_EQ(session.SetSubtitles(c.job, c.choice, &refusal), c.taken) << refusal;
        EXPECT_EQ(c.job->Data.Subtitles, c.taken ? c.choice : before);
        EXPECT_EQ(refusal.empty(), c.taken);
    }
    // The task burns the file beside the film, the bitmap track of the source.
    session.SetSubtitles(job, 3);
    EXPECT_EQ(PlanSubtitles(job->Data, ".mp4", false).Burn, "0:/films/movie | cut.en.srt");
    EXPECT_EQ(PlanSubtitles(dvd->Data, ".mp4", false).Burn, "3:/films/movie.mkv");
    EXPECT_TRUE(PlanSubtitles(dvd->Data, ".mp4", true).Burn.empty()) << "the merge pass copies its parts";

    // Through the saved queue the choice and the tracks come back; a job saved before either reads as None.
    TJobList read;
    TQueueState state;
    std::string error;
    ASSERT_TRUE(ParseQueue(SerializeQueue(session.Jobs(), {}), read, state, error)) << error;
    ASSERT_EQ(read.Count(), 2);
    EXPECT_EQ(read.Job(0)->Data.Subtitles, 3);
    EXPECT_EQ(ParseSubtitleTracks(read.Job(0)->Data.SubtitleTracks), ParseSubtitleTracks(file.SubtitleTracks));
    session.SetSubtitles(job, SubtitlesNone);
    session.SetSubtitles(dvd, SubtitlesNone);
    const QByteArray old = SerializeQueue(session.Jobs(), {});
    ASSERT_EQ(old.indexOf("\"Subtitles\""), -1);
    TJobList oldRead;
    ASSERT_TRUE(ParseQueue(old, oldRead, state, error)) << error;
    EXPECT_EQ(oldRead.Job(0)->Data.Subtitles, SubtitlesNone);

    // Preferences' default goes to the new jobs that can take it.
    session.SetDefaultSubtitles(SubtitlesKeep);
    EXPECT_EQ(session.AddProbedFile(file)->Data.Subtitles, SubtitlesKeep);
    EXPECT_EQ(session.AddProbedFile(bitmapsOnly)->Data.Subtitles, SubtitlesNone);
}

TEST(SourceSubtitles, ContainersThatKeepSubtitles) {
    struct TCase {
        const char* ext;
        bool keeps;
        const char* codec;
    } cases[] = {{".mkv", true, ""},  {".MP4", true, "mov_text"}, {".mov", true, "mov_text"}, {".webm", true, "webvtt"},
                 {".avi", false, ""}, {".mp3", false, ""},        {".flv", false, ""}};
    for (const TCase& c : cases) {
        std::string codec = "?";
        EXPECT_EQ(ContainerKeepsSubtitles(c.ext, codec), c.keeps) << c.ext;
        EXPECT_EQ(codec, c.codec) << c.ext;
    }
    // Keep in a container without them: dropped, and the user is told.
    TTree job;
    job.Subtitles = SubtitlesKeep;
    job.SubtitleTracks = SubtitleTracksText({{"", 2, "subrip", "eng", false}});
    const TSubtitlePlan plan = PlanSubtitles(job, ".avi", false);
    EXPECT_FALSE(plan.Keep);
    EXPECT_EQ(plan.Note, "the .avi container holds no soft subtitles: they are dropped");
}
