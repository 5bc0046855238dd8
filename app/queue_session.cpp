#include "queue_session.h"

#include "ff_log.h"
#include "main_window.h"
#include "skin_message.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

namespace {

// Copies the nodes of a read list under a model node, records and ticks as they were.
void copyChildren(TJobListModel& model, TJobNode* target, const TJobNode& source) {
    for (int i = 0; i < source.ChildCount(); ++i) {
        const TJobNode& child = *source.Child(i);
        TJobNode* copy = model.AddChild(target, child.Data.Caption, child.Data.FilePath);
        copy->Data = child.Data;
        copy->Checked = child.Checked;
        copyChildren(model, copy, child);
    }
}

} // namespace

TQueueSession::TQueueSession(TForm1& form, const QString& userFolder, SkinMessage& message, QObject* parent)
    : QObject(parent), form_(form), userFolder_(userFolder), message_(message) {}

TQueueSession::~TQueueSession() { Flush(); }

void TQueueSession::Restore() {
    const QString path = QDir(userFolder_).filePath(QString::fromLatin1(QueueFileName));
    TJobList read;
    restore_ = RestoreQueue(path, read);
    if (restore_.Kind == TQueueRestore::rkSetAside)
        FFLogFmt(nullptr, llError, "the job queue %s was set aside: %s", path.toUtf8().constData(),
                 restore_.Error.c_str());
    for (const std::string& removed : restore_.Recovery.Removed)
        FFLogFmt(nullptr, llInfo, "removed %s, left by a run that was cut short", removed.c_str());

    TJobListModel& model = *form_.Tree1Model;
    for (int i = 0; i < read.Count(); ++i) {
        const TJobNode& job = *read.Job(i);
        TJobNode* node = model.AppendJob(job.Data);
        node->Checked = job.Checked;
        copyChildren(model, node, job);
    }
    if (read.Count() > 0) model.AllChanged();
    form_.JobIdCounter = std::max(form_.JobIdCounter, restore_.JobIdCounter);

    keeper_ = std::make_unique<TQueueKeeper>(path, model.Jobs(), form_.JobIdCounter);
    keeper_->SetRun(form_.Run.get());
    watchList();
    // The file now says what the list holds (a set-aside file is replaced by an empty queue).
    if (!keeper_->SaveNow())
        FFLogFmt(nullptr, llError, "the job queue could not be saved: %s", keeper_->LastError().c_str());
    connect(qApp, &QCoreApplication::aboutToQuit, this, &TQueueSession::Flush);
}

void TQueueSession::watchList() {
    TJobListModel* model = form_.Tree1Model;
    auto changed = [this] { keeper_->Changed(); };
    connect(model, &QAbstractItemModel::rowsInserted, this, changed);
    connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(model, &QAbstractItemModel::rowsMoved, this, changed);
    connect(model, &QAbstractItemModel::modelReset, this, changed);
    connect(model, &QAbstractItemModel::layoutChanged, this, changed);
    connect(model, &QAbstractItemModel::dataChanged, this, changed);
}

void TQueueSession::AfterShow() {
    if (restore_.Kind == TQueueRestore::rkSetAside) {
        const QString aside = restore_.SetAsidePath.isEmpty() ? QStringLiteral("(it could not be renamed)")
                                                              : QDir::toNativeSeparators(restore_.SetAsidePath);
        message_.warning(SetAsideMessage.arg(QString::fromStdString(restore_.Error), aside));
    }
    if (!restore_.Recovery.ResumeRun) return;
    restore_.Recovery.ResumeRun = false;
    FFLogFmt(nullptr, llInfo, "going on with the conversion that was cut short");
    form_.QorButton_RUNClick();
}

void TQueueSession::Flush() {
    if (keeper_ && keeper_->Pending()) keeper_->SaveNow();
}
