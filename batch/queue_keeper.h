// Keeps the queue file current: every change to the job list asks for a
// save, and the saves are coalesced (one write at most every DelayMs, the
// first change starting the wait; a run starting or ending is written at
// once), so adding ten thousand files or a run's stream of state changes
// costs a handful of writes. SaveNow writes at once (a run starts or ends or
// makes its files, the program closes). It listens to the session's changes
// itself, and keeps each job's text until the job changes, so a save writes
// out the changed jobs only and the others as they were.
//
// The file is replaced in one step (a new file beside it, renamed over it)
// by a writer thread of the keeper's own, so a full disk's wait or a slow
// flush never holds up the window; SaveNow has the file replaced before it
// returns, and only its flush to the disk follows on the writer. Runs on the
// thread that owns the job list; Qt Core only.
#pragma once

#include "batch/job_queue.h"

#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

class TConversionRun;
class TJobSession;
struct TJobChange;
class TJobNode;

class TQueueKeeper {
public:
    static constexpr int DelayMs = 500;

    TQueueKeeper(QString path, TJobSession& session);
    // The run (which outlives the keeper) stops telling it about its files.
    // The texts handed to the writer are written, and flushed, before it returns.
    ~TQueueKeeper();
    TQueueKeeper(const TQueueKeeper&) = delete;
    TQueueKeeper& operator=(const TQueueKeeper&) = delete;

    // The run whose state goes with the list (null: none). Files the run
    // makes are written at once, before anything is written into them.
    void SetRun(TConversionRun* run);
    // The list changed in a way the session did not announce: a save
    // follows within DelayMs, every job written anew.
    void Changed();
    // Writes the queue now (a pending save is folded in). False when the
    // file could not be written (LastError says why).
    bool SaveNow();
    // A save is waiting, or its file is being written.
    bool Pending() const;
    int SaveCount() const { return saves_; }
    std::string LastError() const;
    const QString& Path() const { return path_; }

private:
    class TWriter;
    void sessionChanged(const TJobChange& change);
    void schedule();
    // The whole file, each job from its kept text.
    QByteArray serialize();
    // The coalesced save: written by the writer thread.
    void saveLater();

    QString path_;
    TJobSession& session_;
    int subscription_ = 0;
    TConversionRun* run_ = nullptr;
    QTimer timer_;
    bool savedActive_ = false; // the run's activity as last written
    int saves_ = 0;
    std::unordered_map<const TJobNode*, std::string> texts_; // by job
    std::unique_ptr<TWriter> writer_;
};
