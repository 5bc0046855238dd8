/*
 * Plays a video and shows a job's effects on a selected part of each picture. Decoding fills
 * working_, which stays unprocessed, so Render can run again on the same picture with other
 * levels. Render maps the selection from view to picture pixels, processes a copy of that region
 * and draws it over a fresh copy of the picture. Open must come before SetDisplayedRect, whose
 * scales depend on the picture size, and SetDisplayedRect before Render. Confirm stores the region
 * left by the last Render.
 */
#include "effects/effect_preview.h"

#include "effects/job_effects.h"
#include "media/ff_decode.h"

#include <algorithm>
#include <cmath>

namespace {

// To nearest, ties to even, as picture geometry rounds everywhere.
int Round(double value) { return static_cast<int>(std::nearbyint(value)); }

// A picture that cannot be decoded again after winding back: give up the tick.
constexpr int MaxRewinds = 4;

} // namespace

TEffectPreview::TEffectPreview()
    : decoder_(std::make_unique<TFFDecoder>()), working_(0, 0, 24), regionPicture_(0, 0, 24), result_(0, 0, 24) {}

// Defined where TFFDecoder is a complete type, which the unique_ptr needs in order to delete it.
TEffectPreview::~TEffectPreview() = default;

bool TEffectPreview::OpenOverlay(const std::string& fileName) { return oldFilm_.OpenOverlay(fileName); }

bool TEffectPreview::decode() {
    try {
        // Exceptions become a plain false, so callers treat a decoder error like the end of the
        // file and can retry.
        return decoder_->DecodeVideoFrame();
    } catch (const std::exception&) {
        return false;
    }
}

// When decoding fails the copy is skipped and working_ keeps the previous picture.
bool TEffectPreview::decodeIntoWorking() { return decode() && decoder_->CopyFrameToBitmap(working_); }

bool TEffectPreview::Open(const std::string& fileName) {
    Active = false;
    decoder_->CloseFile();
    try {
        if (!decoder_->OpenFile(fileName)) return false;
    } catch (const std::exception&) {
        return false;
    }
    if (decoder_->VideoStreamCount() <= 0) return false;
    // Two pictures are required: one to show and one decoded ahead, the same pairing as in
    // NextPicture.
    if (!decodeIntoWorking() || !decode()) return false;
    result_.Assign(working_);
    region_ = {0, 0, working_.Width(), working_.Height()};
    oldFilm_.RewindOverlay();
    return true;
}

void TEffectPreview::Close() {
    Active = false;
    decoder_->CloseFile();
    oldFilm_.CloseOverlay();
}

bool TEffectPreview::NextPicture() {
    decodeIntoWorking();
    // True only when the second picture decodes straight away. After winding back the result is
    // false, whether or not decoding recovered.
    if (decode()) return true;
    for (int rewind = 0; rewind < MaxRewinds; ++rewind) {
        if (ProcessMessages) ProcessMessages();
        if (decoder_->EndOfStream()) {
            try {
                // A failed seek is ignored because the decoding below shows whether it mattered,
                // and the loop is bounded.
                decoder_->Seek(0, 0);
            } catch (const std::exception&) {
            }
        }
        // This result is dropped; only the second of the pair decides whether the rewind worked.
        decode();
        if (decode()) break;
    }
    return false;
}

void TEffectPreview::SetDisplayedRect(const TPixelRect& displayed) {
    displayed_ = displayed;
    // Picture pixels per view pixel: a picture 1280 wide shown 320 wide gives 4.0. Call this again
    // when the picture or its place in the view changes.
    scaleX_ = displayed.Width() > 0 ? static_cast<double>(working_.Width()) / displayed.Width() : 1.0;
    scaleY_ = displayed.Height() > 0 ? static_cast<double>(working_.Height()) / displayed.Height() : 1.0;
}

TViewRect TEffectPreview::WholeSelection() const {
    return {static_cast<double>(displayed_.Left), static_cast<double>(displayed_.Top),
            static_cast<double>(displayed_.Right), static_cast<double>(displayed_.Bottom)};
}

TViewRect TEffectPreview::InitialSelection(const TTree& job) const {
    // Equal edges mean the job has no stored region. The test uses picture pixels, which Confirm
    // writes, but the selection returned is in view pixels, which Render writes.
    if (job.EffectLeft == job.EffectRight || job.EffectTop == job.EffectBottom) return WholeSelection();
    return {static_cast<double>(job.EffectViewLeft), static_cast<double>(job.EffectViewTop),
            static_cast<double>(job.EffectViewRight), static_cast<double>(job.EffectViewBottom)};
}

void TEffectPreview::ResetLines(int level, const TViewRect& selection) {
    oldFilm_.ResetLines(level, Round(selection.Right - selection.Left));
}

const TBitmap& TEffectPreview::Render(const TViewRect& selection, const TEffectLevels& levels, TTree& job) {
    Rendering = true;
    // 1. The unprocessed picture.
    result_.Assign(working_);

    // 2. The selection as shown.
    int left = Round(selection.Left), top = Round(selection.Top);
    int right = Round(selection.Right), bottom = Round(selection.Bottom);
    // Written at each render, unlike the picture coordinates, which reach the job only through
    // Confirm.
    job.EffectViewLeft = left;
    job.EffectViewTop = top;
    job.EffectViewRight = right;
    job.EffectViewBottom = bottom;

    // 3. Into picture pixels.
    const TPixelRect& d = displayed_;
    // The edges are limited in view coordinates before the offset is removed. With the picture
    // shown from x = 10 to 330 at scale 4, a selection from 50 to 250 becomes 40 to 240, and then
    // 160 to 960 in the picture.
    right = std::min(right, d.Right);
    bottom = std::min(bottom, d.Bottom);
    left = std::max(left - d.Left, 0);
    top = std::max(top - d.Top, 0);
    right = std::min(right - d.Left, d.Right);
    bottom = std::min(bottom - d.Top, d.Bottom);
    region_ = {Round(left * scaleX_), Round(top * scaleY_), Round(right * scaleX_), Round(bottom * scaleY_)};

    // 4. The region's picture (at least 1 x 1; what lies outside the picture is black).
    const int width = std::max(region_.Width(), 1);
    const int height = std::max(region_.Height(), 1);
    regionPicture_.SetSize(width, height);
    regionPicture_.FillBlack();
    for (int y = 0; y < height; ++y) {
        const int sy = region_.Top + y;
        if (sy < 0 || sy >= working_.Height()) continue;
        // Columns are clipped to the picture, while the target offset below still counts from
        // region_.Left, so the copied pixels keep their place. The factor 3 there relies on the
        // 24-bit bitmaps set up in the constructor.
        const int from = std::max(region_.Left, 0);
        const int to = std::min(region_.Left + width, working_.Width());
        if (to > from)
            std::copy(working_.ScanLine(sy) + from * 3, working_.ScanLine(sy) + to * 3,
                      regionPicture_.ScanLine(y) + (from - region_.Left) * 3);
    }

    // 5-6. Old film, the levels, and the result drawn back at the region's place.
    dib_.Attach(regionPicture_, 0, 0, width, height);
    // Old film runs first, so the levels also act on what it adds.
    if (levels.OldFilm != 0) oldFilm_.Process(dib_);
    effects::ApplyLevels(dib_, levels, effects::ClockSeed());
    dib_.Draw(result_, region_.Left, region_.Top);

    // 7. Whole picture or part of it.
    if (Active)
        job.EffectWholeFrame = region_.Left <= 0 && region_.Top <= 0 && region_.Right >= working_.Width() &&
                               region_.Bottom >= working_.Height();
    Rendering = false;
    return result_;
}

void TEffectPreview::Confirm(TTree& job, const TEffectLevels& levels) const {
    job.EffectScaleX = scaleX_;
    job.EffectScaleY = scaleY_;
    // These come from the last Render, or are the whole picture if none has run since Open, so
    // render after the last change of the selection.
    job.EffectLeft = region_.Left;
    job.EffectTop = region_.Top;
    job.EffectRight = region_.Right;
    job.EffectBottom = region_.Bottom;
    StoreEffectLevels(job, levels);
}
