// The frame bitmap: a device-independent bitmap as event handlers, effects and
// snapshots see a picture. Rows are stored bottom-up (the last scan line
// first in memory) and every row is padded to a multiple of 4 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TBitmap {
public:
    TBitmap() = default;
    TBitmap(int width, int height, int bitsPixel = 24);

    // 8, 15, 16, 24 or 32; anything else throws FFmpegException
    // "Invalid BitsPixel %d". Changing it keeps the size and clears the pixels.
    void SetBitsPixel(int bitsPixel);
    int BitsPixel() const { return bitsPixel_; }

    // Resizes (negative values count as 0); pixels are kept only when the
    // layout did not change, else they are cleared to black.
    void SetSize(int width, int height);
    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return width_ == 0 || height_ == 0; }

    // Bytes of one stored row: width x bits, rounded up to 32 bits.
    int BytesPerLine() const { return BytesPerLine(width_, bitsPixel_); }
    static int BytesPerLine(int width, int bitsPixel);

    // Scan line y counted from the top of the picture.
    uint8_t* ScanLine(int y) { return pixels_.data() + static_cast<size_t>(height_ - 1 - y) * BytesPerLine(); }
    const uint8_t* ScanLine(int y) const {
        return pixels_.data() + static_cast<size_t>(height_ - 1 - y) * BytesPerLine();
    }
    // First byte in memory (the bottom row), as a DIB's bits.
    uint8_t* Bits() { return pixels_.data(); }
    const uint8_t* Bits() const { return pixels_.data(); }
    size_t ByteSize() const { return static_cast<size_t>(BytesPerLine()) * height_; }

    // Every byte 0: black in each layout.
    void FillBlack();
    // Takes size, layout and pixels of another bitmap.
    void Assign(const TBitmap& other);

    // Bytes kept after the top row (the last row in memory), so that a SIMD
    // converter writing a little past a row end stays inside the block.
    static constexpr size_t TailPadding = 64;

private:
    void allocate();

    int width_ = 0;
    int height_ = 0;
    int bitsPixel_ = 24;
    std::vector<uint8_t> pixels_;
};

// The same picture turned clockwise by rotation degrees (0, 90, 180 or 270),
// then mirrored left to right when mirrored; same bits per pixel.
TBitmap OrientedBitmap(const TBitmap& source, int rotation, bool mirrored);

// The 8-bit layout is a fixed 3-3-2 palette (blue in the top two bits, then
// green, red in the low three bits); this gives entry i as 0xAARRGGBB.
uint32_t Bitmap8PaletteColor(int index);
