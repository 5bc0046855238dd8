/*
 * Checks a button that draws itself from a strip of four frames side by side, and a plain image
 * widget that reports the pointer coming and going. The fade is checked from the bottom up: first
 * the weight table, then the pixel blend built on it, then the whole hover fade compared with that
 * same blend. Pointer crossings are sent as synthetic events and fade ticks are made by calling
 * fadeStep directly, so the results depend on neither the real pointer nor timing.
 */
#include "widgets/button_art.h"
#include "widgets/qor_button.h"
#include "widgets/qor_image.h"

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>

namespace {

// A strip whose frames are flat colours, so every frame can be told apart.
QImage flatStrip(QSize frame) {
    // The position in this array is the frame's position in the strip; index 1 is the colour
    // expected for frHover below.
    const QColor colours[] = {QColor(0, 0, 0), QColor(250, 100, 20), QColor(0, 0, 255), QColor(128, 128, 128)};
    QImage strip(frame.width() * 4, frame.height(), QImage::Format_ARGB32);
    for (int i = 0; i < 4; ++i)
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x) strip.setPixelColor(i * frame.width() + x, y, colours[i]);
    return strip;
}

// sendEvent delivers at once and does not take ownership, so the event can live on the stack and
// its effects can be checked right after the call.
void enter(QWidget& w) {
    QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(&w, &event);
}

void leave(QWidget& w) {
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(&w, &event);
}

class QorButtonTest : public ::testing::Test {
protected:
    // setPicture also turns ani on, so each fixture test starts with fading enabled. The 20x10
    // frame becomes the button's size, which puts (5, 5) inside it and (50, 50) outside.
    void SetUp() override {
        button.setPicture(flatStrip(QSize(20, 10)));
        button.show();
    }
    TQorButton button;
};

} // namespace

TEST(QorButtonBlend, TableHoldsIJShiftedAndBlendsThroughIt) {
    // The row is the weight 0..255. The column is the channel difference -255..255 moved up by 255
    // so that it can serve as an index.
    const auto& table = TQorButton::blendTable();
    for (int i : {0, 1, 10, 128, 255})
        for (int j : {-255, -128, -1, 0, 1, 77, 255}) EXPECT_EQ(table[i][j + 255], (i * j) >> 8) << i << " " << j;
    EXPECT_EQ(table[255][0 + 255], 0);
    // -65025 / 256 is about -254.004 and rounds down to -255, whereas the positive product 65025
    // gives only 254.
    EXPECT_EQ(table[255][-255 + 255], -255);
    EXPECT_EQ(table[128][-1 + 255], -1); // arithmetic shift rounds down

    QImage from(1, 1, QImage::Format_ARGB32), to(1, 1, QImage::Format_ARGB32);
    from.setPixel(0, 0, qRgba(200, 0, 100, 255));
    to.setPixel(0, 0, qRgba(0, 255, 100, 255));
    QImage half = TQorButton::blend(from, to, 128);
    // Red is 200 - 100 = 100 and green is 0 + 127 = 127; blue has no difference and stays 100.
    EXPECT_EQ(half.pixel(0, 0), qRgba(200 + ((128 * -200) >> 8), (128 * 255) >> 8, 100, 255));
    EXPECT_EQ(TQorButton::blend(from, to, 0).pixel(0, 0), from.pixel(0, 0));
    // Even the full weight stays one step short: the end frame is drawn exactly.
    EXPECT_NE(TQorButton::blend(from, to, 255).pixel(0, 0), to.pixel(0, 0));
}

TEST_F(QorButtonTest, PictureSizesTheButtonToOneFrameAndTurnsAniOn) {
    // A new button is needed here, since the fixture's already has a picture and ani on.
    TQorButton fresh;
    EXPECT_FALSE(fresh.ani());
    fresh.setPicture(flatStrip(QSize(33, 17)));
    EXPECT_EQ(fresh.size(), QSize(33, 17));
    EXPECT_TRUE(fresh.ani());
    EXPECT_EQ(fresh.frameImage(TQorButton::frHover).pixelColor(0, 0), QColor(250, 100, 20));
    EXPECT_EQ(fresh.currentImage(), fresh.frameImage(TQorButton::frNormal));

    // The project's own art has the same layout.
    QImage art = makeButtonStrip(Glyph::Play, QSize(34, 26));
    EXPECT_EQ(art.size(), QSize(136, 26));
    fresh.setPicture(art);
    EXPECT_EQ(fresh.size(), QSize(34, 26));
    EXPECT_NE(fresh.frameImage(TQorButton::frNormal), fresh.frameImage(TQorButton::frDisabled));
}

TEST_F(QorButtonTest, EnteringFadesInByTenPerTickAndEndsOnTheHoverFrame) {
    QSignalSpy entered(&button, &TQorButton::mouseEnter);
    enter(button);
    EXPECT_EQ(entered.count(), 1);
    ASSERT_TRUE(button.fading());
    EXPECT_EQ(button.blendWeight(), 0);
    std::vector<int> weights;
    while (button.fading()) {
        button.fadeStep();
        // The step that ends the fade leaves no weight to compare, so fading is asked again before
        // the blend is checked.
        if (button.fading()) {
            weights.push_back(button.blendWeight());
            EXPECT_EQ(button.currentImage(),
                      TQorButton::blend(button.frameImage(TQorButton::frNormal), button.frameImage(TQorButton::frHover),
                                        button.blendWeight()));
        }
        // Stops the test if the fade never ends.
        ASSERT_LT(weights.size(), 100u);
    }
    ASSERT_EQ(weights.size(), 25u); // 10, 20, ... 250; the next step leaves the range
    EXPECT_EQ(weights.front(), 10);
    EXPECT_EQ(weights.back(), 250);
    EXPECT_EQ(button.currentFrame(), TQorButton::frHover);
    EXPECT_EQ(button.currentImage(), button.frameImage(TQorButton::frHover));

    leave(button);
    ASSERT_TRUE(button.fading());
    int steps = 0;
    while (button.fading()) {
        button.fadeStep();
        ++steps;
    }
    // Fading out counts down from 255, so it passes through 25 weights and the 26th step would
    // give -5.
    EXPECT_EQ(steps, 26); // 245 ... 5, then below 0
    EXPECT_EQ(button.currentImage(), button.frameImage(TQorButton::frNormal));
}

TEST_F(QorButtonTest, WithoutAniHoverSwitchesAtOnce) {
    // This has to follow setPicture, which would turn ani on again.
    button.setAni(false);
    enter(button);
    EXPECT_FALSE(button.fading());
    EXPECT_EQ(button.currentImage(), button.frameImage(TQorButton::frHover));
    leave(button);
    EXPECT_EQ(button.currentImage(), button.frameImage(TQorButton::frNormal));
}

TEST_F(QorButtonTest, PressShowsThePressedFrameAndReleaseClicks) {
    QSignalSpy clicked(&button, &TQorButton::clicked);
    QSignalSpy down(&button, &TQorButton::mouseDown);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(down.count(), 1);
    EXPECT_EQ(button.currentImage(), button.frameImage(TQorButton::frPressed));
    EXPECT_EQ(clicked.count(), 0);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicked.count(), 1);
    // A release inside the button leaves the pointer over it, hence the hover frame and not the
    // normal one.
    EXPECT_EQ(button.currentImage(), button.frameImage(TQorButton::frHover));

    // Released outside: no click.
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(50, 50));
    // Still the one click from the first press and release.
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(QorButtonTest, DisabledShowsItsFrameAndIgnoresTheMouse) {
    QSignalSpy clicked(&button, &TQorButton::clicked);
    QSignalSpy entered(&button, &TQorButton::mouseEnter);
    button.setEnabled(false);
    EXPECT_EQ(button.currentImage(), button.frameImage(TQorButton::frDisabled));
    enter(button);
    EXPECT_FALSE(button.fading());
    EXPECT_EQ(entered.count(), 0);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_EQ(button.currentImage(), button.frameImage(TQorButton::frDisabled));

    // Disabling in the middle of a fade stops it; enabled again it is normal.
    button.setEnabled(true);
    enter(button);
    // One step puts the fade at weight 10, so it is really under way when the button is disabled.
    button.fadeStep();
    button.setEnabled(false);
    EXPECT_FALSE(button.fading());
    button.setEnabled(true);
    // No leave was sent, yet the normal frame shows: disabling also drops the hover state.
    EXPECT_EQ(button.currentImage(), button.frameImage(TQorButton::frNormal));
}

TEST(QorImage, ReportsEnterAndLeave) {
    TQorImage image;
    QSignalSpy entered(&image, &TQorImage::mouseEnter);
    QSignalSpy left(&image, &TQorImage::mouseLeave);
    enter(image);
    leave(image);
    EXPECT_EQ(entered.count(), 1);
    EXPECT_EQ(left.count(), 1);
}
