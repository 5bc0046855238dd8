// Probe speed: opens and describes every media file of a folder with the
// decoder component, then runs ffprobe on the same files, and prints the time
// per file of both. Usage: decoder_bench FOLDER [PASSES]
// With --frames FILE it decodes every picture of the file's video stream
// once and prints the count (timed from outside, against ffmpeg -f null).
#include "engine/allocator_tuning.h"
#include "engine/ff_load.h"
#include "media/ff_decode.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// One pass: seconds for all files, and the number that opened.
double decoderPass(TFFDecoder& decoder, const std::vector<fs::path>& files, int& opened, size_t& textBytes) {
    opened = 0;
    textBytes = 0;
    auto start = Clock::now();
    for (const fs::path& file : files) {
        if (!decoder.OpenFile(file.string())) continue;
        ++opened;
        textBytes += decoder.DescribeFile().size();
        TFileStreamInfo info;
        decoder.ReadFileStreamInfo(info);
        decoder.CloseFile();
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double ffprobePass(const std::vector<fs::path>& files, int& failed) {
    failed = 0;
    auto start = Clock::now();
    for (const fs::path& file : files) {
        // The same work: open, read the stream parameters, print the description.
        std::string command = "ffprobe -hide_banner " + quote(file.string()) + " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) ++failed;
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int decodeAllFrames(const char* file) {
    TFFLoader& loader = FFLoader();
    loader.InstallLog = false;
    if (!loader.LoadLibrarySet(LibSetDecoder)) {
        std::fprintf(stderr, "cannot load FFmpeg: %s\n", loader.LastErrorText().c_str());
        return 1;
    }
    ff::av_log_set_level(AV_LOG_QUIET);
    TFFDecoder decoder;
    if (!decoder.OpenFile(file)) {
        std::fprintf(stderr, "cannot open %s\n", file);
        return 1;
    }
    long frames = 0;
    while (decoder.DecodeVideoFrame()) ++frames;
    std::printf("frames=%ld\n", frames);
    return frames > 0 ? 0 : 1;
}

int main(int argc, char** argv) {
    TuneAllocatorForMedia(); // as the programs do
    if (argc == 3 && std::strcmp(argv[1], "--frames") == 0) return decodeAllFrames(argv[2]);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [PASSES]\n", argv[0]);
        return 2;
    }
    const int passes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(argv[1]))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "no files in %s\n", argv[1]);
        return 2;
    }

    TFFLoader& loader = FFLoader();
    loader.InstallLog = false;
    if (!loader.LoadLibrarySet(LibSetDecoder)) {
        std::fprintf(stderr, "cannot load FFmpeg: %s\n", loader.LastErrorText().c_str());
        return 1;
    }
    ff::av_log_set_level(AV_LOG_QUIET);

    TFFDecoder decoder;
    int opened = 0;
    size_t textBytes = 0;
    decoderPass(decoder, files, opened, textBytes); // warm the page cache and the libraries
    double best = 1e9;
    for (int i = 0; i < passes; ++i) best = std::min(best, decoderPass(decoder, files, opened, textBytes));

    // One ffprobe pass: a process per file makes it long, and its own page
    // cache warm-up happened in the decoder's passes.
    int failed = 0;
    double bestProbe = ffprobePass(files, failed);

    const double n = static_cast<double>(files.size());
    std::printf("files: %zu (decoder opened %d, ffprobe failed on %d), decoder best of %d passes\n", files.size(),
                opened, failed, passes);
    std::printf("decoder  open+describe: %8.3f ms per file (%zu bytes of description in all)\n", best * 1000 / n,
                textBytes);
    std::printf("ffprobe  open+describe: %8.3f ms per file (a process per file)\n", bestProbe * 1000 / n);
    std::printf("ratio decoder/ffprobe:  %8.3f\n", best / bestProbe);
    return opened == static_cast<int>(files.size()) ? 0 : 1;
}
