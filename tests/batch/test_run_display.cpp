// What the progress dialog shows: task lines, percentages, times, the
// preview's fitting, and the steps of each after-done choice.
#include "batch/run_display.h"

#include <gtest/gtest.h>

TEST(RunDisplay, TaskLinesKeepTheRootTheFirstFolderAndTheFileName) {
    struct Case {
        int index, count;
        std::string file, line;
    } cases[] = {
        {0, 1, "/out/a_(new).mp4", "Current Clip [1/1]: /out/a_(new).mp4"},
        // Removed levels nearest to the file first, one ".." in their place.
        {1, 3, "/home/someone/Videos/converted/holiday/2026/beach_(new).mp4",
         "Current Clip [2/3]: /home/someone/Videos/../beach_(new).mp4"},
        {0, 2, "/home/someone/Videos/converted/holiday/2026/august/day-one/a_sunny_day_on_the_beach_(new).mp4",
         "Current Clip [1/2]: /home/../a_sunny_day_on_the_beach_(new).mp4"},
        // Still too long with one folder left: cut to 63 characters and "..".
        {0, 1, "/" + std::string(60, 'x') + "/sub/clip_(new).avi",
         ("Current Clip [1/1]: /" + std::string(60, 'x')).substr(0, 63) + ".."},
        {0, 1, "/" + std::string(70, 'y') + ".mkv",
         ("Current Clip [1/1]: /" + std::string(70, 'y')).substr(0, 63) + ".."},
    };
    for (const Case& c : cases) {
        const std::string line = TaskLine(c.index, c.count, c.file);
        EXPECT_EQ(line, c.line) << c.file;
        EXPECT_LT(line.size(), 66u);
    }
}

TEST(RunDisplay, ATranslatedHeadShortensByTheSameRuleAndNeverSplitsACharacter) {
    // The head in German, a file name of two-byte characters: the cut at 63
    // bytes would fall inside one and steps back to its start.
    const std::string head = "Aktueller Clip [1/2]: ";
    const std::string umlauts = "\xC3\xA4"; // "ä"
    std::string name;
    for (int i = 0; i < 40; ++i) name += umlauts;
    const std::string line = TaskLine(head, "/vi/" + name + ".mp4"); // the name starts at byte 26
    ASSERT_EQ(line.compare(0, head.size(), head), 0);
    ASSERT_EQ(line.substr(line.size() - 2), "..");
    const std::string kept = line.substr(head.size() + 4, line.size() - head.size() - 4 - 2);
    EXPECT_EQ(kept.size() % 2, 0u) << "a character was split";
    EXPECT_EQ(line.size(), 62u + 2u); // one byte short of the plain cut
    EXPECT_LT(line.size(), 66u);
    EXPECT_EQ(TaskLine(head, "/out/a.mp4"), head + "/out/a.mp4");
}

TEST(RunDisplay, PercentagesTimesAndRemainingTime) {
    // Every task weighs the same; ties go to the even number.
    EXPECT_EQ(TotalPercent(50, 2, 4), 62); // 12.5 + 50
    EXPECT_EQ(TotalPercent(37, 0, 1), 37);
    EXPECT_EQ(TotalPercent(100, 3, 4), 100);
    EXPECT_EQ(TaskPercent(1250000, 5000000), 25);
    EXPECT_EQ(TaskPercent(1000, 0), -1); // unknown length
    EXPECT_EQ(TaskPercent(1000, -1), -1);

    EXPECT_EQ(RunTimeText(0), "00:00:00");
    EXPECT_EQ(RunTimeText(3723000000LL), "01:02:03");
    EXPECT_EQ(RunTimeText(360000000000LL), "100:00:00");

    EXPECT_EQ(RemainingTime(10000000, 0, -1), -1);        // nothing done yet: unknown
    EXPECT_EQ(RemainingTime(10000000, 25, -1), 30000000); // a quarter in 10 s: 30 s to go
    EXPECT_EQ(RemainingTime(10000000, 100, 1234), 1234);  // complete: left as it was
}

TEST(RunDisplay, PreviewIsFittedAndCentred) {
    struct Case {
        int fw, fh;
        TFitRect fit;
    } cases[] = {
        {640, 360, {0, 27, 278, 156}}, // wide: bands above and below
        {480, 640, {60, 0, 158, 210}}, // tall: bands left and right
        {278, 210, {0, 0, 278, 210}},
        {0, 100, {0, 0, 0, 0}}, // nothing to draw
    };
    for (const Case& c : cases) {
        const TFitRect r = FitPicture(c.fw, c.fh, 278, 210);
        EXPECT_EQ(r.Left, c.fit.Left) << c.fw << "x" << c.fh;
        EXPECT_EQ(r.Top, c.fit.Top) << c.fw << "x" << c.fh;
        EXPECT_EQ(r.Width, c.fit.Width) << c.fw << "x" << c.fh;
        EXPECT_EQ(r.Height, c.fit.Height) << c.fw << "x" << c.fh;
    }
}

TEST(RunDisplay, AfterDoneChoices) {
    struct Case {
        int choice;
        bool close, show, exit, restart, off;
    } cases[] = {
        {adNoAction, false, false, false, false, false},  {adExit, true, false, true, false, false},
        {adOpenFolder, false, true, false, false, false}, {adExitAndOpenFolder, true, true, true, false, false},
        {adRestart, false, false, false, true, false},    {adShutDown, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        const TAfterDoneSteps s = AfterDoneSteps(c.choice);
        EXPECT_EQ(s.CloseDialog, c.close) << c.choice;
        EXPECT_EQ(s.ShowOutput, c.show) << c.choice;
        EXPECT_EQ(s.ExitLater, c.exit) << c.choice;
        EXPECT_EQ(s.Restart, c.restart) << c.choice;
        EXPECT_EQ(s.PowerOff, c.off) << c.choice;
    }
}
