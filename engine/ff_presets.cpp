#include "engine/ff_presets.h"

namespace {

// Settings of the classic default preset, each through the wrapper's current
// option: CABAC, the loop filter, chroma motion estimation, the i8x8, i4x4,
// p8x8 and b8x8 partitions, hexagon search, sub-pixel refinement 7 over a
// range of 16, a GOP of 250 with at least 25 between key frames and scene-cut
// 40, I/P ratio 1/0.71, adaptive B-frame decision, curve compression 0.6,
// quantisers 10 to 51 stepping at most 4, 3 B-frames and 3 references,
// spatial direct prediction, trellis on the final macroblock, mixed
// references, weighted B and smart weighted P prediction, the 8x8 transform
// and fast P-skip.
const char* const DefaultText =
    "coder=cabac\n"
    "deblock=0:0\n"
    "cmp=chroma\n"
    "partitions=i8x8,i4x4,p8x8,b8x8\n"
    "motion-est=hex\n"
    "subq=7\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=1\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "bf=3\n"
    "refs=3\n"
    "direct-pred=spatial\n"
    "trellis=1\n"
    "mixed-refs=1\n"
    "weightb=1\n"
    "8x8dct=1\n"
    "fast-pskip=1\n"
    "weightp=smart\n";

// The fast first pass: one reference, no sub-partitions, no 8x8 transform, no
// trellis, fast P-skip and sub-pixel refinement of at most 2 (x264's own
// first-pass reduction, stated so that it holds whatever the pass flags say).
std::string FirstPass(int subq) {
    return "fastfirstpass=1\n"
           "refs=1\n"
           "partitions=none\n"
           "8x8dct=0\n"
           "trellis=0\n"
           "fast-pskip=1\n"
           "subq=" +
           std::to_string(subq) + "\n";
}

std::string Speed(const char* preset) { return std::string("preset=") + preset + "\n"; }

// Lossless: constant quantiser 0 (x264 then encodes High 4:4:4 Predictive).
std::string Lossless(const char* preset) { return Speed(preset) + "qp=0\n"; }

// Baseline profile limits: CAVLC, no B-frames, no 8x8 transform, no weighted
// P prediction.
const char* const BaselineLimits =
    "profile=baseline\n"
    "coder=cavlc\n"
    "bf=0\n"
    "8x8dct=0\n"
    "weightp=none\n";

std::vector<std::pair<std::string, std::string>> buildTable() {
    std::vector<std::pair<std::string, std::string>> table;
    auto add = [&](const char* name, std::string text) { table.emplace_back(name, std::move(text)); };
    add("libx264-baseline", BaselineLimits);
    add("libx264-default", DefaultText);
    add("libx264-fast", Speed("fast"));
    add("libx264-fast_firstpass", Speed("fast") + FirstPass(2));
    add("libx264-faster", Speed("faster"));
    add("libx264-faster_firstpass", Speed("faster") + FirstPass(2));
    // The first pass of the classic default preset.
    add("libx264-fastfirstpass", std::string(DefaultText) + FirstPass(2));
    // The classic high-quality preset: x264's slow.
    add("libx264-hq", Speed("slow"));
    // iPod (320 wide): baseline at level 1.3 within its rate and buffer.
    add("libx264-ipod320", std::string(BaselineLimits) + "level=13\nmaxrate=768000\nbufsize=3000000\n");
    // iPod (640 wide): baseline at level 3.0.
    add("libx264-ipod640", std::string(BaselineLimits) + "level=30\nmaxrate=10000000\nbufsize=10000000\n");
    add("libx264-lossless_fast", Lossless("fast"));
    add("libx264-lossless_max", Lossless("placebo"));
    add("libx264-lossless_medium", Lossless("medium"));
    add("libx264-lossless_slow", Lossless("slow"));
    add("libx264-lossless_slower", Lossless("slower"));
    add("libx264-lossless_ultrafast", Lossless("ultrafast"));
    // Main profile limits: no 8x8 transform.
    add("libx264-main", "profile=main\n8x8dct=0\n");
    // The classic maximum-quality preset: exhaustive search, x264's placebo.
    add("libx264-max", Speed("placebo"));
    add("libx264-medium", Speed("medium"));
    add("libx264-medium_firstpass", Speed("medium") + FirstPass(2));
    // The classic normal preset: x264's medium.
    add("libx264-normal", Speed("medium"));
    add("libx264-placebo", Speed("placebo"));
    add("libx264-placebo_firstpass", Speed("placebo") + FirstPass(2));
    add("libx264-slow", Speed("slow"));
    add("libx264-slow_firstpass", Speed("slow") + FirstPass(2));
    add("libx264-slower", Speed("slower"));
    add("libx264-slower_firstpass", Speed("slower") + FirstPass(2));
    // The first pass of the classic high-quality preset.
    add("libx264-slowfirstpass", Speed("slow") + FirstPass(2));
    add("libx264-superfast", Speed("superfast"));
    add("libx264-superfast_firstpass", Speed("superfast") + FirstPass(1));
    add("libx264-ultrafast", Speed("ultrafast"));
    add("libx264-ultrafast_firstpass", Speed("ultrafast") + FirstPass(0));
    add("libx264-veryfast", Speed("veryfast"));
    add("libx264-veryfast_firstpass", Speed("veryfast") + FirstPass(2));
    add("libx264-veryslow", Speed("veryslow"));
    add("libx264-veryslow_firstpass", Speed("veryslow") + FirstPass(2));
    return table;
}

} // namespace

const std::vector<std::pair<std::string, std::string>>& EmbeddedPresetTable() {
    static const std::vector<std::pair<std::string, std::string>> table = buildTable();
    return table;
}
