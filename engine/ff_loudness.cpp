/*
 * Measures loudness by running decoded frames through an `ebur128` graph and reading the figures
 * it attaches to the frames that come out, then writes the `loudnorm` filter text from them.
 * TAudioGraph is the shared carrier: Open, then Send followed by Receive until it gives nothing, a
 * null Send for the end, and Close. TLoudnessMeter drives one such graph, draining it after each
 * Send, and keeps its totals outside the graph, so they outlive a reopening. Finish turns those
 * totals into the measurement that LoudnessFilters takes.
 */
#include "engine/ff_loudness.h"

#include "engine/ff_load.h"
#include "engine/ff_utils.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr double AbsoluteGate = -70.0; // LUFS
constexpr double RelativeGate = -10.0; // LU under the absolutely gated loudness

// A figure of the filter's report; `fallback` when the report has none.
double ReportValue(const AVFrame& report, const char* key, double fallback) {
    const AVDictionaryEntry* entry = ff::av_dict_get(report.metadata, key, nullptr, 0);
    if (!entry || !entry->value) return fallback;
    char* end = nullptr;
    const double value = std::strtod(entry->value, &end);
    // strtod leaves `end` at the start when it finds no number. It does accept "nan" and "inf",
    // which is why the users of the gated figures test isfinite.
    return end != entry->value ? value : fallback;
}

// Energy of a block of that loudness (ITU-R BS.1770: L = -0.691 + 10 log10(energy)).
double BlockEnergy(double lufs) { return std::pow(10.0, (lufs + 0.691) / 10.0); }

} // namespace

// ----- TAudioGraph ---------------------------------------------------------------

bool TAudioGraph::Open(const AVFrame& frame, const std::string& filters, std::string& error) {
    Close();
    // Closes the graph on failure, so a failed Open leaves IsOpen() false and no half-built graph
    // behind.
    auto check = [&](int ret, const char* what) {
        if (ret >= 0) return true;
        error = ErrorText(what, ret);
        Close();
        return false;
    };
    graph_.reset(ff::avfilter_graph_alloc());
    if (!graph_) {
        error = "Could not allocate an audio filter graph";
        return false;
    }
    // A layout without channel order (only a count) is taken as the usual one of that count.
    AVChannelLayout layout{};
    if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        ff::av_channel_layout_default(&layout, frame.ch_layout.nb_channels);
    else
        ff::av_channel_layout_copy(&layout, &frame.ch_layout);
    char layoutText[128] = {};
    ff::av_channel_layout_describe(&layout, layoutText, sizeof layoutText);
    ff::av_channel_layout_uninit(&layout);
    const char* format = ff::av_get_sample_fmt_name(static_cast<AVSampleFormat>(frame.format));
    // With a time base of one sample, time stamps are plain sample counts, which is what Send
    // writes: at 48000 Hz a stamp of 48000 is one second.
    const std::string sourceArgs = FormatText("time_base=1/%d:sample_rate=%d:sample_fmt=%s:channel_layout=%s",
                                              frame.sample_rate, frame.sample_rate, format ? format : "?", layoutText);
    if (!check(ff::avfilter_graph_create_filter(&source_, ff::avfilter_get_by_name("abuffer"), "in", sourceArgs.c_str(),
                                                nullptr, graph_.get()),
               "Could not feed the audio filters") ||
        !check(ff::avfilter_graph_create_filter(&sink_, ff::avfilter_get_by_name("abuffersink"), "out", nullptr,
                                                nullptr, graph_.get()),
               "Could not read the audio filters"))
        return false;
    FilterInOutPtr outputs(ff::avfilter_inout_alloc());
    FilterInOutPtr inputs(ff::avfilter_inout_alloc());
    if (!outputs || !inputs) {
        error = "Could not allocate an audio filter graph";
        Close();
        return false;
    }
    // The names are seen from the filter text: our source's open output feeds its input "in", and
    // its output "out" goes to our sink. They are duplicated because avfilter_inout_free frees
    // them.
    outputs->name = ff::av_strdup("in");
    outputs->filter_ctx = source_;
    inputs->name = ff::av_strdup("out");
    inputs->filter_ctx = sink_;
    // The parser takes the lists by address and changes the pointers to what is left over, so the
    // smart pointers give them up and both are freed by hand, before the result is checked.
    AVFilterInOut* in = inputs.release();
    AVFilterInOut* out = outputs.release();
    const int parsed = ff::avfilter_graph_parse_ptr(graph_.get(), filters.c_str(), &in, &out, nullptr);
    ff::avfilter_inout_free(&in);
    ff::avfilter_inout_free(&out);
    if (!check(parsed, ("Could not set up the audio filters '" + filters + "'").c_str()) ||
        !check(ff::avfilter_graph_config(graph_.get(), nullptr), "Could not set up the audio filters"))
        return false;
    // The frame's own layout is kept, not the usual one put in its place above; otherwise Fits
    // would refuse every later frame that has only a channel count.
    ff::av_channel_layout_copy(&layout_, &frame.ch_layout);
    format_ = frame.format;
    rate_ = frame.sample_rate;
    samplesIn_ = 0;
    return true;
}

bool TAudioGraph::Fits(const AVFrame& frame) const {
    return frame.format == format_ && frame.sample_rate == rate_ &&
           ff::av_channel_layout_compare(&frame.ch_layout, &layout_) == 0;
}

bool TAudioGraph::Send(AVFrame* frame, std::string& error) {
    if (!graph_) {
        error = "The audio filters are not set up";
        return false;
    }
    int ret;
    if (frame) {
        // Stamped by position, so the filters see one gapless run of sound.
        const int64_t saved = frame->pts;
        frame->pts = samplesIn_;
        // KEEP_REF leaves the caller its reference to the sound, and the stamp is put back
        // afterwards because the caller still owns the frame. Two frames of 1024 samples go in
        // stamped 0 and 1024.
        ret = ff::av_buffersrc_add_frame_flags(source_, frame, AV_BUFFERSRC_FLAG_KEEP_REF);
        frame->pts = saved;
        samplesIn_ += frame->nb_samples;
    } else {
        ret = ff::av_buffersrc_add_frame_flags(source_, nullptr, 0);
    }
    if (ret < 0) {
        error = ErrorText("Error while feeding the audio filters", ret);
        return false;
    }
    return true;
}

// False covers a need for more input, the end and an error alike, so callers simply stop their
// loop on it.
bool TAudioGraph::Receive(AVFrame* out) {
    ff::av_frame_unref(out);
    return graph_ && ff::av_buffersink_get_frame(sink_, out) >= 0;
}

// A stamp of 24000 in a time base of 1/48000 gives 500000. A frame without a stamp counts as
// starting at 0.
int64_t TAudioGraph::OutputTime(const AVFrame& out) const {
    if (!sink_ || out.pts == AV_NOPTS_VALUE) return 0;
    return ff::av_rescale_q(out.pts, ff::av_buffersink_get_time_base(sink_), AV_TIME_BASE_Q);
}

// The graph owns both filter contexts, so the two pointers are only cleared.
void TAudioGraph::Close() {
    graph_.reset();
    source_ = sink_ = nullptr;
    ff::av_channel_layout_uninit(&layout_);
    format_ = -1;
    rate_ = 0;
    samplesIn_ = 0;
}

// ----- TLoudnessMeter ------------------------------------------------------------

TLoudnessMeter::TLoudnessMeter() : report_(MakeFrame()) {}

bool TLoudnessMeter::Add(const AVFrame& frame, std::string& error) {
    if (!report_) {
        error = "Could not allocate a frame";
        return false;
    }
    if (graph_.IsOpen() && !graph_.Fits(frame)) {
        // Sound of another shape: what was measured so far stays counted.
        if (!graph_.Send(nullptr, error)) return false;
        drain();
        graph_.Close();
    }
    if (!graph_.IsOpen() && !graph_.Open(frame, "ebur128=metadata=1:peak=true", error)) return false;
    // The cast is sound because Send restores the stamp and keeps the caller's reference.
    if (!graph_.Send(const_cast<AVFrame*>(&frame), error)) return false;
    drain();
    return true;
}

bool TLoudnessMeter::Finish(TLoudnessMeasurement& result, std::string& error) {
    if (graph_.IsOpen()) {
        if (!graph_.Send(nullptr, error)) return false;
        drain();
        graph_.Close();
    }
    result = TLoudnessMeasurement{};
    result.Integrated = integrated_;
    result.Range = range_;
    // The peak is a linear amplitude: 1.0 gives 0 dB and 0.5 about -6. Zero has no logarithm,
    // hence the fixed floor.
    result.TruePeak = peak_ > 0 ? 20.0 * std::log10(peak_) : -99.0;
    if (gatedBlocks_ > 0) {
        // Energies are averaged, not decibels: blocks at -20 and -30 LUFS average to about -22.6,
        // so the threshold is about -32.6. With no gated block it stays at the default, which also
        // avoids dividing by zero.
        const double gated = -0.691 + 10.0 * std::log10(gatedEnergy_ / double(gatedBlocks_));
        result.Threshold = gated + RelativeGate;
    }
    result.Audible = gatedBlocks_ > 0 && std::isfinite(integrated_) && integrated_ > AbsoluteGate;
    return true;
}

// report_ is non-null whenever the graph is open, since Add refuses to work without it.
void TLoudnessMeter::drain() {
    while (graph_.Receive(report_.get())) take(*report_);
    ff::av_frame_unref(report_.get());
}

void TLoudnessMeter::take(const AVFrame& report) {
    // Each report closes a 400 ms block (the momentary loudness), one every 100 ms.
    const double momentary = ReportValue(report, "lavfi.r128.M", -HUGE_VAL);
    // A report without the momentary figure yields minus infinity and is left out here.
    if (std::isfinite(momentary) && momentary > AbsoluteGate) {
        gatedEnergy_ += BlockEnergy(momentary);
        ++gatedBlocks_;
    }
    // Integrated loudness and range are running figures, so the latest report replaces them; the
    // peak keeps its maximum.
    integrated_ = ReportValue(report, "lavfi.r128.I", integrated_);
    range_ = ReportValue(report, "lavfi.r128.LRA", range_);
    peak_ = std::max(peak_, ReportValue(report, "lavfi.r128.true_peak", 0.0));
}

// ----- the normaliser's filters -----------------------------------------------------

std::string LoudnessFilters(double target, const TLoudnessMeasurement& m, int sampleRate) {
    // A range target under the measured range would make loudnorm compress
    // (its dynamic mode) instead of applying one gain.
    const double range = std::clamp(std::max(7.0, std::ceil(m.Range)), 1.0, 50.0);
    // The clamps keep each option inside the limits loudnorm accepts, beyond which the graph could
    // not be set up. A measured range of 4.3 gives a target of 7, and 12.4 gives 13, so rounding
    // up keeps the target above the measurement.
    return FormatText(
        "loudnorm=I=%.2f:TP=%.2f:LRA=%.2f:measured_I=%.2f:measured_TP=%.2f:measured_LRA=%.2f:"
        "measured_thresh=%.2f:linear=true,aresample=%d",
        std::clamp(target, -70.0, -5.0), LoudnessTruePeakCeiling, range, std::clamp(m.Integrated, -99.0, 0.0),
        std::clamp(m.TruePeak, -99.0, 99.0), std::clamp(m.Range, 0.0, 99.0), std::clamp(m.Threshold, -99.0, 0.0),
        sampleRate);
}
