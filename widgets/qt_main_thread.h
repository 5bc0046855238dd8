// The engine's main-thread dispatcher over Qt: a wake from a worker thread is
// one queued (non-blocking) call to an object living on the main thread,
// which then runs the engine's event queue there, a slice at a time.
#pragma once

#include "engine/main_thread.h"

#include <QObject>

class QtMainThreadDispatcher : public QObject, public TMainThreadDispatcher {
    Q_OBJECT
public:
    // Must be created on the main thread (the thread of the application object).
    explicit QtMainThreadDispatcher(QObject* parent = nullptr);
    ~QtMainThreadDispatcher() override;

    // How long one wake runs the engine's queue before the event loop goes on.
    static constexpr std::chrono::microseconds SliceUs{8000};

    bool IsMainThread() const override;
    void Wake() override;
    // An exception thrown by the call on the main thread is rethrown in the
    // waiting caller.
    void InvokeBlocking(const std::function<void()>& call) override;
};

// Installs a dispatcher for the life of the object and removes it again.
class ScopedMainThreadDispatcher {
public:
    ScopedMainThreadDispatcher() { SetMainThreadDispatcher(&dispatcher_); }
    ~ScopedMainThreadDispatcher() { SetMainThreadDispatcher(nullptr); }
    ScopedMainThreadDispatcher(const ScopedMainThreadDispatcher&) = delete;
    ScopedMainThreadDispatcher& operator=(const ScopedMainThreadDispatcher&) = delete;
    QtMainThreadDispatcher& dispatcher() { return dispatcher_; }

private:
    QtMainThreadDispatcher dispatcher_;
};
