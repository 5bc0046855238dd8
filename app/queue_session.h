// The main window's side of the saved job queue: at start the queue file of
// the user folder is read into the list (a damaged or foreign file is set
// aside with a message), every change to the list is saved (coalesced), and
// a run that was cut short is started again once the window shows: jobs
// marked "Done" stay done, the job that was converting starts over (its
// partial output deleted) and the others follow.
#pragma once

#include "batch/job_queue.h"
#include "batch/queue_keeper.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <future>
#include <memory>

class SkinMessage;
class TConversionRun;
class TJobSession;

class TQueueSession : public QObject {
    Q_OBJECT
public:
    // The message when the queue file was set aside; %1 is the reason, %2 the new name.
    static inline const QString SetAsideMessage =
        QStringLiteral("The saved job list could not be read (%1) and was set aside as\r%2.\rThe list starts empty.");

    // `userFolder` holds the queue file and the Merge folder.
    TQueueSession(TJobSession& session, const QString& userFolder, SkinMessage& message, QObject* parent = nullptr);

    // The run whose state the queue keeps, and how a cut run goes on (the
    // window's Start button). Set before Restore.
    void SetRun(TConversionRun* run, std::function<void()> resumeRun);
    ~TQueueSession() override;

    // Reads and checks the queue file on a thread of its own (a cut run's
    // files are deleted there too), so a long list is read while the splash
    // shows; Restore then takes what it read.
    void StartReading();
    // After FormCreate, before the window shows: the saved jobs join the list
    // (waiting for StartReading's thread, or reading the file now) and from
    // now on every change is saved.
    void Restore();
    // Restore on the main thread once StartReading's thread has read the
    // file, then `restored`; at once when it has.
    void RestoreWhenRead(std::function<void()> restored);
    bool IsRestored() const { return keeper_ != nullptr; }
    // Once the window shows: the message about a set-aside file, then the
    // cut run goes on (its progress dialog opens).
    void AfterShow();
    // Writes what is pending now (the program ends).
    void Flush();

    const TQueueRestore& Restored() const { return restore_; }
    TQueueKeeper& Keeper() { return *keeper_; }

private:
    QString queuePath() const;

    TJobSession& session_;
    TConversionRun* run_ = nullptr;
    std::function<void()> resumeRun_;
    QString userFolder_;
    SkinMessage& message_;
    TQueueRestore restore_;
    std::unique_ptr<TQueueKeeper> keeper_;
    TJobList read_; // what StartReading's thread read
    std::function<void()> whenRestored_;
    std::atomic<bool> readDone_{false};
    std::future<void> reading_; // last: its thread ends before the members it fills go
};
