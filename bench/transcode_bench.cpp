// Runs one conversion task, for timing against the ffmpeg tool.
//
//   transcode_bench [--inline-encoder] [name=value ...] -i INPUT [name=value ...] OUTPUT
//
// Options before "-i" configure the input, those after it the output, as on
// the ffmpeg command line. --inline-encoder encodes the video on the task's
// own thread instead of the encoder's. Prints the wall time of the task in
// milliseconds.
#include "engine/allocator_tuning.h"
#include "engine/ff_load.h"
#include "engine/ff_log.h"
#include "engine/ffmpeg.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    TuneAllocatorForMedia();
    int first = 1;
    const bool inlineEncoder = argc > 1 && std::strcmp(argv[1], "--inline-encoder") == 0;
    if (inlineEncoder) ++first;
    if (argc - first < 3) {
        std::fprintf(stderr, "usage: %s [--inline-encoder] [name=value ...] -i INPUT [name=value ...] OUTPUT\n",
                     argv[0]);
        return 2;
    }
    FFLogger().SetLogLevel(llWarning);
    FFLogger().TriggerEventInMainThread = false;
    FFLogger().OnLog = [](const void*, uint32_t, TLogLevel level, const std::string& message) {
        if (level <= llWarning) std::fprintf(stderr, "%s\n", message.c_str());
    };
    if (!FFLoader().LoadLibrarySet(LibSetEncoder)) {
        std::fprintf(stderr, "%s\n", FFLoader().LastErrorText().c_str());
        return 1;
    }
    auto start = std::chrono::steady_clock::now();
    try {
        TCustomFFmpeg task(20);
        task.SetOption("v", "0");
        task.SeparateEncoderThread = !inlineEncoder;
        for (int i = first; i < argc; ++i) {
            std::string arg = argv[i];
            if (arg == "-i" && i + 1 < argc) {
                if (!task.OpenInput(argv[++i])) {
                    std::fprintf(stderr, "input: %s\n", task.LastError().c_str());
                    return 1;
                }
            } else if (auto eq = arg.find('='); eq != std::string::npos) {
                task.SetOption(arg.substr(0, eq), arg.substr(eq + 1));
            } else if (task.OpenOutput(arg) < 0) {
                std::fprintf(stderr, "output: %s\n", task.LastError().c_str());
                return 1;
            }
        }
        bool finished = task.Run();
        if (!finished) {
            std::fprintf(stderr, "task failed: %s\n", task.ErrorText().c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    std::printf("%lld\n", static_cast<long long>(ms));
    return 0;
}
