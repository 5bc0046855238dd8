#include "engine/format_converter.h"

#include "engine/ff_base.h"
#include "engine/ff_utils.h"

#include <algorithm>
#include <cstring>

namespace {
// Planes the converter does not own are handed to the scaler behind a
// reference that frees nothing.
void keepData(void*, uint8_t*) {}
// Gives the placeholder buffer reference an address to refer to; the picture planes themselves are
// reached through the frames' data pointers.
uint8_t placeholderByte = 0;

// The flag covers every RGB channel order, BGR included. A format without a descriptor counts as
// not RGB and so gets the bicubic flag.
bool isRGB(AVPixelFormat format) {
    const AVPixFmtDescriptor* desc = ff::av_pix_fmt_desc_get(format);
    return desc && (desc->flags & AV_PIX_FMT_FLAG_RGB);
}

// Bicubic (4) for everything with chroma to upsample. Between two RGB
// layouts at the same size there is nothing to filter: the point flag selects
// swscale's exact packed converters (its filtered path gets the last pixel of
// odd-width rows wrong for 15- and 16-bit output).
int scaleFlags(AVPixelFormat from, AVPixelFormat to) { return isRGB(from) && isRGB(to) ? SWS_POINT : SWS_BICUBIC; }
constexpr int BufferPadding = 64; // room for SIMD writes past the last row
} // namespace

TFormatConverter::TFormatConverter() : srcFrame_(MakeFrame()), dstFrame_(MakeFrame()) {
    // One reference is enough for both scratch frames because scale only lends it to them for the
    // length of a call.
    placeholderRef_.reset(ff::av_buffer_create(&placeholderByte, 1, keepData, nullptr, 0));
    if (!srcFrame_ || !dstFrame_ || !placeholderRef_) throw FFmpegException("Cannot allocate the picture converter");
}

TFormatConverter::~TFormatConverter() {
    // The scratch frames never own their planes.
    for (AVFrame* f : {srcFrame_.get(), dstFrame_.get()}) std::fill(std::begin(f->buf), std::end(f->buf), nullptr);
}

// The bitmap's depth alone decides the layout; 24 and any value not listed give BGR24.
AVPixelFormat TFormatConverter::RGBFormatOf(int bitsPixel) {
    switch (bitsPixel) {
        case 8:
            return AV_PIX_FMT_BGR8;
        case 15:
            return AV_PIX_FMT_RGB555LE;
        case 16:
            return AV_PIX_FMT_RGB565LE;
        case 32:
            return AV_PIX_FMT_BGRA;
        default:
            return AV_PIX_FMT_BGR24;
    }
}

// Forgets the last conversion, so FromRGB fails until ToRGB has run again. The buffer and the
// scalers are kept, as both are checked against their needs on each use.
void TFormatConverter::resetPicture() {
    std::fill(std::begin(pictureData_), std::end(pictureData_), nullptr);
    std::fill(std::begin(pictureLinesize_), std::end(pictureLinesize_), 0);
    pictureHeight_ = 0;
    pictureInBitmap_ = false;
    haveConversion_ = false;
    usedScaler_ = false;
    paintInfo_ = {};
}

void TFormatConverter::SetBitsPixel(int bitsPixel) {
    // Setting the depth already in use keeps the current picture. A refused depth throws before
    // resetPicture, which leaves the conversion record as it was.
    if (bitsPixel == bitmap_.BitsPixel()) return;
    bitmap_.SetBitsPixel(bitsPixel); // throws on a bad value
    resetPicture();
}

// The buffer only ever grows, and its old content is not carried over. The size is zeroed before
// allocating, so after a failure the next call tries again instead of trusting a block that is
// gone.
bool TFormatConverter::growBuffer(int size) {
    if (size <= bufferSize_) return true;
    buffer_.reset();
    bufferSize_ = 0;
    auto* block = static_cast<uint8_t*>(ff::av_malloc(static_cast<size_t>(size) + BufferPadding));
    if (!block) return false;
    buffer_.reset(block);
    bufferSize_ = size;
    return true;
}

bool TFormatConverter::prepareScaler(TScaler& scaler, int width, int height, AVPixelFormat from, AVPixelFormat to) {
    if (scaler.context && scaler.width == width && scaler.height == height && scaler.from == from && scaler.to == to)
        return true;
    scaler.context.reset();
    if (!ff::sws_isSupportedInput(from) || !ff::sws_isSupportedOutput(to)) return false;
    SwsContextPtr context(ff::sws_alloc_context());
    if (!context) return false;
    ff::av_opt_set_int(context.get(), "srcw", width, 0);
    ff::av_opt_set_int(context.get(), "srch", height, 0);
    ff::av_opt_set_pixel_fmt(context.get(), "src_format", from, 0);
    ff::av_opt_set_int(context.get(), "dstw", width, 0);
    ff::av_opt_set_int(context.get(), "dsth", height, 0);
    ff::av_opt_set_pixel_fmt(context.get(), "dst_format", to, 0);
    ff::av_opt_set_int(context.get(), "sws_flags", scaleFlags(from, to), 0);
    ff::av_opt_set_int(context.get(), "threads", Threads > 0 ? Threads : AutoThreads(width, height), 0);
    if (ff::sws_init_context(context.get(), nullptr, nullptr) < 0) return false;
    scaler.context = std::move(context);
    scaler.width = width;
    scaler.height = height;
    scaler.from = from;
    scaler.to = to;
    return true;
}

int TFormatConverter::AutoThreads(int width, int height) {
    // Waking a scaler thread costs about as much as converting a third of a
    // megapixel: a 640x480 picture converts fastest on one thread, 1080p on
    // six; more only add wake-ups (measured on 15 cores).
    constexpr int64_t PixelsPerThread = 320 * 1024;
    const int64_t wanted = std::max<int64_t>(int64_t(width) * height / PixelsPerThread, 1);
    return static_cast<int>(std::min<int64_t>(wanted, UsableCores()));
}

bool TFormatConverter::scale(TScaler& scaler, uint8_t* const srcData[4], const int srcLinesize[4],
                             uint8_t* const dstData[4], const int dstLinesize[4], int width, int height,
                             AVPixelFormat from, AVPixelFormat to) {
    // The threaded path takes frames with reference-counted planes; the
    // scratch frames carry the plane pointers behind references that own
    // nothing, so no picture is copied or allocated per call.
    AVFrame* src = srcFrame_.get();
    AVFrame* dst = dstFrame_.get();
    auto fill = [](AVFrame* f, uint8_t* const data[4], const int linesize[4], int w, int h, AVPixelFormat fmt,
                   AVBufferRef* ref) {
        for (int i = 0; i < 4; ++i) {
            f->data[i] = data[i];
            f->linesize[i] = linesize[i];
        }
        f->width = w;
        f->height = h;
        f->format = fmt;
        // A set buf[0] marks the planes as already provided; with an empty destination,
        // sws_scale_frame would allocate its own picture instead of writing to the caller's
        // memory.
        f->buf[0] = ref;
    };
    fill(src, srcData, srcLinesize, width, height, from, placeholderRef_.get());
    fill(dst, dstData, dstLinesize, width, height, to, placeholderRef_.get());
    int ret = ff::sws_scale_frame(scaler.context.get(), dst, src);
    // Takes the lent reference back at once, also after a failure, so that no later unref of a
    // frame can release placeholderRef_.
    src->buf[0] = nullptr;
    dst->buf[0] = nullptr;
    return ret >= 0;
}

bool TFormatConverter::ToRGB(uint8_t* const data[4], const int linesize[4], AVPixelFormat pixelFormat,
                             bool copyToBitmap, int height, int width) {
    static const char* const failure = "Cannot initialize the toRGB conversion context";
    if (width <= 0 || height <= 0 || !data || !data[0]) {
        lastError_ = failure;
        return false;
    }
    // Must come before the line size is read, since BytesPerLine depends on the new width.
    bitmap_.SetSize(width, height);
    const AVPixelFormat rgb = RGBFormat();
    const int bytesPerLine = bitmap_.BytesPerLine();
    // The picture is used in place only if format, even dimensions and line size all fit. With a
    // bitmap line of 1920 bytes, a 640 pixel wide BGR24 picture with line size 1920 passes, while
    // one padded to 1984 goes through the scaler.
    const bool needed = pixelFormat != rgb || (width & 1) || (height & 1) || linesize[0] != bytesPerLine;
    if (needed) {
        if (!prepareScaler(toRGB_, width, height, pixelFormat, rgb)) {
            lastError_ = failure;
            return false;
        }
        if (copyToBitmap) {
            // Straight into the bitmap: its top scan line is the last row in
            // memory, so the rows go there with a negative line size and no
            // copy is needed afterwards, nor before FromRGB.
            std::fill(std::begin(rgbData_), std::end(rgbData_), nullptr);
            std::fill(std::begin(rgbLinesize_), std::end(rgbLinesize_), 0);
            rgbData_[0] = bitmap_.ScanLine(0);
            rgbLinesize_[0] = -bytesPerLine;
        } else {
            // Rows are padded to multiples of 4 bytes: 5 pixels of BGR24 take 15 bytes and occupy
            // 16.
            int size = ff::av_image_get_buffer_size(rgb, width, height, 4);
            if (size < 0 || !growBuffer(size) ||
                ff::av_image_fill_arrays(rgbData_, rgbLinesize_, static_cast<uint8_t*>(buffer_.get()), rgb, width,
                                         height, 4) < 0) {
                lastError_ = failure;
                return false;
            }
        }
        if (!scale(toRGB_, data, linesize, rgbData_, rgbLinesize_, width, height, pixelFormat, rgb)) {
            lastError_ = failure;
            return false;
        }
        std::copy(std::begin(rgbData_), std::end(rgbData_), pictureData_);
        std::copy(std::begin(rgbLinesize_), std::end(rgbLinesize_), pictureLinesize_);
    } else {
        // Only the pointers are taken over, so the caller's planes must stay valid for as long as
        // the picture is copied or painted from here.
        std::copy(data, data + 4, pictureData_);
        std::copy(linesize, linesize + 4, pictureLinesize_);
    }
    pictureHeight_ = height;
    // FromRGB relies on this flag to know whether there is anything to convert back.
    usedScaler_ = needed;
    pictureInBitmap_ = needed && copyToBitmap;
    haveConversion_ = true;
    paintInfo_ = {width, height, pictureLinesize_[0], 1, bitmap_.BitsPixel(), pictureData_[0]};
    // Reached with a true condition only when the scaler was not needed, as a scaled picture was
    // already written into the bitmap.
    if (copyToBitmap && !pictureInBitmap_) CopyPictureToBitmap();
    return true;
}

bool TFormatConverter::ToRGB(const AVFrame* frame, bool copyToBitmap) {
    if (!frame) {
        lastError_ = "Cannot initialize the toRGB conversion context";
        return false;
    }
    return ToRGB(frame->data, frame->linesize, static_cast<AVPixelFormat>(frame->format), copyToBitmap, frame->height,
                 frame->width);
}

// Rows are addressed from the top on both sides, so the bitmap's reversed memory order needs no
// special care. With a line size of 1920, row 2 is read 3840 bytes into the picture and lands in
// the third scan line from the top.
void TFormatConverter::CopyPictureToBitmap() {
    if (!haveConversion_ || pictureInBitmap_) return;
    // The bitmap may have changed since ToRGB, so the smaller height and the shorter line bound
    // the copy. The line size is taken without its sign because it may be negative.
    const int rows = std::min(pictureHeight_, bitmap_.Height());
    const size_t length = static_cast<size_t>(std::min(std::abs(pictureLinesize_[0]), bitmap_.BytesPerLine()));
    for (int y = 0; y < rows; ++y)
        std::memcpy(bitmap_.ScanLine(y), pictureData_[0] + static_cast<ptrdiff_t>(y) * pictureLinesize_[0], length);
}

// Carries edits made in the bitmap back to the RGB picture. If ToRGB needed no scaler, that
// picture is the caller's own planes, which are then changed directly; otherwise it is the buffer
// that FromRGB reads.
void TFormatConverter::CopyBitmapToPicture() {
    if (!haveConversion_ || pictureInBitmap_) return;
    const int rows = std::min(pictureHeight_, bitmap_.Height());
    const size_t length = static_cast<size_t>(std::min(std::abs(pictureLinesize_[0]), bitmap_.BytesPerLine()));
    for (int y = 0; y < rows; ++y)
        std::memcpy(pictureData_[0] + static_cast<ptrdiff_t>(y) * pictureLinesize_[0], bitmap_.ScanLine(y), length);
}

bool TFormatConverter::FromRGB(uint8_t* const data[4], const int linesize[4], AVPixelFormat pixelFormat, int height,
                               int width) {
    static const char* const failure = "Cannot initialize the fromRGB conversion context";
    if (!haveConversion_ || !data || !data[0] || width <= 0 || height <= 0) {
        lastError_ = failure;
        return false;
    }
    // Nothing is written to data on this path: the RGB picture already is the planes given to
    // ToRGB. Edits made in a separate bitmap copy get there through CopyBitmapToPicture.
    if (!usedScaler_) return true; // the bitmap rows were the picture's rows
    // The scalers never resize, so the target must have the bitmap's present size.
    if (width != bitmap_.Width() || height != bitmap_.Height()) {
        lastError_ = failure;
        return false;
    }
    const AVPixelFormat rgb = RGBFormat();
    if (pictureInBitmap_) {
        // The bitmap as it is now (a handler may have changed its layout).
        std::fill(std::begin(pictureData_), std::end(pictureData_), nullptr);
        std::fill(std::begin(pictureLinesize_), std::end(pictureLinesize_), 0);
        // Addresses are read afresh because those stored by ToRGB may be out of date. The top row
        // with a negative line size walks the bitmap from top to bottom.
        pictureData_[0] = bitmap_.ScanLine(0);
        pictureLinesize_[0] = -bitmap_.BytesPerLine();
    }
    // Having its own scaler lets ToRGB and FromRGB alternate for each picture without rebuilding a
    // context every time.
    if (!prepareScaler(fromRGB_, width, height, rgb, pixelFormat) ||
        !scale(fromRGB_, pictureData_, pictureLinesize_, data, linesize, width, height, rgb, pixelFormat)) {
        lastError_ = failure;
        return false;
    }
    return true;
}

bool TFormatConverter::FromRGB(AVFrame* frame) {
    if (!frame) {
        lastError_ = "Cannot initialize the fromRGB conversion context";
        return false;
    }
    return FromRGB(frame->data, frame->linesize, static_cast<AVPixelFormat>(frame->format), frame->height,
                   frame->width);
}
