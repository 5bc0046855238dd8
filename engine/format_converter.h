// Conversion between decoded pictures (any FFmpeg pixel format) and the frame
// bitmap that event handlers read and paint on, and back.
#pragma once

#include "engine/ff_api.h"
#include "engine/ff_bitmap.h"
#include "engine/ff_raii.h"

#include <cstdint>
#include <string>

// What a painter needs of the last conversion: one packed plane.
struct TPaintInfo {
    int Width = 0;
    int Height = 0;
    int BytesPerLine = 0;
    int Planes = 0;
    int BitsPixel = 0;
    uint8_t* Bits = nullptr;
};

class TFormatConverter {
public:
    TFormatConverter();
    ~TFormatConverter();
    TFormatConverter(const TFormatConverter&) = delete;
    TFormatConverter& operator=(const TFormatConverter&) = delete;

    // 8, 15, 16, 24 (default) or 32; others throw FFmpegException
    // "Invalid BitsPixel %d".
    void SetBitsPixel(int bitsPixel);
    int BitsPixel() const { return bitmap_.BitsPixel(); }
    // The RGB-side pixel format of the bitmap's layout.
    AVPixelFormat RGBFormat() const { return RGBFormatOf(BitsPixel()); }
    static AVPixelFormat RGBFormatOf(int bitsPixel);

    // Converts a picture into the bitmap. With copyToBitmap the scaler writes
    // straight into the bitmap's rows (PaintInfo then has a negative line
    // size: the top row comes last in memory). The scaler is skipped when the
    // picture already has the bitmap's format, an even size and the bitmap's
    // row length: the picture itself is then the converted picture, and
    // CopyBitmapToPicture alone writes changes back into it.
    // False with "Cannot initialize the toRGB conversion context" on failure.
    bool ToRGB(uint8_t* const data[4], const int linesize[4], AVPixelFormat pixelFormat, bool copyToBitmap, int height,
               int width);
    bool ToRGB(const AVFrame* frame, bool copyToBitmap);

    // Last converted picture -> bitmap scan lines (row i to scan line i), and back.
    void CopyPictureToBitmap();
    void CopyBitmapToPicture();

    // Converts the intermediate RGB picture (after CopyBitmapToPicture) back
    // into the caller's picture in its own format. After a direct ToRGB there
    // is nothing to convert and the result is true. False with "Cannot
    // initialize the fromRGB conversion context" on failure.
    bool FromRGB(uint8_t* const data[4], const int linesize[4], AVPixelFormat pixelFormat, int height, int width);
    bool FromRGB(AVFrame* frame);

    TBitmap& Bitmap() { return bitmap_; }
    const TBitmap& Bitmap() const { return bitmap_; }
    const TPaintInfo& PaintInfo() const { return paintInfo_; }
    // True when the last successful ToRGB went through the scaler.
    bool UsedScaler() const { return usedScaler_; }
    const std::string& LastError() const { return lastError_; }

    // Scaler threads; 0: AutoThreads for the picture's size.
    int Threads = 0;
    // Threads worth using on a picture of this size, at most the usable cores.
    static int AutoThreads(int width, int height);

private:
    struct TScaler {
        SwsContextPtr context;
        int width = 0, height = 0;
        AVPixelFormat from = AV_PIX_FMT_NONE, to = AV_PIX_FMT_NONE;
    };
    bool prepareScaler(TScaler& scaler, int width, int height, AVPixelFormat from, AVPixelFormat to);
    bool scale(TScaler& scaler, uint8_t* const srcData[4], const int srcLinesize[4], uint8_t* const dstData[4],
               const int dstLinesize[4], int width, int height, AVPixelFormat from, AVPixelFormat to);
    bool growBuffer(int size);
    void resetPicture();

    TBitmap bitmap_;
    // Intermediate RGB picture over one block that only grows.
    AvBufferPtr buffer_;
    int bufferSize_ = 0;
    uint8_t* rgbData_[4] = {};
    int rgbLinesize_[4] = {};
    // The last converted picture: the intermediate one or the caller's.
    uint8_t* pictureData_[4] = {};
    int pictureLinesize_[4] = {};
    int pictureHeight_ = 0;
    bool usedScaler_ = false;
    bool pictureInBitmap_ = false; // the scaler wrote the bitmap's own rows
    bool haveConversion_ = false;
    TPaintInfo paintInfo_;
    TScaler toRGB_, fromRGB_;
    FramePtr srcFrame_, dstFrame_;
    BufferRefPtr placeholderRef_; // stands for caller-owned planes
    std::string lastError_;
};
