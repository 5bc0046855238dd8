// A video decoder on a thread of its own.
#include "engine/ff_decoder_thread.h"

#include "engine/ff_api.h"
#include "engine/ff_base.h"
#include "engine/stage_timeline.h"

#include <exception>

TDecoderThread::TDecoderThread(AVCodecContext* dec) : dec_(dec), thread_([this] { run(); }) {}

TDecoderThread::~TDecoderThread() { Finish(); }

// The reference is made before the lock is taken, so a throw leaves the queue and the count as
// they were.
void TDecoderThread::Submit(const AVPacket* pkt) {
    PacketPtr ref;
    if (pkt) {
        ref = MakePacket();
        if (!ref || ff::av_packet_ref(ref.get(), pkt) < 0) throw FFmpegException("Could not allocate packet");
    }
    std::lock_guard lock(mutex_);
    packets_.push_back(std::move(ref));
    // Counted from here until Take(), so the packet being decoded is included although it is in
    // neither queue.
    ++pending_;
    wake_.notify_one();
}

// One thread decodes and both queues are first in, first out, so results come in the order of
// Submit().
TDecoderThread::TResult TDecoderThread::Take() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return !results_.empty(); });
    TResult result = std::move(results_.front());
    results_.pop_front();
    --pending_;
    return result;
}

size_t TDecoderThread::Pending() const {
    std::lock_guard lock(mutex_);
    return pending_;
}

void TDecoderThread::Finish() {
    {
        std::lock_guard lock(mutex_);
        finish_ = true;
        wake_.notify_one();
    }
    // The join comes before the queues are cleared, so nothing else touches them by then. A second
    // call, as from the destructor after an explicit Finish(), finds nothing to join.
    if (thread_.joinable()) thread_.join();
    results_.clear();
    packets_.clear();
    pending_ = 0;
}

// Sends the packet and receives every picture it completes, as the task's
// thread does when it decodes itself.
TDecoderThread::TResult TDecoderThread::decode(const AVPacket* pkt) {
    timeline::TSpan span(timeline::TStage::Decode);
    TResult result;
    int ret = ff::avcodec_send_packet(dec_, pkt);
    if (ret < 0 && ret != AVERROR_EOF && ret != AVERROR(EAGAIN)) {
        result.sendFailed = true;
        return result;
    }
    while (true) {
        FramePtr picture = MakeFrame();
        if (!picture) {
            result.receiveFailed = true;
            break;
        }
        ret = ff::avcodec_receive_frame(dec_, picture.get());
        // AVERROR(EAGAIN) means that the decoder wants another packet, AVERROR_EOF that a drain is
        // complete. Neither is a failure.
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) break;
        if (ret < 0) {
            result.receiveFailed = true;
            break;
        }
        result.pictures.push_back(std::move(picture));
    }
    // Copied on this thread so that the taker need not read the decoder's context while later
    // packets are being decoded.
    result.frameRate = dec_->framerate;
    return result;
}

void TDecoderThread::run() {
    timeline::NameThread("decoder");
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [&] { return !packets_.empty() || finish_; });
        // Tested before the queue is read, so packets still waiting are dropped.
        if (finish_) return;
        PacketPtr pkt = std::move(packets_.front());
        packets_.pop_front();
        // Released while decoding, so that Submit(), Take() and Pending() do not wait for a whole
        // picture.
        lock.unlock();
        TResult result;
        try {
            result = decode(pkt.get());
        } catch (const std::exception&) {
            // Out of memory while keeping a picture: reported as a picture
            // that could not be decoded.
            result.receiveFailed = true;
        }
        pkt.reset();
        lock.lock();
        results_.push_back(std::move(result));
        done_.notify_one();
    }
}
