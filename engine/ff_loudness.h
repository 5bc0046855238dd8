// Loudness (EBU R128) of decoded sound and its normalisation, over the
// libraries' audio filters: `ebur128` measures, `loudnorm` in its linear mode
// applies one gain from the measured values. A task that normalises measures
// its sound first, in a pass of its own over the input (TCustomFFmpeg's
// measuring pass, ff_loudness.cpp), then converts through the normaliser.
#pragma once

#include "engine/ff_raii.h"

#include <cstdint>
#include <string>
#include <vector>

// What the measuring pass found.
struct TLoudnessMeasurement {
    double Integrated = -70.0; // LUFS, gated as R128 says
    double Range = 0.0;        // LU (loudness range)
    double TruePeak = -99.0;   // dBTP, the highest of every channel
    // LUFS: the relative gate, 10 LU under the loudness of the 400 ms
    // blocks above the absolute gate (-70 LUFS).
    double Threshold = -70.0;
    // Some block was above the absolute gate: there is sound to normalise.
    bool Audible = false;
};

// One audio filter graph, "abuffer -> filters -> abuffersink", for decoded
// sound of one layout, sample format and rate. Frames go in with their
// sample position since the graph opened as time stamp.
class TAudioGraph {
public:
    // Builds the graph for sound shaped like `frame`. False with the reason.
    bool Open(const AVFrame& frame, const std::string& filters, std::string& error);
    bool IsOpen() const { return static_cast<bool>(graph_); }
    // The frame has the layout, format and rate the graph was opened for.
    bool Fits(const AVFrame& frame) const;
    // Feeds a frame, or the end (null). False with the reason.
    bool Send(AVFrame* frame, std::string& error);
    // The next filtered frame into `out` (unreferenced before); false when none is ready.
    bool Receive(AVFrame* out);
    // Microseconds since the graph opened at which a filtered frame starts.
    int64_t OutputTime(const AVFrame& out) const;
    void Close();

private:
    FilterGraphPtr graph_;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    AVChannelLayout layout_{};
    int format_ = -1;
    int rate_ = 0;
    int64_t samplesIn_ = 0;
};

// Measures decoded sound with the `ebur128` filter: the integrated loudness
// and the range of the last report, the highest true peak, and the relative
// gate from the momentary loudness of each 400 ms block (one every 100 ms,
// as the filter reports them).
class TLoudnessMeter {
public:
    TLoudnessMeter();
    // Sound of any layout, format and rate; the meter opens on the first
    // frame and starts again should the shape change. False with the reason.
    bool Add(const AVFrame& frame, std::string& error);
    // Drains the filter; the measurement of everything added.
    bool Finish(TLoudnessMeasurement& result, std::string& error);

private:
    void take(const AVFrame& report);
    void drain();

    TAudioGraph graph_;
    FramePtr report_;
    double integrated_ = -70.0, range_ = 0.0, peak_ = 0.0;
    double gatedEnergy_ = 0.0; // summed energy of the blocks above the absolute gate ...
    int64_t gatedBlocks_ = 0;  // ... and their number
};

// The filters that bring sound of that measurement to `target` LUFS:
// `loudnorm` in its linear mode (one gain; the filter itself falls back to
// its dynamic mode when that gain would lift the true peak above the
// ceiling), then back to `sampleRate` (loudnorm works at 192 kHz).
std::string LoudnessFilters(double target, const TLoudnessMeasurement& measured, int sampleRate);

// The true-peak ceiling the normaliser keeps to, dBTP: a little under -1, so
// that lossy coding, which lifts peaks a fraction of a dB, stays under it.
inline constexpr double LoudnessTruePeakCeiling = -2.0;
