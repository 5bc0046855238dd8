/*
 * Turns SIGINT and SIGTERM into ordinary event-loop work through a pipe that the handler and the
 * object share, so only one object may exist at a time.
 */
#include "app/stop_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

int WakePipe[2] = {-1, -1};

void OnStopSignal(int signal) {
    const unsigned char number = static_cast<unsigned char>(signal);
    // Async-signal-safe: one byte into a non-blocking pipe (a full pipe already holds a signal).
    [[maybe_unused]] const ssize_t written = ::write(WakePipe[1], &number, 1);
}

} // namespace

TStopSignals::TStopSignals(std::function<void()> stop, QObject* parent) : QObject(parent), stop_(std::move(stop)) {
    // Without a pipe no handler is installed, and the null notifier_ tells the destructor there is
    // nothing to undo.
    if (::pipe2(WakePipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    notifier_ = new QSocketNotifier(WakePipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { received(); });
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGINT, SIGTERM}) ::sigaction(signal, &action, nullptr);
}

TStopSignals::~TStopSignals() {
    if (!notifier_) return;
    // The default actions return before the pipe closes, so the handler cannot write to a closed
    // descriptor.
    for (int signal : {SIGINT, SIGTERM}) ::signal(signal, SIG_DFL);
    ::close(WakePipe[0]);
    ::close(WakePipe[1]);
    WakePipe[0] = WakePipe[1] = -1;
}

void TStopSignals::received() {
    unsigned char number = 0;
    // Empties the pipe, or the notifier would fire again. Only the first byte counts: SIGINT, 2,
    // exits with 130.
    while (::read(WakePipe[0], &number, 1) == 1) {
        if (handled_) continue;
        handled_ = true;
        if (stop_) stop_();
        QCoreApplication::exit(128 + number);
    }
}
