/*
 * Keeps a frame picture in one zero-filled block of bottom-up rows and makes turned or mirrored
 * copies of it. The constructor and SetBitsPixel check the depth before they store it, and a
 * change of size or depth goes through allocate(), which drops the old pixels. OrientedBitmap
 * works through ScanLine, so its arithmetic counts rows from the top of the picture although
 * memory runs the other way.
 */
#include "engine/ff_bitmap.h"

#include "engine/ff_base.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
bool validBits(int bits) { return bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32; }

void checkBits(int bits) {
    if (!validBits(bits)) {
        char text[64];
        std::snprintf(text, sizeof text, "Invalid BitsPixel %d", bits);
        throw FFmpegException(text);
    }
}
} // namespace

TBitmap::TBitmap(int width, int height, int bitsPixel) {
    checkBits(bitsPixel);
    // Stored before SetSize, whose allocate() works out the row length from it.
    bitsPixel_ = bitsPixel;
    SetSize(width, height);
}

int TBitmap::BytesPerLine(int width, int bitsPixel) {
    int bits = bitsPixel == 15 ? 16 : bitsPixel;
    // Five pixels at 24 bits are 120 bits: (120 + 31) / 32 = 4 words, so 16 bytes. The product is
    // taken in 64 bits so that a wide row does not overflow.
    return static_cast<int>(((static_cast<int64_t>(std::max(width, 0)) * bits + 31) / 32) * 4);
}

void TBitmap::SetBitsPixel(int bitsPixel) {
    checkBits(bitsPixel);
    if (bitsPixel == bitsPixel_) return;
    bitsPixel_ = bitsPixel;
    allocate();
}

void TBitmap::allocate() {
    const size_t bytes = static_cast<size_t>(BytesPerLine()) * height_;
    pixels_.assign(bytes == 0 ? 0 : bytes + TailPadding, 0);
}

void TBitmap::SetSize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    allocate();
}

void TBitmap::FillBlack() { std::fill(pixels_.begin(), pixels_.end(), 0); }

void TBitmap::Assign(const TBitmap& other) {
    if (&other == this) return;
    width_ = other.width_;
    height_ = other.height_;
    bitsPixel_ = other.bitsPixel_;
    pixels_ = other.pixels_;
}

uint32_t Bitmap8PaletteColor(int index) {
    // Entry 193 (binary 11 000 001) has r = 1, g = 0 and b = 3, which scale to 36, 0 and 255:
    // 0xFF2400FF.
    int r = index & 7, g = (index >> 3) & 7, b = (index >> 6) & 3;
    uint32_t r8 = r * 255 / 7, g8 = g * 255 / 7, b8 = b * 255 / 3;
    return 0xFF000000u | (r8 << 16) | (g8 << 8) | b8;
}

TBitmap OrientedBitmap(const TBitmap& source, int rotation, bool mirrored) {
    const bool turned = rotation == 90 || rotation == 270;
    const int w = source.Width(), h = source.Height();
    TBitmap result(turned ? h : w, turned ? w : h, source.BitsPixel());
    const int bytes = source.BitsPixel() == 15 ? 2 : source.BitsPixel() / 8;
    const int outW = result.Width(), outH = result.Height();
    for (int y = 0; y < outH; ++y) {
        uint8_t* out = result.ScanLine(y);
        for (int x = 0; x < outW; ++x) {
            // The mirror is the last step: undo it first, then the turn.
            const int mx = mirrored ? outW - 1 - x : x;
            int sx = mx, sy = y;
            switch (rotation) {
                case 90:
                    // For a 3 x 2 source the result is 2 x 3, and its top left pixel reads sx = 0,
                    // sy = 1: the bottom left corner comes to the top, a clockwise turn.
                    sx = y, sy = h - 1 - mx;
                    break;
                case 180:
                    sx = w - 1 - mx, sy = h - 1 - y;
                    break;
                case 270:
                    sx = w - 1 - y, sy = mx;
                    break;
                default:
                    break;
            }
            std::memcpy(out + x * bytes, source.ScanLine(sy) + sx * bytes, bytes);
        }
    }
    return result;
}
