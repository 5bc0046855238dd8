// Main-thread calls without Qt: the application installs a dispatcher that
// runs a call on its main thread and lets pending window messages run.
#pragma once

#include <functional>

class TMainThreadDispatcher {
public:
    virtual ~TMainThreadDispatcher() = default;
    virtual bool IsMainThread() const = 0;
    // Runs the call on the main thread; the caller waits until it has run.
    virtual void InvokeBlocking(const std::function<void()>& call) = 0;
    // Runs pending main-thread work until none is waiting.
    virtual void ProcessMessages() = 0;
};

// Installs the dispatcher (null removes it); the caller keeps ownership.
void SetMainThreadDispatcher(TMainThreadDispatcher* dispatcher);
TMainThreadDispatcher* MainThreadDispatcher();

// On a worker thread the call is handed to the main thread and the caller
// waits; on the main thread, or with no dispatcher installed, it runs at once.
void CallInMainThread(const std::function<void()>& call);
// Lets pending main-thread work run (nothing without a dispatcher).
void ProcessMessages();
