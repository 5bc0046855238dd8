// The main window's watched folder ([Setup] WatchFolder ...): a watch batch
// (batch/watch_batch.h) with its own decoder and encoder, driven from the
// event loop (the kernel's news through a socket notifier, the settle and
// run checks through a timer). Its conversions go on beside the window's own
// list and run, and each file's way is written to the window's log.
#pragma once

#include "batch/watch_batch.h"
#include "settings/app_folders.h"
#include "settings/watch_setting.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QSocketNotifier;
class QTimer;
class TFFDecoder;
class TFFEncoder;
class TJobSession;

class TWatchFolderSession : public QObject {
    Q_OBJECT
public:
    // `profiles` gives the profile table and the default profile when the
    // watch (re)starts; `log` takes a line for the window's log.
    TWatchFolderSession(AppFolders folders, const TJobSession& profiles, std::function<void(const QString&)> log,
                        QObject* parent = nullptr);
    // A conversion going on is stopped (its unfinished files deleted).
    ~TWatchFolderSession() override;

    // Reads the watch's keys and starts, stops or restarts the watch when
    // they changed since the last time.
    void Restart();
    // How long a file must stay unchanged (3 s; tests choose less).
    void SetSettle(std::chrono::milliseconds settle) { settle_ = settle; }
    // The running watch, null when off.
    TWatchBatch* Batch() const { return batch_.get(); }

private:
    void stop();
    void pump();

    AppFolders folders_;
    const TJobSession& profiles_;
    std::function<void(const QString&)> log_;
    std::chrono::milliseconds settle_{3000};
    setup::TWatchSetup running_;
    TWatchMemory memory_;
    // The components outlive the batch that runs them.
    std::unique_ptr<TFFDecoder> decoder_;
    std::unique_ptr<TFFEncoder> encoder_;
    std::unique_ptr<TWatchBatch> batch_;
    QSocketNotifier* notifier_ = nullptr;
    QTimer* timer_ = nullptr;
};
