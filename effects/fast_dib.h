// The frame buffer the picture effects work on: a device-independent bitmap
// with its rows stored bottom-up (stored row 0 is the bottom row of the
// picture), each row padded to a multiple of 4 bytes, and a table of row
// addresses in stored order. 24-bit pixels are blue, green, red; 32-bit
// pixels blue, green, red, unused.
//
// A buffer either owns its pixels (Create, LoadFrom) or works in place on a
// rectangle of a bitmap (Attach): the effects see the same rows either way,
// so a region of a frame is changed without copying it out and back.
// No Qt, no FFmpeg calls.
#pragma once

#include "engine/ff_bitmap.h"

#include <array>
#include <cstdint>
#include <vector>

class TFastDIB {
public:
    TFastDIB() = default;
    TFastDIB(const TFastDIB&) = delete;
    TFastDIB& operator=(const TFastDIB&) = delete;
    TFastDIB(TFastDIB&&) = default; // the rows keep pointing into the moved pixels
    TFastDIB& operator=(TFastDIB&&) = default;

    // An owned buffer of that size and depth (1, 4, 8, 16, 24 or 32 bits),
    // every byte 0. Other depths, or a size below 1, give an empty buffer.
    void Create(int width, int height, int bitsPixel);
    // An owned copy of a bitmap: its size, depth, masks (15/16 bits) or
    // colour table (8 bits), and pixels.
    void LoadFrom(const TBitmap& bitmap);
    // Works on the rectangle (left, top, width, height) of the bitmap in
    // place; top counts from the top of the picture. The rectangle is
    // limited to the bitmap; nothing is copied.
    void Attach(TBitmap& bitmap, int left, int top, int width, int height);
    // Copies the buffer onto the bitmap with its top-left corner at (x, y),
    // 1:1, clipped to the bitmap. Both must have the same depth.
    void Draw(TBitmap& target, int x, int y) const;

    int Width() const { return width_; }
    int Height() const { return height_; }
    int BitsPixel() const { return bitsPixel_; }
    bool Empty() const { return width_ <= 0 || height_ <= 0; }
    // Bytes of one row as an owned buffer of this size stores it (padded).
    int Stride() const { return TBitmap::BytesPerLine(width_, bitsPixel_); }
    // Bytes of pixel data in one row, without padding.
    int RowBytes() const { return (width_ * bitsPixel_ + 7) / 8; }
    int BytesPerPixel() const { return bitsPixel_ / 8; }

    // Stored row n (0 = bottom row of the picture).
    uint8_t* Row(int n) { return rows_[n]; }
    const uint8_t* Row(int n) const { return rows_[n]; }
    // Scan line y counted from the top of the picture.
    uint8_t* ScanLine(int y) { return rows_[height_ - 1 - y]; }
    const uint8_t* ScanLine(int y) const { return rows_[height_ - 1 - y]; }

    // 16-bit layouts: masks and shifts of red, green and blue.
    uint32_t RedMask = 0, GreenMask = 0, BlueMask = 0;
    int RedShift = 0, GreenShift = 0, BlueShift = 0;
    // Up to 8 bits: the colour table, entries 0xAARRGGBB.
    std::array<uint32_t, 256> Colors{};

private:
    void setLayout(int width, int height, int bitsPixel);

    int width_ = 0;
    int height_ = 0;
    int bitsPixel_ = 24;
    std::vector<uint8_t> pixels_; // owned buffers only
    std::vector<uint8_t*> rows_;
};
