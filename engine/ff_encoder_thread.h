// A video stream's encoder on a thread of its own: the task's thread reads,
// decodes, filters and scales the next pictures while this one encodes and
// writes the previous ones (and, for a task's only video output, runs the
// output hook and the preview on them first).
#pragma once

#include "engine/ff_raii.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

class TEncoderThread {
public:
    // Encodes one picture, the stream's frame `number` (sends it and writes
    // what the encoder gives back); throws on failure. Runs on the encoder
    // thread only.
    using EncodeFn = std::function<void(AVFrame*, int64_t number)>;

    // depth: pictures waiting at most; a producer ahead by more waits.
    // owner: what CurrentOwner() answers on the thread.
    TEncoderThread(EncodeFn encode, size_t depth, const void* owner = nullptr);
    ~TEncoderThread();
    TEncoderThread(const TEncoderThread&) = delete;
    TEncoderThread& operator=(const TEncoderThread&) = delete;

    // Queues a picture (the thread owns it from now on). Throws
    // FFmpegException with the encoder's message once encoding has failed.
    void Push(FramePtr picture, int64_t number);
    // Waits until every queued picture is encoded; throws like Push.
    void Drain();
    // Ends the thread once the queue is empty; with discard the pictures
    // still waiting are dropped. No throw: the error stays in Error().
    void Finish(bool discard);
    // The message of the failure that stopped encoding; empty when none.
    std::string Error() const;
    // The owner of the encoder thread that calls this (a call-out made while
    // it encodes); null on any other thread.
    static const void* CurrentOwner();

private:
    void run();
    void throwIfFailed(); // with mutex_ held

    EncodeFn encode_;
    size_t depth_;
    const void* owner_;
    mutable std::mutex mutex_;
    std::condition_variable wake_; // a picture arrived, or finish
    std::condition_variable room_; // a picture was taken, or the queue ran dry
    std::deque<std::pair<FramePtr, int64_t>> queue_;
    bool busy_ = false;    // encoding a picture taken off the queue
    bool finish_ = false;  // no more pictures will come
    bool discard_ = false; // drop what still waits
    std::string error_;    // set once, on the first failure
    std::thread thread_;   // started last
};
