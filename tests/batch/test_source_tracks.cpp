// Sound tracks and channels through the real engine: the chosen track of a
// source with two (found by its tone and its language tag), all tracks into
// MKV and MP4, the designed track when nothing is chosen, and surround sound
// kept in six channels or mixed down into stereo and mono with the standard
// levels (each output channel decoded with the ffmpeg tool and measured
// tone by tone).
#include "batch/sound_tracks.h"
#include "tests/batch/source_convert.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int MeasureRate = 48000;

// Surround sound with a tone of its own in every channel (each at 1/8 of
// full scale), under a picture, losslessly (FLAC) in Matroska.
struct TSurround {
    const char* Layout;                // the ffmpeg tool's name
    std::vector<const char*> Channels; // in the layout's order
    std::vector<int> Tones;            // Hz, one per channel
};
const TSurround FiveOne{"5.1(side)", {"FL", "FR", "FC", "LFE", "SL", "SR"}, {200, 300, 400, 50, 500, 600}};
const TSurround SevenOne{
    "7.1", {"FL", "FR", "FC", "LFE", "BL", "BR", "SL", "SR"}, {200, 300, 400, 50, 500, 600, 700, 800}};

fs::path SurroundSource(const TSurround& s) {
    std::string inputs, pads, map;
    for (size_t i = 0; i < s.Tones.size(); ++i) {
        inputs += "-f lavfi -i sine=frequency=" + std::to_string(s.Tones[i]) + ":duration=2:sample_rate=48000 ";
        pads += "[" + std::to_string(i + 1) + "]";
        map += (i ? "|" : "") + std::to_string(i) + ".0-" + s.Channels[i];
    }
    return fixtures::Media(std::string("tracks_") + (s.Tones.size() == 6 ? "51" : "71") + ".mkv",
                           "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 " + inputs + "-filter_complex \"" +
                               pads + "join=inputs=" + std::to_string(s.Tones.size()) + ":channel_layout=" + s.Layout +
                               ":map=" + map + "[a]\" -map 0:v -map \"[a]\" -c:v libx264 -preset ultrafast " +
                               "-pix_fmt yuv420p -c:a flac");
}

// The amplitude of one frequency in a run of samples (a single DFT bin).
double ToneLevel(const std::vector<float>& samples, int hz) {
    double re = 0, im = 0;
    const double w = 2 * M_PI * hz / MeasureRate;
    for (size_t i = 0; i < samples.size(); ++i) {
        re += samples[i] * std::cos(w * static_cast<double>(i));
        im += samples[i] * std::sin(w * static_cast<double>(i));
    }
    return 2 * std::hypot(re, im) / static_cast<double>(samples.size());
}

// One second from the middle of a sound stream of the file, each channel's
// samples apart, decoded by the ffmpeg tool at the measuring rate.
std::vector<std::vector<float>> DecodeChannels(const fs::path& file, int stream, int channels) {
    fixtures::TempDir dir;
    const fs::path raw = dir / "sound.f32";
    fixtures::Run("ffmpeg -v error -y -i " + fixtures::Quote(file.string()) + " -map 0:a:" + std::to_string(stream) +
                  " -ss 0.5 -t 1 -ar " + std::to_string(MeasureRate) + " -f f32le -c:a pcm_f32le " +
                  fixtures::Quote(raw.string()));
    const std::string bytes = fixtures::ReadFile(raw);
    std::vector<float> all(bytes.size() / sizeof(float));
    if (!all.empty()) std::memcpy(all.data(), bytes.data(), all.size() * sizeof(float));
    std::vector<std::vector<float>> split(channels);
    for (size_t i = 0; i < all.size(); ++i) split[i % channels].push_back(all[i]);
    for (auto& c : split) c.resize(std::min<size_t>(c.size(), MeasureRate));
    return split;
}

// The sound streams of a file: their language tags and channel counts.
struct TStreamFacts {
    std::vector<std::string> Languages;
    std::vector<int> Channels;
};
TStreamFacts SoundStreams(const fs::path& file) {
    TStreamFacts facts;
    std::istringstream lines(fixtures::Probe(file, "stream=channels:stream_tags=language", "a"));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])))
            facts.Channels.push_back(std::stoi(line));
        else
            facts.Languages.push_back(line);
    }
    return facts;
}

const char* const MkvProfile = "MKV Video - Matroska (same size as source)";
const char* const Mp4Profile = "MP4 Video - H.264 (same size as source)";

} // namespace

TEST(SourceTracks, TheChosenTrackOrEveryTrackIsConverted) {
    struct TCase {
        const char* name;
        bool richerSecond;
        const char* profile;
        int32_t choice;
        std::vector<std::string> languages; // of the output's sound streams, in order
        std::vector<int> tones;             // the tone each of them plays
    };
    const TCase cases[] = {
        {"nothing chosen: the first of equal tracks", false, MkvProfile, AudioTrackDefault, {"eng"}, {440}},
        {"nothing chosen: the track with more channels", true, MkvProfile, AudioTrackDefault, {"fre"}, {1000}},
        {"the second track into MKV", false, MkvProfile, 2, {"ger"}, {1000}},
        {"the first track when the second is richer", true, Mp4Profile, 1, {"eng"}, {440}},
        {"the second track into MP4", false, Mp4Profile, 2, {"ger"}, {1000}},
        {"all tracks into MKV", false, MkvProfile, AudioTrackAll, {"eng", "ger"}, {440, 1000}},
        {"all tracks into MP4", true, Mp4Profile, AudioTrackAll, {"eng", "fre"}, {440, 1000}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::TempDir dir;
        const TConverted done = Convert(fixtures::TwoSoundTracks(c.richerSecond), c.profile, dir.path(),
                                        [&](TTree& job) { job.AudioTrack = c.choice; });
        ASSERT_TRUE(done.Finished) << done.Error;
        ASSERT_EQ(done.Job.SoundTracks.size(), 2u);
        if (c.choice == AudioTrackDefault)
            EXPECT_EQ(soundtracks::DesignedTrack(done.Job.SoundTracks), c.richerSecond ? 1 : 0)
                << "the panel names the track the engine takes";
        const TStreamFacts out = SoundStreams(done.Options.FileName);
        EXPECT_EQ(out.Languages, c.languages);
        ASSERT_EQ(out.Channels.size(), c.tones.size());
        for (size_t k = 0; k < c.tones.size(); ++k) {
            EXPECT_EQ(out.Channels[k], 2) << "each track with the profile's channels";
            const std::vector<float> left = DecodeChannels(done.Options.FileName, static_cast<int>(k), 2)[0];
            const int other = c.tones[k] == 440 ? 1000 : 440;
            EXPECT_GT(ToneLevel(left, c.tones[k]), 0.05) << "stream " << k << " plays " << c.tones[k] << " Hz";
            EXPECT_LT(ToneLevel(left, other), 0.005) << "stream " << k << " is not the other track";
        }
    }
}

TEST(SourceTracks, ATrackTheFileDoesNotHaveFailsTheTask) {
    fixtures::TempDir dir;
    const TConverted done =
        Convert(fixtures::TwoSoundTracks(false), MkvProfile, dir.path(), [](TTree& job) { job.AudioTrack = 3; });
    EXPECT_FALSE(done.Finished);
    EXPECT_NE(done.Error.find("Sound track 3 not found"), std::string::npos) << done.Error;
}

// Each output channel's level of each source tone (1/8 of full scale in its
// own channel): kept in six channels, or mixed down with the fronts at full
// level, the centre and the surrounds at -3 dB (0.0884) and no LFE; mono is
// both stereo sides at -3 dB. FLAC keeps the levels exact; AAC, the
// profiles' usual encoder, within its coding error.
TEST(SourceTracks, SurroundIsKeptOrMixedDownWithTheStandardLevels) {
    const double full = 0.125, minus3 = 0.125 * M_SQRT1_2, minus6 = 0.0625;
    struct TCase {
        const char* name;
        const TSurround* source;
        int channels;
        const char* encoder;
        double tolerance;
        // Per output channel: tone (Hz) -> level; tones not named are absent.
        std::vector<std::map<int, double>> expected;
    };
    const TCase cases[] = {
        {"5.1 kept in six channels",
         &FiveOne,
         6,
         "flac",
         0.002,
         {{{200, full}}, {{300, full}}, {{400, full}}, {{50, full}}, {{500, full}}, {{600, full}}}},
        {"5.1 kept in six channels of AAC",
         &FiveOne,
         6,
         "aac",
         0.02,
         {{{200, full}}, {{300, full}}, {{400, full}}, {{50, full}}, {{500, full}}, {{600, full}}}},
        {"5.1 into stereo",
         &FiveOne,
         2,
         "flac",
         0.002,
         {{{200, full}, {400, minus3}, {500, minus3}}, {{300, full}, {400, minus3}, {600, minus3}}}},
        {"5.1 into stereo AAC",
         &FiveOne,
         2,
         "aac",
         0.01,
         {{{200, full}, {400, minus3}, {500, minus3}}, {{300, full}, {400, minus3}, {600, minus3}}}},
        {"5.1 into mono",
         &FiveOne,
         1,
         "flac",
         0.002,
         {{{200, minus3}, {300, minus3}, {400, full}, {500, minus6}, {600, minus6}}}},
        {"7.1 into stereo",
         &SevenOne,
         2,
         "flac",
         0.002,
         {{{200, full}, {400, minus3}, {500, minus3}, {700, minus3}},
          {{300, full}, {400, minus3}, {600, minus3}, {800, minus3}}}},
        {"7.1 into mono",
         &SevenOne,
         1,
         "flac",
         0.002,
         {{{200, minus3}, {300, minus3}, {400, full}, {500, minus6}, {600, minus6}, {700, minus6}, {800, minus6}}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::TempDir dir;
        const TConverted done = Convert(SurroundSource(*c.source), MkvProfile, dir.path(), [&](TTree& job) {
            job.Channels = c.channels;
            job.AudioEncoder = c.encoder;
        });
        ASSERT_TRUE(done.Finished) << done.Error;
        ASSERT_EQ(SoundStreams(done.Options.FileName).Channels, std::vector<int>{c.channels});
        const auto decoded = DecodeChannels(done.Options.FileName, 0, c.channels);
        for (int ch = 0; ch < c.channels; ++ch)
            for (const int tone : c.source->Tones) {
                const auto it = c.expected[ch].find(tone);
                const double want = it == c.expected[ch].end() ? 0.0 : it->second;
                EXPECT_NEAR(ToneLevel(decoded[ch], tone), want, c.tolerance)
                    << "channel " << ch << ", the " << tone << " Hz tone";
            }
    }
}
