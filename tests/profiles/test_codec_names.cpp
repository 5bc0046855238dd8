/*
 * Checks how encoder names from a job become codec names for the encoder. A name is first
 * normalised, then looked up in the video or audio table; VideoEncoderFor and AudioEncoderFor do
 * both steps at once. An empty result stands for the default encoder.
 */
#include "profiles/codec_names.h"

#include <gtest/gtest.h>

namespace {

TEST(CodecNames, NormalisesJobNames) {
    EXPECT_EQ(NormalizeVideoEncoderName("Default"), "");
    EXPECT_EQ(NormalizeAudioEncoderName("Default"), "");
    EXPECT_EQ(NormalizeVideoEncoderName("default"), "default") << "only the exact panel text means the default";
    EXPECT_EQ(NormalizeVideoEncoderName("X264"), "x264");
    // The prefix goes whatever its case and however often it is repeated, so "hd hd mpeg4" on the
    // next line ends as "mpeg4".
    EXPECT_EQ(NormalizeVideoEncoderName("HD x264"), "x264");
    EXPECT_EQ(NormalizeVideoEncoderName("hd hd mpeg4"), "mpeg4");
    EXPECT_EQ(NormalizeAudioEncoderName("hd aac"), "hd aac") << "\"hd \" is a video-name prefix only";
    EXPECT_EQ(NormalizeAudioEncoderName("MP3"), "mp3");
}

// The divx and mpeg4 rows share a codec and differ by tag alone. Names such as libvpx-vp9 come
// back unchanged, and an empty name stays empty.
TEST(CodecNames, VideoTable) {
    struct Case {
        const char* name;
        TVideoCodecChoice choice;
    } cases[] = {
        {"divx", {"mpeg4", "DIVX", ""}},
        {"xvid", {"libxvid", "", ""}},
        {"wmv3", {"wmv2", "", ""}},
        {"x264", {"libx264", "", "libx264-default"}},
        {"h264", {"libx264", "", "libx264-default"}},
        {"mpeg4", {"mpeg4", "", ""}},
        {"libvpx-vp9", {"libvpx-vp9", "", ""}},
        {"", {"", "", ""}},
    };
    for (const Case& c : cases) {
        TVideoCodecChoice got = MapVideoEncoder(c.name);
        EXPECT_EQ(got.Codec, c.choice.Codec) << c.name;
        EXPECT_EQ(got.Tag, c.choice.Tag) << c.name;
        EXPECT_EQ(got.Preset, c.choice.Preset) << c.name;
    }
    EXPECT_EQ(VideoEncoderFor("Default"), "");
    // MapVideoEncoder is given lower-case names above; here the mixed-case name is normalised
    // first.
    EXPECT_EQ(VideoEncoderFor("XviD"), "libxvid");
}

TEST(CodecNames, AudioTable) {
    struct Case {
        const char* name;
        const char* codec;
    } cases[] = {{"aac", "aac"},  {"ac3", "ac3"},    {"flac", "flac"},           {"mp3", "libmp3lame"},
                 {"mp2a", "mp2"}, {"wma7", "wmav2"}, {"libvorbis", "libvorbis"}, {"pcm_s16le", "pcm_s16le"},
                 {"", ""}};
    for (const Case& c : cases) EXPECT_EQ(MapAudioEncoder(c.name), c.codec) << c.name;
    EXPECT_EQ(AudioEncoderFor("AAC"), "aac") << "no libfaac on this platform";
    EXPECT_EQ(AudioEncoderFor("Default"), "");
}

} // namespace
