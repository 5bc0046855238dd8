// The old-film pipeline: scratch lines, speckle, and the overlay video that
// the build draws (bin/data/oldfilm.dat), stretched and multiplied in.
#include "effects/old_film.h"

#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

void fill(TFastDIB& dib, int w, int h, uint8_t value) {
    dib.Create(w, h, 24);
    for (int n = 0; n < h; ++n) std::fill(dib.Row(n), dib.Row(n) + dib.RowBytes(), value);
}

TEST(OldFilm, LevelTwelveMakesThreeScratchLinesAndZeroOne) {
    TOldFilm film;
    film.ResetLines(12, 100);
    ASSERT_EQ(film.LineCount(), 3);
    for (int i = 0; i < film.LineCount(); ++i) {
        const TOLDLine& line = film.Line(i);
        EXPECT_FALSE(line.Dead);
        EXPECT_EQ(line.Color, 0u);
        EXPECT_GE(line.Position, 0);
        EXPECT_LT(line.Position, 100);
        EXPECT_GE(line.Life, 10);
        EXPECT_LE(line.Life, 99);
        // (0..9 - 5) / 5: -1.0 to 0.8 in steps of 0.2.
        EXPECT_GE(line.Speed, -1.0);
        EXPECT_LE(line.Speed, 0.8 + 1e-9);
        EXPECT_NEAR(line.Speed * 5, std::round(line.Speed * 5), 1e-9);
    }
    film.ResetLines(0, 100);
    EXPECT_EQ(film.LineCount(), 1);
    film.ResetLines(30, 100);
    EXPECT_EQ(film.LineCount(), 7);
}

// Without an overlay the pipeline draws the lines and speckles them: only
// the lines' columns change, every line moves by its speed, and lines that
// die are replaced, so their number stays.
TEST(OldFilm, LinesDrawMoveAndAreReplaced) {
    TOldFilm film;
    film.ResetLines(12, 60);
    TFastDIB picture;
    int replaced = 0;
    for (int frame = 0; frame < 120; ++frame) {
        std::vector<TOLDLine> before;
        std::vector<int> columns;
        for (int i = 0; i < film.LineCount(); ++i) {
            before.push_back(film.Line(i));
            const int x = static_cast<int>(std::nearbyint(film.Line(i).Position));
            if (x >= 0 && x < 60) columns.push_back(x);
        }
        fill(picture, 60, 40, 255);
        film.Process(picture);
        ASSERT_EQ(film.LineCount(), 3);
        int black = 0;
        for (int n = 0; n < 40; ++n)
            for (int x = 0; x < 60; ++x) {
                const bool onLine = std::find(columns.begin(), columns.end(), x) != columns.end();
                const uint8_t* p = picture.Row(n) + x * 3;
                if (!onLine)
                    ASSERT_TRUE(p[0] == 255 && p[1] == 255 && p[2] == 255) << "frame " << frame << " at " << x;
                else
                    for (int c = 0; c < 3; ++c) black += p[c] == 0;
            }
        // Speckle puts back about a quarter of the lines' bytes, never all.
        if (!columns.empty()) {
            EXPECT_GT(black, 0) << "frame " << frame;
        }
        // Survivors keep their order, moved and one frame older; the dead
        // are replaced at the end.
        int next = 0;
        for (const TOLDLine& line : before) {
            if (line.Life <= 1) {
                ++replaced;
                continue;
            }
            const TOLDLine& now = film.Line(next++);
            EXPECT_DOUBLE_EQ(now.Position, line.Position + line.Speed);
            EXPECT_EQ(now.Life, line.Life - 1);
        }
        for (; next < film.LineCount(); ++next) EXPECT_GE(film.Line(next).Life, 10);
    }
    EXPECT_GE(replaced, 3); // every first line lives less than 100 frames
}

// Hand-worked bilinear sample: destination (1, 1) of a 4 x 2 picture over a
// 3 x 2 overlay sits half way between the first two columns and the rows.
TEST(OldFilm, OverlayIsStretchedInFixedPointAndMultiplied) {
    TBitmap overlay(3, 2, 24);
    const uint8_t blue[2][3] = {{0, 100, 7}, {200, 40, 9}}; // [row from the top][column]
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) overlay.ScanLine(y)[x * 3] = blue[y][x];
    TFastDIB picture;
    fill(picture, 4, 2, 255);
    MultiplyResizedOverlay(picture, overlay);
    // tl = tr = br = 16384, bl = 16385: (16384*100 + 16385*200 + 16384*40) >> 16 = 85;
    // 255 * 85 >> 8 = 84.
    EXPECT_EQ(picture.ScanLine(1)[1 * 3], 84);
    // (0, 0) is the overlay's first pixel: weights 65536 and 1 on the row below.
    EXPECT_EQ(picture.ScanLine(0)[0], (255 * ((200 * 1) >> 16)) >> 8);

    // A uniform overlay scales every byte.
    TBitmap grey(7, 5, 24);
    for (int y = 0; y < 5; ++y) std::fill(grey.ScanLine(y), grey.ScanLine(y) + 21, 128);
    fill(picture, 33, 19, 200);
    MultiplyResizedOverlay(picture, grey);
    for (int n = 0; n < 19; ++n)
        for (int i = 0; i < 99; ++i) ASSERT_EQ(picture.Row(n)[i], (200 * 128) >> 8);
}

// The built overlay: warm, grainy, never brighter than the picture, and it
// keeps coming round when its end is reached.
TEST(OldFilm, BuiltOverlayLoops) {
    fixtures::LoadFFmpeg();
    TOldFilm film;
    ASSERT_TRUE(film.OpenOverlay((fixtures::BinDir() / "data" / "oldfilm.dat").string())) << film.LastError();
    film.ResetLines(0, 1);
    TFastDIB picture;
    std::set<uint32_t> sums;
    for (int frame = 0; frame < 70; ++frame) { // past the end of the 48-picture loop
        fill(picture, 64, 48, 200);
        film.Process(picture);
        uint64_t blue = 0, red = 0;
        std::set<uint8_t> values;
        for (int n = 0; n < 48; ++n)
            for (int x = 0; x < 64; ++x) {
                const uint8_t* p = picture.Row(n) + x * 3;
                for (int c = 0; c < 3; ++c) ASSERT_LE(p[c], 200);
                blue += p[0];
                red += p[2];
                values.insert(p[1]);
            }
        EXPECT_GT(red, blue + 64 * 48 * 20) << "frame " << frame; // warm tone
        EXPECT_GT(values.size(), 5u) << "frame " << frame;        // grain
        sums.insert(static_cast<uint32_t>(blue + red));
    }
    EXPECT_GT(sums.size(), 20u); // a new overlay picture every frame
}

TEST(OldFilm, MissingOverlayIsReported) {
    fixtures::LoadFFmpeg();
    fixtures::TempDir dir;
    TOldFilm film;
    EXPECT_FALSE(film.OpenOverlay((dir / "oldfilm.dat").string()));
    EXPECT_FALSE(film.LastError().empty());
    EXPECT_FALSE(film.OverlayOpen());
}

} // namespace
