#include "main_thread.h"

#include <atomic>

namespace {
std::atomic<TMainThreadDispatcher*> currentDispatcher{nullptr};
}

void SetMainThreadDispatcher(TMainThreadDispatcher* dispatcher) { currentDispatcher.store(dispatcher); }

TMainThreadDispatcher* MainThreadDispatcher() { return currentDispatcher.load(); }

void CallInMainThread(const std::function<void()>& call) {
    TMainThreadDispatcher* dispatcher = currentDispatcher.load();
    if (!dispatcher || dispatcher->IsMainThread()) {
        call();
        return;
    }
    dispatcher->InvokeBlocking(call);
}

void ProcessMessages() {
    if (TMainThreadDispatcher* dispatcher = currentDispatcher.load()) dispatcher->ProcessMessages();
}
