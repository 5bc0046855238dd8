/*
 * Converts between three spaces: picture pixels, view pixels and the values kept in a job. The
 * editor needs Activate first, which sets the fitted rectangle and the two scales that the other
 * conversions use. From then on the band and the edits drive each other: BandMoved derives the
 * edits from the band, and EditChanged places the band from the edits. StoreInto writes both,
 * together with the last crop that came from the band, and a later Activate reads part of that
 * back to restore the band.
 */
#include "effects/crop_geometry.h"

#include "engine/ff_utils.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace crop {

TIntRect FitPicture(int pictureWidth, int pictureHeight, int viewWidth, int viewHeight) {
    if (pictureWidth <= 0 || pictureHeight <= 0 || viewWidth <= 0 || viewHeight <= 0) return {};
    // The smaller ratio wins so that both sides fit. A 1280x720 picture in 280x209 has ratios
    // 0.21875 and about 0.29; the first gives 280 x 157.5, rounded to 158, with Top = (209 - 158)
    // / 2 = 25.
    const double scale =
        std::min(static_cast<double>(viewWidth) / pictureWidth, static_cast<double>(viewHeight) / pictureHeight);
    // The lower limit keeps a very thin picture visible when its scaled side rounds to 0.
    const int width = std::clamp(RoundEven(pictureWidth * scale), 1, viewWidth);
    const int height = std::clamp(RoundEven(pictureHeight * scale), 1, viewHeight);
    TIntRect rect;
    rect.Left = (viewWidth - width) / 2;
    rect.Top = (viewHeight - height) / 2;
    rect.Right = rect.Left + width;
    rect.Bottom = rect.Top + height;
    return rect;
}

TBitmap CropBitmap(const TBitmap& picture, const TIntRect& part) {
    const int width = part.Width() > 0 ? part.Width() : 1;
    const int height = part.Height() > 0 ? part.Height() : 1;
    TBitmap result(width, height, picture.BitsPixel());
    // Filled before the early returns and the clipped copy, because neither writes the pixels
    // outside the picture.
    result.FillBlack();
    if (part.Width() <= 0 || part.Height() <= 0 || picture.Empty()) return result;
    const int bytesPixel = (picture.BitsPixel() + 7) / 8;
    // Only the overlap with the picture is copied, and its offset in the result is kept: a part
    // with Left = -10 puts picture column 0 at result column 10.
    const int left = std::max(part.Left, 0), right = std::min(part.Right, picture.Width());
    const int top = std::max(part.Top, 0), bottom = std::min(part.Bottom, picture.Height());
    if (left >= right || top >= bottom) return result;
    const size_t bytes = static_cast<size_t>(right - left) * bytesPixel;
    for (int y = top; y < bottom; ++y)
        std::memcpy(result.ScanLine(y - part.Top) + static_cast<size_t>(left - part.Left) * bytesPixel,
                    picture.ScanLine(y) + static_cast<size_t>(left) * bytesPixel, bytes);
    return result;
}

std::vector<std::string> CropNodeLines(const TTree& job) {
    return {
        "Left = " + std::to_string(job.CropLeft),
        "Right   = " + std::to_string(job.CropRight),
        "Top = " + std::to_string(job.CropTop),
        "Bottom = " + std::to_string(job.CropBottom),
        "Cropped area size = " + std::to_string(job.CropRight - job.CropLeft) + " X " +
            std::to_string(job.CropBottom - job.CropTop),
    };
}

void TCropEditor::Activate(int pictureWidth, int pictureHeight, const TTree& job) {
    pictureWidth_ = std::max(pictureWidth, 0);
    pictureHeight_ = std::max(pictureHeight, 0);
    bitmapRect_ = FitPicture(pictureWidth_, pictureHeight_, ViewWidth, ViewHeight);
    // Each axis has its own scale because the fitted sides are rounded separately: 1280x720 gives
    // 1280 / 280 = 4.571 across but 720 / 158 = 4.557 down. An empty rectangle gets 1.0, which
    // avoids a division by zero here and in the later conversions.
    sx_ = bitmapRect_.Width() > 0 ? static_cast<double>(pictureWidth_) / bitmapRect_.Width() : 1.0;
    sy_ = bitmapRect_.Height() > 0 ? static_cast<double>(pictureHeight_) / bitmapRect_.Height() : 1.0;
    // The edits, the sizes and the last band crop start at zero even when a stored band is
    // restored below; they get values from the band only at the next BandMoved.
    edits_ = TCropValues{};
    lastBandCrop_ = TCropValues{};
    sizeX_ = sizeY_ = 0;
    // A job counts as cropped before when its last band crop is not empty.
    const bool croppedBefore = job.CropViewLeft != job.CropViewRight && job.CropViewTop != job.CropViewBottom;
    if (croppedBefore)
        band_ = TBandRect{static_cast<double>(job.CropFrameLeft), static_cast<double>(job.CropFrameTop),
                          static_cast<double>(job.CropFrameRight), static_cast<double>(job.CropFrameBottom)};
    else
        band_ = TBandRect{static_cast<double>(bitmapRect_.Left), static_cast<double>(bitmapRect_.Top),
                          static_cast<double>(bitmapRect_.Right), static_cast<double>(bitmapRect_.Bottom)};
    clampBand();
}

int TCropEditor::Maximum(TCropEdit edit) const {
    return edit == ceLeft || edit == ceRight ? pictureWidth_ : pictureHeight_;
}

// Each edge rounded; right and bottom no further than the picture's, left
// and top no nearer the view's edge than the picture's.
void TCropEditor::clampBand() {
    band_.Left = std::max(RoundEven(band_.Left), bitmapRect_.Left);
    band_.Top = std::max(RoundEven(band_.Top), bitmapRect_.Top);
    band_.Right = std::min(RoundEven(band_.Right), bitmapRect_.Right);
    band_.Bottom = std::min(RoundEven(band_.Bottom), bitmapRect_.Bottom);
}

void TCropEditor::Default() {
    band_ = TBandRect{static_cast<double>(bitmapRect_.Left), static_cast<double>(bitmapRect_.Top),
                      static_cast<double>(bitmapRect_.Right), static_cast<double>(bitmapRect_.Bottom)};
    clampBand();
}

void TCropEditor::PlaceBand(const TIntRect& part) {
    // A hair of tolerance keeps an edge that falls exactly on a view pixel
    // from moving a whole pixel outwards through floating-point error.
    constexpr double tolerance = 1e-9;
    // With sx_ = 1280 / 280, a left edge at 100 is view pixel 21.875 and goes down to 21, which
    // BandMoved turns into 96. A right edge at 1180 is 258.125 and goes up to 259, which becomes
    // 1184. Rounding to nearest could land inside the part instead.
    band_.Left = std::floor(part.Left / sx_ + tolerance) + bitmapRect_.Left;
    band_.Top = std::floor(part.Top / sy_ + tolerance) + bitmapRect_.Top;
    band_.Right = std::ceil(part.Right / sx_ - tolerance) + bitmapRect_.Left;
    band_.Bottom = std::ceil(part.Bottom / sy_ - tolerance) + bitmapRect_.Top;
    clampBand();
}

const TCropValues& TCropEditor::BandMoved() {
    int left = RoundEven(band_.Left), top = RoundEven(band_.Top);
    int right = RoundEven(band_.Right), bottom = RoundEven(band_.Bottom);
    // Limited while still in view coordinates, the same as bitmapRect_.Right; the rectangle's
    // offset is subtracted only afterwards. The rounded and limited values stay local, so band_
    // keeps what the view set.
    right = std::min(right, bitmapRect_.Right);
    bottom = std::min(bottom, bitmapRect_.Bottom);
    left = std::max(left - bitmapRect_.Left, 0);
    top = std::max(top - bitmapRect_.Top, 0);
    right = std::max(right - bitmapRect_.Left, 0);
    bottom = std::max(bottom - bitmapRect_.Top, 0);
    TCropValues crop;
    crop.Left = RoundEven(left * sx_);
    crop.Right = RoundEven(sx_ * right);
    crop.Top = RoundEven(top * sy_);
    crop.Bottom = RoundEven(sy_ * bottom);
    // Kept apart from edits_ because EditChanged alters only the edits; StoreInto saves the two
    // separately.
    lastBandCrop_ = crop;
    edits_ = crop;
    sizeX_ = crop.Right - crop.Left;
    sizeY_ = crop.Bottom - crop.Top;
    return lastBandCrop_;
}

int TCropEditor::clampEdit(TCropEdit edit, int value) const { return std::clamp(value, 0, Maximum(edit)); }

void TCropEditor::EditChanged(TCropEdit edit, int value) {
    TCropValues& e = edits_;
    switch (edit) {
        case ceLeft:
            e.Left = clampEdit(ceLeft, value);
            // The opposite edit stays put and the typed one gives way. With Right = 100, a typed
            // Left of 95 becomes 80, and so does 90, since a gap of exactly 10 already counts as
            // too small.
            if (e.Left >= e.Right - 10) e.Left = clampEdit(ceLeft, e.Right - 20);
            break;
        case ceRight:
            e.Right = clampEdit(ceRight, value);
            if (e.Left + 10 >= e.Right) e.Right = clampEdit(ceRight, e.Left + 20);
            break;
        case ceTop:
            e.Top = clampEdit(ceTop, value);
            if (e.Top >= e.Bottom - 10) e.Top = clampEdit(ceTop, e.Bottom - 20);
            break;
        case ceBottom:
            e.Bottom = clampEdit(ceBottom, value);
            if (e.Top + 10 >= e.Bottom) e.Bottom = clampEdit(ceBottom, e.Top + 20);
            break;
    }
    // The band may now lie between view pixels. A BandMoved after this rounds it and can change
    // the typed value: at sx_ = 1280 / 280, Left = 100 gives 21.875, rounds to 22 and comes back
    // as 101. The sizes and the last band crop are not touched here.
    band_.Left = e.Left / sx_ + bitmapRect_.Left;
    band_.Top = e.Top / sy_ + bitmapRect_.Top;
    band_.Right = e.Right / sx_ + bitmapRect_.Left;
    band_.Bottom = e.Bottom / sy_ + bitmapRect_.Top;
}

void TCropEditor::StoreInto(TTree& job) const {
    job.CropScaleX = sx_;
    job.CropScaleY = sy_;
    // Activate tests these four fields to tell whether the job was cropped before. If BandMoved
    // has not run since Activate they are all zero, and the next Activate starts from the whole
    // picture, ignoring the band stored below.
    job.CropViewLeft = lastBandCrop_.Left;
    job.CropViewRight = lastBandCrop_.Right;
    job.CropViewTop = lastBandCrop_.Top;
    job.CropViewBottom = lastBandCrop_.Bottom;
    job.CropLeft = edits_.Left;
    job.CropRight = edits_.Right;
    job.CropTop = edits_.Top;
    job.CropBottom = edits_.Bottom;
    job.CropFrameLeft = RoundEven(band_.Left);
    job.CropFrameRight = RoundEven(band_.Right);
    job.CropFrameTop = RoundEven(band_.Top);
    job.CropFrameBottom = RoundEven(band_.Bottom);
}

} // namespace crop
