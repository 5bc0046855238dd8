// The main window's side of a conversion run: the Start button builds the
// tasks through the shared run core (TConversionRun) and opens the progress
// dialog; the run's events update the dialog, the list and the tray; the
// end of the run plays the completion sound and performs the after-done
// action. The window stays responsive: only the job list and the preview
// pane stay usable while a run goes on, the list read-only.
#include "app/main_window.h"

#include "app/queue_session.h"
#include "batch/run_display.h"
#include "engine/ff_log.h"
#include "media/ff_decode.h"
#include "settings/setup_keys.h"
#include "settings/setup_settings.h"
#include "settings/simultaneous_setting.h"
#include "widgets/output_folder.h"
#include "widgets/plain_text.h"

#include "settings/folder_settings.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <set>

namespace {

const char* const OutputFailedMessage = QT_TRANSLATE_NOOP(
    "TForm1",
    "Can not creating output file. \rPlease check disk space or operating authority, and select a new output folder.");
const char* const MissingFilesMessage = QT_TRANSLATE_NOOP("TForm1", "Can not find required files, please reinstall!");
// Ten blanks on each side.
const char* const MergeErrorMessage = QT_TRANSLATE_NOOP("TForm1", "          Merge Error!          ");
const char* const TaskFailedMessage =
    QT_TRANSLATE_NOOP("TForm1",
                      "Current file can not be converted! Please modify its profile settings.\rTip: If your video does "
                      "not contain sound, so the video can not be converted.");
const char* const NothingToConvertMessage =
    QT_TRANSLATE_NOOP("TForm1", "Nothing to convert: every ticked job is done.");

} // namespace

void TForm1::createRun() {
    Run = std::make_unique<TConversionRun>(*FFEncoder, session_);
    Run->OnProgress = [this](const TRunProgress& p) { runProgress(p); };
    Run->OnPreview = [this](const TPreviewInfo& info) {
        if (Form_Convert && info.Bitmap) Form_Convert->ShowPreview(*info.Bitmap);
    };
    Run->OnTaskEnded = [this](const TTaskResult& r) { runTaskEnded(r); };
    Run->OnMergeError = [this](const std::string& reason) {
        FFLogFmt(nullptr, llError, "the merge pass could not set an output: %s", reason.c_str());
        services_.message->warning(tr(MergeErrorMessage));
    };
    Run->OnFinished = [this](bool completed) { runFinished(completed); };
    // The joining pass starts from the window's timer, once the first pass has settled.
    Run->ScheduleMergePass = [this](std::function<void()> start) {
        pendingMergePass_ = std::move(start);
        Timer_merge->start();
    };
    Timer_merge->setSingleShot(true);
    connect(Timer_merge, &QTimer::timeout, this, [this] {
        std::function<void()> start = std::move(pendingMergePass_);
        pendingMergePass_ = nullptr;
        if (start) start();
        // The joining tasks copy the streams: there are no pictures to preview.
        if (Run->Active() && Run->InMergePass()) Form_Convert->PREVIEW_CHECK->setEnabled(false);
    });
    connect(Timer_close, &QTimer::timeout, this, [this] {
        Timer_close->stop();
        close();
    });
    Form_Convert = new TForm_Convert(*this, *services_.message, this);
    Form_Convert->setWindowFlag(Qt::Dialog);
}

void TForm1::AttachQueue(TQueueSession& queue) {
    queue.SetRun(Run.get(), [this] { QorButton_RUNClick(); });
}

QString TForm1::taskLine(int taskIndex) const {
    // The output's own name: its task writes under a partial name until it is complete.
    const QString head = tr("Current Clip [%1/%2]: ").arg(taskIndex + 1).arg(FFEncoder->TaskCount());
    return QString::fromStdString(TaskLine(head.toStdString(), Run->TaskOutputName(taskIndex)));
}

void TForm1::PrepareRun() { applyRunSettings(*Run); }

void TForm1::applyRunSettings(TConversionRun& run) {
    run.OutputFolder = video_name1->text().toStdString();
    run.UserFolder = services_.folders.userFolder.toStdString();
    run.ClipAccuracy = Settings->clipAccuracy();
    run.AutoDeinterlace = setup::readAutoDeinterlace(services_.folders);
    run.ProbeDecoder = ProbeDecoder.get();
    run.OldFilmFile = services_.folders.oldFilmFile().toStdString();
    run.Parallel = setup::readSimultaneous(services_.folders);
    const setup::TFolderChoices choices = setup::readFolderChoices(services_.folders);
    run.NamePattern = choices.NamePattern.toStdString();
    run.KeepStructure = choices.KeepStructure;
    run.OutputBeside = choices.OutputBeside;
}

void TForm1::QorButton_RUNClick() {
    if (converting_ || !Run) return;
    // Every ticked job is converted already (an edit would make it "Ready" again).
    if (session_.NothingToConvert()) {
        services_.message->information(tr(NothingToConvertMessage));
        return;
    }
    PrepareRun();

    // 1-3: the tasks of the ticked jobs.
    const TConversionRun::TBuildResult built = Run->BuildTasks();
    if (built == TConversionRun::brBusy) return;
    if (built == TConversionRun::brOutputFailed) {
        FFLogFmt(nullptr, llError, "building the tasks failed: %s", Run->LastError().c_str());
        // An Old Film job whose overlay cannot be opened: the installation is incomplete.
        const bool missing = Run->LastError().rfind(MissingFilesMessage, 0) == 0;
        services_.message->warning(missing ? tr(MissingFilesMessage) : tr(OutputFailedMessage));
        return;
    }
    // The builder falls back to the default folder when the chosen one cannot be made.
    const QString usedFolder = QString::fromStdString(Run->OutputFolder);
    if (!usedFolder.isEmpty() && usedFolder != video_name1->text()) video_name1->setText(usedFolder);

    // 4: the button waits for the run.
    QorButton_RUN->setEnabled(false);
    StartConversion1->setEnabled(false);
    Form_Convert->Prepare(Run->TaskCount() > 0 ? taskLine(0) : QString());

    // 5: the installation holds the old-film clip the effects need.
    ProbeDecoder->CloseFile();
    const QString oldFilm = services_.folders.oldFilmFile();
    const bool installed = ProbeDecoder->OpenFile(oldFilm.toStdString());
    ProbeDecoder->CloseFile();
    if (!installed) {
        services_.message->warning(tr(MissingFilesMessage));
        Run->Close(); // the built tasks never run: their empty output files go
        Tree1AfterPaint();
        return;
    }

    // 6: the dialog, centred.
    if (Run->TaskCount() < 1) return;
    TrayIcon1->setImage(0);
    TrayIcon1->setHint(tr("Converting..."));
    FFEncoder->SetThreadPriority(static_cast<TThreadPriority>(std::clamp(Settings->threadMode(), 0, 5)));
    lockForRun(true);
    Form_Convert->adjustSize();
    if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        Form_Convert->move(area.center() - QPoint(Form_Convert->width() / 2, Form_Convert->height() / 2));
    }
    Form_Convert->show();
    Form_Convert->raise();
    Form_Convert->activateWindow();
}

void TForm1::lockForRun(bool locked) {
    converting_ = locked;
    Tree1Model->SetReadOnly(locked);
    if (locked) {
        // Everything but the list and the preview pane, each remembered with its own state.
        const std::set<QWidget*> open = {(QWidget*)Tree1, Panel1,         mmoLog,         bsSkinSlider2,
                                         PLAY_BAR,        Label7,         Label8,         Label9,
                                         SOUND_ON,        SOUND_OFF,      SOUND_VOL,      QorButton_play,
                                         QorButton_pause, QorButton_stop, QorButton_shot, QorButton_open};
        lockedWidgets_.clear();
        for (QObject* child : centralWidget()->children()) {
            auto* w = qobject_cast<QWidget*>(child);
            if (!w || open.count(w)) continue;
            lockedWidgets_.emplace_back(w, w->isEnabled());
            w->setEnabled(false);
        }
        lockedWidgets_.emplace_back(menuBar(), menuBar()->isEnabled());
        menuBar()->setEnabled(false);
        return;
    }
    for (auto& [w, enabled] : lockedWidgets_) w->setEnabled(enabled);
    lockedWidgets_.clear();
    Tree1AfterPaint();
}

// ---- the dialog's requests ----

void TForm1::startRun() { Run->Start(); }

void TForm1::pauseRun() { Run->Pause(); }

void TForm1::resumeRun() { Run->Resume(); }

void TForm1::stopRun() { Run->Stop(); }

void TForm1::setPreviewBitmap(bool on) { FFEncoder->SetPreviewBitmap(on); }

void TForm1::setTrayPauseCaption(const QString& caption) {
    Pause1->setText(caption);
    Pause1->setEnabled(true);
}

void TForm1::sendToBackground() {
    if (!TrayIcon1->available()) {
        // No tray on this desktop: the windows go to the task bar instead.
        showMinimized();
        return;
    }
    inTray_ = true;
    TrayIcon1->setVisible(true);
    Form_Convert->hide();
    hide();
}

void TForm1::convertClosed() {
    Run->Close();
    lockForRun(false);
    pendingMergePass_ = nullptr;
    Timer_merge->stop();
    if (inTray_) {
        // The program ran in the tray: closing the dialog ends it.
        TrayIcon1->setVisible(false);
        close();
        return;
    }
    Tree1->viewport()->update();
}

// ---- the run's events ----

void TForm1::runProgress(const TRunProgress& progress) {
    // Tasks running at once share the line, each with its number and
    // percentage; their full lines are the label's tool tip.
    QString line = taskLine(progress.TaskIndex);
    if (progress.Running.size() > 1) {
        QStringList shares, lines;
        for (const TRunProgress::TRunning& running : progress.Running) {
            shares << QStringLiteral("[%1/%2] %3 %")
                          .arg(running.TaskIndex + 1)
                          .arg(progress.TaskCount)
                          .arg(std::max(running.Percent, 0));
            lines << taskLine(running.TaskIndex);
        }
        line = tr("Current Clips: ") + shares.join(QStringLiteral(", "));
        Form_Convert->Label1->setToolTip(PlainToolTip(lines.join(QLatin1Char('\n'))));
    }
    Tree1->viewport()->update();
    Form_Convert->ShowRemaining(progress.Remaining);
    const int percent = progress.Percent;
    if (percent < 0) {
        Form_Convert->ShowTaskLine(line);
        return;
    }
    const int total = progress.TotalPercent;
    Form_Convert->ShowProgress(line, percent, total);
    TrayIcon1->setImage(total / 10);
    TrayIcon1->setHint(line + QStringLiteral("\r") + tr("Elapsed time:") + Form_Convert->Label5->text() +
                       QStringLiteral("\r") + tr("Remaining time:") + Form_Convert->Label7->text() +
                       QStringLiteral("\r") + tr("%1 % Processed").arg(total));
}

void TForm1::runTaskEnded(const TTaskResult& result) {
    if (result.MergePass && result.TaskIndex < 0) {
        // A merge job that lacks a part is not joined; the others are.
        FFLogFmt(nullptr, llError, "%s: %s", result.Source.c_str(), result.Error.c_str());
        const QString name = QFileInfo(QString::fromStdString(result.Source)).fileName();
        services_.message->warning(
            result.MissingPart.empty()
                ? tr("Can not merge \"%1\": it has no files.").arg(name)
                : tr("Can not merge \"%1\": the part \"%2\" could not be converted.")
                      .arg(name, QFileInfo(QString::fromStdString(result.MissingPart)).fileName()));
        return;
    }
    const QString source = QFileInfo(QString::fromStdString(result.Source)).fileName();
    if (result.Finished) {
        Form_Convert->TaskFinished();
        LastOutputFile = QString::fromStdString(result.OutputFile);
        Tree1->viewport()->update();
        // A source that ended early is in the log already: the engine warns of it.
        LogLine(tr("Converted %1 into %2").arg(source, QString::fromStdString(result.OutputFile)));
    }
    if (result.Failed) {
        LogLine(tr("%1 was not converted: %2").arg(source, QString::fromStdString(result.Error)));
        // The designed text, then which file failed and the libraries' reason.
        QString text =
            tr(TaskFailedMessage) + QStringLiteral("\r") + QFileInfo(QString::fromStdString(result.Source)).fileName();
        if (!result.Error.empty()) text += QStringLiteral(": ") + QString::fromStdString(result.Error);
        services_.message->warning(text);
    }
}

void TForm1::runFinished(bool completed) {
    Form_Convert->RunFinished();
    TrayIcon1->setImage(10);
    TrayIcon1->setHint(tr("%1 % Processed").arg(100));
    Pause1->setEnabled(false);
    Tree1->viewport()->update();
    if (!completed) {
        // A merge error ends the run without an after-done action, and the dialog closes.
        Form_Convert->Button_SPClick();
        return;
    }
    // One chime for the whole batch (not one per file).
    if (Settings->sound() && !Settings->soundFile().isEmpty()) services_.desktop->playSound(Settings->soundFile());
    AfterDoneAction();
}

// ---- after done ----

int TForm1::AfterDoneChoice() const { return Settings->afterDone(); }

void TForm1::AfterDoneAction() {
    const TAfterDoneSteps steps = AfterDoneSteps(AfterDoneChoice());
    if (steps.CloseDialog && Form_Convert->runButton() == TForm_Convert::RunButton::Finish)
        Form_Convert->Button_SPClick();
    if (steps.ShowOutput) ShowOutput();
    if (steps.ExitLater) Timer_close->start();
    if (steps.Restart) RestartOrShutDown(true);
    if (steps.PowerOff) RestartOrShutDown(false);
}

void TForm1::ShowOutput() { openOutputLocation(LastOutputFile, video_name1->text(), *services_.desktop); }

void TForm1::RestartOrShutDown(bool restart) {
    // The desktop's power service acts about a second after the request; its answer is not shown.
    if (restart)
        services_.desktop->requestRestart();
    else
        services_.desktop->requestPowerOff();
}

// ---- tray ----

void TForm1::OpenWindow1Click() {
    inTray_ = false;
    TrayIcon1->setVisible(false);
    showNormal();
    if (converting_) {
        Form_Convert->show();
        Form_Convert->raise();
        Form_Convert->activateWindow();
    }
}

void TForm1::Pause1Click() {
    // The run's state decides, not the item's caption (a translated word).
    if (Form_Convert->runButton() == TForm_Convert::RunButton::Pause) {
        Pause1->setText(tr("Resume"));
        Form_Convert->PauseFromTray();
    } else {
        Pause1->setText(tr("Pause"));
        Form_Convert->ResumeFromTray();
    }
}

void TForm1::StopRunForSignal() {
    if (!Run) return;
    if (Form_Convert) Form_Convert->Timer1->stop();
    Run->Stop();
    Run->Close();
}

void TForm1::TrayExit2Click() {
    if (!Run || !Run->Active()) {
        close();
        return;
    }
    Run->Pause();
    if (services_.message->warning(TForm_Convert::StopQuestion, MessageButtons::OkCancel) != MessageResult::Ok) {
        Run->Resume();
        return;
    }
    Form_Convert->Timer1->stop();
    Run->Stop();
    // In the tray the dialog closes without a second question and the program ends with it.
    const bool wasInTray = inTray_;
    inTray_ = true;
    Form_Convert->close();
    if (!wasInTray && isVisible()) close();
}
