// The download dialog of an update: the file counter, the gauge with its
// progress text and Cancel. The downloading itself is UpdateDownload's.
#pragma once

#include "aux/update_check.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

class TForm_Update : public QDialog {
    Q_OBJECT
public:
    TForm_Update(UpdateServices services, QNetworkAccessManager& network, QWidget* parent = nullptr);

    // Shows the dialog modally for the pending downloads; returns when it closed.
    void Run(const TPendingDownloads& pending);

    void FormShow();
    void Timer1Timer();
    // "Download Now".
    void Button_OKClick();
    // "Cancel": asks first while a download is in progress.
    void bsSkinButton2Click();

    UpdateDownload& Download() { return download_; }

    QLabel* Label6 = nullptr;
    QLabel* Label1 = nullptr;
    QProgressBar* Gauge1 = nullptr;
    QPushButton* Button_OK = nullptr;
    QPushButton* bsSkinButton2 = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    // Escape and the window's close button act as Cancel.
    void reject() override;
    void done(int result) override;

private:
    void fileStarted(int number, int count, qint64 length);
    void progressed(qint64 value, const QString& text);

    UpdateServices services_;
    UpdateDownload download_;
};
