// What the effects dialog does, without widgets: its own decoder on the
// job's file, the working picture, the live preview of the effects on a
// selection, and what OK stores into the job. The dialog moves values
// between its controls and this class; tests drive it directly.
//
// Rectangles: the selection is in the view's pixels (the left image), the
// displayed rectangle is where the picture appears in that view, and the
// region is the selection in pixels of the picture. Right and bottom are
// exclusive.
#pragma once

#include "effects/fast_dib.h"
#include "effects/frame_effects.h"
#include "effects/old_film.h"
#include "profiles/job_record.h"

#include <functional>
#include <memory>
#include <string>

class TFFDecoder;

struct TPixelRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool operator==(const TPixelRect&) const = default;
};

struct TViewRect {
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const TViewRect&) const = default;
};

class TEffectPreview {
public:
    TEffectPreview();
    ~TEffectPreview();
    TEffectPreview(const TEffectPreview&) = delete;
    TEffectPreview& operator=(const TEffectPreview&) = delete;

    // Called where the dialog lets the window answer while it waits (seeking
    // back to the start of the file); may be empty.
    std::function<void()> ProcessMessages;

    // The Old Film overlay video, opened before the dialog shows. False with
    // the reason in OldFilm().LastError().
    bool OpenOverlay(const std::string& fileName);
    TOldFilm& OldFilm() { return oldFilm_; }

    // Activation: opens the file and decodes two pictures, the first of
    // which becomes the working picture; the overlay goes back to its start.
    // False (the dialog closes) without a video stream or when either
    // picture cannot be decoded.
    bool Open(const std::string& fileName);
    // Closes the file and the overlay (the dialog closes).
    void Close();

    // The preview timer: the next two pictures, the first kept as the
    // working picture. True when it is to be shown and rendered; false when
    // the second could not be decoded (the file was wound back to its start
    // and the next tick goes on from there).
    bool NextPicture();

    // Where the picture appears in the left image; sets the scale factors
    // (picture pixels per displayed pixel).
    void SetDisplayedRect(const TPixelRect& displayed);
    const TPixelRect& Displayed() const { return displayed_; }
    double ScaleX() const { return scaleX_; }
    double ScaleY() const { return scaleY_; }

    // The selection activation starts with: the job's last selection, or the
    // whole displayed picture when the job has no region yet.
    TViewRect InitialSelection(const TTree& job) const;
    TViewRect WholeSelection() const;

    // Old Film level changed: new scratch lines over the selection's width.
    void ResetLines(int level, const TViewRect& selection);

    // Renders the preview: the working picture with the levels applied to
    // the selection (old film first when its level is not 0). Stores the
    // selection into the job's EffectView fields and, once active, whether
    // the region covers the whole picture into EffectWholeFrame. Returns the
    // result picture.
    const TBitmap& Render(const TViewRect& selection, const TEffectLevels& levels, TTree& job);

    // OK: the scale factors, the region and the levels into the job.
    void Confirm(TTree& job, const TEffectLevels& levels) const;

    const TBitmap& Working() const { return working_; }
    const TBitmap& Result() const { return result_; }
    const TPixelRect& Region() const { return region_; }
    bool Active = false;
    bool Rendering = false;

private:
    // One decode into the working picture; false when none was decoded.
    bool decodeIntoWorking();
    bool decode();

    std::unique_ptr<TFFDecoder> decoder_;
    TOldFilm oldFilm_;
    TBitmap working_;
    TBitmap regionPicture_;
    TBitmap result_;
    TFastDIB dib_;
    TPixelRect displayed_;
    double scaleX_ = 1, scaleY_ = 1;
    TPixelRect region_;
};
