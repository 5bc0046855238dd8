// The picture effects: Brightness, Contrast, Saturation, Mosaic, Blur,
// Sharpen, Emboss, Noise, the Old Film desaturation, Red, Green and Blue.
// Each changes a frame buffer in place, acting on the blue, green and red
// bytes of 24- and 32-bit pixels (the fourth byte of a 32-bit pixel stays as
// it is; Mosaic copies it with the pixel). Other depths are left unchanged.
//
// The arithmetic is fixed (tables built by byte ramps in 16.16 fixed point,
// integer division truncating toward zero) so that a picture gives the same
// result in the effects dialog's preview and in every converted frame. The
// loops work on whole rows with tables and saturating arithmetic the
// compiler can vectorise. No Qt, no FFmpeg calls.
#pragma once

#include "effects/fast_dib.h"

#include <array>
#include <cstdint>

// The twelve effect levels of a job; 0 switches an effect off.
struct TEffectLevels {
    int Brightness = 0, Mosaic = 0, Contrast = 0, Saturation = 0, Blur = 0, Sharpen = 0, Emboss = 0, Noise = 0,
        OldFilm = 0, Red = 0, Green = 0, Blue = 0;
    bool operator==(const TEffectLevels&) const = default;
};

// A byte table applied to one colour of every pixel.
struct TLookupTable {
    std::array<uint8_t, 256> Values{};
    // Set when the apply loop may compute the table instead of looking it
    // up (checked against every entry when the table is built): with
    // d = max(i - Offset, 0), Values[i] == clamp(Base + d * (Step >> 16) +
    // ((d * (Step & 0xFFFF)) >> 16)), all in 16-bit lanes.
    bool Linear = false;
    int Base = 0;
    int Offset = 0;
    int Step = 0;
};

namespace effects {

// Fills table entries startIndex..endIndex with a ramp from startValue:
// step = ((endValue - startValue + 1) * 65536) div n with n = endIndex -
// startIndex (nothing when n <= 0); entry i gets the low byte of acc >> 16,
// acc starting at startValue * 65536 and growing by step. All four
// arguments are bytes (taken modulo 256).
void Ramp(TLookupTable& table, int startIndex, int startValue, int endIndex, int endValue);
// Brightness table B(a) (a above 255 counts as 255); B(0) is the identity.
TLookupTable BrightnessTable(int a);
// Contrast table C(a) (a above 255 counts as 255).
TLookupTable ContrastTable(int a);
// Red bytes through `red`, green through `green`, blue through `blue`.
void ApplyTables(TFastDIB& dib, const TLookupTable& red, const TLookupTable& green, const TLookupTable& blue);

void Brightness(TFastDIB& dib, int level);
void Contrast(TFastDIB& dib, int level);
void Red(TFastDIB& dib, int level);
void Green(TFastDIB& dib, int level);
void Blue(TFastDIB& dib, int level);
// Saturation with amount 0..511 (256 keeps the colours, 0 gives grey).
void Saturation(TFastDIB& dib, int amount);
// Blocks of |width| x |height| filled with one pixel near their middle.
void Mosaic(TFastDIB& dib, int width, int height);
// One blur pass with the radius, in place.
void BlurPass(TFastDIB& dib, int radius);
// `level` passes with radius 1, 2, ..., level.
void Blur(TFastDIB& dib, int level);

// Weights of the five-point filter: the pixels `distance` rows earlier in
// storage (P) and later (Q), `distance` columns to the left (l) and right
// (r), and the centre pixel.
struct TFivePointWeights {
    int Pl, Pr, Ql, Qr, Centre;
};
inline constexpr TFivePointWeights SharpenWeights{1, 1, 1, 1, -10};
inline constexpr TFivePointWeights EmbossWeights{4, 4, -4, -4, 10};
// Each byte becomes clamp(weighted sum div (sum of the weights, 1 when 0)), in place.
void FivePointFilter(TFastDIB& dib, int distance, const TFivePointWeights& weights);
void Sharpen(TFastDIB& dib, int level);
void Emboss(TFastDIB& dib, int level);

// Colour noise of a width: every byte gets its own random u in 0..width-1
// and becomes clamp(byte + u - width / 2). The generator is seeded once for
// the whole buffer from `seed` (a frame's seed, see ClockSeed).
void ColourNoise(TFastDIB& dib, int width, uint64_t seed);

// Applies the levels in their fixed order: Brightness, Mosaic, Contrast,
// Saturation (only without Old Film), Blur, Sharpen, Emboss, Noise, the Old
// Film desaturation, Red, Green, Blue; each only when its level is not 0.
// The old-film scratches, speckle and overlay are not part of this: they run
// on the region before (TOldFilm).
void ApplyLevels(TFastDIB& dib, const TEffectLevels& levels, uint64_t noiseSeed);

// A seed from the clock, different on every call: taken once per frame.
uint64_t ClockSeed();

} // namespace effects

// A small uniform generator (xorshift64*), seeded explicitly.
class TRandom {
public:
    explicit TRandom(uint64_t seed = 1) { Seed(seed); }
    void Seed(uint64_t seed);
    uint32_t Next();
    // Uniform integer in 0..n-1 (0 when n <= 0).
    int Below(int n) { return n <= 0 ? 0 : static_cast<int>((static_cast<uint64_t>(Next()) * n) >> 32); }

private:
    uint64_t state_ = 1;
};
