// The main window's "Sample": ten seconds of the selected job with all its
// settings, made on an encoder of its own into the user folder's Preview
// folder (TSampleRun), then played in the preview pane. The next sample, or
// the end of the program, deletes it.
#include "app/main_window.h"

#include "engine/ff_log.h"

#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTimer>

#include <filesystem>

void TForm1::createSampleCommands() {
    // After "Add Crop", with the other commands on the job.
    popupSample_ = new QAction(tr("Sample"), TreePopupMenu);
    popupSample_->setObjectName(QStringLiteral("popupSample"));
    const QList<QAction*> items = TreePopupMenu->actions();
    TreePopupMenu->insertAction(items.value(items.indexOf(popupAddCrop_) + 1), popupSample_);
    connect(Sample1, &QAction::triggered, this, &TForm1::Sample1Click);
    connect(popupSample_, &QAction::triggered, this, &TForm1::Sample1Click);
}

bool TForm1::sampleOffered(const TJobNode* job) const {
    return job && !job->Data.IsMerge && session_.Profiles().IsValidIndex(job->Data.ProfileIndex);
}

void TForm1::Sample1Click() {
    TJobNode* job = FirstSelectedJob();
    if (converting_ || !sampleOffered(job)) return;
    if (!Sampler) {
        SampleEncoder = std::make_unique<TFFEncoder>();
        if (!SampleEncoder->LoadLibraries(services_.folders.libAVFolder().toStdString())) {
            FFLogFmt(nullptr, llError, "binding the sample's libraries failed: %s", SampleEncoder->LastError().c_str());
            SampleEncoder.reset();
            return;
        }
        Sampler = std::make_unique<TSampleRun>(*SampleEncoder, session_);
    }
    // The player lets go of the last sample before it is deleted.
    if (!Sampler->File().empty() && FFPlayer->FileName() == Sampler->File()) FFPlayer->Stop(true);
    applyRunSettings(Sampler->Run());
    Sampler->Folder = (services_.folders.userFolder + QStringLiteral("/Preview")).toStdString();
    const QString name = QString::fromStdString(job->Data.Caption);
    Sampler->OnProgress = [this, name](int percent) {
        if (percent >= 0) AddProgress->setText(tr("Making a sample of %1: %2%").arg(name).arg(percent));
    };
    Sampler->OnFinished = [this, name](bool made, const std::string& fileOrReason) {
        if (!made) {
            AddProgress->setText(tr("The sample of %1 could not be made.").arg(name));
            mmoLog->appendPlainText(QString::fromStdString(fileOrReason));
            FFLogFmt(nullptr, llWarning, "sample of %s: %s", name.toUtf8().constData(), fileOrReason.c_str());
        } else {
            AddProgress->hide();
            PreviewFile = QString::fromStdString(fileOrReason);
            QorButton_playClick();
        }
        QTimer::singleShot(6000, AddProgress, &QWidget::hide);
    };
    std::string error;
    if (!Sampler->Start(job->Data.JobId, error)) {
        AddProgress->setText(tr("The sample of %1 could not be made.").arg(name));
        mmoLog->appendPlainText(QString::fromStdString(error));
        AddProgress->show();
        QTimer::singleShot(6000, AddProgress, &QWidget::hide);
        return;
    }
    AddProgress->setText(tr("Making a sample of %1").arg(name));
    AddProgress->show();
}

void TForm1::endSample() {
    if (!Sampler) return;
    if (!Sampler->File().empty() && FFPlayer && FFPlayer->FileName() == Sampler->File()) FFPlayer->Stop(true);
    Sampler->Discard();
}
