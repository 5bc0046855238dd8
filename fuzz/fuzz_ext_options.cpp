// The option dispatcher on arbitrary ExtOptions texts, as an input and as an
// output record: every option either takes its value or fails with the
// dispatcher's exception, nothing else.
#include "engine/ff_load.h"
#include "engine/ff_log.h"
#include "engine/ff_options.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

TFFmpegOptions& Options() {
    static std::unique_ptr<TFFmpegOptions> options = [] {
        TFFLoader& loader = FFLoader();
        loader.SetLibraryFolder("");
        if (!loader.LoadLibrarySet(LibSetAll)) std::abort();
        ff::av_log_set_level(AV_LOG_QUIET);
        auto made = std::make_unique<TFFmpegOptions>();
        // No task behind the options: stream and hook requests fail as they
        // do before an output exists.
        made->Host.NewStream = [](AVMediaType) { throw FFmpegException("no output"); };
        made->Host.AddVideoHook = [](const std::vector<std::string>&) { return false; };
        made->Host.OutputCount = [] { return 0; };
        made->Host.InputVideoFrameRates = [] { return std::vector<AVRational>{}; };
        return made;
    }();
    return *options;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFFmpegOptions& options = Options();
    options.Reset();
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The first byte chooses the record; each pair goes in on its own so one
    // refused option does not hide the rest.
    const bool output = size > 0 && (data[0] & 1);
    for (const auto& [name, value] : TFFmpegOptions::ParseExtOptions(text)) {
        try {
            options.SetOption(name, value);
        } catch (const FFmpegException&) {
        }
    }
    try {
        if (output)
            options.ApplyOutputExtOptions(text);
        else
            options.ApplyInputExtOptions(text);
    } catch (const FFmpegException&) {
    }
    return 0;
}
