// Frame effects speed: each effect on one 1920 x 1080 24-bit frame on one
// thread, with a plain copy of the frame as the memory-bandwidth floor, and
// the video hook's whole-frame brightness + contrast + saturation.
// Prints the best and the median time of several runs per effect.
//
//     effects_bench [OVERLAY] [RUNS]
// OVERLAY: data/oldfilm.dat for the Old Film rows (left out without it).
#include "effects/frame_effects.h"
#include "effects/job_effects.h"
#include "effects/old_film.h"
#include "engine/ff_load.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

constexpr int Width = 1920;
constexpr int Height = 1080;

// Each byte depends only on its position, so every run starts from the same pixels. The cast keeps
// the low 8 bits: row 1, byte 64 gives (448 + 13) ^ 2 = 463, stored as 207.
void fillPattern(TFastDIB& dib) {
    for (int n = 0; n < dib.Height(); ++n)
        for (int i = 0; i < dib.RowBytes(); ++i) dib.Row(n)[i] = static_cast<uint8_t>((i * 7 + n * 13) ^ (i >> 5));
}

// Milliseconds of `work`, best and median of `runs`; `prepare` runs before each, untimed.
void measure(const char* name, int runs, const std::function<void()>& prepare, const std::function<void()>& work) {
    // `runs` must be at least 1, since front() below may not be called on an empty vector; main()
    // raises smaller values to 1.
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        // Runs before the clock starts, so resetting the frame does not count towards the figure.
        prepare();
        const auto start = Clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    // The default 15 runs take index 7 of the sorted times, the exact middle; an even count takes
    // the upper of the two middle times, such as index 2 of 4.
    std::printf("%-32s best %8.3f ms   median %8.3f ms\n", name, times.front(), times[times.size() / 2]);
}

} // namespace

int main(int argc, char** argv) {
    const std::string overlay = argc > 1 ? argv[1] : "";
    // atoi gives 0 for text that is not a number, which max turns into one run.
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;

    TFastDIB pristine, dib;
    pristine.Create(Width, Height, 24);
    fillPattern(pristine);
    dib.Create(Width, Height, 24);
    // The effects change dib in place, so this goes before each of their runs; otherwise a second
    // Brightness 40 would start from an already brightened frame. Both frames must have the same
    // size and depth.
    auto restore = [&] {
        for (int n = 0; n < Height; ++n) std::memcpy(dib.Row(n), pristine.Row(n), dib.RowBytes());
    };
    std::printf("1920x1080 24-bit frame (%.1f MB), %d runs each, one thread\n", Width * Height * 3 / 1048576.0, runs);
    // Here restore is itself the timed work and nothing is prepared.
    measure(
        "copy (bandwidth floor)", runs, [] {}, restore);

    struct TCase {
        const char* name;
        std::function<void(TFastDIB&)> effect;
    } cases[] = {
        {"Brightness 40", [](TFastDIB& d) { effects::Brightness(d, 40); }},
        {"Brightness -60", [](TFastDIB& d) { effects::Brightness(d, -60); }},
        {"Contrast 40", [](TFastDIB& d) { effects::Contrast(d, 40); }},
        {"Contrast -40", [](TFastDIB& d) { effects::Contrast(d, -40); }},
        {"Saturation 80", [](TFastDIB& d) { effects::Saturation(d, 80 + 256); }},
        {"Mosaic 10", [](TFastDIB& d) { effects::Mosaic(d, 10, 10); }},
        {"Blur 1", [](TFastDIB& d) { effects::Blur(d, 1); }},
        {"Blur 10 (10 passes)", [](TFastDIB& d) { effects::Blur(d, 10); }},
        {"Sharpen 2", [](TFastDIB& d) { effects::Sharpen(d, 2); }},
        {"Emboss 2", [](TFastDIB& d) { effects::Emboss(d, 2); }},
        {"Noise 60", [](TFastDIB& d) { effects::ColourNoise(d, 60, effects::ClockSeed()); }},
        {"Old Film desaturation 10", [](TFastDIB& d) { effects::Saturation(d, 128 - 40); }},
        {"Red 50", [](TFastDIB& d) { effects::Red(d, 50); }},
        {"Green -50", [](TFastDIB& d) { effects::Green(d, -50); }},
        {"Blue 50", [](TFastDIB& d) { effects::Blue(d, 50); }},
        {"Brightness+Contrast+Saturation 20/20/40",
         [](TFastDIB& d) {
             TEffectLevels levels;
             levels.Brightness = 20, levels.Contrast = 20, levels.Saturation = 40;
             effects::ApplyLevels(d, levels, 1);
         }},
    };
    // All rows share dib, so restore also clears what the previous effect left in it.
    for (const TCase& c : cases) measure(c.name, runs, restore, [&] { c.effect(dib); });

    // The overlay stretched from 320 x 240 and multiplied in.
    TBitmap overlayPicture(320, 240, 24);
    // A row is 320 pixels of 3 bytes, and the values run from 200 to 249.
    for (int y = 0; y < 240; ++y)
        for (int i = 0; i < 960; ++i) overlayPicture.ScanLine(y)[i] = static_cast<uint8_t>(200 + (i + y) % 50);
    measure("Old Film overlay stretch+multiply", runs, restore, [&] { MultiplyResizedOverlay(dib, overlayPicture); });
    {
        TOldFilm lines;
        lines.ResetLines(12, Width);
        measure("Old Film lines+speckle (no overlay)", runs, restore, [&] { lines.Process(dib); });
    }

    // The hook's work on a frame: brightness + contrast + saturation, whole frame.
    TBitmap frame(Width, Height, 24);
    // The same levels as the last table row, so the hook can be compared with the direct
    // ApplyLevels call.
    TEffectSettings settings;
    settings.Levels.Brightness = 20;
    settings.Levels.Contrast = 20;
    settings.Levels.Saturation = 40;
    TFrameEffects hook(settings);
    // The hook takes a TBitmap, so restore does not fit here. The single memcpy relies on the rows
    // of pristine following each other in memory from Row(0), and the min keeps it within the
    // frame's buffer.
    measure(
        "hook: brightness+contrast+saturation", runs,
        [&] { std::memcpy(frame.Bits(), pristine.Row(0), std::min(frame.ByteSize(), size_t(Width * Height * 3))); },
        [&] { hook.Apply(frame); });

    // FFmpeg is loaded only for these rows. If that or PrepareOldFilm fails, the program returns 1
    // with the rows above already printed.
    if (!overlay.empty()) {
        TFFLoader& loader = FFLoader();
        loader.InstallLog = false;
        if (!loader.LoadLibrarySet(LibSetDecoder)) {
            std::fprintf(stderr, "cannot load FFmpeg: %s\n", loader.LastErrorText().c_str());
            return 1;
        }
        TEffectSettings film;
        film.Levels.OldFilm = 12;
        TFrameEffects oldFilm(film);
        std::string error;
        if (!oldFilm.PrepareOldFilm(overlay, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        TOldFilm overlayOnly;
        overlayOnly.OpenOverlay(overlay);
        // 256 pixels instead of 2073600 keep the per-pixel work small, so the time is mostly that
        // of getting the picture.
        TFastDIB tiny;
        tiny.Create(16, 16, 24);
        measure(
            "Old Film: next overlay picture", runs, [] {}, [&] { overlayOnly.Process(tiny); });
        measure(
            "hook: Old Film 12 (all steps)", runs,
            [&] { std::memcpy(frame.Bits(), pristine.Row(0), std::min(frame.ByteSize(), size_t(Width * Height * 3))); },
            [&] { oldFilm.Apply(frame); });
    }
    return 0;
}
