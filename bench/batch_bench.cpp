// A batch of short files converted as one run of the encoder, for the
// per-task set-up cost and the gain of running tasks side by side.
//
//   batch_bench PARALLEL OUTDIR FILE...
//
// Every file becomes a task: MPEG-4 video at 1000 kbit/s and MP3 audio at
// 128 kbit/s in an AVI named after the file in OUTDIR. PARALLEL is the number
// of tasks run at a time (StartTask). Exit status 0 when every task finished.
#include "engine/allocator_tuning.h"
#include "engine/ff_encode.h"
#include "engine/ff_load.h"
#include "engine/ff_log.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    TuneAllocatorForMedia(); // as the programs do
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s PARALLEL OUTDIR FILE...\n", argv[0]);
        return 2;
    }
    FFLogger().SetLogLevel(llWarning);
    FFLogger().TriggerEventInMainThread = false;
    FFLogger().OnLog = [](const void*, uint32_t, TLogLevel level, const std::string& message) {
        if (level <= llError) std::fprintf(stderr, "%s\n", message.c_str());
    };
    if (!FFLoader().LoadLibrarySet(LibSetEncoder)) {
        std::fprintf(stderr, "%s\n", FFLoader().LastErrorText().c_str());
        return 1;
    }
    const int parallel = std::max(1, std::atoi(argv[1]));
    const std::filesystem::path outDir = argv[2];
    std::atomic<int> failed{0};
    TFFEncoder encoder;
    encoder.OnTerminate = [&](TCustomEncoder*, const TTerminateInfo& info) {
        if (info.TaskIndex >= 0 && !info.Finished) failed++;
    };
    TOutputOptions options;
    InitOutputOptions(&options);
    options.VideoCodec = "mpeg4";
    options.VideoBitrate = 1000000;
    options.AudioCodec = "libmp3lame";
    options.AudioBitrate = 128000;
    for (int i = 3; i < argc; ++i) {
        const int task = encoder.AddTask(argv[i]);
        const auto output = outDir / (std::filesystem::path(argv[i]).stem().string() + ".avi");
        if (task < 0 || !encoder.SetOutputFile(task, output.string(), &options)) {
            std::fprintf(stderr, "%s: %s\n", argv[i], encoder.LastError().c_str());
            return 1;
        }
    }
    encoder.StartTask(parallel);
    while (!encoder.AllEnded()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return failed.load() == 0 ? 0 : 1;
}
