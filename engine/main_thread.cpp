/*
 * Keeps one process-wide queue of calls and runs them one at a time in posting order. Posting
 * appends under the queue's mutex, then flushing either wakes the main thread through the
 * dispatcher or drains on the current thread. The draining flag admits one runner at a time, and
 * wakePending keeps workers from sending more wake-ups while one is outstanding.
 */
#include "engine/main_thread.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

namespace {

std::atomic<TMainThreadDispatcher*> currentDispatcher{nullptr};

struct TEventQueue {
    std::mutex mutex;
    std::deque<std::function<void()>> calls;
    bool draining = false;    // a thread is running the queue
    bool wakePending = false; // the main thread has been woken and not yet drained
};

TEventQueue& eventQueue() {
    static TEventQueue queue;
    return queue;
}

} // namespace

void SetMainThreadDispatcher(TMainThreadDispatcher* dispatcher) {
    currentDispatcher.store(dispatcher);
    std::lock_guard lock(eventQueue().mutex);
    // A wake-up sent to the previous dispatcher may never lead to a drain. Left set, the flag
    // would keep workers from waking the new one.
    eventQueue().wakePending = false;
}

TMainThreadDispatcher* MainThreadDispatcher() { return currentDispatcher.load(); }

void EnqueueMainThreadEvent(std::function<void()> call) {
    TEventQueue& queue = eventQueue();
    std::lock_guard lock(queue.mutex);
    queue.calls.push_back(std::move(call));
}

void FlushMainThreadEvents() {
    TEventQueue& queue = eventQueue();
    TMainThreadDispatcher* dispatcher = currentDispatcher.load();
    if (dispatcher && !dispatcher->IsMainThread()) {
        {
            std::lock_guard lock(queue.mutex);
            if (queue.calls.empty() || queue.wakePending) return;
            queue.wakePending = true;
        }
        // Called after the mutex is released, so a dispatcher that reaches for the queue from here
        // does not deadlock.
        dispatcher->Wake();
        return;
    }
    DrainMainThreadEvents();
}

void PostToMainThread(std::function<void()> call) {
    EnqueueMainThreadEvent(std::move(call));
    FlushMainThreadEvents();
}

void DrainMainThreadEvents() { DrainMainThreadEventsFor(std::chrono::microseconds::max()); }

bool DrainMainThreadEventsFor(std::chrono::microseconds budget) {
    using Clock = std::chrono::steady_clock;
    const bool unlimited = budget == std::chrono::microseconds::max();
    // Adding the largest duration to the current time would overflow, so the unlimited case gets
    // its own end time.
    const Clock::time_point until = unlimited ? Clock::time_point::max() : Clock::now() + budget;
    TEventQueue& queue = eventQueue();
    std::unique_lock lock(queue.mutex);
    if (queue.draining) return false;
    queue.draining = true;
    queue.wakePending = false;
    bool left = false;
    while (!queue.calls.empty()) {
        std::function<void()> call = std::move(queue.calls.front());
        queue.calls.pop_front();
        // The call is already off the queue and runs unlocked, so it may post further events
        // itself.
        lock.unlock();
        try {
            call();
        } catch (...) {
            // An event handler's failure must not stop the events after it.
        }
        lock.lock();
        // The time is checked only after a call. With a budget of 5 ms and three calls of 3 ms,
        // two run and the third is left.
        if (!unlimited && !queue.calls.empty() && Clock::now() >= until) {
            // The caller wakes the main thread for the rest.
            queue.wakePending = true;
            left = true;
            break;
        }
    }
    queue.draining = false;
    return left;
}

void CallInMainThread(const std::function<void()>& call) {
    TMainThreadDispatcher* dispatcher = currentDispatcher.load();
    if (!dispatcher || dispatcher->IsMainThread()) {
        call();
        return;
    }
    dispatcher->InvokeBlocking(call);
}
