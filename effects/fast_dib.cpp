/*
 * Builds the pixel buffer the effects write to, either as owned memory or as row pointers into a
 * bitmap. Create, LoadFrom and Attach all pass through setLayout, which clears the masks and the
 * colour table, so those are filled in only afterwards. Draw and the row accessors then reach
 * pixels through rows_. An attached buffer holds raw addresses, so the bitmap must outlive it and
 * keep its pixel memory in place.
 */
#include "effects/fast_dib.h"

#include <algorithm>
#include <cstring>

namespace {

bool dibDepth(int bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32; }

} // namespace

void TFastDIB::setLayout(int width, int height, int bitsPixel) {
    if (!dibDepth(bitsPixel) || width <= 0 || height <= 0) width = height = 0;
    width_ = width;
    height_ = height;
    // A rejected depth becomes 24, so Stride() and BytesPerPixel() still work on the empty buffer.
    bitsPixel_ = dibDepth(bitsPixel) ? bitsPixel : 24;
    RedMask = GreenMask = BlueMask = 0;
    RedShift = GreenShift = BlueShift = 0;
    Colors.fill(0);
    if (bitsPixel_ == 16) {
        // 5-6-5, the usual 16-bit layout.
        RedMask = 0xF800, GreenMask = 0x07E0, BlueMask = 0x001F;
        RedShift = 11, GreenShift = 5, BlueShift = 0;
    }
}

void TFastDIB::Create(int width, int height, int bitsPixel) {
    setLayout(width, height, bitsPixel);
    const size_t stride = static_cast<size_t>(Stride());
    pixels_.assign(stride * static_cast<size_t>(height_), 0);
    rows_.resize(static_cast<size_t>(height_));
    for (int n = 0; n < height_; ++n) rows_[n] = pixels_.data() + stride * n;
}

void TFastDIB::LoadFrom(const TBitmap& bitmap) {
    // 15-bit pixels also take two bytes, so they are stored as depth 16 and differ only in their
    // masks.
    const int bits = bitmap.BitsPixel() == 15 ? 16 : bitmap.BitsPixel();
    Create(bitmap.Width(), bitmap.Height(), bits);
    if (Empty()) return;
    if (bitmap.BitsPixel() == 15) {
        RedMask = 0x7C00, GreenMask = 0x03E0, BlueMask = 0x001F;
        RedShift = 10, GreenShift = 5, BlueShift = 0;
    } else if (bits == 8) {
        for (int i = 0; i < 256; ++i) Colors[i] = Bitmap8PaletteColor(i);
    }
    // Same width and depth: the stored rows have the same layout.
    std::memcpy(pixels_.data(), bitmap.Bits(), std::min(pixels_.size(), bitmap.ByteSize()));
}

void TFastDIB::Attach(TBitmap& bitmap, int left, int top, int width, int height) {
    pixels_.clear();
    pixels_.shrink_to_fit();
    left = std::max(left, 0);
    top = std::max(top, 0);
    // A rectangle that starts past the right or bottom edge gets a size of 0 or less, which
    // setLayout turns into an empty buffer.
    width = std::min(width, bitmap.Width() - left);
    height = std::min(height, bitmap.Height() - top);
    const int bits = bitmap.BitsPixel() == 15 ? 16 : bitmap.BitsPixel();
    setLayout(width, height, bits);
    rows_.resize(static_cast<size_t>(height_));
    if (Empty()) return;
    if (bitmap.BitsPixel() == 15) {
        RedMask = 0x7C00, GreenMask = 0x03E0, BlueMask = 0x001F;
        RedShift = 10, GreenShift = 5, BlueShift = 0;
    } else if (bits == 8) {
        for (int i = 0; i < 256; ++i) Colors[i] = Bitmap8PaletteColor(i);
    }
    const size_t offset = static_cast<size_t>(left) * bits / 8;
    // Stored row 0 of the rectangle is its bottom row.
    for (int n = 0; n < height_; ++n) rows_[n] = bitmap.ScanLine(top + height_ - 1 - n) + offset;
}

void TFastDIB::Draw(TBitmap& target, int x, int y) const {
    const int targetBits = target.BitsPixel() == 15 ? 16 : target.BitsPixel();
    if (Empty() || targetBits != bitsPixel_ || bitsPixel_ < 8) return;
    const int bpp = bitsPixel_ / 8;
    // Columns of the buffer that land inside the target: with x = -3, width 10 and a target 5
    // wide, columns 3 to 7 go to target columns 0 to 4.
    const int fromX = std::max(0, -x);
    const int toX = std::min(width_, target.Width() - x);
    if (toX <= fromX) return;
    const size_t bytes = static_cast<size_t>(toX - fromX) * bpp;
    for (int line = 0; line < height_; ++line) {
        const int ty = y + line;
        if (ty < 0 || ty >= target.Height()) continue;
        const uint8_t* from = ScanLine(line) + static_cast<size_t>(fromX) * bpp;
        uint8_t* to = target.ScanLine(ty) + static_cast<size_t>(x + fromX) * bpp;
        // A buffer attached to this target and drawn at its own position has nothing to copy;
        // shifted sideways, source and destination overlap, hence memmove.
        if (from != to) std::memmove(to, from, bytes);
    }
}
