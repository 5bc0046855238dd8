// A job's effects as the conversion applies them: the settings copied from
// the job record when its task is built, and TFrameEffects, the per-task
// object the video output hook runs on every frame (the levels, the region
// and the task's own old-film state). Also the job-record side of the
// effects: levels by name, the description lines of the "Effect" node.
// No widgets, no Qt.
#pragma once

#include "effects/fast_dib.h"
#include "effects/frame_effects.h"
#include "effects/old_film.h"
#include "effects/parallel_rows.h"
#include "profiles/job_record.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The effect settings of one job, as a task carries them.
struct TEffectSettings {
    TEffectLevels Levels;
    // The region covers the whole picture: each frame uses its own size.
    bool WholeFrame = true;
    // The region in pixels of the source picture (right, bottom exclusive),
    // applied at the same place of the output frame.
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    // Width of the effects dialog's selection (its view pixels): where the
    // first scratch lines are placed. 0 without a dialog selection.
    int SelectionWidth = 0;
};

TEffectLevels EffectLevelsOf(const TTree& job);
// Copies the effect fields (region, selection, scales, levels; not
// HasEffects) from one record to another.
void CopyEffectFields(const TTree& from, TTree& to);
void StoreEffectLevels(TTree& job, const TEffectLevels& levels);
TEffectSettings EffectSettingsOf(const TTree& job);

// One effect level by the job record's field name (any letter case): its
// range as the effects dialog offers it.
struct TEffectLevelInfo {
    const char* Name;    // the field name: "Brightness", ..., "OldFilm", ...
    const char* Caption; // the description line's name: "Old Film"
    int Minimum;
    int Maximum;
    int TEffectLevels::*Level;
};
const std::vector<TEffectLevelInfo>& EffectLevelInfos();
// The entry of a name; null when there is none.
const TEffectLevelInfo* FindEffectLevel(std::string_view name);

// The "Effect" node's description lines: "Brightness = 10", ... for each
// level that is not 0, in the dialog's order.
std::vector<std::string> EffectDescriptionLines(const TEffectLevels& levels);

// The effects of one conversion task. The video output hook calls Apply on
// the task's worker thread for every frame; nothing in here is shared with
// another task or with the window.
class TFrameEffects {
public:
    explicit TFrameEffects(const TEffectSettings& settings);

    bool NeedsOldFilm() const { return settings_.Levels.OldFilm != 0; }
    // For Old Film: opens the overlay video and makes the first scratch
    // lines. False with the reason; true at once without Old Film.
    bool PrepareOldFilm(const std::string& overlayFile, std::string& error);

    // Applies the effects to the frame in place: the region (the whole frame
    // with WholeFrame; limited to the frame), the old-film pipeline when
    // Old Film is on, then the levels in their order. 24- or 32-bit frames.
    void Apply(TBitmap& frame);

    const TEffectSettings& Settings() const { return settings_; }
    const TOldFilm& OldFilm() const { return oldFilm_; }

private:
    // The region of `bitmap` at (left, top, width, height) gets the effects.
    void applyToRegion(TBitmap& bitmap, int left, int top, int width, int height);

    TEffectSettings settings_;
    TOldFilm oldFilm_;
    TFastDIB view_;
    TBitmap region_; // 24-bit copy of a region of a frame of another depth
    // Effects that change each pixel on its own run in bands of rows on
    // several cores for large regions; the rest runs on the caller's thread.
    bool pointwise_ = false;
    std::unique_ptr<TParallelRows> parallel_;
    std::vector<TFastDIB> bands_;
};
