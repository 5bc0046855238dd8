// The effects' arithmetic on small known buffers, and the row loops checked
// against a plain pixel-by-pixel reading of each pass.
#include "effects/frame_effects.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// A buffer of w x h pixels (24 or 32 bits) filled by fill(row, byte index).
void make(TFastDIB& dib, int w, int h, int bits, const std::function<uint8_t(int, int)>& fill) {
    dib.Create(w, h, bits);
    for (int n = 0; n < h; ++n)
        for (int i = 0; i < dib.RowBytes(); ++i) dib.Row(n)[i] = fill(n, i);
}

void makeRandom(TFastDIB& dib, int w, int h, int bits, unsigned seed) {
    std::mt19937 random(seed);
    make(dib, w, h, bits, [&](int, int) { return static_cast<uint8_t>(random() & 0xFF); });
}

std::vector<uint8_t> bytes(const TFastDIB& dib) {
    std::vector<uint8_t> out;
    for (int n = 0; n < dib.Height(); ++n) out.insert(out.end(), dib.Row(n), dib.Row(n) + dib.RowBytes());
    return out;
}

void copy(const TFastDIB& from, TFastDIB& to) {
    to.Create(from.Width(), from.Height(), from.BitsPixel());
    for (int n = 0; n < from.Height(); ++n) std::copy(from.Row(n), from.Row(n) + from.RowBytes(), to.Row(n));
}

// One pass read literally: rows in order, columns in order, each byte from
// the current state of the buffer.
void plainPass(TFastDIB& dib, int a, const std::function<int(int, int, int, int, int)>& op) {
    const int W = dib.Width(), H = dib.Height(), bpp = dib.BytesPerPixel();
    for (int n = 0; n < H; ++n)
        for (int x = 0; x < W; ++x) {
            uint8_t* P = dib.Row(std::max(n - a, 0));
            uint8_t* Q = dib.Row(std::min(n + a, H - 1));
            const int xl = std::max(x - a, 0) * bpp, xr = std::min(x + a, W - 1) * bpp;
            for (int c = 0; c < 3; ++c) {
                uint8_t& b = dib.Row(n)[x * bpp + c];
                b = static_cast<uint8_t>(op(P[xl + c], P[xr + c], Q[xl + c], Q[xr + c], b));
            }
        }
}

int clamp255(int v) { return std::min(255, std::max(0, v)); }

// ----- tables and per-byte effects -----

struct ByteCase {
    const char* name;
    std::function<void(TFastDIB&)> effect;
    std::vector<std::pair<int, int>> mapping; // byte value -> result
};

TEST(FrameEffects, KnownByteMappings) {
    const ByteCase cases[] = {
        {"Brightness -255", [](TFastDIB& d) { effects::Brightness(d, -255); }, {{0, 0}, {128, 0}, {255, 0}}},
        {"Brightness 255", [](TFastDIB& d) { effects::Brightness(d, 255); }, {{0, 255}, {77, 255}, {255, 255}}},
        {"Brightness -50", [](TFastDIB& d) { effects::Brightness(d, -50); }, {{0, 0}, {255, 205}}},
        {"Brightness 0 (identity)",
         [](TFastDIB& d) { effects::Brightness(d, 0); },
         {{0, 0}, {1, 1}, {254, 254}, {255, 255}}},
        {"Contrast -128", [](TFastDIB& d) { effects::Contrast(d, -128); }, {{0, 128}, {100, 128}, {255, 128}}},
        {"Contrast 128", [](TFastDIB& d) { effects::Contrast(d, 128); }, {{0, 0}, {127, 0}, {128, 255}, {255, 255}}},
        {"Contrast 255", [](TFastDIB& d) { effects::Contrast(d, 255); }, {{0, 0}, {1, 255}, {255, 255}}},
        {"Contrast -255", [](TFastDIB& d) { effects::Contrast(d, -255); }, {{0, 255}, {255, 1}}},
        {"Saturation amount 256", [](TFastDIB& d) { effects::Saturation(d, 256); }, {{0, 1}, {100, 101}, {255, 255}}},
        {"Noise 1", [](TFastDIB& d) { effects::ColourNoise(d, 1, 12345); }, {{0, 0}, {99, 99}, {255, 255}}},
    };
    for (const ByteCase& c : cases) {
        // Grey pixels of every value 0..255, so all three colours see each byte.
        TFastDIB dib;
        make(dib, 256, 1, 24, [](int, int i) { return static_cast<uint8_t>(i / 3); });
        c.effect(dib);
        for (const auto& [from, to] : c.mapping)
            for (int k = 0; k < 3; ++k) EXPECT_EQ(dib.Row(0)[from * 3 + k], to) << c.name << ": byte " << from;
    }
}

// The computed ramp (used for whole-table ramps) gives exactly the table's
// bytes for every level, and so does the looked-up path.
TEST(FrameEffects, EveryBrightnessAndContrastLevelMatchesItsTable) {
    for (int level = -255; level <= 255; ++level) {
        for (bool contrast : {false, true}) {
            const TLookupTable table = contrast ? effects::ContrastTable(level) : effects::BrightnessTable(level);
            TFastDIB dib;
            make(dib, 300, 2, 24, [](int n, int i) { return static_cast<uint8_t>((i + n * 7) & 0xFF); });
            effects::ApplyTables(dib, table, table, table);
            for (int n = 0; n < 2; ++n)
                for (int i = 0; i < dib.RowBytes(); ++i)
                    ASSERT_EQ(dib.Row(n)[i], table.Values[(i + n * 7) & 0xFF])
                        << (contrast ? "contrast " : "brightness ") << level << " byte " << i;
        }
    }
    // Most tables are computed; Contrast 127 wraps at the ramp's end
    // (128 maps to 0) and inverted ramps are looked up.
    EXPECT_TRUE(effects::BrightnessTable(-50).Linear);
    EXPECT_TRUE(effects::BrightnessTable(77).Linear);
    EXPECT_TRUE(effects::ContrastTable(60).Linear);
    EXPECT_TRUE(effects::ContrastTable(200).Linear);
    EXPECT_FALSE(effects::ContrastTable(127).Linear);
    EXPECT_EQ(effects::ContrastTable(127).Values[128], 0);
    EXPECT_FALSE(effects::ContrastTable(-200).Linear);
}

TEST(FrameEffects, RedGreenBlueChangeOnlyTheirColour) {
    TFastDIB dib;
    make(dib, 4, 2, 24, [](int, int) { return 200; });
    effects::Red(dib, -255);
    effects::Blue(dib, 255);
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(dib.Row(1)[x * 3 + 0], 255); // blue
        EXPECT_EQ(dib.Row(1)[x * 3 + 1], 200); // green
        EXPECT_EQ(dib.Row(1)[x * 3 + 2], 0);   // red
    }
}

TEST(FrameEffects, SaturationMinusTwoHundredFiftyFiveIsAlmostGrey) {
    TFastDIB dib;
    const uint8_t pixel[3] = {10, 100, 200}; // blue, green, red
    make(dib, 3, 1, 24, [&](int, int i) { return pixel[i % 3]; });
    effects::Saturation(dib, -255 + 256);
    // (10 + 100 + 200) div 3 + 1 = 104, and amount 1 adds (k + 1) >> 8 = 0.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(dib.Row(0)[i], 104);
    // Amount 0 is grey for every colour; a 255 byte keeps a trace at amount 1.
    make(dib, 1, 1, 24, [](int, int i) { return i == 2 ? 255 : 0; });
    effects::Saturation(dib, 1);
    EXPECT_EQ(dib.Row(0)[0], 86);
    EXPECT_EQ(dib.Row(0)[2], 87);
}

// Saturation is computed per pixel; it must give what its two tables give,
// S[k] = (s * (k + 1)) >> 8 and G[m] = (m div 3 + 1) - S[m div 3].
TEST(FrameEffects, SaturationMatchesItsTablesForEveryAmount) {
    TFastDIB source, dib;
    makeRandom(source, 61, 5, 24, 5);
    for (int amount = 0; amount <= 511; ++amount) {
        int s[256], g[768];
        for (int k = 0; k < 256; ++k) s[k] = (amount * (k + 1)) >> 8;
        for (int m = 0; m < 768; ++m) g[m] = (m / 3 + 1) - s[m / 3];
        copy(source, dib);
        effects::Saturation(dib, amount);
        for (int n = 0; n < 5; ++n)
            for (int x = 0; x < 61; ++x) {
                const uint8_t* from = source.Row(n) + x * 3;
                const int base = g[from[0] + from[1] + from[2]];
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(dib.Row(n)[x * 3 + c], clamp255(base + s[from[c]])) << "amount " << amount;
            }
    }
}

TEST(FrameEffects, MosaicLargerThanThePictureFillsItWithTheClampedSample) {
    TFastDIB dib;
    makeRandom(dib, 5, 4, 32, 7);
    // Sample at stored row min(20, 3) and column min(20, 4).
    const std::vector<uint8_t> sample(dib.Row(3) + 16, dib.Row(3) + 20);
    effects::Mosaic(dib, 40, 40);
    for (int n = 0; n < 4; ++n)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(std::vector<uint8_t>(dib.Row(n) + x * 4, dib.Row(n) + x * 4 + 4), sample) << n << "," << x;
}

TEST(FrameEffects, MosaicBlocksTakeThePixelPastTheirMiddle) {
    // 5 x 3 of 2 x 2 blocks: the sample of the block at (0, 0) is (1, 1); the
    // last block column (x = 4) samples column min(4 + 1, 4); the last block
    // row (n = 2) samples row min(2 + 1, 2).
    TFastDIB dib;
    make(dib, 5, 3, 24, [](int n, int i) { return static_cast<uint8_t>(n * 16 + i / 3); });
    effects::Mosaic(dib, -2, 2);
    EXPECT_EQ(dib.Row(0)[0], 1 * 16 + 1);
    EXPECT_EQ(dib.Row(1)[3], 1 * 16 + 1);
    EXPECT_EQ(dib.Row(0)[4 * 3], 1 * 16 + 4);
    EXPECT_EQ(dib.Row(2)[2 * 3], 2 * 16 + 3);
}

// Blur 3 is three in-place passes with radii 1, 2 and 3; Sharpen and Emboss
// are five-point passes. The row loops must give what the plain reading gives,
// on either depth and on sizes where the radius passes the picture's edges.
TEST(FrameEffects, PassesMatchThePlainReading) {
    auto blur = [](int pl, int pr, int ql, int qr, int) { return (pl + pr + ql + qr) >> 2; };
    auto sharpen = [](int pl, int pr, int ql, int qr, int c) { return clamp255((pl + pr + ql + qr - 10 * c) / -6); };
    auto emboss = [](int pl, int pr, int ql, int qr, int c) {
        return clamp255((4 * pl + 4 * pr - 4 * ql - 4 * qr + 10 * c) / 10);
    };
    const std::pair<int, int> sizes[] = {{1, 1}, {13, 9}, {5, 40}, {40, 3}, {64, 17}};
    for (int bits : {24, 32})
        for (const auto& [w, h] : sizes) {
            for (int level : {1, 2, 3, 7}) {
                const std::string at = std::to_string(bits) + " bits " + std::to_string(w) + "x" + std::to_string(h) +
                                       " level " + std::to_string(level);
                TFastDIB source, fast, plain;
                makeRandom(source, w, h, bits, static_cast<unsigned>(w * 31 + h + level));

                copy(source, fast);
                copy(source, plain);
                effects::Blur(fast, level);
                for (int radius = 1; radius <= level; ++radius) plainPass(plain, radius, blur);
                EXPECT_EQ(bytes(fast), bytes(plain)) << "blur, " << at;

                copy(source, fast);
                copy(source, plain);
                effects::Sharpen(fast, level);
                plainPass(plain, level, sharpen);
                EXPECT_EQ(bytes(fast), bytes(plain)) << "sharpen, " << at;

                copy(source, fast);
                copy(source, plain);
                effects::Emboss(fast, level);
                plainPass(plain, level, emboss);
                EXPECT_EQ(bytes(fast), bytes(plain)) << "emboss, " << at;
            }
        }
}

TEST(FrameEffects, NoiseStaysWithinItsWidth) {
    TFastDIB dib;
    make(dib, 50, 20, 24, [](int, int) { return 128; });
    effects::ColourNoise(dib, 10, effects::ClockSeed()); // u in 0..9, minus 5
    int low = 255, high = 0;
    for (uint8_t b : bytes(dib)) low = std::min<int>(low, b), high = std::max<int>(high, b);
    EXPECT_EQ(low, 123);
    EXPECT_EQ(high, 132);
}

// Every effect leaves the fourth byte of 32-bit pixels as it was (Mosaic
// moves it with its pixel).
TEST(FrameEffects, TheFourthByteStays) {
    TEffectLevels levels;
    levels.Brightness = 40, levels.Contrast = -30, levels.Saturation = 90, levels.Blur = 2, levels.Sharpen = 1;
    levels.Emboss = 1, levels.Noise = 60, levels.Red = 10, levels.Green = -10, levels.Blue = 20;
    TFastDIB dib;
    makeRandom(dib, 17, 11, 32, 3);
    std::vector<uint8_t> fourth;
    for (int n = 0; n < 11; ++n)
        for (int x = 0; x < 17; ++x) fourth.push_back(dib.Row(n)[x * 4 + 3]);
    effects::ApplyLevels(dib, levels, 99);
    levels = {};
    levels.OldFilm = 5;
    effects::ApplyLevels(dib, levels, 99);
    std::vector<uint8_t> after;
    for (int n = 0; n < 11; ++n)
        for (int x = 0; x < 17; ++x) after.push_back(dib.Row(n)[x * 4 + 3]);
    EXPECT_EQ(after, fourth);
}

// Brightness, Contrast and Saturation together run as one pass; it must give
// what the three passes give one after another, computed tables or not.
TEST(FrameEffects, CombinedPassMatchesTheSeparatePasses) {
    const int cases[][3] = {{30, 20, 50},  {-40, 0, -255}, {0, 90, 255}, {255, -60, 1},
                            {-17, 127, 3}, {12, -200, 80}, {0, 0, -100}};
    for (int bits : {24, 32}) {
        TFastDIB source, combined, separate;
        makeRandom(source, 37, 9, bits, 21);
        for (const auto& c : cases) {
            copy(source, combined);
            copy(source, separate);
            TEffectLevels levels;
            levels.Brightness = c[0], levels.Contrast = c[1], levels.Saturation = c[2];
            effects::ApplyLevels(combined, levels, 1);
            if (c[0] != 0) effects::Brightness(separate, c[0]);
            if (c[1] != 0) effects::Contrast(separate, c[1]);
            effects::Saturation(separate, c[2] + 256);
            EXPECT_EQ(bytes(combined), bytes(separate)) << bits << " bits, " << c[0] << " " << c[1] << " " << c[2];
        }
    }
}

// The one pass over a sweep of levels, on rows long enough for the wide
// loop and with a remainder for the plain one.
TEST(FrameEffects, CombinedPassMatchesTheSeparatePassesOverTheLevels) {
    TFastDIB source, combined, separate;
    makeRandom(source, 53, 3, 24, 8);
    for (int brightness = -255; brightness <= 255; brightness += 15)
        for (int contrast = -255; contrast <= 255; contrast += 17)
            for (int saturation : {-255, -1, 1, 97, 255}) {
                copy(source, combined);
                copy(source, separate);
                TEffectLevels levels;
                levels.Brightness = brightness, levels.Contrast = contrast, levels.Saturation = saturation;
                effects::ApplyLevels(combined, levels, 1);
                if (brightness != 0) effects::Brightness(separate, brightness);
                if (contrast != 0) effects::Contrast(separate, contrast);
                effects::Saturation(separate, saturation + 256);
                ASSERT_EQ(bytes(combined), bytes(separate)) << brightness << " " << contrast << " " << saturation;
            }
}

// With Old Film the Saturation level is left out and the picture is
// desaturated with max(0, 128 - 4 x level) instead.
TEST(FrameEffects, OldFilmReplacesSaturation) {
    TFastDIB source, viaLevels, direct;
    makeRandom(source, 9, 7, 24, 11);
    for (int oldFilm : {1, 30, 40}) {
        copy(source, viaLevels);
        copy(source, direct);
        TEffectLevels levels;
        levels.Saturation = 200;
        levels.OldFilm = oldFilm;
        effects::ApplyLevels(viaLevels, levels, 1);
        effects::Saturation(direct, std::max(0, 128 - 4 * oldFilm));
        EXPECT_EQ(bytes(viaLevels), bytes(direct)) << "old film " << oldFilm;
    }
}

} // namespace
