// The Old Film effect's pipeline on a region picture: vertical scratch lines
// that drift and die, speckle that breaks the scratches up, and a frame of
// the overlay video (data/oldfilm.dat: grain, dust, flicker, warm tone)
// stretched over the picture and multiplied into it. The desaturation that
// follows is one of the levels (effects::ApplyLevels).
//
// Each user of the effect owns one TOldFilm: the effects dialog one, every
// conversion task one of its own, so nothing is shared between threads.
// No Qt; the overlay is read with the decoder component.
#pragma once

#include "effects/fast_dib.h"
#include "effects/frame_effects.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TFFDecoder;

// One vertical scratch line.
class TOLDLine {
public:
    virtual ~TOLDLine() = default;
    // Draws the line 1 pixel wide from the top to the bottom of the picture
    // at the rounded position (nothing when that lies outside), then moves
    // it by its speed and ages it by one frame; with no life left it is dead.
    virtual void Draw(TFastDIB& picture);

    bool Dead = false;
    int Life = 0;        // frames left
    double Position = 0; // column
    double Speed = 0;    // columns per frame
    uint32_t Color = 0;  // 0xRRGGBB
    int Width = 1;       // kept with the line; drawing does not use it
};

class TOldFilm {
public:
    TOldFilm();
    ~TOldFilm();
    TOldFilm(const TOldFilm&) = delete;
    TOldFilm& operator=(const TOldFilm&) = delete;

    // Opens the overlay video; false with the decoder's reason in LastError.
    // The FFmpeg libraries must be bound.
    bool OpenOverlay(const std::string& fileName);
    void CloseOverlay();
    bool OverlayOpen() const;
    // Back to the overlay's first picture.
    void RewindOverlay();

    // Frees every line and makes (level div 5) + 1 new ones, their
    // positions drawn from 0..width-1.
    void ResetLines(int level, int width);
    int LineCount() const { return static_cast<int>(lines_.size()); }
    const TOLDLine& Line(int index) const { return *lines_[index]; }

    // The pipeline on a 24-bit picture: the scratch lines (dead ones are
    // replaced by new lines at the end of the list, first drawn in the next
    // frame), the speckle, and the next overlay picture multiplied in (left
    // out while no overlay is open). The generator is seeded once per call.
    void Process(TFastDIB& picture);

    const std::string& LastError() const { return lastError_; }

private:
    std::unique_ptr<TOLDLine> newLine(int width);
    void speckle(TFastDIB& picture, const std::vector<int>& columns);
    bool nextOverlayPicture();

    std::vector<std::unique_ptr<TOLDLine>> lines_;
    TRandom random_;
    std::unique_ptr<TFFDecoder> overlay_;
    TBitmap overlayPicture_;
    std::vector<uint8_t> kept_;   // the drawn columns before drawing
    std::vector<int> columnSlot_; // per column: its place in kept_, or -1
    std::string lastError_;
};

// Resizes `overlay` (24-bit) to the picture's size with bilinear
// interpolation in 16.16 fixed point and multiplies it into the picture:
// each byte becomes (byte * overlay byte) >> 8. 24-bit pictures.
void MultiplyResizedOverlay(TFastDIB& picture, const TBitmap& overlay);
