// Runs one piece of work per band of rows on the calling thread and a few
// helper threads that live as long as the object, so that a per-frame job
// spreads over the cores without starting threads per frame.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TParallelRows {
public:
    // `helpers` threads besides the caller (0: everything on the caller).
    explicit TParallelRows(int helpers);
    ~TParallelRows();
    TParallelRows(const TParallelRows&) = delete;
    TParallelRows& operator=(const TParallelRows&) = delete;

    int Bands() const { return static_cast<int>(threads_.size()) + 1; }
    // Calls work(band) for every band, band 0 on the calling thread, and
    // returns when all have returned. One Run at a time.
    void Run(const std::function<void(int band)>& work);

    // Helpers worth having: one per further core the process may run on, at most 3.
    static int DefaultHelpers();

private:
    void helperLoop(int band);

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const std::function<void(int)>* work_ = nullptr;
    unsigned generation_ = 0;
    int pending_ = 0;
    bool stop_ = false;
};
