#include "effects/frame_effects.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define MOVARO_SSSE3 1
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define MOVARO_AVX2 1
#endif

namespace effects {

namespace {

inline uint8_t clampByte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

bool effectDepth(const TFastDIB& dib) { return !dib.Empty() && (dib.BitsPixel() == 24 || dib.BitsPixel() == 32); }

bool isIdentity(const TLookupTable& table) {
    for (int i = 0; i < 256; ++i)
        if (table.Values[i] != i) return false;
    return true;
}

// The computed form of a table, 16-bit lanes: d = i - offset (at least 0),
// base + d * q + ((d * r) >> 16), saturating, then clamped to a byte.
inline int linearValue(int i, int base, int offset, int step) {
    const uint32_t d = static_cast<uint32_t>(std::max(i - offset, 0));
    const uint32_t q = static_cast<uint32_t>(step) >> 16, r = static_cast<uint32_t>(step) & 0xFFFF;
    return static_cast<int>(std::min<uint32_t>(base + d * q + ((d * r) >> 16), 255));
}

// Marks the table as computable with these parameters when they give every entry.
void markLinear(TLookupTable& table, int base, int offset, int step) {
    table.Linear = false;
    if (step < 0 || base < 0 || base > 255 || offset < 0 || offset > 255 || (step >> 16) > 256) return;
    for (int i = 0; i < 256; ++i)
        if (linearValue(i, base, offset, step) != table.Values[i]) return;
    table.Linear = true;
    table.Base = base;
    table.Offset = offset;
    table.Step = step;
}

// Bytes through one table.
void mapBytes(uint8_t* __restrict p, int count, const uint8_t* __restrict table) {
    for (int i = 0; i < count; ++i) p[i] = table[p[i]];
}

// Bytes through a computed table (TLookupTable::Linear).
void mapBytesLinear(uint8_t* __restrict p, int count, const TLookupTable& table) {
    const uint16_t q = static_cast<uint16_t>(table.Step >> 16);
    const uint16_t r = static_cast<uint16_t>(table.Step & 0xFFFF);
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i vr = _mm_set1_epi16(static_cast<short>(r));
    const __m128i vq = _mm_set1_epi16(static_cast<short>(q));
    const __m128i vbase = _mm_set1_epi16(static_cast<short>(table.Base));
    const __m128i voffset = _mm_set1_epi16(static_cast<short>(table.Offset));
    const __m128i limit = _mm_set1_epi16(255);
    auto lane = [&](__m128i x) {
        const __m128i d = _mm_subs_epu16(x, voffset);
        // d <= 255 and q <= 256: d * q stays within 16 bits.
        const __m128i sum = _mm_adds_epu16(_mm_mullo_epi16(d, vq), _mm_mulhi_epu16(d, vr));
        const __m128i y = _mm_adds_epu16(vbase, sum);
        return _mm_sub_epi16(y, _mm_subs_epu16(y, limit)); // at most 255
    };
    for (; i + 16 <= count; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i lo = lane(_mm_unpacklo_epi8(x, zero));
        const __m128i hi = lane(_mm_unpackhi_epi8(x, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; i < count; ++i) p[i] = static_cast<uint8_t>(linearValue(p[i], table.Base, table.Offset, table.Step));
}

// One colour (byte `channel` of every pixel) through a table.
void mapChannel(uint8_t* __restrict p, int width, int bpp, int channel, const uint8_t* __restrict table) {
    for (int x = 0; x < width; ++x) p[x * bpp + channel] = table[p[x * bpp + channel]];
}

// ----- blur and five-point filter -----

// The rows of pass row n: P (n - a, at least 0), Q (n + a, at most H - 1).
struct TPassRows {
    uint8_t* P;
    uint8_t* Q;
    uint8_t* Row;
};

TPassRows passRows(TFastDIB& dib, int n, int a) {
    const int h = dib.Height();
    return {dib.Row(std::max(n - a, 0)), dib.Row(std::min(n + a, h - 1)), dib.Row(n)};
}

// A pass over one row, pixel by pixel in column order, reading what earlier
// pixels of the same row already wrote: for rows that are their own P or Q.
template <class Op>
void passRowInOrder(const TPassRows& rows, int width, int bpp, int a, Op op) {
    for (int x = 0; x < width; ++x) {
        const int xl = std::max(x - a, 0) * bpp;
        const int xr = std::min(x + a, width - 1) * bpp;
        const int at = x * bpp;
        for (int c = 0; c < 3; ++c)
            rows.Row[at + c] = op(rows.P[xl + c], rows.P[xr + c], rows.Q[xl + c], rows.Q[xr + c], rows.Row[at + c]);
    }
}

// The same for a row that is neither its P nor its Q: its new bytes depend
// on other rows and its own old bytes only, so the middle columns run as one
// flat loop.
template <int Bpp, class Op>
void passRowFlat(const TPassRows& rows, int width, int a, Op op) {
    const uint8_t* __restrict P = rows.P;
    const uint8_t* __restrict Q = rows.Q;
    uint8_t* __restrict R = rows.Row;
    auto edge = [&](int x) {
        const int xl = std::max(x - a, 0) * Bpp;
        const int xr = std::min(x + a, width - 1) * Bpp;
        for (int c = 0; c < 3; ++c) R[x * Bpp + c] = op(P[xl + c], P[xr + c], Q[xl + c], Q[xr + c], R[x * Bpp + c]);
    };
    const int midFrom = std::min(a, width);
    const int midTo = std::max(width - a, midFrom); // columns with both neighbours inside
    for (int x = 0; x < midFrom; ++x) edge(x);
    const int d = a * Bpp;
    if (Bpp == 3) {
        for (int i = midFrom * 3; i < midTo * 3; ++i) R[i] = op(P[i - d], P[i + d], Q[i - d], Q[i + d], R[i]);
    } else {
        for (int x = midFrom; x < midTo; ++x)
            for (int c = 0; c < 3; ++c) {
                const int i = x * Bpp + c;
                R[i] = op(P[i - d], P[i + d], Q[i - d], Q[i + d], R[i]);
            }
    }
    for (int x = std::max(midTo, midFrom); x < width; ++x) edge(x);
}

template <class Op>
void runPass(TFastDIB& dib, int a, Op op) {
    if (!effectDepth(dib) || a < 0) return;
    const int width = dib.Width();
    const int bpp = dib.BytesPerPixel();
    for (int n = 0; n < dib.Height(); ++n) {
        const TPassRows rows = passRows(dib, n, a);
        if (rows.P == rows.Row || rows.Q == rows.Row)
            passRowInOrder(rows, width, bpp, a, op);
        else if (bpp == 3)
            passRowFlat<3>(rows, width, a, op);
        else
            passRowFlat<4>(rows, width, a, op);
    }
}

struct BlurOp {
    uint8_t operator()(int pl, int pr, int ql, int qr, int) const {
        return static_cast<uint8_t>((pl + pr + ql + qr) >> 2);
    }
};

// The filter with its weights and divisor fixed at compile time, so the
// division becomes a multiplication.
template <int Pl, int Pr, int Ql, int Qr, int C>
struct FixedFivePointOp {
    static constexpr int Divisor = (Pl + Pr + Ql + Qr + C) == 0 ? 1 : (Pl + Pr + Ql + Qr + C);
    uint8_t operator()(int pl, int pr, int ql, int qr, int centre) const {
        return clampByte((Pl * pl + Pr * pr + Ql * ql + Qr * qr + C * centre) / Divisor);
    }
};

struct FivePointOp {
    TFivePointWeights w;
    int divisor;
    uint8_t operator()(int pl, int pr, int ql, int qr, int centre) const {
        return clampByte((w.Pl * pl + w.Pr * pr + w.Ql * ql + w.Qr * qr + w.Centre * centre) / divisor);
    }
};

bool sameWeights(const TFivePointWeights& a, const TFivePointWeights& b) {
    return a.Pl == b.Pl && a.Pr == b.Pr && a.Ql == b.Ql && a.Qr == b.Qr && a.Centre == b.Centre;
}

// Counter-based hash: the random value of byte j of a frame with the seed.
inline uint32_t noiseHash(uint32_t j, uint32_t seed) {
    uint32_t h = j * 0x9E3779B1u + seed;
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

uint64_t splitMix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

} // namespace

// ----- tables -----

void Ramp(TLookupTable& table, int startIndex, int startValue, int endIndex, int endValue) {
    startIndex &= 0xFF;
    startValue &= 0xFF;
    endIndex &= 0xFF;
    endValue &= 0xFF;
    const int n = endIndex - startIndex;
    if (n <= 0) return;
    const int step = ((endValue - startValue + 1) * 65536) / n;
    int acc = startValue * 65536;
    for (int i = startIndex; i <= endIndex; ++i) {
        table.Values[i] = static_cast<uint8_t>(static_cast<uint32_t>(acc) >> 16);
        acc += step;
    }
    if (startIndex == 0 && endIndex == 255)
        markLinear(table, startValue, 0, step);
    else
        table.Linear = false;
}

TLookupTable BrightnessTable(int a) {
    TLookupTable table;
    if (a < 0)
        Ramp(table, 0, 0, 255, a - 1);
    else
        Ramp(table, 0, std::min(a, 255), 255, 255);
    return table;
}

TLookupTable ContrastTable(int a) {
    TLookupTable table;
    if (a < 0) {
        Ramp(table, 0, -a, 255, a - 1);
        return table;
    }
    a = std::min(a, 255);
    for (int i = 0; i < a; ++i) table.Values[i] = 0;
    Ramp(table, a, 0, 255 - a, 255);
    for (int i = 256 - a; i <= 255; ++i) table.Values[i] = 255;
    // Zeros, a steep ramp, 255s: the ramp from a, or a step at 256 - a
    // when the parts overlap. Kept only when it gives every entry.
    if (a > 0 && a < 128)
        markLinear(table, 0, a, (256 * 65536) / (255 - 2 * a));
    else if (a >= 128)
        markLinear(table, 0, 255 - a, 255 << 16);
    return table;
}

void ApplyTables(TFastDIB& dib, const TLookupTable& red, const TLookupTable& green, const TLookupTable& blue) {
    if (!effectDepth(dib)) return;
    const int width = dib.Width();
    const int bpp = dib.BytesPerPixel();
    if (bpp == 3 && red.Values == green.Values && green.Values == blue.Values) {
        // One table for every byte: the rows are plain byte runs.
        const int bytes = width * 3;
        for (int n = 0; n < dib.Height(); ++n) {
            if (red.Linear)
                mapBytesLinear(dib.Row(n), bytes, red);
            else
                mapBytes(dib.Row(n), bytes, red.Values.data());
        }
        return;
    }
    // Colours whose table changes nothing are skipped.
    const TLookupTable* tables[3] = {&blue, &green, &red};
    bool active[3];
    for (int c = 0; c < 3; ++c) active[c] = !isIdentity(*tables[c]);
    for (int n = 0; n < dib.Height(); ++n)
        for (int c = 0; c < 3; ++c)
            if (active[c]) mapChannel(dib.Row(n), width, bpp, c, tables[c]->Values.data());
}

void Brightness(TFastDIB& dib, int level) {
    const TLookupTable table = BrightnessTable(level);
    ApplyTables(dib, table, table, table);
}

void Contrast(TFastDIB& dib, int level) {
    const TLookupTable table = ContrastTable(level);
    ApplyTables(dib, table, table, table);
}

void Red(TFastDIB& dib, int level) { ApplyTables(dib, BrightnessTable(level), BrightnessTable(0), BrightnessTable(0)); }

void Green(TFastDIB& dib, int level) {
    ApplyTables(dib, BrightnessTable(0), BrightnessTable(level), BrightnessTable(0));
}

void Blue(TFastDIB& dib, int level) {
    ApplyTables(dib, BrightnessTable(0), BrightnessTable(0), BrightnessTable(level));
}

// ----- saturation -----

// S(x) = (amount * (x + 1)) >> 8 is computed as q * (x + 1) + ((r * (x + 1)) >> 8)
// with amount = 256 q + r, and G(sum) = (sum div 3 + 1) - S(sum div 3): the
// tables of the definition, worked out per pixel so the loop vectorises.
#define MOVARO_SATURATE_PIXEL(p)                                           \
    do {                                                                   \
        const int b = (p)[0], g = (p)[1], red = (p)[2];                    \
        const int m = (b + g + red) / 3;                                   \
        const int base = m + 1 - (q * (m + 1) + ((r * (m + 1)) >> 8));     \
        (p)[0] = clampByte(base + q * (b + 1) + ((r * (b + 1)) >> 8));     \
        (p)[1] = clampByte(base + q * (g + 1) + ((r * (g + 1)) >> 8));     \
        (p)[2] = clampByte(base + q * (red + 1) + ((r * (red + 1)) >> 8)); \
    } while (0)

__attribute__((target_clones("avx2", "default"))) void saturateRow24(uint8_t* __restrict p, int width, int q, int r) {
    for (int x = 0; x < width; ++x) MOVARO_SATURATE_PIXEL(p + 3 * x);
}

__attribute__((target_clones("avx2", "default"))) void saturateRow32(uint8_t* __restrict p, int width, int q, int r) {
    for (int x = 0; x < width; ++x) MOVARO_SATURATE_PIXEL(p + 4 * x);
}
#undef MOVARO_SATURATE_PIXEL

namespace {
// saturateRow24, 16 pixels at a time where the processor allows (below).
void saturateRows24(uint8_t* p, int width, int q, int r);
} // namespace

void Saturation(TFastDIB& dib, int amount) {
    if (!effectDepth(dib)) return;
    amount = std::clamp(amount, 0, 511);
    const int q = amount >> 8, r = amount & 0xFF;
    for (int n = 0; n < dib.Height(); ++n) {
        if (dib.BytesPerPixel() == 3)
            saturateRows24(dib.Row(n), dib.Width(), q, r);
        else
            saturateRow32(dib.Row(n), dib.Width(), q, r);
    }
}

// ----- mosaic -----

void Mosaic(TFastDIB& dib, int width, int height) {
    if (!effectDepth(dib)) return;
    const int w = std::abs(width);
    const int h = std::abs(height);
    if (w == 0 || h == 0) return;
    const int W = dib.Width();
    const int H = dib.Height();
    const int bpp = dib.BytesPerPixel();
    const int halfW = (w >> 1) + (w & 1);
    const int halfH = (h >> 1) + (h & 1);
    uint8_t pixel[4];
    for (int top = 0; top < H; top += h) {
        const int sampleRow = std::min(top + halfH, H - 1);
        const int bottom = std::min(top + h, H);
        for (int left = 0; left < W; left += w) {
            const int sampleColumn = std::min(left + halfW, W - 1);
            const uint8_t* sample = dib.Row(sampleRow) + sampleColumn * bpp;
            for (int c = 0; c < bpp; ++c) pixel[c] = sample[c];
            const int right = std::min(left + w, W);
            for (int n = top; n < bottom; ++n) {
                uint8_t* p = dib.Row(n) + left * bpp;
                for (int x = left; x < right; ++x, p += bpp)
                    for (int c = 0; c < bpp; ++c) p[c] = pixel[c];
            }
        }
    }
}

// ----- blur, sharpen, emboss -----

void BlurPass(TFastDIB& dib, int radius) { runPass(dib, radius, BlurOp{}); }

void Blur(TFastDIB& dib, int level) {
    for (int radius = 1; radius <= level; ++radius) BlurPass(dib, radius);
}

void FivePointFilter(TFastDIB& dib, int distance, const TFivePointWeights& weights) {
    if (sameWeights(weights, SharpenWeights)) {
        runPass(dib, distance, FixedFivePointOp<1, 1, 1, 1, -10>{});
    } else if (sameWeights(weights, EmbossWeights)) {
        runPass(dib, distance, FixedFivePointOp<4, 4, -4, -4, 10>{});
    } else {
        const int sum = weights.Pl + weights.Pr + weights.Ql + weights.Qr + weights.Centre;
        runPass(dib, distance, FivePointOp{weights, sum == 0 ? 1 : sum});
    }
}

void Sharpen(TFastDIB& dib, int level) { FivePointFilter(dib, level, SharpenWeights); }

void Emboss(TFastDIB& dib, int level) { FivePointFilter(dib, level, EmbossWeights); }

// ----- noise -----

// Byte j of a row gets u = (hash(j0 + j) >> 16) * width >> 16, in 0..width-1.
__attribute__((target_clones("avx2", "default"))) void noiseRow(uint8_t* __restrict p, int bytes, uint32_t j0,
                                                                uint32_t seed, uint32_t width, int k) {
    for (int i = 0; i < bytes; ++i) {
        const int u = static_cast<int>(((noiseHash(j0 + static_cast<uint32_t>(i), seed) >> 16) * width) >> 16);
        p[i] = clampByte(p[i] + u - k);
    }
}

void ColourNoise(TFastDIB& dib, int width, uint64_t seed) {
    if (!effectDepth(dib) || width <= 1) return; // width 1: u is always 0 and so is k
    const int k = width >> 1;
    const uint32_t seed32 = static_cast<uint32_t>(splitMix(seed));
    const int bpp = dib.BytesPerPixel();
    const int bytes = dib.Width() * bpp;
    uint32_t j = 0;
    for (int n = 0; n < dib.Height(); ++n, j += static_cast<uint32_t>(bytes)) {
        uint8_t* p = dib.Row(n);
        if (bpp == 3) {
            noiseRow(p, bytes, j, seed32, static_cast<uint32_t>(width), k);
        } else {
            // The fourth bytes keep their value.
            for (int i = 0; i < bytes; ++i)
                if ((i & 3) != 3) {
                    const int u =
                        static_cast<int>(((noiseHash(j + i, seed32) >> 16) * static_cast<uint32_t>(width)) >> 16);
                    p[i] = clampByte(p[i] + u - k);
                }
        }
    }
}

// ----- order -----

namespace {

// A computed table (TLookupTable::Linear) as the fused pass applies it.
struct TLinearMap {
    int base, offset, q, r;
};

TLinearMap linearMapOf(const TLookupTable& table) {
    return {table.Base, table.Offset, table.Step >> 16, table.Step & 0xFFFF};
}

inline int applyMap(int x, const TLinearMap& m) {
    const int d = x > m.offset ? x - m.offset : 0;
    const int y = m.base + d * m.q + ((d * m.r) >> 16);
    return y > 255 ? 255 : y;
}

} // namespace

#if defined(MOVARO_SSSE3)
namespace {

// Byte shuffles between 48 bytes of 16 BGR pixels (three vectors) and three
// vectors of one colour each: Split[c][v] picks colour c's bytes out of
// vector v, Join[v][c] puts colour c's bytes into output vector v.
struct TBgrShuffles {
    alignas(16) uint8_t Split[3][3][16];
    alignas(16) uint8_t Join[3][3][16];
    TBgrShuffles() {
        for (int c = 0; c < 3; ++c)
            for (int v = 0; v < 3; ++v)
                for (int i = 0; i < 16; ++i) {
                    const int from = 3 * i + c; // byte of the 48 that holds colour c of pixel i
                    Split[c][v][i] = from / 16 == v ? static_cast<uint8_t>(from % 16) : 0x80;
                    const int k = 16 * v + i; // output byte: colour k % 3 of pixel k / 3
                    Join[v][c][i] = k % 3 == c ? static_cast<uint8_t>(k / 3) : 0x80;
                }
    }
};
const TBgrShuffles bgrShuffles;

struct TLinearLanes {
    __m128i offset, q, r, base;
};

__attribute__((target("ssse3"))) inline TLinearLanes linearLanes(const TLinearMap& m) {
    return {_mm_set1_epi16(static_cast<short>(m.offset)), _mm_set1_epi16(static_cast<short>(m.q)),
            _mm_set1_epi16(static_cast<short>(m.r)), _mm_set1_epi16(static_cast<short>(m.base))};
}

// applyMap on eight 16-bit lanes: d <= 255 and q <= 256 keep d * q in 16
// bits, and a saturated sum still ends at 255.
__attribute__((target("ssse3"))) inline __m128i mapLanes(__m128i x, const TLinearLanes& m) {
    const __m128i d = _mm_subs_epu16(x, m.offset);
    const __m128i sum = _mm_adds_epu16(_mm_mullo_epi16(d, m.q), _mm_mulhi_epu16(d, m.r));
    const __m128i y = _mm_adds_epu16(m.base, sum);
    return _mm_sub_epi16(y, _mm_subs_epu16(y, _mm_set1_epi16(255)));
}

// S(x) = q * (x + 1) + ((r * (x + 1)) >> 8) for x in 0..255, q in 0..1:
// r * (x + 1) <= 65280 stays in 16 bits.
__attribute__((target("ssse3"))) inline __m128i saturationLanes(__m128i x, __m128i q, __m128i r) {
    const __m128i t = _mm_add_epi16(x, _mm_set1_epi16(1));
    return _mm_add_epi16(_mm_mullo_epi16(t, q), _mm_srli_epi16(_mm_mullo_epi16(t, r), 8));
}

// The per-pixel arithmetic of pointRow24 (Maps: both tables, else only the
// saturation) on 16 pixels at a time; returns the pixels it did.
template <bool Maps>
__attribute__((target("ssse3"))) int pointRow24Ssse3(uint8_t* p, int width, const TLinearMap& first,
                                                     const TLinearMap& second, int q, int r) {
    const TBgrShuffles& s = bgrShuffles;
    auto mask = [](const uint8_t* m) { return _mm_load_si128(reinterpret_cast<const __m128i*>(m)); };
    __m128i split[3][3], join[3][3];
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) split[a][b] = mask(s.Split[a][b]), join[a][b] = mask(s.Join[a][b]);
    const TLinearLanes m1 = linearLanes(first), m2 = linearLanes(second);
    const __m128i vq = _mm_set1_epi16(static_cast<short>(q)), vr = _mm_set1_epi16(static_cast<short>(r));
    const __m128i third = _mm_set1_epi16(static_cast<short>(0xAAAB)), one = _mm_set1_epi16(1);
    const __m128i zero = _mm_setzero_si128();
    int x = 0;
    for (; x + 16 <= width; x += 16, p += 48) {
        __m128i in[3];
        for (int v = 0; v < 3; ++v) in[v] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * v));
        __m128i colour[3];
        for (int c = 0; c < 3; ++c)
            colour[c] =
                _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(in[0], split[c][0]), _mm_shuffle_epi8(in[1], split[c][1])),
                             _mm_shuffle_epi8(in[2], split[c][2]));
        __m128i out8[3];
        for (int half = 0; half < 2; ++half) {
            __m128i v[3];
            for (int c = 0; c < 3; ++c) {
                v[c] = half == 0 ? _mm_unpacklo_epi8(colour[c], zero) : _mm_unpackhi_epi8(colour[c], zero);
                if (Maps) v[c] = mapLanes(mapLanes(v[c], m1), m2);
            }
            // m = (b + g + r) div 3 for sums up to 765: (sum * 0xAAAB) >> 17.
            const __m128i sum = _mm_add_epi16(_mm_add_epi16(v[0], v[1]), v[2]);
            const __m128i mean = _mm_srli_epi16(_mm_mulhi_epu16(sum, third), 1);
            const __m128i base = _mm_sub_epi16(_mm_add_epi16(mean, one), saturationLanes(mean, vq, vr));
            for (int c = 0; c < 3; ++c) v[c] = _mm_add_epi16(base, saturationLanes(v[c], vq, vr));
            for (int c = 0; c < 3; ++c)
                out8[c] = half == 0 ? v[c] : _mm_packus_epi16(out8[c], v[c]); // clamps to 0..255
        }
        for (int v = 0; v < 3; ++v) {
            const __m128i o =
                _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(out8[0], join[v][0]), _mm_shuffle_epi8(out8[1], join[v][1])),
                             _mm_shuffle_epi8(out8[2], join[v][2]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16 * v), o);
        }
    }
    return x;
}

#if defined(MOVARO_AVX2)
// The same on 32 pixels a round: pixels 0-15 in the low halves of the
// registers and 16-31 in the high halves, so that the byte shuffles, which
// stay within a half, split and join both groups at once.
struct TLinearLanes256 {
    __m256i offset, q, r, base;
};

__attribute__((target("avx2"))) inline TLinearLanes256 linearLanes256(const TLinearMap& m) {
    return {_mm256_set1_epi16(static_cast<short>(m.offset)), _mm256_set1_epi16(static_cast<short>(m.q)),
            _mm256_set1_epi16(static_cast<short>(m.r)), _mm256_set1_epi16(static_cast<short>(m.base))};
}

// mapLanes on sixteen lanes; the saturated sum never wraps, so the smaller
// of it and 255 is the clamp.
__attribute__((target("avx2"))) inline __m256i mapLanes256(__m256i x, const TLinearLanes256& m) {
    const __m256i d = _mm256_subs_epu16(x, m.offset);
    const __m256i sum = _mm256_adds_epu16(_mm256_mullo_epi16(d, m.q), _mm256_mulhi_epu16(d, m.r));
    return _mm256_min_epu16(_mm256_adds_epu16(m.base, sum), _mm256_set1_epi16(255));
}

// The saturation arithmetic with amount = 256 Whole + r: S(t) = Whole * t +
// ((r * t) >> 8) for t = x + 1 <= 256, where (r * t) >> 8 is the high half
// of t * (r << 8).
template <bool Whole>
__attribute__((target("avx2"))) inline __m256i saturation256(__m256i t, __m256i r8) {
    const __m256i part = _mm256_mulhi_epu16(t, r8);
    return Whole ? _mm256_add_epi16(t, part) : part;
}

// Maps (0, 1 or 2 tables), then saturation, on sixteen pixels' lanes.
template <int Maps, bool Whole>
__attribute__((target("avx2"))) inline void pointLanes256(__m256i v[3], const TLinearLanes256& m1,
                                                          const TLinearLanes256& m2, __m256i r8) {
    const __m256i one = _mm256_set1_epi16(1);
    for (int c = 0; c < 3; ++c) {
        if (Maps >= 1) v[c] = mapLanes256(v[c], m1);
        if (Maps >= 2) v[c] = mapLanes256(v[c], m2);
    }
    // m = (b + g + r) div 3 for sums up to 765: (sum * 0xAAAB) >> 17.
    const __m256i sum = _mm256_add_epi16(_mm256_add_epi16(v[0], v[1]), v[2]);
    const __m256i mean = _mm256_srli_epi16(_mm256_mulhi_epu16(sum, _mm256_set1_epi16(static_cast<short>(0xAAAB))), 1);
    const __m256i tm = _mm256_add_epi16(mean, one);
    const __m256i base = _mm256_sub_epi16(tm, saturation256<Whole>(tm, r8));
    for (int c = 0; c < 3; ++c) v[c] = _mm256_add_epi16(base, saturation256<Whole>(_mm256_add_epi16(v[c], one), r8));
}

// A 16-byte shuffle mask in both halves of a register.
__attribute__((target("avx2"))) inline __m256i bothHalves(const uint8_t* mask) {
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(mask)));
}

template <int Maps, bool Whole>
__attribute__((target("avx2"))) int pointRow24Avx2(uint8_t* p, int width, const TLinearMap& first,
                                                   const TLinearMap& second, int r) {
    const TBgrShuffles& s = bgrShuffles;
    __m256i split[3][3], join[3][3];
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) split[a][b] = bothHalves(s.Split[a][b]), join[a][b] = bothHalves(s.Join[a][b]);
    const TLinearLanes256 m1 = linearLanes256(first), m2 = linearLanes256(second);
    const __m256i r8 = _mm256_set1_epi16(static_cast<short>(r << 8));
    const __m256i zero = _mm256_setzero_si256();
    auto load = [](const uint8_t* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
    int x = 0;
    for (; x + 32 <= width; x += 32, p += 96) {
        __m256i in[3];
        for (int v = 0; v < 3; ++v)
            in[v] = _mm256_inserti128_si256(_mm256_castsi128_si256(load(p + 16 * v)), load(p + 48 + 16 * v), 1);
        __m256i lo[3], hi[3];
        for (int c = 0; c < 3; ++c) {
            const __m256i colour = _mm256_or_si256(
                _mm256_or_si256(_mm256_shuffle_epi8(in[0], split[c][0]), _mm256_shuffle_epi8(in[1], split[c][1])),
                _mm256_shuffle_epi8(in[2], split[c][2]));
            lo[c] = _mm256_unpacklo_epi8(colour, zero); // pixels 0-7 and 16-23
            hi[c] = _mm256_unpackhi_epi8(colour, zero); // pixels 8-15 and 24-31
        }
        pointLanes256<Maps, Whole>(lo, m1, m2, r8);
        pointLanes256<Maps, Whole>(hi, m1, m2, r8);
        __m256i out8[3];
        for (int c = 0; c < 3; ++c) out8[c] = _mm256_packus_epi16(lo[c], hi[c]); // clamps to 0..255
        for (int k = 0; k < 3; ++k) {
            const __m256i o = _mm256_or_si256(
                _mm256_or_si256(_mm256_shuffle_epi8(out8[0], join[k][0]), _mm256_shuffle_epi8(out8[1], join[k][1])),
                _mm256_shuffle_epi8(out8[2], join[k][2]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16 * k), _mm256_castsi256_si128(o));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 48 + 16 * k), _mm256_extracti128_si256(o, 1));
        }
    }
    return x;
}

template <int Maps>
int pointRow24Avx2(uint8_t* p, int width, const TLinearMap& first, const TLinearMap& second, int q, int r) {
    return q ? pointRow24Avx2<Maps, true>(p, width, first, second, r)
             : pointRow24Avx2<Maps, false>(p, width, first, second, r);
}
#endif

// The widest of the loops above the processor has; the pixels it did.
// Maps: how many of the two tables apply (those left out are identities).
template <int Maps>
int pointRow24Wide(uint8_t* p, int width, const TLinearMap& first, const TLinearMap& second, int q, int r) {
    int done = 0;
#if defined(MOVARO_AVX2)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) done = pointRow24Avx2<Maps>(p, width, first, second, q, r);
#endif
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3 && width - done >= 16) {
        const TLinearMap identity{0, 0, 1, 0};
        done += pointRow24Ssse3<Maps != 0>(p + 3 * done, width - done, Maps >= 1 ? first : identity,
                                           Maps >= 2 ? second : identity, q, r);
    }
    return done;
}

} // namespace
#endif

namespace {
void saturateRows24(uint8_t* p, int width, int q, int r) {
    int done = 0;
#if defined(MOVARO_SSSE3)
    done = pointRow24Wide<0>(p, width, TLinearMap{}, TLinearMap{}, q, r);
#endif
    saturateRow24(p + 3 * done, width - done, q, r);
}
} // namespace

namespace {

// Brightness, Contrast and Saturation in one pass over the pixels instead of
// three: each pixel goes through the first table, the second, then the
// saturation arithmetic, as the three passes would take it.
#define MOVARO_POINT_PIXEL(p)                                                                                       \
    do {                                                                                                            \
        const int b = applyMap(applyMap((p)[0], first), second);                                                    \
        const int g = applyMap(applyMap((p)[1], first), second);                                                    \
        const int red = applyMap(applyMap((p)[2], first), second);                                                  \
        if (saturate) {                                                                                             \
            const int m = (b + g + red) / 3;                                                                        \
            const int base = m + 1 - (q * (m + 1) + ((r * (m + 1)) >> 8));                                          \
            (p)[0] = clampByte(base + q * (b + 1) + ((r * (b + 1)) >> 8));                                          \
            (p)[1] = clampByte(base + q * (g + 1) + ((r * (g + 1)) >> 8));                                          \
            (p)[2] = clampByte(base + q * (red + 1) + ((r * (red + 1)) >> 8));                                      \
        } else {                                                                                                    \
            (p)[0] = static_cast<uint8_t>(b), (p)[1] = static_cast<uint8_t>(g), (p)[2] = static_cast<uint8_t>(red); \
        }                                                                                                           \
    } while (0)

__attribute__((target_clones("avx2", "default"))) void pointRow24(uint8_t* __restrict p, int width, TLinearMap first,
                                                                  TLinearMap second, int q, int r) {
    constexpr bool saturate = true;
    for (int x = 0; x < width; ++x) MOVARO_POINT_PIXEL(p + 3 * x);
}

__attribute__((target_clones("avx2", "default"))) void pointRow32(uint8_t* __restrict p, int width, TLinearMap first,
                                                                  TLinearMap second, int q, int r) {
    constexpr bool saturate = true;
    for (int x = 0; x < width; ++x) MOVARO_POINT_PIXEL(p + 4 * x);
}
#undef MOVARO_POINT_PIXEL

// Brightness (when not 0), Contrast (when not 0) and Saturation with
// `amount` in one pass, when both tables can be computed. False otherwise
// (nothing done).
bool fusedPointEffects(TFastDIB& dib, int brightness, int contrast, int amount) {
    const TLookupTable identity = BrightnessTable(0);
    const TLookupTable first = brightness != 0 ? BrightnessTable(brightness) : identity;
    const TLookupTable second = contrast != 0 ? ContrastTable(contrast) : identity;
    if (!first.Linear || !second.Linear) return false;
    amount = std::clamp(amount, 0, 511);
    const TLinearMap a = linearMapOf(first), b = linearMapOf(second);
#if defined(MOVARO_SSSE3)
    // The wide loops leave out the identity tables.
    const int maps = (brightness != 0) + (contrast != 0);
    const TLinearMap& wideFirst = brightness != 0 ? a : b;
    auto wide = [&](uint8_t* row) {
        const int q = amount >> 8, r = amount & 0xFF;
        switch (maps) {
            case 0:
                return pointRow24Wide<0>(row, dib.Width(), a, b, q, r);
            case 1:
                return pointRow24Wide<1>(row, dib.Width(), wideFirst, b, q, r);
            default:
                return pointRow24Wide<2>(row, dib.Width(), a, b, q, r);
        }
    };
#endif
    for (int n = 0; n < dib.Height(); ++n) {
        if (dib.BytesPerPixel() == 3) {
            uint8_t* row = dib.Row(n);
            int done = 0;
#if defined(MOVARO_SSSE3)
            done = wide(row);
#endif
            pointRow24(row + 3 * done, dib.Width() - done, a, b, amount >> 8, amount & 0xFF);
        } else
            pointRow32(dib.Row(n), dib.Width(), a, b, amount >> 8, amount & 0xFF);
    }
    return true;
}

} // namespace

void ApplyLevels(TFastDIB& dib, const TEffectLevels& levels, uint64_t noiseSeed) {
    if (!effectDepth(dib)) return;
    const bool saturation = levels.Saturation != 0 && levels.OldFilm == 0;
    // Brightness, Contrast, Saturation with nothing between them: one pass.
    if (!(levels.Mosaic == 0 && saturation &&
          fusedPointEffects(dib, levels.Brightness, levels.Contrast, levels.Saturation + 256))) {
        if (levels.Brightness != 0) Brightness(dib, levels.Brightness);
        if (levels.Mosaic != 0) Mosaic(dib, levels.Mosaic, levels.Mosaic);
        if (levels.Contrast != 0) Contrast(dib, levels.Contrast);
        if (saturation) Saturation(dib, levels.Saturation + 256);
    }
    if (levels.Blur != 0) Blur(dib, levels.Blur);
    if (levels.Sharpen != 0) Sharpen(dib, levels.Sharpen);
    if (levels.Emboss != 0) Emboss(dib, levels.Emboss);
    if (levels.Noise != 0) ColourNoise(dib, levels.Noise & 0xFF, noiseSeed);
    if (levels.OldFilm != 0) Saturation(dib, std::max(0, 128 - 4 * levels.OldFilm));
    if (levels.Red != 0) Red(dib, levels.Red);
    if (levels.Green != 0) Green(dib, levels.Green);
    if (levels.Blue != 0) Blue(dib, levels.Blue);
}

uint64_t ClockSeed() {
    static std::atomic<uint64_t> calls{0};
    const uint64_t now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return splitMix(now ^ (calls.fetch_add(1) * 0x9E3779B97F4A7C15ull));
}

} // namespace effects

void TRandom::Seed(uint64_t seed) {
    uint64_t x = seed + 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    state_ = x == 0 ? 1 : x; // xorshift never leaves 0
}

uint32_t TRandom::Next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return static_cast<uint32_t>((state_ * 0x2545F4914F6CDD1Dull) >> 32);
}
