#include "effects/clip_range.h"

#include <gtest/gtest.h>

using namespace clip;

TEST(ClipRange, TypedTimes) {
    struct Case {
        const char* text;
        int64_t time; // -1: invalid
    } cases[] = {
        {"1:2:3.5", 3723500000},
        {"00:01:02.500", 62500000},
        {"0 0 7", 7000000},
        {"0:0:0.0000004", 0},
        {"0:0:0.0000006", 1},
        {"2.5:0:0", 9000000000},
        {"", -1},
        {"1:2", -1},
        {"1:2:3:4", -1},
        {"a:0:0", -1},
        {"0:0:-1", -1},
        {"0::1", -1},
        {"0:0:1x", -1},
        // Too large for a count of microseconds (each part, or only their sum).
        {"1:4995999949959919:9", -1},
        {"1e300:0:0", -1},
        {"0:0:4e12", 4000000000000000000},
        {"1000000000:1000000000:1e12", -1},
    };
    for (const Case& c : cases) {
        std::optional<int64_t> t = ParseClipTime(c.text);
        if (c.time < 0)
            EXPECT_FALSE(t) << c.text;
        else
            EXPECT_EQ(t.value_or(-1), c.time) << c.text;
    }
    EXPECT_EQ(ClipTimeText(*ParseClipTime("1:2:3.5")), "01:02:03.500");
    EXPECT_EQ(ClipTimeText(360000000000LL), "100:00:00.000");
}

TEST(ClipRange, ScaleRoundsToEven) {
    EXPECT_EQ(Step(399 * 1000), 1000);
    EXPECT_EQ(Step(10000000), 25063); // 25062.66
    // t / (D / 399) exactly halfway: ties go to the even pixel.
    EXPECT_EQ(Place(1, 798), 22); // 0.5
    EXPECT_EQ(Place(3, 798), 24); // 1.5
    EXPECT_EQ(Place(5, 798), 24); // 2.5
    EXPECT_EQ(Place(798, 798), 421);
    EXPECT_EQ(Place(1596, 798), 820); // beyond the track
    EXPECT_EQ(TimeAt(421, 25063), 399 * 25063);
    // The whole file differs from D by at most 200 us.
    for (int64_t d : {10000000LL, 10000199LL, 10000200LL, 1234567LL, 399LL * 3600000000LL + 199}) {
        const TSelection whole = WholeFile(d);
        EXPECT_EQ(whole.Start, 0);
        EXPECT_LE(std::abs(whole.End - d), 200) << d;
        EXPECT_TRUE(WholeTrack(whole));
    }
    // A clip whose markers would overlap keeps the end marker 6 pixels right.
    const TSelection close = FromClip(5100000, 5110000, 10000000);
    EXPECT_EQ(close.StartX, 225);
    EXPECT_EQ(close.EndX, 226 + 6);
    EXPECT_EQ(FromClip(2000000, 5000000, 10000000).EndX, Place(5000000, 10000000));
}

TEST(ClipRange, DraggingKeepsTheMarkersApartAndOnTheTrack) {
    const int64_t step = 1000;
    struct Case {
        bool start;
        int startX, endX, dx;
        int expectStart, expectEnd;
    } cases[] = {
        {true, 22, 421, 10, 32, 421},                                       // free move
        {true, 30, 421, -20, 30, 421},                                      // would leave the track: not applied
        {true, 22, 421, -1, 22, 421},    {true, 100, 200, 150, 193, 200},   // up to 7 pixels left of the end marker
        {true, 193, 200, 5, 193, 200},                                      // already as close as it may be
        {false, 22, 421, 5, 22, 421},                                       // would pass the track's end: not applied
        {false, 22, 421, -50, 22, 371},  {false, 100, 300, -250, 100, 107}, // 7 pixels right of the start marker
        {false, 100, 107, -3, 100, 107},
    };
    for (const Case& c : cases) {
        TSelection s{c.startX, c.endX, TimeAt(c.startX, step), TimeAt(c.endX, step)};
        if (c.start)
            DragStart(s, c.dx, step);
        else
            DragEnd(s, c.dx, step);
        EXPECT_EQ(s.StartX, c.expectStart) << c.startX << " " << c.endX << " " << c.dx;
        EXPECT_EQ(s.EndX, c.expectEnd) << c.startX << " " << c.endX << " " << c.dx;
        EXPECT_EQ(s.Start, TimeAt(s.StartX, step));
        EXPECT_EQ(s.End, TimeAt(s.EndX, step));
    }
}

TEST(ClipRange, NodeLines) {
    EXPECT_EQ(
        ClipNodeLines(2000000, 5500000),
        (std::vector<std::string>{"StartTime = 00:00:02.000", "EndTime   = 00:00:05.500", "TotalTime = 00:00:03.500"}));
}
