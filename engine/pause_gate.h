// A gate that worker loops pass at their safe points: while it is closed
// (paused) they wait; opening it, or a stop request, lets them go on.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

class TPauseGate {
public:
    void Pause() {
        std::lock_guard lock(mutex_);
        paused_ = true;
    }
    void Resume() {
        {
            std::lock_guard lock(mutex_);
            paused_ = false;
        }
        changed_.notify_all();
    }
    bool Paused() const {
        std::lock_guard lock(mutex_);
        return paused_;
    }
    // Raises a waiter's stop flag and wakes the waiters. The flag is stored
    // under the gate's lock: a waiter between its look at the flag and its
    // sleep would otherwise miss both the store and the wake-up.
    void Stop(std::atomic<bool>& stop) {
        {
            std::lock_guard lock(mutex_);
            stop = true;
        }
        changed_.notify_all();
    }

    // Blocks while paused and no stop is requested. Returns false when the
    // wait ended because of the stop flag.
    bool Wait(const std::atomic<bool>& stop) {
        std::unique_lock lock(mutex_);
        if (paused_ && !stop.load()) {
            ++waiting_;
            changed_.wait(lock, [&] { return !paused_ || stop.load(); });
            --waiting_;
        }
        return !stop.load();
    }
    // Number of threads held at the gate right now.
    int Waiting() const {
        std::lock_guard lock(mutex_);
        return waiting_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool paused_ = false;
    int waiting_ = 0;
};
