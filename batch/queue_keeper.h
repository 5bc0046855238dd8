// Keeps the queue file current: every change to the job list asks for a
// save, and the saves are coalesced (one write at most every DelayMs, the
// first change starting the wait; a run starting or ending is written at
// once), so adding a thousand files or a run's
// stream of state changes costs a handful of writes. SaveNow writes at once
// (a run starts or ends, the program closes). It listens to the session's
// changes itself. Runs on the thread that owns the job list; Qt Core only.
#pragma once

#include "batch/job_queue.h"

#include <QString>
#include <QTimer>

#include <cstdint>
#include <string>

class TConversionRun;
class TJobSession;

class TQueueKeeper {
public:
    static constexpr int DelayMs = 500;

    TQueueKeeper(QString path, TJobSession& session);
    // The run (which outlives the keeper) stops telling it about its files.
    ~TQueueKeeper();
    TQueueKeeper(const TQueueKeeper&) = delete;
    TQueueKeeper& operator=(const TQueueKeeper&) = delete;

    // The run whose state goes with the list (null: none). Files the run
    // makes are written at once, before anything is written into them.
    void SetRun(TConversionRun* run);
    // The list changed: a save follows within DelayMs.
    void Changed();
    // Writes the queue now (a pending save is folded in). False when the
    // file could not be written (LastError says why).
    bool SaveNow();
    bool Pending() const { return timer_.isActive(); }
    int SaveCount() const { return saves_; }
    const std::string& LastError() const { return lastError_; }
    const QString& Path() const { return path_; }

private:
    QString path_;
    TJobSession& session_;
    int subscription_ = 0;
    TConversionRun* run_ = nullptr;
    QTimer timer_;
    bool savedActive_ = false; // the run's activity as last written
    int saves_ = 0;
    std::string lastError_;
};
