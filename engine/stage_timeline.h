// A debug time line of the conversion's stages: with MOVARO_TIMELINE=FILE in
// the environment, every span of work and of waiting (reading, decoding,
// filtering, scaling, the hooks, encoding, muxing, and the hand-overs between
// the task's, the decoder's and the encoder's threads) is recorded with the
// thread it ran on, and the whole line is written to FILE as tab-separated
// text when the process ends (bench/timeline.py sums it up per stage and
// thread). The window program adds its start-up (MarkSinceStart). Without the
// variable a span costs one load of a flag.
#pragma once

#include <cstdint>
#include <string>

namespace timeline {

enum class TStage : uint8_t {
    Read,        // av_read_frame
    Decode,      // sending a packet to a decoder and taking its pictures
    WaitDecoder, // the task's thread waiting for the decoder thread's pictures
    Filter,      // a video filter graph
    Scale,       // the scaler into the encoder's size and format
    Hooks,       // the output hook and the preview
    Audio,       // a decoded sound frame's way through the resampler and encoder
    WaitEncoder, // the task's thread waiting for room in the encoder's queue
    WaitPicture, // the encoder thread waiting for a picture
    Encode,      // sending a picture to a video encoder and taking its packets
    Mux,         // writing a packet (with the wait for the muxers' lock)
    // The window program's start-up, each a span from the process's start:
    StartSplash, // until the splash window is shown
    StartWindow, // until the main window is built, its dialogs and saved queue with it
};

// True when MOVARO_TIMELINE names a file (read once).
bool Enabled();

// Names the calling thread in the time line ("task", "encoder", "decoder").
void NameThread(const char* name);

// Records the span from its construction to its end when the time line is on.
class TSpan {
public:
    explicit TSpan(TStage stage) : stage_(stage), start_(Enabled() ? Now() : -1) {}
    ~TSpan() {
        if (start_ >= 0) Record(stage_, start_, Now());
    }
    TSpan(const TSpan&) = delete;
    TSpan& operator=(const TSpan&) = delete;

    static int64_t Now(); // microseconds of a steady clock
    static void Record(TStage stage, int64_t start, int64_t end);

private:
    TStage stage_;
    int64_t start_;
};

// Records a span of `stage` from the start of the process (as the system
// counts it: before the program's libraries were loaded) to now.
void MarkSinceStart(TStage stage);

// Writes the spans recorded so far to the file (also done at exit);
// false when it cannot be written.
bool Write(const std::string& file);

} // namespace timeline
