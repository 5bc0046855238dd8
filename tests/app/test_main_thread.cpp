#include "qt_main_thread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

// Runs `work` on a worker thread while the main thread keeps handling events.
void runOnWorker(const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
}

} // namespace

TEST(QtMainThreadDispatcher, WorkerCallsRunOnTheMainThreadAndWait) {
    ScopedMainThreadDispatcher scoped;
    ASSERT_EQ(MainThreadDispatcher(), &scoped.dispatcher());
    EXPECT_TRUE(scoped.dispatcher().IsMainThread());

    QThread* mainThread = QThread::currentThread();
    QThread* ranOn = nullptr;
    bool workerSawResult = false;
    bool workerWasMain = true;
    runOnWorker([&] {
        workerWasMain = scoped.dispatcher().IsMainThread();
        int value = 0;
        CallInMainThread([&] {
            ranOn = QThread::currentThread();
            value = 42;
        });
        // The call has finished when CallInMainThread returns.
        workerSawResult = value == 42;
    });
    EXPECT_FALSE(workerWasMain);
    EXPECT_EQ(ranOn, mainThread);
    EXPECT_TRUE(workerSawResult);

    // On the main thread the call runs at once.
    bool direct = false;
    CallInMainThread([&] { direct = true; });
    EXPECT_TRUE(direct);
}

TEST(QtMainThreadDispatcher, ExceptionsReachTheWaitingWorker) {
    ScopedMainThreadDispatcher scoped;
    std::string caught;
    runOnWorker([&] {
        try {
            CallInMainThread([] { throw std::runtime_error("boom"); });
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
    });
    EXPECT_EQ(caught, "boom");
}

TEST(QtMainThreadDispatcher, ProcessMessagesRunsPendingMainThreadWork) {
    ScopedMainThreadDispatcher scoped;
    bool fired = false;
    QTimer::singleShot(0, [&] { fired = true; });
    ProcessMessages();
    EXPECT_TRUE(fired);

    // From a worker it touches nothing of the main thread's queue.
    bool late = false;
    QTimer::singleShot(0, [&] { late = true; });
    std::thread([&] { ProcessMessages(); }).join();
    EXPECT_FALSE(late);
    ProcessMessages();
    EXPECT_TRUE(late);
}

TEST(QtMainThreadDispatcher, RemovedWhenDestroyed) {
    {
        ScopedMainThreadDispatcher scoped;
        EXPECT_NE(MainThreadDispatcher(), nullptr);
    }
    EXPECT_EQ(MainThreadDispatcher(), nullptr);
}
