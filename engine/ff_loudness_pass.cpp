// The task's loudness normalisation: the measuring pass at set-up (its own
// open of the input, only the sound decoded) and the normaliser between the
// decoder and each re-encoded sound output.
#include "engine/ff_task_types.h"

#include "engine/ff_load.h"
#include "engine/ff_log.h"
#include "engine/ff_utils.h"

#include <cmath>

// Decides for each re-encoded sound output whether it is normalised and leaves the measurement in
// the output for normalizeAudio. A target of 0 turns the whole step off. The map lets several
// outputs fed by one input stream share a single measuring pass.
void TCustomFFmpeg::measureLoudness() {
    const double target = options_.LoudnessTarget;
    // Joined inputs are copied, never normalised.
    if (target == 0 || joinMode_) return;
    std::map<int, TLoudnessMeasurement> measured; // by input stream
    for (auto& ostPtr : outputStreams_) {
        TOutputStream& ost = *ostPtr;
        if (ost.type != AVMEDIA_TYPE_AUDIO || ost.copy || ost.source < 0) continue;
        auto found = measured.find(ost.source);
        if (found == measured.end()) {
            TLoudnessMeasurement m;
            // False means only that a stop was requested; outputs not reached yet keep their
            // settings.
            if (!measureStream(*inputStreams_[ost.source], m)) return; // stopped
            found = measured.emplace(ost.source, m).first;
        }
        const TLoudnessMeasurement& m = found->second;
        const TInputStream& ist = *inputStreams_[ost.source];
        if (!m.Audible) {
            FFLogFmt(this, llInfo, "Stream #%d.%d is silent: its loudness is left as it is", ist.fileIndex,
                     ist.streamIndex);
            continue;
        }
        FFLogFmt(this, llInfo,
                 "Loudness of stream #%d.%d: %.1f LUFS, range %.1f LU, true peak %.1f dBTP; normalised to %.1f LUFS",
                 ist.fileIndex, ist.streamIndex, m.Integrated, m.Range, m.TruePeak, target);
        ost.loudness = m;
        ost.normalize = true;
        loudnessMeasured_ = true;
    }
}

// Decodes one sound stream from a separate open of the input, so the read position of the task's
// own context is not moved. It returns false only for a stop request; other failures go to fail,
// and the code after each such call relies on fail not returning.
bool TCustomFFmpeg::measureStream(const TInputStream& ist, TLoudnessMeasurement& result) {
    const TFFmpegOptions& o = options_;
    const TInputFile& in = *inputs_[ist.fileIndex];
    UnopenedFormatPtr context(ff::avformat_alloc_context());
    if (!context) fail("avformat_alloc_context failed");
    // Set before opening, so that a stop request can also interrupt the open itself.
    context->interrupt_callback = InterruptCallbackRecord();
    // avformat_open_input frees the context it was given when it fails, so ownership is released
    // first and taken up again only after success.
    AVFormatContext* raw = context.release();
    int ret = ff::avformat_open_input(&raw, in.fileName.c_str(), in.ctx->iformat, nullptr);
    if (ret < 0) {
        if (stopRequested_) return false;
        fail(::ErrorText(in.fileName + ": could not be read to measure its loudness", ret));
    }
    InputFormatPtr ctx(raw);
    // Streams a header does not list are found the way the task's open found them.
    auto sameStream = [&] {
        // The count is tested first, as the stream may not exist yet in this context.
        return ctx->nb_streams > static_cast<unsigned>(ist.streamIndex) &&
               ctx->streams[ist.streamIndex]->codecpar->codec_id == ist.st->codecpar->codec_id;
    };
    // The search for streams runs only when the header did not show the wanted one, and its
    // failure alone is not fatal: the check that follows decides.
    if (!sameStream() && ff::avformat_find_stream_info(ctx.get(), nullptr) < 0 && stopRequested_) return false;
    if (!sameStream()) fail(in.fileName + ": the sound track to measure was not found again");
    for (unsigned i = 0; i < ctx->nb_streams; ++i)
        ctx->streams[i]->discard = static_cast<int>(i) == ist.streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    AVStream* st = ctx->streams[ist.streamIndex];

    const AVCodec* codec = ist.decoder ? ist.decoder : ff::avcodec_find_decoder(ist.st->codecpar->codec_id);
    if (!codec) fail("No decoder for the sound track to measure");
    CodecContextPtr dec(ff::avcodec_alloc_context3(codec));
    // The parameters come from the stream the task already opened, while the packet time base
    // below comes from this context, whose packets are decoded.
    if (!dec || ff::avcodec_parameters_to_context(dec.get(), ist.st->codecpar) < 0)
        fail("Could not set up a decoder to measure the loudness");
    dec->pkt_timebase = st->time_base;
    {
        // The lock covers only the opening, so decoding here does not hold up other codec users.
        TCodecLock lock(CodecMutex());
        ret = ff::avcodec_open2(dec.get(), codec, nullptr);
    }
    if (ret < 0) fail(::ErrorText("Could not open a decoder to measure the loudness", ret));

    // The part the task converts: from its start for as long as it records.
    const int64_t origin = (ctx->start_time != AV_NOPTS_VALUE ? ctx->start_time : 0) + o.StartTime;
    // The seek lands at or before the origin, which is in microseconds. The frames in between are
    // decoded but not measured.
    if (o.StartTime != 0) ff::av_seek_frame(ctx.get(), -1, origin, AVSEEK_FLAG_BACKWARD);
    TLoudnessMeter meter;
    PacketPtr pkt = MakePacket();
    FramePtr frame = MakeFrame();
    if (!pkt || !frame) fail("Could not allocate a packet");
    std::string error;
    bool ended = false;
    auto takeFrames = [&] {
        while (!ended && ff::avcodec_receive_frame(dec.get(), frame.get()) >= 0) {
            // Frames are placed relative to the origin: with an origin of 11,400,000 a frame at
            // 11,000,000 gets -400,000 and is skipped. A frame without a stamp gets 0.
            const int64_t stamp = frame->best_effort_timestamp;
            const int64_t at =
                stamp != AV_NOPTS_VALUE ? ff::av_rescale_q(stamp, st->time_base, AV_TIME_BASE_Q) - origin : 0;
            // The first frame at or past the recording time ends the pass and is not measured
            // itself.
            if (at >= recordingTime_)
                ended = true;
            else if (at >= 0 && !meter.Add(*frame, error))
                fail("Could not measure the loudness: " + error);
            reportMeasuring(at);
            ff::av_frame_unref(frame.get());
        }
    };
    while (!ended) {
        if (!pauseGate_.Wait(stopRequested_) || stopRequested_) break;
        ret = ff::av_read_frame(ctx.get(), pkt.get());
        if (ret == AVERROR(EAGAIN)) continue;
        if (ret < 0) break; // the end, or a damaged tail: what was read is measured
        // Each accepted packet is followed by taking all its frames, so the decoder has room for
        // the next one. A packet it refuses is skipped, and measuring goes on.
        if (pkt->stream_index == ist.streamIndex && ff::avcodec_send_packet(dec.get(), pkt.get()) >= 0) takeFrames();
        ff::av_packet_unref(pkt.get());
    }
    if (stopRequested_) {
        // Freeing the context closes the codec, so it is done here under the codec lock instead of
        // being left to the end of the function.
        TCodecLock lock(CodecMutex());
        dec.reset();
        return false;
    }
    // A null packet makes the decoder give out the frames it still holds; this is not needed when
    // the recording time was already reached.
    if (!ended && ff::avcodec_send_packet(dec.get(), nullptr) >= 0) takeFrames();
    {
        TCodecLock lock(CodecMutex());
        dec.reset();
    }
    if (!meter.Finish(result, error)) fail("Could not measure the loudness: " + error);
    return true;
}

// Reports at most once per ProgressIntervalUs, by the wall clock. The position is kept between 0
// and the total duration when that is known, so frames before the start show as 0; 12,340,000
// reads "time=12.34".
void TCustomFFmpeg::reportMeasuring(int64_t position) {
    if (!OnProgress) return;
    const int64_t now = ff::av_gettime();
    if (now - lastReportTime_ < ProgressIntervalUs) return;
    lastReportTime_ = now;
    TTranscodeProgress p;
    p.FileIndex = 0;
    p.Measuring = true;
    p.MeasuredFirst = true;
    p.TotalDuration = totalDuration_;
    p.CurrentDuration = std::max<int64_t>(position, 0);
    if (p.TotalDuration > 0) p.CurrentDuration = std::min(p.CurrentDuration, p.TotalDuration);
    p.Text = FormatText("measuring loudness time=%0.2f", double(p.CurrentDuration) / AV_TIME_BASE);
    OnProgress(*this, p);
}

// Runs a decoded frame through the output's loudness graph and passes on whatever is ready. The
// graph opens on the first frame, when the actual shape of the sound is known, and its filters end
// at the encoder's sample rate.
void TCustomFFmpeg::normalizeAudio(TInputStream& ist, TOutputStream& ost, AVFrame* frame) {
    std::string error;
    // Sound of another shape: the normaliser gives out what it holds and starts again.
    if (ost.loudnessGraph.IsOpen() && !ost.loudnessGraph.Fits(*frame)) drainNormalized(ist, ost, true);
    if (!ost.loudnessGraph.IsOpen()) {
        const std::string filters = LoudnessFilters(options_.LoudnessTarget, ost.loudness, ost.enc->sample_rate);
        if (!ost.loudnessGraph.Open(*frame, filters, error)) fail(error);
        if (!ost.normalized) ost.normalized = MakeFrame();
        if (!ost.normalized) fail("Could not allocate a frame");
        // Taken anew at each opening, because OutputTime counts from the moment the graph opened.
        ost.loudnessStart = ist.pts;
    }
    if (!ost.loudnessGraph.Send(frame, error)) fail(error);
    drainNormalized(ist, ost, false);
}

// Without an open graph this does nothing, so it may be called for an output that never got sound.
// With `end` set the filters are flushed and the graph closed, and a later frame would start a new
// one.
void TCustomFFmpeg::drainNormalized(TInputStream& ist, TOutputStream& ost, bool end) {
    if (!ost.loudnessGraph.IsOpen()) return;
    std::string error;
    if (end && !ost.loudnessGraph.Send(nullptr, error)) fail(error);
    // ist.pts carries the time of each piece to audioOut and is put back afterwards, as the input
    // stream may feed other outputs too. With a start of 2,000,000 and an output time of 500,000
    // the piece goes out at 2,500,000.
    const int64_t inputTime = ist.pts;
    while (ost.loudnessGraph.Receive(ost.normalized.get())) {
        // The filters hold some sound back: each piece is timed by where it
        // began in the input, so the output clock does not see a gap.
        ist.pts = ost.loudnessStart + ost.loudnessGraph.OutputTime(*ost.normalized);
        audioOut(ist, ost, ost.normalized.get());
    }
    ff::av_frame_unref(ost.normalized.get());
    ist.pts = inputTime;
    if (end) ost.loudnessGraph.Close();
}
