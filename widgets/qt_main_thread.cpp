/*
 * Carries work from other threads to the application's thread through Qt's queued calls, either
 * without waiting (Wake) or holding the caller until the work is done (InvokeBlocking).
 */
#include "widgets/qt_main_thread.h"

#include <QCoreApplication>
#include <QThread>

#include <exception>

QtMainThreadDispatcher::QtMainThreadDispatcher(QObject* parent) : QObject(parent) {
    if (QCoreApplication* app = QCoreApplication::instance()) moveToThread(app->thread());
}

QtMainThreadDispatcher::~QtMainThreadDispatcher() {
    // A dispatcher installed in the meantime stays in place.
    if (MainThreadDispatcher() == this) SetMainThreadDispatcher(nullptr);
}

bool QtMainThreadDispatcher::IsMainThread() const { return QThread::currentThread() == thread(); }

void QtMainThreadDispatcher::Wake() {
    // A slice of the queue at a time: between slices the event loop paints,
    // runs its timers and takes input.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Posting again instead of looping lets events already waiting run first.
            if (DrainMainThreadEventsFor(SliceUs)) Wake();
        },
        Qt::QueuedConnection);
}

void QtMainThreadDispatcher::InvokeBlocking(const std::function<void()>& call) {
    // A blocking queued call to the caller's own thread would deadlock.
    if (IsMainThread()) {
        call();
        return;
    }
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        this,
        [&call, &failure] {
            // The exception must not escape into Qt's event loop.
            try {
                call();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure) std::rethrow_exception(failure);
}
