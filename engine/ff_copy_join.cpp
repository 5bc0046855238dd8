// Joining inputs by stream copy alone (DirectJoin): each input's packets go
// into the output as they are, their timestamps moved so that the input
// begins where the one before it ended.
//
// Every stream of input k is moved by one offset, which keeps the input's
// own picture and sound in step: its start (its picture's first shown time,
// else the earliest start of its streams) lands on the join point, the
// latest end of any stream of the inputs before it. A stream whose first
// packet would then decode before the end of its part of the inputs before
// (sound that starts before the picture, a sound encoder's priming packet)
// is moved on by just as much, so that its decoding times keep increasing
// and nothing overlaps; a stream that ended early gets a gap of its
// shortfall. The offsets never add up: each input starts from the latest
// end. Reordered pictures keep the distance
// between their decoding and presentation times; edit lists are those the
// demuxer applied. Every packet is written, none is decoded.
#include "engine/ff_task_types.h"

#include "engine/ff_log.h"
#include "engine/ff_utils.h"
#include "engine/stage_timeline.h"

#include <algorithm>

namespace {

int64_t toMicroseconds(int64_t ts, AVRational tb) { return ff::av_rescale_q(ts, tb, AV_TIME_BASE_Q); }

} // namespace

int64_t TCustomFFmpeg::joinedInputStart(int fileIndex) const {
    const TInputFile& in = *inputs_[fileIndex];
    int64_t start = AV_NOPTS_VALUE;
    bool fromVideo = false;
    for (const auto& ost : outputStreams_) {
        const AVStream* st = inputStreams_[ost->sourceByInput[fileIndex]]->st;
        if (st->start_time == AV_NOPTS_VALUE) continue;
        const int64_t at = toMicroseconds(st->start_time, st->time_base);
        const bool video = st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        if (start == AV_NOPTS_VALUE || (video && !fromVideo) || (video == fromVideo && at < start)) start = at;
        fromVideo = fromVideo || video;
    }
    if (start == AV_NOPTS_VALUE) start = in.ctx->start_time;
    return start == AV_NOPTS_VALUE ? 0 : start;
}

void TCustomFFmpeg::copyJoinLoop() {
    loopStartTime_ = ff::av_gettime();
    lastReportTime_ = loopStartTime_;
    timeline::NameThread("task");
    PacketPtr pkt = MakePacket();
    if (!pkt) fail("Could not allocate packet");
    std::vector<TJoinedStream> joined(outputStreams_.size());
    for (joinInput_ = 0; joinInput_ < InputCount() && !stopRequested_; ++joinInput_) {
        TInputFile& in = *inputs_[joinInput_];
        currentFileIndex_ = joinInput_;
        // The output stream of each of this input's streams (-1: not joined).
        std::vector<int> target(in.streamCount, -1);
        int64_t joinPoint = 0;
        for (size_t k = 0; k < joined.size(); ++k) {
            target[outputStreams_[k]->sourceByInput[joinInput_] - in.firstStream] = static_cast<int>(k);
            if (joinInput_ > 0) joinPoint = std::max(joinPoint, joined[k].shownEnd);
            joined[k].offset = joined[k].sourceDts = AV_NOPTS_VALUE;
        }
        const int64_t shift = joinPoint - joinedInputStart(joinInput_);
        in.joinStart = joinPoint;
        while (!stopRequested_) {
            if (!pauseGate_.Wait(stopRequested_)) break;
            int ret;
            {
                timeline::TSpan span(timeline::TStage::Read);
                ret = ff::av_read_frame(in.ctx.get(), pkt.get());
            }
            if (ret == AVERROR(EAGAIN)) {
                ff::av_usleep(10000);
                continue;
            }
            if (ret < 0) break;
            const int k = pkt->stream_index < in.streamCount ? target[pkt->stream_index] : -1;
            if (k >= 0)
                copyJoinedPacket(*outputStreams_[k], *inputStreams_[in.firstStream + pkt->stream_index], pkt.get(),
                                 shift, joined[k]);
            ff::av_packet_unref(pkt.get());
            reportProgressWhenDue();
        }
        in.eof = true;
    }
}

void TCustomFFmpeg::copyJoinedPacket(TOutputStream& ost, const TInputStream& ist, AVPacket* pkt, int64_t shiftUs,
                                     TJoinedStream& joined) {
    const AVRational itb = ist.st->time_base;
    const AVRational otb = ost.packetTimeBase;
    AVPacket* opkt = ost.pkt.get();
    if (ff::av_packet_ref(opkt, pkt) < 0) fail("Could not copy packet");
    int64_t pts = pkt->pts != AV_NOPTS_VALUE ? ff::av_rescale_q(pkt->pts, itb, otb) : AV_NOPTS_VALUE;
    const int64_t duration = ff::av_rescale_q(pkt->duration, itb, otb);
    // A demuxer that gives only presentation times (Matroska's reordered
    // pictures): the decoding times run on by the packets' durations from
    // the first picture's time less the codec's reordering delay.
    int64_t dts = pkt->dts != AV_NOPTS_VALUE ? ff::av_rescale_q(pkt->dts, itb, otb) : joined.sourceDts;
    if (dts == AV_NOPTS_VALUE && pts != AV_NOPTS_VALUE)
        dts = pts - int64_t(ist.st->codecpar->video_delay) * std::max<int64_t>(duration, 1);
    if (dts != AV_NOPTS_VALUE) joined.sourceDts = dts + std::max<int64_t>(duration, 1);
    if (joined.offset == AV_NOPTS_VALUE) {
        // The stream's first packet of this input fixes its offset.
        joined.offset = ff::av_rescale_q(shiftUs, AV_TIME_BASE_Q, otb);
        if (dts != AV_NOPTS_VALUE && joined.nextDts != AV_NOPTS_VALUE && dts + joined.offset < joined.nextDts)
            joined.offset = joined.nextDts - dts;
    }
    if (dts != AV_NOPTS_VALUE) dts += joined.offset;
    if (pts != AV_NOPTS_VALUE) pts += joined.offset;
    // Decoding times strictly increase, and nothing is shown before it is decoded.
    if (dts != AV_NOPTS_VALUE && ost.lastDts != INT64_MIN && dts <= ost.lastDts) dts = ost.lastDts + 1;
    if (pts != AV_NOPTS_VALUE && dts != AV_NOPTS_VALUE && pts < dts) pts = dts;
    if (dts != AV_NOPTS_VALUE) {
        ost.lastDts = dts;
        joined.nextDts = dts + std::max<int64_t>(duration, 1);
    }
    const int64_t shown = pts != AV_NOPTS_VALUE ? pts : dts;
    if (shown != AV_NOPTS_VALUE)
        joined.shownEnd = std::max(joined.shownEnd, toMicroseconds(shown + std::max<int64_t>(duration, 0), otb));
    opkt->pts = pts;
    opkt->dts = dts;
    opkt->duration = duration;
    opkt->time_base = otb;
    writeCopiedPacket(ost, pkt->size, opkt);
}
