/*
 * Moves effect settings between job records and the per-task object that applies them to video
 * frames. A record's levels and region are copied into a settings value, which TFrameEffects keeps
 * for the whole task. With Old Film on, PrepareOldFilm comes first, to open the overlay and set up
 * the lines, and then Apply runs once per frame. Apply limits the region to the frame, brings
 * 32-bit pixels down to a 24-bit copy and hands over to applyToRegion, which works either in
 * parallel bands or on one view. A single table of names, ranges and member pointers drives both
 * the lookup by name and the description lines.
 */
#include "effects/job_effects.h"

#include <algorithm>
#include <cctype>

TEffectLevels EffectLevelsOf(const TTree& job) {
    TEffectLevels levels;
    levels.Brightness = job.Brightness;
    levels.Mosaic = job.Mosaic;
    levels.Contrast = job.Contrast;
    levels.Saturation = job.Saturation;
    levels.Blur = job.Blur;
    levels.Sharpen = job.Sharpen;
    levels.Emboss = job.Emboss;
    levels.Noise = job.Noise;
    levels.OldFilm = job.OldFilm;
    levels.Red = job.Red;
    levels.Green = job.Green;
    levels.Blue = job.Blue;
    return levels;
}

// The mirror of EffectLevelsOf. CopyEffectFields passes the levels through both, so a level
// missing from either one is silently not copied between records.
void StoreEffectLevels(TTree& job, const TEffectLevels& levels) {
    job.Brightness = levels.Brightness;
    job.Mosaic = levels.Mosaic;
    job.Contrast = levels.Contrast;
    job.Saturation = levels.Saturation;
    job.Blur = levels.Blur;
    job.Sharpen = levels.Sharpen;
    job.Emboss = levels.Emboss;
    job.Noise = levels.Noise;
    job.OldFilm = levels.OldFilm;
    job.Red = levels.Red;
    job.Green = levels.Green;
    job.Blue = levels.Blue;
}

void CopyEffectFields(const TTree& from, TTree& to) {
    to.EffectWholeFrame = from.EffectWholeFrame;
    to.EffectScaleX = from.EffectScaleX;
    to.EffectScaleY = from.EffectScaleY;
    to.EffectLeft = from.EffectLeft;
    to.EffectTop = from.EffectTop;
    to.EffectRight = from.EffectRight;
    to.EffectBottom = from.EffectBottom;
    to.EffectViewLeft = from.EffectViewLeft;
    to.EffectViewTop = from.EffectViewTop;
    to.EffectViewRight = from.EffectViewRight;
    to.EffectViewBottom = from.EffectViewBottom;
    StoreEffectLevels(to, EffectLevelsOf(from));
}

TEffectSettings EffectSettingsOf(const TTree& job) {
    TEffectSettings settings;
    settings.Levels = EffectLevelsOf(job);
    settings.WholeFrame = job.EffectWholeFrame;
    settings.Left = job.EffectLeft;
    settings.Top = job.EffectTop;
    settings.Right = job.EffectRight;
    settings.Bottom = job.EffectBottom;
    // A reversed or empty selection gives 0 instead of a negative width, and PrepareOldFilm then
    // falls back to the region's width. A view from 40 to 360 gives 320.
    settings.SelectionWidth = std::max(job.EffectViewRight - job.EffectViewLeft, 0);
    return settings;
}

// The table is built on the first call and lives until the program ends, so the pointers
// FindEffectLevel returns into it stay valid.
const std::vector<TEffectLevelInfo>& EffectLevelInfos() {
    // The dialog's tab order, which is also the order of the description lines.
    static const std::vector<TEffectLevelInfo> infos = {
        {"Brightness", "Brightness", -255, 255, &TEffectLevels::Brightness},
        {"Contrast", "Contrast", -255, 255, &TEffectLevels::Contrast},
        {"Saturation", "Saturation", -255, 255, &TEffectLevels::Saturation},
        {"Mosaic", "Mosaic", 0, 30, &TEffectLevels::Mosaic},
        {"Blur", "Blur", 0, 10, &TEffectLevels::Blur},
        {"Sharpen", "Sharpen", 0, 10, &TEffectLevels::Sharpen},
        {"Emboss", "Emboss", 0, 10, &TEffectLevels::Emboss},
        {"Noise", "Noise", 0, 255, &TEffectLevels::Noise},
        {"OldFilm", "Old Film", 0, 30, &TEffectLevels::OldFilm},
        {"Red", "Red", -255, 255, &TEffectLevels::Red},
        {"Green", "Green", -255, 255, &TEffectLevels::Green},
        {"Blue", "Blue", -255, 255, &TEffectLevels::Blue},
    };
    return infos;
}

const TEffectLevelInfo* FindEffectLevel(std::string_view name) {
    for (const TEffectLevelInfo& info : EffectLevelInfos()) {
        const std::string_view field = info.Name;
        // The sizes are compared first because std::equal takes its length from the field alone
        // and would read past the end of a shorter name. The casts keep negative char values away
        // from std::tolower, where they are undefined.
        if (field.size() == name.size() && std::equal(field.begin(), field.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            }))
            return &info;
    }
    return nullptr;
}

std::vector<std::string> EffectDescriptionLines(const TEffectLevels& levels) {
    std::vector<std::string> lines;
    for (const TEffectLevelInfo& info : EffectLevelInfos()) {
        const int level = levels.*info.Level;
        if (level != 0) lines.push_back(std::string(info.Caption) + " = " + std::to_string(level));
    }
    return lines;
}

// Mosaic, Blur, Sharpen and Emboss read other pixels of the picture, so cutting the region into
// bands would show at the seams. Old Film also rules bands out, because its processing runs only
// on the single-view path of applyToRegion.
TFrameEffects::TFrameEffects(const TEffectSettings& settings) : settings_(settings), region_(0, 0, 24) {
    const TEffectLevels& l = settings_.Levels;
    pointwise_ = l.Mosaic == 0 && l.Blur == 0 && l.Sharpen == 0 && l.Emboss == 0 && l.OldFilm == 0;
}

bool TFrameEffects::PrepareOldFilm(const std::string& overlayFile, std::string& error) {
    if (!NeedsOldFilm()) return true;
    if (!oldFilm_.OpenOverlay(overlayFile)) {
        error = oldFilm_.LastError();
        return false;
    }
    // As the dialog makes them when its Old Film level is set; without a
    // dialog selection, over the region.
    const int width = settings_.SelectionWidth > 0 ? settings_.SelectionWidth : settings_.Right - settings_.Left;
    oldFilm_.ResetLines(settings_.Levels.OldFilm, width);
    return true;
}

void TFrameEffects::applyToRegion(TBitmap& bitmap, int left, int top, int width, int height) {
    const uint64_t seed = effects::ClockSeed(); // one per frame
    // Below this many pixels the helpers cost more than they save.
    constexpr int64_t ParallelPixels = 256 * 1024;
    // The product is taken in 64 bits so that large sizes can't overflow. A 1920 x 1080 region has
    // 2,073,600 pixels and goes to the bands; 640 x 360 has 230,400, below the limit of 262,144,
    // and stays on this thread.
    if (pointwise_ && static_cast<int64_t>(width) * height >= ParallelPixels && height >= 64) {
        // Made at the first region large enough and kept for later frames, so small pictures never
        // create it.
        if (!parallel_) parallel_ = std::make_unique<TParallelRows>(TParallelRows::DefaultHelpers());
        const int count = parallel_->Bands();
        if (count > 1) {
            bands_.resize(static_cast<size_t>(count));
            for (int b = 0; b < count; ++b) {
                // Each band ends where the next begins and the last ends at height, so no row is
                // missed or done twice: 100 rows in 3 bands give 0-33, 33-66 and 66-100.
                const int from = height * b / count, to = height * (b + 1) / count;
                bands_[b].Attach(bitmap, left, top + from, width, to - from);
            }
            // Each band's noise has a seed of its own.
            parallel_->Run([&](int band) { effects::ApplyLevels(bands_[band], settings_.Levels, seed + band); });
            return;
        }
    }
    // Also reached by a large region when there is only one band.
    view_.Attach(bitmap, left, top, width, height);
    if (NeedsOldFilm()) oldFilm_.Process(view_);
    effects::ApplyLevels(view_, settings_.Levels, seed);
}

void TFrameEffects::Apply(TBitmap& frame) {
    if (frame.Empty()) return;
    // Set again on every frame, so the region follows a change of frame size; Settings() then
    // shows the size of the last frame applied.
    if (settings_.WholeFrame) {
        settings_.Left = 0;
        settings_.Top = 0;
        settings_.Right = frame.Width();
        settings_.Bottom = frame.Height();
    }
    // The region stays in source pixels; on a smaller output frame only the
    // part inside the frame exists.
    const int left = std::clamp(settings_.Left, 0, frame.Width());
    const int top = std::clamp(settings_.Top, 0, frame.Height());
    // Using left as the lower bound keeps the range valid for std::clamp and the width from going
    // negative. In a 640-pixel-wide frame, a region from 600 to 800 becomes 600 to 640, while one
    // from 700 to 800 shrinks to nothing and the frame is left alone.
    const int right = std::clamp(settings_.Right, left, frame.Width());
    const int bottom = std::clamp(settings_.Bottom, top, frame.Height());
    if (right <= left || bottom <= top) return;

    if (frame.BitsPixel() == 24) {
        // The region is worked on where it lies in the frame.
        applyToRegion(frame, left, top, right - left, bottom - top);
        return;
    }
    if (frame.BitsPixel() != 32) return; // the hook's bitmaps are 24- or 32-bit
    // Another depth: through a 24-bit copy, the fourth bytes kept.
    region_.SetSize(right - left, bottom - top);
    // Row addresses are asked for line by line, since the two bitmaps differ in bytes per pixel
    // and in row length.
    for (int y = 0; y < region_.Height(); ++y) {
        const uint8_t* from = frame.ScanLine(top + y) + left * 4;
        uint8_t* to = region_.ScanLine(y);
        for (int x = 0; x < region_.Width(); ++x, from += 4, to += 3) to[0] = from[0], to[1] = from[1], to[2] = from[2];
    }
    applyToRegion(region_, 0, 0, region_.Width(), region_.Height());
    // The target pointer moves on by 4 but only bytes 0 to 2 are written, which is how the fourth
    // byte survives.
    for (int y = 0; y < region_.Height(); ++y) {
        const uint8_t* from = region_.ScanLine(y);
        uint8_t* to = frame.ScanLine(top + y) + left * 4;
        for (int x = 0; x < region_.Width(); ++x, from += 3, to += 4) to[0] = from[0], to[1] = from[1], to[2] = from[2];
    }
}
