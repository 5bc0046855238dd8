// movaro_media_check FILE...: what the program does with a file the user adds
// and previews, in one process the test can watch from outside: probe (the
// facts of every stream and the description), the first pictures decoded
// into a bitmap as the preview takes them, and playback with the real player
// (SDL's dummy sound) until the file ends or a generous time has passed.
//
// Files are taken one after another, each introduced by a line "file: PATH"
// and closed by "done". Each stage prints one line "STAGE: ok" or
// "STAGE: error: REASON". Exit status 0 when every stage of every file ran
// (an error a stage reported is a valid end), 2 for a usage error. A crash, a sanitizer's report or a hang is something
// else: the watching test sees a signal or has to kill the process.
#include "engine/ff_load.h"
#include "media/ff_decode.h"
#include "media/ff_player.h"
#include "media/player_surface.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

using namespace std::chrono_literals;

void Report(const char* stage, bool ok, const std::string& reason) {
    if (ok)
        std::printf("%s: ok\n", stage);
    else
        std::printf("%s: error: %s\n", stage, reason.empty() ? "(no reason given)" : reason.c_str());
    std::fflush(stdout);
}

void Probe(const std::string& file) {
    TFFDecoder decoder;
    if (!decoder.OpenFile(file)) return Report("probe", false, decoder.LastError());
    TFileStreamInfo info;
    decoder.ReadFileStreamInfo(info);
    for (int i = 0; i < decoder.StreamCount(); ++i) {
        TAudioStreamInfo audio;
        TVideoStreamInfo video;
        decoder.ReadAudioStreamInfo(i, audio);
        decoder.ReadVideoStreamInfo(i, video);
    }
    const std::string description = decoder.DescribeFile();
    Report("probe", !description.empty(), "empty description");
}

void StillPicture(const std::string& file) {
    TFFDecoder decoder;
    if (!decoder.OpenFile(file)) return Report("still", false, decoder.LastError());
    if (decoder.VideoStreamCount() <= 0) return Report("still", true, {});
    TBitmap bitmap;
    int pictures = 0;
    while (pictures < 3 && decoder.DecodeVideoFrame()) {
        if (!decoder.CopyFrameToBitmap(bitmap)) return Report("still", false, decoder.LastError());
        ++pictures;
    }
    if (pictures == 0) return Report("still", false, decoder.LastError());
    Report("still", true, {});
}

// Takes the pictures and forgets them.
class NullSurface : public TPlayerSurface {
public:
    void ClientSize(int& width, int& height) const override {
        width = 320;
        height = 240;
    }
    void Present(TDisplayFrame&) override {}
    void Clear() override {}
    void SetListener(TListener*) override {}
};

void Play(const std::string& file) {
    NullSurface surface;
    TFFPlayer player;
    if (!player.LoadSDL("")) return Report("play", false, player.LastError());
    std::mutex mutex;
    std::condition_variable cond;
    bool ended = false;
    player.OnState = [&](TCustomPlayer*, TPlayState state) {
        std::lock_guard lock(mutex);
        if (state == psEnd) ended = true;
        cond.notify_all();
    };
    if (!player.Open(file, &surface)) return Report("play", false, player.LastError());
    {
        // The files are short: a broken one that never ends plays on until
        // this wait gives up, and must then still stop.
        std::unique_lock lock(mutex);
        cond.wait_for(lock, 20s, [&] { return ended; });
    }
    player.Stop(true);
    Report("play", true, {});
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: movaro_media_check FILE...\n");
        return 2;
    }
    TFFLoader& loader = FFLoader();
    loader.SetLibraryFolder("");
    if (!loader.LoadLibrarySet(LibSetAll)) {
        std::fprintf(stderr, "cannot load FFmpeg: %s\n", loader.LastErrorText().c_str());
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string file = argv[i];
        std::printf("file: %s\n", file.c_str());
        Probe(file);
        StillPicture(file);
        Play(file);
        std::printf("done\n");
        std::fflush(stdout);
    }
    return 0;
}
