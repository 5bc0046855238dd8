/*
 * The constructor blocks SIGINT and SIGTERM, then starts a thread that takes them with sigwait.
 * The first goes to the handler, or ends the program if none is set. The destructor wakes and
 * joins that thread.
 */
#include "cli/cli_signals.h"

#include <pthread.h>
#include <signal.h>

namespace cli {

namespace {

sigset_t StopSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

} // namespace

TStopSignals::TStopSignals() {
    const sigset_t set = StopSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    thread_ = std::thread([this] { wait(); });
}

TStopSignals::~TStopSignals() {
    ending_ = true;
    // ending_ is set first, or the thread would treat this SIGTERM as a real one.
    pthread_kill(thread_.native_handle(), SIGTERM);
    thread_.join();
}

void TStopSignals::SetHandler(std::function<void(int)> handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void TStopSignals::wait() {
    const sigset_t set = StopSet();
    for (;;) {
        int signal = 0;
        if (sigwait(&set, &signal) != 0) continue;
        if (ending_) return;
        int none = 0;
        if (!received_.compare_exchange_strong(none, signal)) continue;
        // Held during the call, so the handler must not call SetHandler.
        std::lock_guard lock(mutex_);
        if (handler_) {
            handler_(signal);
            continue;
        }
        // Nothing to stop: the signal ends the program as it would have.
        ::signal(signal, SIG_DFL);
        const sigset_t one = [signal] {
            sigset_t s;
            sigemptyset(&s);
            sigaddset(&s, signal);
            return s;
        }();
        ::raise(signal);
        // The raised signal stays pending until this unblocks it, then takes its default action.
        pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    }
}

} // namespace cli
