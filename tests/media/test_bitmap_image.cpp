/*
 * Checks how a TBitmap reaches Qt in the five pixel layouts, from 8 to 32 bits. One helper paints
 * a small two-colour bitmap, and the test sends it through the shared view, the upright copy and
 * the painter in turn. The colours sit in different rows, so both a swapped channel and a picture
 * turned upside down show up as a wrong pixel.
 */
#include "engine/ff_bitmap.h"
#include "media/bitmap_image.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace {

// A bitmap whose top row is red and every other row blue, in a layout.
TBitmap TwoColourBitmap(int bits) {
    // Six pixels of 24 bits are 18 bytes, not a multiple of four, so a wrong line length would
    // shift the rows.
    TBitmap bitmap(6, 4, bits);
    for (int y = 0; y < bitmap.Height(); ++y) {
        uint8_t* row = bitmap.ScanLine(y);
        const bool red = y == 0;
        for (int x = 0; x < bitmap.Width(); ++x) {
            switch (bits) {
                case 8:
                    // Red fills the low three bits and blue the top two; the 15 and 16 bit layouts
                    // instead keep blue in the low five bits.
                    row[x] = red ? 0x07 : 0xC0;
                    break;
                case 15:
                    reinterpret_cast<uint16_t*>(row)[x] = red ? 0x7C00 : 0x001F;
                    break;
                case 16:
                    reinterpret_cast<uint16_t*>(row)[x] = red ? 0xF800 : 0x001F;
                    break;
                case 24:
                    row[x * 3] = red ? 0 : 255;
                    row[x * 3 + 1] = 0;
                    row[x * 3 + 2] = red ? 255 : 0;
                    break;
                case 32:
                    row[x * 4] = red ? 0 : 255;
                    row[x * 4 + 1] = 0;
                    row[x * 4 + 2] = red ? 255 : 0;
                    row[x * 4 + 3] = 255;
                    break;
            }
        }
    }
    return bitmap;
}

TEST(BitmapImage, ViewsShareMemoryAndShowTheRightColours) {
    for (int bits : {8, 15, 16, 24, 32}) {
        TBitmap bitmap = TwoColourBitmap(bits);
        QImage view = BitmapView(bitmap);
        ASSERT_FALSE(view.isNull()) << bits;
        EXPECT_EQ(view.constBits(), bitmap.Bits()) << "no copy, " << bits << " bits";
        EXPECT_EQ(view.bytesPerLine(), bitmap.BytesPerLine());
        // Stored order: the top row of the picture is the view's last row.
        EXPECT_EQ(QColor(view.pixel(2, 3)), QColor(Qt::red)) << bits;
        EXPECT_EQ(QColor(view.pixel(2, 0)), QColor(Qt::blue)) << bits;

        QImage upright = BitmapToImage(bitmap);
        EXPECT_EQ(QColor(upright.pixel(5, 0)), QColor(Qt::red)) << bits;
        EXPECT_EQ(QColor(upright.pixel(5, 3)), QColor(Qt::blue)) << bits;

        QImage canvas(12, 8, QImage::Format_RGB32);
        canvas.fill(Qt::black);
        {
            QPainter painter(&canvas);
            PaintBitmap(painter, QRectF(0, 0, 12, 8), bitmap);
        }
        // The 6x4 bitmap is stretched to 12x8, so its red top row covers canvas rows 0 and 1 and
        // row 7 is blue.
        EXPECT_EQ(QColor(canvas.pixel(6, 0)), QColor(Qt::red)) << bits;
        EXPECT_EQ(QColor(canvas.pixel(6, 7)), QColor(Qt::blue)) << bits;
    }
    EXPECT_TRUE(BitmapView(TBitmap()).isNull());
}

} // namespace
