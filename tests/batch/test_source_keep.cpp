// What a conversion keeps of its source and how it treats the sound, through
// the real engine: the title and other tags, the creation date, chapters and
// a song's cover (checked with ffprobe); sound brought to a loudness target
// (measured in the task's first pass, normalised in the conversion), each
// output measured again with the ffmpeg tool's ebur128 filter.
#include "tests/batch/source_convert.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

struct TLoudness {
    double Integrated = 0; // LUFS
    double TruePeak = 0;   // dBTP
};

// The ffmpeg tool's R128 summary of a file's sound.
TLoudness Measure(const fs::path& file) {
    const std::string summary = fixtures::Capture("ffmpeg -hide_banner -nostats -i " + fixtures::Quote(file.string()) +
                                                  " -map 0:a:0 -af ebur128=peak=true -f null - 2>&1");
    TLoudness result{-99, 99};
    std::istringstream lines(
        summary.substr(summary.rfind("Summary:") == std::string::npos ? 0 : summary.rfind("Summary:")));
    for (std::string line; std::getline(lines, line);) {
        const auto value = [&](const char* label) {
            const size_t at = line.find(label);
            return at == std::string::npos ? std::string() : line.substr(at + std::char_traits<char>::length(label));
        };
        if (const std::string v = value("I:"); !v.empty()) result.Integrated = std::strtod(v.c_str(), nullptr);
        if (const std::string v = value("Peak:"); !v.empty()) result.TruePeak = std::strtod(v.c_str(), nullptr);
    }
    return result;
}

// A quiet tone (about -51 LUFS) and a loud one (about -5 LUFS, peaks near
// full scale), as a song and under pictures.
fs::path QuietSong() {
    return fixtures::Media("loudness_quiet.wav",
                           "-f lavfi -i sine=frequency=1000:duration=8:sample_rate=44100 "
                           "-af volume=-30dB -ac 2 -c:a pcm_s16le");
}
fs::path LoudFilm() {
    return fixtures::Media("loudness_loud.mp4",
                           "-f lavfi -i testsrc=size=160x120:rate=25:duration=8 "
                           "-f lavfi -i sine=frequency=440:duration=8:sample_rate=48000 "
                           "-af volume=17dB -ac 2 -c:v libx264 -preset ultrafast "
                           "-pix_fmt yuv420p -c:a aac -b:a 192k -shortest");
}

TEST(SourceLoudness, OutputsReachTheTargetUnderTheTruePeakCeiling) {
    struct TCase {
        const char* name;
        fs::path source;
        const char* profile;
        double target;
    };
    const TCase cases[] = {
        {"quiet song for phones and the web", QuietSong(), "MP3 - MPEG Layer-3 Audio", -16},
        {"quiet song for broadcast", QuietSong(), "M4A - MPEG-4 Audio", -23},
        {"loud film for phones and the web", LoudFilm(), "MP4 Video - H.264 (same size as source)", -16},
        {"loud film for broadcast", LoudFilm(), "MKV Video - Matroska (same size as source)", -23},
    };
    const TLoudness quiet = Measure(QuietSong()), loud = Measure(LoudFilm());
    ASSERT_LT(quiet.Integrated, -45) << "the quiet source";
    ASSERT_GT(loud.Integrated, -8) << "the loud source";
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::TempDir dir;
        const TConverted done = Convert(c.source, c.profile, dir.path(), [&](TTree& job) { job.Loudness = c.target; });
        ASSERT_TRUE(done.Finished) << done.Error;
        const TLoudness out = Measure(done.Options.FileName);
        EXPECT_NEAR(out.Integrated, c.target, 1.0);
        EXPECT_LE(out.TruePeak, -1.0);
        // The sound lasts as long as before: nothing held back by the filters is lost.
        EXPECT_NEAR(fixtures::ProbeDuration(done.Options.FileName), 8.0, 0.15);
    }
}

// Without the choice the sound keeps its loudness; a silent track has none
// to normalise and converts as it is.
TEST(SourceLoudness, WithoutTheChoiceOrSoundTheLoudnessStays) {
    fixtures::TempDir dir;
    const TConverted plain = Convert(QuietSong(), "MP3 - MPEG Layer-3 Audio", dir.path());
    ASSERT_TRUE(plain.Finished) << plain.Error;
    EXPECT_NEAR(Measure(plain.Options.FileName).Integrated, Measure(QuietSong()).Integrated, 1.0);

    const fs::path silent = fixtures::Media("loudness_silent.wav", "-f lavfi -i anullsrc=r=44100:cl=stereo -t 3");
    const TConverted quiet =
        Convert(silent, "MP3 - MPEG Layer-3 Audio", dir.path(), [](TTree& job) { job.Loudness = -16; });
    ASSERT_TRUE(quiet.Finished) << quiet.Error;
    EXPECT_NEAR(fixtures::ProbeDuration(quiet.Options.FileName), 3.0, 0.15);
}

// A film with tags, a creation date and two chapters; a song with a cover
// and a title.
fs::path TaggedFilm() {
    return fixtures::Media("keep_tagged.mkv", "-i " + fixtures::Quote(fixtures::MkvWithMetadata().string()) +
                                                  " -map 0 -c copy -metadata creation_time=2024-05-01T10:20:30Z");
}
fs::path TitledSong(const std::string& ext) {
    return fixtures::Media("keep_song." + ext, "-i " + fixtures::Quote(fixtures::SongWithCover(ext).string()) +
                                                   " -map 0 -c copy -metadata title=Song -metadata artist=Singer");
}

TEST(SourceKeep, TagsDateAndChaptersStayWithTheFilm) {
    for (const char* profile : {"MP4 Video - H.264 (same size as source)", "MKV Video - Matroska (same size as source)",
                                "MP3 - MPEG Layer-3 Audio"}) {
        SCOPED_TRACE(profile);
        fixtures::TempDir dir;
        const TConverted done = Convert(TaggedFilm(), profile, dir.path());
        ASSERT_TRUE(done.Finished) << done.Error;
        const fs::path& out = done.Options.FileName;
        EXPECT_EQ(fixtures::Probe(out, "format_tags=title"), "Movaro test");
        EXPECT_EQ(fixtures::Probe(out, "format_tags=artist"), "Test Artist");
        EXPECT_EQ(fixtures::Probe(out, "format_tags=creation_time").substr(0, 19), "2024-05-01T10:20:30");
        EXPECT_EQ(fixtures::Probe(out, "chapter=start_time:chapter_tags=title"), "0.000000\nOpening\n1.000000\nEnding");
    }
}

TEST(SourceKeep, ASongKeepsItsCoverWhereTheFileHoldsOne) {
    struct TCase {
        const char* source;
        const char* profile;
        bool cover;
    };
    const TCase cases[] = {
        {"mp3", "MP3 - MPEG Layer-3 Audio", true},          {"m4a", "M4A - MPEG-4 Audio", true},
        {"flac", "FLAC - Free Lossless Audio Codec", true}, {"mp3", "MKA - Matroska Audio", true},
        {"flac", "MP3 - MPEG Layer-3 Audio", true},         {"mp3", "WAV - Waveform Audio", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " to " + c.profile);
        fixtures::TempDir dir;
        const TConverted done = Convert(TitledSong(c.source), c.profile, dir.path());
        ASSERT_TRUE(done.Finished) << done.Error;
        const fs::path& out = done.Options.FileName;
        EXPECT_EQ(fixtures::Probe(out, "stream=codec_type,width,height:stream_disposition=attached_pic", "v"),
                  c.cover ? "video\n640\n640\n1" : "");
        EXPECT_EQ(fixtures::Probe(out, "stream=codec_type", "a"), "audio");
        EXPECT_NEAR(fixtures::ProbeDuration(out), 3.0, 0.1);
        if (c.cover) EXPECT_EQ(fixtures::Probe(out, "format_tags=title"), "Song");
    }
}

} // namespace
