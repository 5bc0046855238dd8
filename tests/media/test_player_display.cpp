#include "media/ff_player.h"
#include "media/player_display.h"
#include "tests/common/fixtures.h"
#include "widgets/qt_main_thread.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QThread>

#include <vector>

namespace {

constexpr int Patience = 30000; // ms

class PlayerDisplayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { fixtures::LoadFFmpeg(); }
    void SetUp() override { ASSERT_TRUE(player.LoadSDL("")) << player.LastError(); }
    void TearDown() override { player.Stop(true); }

    // Waits, running the main thread's events, until a few more pictures were painted.
    bool WaitPictures(int more) {
        const int target = display.PresentCount() + more;
        return QTest::qWaitFor([&] { return display.PresentCount() >= target; }, Patience);
    }
    static bool Black(QRgb pixel) { return qRed(pixel) < 16 && qGreen(pixel) < 16 && qBlue(pixel) < 16; }

    ScopedMainThreadDispatcher dispatcher;
    TPlayerDisplay display;
    TFFPlayer player;
};

TEST_F(PlayerDisplayTest, PaintsThePictureLaidOutByItsShapeAndFollowsResizes) {
    display.resize(400, 200);
    display.show();
    ASSERT_TRUE(player.Open(fixtures::Mp4H264Aac().string(), &display)) << player.LastError();
    EXPECT_EQ(player.ScreenWidth, 400);
    EXPECT_EQ(player.ScreenHeight, 200);
    ASSERT_TRUE(WaitPictures(3));
    // 4:3 in 400 x 200: 266 x 200, centred, black bars left and right.
    QImage shown = display.Picture();
    EXPECT_TRUE(Black(shown.pixel(20, 100)));
    EXPECT_TRUE(Black(shown.pixel(380, 100)));
    EXPECT_FALSE(Black(shown.pixel(200, 30)));

    // Stretched to the window's shape.
    player.SetAspectRatio(-1);
    ASSERT_TRUE(WaitPictures(3));
    shown = display.Picture();
    EXPECT_FALSE(Black(shown.pixel(5, 30)) && Black(shown.pixel(395, 30)));

    // A new size reaches the player and the next pictures are laid out for it.
    player.SetAspectRatio(0);
    display.resize(200, 300);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.ScreenWidth == 200 && player.ScreenHeight == 300; }, Patience));
    ASSERT_TRUE(WaitPictures(3));
    shown = display.Picture();
    EXPECT_TRUE(Black(shown.pixel(100, 20))); // 200 x 150 in the middle
    EXPECT_FALSE(Black(shown.pixel(100, 150)));

    player.Stop(true);
    // Stopped: the display is black again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Black(display.Picture().pixel(100, 150)); }, Patience));
}

// With a main-thread dispatcher the owner's events run on the main thread,
// the file's facts first, and Stop with waiting hands psStop over before it
// returns.
TEST_F(PlayerDisplayTest, OwnerEventsRunOnTheMainThreadInOrder) {
    std::vector<std::string> events;
    bool offMain = false;
    auto note = [&](std::string text) {
        if (QThread::currentThread() != qApp->thread()) offMain = true;
        events.push_back(std::move(text));
    };
    player.OnFileOpen = [&](TCustomPlayer*, int64_t, int, int, int& w, int& h) {
        note("open");
        w = 160;
        h = 120;
    };
    player.OnPosition = [&](TCustomPlayer*, int64_t) { note("position"); };
    player.OnState = [&](TCustomPlayer*, TPlayState state) { note("state " + std::to_string(state)); };
    display.resize(320, 240);
    ASSERT_TRUE(player.Open(fixtures::Mp4H264Aac().string(), &display)) << player.LastError();
    // The handler chose the display size.
    EXPECT_EQ(player.ScreenWidth, 160);
    EXPECT_EQ(player.ScreenHeight, 120);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::count(events.begin(), events.end(), "position") >= 5; }, Patience));
    player.Stop(true);
    EXPECT_FALSE(offMain);
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), "open");
    EXPECT_EQ(events[1], "state 0");
    EXPECT_EQ(events.back(), "state 4");
    // Nothing arrives after the stop.
    const size_t count = events.size();
    QTest::qWait(300);
    EXPECT_EQ(events.size(), count);
}

} // namespace
