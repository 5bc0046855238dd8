#include "profiles/profile_lists.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

using Items = std::vector<std::string>;

TEST(ProfileLists, SplitsLikeThePanel) {
    struct Case {
        const char* text;
        Items items;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"320*240,640*480", {"320*240", "640*480"}},
        {"25 fps, 29.97 fps", {"25 fps", "29.97 fps"}},    // blanks before an item are skipped
        {"128 kbps ,192 kbps", {"128 kbps ", "192 kbps"}}, // trailing blanks stay in a plain item
        {"\t\r\n1 Channel Mono", {"1 Channel Mono"}},      // control characters count as blanks
        {"a,", {"a", ""}},                                 // a final comma adds one empty item
        {"a, ", {"a"}},                                    // ... only when it is the very last character
        {",a", {"", "a"}},
        {"a,,b", {"a", "", "b"}},
        {"\"Keep Original\",720*576", {"Keep Original", "720*576"}},
        {"\"a, b\" , c", {"a, b", "c"}},               // quoted commas; blanks after the quote skipped
        {"\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}}, // doubled quotes stand for one
        {"\"open", {"open"}},                          // an unclosed quote runs to the end
        {"\"a\"b,c", {"a", "b", "c"}},                 // text right after a quote starts a new item
        {"x264", {"x264"}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitProfileList(c.text), c.items) << "[" << c.text << "]";
}

TEST(ProfileLists, ItemTexts) {
    EXPECT_EQ(SizeItemText(640, 480), "640*480");
    EXPECT_EQ(SizeItemText(-1, -1), "-1*-1");
    EXPECT_EQ(VideoBitrateItemText(1500000), "1500 kbps");
    EXPECT_EQ(VideoBitrateItemText(1500999), "1500 kbps"); // integer division
    EXPECT_EQ(AudioBitrateItemText(128000), "128 kbps");
    EXPECT_EQ(AudioBitrateItemText(22050), "22.05 kbps");
    EXPECT_EQ(AudioBitrateItemText(1411200), "1411.2 kbps");
    EXPECT_EQ(FrameRateItemText(25), "25 fps");
    EXPECT_EQ(FrameRateItemText(29.97), "29.97 fps");
    EXPECT_EQ(FrameRateItemText(23976 / 1000.0), "23.976 fps");
    EXPECT_EQ(SampleRateItemText(44100), "44100 Hz");
    EXPECT_EQ(ChannelsItemText(1), "1 Channel Mono");
    EXPECT_EQ(ChannelsItemText(2), "2 Channels Stereo");
    EXPECT_EQ(ChannelsItemText(6), "6 Channels");
    EXPECT_EQ(ChannelsItemText(4), "4");
    EXPECT_EQ(CodecItemText(""), "Default");
    EXPECT_EQ(CodecItemText("x264"), "x264");
    EXPECT_EQ(ShortNumberText(4.0 / 3.0), "1.33333333333333");
}

} // namespace
