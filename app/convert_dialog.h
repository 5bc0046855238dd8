// The progress dialog of a conversion run: the current task and the whole
// run as gauges, a preview of the picture being encoded, elapsed and
// remaining time, and the run's commands (Start/Pause/Resume/Finish,
// Background, Cancel). The dialog holds no run state of its own beyond its
// display: the main window drives the run (TConversionRun) and tells the
// dialog what to show; the dialog asks the window through TConvertHost.
#pragma once

#include "engine/ff_bitmap.h"

#include <QDialog>
#include <QImage>

#include <cstdint>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class SkinMessage;

// What the dialog needs from the window that runs the conversion.
class TConvertHost {
public:
    virtual ~TConvertHost() = default;
    virtual void startRun() = 0;
    virtual void pauseRun() = 0;
    virtual void resumeRun() = 0;
    // A stop the user confirmed; returns when the tasks have ended.
    virtual void stopRun() = 0;
    // "Background": the main window goes to the tray.
    virtual void sendToBackground() = 0;
    virtual bool inTray() const = 0;
    // The preview pictures of the encoder on or off.
    virtual void setPreviewBitmap(bool on) = 0;
    // The tray menu's pause item follows the dialog's button.
    virtual void setTrayPauseCaption(const QString& caption) = 0;
    // The dialog has closed.
    virtual void convertClosed() = 0;
    // "Log": the window with the tasks' messages.
    virtual void showLog() = 0;
};

// The preview box: a picture fitted and centred on black.
class TPreviewBox : public QWidget {
public:
    explicit TPreviewBox(QWidget* parent = nullptr);
    void showBitmap(const TBitmap& bitmap);
    void fillBlack();
    const QImage& picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
};

class TForm_Convert : public QDialog {
    Q_OBJECT
public:
    static inline const QString StopQuestion = QStringLiteral(
        "Are you sure to stop converting?\rUnfinished-conversion file in some formats cannot be played properly.");

    TForm_Convert(TConvertHost& host, SkinMessage& message, QWidget* parent = nullptr);

    // Before the dialog shows: the task line of task 0, both gauges at 0 and "Start".
    void Prepare(const QString& firstTaskLine);

    // Handlers (the designed names).
    void FormActivate();
    void Button_SPClick();
    void Button_cancelClick();
    // True when the dialog may close.
    bool FormCloseQuery();
    void FormClose();
    void PREVIEW_CHECKClick();
    void Button2Click();
    void Timer1Timer();

    // What the run reports.
    void ShowProgress(const QString& taskLine, int percent, int total);
    // The run's remaining time (µs, negative while unknown): the next tick shows it.
    void ShowRemaining(int64_t remaining) { remaining_ = remaining; }
    void ShowTaskLine(const QString& taskLine);
    void ShowPreview(const TBitmap& bitmap);
    void TaskFinished();
    void RunFinished();
    // Pause or resume from the tray menu: the button and the timer follow.
    void PauseFromTray();
    void ResumeFromTray();

    // What Button_SP does next (its caption shows it).
    enum class RunButton { Start, Pause, Resume, Finish };
    RunButton runButton() const { return runButton_; }

    int64_t Elapsed() const { return elapsed_; }
    int64_t Remaining() const { return remaining_; }
    void setElapsed(int64_t elapsed) { elapsed_ = elapsed; }

    // Controls (member names are the designed control names).
    TPreviewBox* Image_preview = nullptr;
    QCheckBox* PREVIEW_CHECK = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QProgressBar* Gauge = nullptr;
    QLabel* Label3 = nullptr;
    QProgressBar* Main_Gauge = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button_SP = nullptr;
    QPushButton* Button_cancel = nullptr;
    QPushButton* Button_log = nullptr; // opens the Log window
    QTimer* Timer1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override; // Escape closes through the close query

private:
    void layOut();
    void setRunButton(RunButton state);
    void setGauge(QProgressBar* gauge, int value, const QString& text);
    RunButton runButton_ = RunButton::Start;

    TConvertHost& host_;
    SkinMessage& message_;
    int64_t elapsed_ = 0;
    int64_t remaining_ = -1;
    int animationStep_ = 1;
    bool activating_ = false;
};
