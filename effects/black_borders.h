// Finding the black bars around a picture (letterbox, pillarbox or both):
// the part of the frame that holds picture in any of several frames spread
// over the file. A row or column counts as bar only while it is black in
// every sampled frame, so the result never cuts into picture; frames that are
// black all over (fades, gaps) say nothing and are skipped. No widgets: the
// crop dialog's "Auto" and movaro-cli's --crop auto share it.
#pragma once

#include "effects/crop_geometry.h"
#include "engine/ff_bitmap.h"

#include <string>

class TFFDecoder;

namespace crop {

// Brightest luma (0-255, of the bitmap's RGB) a bar pixel may have. Black
// from a limited-range source is 0 after conversion; compression noise in a
// bar stays far below this.
constexpr int BlackLevel = 36;

// The rectangle of one frame outside which every row and column is black;
// empty (all zero) when the whole frame is black. 24- or 32-bit bitmaps.
TIntRect PictureArea(const TBitmap& frame, int blackLevel = BlackLevel);

// Collects the picture areas of several frames of one size.
class TBorderScan {
public:
    void Add(const TBitmap& frame);
    // Frames seen, and those that held any picture.
    int Frames() const { return frames_; }
    int PictureFrames() const { return pictureFrames_; }
    // The union of the frames' picture areas (empty before a frame with picture).
    const TIntRect& Area() const { return area_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    int frames_ = 0, pictureFrames_ = 0;
    int width_ = 0, height_ = 0;
    TIntRect area_;
};

struct TBlackBorders {
    // Picture size of the sampled frames (upright, as the decoder gives them).
    int Width = 0, Height = 0;
    // The part to keep, in picture pixels (right and bottom are coordinates);
    // the whole picture when no bars were found.
    TIntRect Keep;
    // Bars were found: Keep is smaller than the picture.
    bool Found = false;
    int SampledFrames = 0;
};

// Samples `samples` frames spread over the file open in the decoder (seeking;
// from the start when the file cannot seek or its length is unknown) and
// finds the bars. A remainder under a third of the width or height is taken
// for a dark picture rather than bars, and nothing is cropped then. The
// decoder's position is left anywhere. False with a reason when no picture
// could be decoded.
bool DetectBlackBorders(TFFDecoder& decoder, TBlackBorders& result, std::string& error, int samples = 12);

// The same for a file: opens it with the decoder (whose libraries are bound)
// and closes it again.
bool DetectBlackBorders(TFFDecoder& decoder, const std::string& path, TBlackBorders& result, std::string& error,
                        int samples = 12);

} // namespace crop
