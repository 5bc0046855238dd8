// The crop dialog's geometry without widgets: where the picture sits in the
// 280x209 view, the rubber band in view pixels, the crop in picture pixels,
// the four edits with their minimum-distance rules, and what OK stores in the
// job. The dialog moves values between its controls and TCropEditor; tests
// drive TCropEditor directly.
#pragma once

#include "engine/ff_bitmap.h"
#include "profiles/job_record.h"

#include <string>
#include <vector>

namespace crop {

// Integer rectangle; right and bottom are coordinates (one past the last pixel).
struct TIntRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool operator==(const TIntRect&) const = default;
};

// The rubber band: view pixels, not rounded.
struct TBandRect {
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const TBandRect&) const = default;
};

// Where a picture is drawn in a view: scaled (up or down) to fit with its
// shape kept, centred. An empty picture gives an empty rectangle.
TIntRect FitPicture(int pictureWidth, int pictureHeight, int viewWidth, int viewHeight);

// The part (left, top)-(right, bottom) of a picture as a bitmap of its own,
// with the picture's bits per pixel; 1x1 where the part is not positive.
// Parts reaching outside the picture are black there.
TBitmap CropBitmap(const TBitmap& picture, const TIntRect& part);

// The five description lines of a job's "Crop" node.
std::vector<std::string> CropNodeLines(const TTree& job);

// The four track edits.
enum TCropEdit { ceLeft, ceRight, ceTop, ceBottom };

// The crop in picture pixels as the four edits hold it.
struct TCropValues {
    int Left = 0, Right = 0, Top = 0, Bottom = 0;
    bool operator==(const TCropValues&) const = default;
};

class TCropEditor {
public:
    static constexpr int ViewWidth = 280;
    static constexpr int ViewHeight = 209;

    // Activation once the picture is known: the bitmap rectangle, the scale
    // factors, the edits' maxima and the band (on the whole picture for a job
    // not cropped before, else the job's stored band), clamped to the picture.
    void Activate(int pictureWidth, int pictureHeight, const TTree& job);

    int PictureWidth() const { return pictureWidth_; }
    int PictureHeight() const { return pictureHeight_; }
    const TIntRect& BitmapRect() const { return bitmapRect_; }
    // Picture pixels per view pixel.
    double ScaleX() const { return sx_; }
    double ScaleY() const { return sy_; }
    // The edits' maxima: the picture width (left, right) or height (top, bottom).
    int Maximum(TCropEdit edit) const;

    const TBandRect& Band() const { return band_; }
    // The user dragged or resized the band (view pixels, as the view holds it).
    void SetBand(const TBandRect& band) { band_ = band; }
    // Default: the band back on the whole picture. The edits follow at the
    // next BandMoved.
    void Default();
    // Auto: the band on a rectangle of picture pixels, its edges moved
    // outwards to whole view pixels so that BandMoved never cuts into it.
    void PlaceBand(const TIntRect& picturePart);

    // The band turned into picture pixels (view edges rounded, limited to
    // the bitmap rectangle, scaled with ties-to-even rounding); the edits and
    // the size take these values, which are kept as the last band crop.
    const TCropValues& BandMoved();
    const TCropValues& LastBandCrop() const { return lastBandCrop_; }

    const TCropValues& Edits() const { return edits_; }
    // The read-only size edits, as the last BandMoved set them.
    int SizeX() const { return sizeX_; }
    int SizeY() const { return sizeY_; }
    // A value typed into an edit: the edit keeps at least 10 pixels from its
    // opposite one (else it moves 20 pixels away from it), each edit stays in
    // 0..its maximum, and the band is placed on the edits' rectangle. The
    // caller runs BandMoved when the preview is off.
    void EditChanged(TCropEdit edit, int value);

    // OK: scale factors, last band crop, the edits and the band rectangle
    // (edges rounded) into the job.
    void StoreInto(TTree& job) const;

private:
    void clampBand();
    int clampEdit(TCropEdit edit, int value) const;

    int pictureWidth_ = 0, pictureHeight_ = 0;
    TIntRect bitmapRect_;
    double sx_ = 1, sy_ = 1;
    TBandRect band_;
    TCropValues lastBandCrop_;
    TCropValues edits_;
    int sizeX_ = 0, sizeY_ = 0;
};

} // namespace crop
