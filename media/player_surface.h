// Where the player shows its pictures: a host that paints what the play
// thread hands over. The engine lays the picture out inside the host's
// drawing area and converts it; the host only paints. No Qt here: the Qt
// widget (player_display.h) implements this interface.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

// One picture laid out on the drawing area: the area is SurfaceWidth x
// SurfaceHeight, black outside the picture, which covers Width x Height
// pixels at (X, Y). Pixels are 32-bit B, G, R, X rows from the top,
// Stride bytes apart.
struct TDisplayFrame {
    int SurfaceWidth = 0;
    int SurfaceHeight = 0;
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
    int Stride = 0;
    std::vector<uint8_t> Pixels;
    // The picture's time in seconds on the stream's scale (NAN for the
    // audio visualisation) and the audio clock when it was handed over
    // (NAN without sound): what a viewer sees against what it hears.
    double Time = NAN;
    double AudioClock = NAN;
};

class TPlayerSurface {
public:
    // Told by the host, from any thread.
    class TListener {
    public:
        virtual ~TListener() = default;
        // The drawing area changed its size.
        virtual void SurfaceResized(int width, int height) = 0;
        // The drawing area was uncovered and wants the current picture again.
        virtual void SurfaceExposed() = 0;
    };

    virtual ~TPlayerSurface() = default;
    // Size of the drawing area in pixels; may be called from any thread.
    virtual void ClientSize(int& width, int& height) const = 0;
    // Takes the frame to show (called on the player's play thread). The
    // host may swap the pixel buffer with one of its own so that the next
    // frame reuses memory.
    virtual void Present(TDisplayFrame& frame) = 0;
    // Shows black (the playback ended).
    virtual void Clear() = 0;
    // The player listens while it plays on this host; null stops listening.
    virtual void SetListener(TListener* listener) = 0;
};
