// SIGINT and SIGTERM for the window: the signal handler only writes the
// signal's number into a pipe; the main thread reads it (a socket notifier)
// and ends the program as a Cancel and Exit would, without the question: a
// run going on is stopped and its unfinished files deleted, then the event
// loop ends with the shell's status for the signal (130, 143).
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

class TStopSignals : public QObject {
public:
    // `stop` runs on the main thread for the first signal, before the loop ends.
    explicit TStopSignals(std::function<void()> stop, QObject* parent = nullptr);
    ~TStopSignals() override;

private:
    void received();

    std::function<void()> stop_;
    QSocketNotifier* notifier_ = nullptr;
    bool handled_ = false;
};
