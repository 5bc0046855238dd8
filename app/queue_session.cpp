/*
 * Loads a saved job queue into the session, then hands the list to a keeper that saves its later
 * changes. StartReading fills read_ and restore_ on a worker thread, and Restore collects them
 * through the future, or reads the file itself when no read was started. The existence of keeper_
 * marks the restore as done. AfterShow then acts on what restore_ recorded.
 */
#include "app/queue_session.h"

#include "batch/job_session.h"
#include "engine/ff_log.h"
#include "widgets/skin_message.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <utility>

TQueueSession::TQueueSession(TJobSession& session, const QString& userFolder, SkinMessage& message, QObject* parent)
    : QObject(parent), session_(session), userFolder_(userFolder), message_(message) {}

TQueueSession::~TQueueSession() { Flush(); }

void TQueueSession::SetRun(TConversionRun* run, std::function<void()> resumeRun) {
    run_ = run;
    resumeRun_ = std::move(resumeRun);
}

QString TQueueSession::queuePath() const { return QDir(userFolder_).filePath(QString::fromLatin1(QueueFileName)); }

void TQueueSession::StartReading() {
    // After Restore the future is no longer valid, so keeper_ is what stops a second read then.
    if (reading_.valid() || keeper_) return;
    reading_ = std::async(std::launch::async, [this, path = queuePath()] {
        restore_ = RestoreQueue(path, read_);
        readDone_ = true;
        // Queued, so the lambda runs in this object's thread, where the session may be changed.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!whenRestored_ || keeper_) return;
                Restore();
                std::exchange(whenRestored_, nullptr)();
            },
            Qt::QueuedConnection);
    });
}

void TQueueSession::RestoreWhenRead(std::function<void()> restored) {
    // Without a started read, Restore loads the file right here; with a finished one, its get()
    // hardly waits.
    if (keeper_ || !reading_.valid() || readDone_) {
        if (!keeper_) Restore();
        restored();
        return;
    }
    whenRestored_ = std::move(restored);
}

void TQueueSession::Restore() {
    if (keeper_) return;
    const QString path = queuePath();
    if (reading_.valid()) {
        // Blocks until the worker ends; only then may read_ and restore_ be used here.
        reading_.get();
        session_.TakeJobs(read_);
        session_.RaiseJobIdCounter(restore_.JobIdCounter);
    } else {
        restore_ = RestoreQueue(path, session_);
    }
    if (restore_.Kind == TQueueRestore::rkSetAside)
        FFLogFmt(nullptr, llError, "the job queue %s was set aside: %s", path.toUtf8().constData(),
                 restore_.Error.c_str());
    for (const std::string& removed : restore_.Recovery.Removed)
        FFLogFmt(nullptr, llInfo, "removed %s, left by a run that was cut short", removed.c_str());

    // From now on the keeper saves every change of the session's list.
    keeper_ = std::make_unique<TQueueKeeper>(path, session_);
    // The keeper gets run_ only here, so a later SetRun would not reach it.
    keeper_->SetRun(run_);
    // The file now says what the list holds (a set-aside file is replaced by an empty queue).
    if (!keeper_->SaveNow())
        FFLogFmt(nullptr, llError, "the job queue could not be saved: %s", keeper_->LastError().c_str());
    connect(qApp, &QCoreApplication::aboutToQuit, this, &TQueueSession::Flush);
}

void TQueueSession::AfterShow() {
    if (restore_.Kind == TQueueRestore::rkSetAside) {
        const QString aside = restore_.SetAsidePath.isEmpty() ? QStringLiteral("(it could not be renamed)")
                                                              : QDir::toNativeSeparators(restore_.SetAsidePath);
        message_.warning(SetAsideMessage.arg(QString::fromStdString(restore_.Error), aside));
    }
    if (!restore_.Recovery.ResumeRun) return;
    // Cleared first, so another call cannot start the run twice.
    restore_.Recovery.ResumeRun = false;
    FFLogFmt(nullptr, llInfo, "going on with the conversion that was cut short");
    if (resumeRun_) resumeRun_();
}

void TQueueSession::Flush() {
    if (keeper_ && keeper_->Pending()) keeper_->SaveNow();
}
