// The encoder's preview window on Qt: look, title, size, placement and the
// close notification.
#include "media/preview_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

namespace {

QApplication& app() {
    static int argc = 1;
    static char name[] = "preview_window_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

TBitmap redBitmap(int width, int height) {
    TBitmap bitmap(width, height, 24);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < width; ++x) {
            row[x * 3 + 0] = 0;                // blue
            row[x * 3 + 1] = y == 0 ? 255 : 0; // the top row green
            row[x * 3 + 2] = 255;              // red
        }
    }
    return bitmap;
}

TEST(PreviewWindow, ShowsThePictureOnTopWithItsTime) {
    app();
    TPreviewer window;
    EXPECT_TRUE(window.windowFlags() & Qt::Tool);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    window.Show(redBitmap(64, 48), "00:00:01.200");
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), "00:00:01.200");
    EXPECT_EQ(window.size(), QSize(64, 48));
    // Upright copy of the picture: the top row is the one that was green.
    EXPECT_EQ(window.Picture().pixelColor(0, 0), QColor(255, 255, 0));
    EXPECT_EQ(window.Picture().pixelColor(0, 47), QColor(255, 0, 0));
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        EXPECT_LE((window.geometry().center() - screen->availableGeometry().center()).manhattanLength(), 2);
    }

    window.Show(redBitmap(80, 60), "00:00:01.300");
    EXPECT_EQ(window.size(), QSize(80, 60));
    EXPECT_EQ(window.windowTitle(), "00:00:01.300");
}

TEST(PreviewWindow, ClosingByTheUserIsReportedClosingByTheEngineIsNot) {
    app();
    int closed = 0;
    {
        TPreviewer window;
        window.OnClosed = [&] { closed++; };
        window.Show(redBitmap(32, 32), "t");
        window.Close();
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(closed, 0);
        window.Show(redBitmap(32, 32), "t");
        window.close(); // as the title bar's close button does
        EXPECT_EQ(closed, 1);
    }
    // The factory makes previewers for the engine.
    InstallPreviewWindowFactory();
    std::unique_ptr<TPreviewWindow> made = CreatePreviewWindow();
    EXPECT_NE(dynamic_cast<TPreviewer*>(made.get()), nullptr);
    SetPreviewWindowFactory(nullptr);
    EXPECT_EQ(CreatePreviewWindow(), nullptr);
}

} // namespace
