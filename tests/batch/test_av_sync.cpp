// Sound and pictures stay in step: a source whose sound starts half a
// second after its pictures, with a white picture and a beep together at
// 1, 2 and 3 s, converted by one profile of every family (container and
// codecs) and from the containers people bring; each output is played back
// by the ffmpeg tool's decoders, as a player would, and every beep must
// still come with its flash, within 20 ms of the source's own offset.
#include "tests/batch/source_convert.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <tuple>

namespace fs = std::filesystem;

namespace {

// One source: pictures from 0 s, sound from 0.5 s, events at 1, 2 and 3 s.
fs::path FlashAndBeep(const std::string& name, const std::string& codecs, int sampleRate = 44100) {
    const std::string rate = std::to_string(sampleRate);
    return fixtures::Media(name,
                           "-f lavfi -i \"color=black:size=160x120:rate=25:duration=4,"
                           "drawbox=color=white:t=fill:enable='eq(mod(n,25),0)*gte(n,25)'\" "
                           "-itsoffset 0.5 -f lavfi -i \"aevalsrc='if(lt(mod(t+0.5,1),0.05),"
                           "0.5*sin(2*PI*1000*t),0)':s=" +
                               rate + ":d=3.5\" " + codecs);
}

void ExpectInStep(const fs::path& source, const fs::path& output) {
    const std::vector<double> expected = FlashAfterBeep(source, 3);
    ASSERT_EQ(expected.size(), 3u) << "the source's events";
    const std::vector<double> found = FlashAfterBeep(output, 3);
    ASSERT_EQ(found.size(), 3u) << "three flashes and three beeps in " << output;
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(found[i], expected[i], 0.020)
            << "event at " << i + 1 << " s: the picture comes " << found[i] - expected[i] << " s after the sound";
}

TEST(AvSync, EveryProfileFamilyKeepsTheSoundsOffset) {
    const fs::path source = FlashAndBeep("sync_source.mp4", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac");
    // The first video profile of each output container and codec pair.
    std::set<std::tuple<std::string, std::string, std::string, std::string>> families;
    for (int index = 0; index < Catalog().Count(); ++index) {
        const TFormat& profile = Catalog()[index];
        if (profile.Width == 0) continue;
        if (!families.emplace(profile.Extension, profile.ProfileCode, profile.VideoEncoder, profile.AudioEncoder)
                 .second)
            continue;
        SCOPED_TRACE(profile.Name);
        fixtures::TempDir dir;
        const TConverted done = Convert(source, profile.Name, dir.path());
        ASSERT_TRUE(done.Finished) << done.Error;
        ExpectInStep(source, done.Options.FileName);
    }
}

TEST(AvSync, SourcesOfEveryContainerKeepTheirOffsetWithTheDefaultProfile) {
    struct TCase {
        const char* name;
        const char* codecs;
        int sampleRate;
    };
    const TCase cases[] = {
        {"sync_source.wmv", "-c:v wmv2 -c:a wmav2", 44100},
        {"sync_source.ts", "-c:v mpeg2video -c:a ac3", 48000},
        {"sync_source.flv", "-c:v flv -c:a libmp3lame", 44100},
        {"sync_source.mkv", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a libvorbis", 48000},
    };
    const std::string profile = Catalog()[DefaultProfileIndex(Catalog(), -1)].Name;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path source = FlashAndBeep(c.name, c.codecs, c.sampleRate);
        fixtures::TempDir dir;
        const TConverted done = Convert(source, profile, dir.path());
        ASSERT_TRUE(done.Finished) << done.Error;
        ExpectInStep(source, done.Options.FileName);
    }
}

} // namespace
