// Events for the main thread, without Qt. Worker threads post event calls to
// one queue and return at once; the main thread is woken once (a queued,
// non-blocking call of the application's dispatcher) and drains the queue,
// running the calls in the order they were posted.
//
// Without a dispatcher (the command line, engine tests) there is no main
// thread to wake: the posting thread runs the queue itself, unless another
// thread is running it already, which then runs the new call too. Either way
// calls run one at a time and in posting order.
#pragma once

#include <chrono>
#include <functional>

class TMainThreadDispatcher {
public:
    virtual ~TMainThreadDispatcher() = default;
    virtual bool IsMainThread() const = 0;
    // Asks the main thread to call DrainMainThreadEvents() soon. Never waits.
    virtual void Wake() = 0;
    // Runs the call on the main thread and waits until it has run. Only for
    // a caller that needs a value back; events are posted instead.
    virtual void InvokeBlocking(const std::function<void()>& call) = 0;
};

// Installs the dispatcher (null removes it); the caller keeps ownership.
void SetMainThreadDispatcher(TMainThreadDispatcher* dispatcher);
TMainThreadDispatcher* MainThreadDispatcher();

// Queues the call and delivers it: wakes the main thread, or runs the queue
// here (on the main thread, or without a dispatcher) unless it is being run.
void PostToMainThread(std::function<void()> call);
// Queues the call without delivering it yet: lets a caller fix the order of
// several events while it holds its own lock, and deliver after releasing it.
void EnqueueMainThreadEvent(std::function<void()> call);
// Delivers what is queued, as PostToMainThread does.
void FlushMainThreadEvents();
// Runs the queued calls in order until the queue is empty. A call made while
// the queue is being run (from inside an event) returns at once: the running
// drain goes on with the rest. An exception thrown by a call is swallowed.
void DrainMainThreadEvents();
// The same for at most `budget` (at least one call runs): an event loop's
// dispatcher runs the queue in slices, so that a steady stream of posted
// events never keeps the loop from painting and taking input. True when
// calls are left: the caller then wakes the main thread again (the workers
// leave that to it).
bool DrainMainThreadEventsFor(std::chrono::microseconds budget);

// On a worker thread the call is handed to the main thread and the caller
// waits; on the main thread, or with no dispatcher installed, it runs at once.
void CallInMainThread(const std::function<void()>& call);
