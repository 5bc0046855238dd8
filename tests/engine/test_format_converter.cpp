/*
 * Tests the round trip between FFmpeg pictures and an RGB bitmap that callers can edit. Pixels go
 * in through ToRGB, are read or changed through Bitmap(), pass back with CopyBitmapToPicture and
 * reach the target picture through FromRGB. The cases separate input the converter can use in
 * place from input that needs the scaler, then cover YUV, the bitmap depths and refused input.
 * Expected pixels come from a computed pattern or from flat colours whose converted values are
 * known.
 */
#include "engine/ff_base.h"
#include "engine/ff_bitmap.h"
#include "engine/ff_raii.h"
#include "engine/format_converter.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A packed picture with rows of the given length, filled by a function of
// (x, y) -> B, G, R.
struct PackedPicture {
    std::vector<uint8_t> bytes;
    uint8_t* data[4] = {};
    int linesize[4] = {};
    // lineBytes must be at least width * 3; anything beyond that is row padding and stays zero.
    // data[0] points into bytes, so a copy of the struct would still point at the original's
    // buffer.
    PackedPicture(int width, int height, int lineBytes) : bytes(static_cast<size_t>(lineBytes) * height) {
        data[0] = bytes.data();
        linesize[0] = lineBytes;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t* p = data[0] + y * lineBytes + x * 3;
                // Blue wraps modulo 256: x = 63, y = 31 gives 472, stored as 216. Green depends on
                // y alone, so swapped or flipped rows show up in a comparison.
                p[0] = static_cast<uint8_t>(x * 7 + y);
                p[1] = static_cast<uint8_t>(y * 5);
                p[2] = static_cast<uint8_t>(255 - x);
            }
    }
    const uint8_t* Row(int y) const { return data[0] + y * linesize[0]; }
};

class FormatConverterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { fixtures::LoadFFmpeg(); }
};

TEST_F(FormatConverterTest, EvenBgr24PictureWithBitmapRowsIsUsedDirectly) {
    const int w = 64, h = 32; // 192 bytes a row: already a multiple of 4
    PackedPicture picture(w, h, TBitmap::BytesPerLine(w, 24));
    TFormatConverter converter;
    // The size goes in height first, then width.
    ASSERT_TRUE(converter.ToRGB(picture.data, picture.linesize, AV_PIX_FMT_BGR24, true, h, w));
    EXPECT_FALSE(converter.UsedScaler());
    // Compares addresses, not contents: equality means the paint data is the caller's own memory.
    EXPECT_EQ(converter.PaintInfo().Bits, picture.data[0]);
    TBitmap& bitmap = converter.Bitmap();
    ASSERT_EQ(bitmap.Width(), w);
    ASSERT_EQ(bitmap.Height(), h);
    for (int y = 0; y < h; ++y) ASSERT_EQ(std::memcmp(bitmap.ScanLine(y), picture.Row(y), w * 3), 0) << y;
    // Bottom-up storage: the first bytes in memory are the picture's last row.
    EXPECT_EQ(std::memcmp(bitmap.Bits(), picture.Row(h - 1), w * 3), 0);

    // A change to the bitmap reaches the picture without FromRGB.
    bitmap.ScanLine(3)[6] = 0xAB;
    // Byte 6 is the blue of pixel 2 in row 3, which was 2 * 7 + 3 = 17, so reading 0xAB afterwards
    // proves the copy happened.
    converter.CopyBitmapToPicture();
    EXPECT_EQ(picture.Row(3)[6], 0xAB);
    EXPECT_TRUE(converter.FromRGB(picture.data, picture.linesize, AV_PIX_FMT_BGR24, h, w));
    EXPECT_EQ(picture.Row(3)[6], 0xAB);
}

TEST_F(FormatConverterTest, OddSizesPaddedRowsAndOtherFormatsGoThroughTheScaler) {
    // In order: odd width, odd height, both odd with rows already padded to 4 bytes, and an even
    // size whose rows are 224 bytes instead of 192. One converter takes them all, so it must also
    // adapt to a changed size.
    struct Case {
        int width, height, lineBytes;
    } cases[] = {{33, 16, 33 * 3}, {32, 17, 96}, {33, 17, 100}, {64, 32, 64 * 3 + 32}};
    TFormatConverter converter;
    for (const Case& c : cases) {
        PackedPicture picture(c.width, c.height, c.lineBytes);
        ASSERT_TRUE(converter.ToRGB(picture.data, picture.linesize, AV_PIX_FMT_BGR24, true, c.height, c.width));
        EXPECT_TRUE(converter.UsedScaler()) << c.width << "x" << c.height;
        const TBitmap& bitmap = converter.Bitmap();
        ASSERT_EQ(bitmap.Width(), c.width);
        ASSERT_EQ(bitmap.Height(), c.height);
        EXPECT_EQ(bitmap.BytesPerLine() % 4, 0);
        // Same format: the scaler copies the pixels exactly.
        for (int y = 0; y < c.height; ++y)
            ASSERT_EQ(std::memcmp(bitmap.ScanLine(y), picture.Row(y), c.width * 3), 0) << c.width << " row " << y;
    }
}

TEST_F(FormatConverterTest, EditedBitmapGoesBackIntoAYuvPicture) {
    // Odd on both sides, so the chroma planes round up to 18 x 11.
    const int w = 35, h = 21;
    FramePtr frame = MakeFrame();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = w;
    frame->height = h;
    // Format and size must be set before this call, which derives the planes from them. Rows may
    // come out longer than the width, hence the row-by-row fills.
    ASSERT_GE(ff::av_frame_get_buffer(frame.get(), 0), 0);
    // Mid grey everywhere.
    for (int y = 0; y < h; ++y) std::memset(frame->data[0] + y * frame->linesize[0], 126, w);
    for (int p = 1; p < 3; ++p)
        for (int y = 0; y < (h + 1) / 2; ++y) std::memset(frame->data[p] + y * frame->linesize[p], 128, (w + 1) / 2);

    TFormatConverter converter;
    ASSERT_TRUE(converter.ToRGB(frame.get(), true));
    EXPECT_TRUE(converter.UsedScaler());
    TBitmap& bitmap = converter.Bitmap();
    const uint8_t* px = bitmap.ScanLine(10) + 17 * 3;
    // Limited-range luma runs from 16 to 235, so 126 becomes (126 - 16) * 255 / 219, about 128.
    // Neutral chroma keeps the three channels equal.
    EXPECT_NEAR(px[0], 128, 3);
    EXPECT_EQ(px[0], px[1]);
    EXPECT_EQ(px[1], px[2]);

    // Paint the whole bitmap white and write it back.
    for (int y = 0; y < h; ++y) std::memset(bitmap.ScanLine(y), 255, w * 3);
    // This call takes no target, so the frame changes only with the FromRGB that follows; the
    // order matters.
    converter.CopyBitmapToPicture();
    ASSERT_TRUE(converter.FromRGB(frame.get()));
    // Full white, 255, maps back to luma 235.
    for (int y = 0; y < h; y += 5)
        for (int x = 0; x < w; x += 7) EXPECT_NEAR(frame->data[0][y * frame->linesize[0] + x], 235, 2) << x << "," << y;
    EXPECT_NEAR(frame->data[1][3 * frame->linesize[1] + 4], 128, 2);
}

TEST_F(FormatConverterTest, BitmapLayoutsForEveryBitsPerPixel) {
    // A pure red picture (B, G, R bytes 0, 0, 255), odd width so rows need padding.
    const int w = 5, h = 2;
    PackedPicture picture(w, h, w * 3);
    for (int i = 0; i < w * h; ++i) {
        picture.bytes[i * 3] = 0;
        picture.bytes[i * 3 + 1] = 0;
        picture.bytes[i * 3 + 2] = 255;
    }
    // Rows are padded to 4 bytes: five pixels take 5 bytes at 8 bits, stored as 8, and 15 at 24
    // bits, stored as 16. Two-byte pixels are listed low byte first.
    struct Case {
        int bits;
        int bytesPerLine;
        std::vector<uint8_t> pixel;
    } cases[] = {
        {8, 8, {0x07}},                    // 3-3-2 with red in the low bits
        {15, 12, {0x00, 0x7C}},            // 0x7C00: x-5R-5G-5B, blue lowest
        {16, 12, {0x00, 0xF8}},            // 0xF800: 5R-6G-5B
        {24, 16, {0x00, 0x00, 0xFF}},      // B, G, R
        {32, 20, {0x00, 0x00, 0xFF, 0xFF}} // B, G, R, A
    };
    TFormatConverter converter;
    for (const Case& c : cases) {
        converter.SetBitsPixel(c.bits);
        ASSERT_TRUE(converter.ToRGB(picture.data, picture.linesize, AV_PIX_FMT_BGR24, true, h, w)) << c.bits;
        const TBitmap& bitmap = converter.Bitmap();
        EXPECT_EQ(bitmap.BitsPixel(), c.bits);
        EXPECT_EQ(bitmap.BytesPerLine(), c.bytesPerLine) << c.bits;
        EXPECT_EQ(converter.PaintInfo().BitsPixel, c.bits);
        // The last pixel catches a wrong pixel step that the first, at offset 0, cannot.
        for (int x : {0, w - 1})
            EXPECT_EQ(std::vector<uint8_t>(bitmap.ScanLine(1) + x * c.pixel.size(),
                                           bitmap.ScanLine(1) + (x + 1) * c.pixel.size()),
                      c.pixel)
                << c.bits << " bits, x=" << x;
    }
}

TEST_F(FormatConverterTest, InvalidInputAndBitsPixel) {
    TFormatConverter converter;
    try {
        converter.SetBitsPixel(12);
        FAIL() << "no exception";
    } catch (const FFmpegException& e) {
        EXPECT_STREQ(e.what(), "Invalid BitsPixel 12");
    }
    // A refused depth leaves the previous one in force.
    EXPECT_EQ(converter.BitsPixel(), 24);

    // Nothing converted yet: nothing to write back.
    uint8_t byte = 0;
    // Only one byte backs a row declared as 3, so the calls below must fail before touching
    // pixels.
    uint8_t* data[4] = {&byte};
    int linesize[4] = {3};
    converter.CopyBitmapToPicture();
    EXPECT_FALSE(converter.FromRGB(data, linesize, AV_PIX_FMT_BGR24, 1, 1));
    EXPECT_EQ(converter.LastError(), "Cannot initialize the fromRGB conversion context");

    EXPECT_FALSE(converter.ToRGB(data, linesize, AV_PIX_FMT_NONE, true, 2, 2));
    EXPECT_EQ(converter.LastError(), "Cannot initialize the toRGB conversion context");
    EXPECT_FALSE(converter.ToRGB(data, linesize, AV_PIX_FMT_BGR24, true, 0, 2));
}

} // namespace
