// Typed clip times and the command line's clip ranges on arbitrary text: a
// time that is read back from its own text is the same time.
#include "cli/cli_values.h"
#include "effects/clip_range.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (const auto time = clip::ParseClipTime(text)) {
        if (*time < 0) std::abort();
        const std::string shown = clip::ClipTimeText(*time);
        const auto again = clip::ParseClipTime(shown);
        // The text shows whole milliseconds; below a few centuries every one
        // of them is exact in the reader's arithmetic.
        if (!again) std::abort();
        if (*time < 10'000'000'000'000'000 && *again != *time / 1000 * 1000) std::abort();
        (void)clip::FromClip(0, *time, *time + 1);
    }
    int64_t start = 0, end = 0;
    if (cli::ParseClipRange(text, start, end) && !(end > start)) std::abort();
    return 0;
}
