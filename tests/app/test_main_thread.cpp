#include "widgets/qt_main_thread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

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

// Posted events: the worker never waits, the main thread runs them in
// posting order after one wake, and an event that posts more (or drains from
// inside itself) keeps that order.
TEST(QtMainThreadDispatcher, PostedEventsRunInOrderWithoutBlockingTheWorker) {
    ScopedMainThreadDispatcher scoped;
    QThread* mainThread = QThread::currentThread();
    std::vector<int> order;
    std::atomic<int> offMain{0};
    std::atomic<bool> posted{false};
    std::thread worker([&] {
        for (int i = 0; i < 1000; ++i)
            PostToMainThread([&, i] {
                if (QThread::currentThread() != mainThread) offMain++;
                order.push_back(i);
                if (i == 10) {
                    PostToMainThread([&] { order.push_back(-1); }); // runs after 999
                    DrainMainThreadEvents();                        // nested: returns at once
                }
            });
        posted = true;
    });
    worker.join(); // the worker posted 1000 events with nobody draining: it never waited
    EXPECT_TRUE(posted.load());
    EXPECT_TRUE(order.empty());
    // A slice at a time: the loop may need more than one round.
    for (int round = 0; round < 1000 && order.size() < 1001u; ++round) QCoreApplication::processEvents();
    ASSERT_EQ(order.size(), 1001u);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(order[i], i);
    EXPECT_EQ(order.back(), -1);
    EXPECT_EQ(offMain.load(), 0);

    // Without a dispatcher the posting thread runs the event itself.
    SetMainThreadDispatcher(nullptr);
    std::thread::id ranOn;
    std::thread([&] { PostToMainThread([&] { ranOn = std::this_thread::get_id(); }); }).join();
    EXPECT_NE(ranOn, std::thread::id());
    EXPECT_NE(ranOn, std::this_thread::get_id());
    SetMainThreadDispatcher(&scoped.dispatcher());
}

// A steady stream of slow events is run a slice at a time: between the
// slices the event loop runs its timers (and paints), and the events keep
// their order.
TEST(QtMainThreadDispatcher, AStreamOfEventsLeavesTheLoopItsTurns) {
    ScopedMainThreadDispatcher scoped;
    constexpr int count = 100; // each takes a millisecond: many slices in all
    std::vector<int> order;
    std::thread worker([&] {
        for (int i = 0; i < count; ++i)
            PostToMainThread([&order, i] {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                order.push_back(i);
            });
    });
    worker.join();
    int ranBetween = -1; // how many events had run when the timer's turn came
    QTimer::singleShot(0, [&] { ranBetween = static_cast<int>(order.size()); });
    while (order.size() < static_cast<size_t>(count) || ranBetween < 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_LT(ranBetween, count);
    for (int i = 0; i < count; ++i) ASSERT_EQ(order[i], i);

    // A slice runs at least one call and says that calls are left; the rest
    // keep their order.
    SetMainThreadDispatcher(nullptr);
    order.clear();
    for (int i = 0; i < 20; ++i) EnqueueMainThreadEvent([&order, i] { order.push_back(i); });
    EXPECT_TRUE(DrainMainThreadEventsFor(std::chrono::microseconds(0)));
    EXPECT_EQ(order.size(), 1u);
    DrainMainThreadEvents();
    ASSERT_EQ(order.size(), 20u);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(order[i], i);
    SetMainThreadDispatcher(&scoped.dispatcher());
}

TEST(QtMainThreadDispatcher, RemovedWhenDestroyed) {
    {
        ScopedMainThreadDispatcher scoped;
        EXPECT_NE(MainThreadDispatcher(), nullptr);
    }
    EXPECT_EQ(MainThreadDispatcher(), nullptr);
}
