// A video decoder on a thread of its own: it decodes the next packets while
// the task's thread filters the pictures of the ones before and hands them
// to the encoder. The task keeps a fixed number of packets in flight, so the
// pictures come out at the same places in the run however the threads are
// scheduled, and the files are those of decoding on the task's thread.
#pragma once

#include "engine/ff_raii.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

class TDecoderThread {
public:
    // What one packet (or the drain at the end) gave.
    struct TResult {
        bool sendFailed = false;    // the decoder refused the packet
        bool receiveFailed = false; // a picture could not be decoded (after those in pictures)
        std::vector<FramePtr> pictures;
        AVRational frameRate{0, 1}; // the decoder's frame rate once they were decoded
    };

    // dec: an opened decoder, used by this thread alone from now until
    // Finish() or until every submitted packet's result has been taken.
    explicit TDecoderThread(AVCodecContext* dec);
    ~TDecoderThread();
    TDecoderThread(const TDecoderThread&) = delete;
    TDecoderThread& operator=(const TDecoderThread&) = delete;

    // Queues a reference to the packet; null drains the decoder. Throws
    // FFmpegException when no reference can be made.
    void Submit(const AVPacket* pkt);
    // The oldest submitted packet's result, once it is decoded; call only
    // with Pending() > 0.
    TResult Take();
    // Packets submitted whose results have not been taken.
    size_t Pending() const;
    // Ends the thread after the packet it is decoding; the rest is dropped.
    void Finish();

private:
    void run();
    TResult decode(const AVPacket* pkt);

    AVCodecContext* dec_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;  // a packet arrived, or finish
    std::condition_variable done_;  // a result is ready
    std::deque<PacketPtr> packets_; // waiting; null drains
    std::deque<TResult> results_;
    size_t pending_ = 0; // submitted and not taken
    bool finish_ = false;
    std::thread thread_; // started last
};
