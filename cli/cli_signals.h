// Ctrl-C and SIGTERM for movaro-cli. The signals are blocked in every thread
// and taken by a thread of its own (sigwait), so that stopping a run is
// ordinary code: the handler may lock, post events and wait, which a
// signal handler may not.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace cli {

class TStopSignals {
public:
    // Blocks SIGINT and SIGTERM for this thread and the threads it starts
    // afterwards: make it before any other thread.
    TStopSignals();
    // Ends the waiting thread (the signals stay blocked: the process is ending).
    ~TStopSignals();
    TStopSignals(const TStopSignals&) = delete;
    TStopSignals& operator=(const TStopSignals&) = delete;

    // Called on the waiting thread for the first signal (a later one is
    // ignored). Replacing it waits for a call that is running. Without a
    // handler the signal ends the program as it does by default.
    void SetHandler(std::function<void(int signal)> handler);
    // The first signal received; 0 while none was.
    int Received() const { return received_.load(); }
    // The shell's status for a program ended by `signal` (130 for SIGINT, 143 for SIGTERM).
    static int ExitStatus(int signal) { return 128 + signal; }

private:
    void wait();

    std::atomic<int> received_{0};
    std::atomic<bool> ending_{false};
    std::mutex mutex_;
    std::function<void(int)> handler_;
    std::thread thread_;
};

} // namespace cli
