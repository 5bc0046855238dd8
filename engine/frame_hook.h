// Frame-hook modules ("vhook"): shared libraries that see every decoded
// picture of a task before it is filtered and scaled, and may change it in
// place. A module exports
//     void Process(void* context, TFrameHookPicture* picture, int pixelFormat,
//                  int width, int height, int64_t pts);
// and optionally
//     int  Configure(void** context, int argc, char* argv[]);  // 0 = success
//     void Release(void* context);
// pixelFormat is an AVPixelFormat value and pts is in microseconds. Each module
// file is loaded once per process; every use of it in a task gets its own
// context through Configure and gives it back through Release.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
// Planes and line sizes of the picture handed to Process.
struct TFrameHookPicture {
    uint8_t* data[4];
    int linesize[4];
};
typedef int (*TFrameHookConfigureFn)(void** context, int argc, char* argv[]);
typedef void (*TFrameHookProcessFn)(void* context, TFrameHookPicture* picture, int pixelFormat, int width, int height,
                                    int64_t pts);
typedef void (*TFrameHookReleaseFn)(void* context);
}

struct AVFrame;

// The modules of one task, in the order they were added.
class TFrameHookList {
public:
    TFrameHookList() = default;
    ~TFrameHookList();
    TFrameHookList(const TFrameHookList&) = delete;
    TFrameHookList& operator=(const TFrameHookList&) = delete;

    // arguments[0] is the module file, the rest its arguments. False (with the
    // reason logged) when the module cannot be loaded, lacks Process, or its
    // Configure fails ("Failed to Configure %s").
    bool Add(const std::vector<std::string>& arguments, const void* logSender);
    bool Empty() const { return hooks_.empty(); }
    int Count() const { return static_cast<int>(hooks_.size()); }
    // Passes the (writable) picture to every module in turn.
    void Process(AVFrame* frame, int64_t pts);
    // Releases every module's context.
    void Clear();

private:
    struct THook {
        TFrameHookProcessFn process = nullptr;
        TFrameHookReleaseFn release = nullptr;
        void* context = nullptr;
    };
    std::vector<THook> hooks_;
};
