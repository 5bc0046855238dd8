// A video stream's encoder on a thread of its own.
#include "engine/ff_encoder_thread.h"

#include "engine/ff_base.h"
#include "engine/stage_timeline.h"

#include <exception>

namespace {
// Pictures pass from the pushing thread to one worker through a bounded queue, with the shared
// state guarded by mutex_. Push blocks while the queue is full; run takes one picture at a time
// and encodes it with the lock released. The first failure is kept in error_: from then on the
// worker drops what is queued, and Push and Drain throw. Finish raises a flag and joins the
// worker.
thread_local const void* currentOwner = nullptr;
} // namespace

// A depth of 0 becomes 1; with 0, Push would find no room until an error was set.
TEncoderThread::TEncoderThread(EncodeFn encode, size_t depth, const void* owner)
    : encode_(std::move(encode)), depth_(depth > 0 ? depth : 1), owner_(owner), thread_([this] { run(); }) {}

const void* TEncoderThread::CurrentOwner() { return currentOwner; }

TEncoderThread::~TEncoderThread() { Finish(true); }

void TEncoderThread::throwIfFailed() {
    if (!error_.empty()) throw FFmpegException(error_);
}

void TEncoderThread::Push(FramePtr picture, int64_t number) {
    std::unique_lock lock(mutex_);
    {
        timeline::TSpan span(timeline::TStage::WaitEncoder);
        room_.wait(lock, [&] { return queue_.size() < depth_ || !error_.empty(); });
    }
    throwIfFailed();
    queue_.emplace_back(std::move(picture), number);
    wake_.notify_one();
}

void TEncoderThread::Drain() {
    std::unique_lock lock(mutex_);
    // The last picture leaves the queue before it is encoded, so an empty queue alone doesn't mean
    // the work is done.
    room_.wait(lock, [&] { return (queue_.empty() && !busy_) || !error_.empty(); });
    throwIfFailed();
}

void TEncoderThread::Finish(bool discard) {
    {
        std::lock_guard lock(mutex_);
        finish_ = true;
        discard_ = discard_ || discard;
        wake_.notify_one();
    }
    // A second call, such as the destructor's after an explicit Finish, finds nothing to join.
    if (thread_.joinable()) thread_.join();
}

std::string TEncoderThread::Error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

void TEncoderThread::run() {
    currentOwner = owner_;
    timeline::NameThread("encoder");
    std::unique_lock lock(mutex_);
    while (true) {
        {
            timeline::TSpan span(timeline::TStage::WaitPicture);
            wake_.wait(lock, [&] { return !queue_.empty() || finish_; });
        }
        // With finish_ set but no discard or error, queued pictures still go on to be encoded.
        if (queue_.empty() || discard_ || !error_.empty()) {
            // Finished, or nothing more is to be encoded: let the rest go.
            queue_.clear();
            room_.notify_all();
            if (finish_) return;
            continue;
        }
        auto [picture, number] = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        room_.notify_all();
        lock.unlock();
        std::string failure;
        try {
            encode_(picture.get(), number);
        } catch (const std::exception& e) {
            failure = e.what();
            // An empty message would pass for success below.
            if (failure.empty()) failure = "Video encoding failed";
        }
        // Frees the picture before busy_ clears, so Drain can't return while it is still held.
        picture.reset();
        lock.lock();
        busy_ = false;
        if (!failure.empty() && error_.empty()) error_ = failure;
        room_.notify_all();
    }
}
