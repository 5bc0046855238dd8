// Probe and still decode on arbitrary media bytes, as adding a file and the
// preview's first picture do: open, the facts of every stream, the
// description, a few decoded pictures copied into a bitmap, a seek. The bytes
// go through a file of their own (the decoder opens files by name); the
// demuxer is found from the content, as for a file without extension.
#include "fuzz/scratch_folder.h"
#include "media/ff_decode.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

TFFDecoder& Decoder() {
    static std::unique_ptr<TFFDecoder> decoder = [] {
        TFFLoader& loader = FFLoader();
        loader.SetLibraryFolder("");
        if (!loader.LoadLibrarySet(LibSetAll)) std::abort();
        ff::av_log_set_level(AV_LOG_QUIET);
        return std::make_unique<TFFDecoder>();
    }();
    return *decoder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string file = ScratchFolder() + "/movaro-fuzz-media-" + std::to_string(getpid());
    TFFDecoder& decoder = Decoder();
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) std::abort();
    if (size) std::fwrite(data, 1, size, out);
    std::fclose(out);

    if (decoder.OpenFile(file)) {
        TFileStreamInfo fileInfo;
        decoder.ReadFileStreamInfo(fileInfo);
        for (int i = 0; i < decoder.StreamCount(); ++i) {
            TAudioStreamInfo audio;
            TVideoStreamInfo video;
            decoder.ReadAudioStreamInfo(i, audio);
            decoder.ReadVideoStreamInfo(i, video);
        }
        (void)decoder.DescribeFile();
        if (decoder.VideoStreamCount() > 0) {
            TBitmap bitmap;
            for (int i = 0; i < 3 && decoder.DecodeVideoFrame(); ++i) decoder.CopyFrameToBitmap(bitmap);
            if (decoder.Seek(sfBackward, fileInfo.Duration > 0 ? fileInfo.Duration / 2 : 0) &&
                decoder.DecodeVideoFrame())
                decoder.CopyFrameToBitmap(bitmap);
        }
    }
    decoder.CloseFile();
    return 0;
}
