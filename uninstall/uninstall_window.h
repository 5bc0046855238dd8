// The uninstaller's window: status labels, the path being deleted, a progress
// bar and an inactive Cancel button. At creation it asks (when run as
// "Uninstall") and reads Uninstall.txt from its own folder (else, installed
// under bin/, from share/movaro-converter/), refusing a list that names
// anything outside this installation; one second after it is shown it
// removes the desktop entries and works through the list.
#pragma once

#include "uninstall/uninstall_list.h"
#include "uninstall/uninstall_services.h"

#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;

class TForm1 : public QWidget, private uninstall::RunView {
    Q_OBJECT
public:
    static constexpr int FormWidth = 496;
    static constexpr int FormHeight = 360;
    // The name under which the uninstaller asks before it starts.
    static inline const QString QuestionName = QStringLiteral("Uninstall");
    // The maker's page opened after a successful removal.
    static inline const QUrl UninstallPageUrl = QUrl(QStringLiteral("https://www.tessiro.com/movaro/uninstall.html"));

    // programFile: the uninstaller's own executable; its name decides whether
    // to ask, its folder holds the list. Runs FormCreate.
    TForm1(const QString& programFile, UninstallMessages& messages, UninstallPage& page, QWidget* parent = nullptr);

    void FormCreate();
    void FormShow();
    void Timer1Timer();

    // Set when the user said No or the list was missing or foreign: nothing
    // is removed and the program ends.
    bool stopFlag() const { return stopFlag_; }
    // Set when the user said No to the question.
    bool declined() const { return declined_; }
    // Why the list was refused: its first line outside this installation
    // (also written to the log); empty otherwise.
    const QString& refusal() const { return refusal_; }
    // The folder holding the list, with a trailing "/".
    const QString& programDir() const { return programDir_; }
    // Replaces the waits between steps (which keep the window answering).
    void setWait(std::function<void(int)> wait) { wait_ = std::move(wait); }

    QLabel* Label29 = nullptr;
    QLabel* Label28 = nullptr;
    QLabel* Label27 = nullptr;
    QLabel* Label30 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* Button14 = nullptr;
    QListWidget* ListBox1 = nullptr;
    QTimer* Timer1 = nullptr;

signals:
    // After the run has ended and the window has closed.
    void finished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showPath(const std::string& path) override;
    void setProgress(int position) override;
    void wait(int milliseconds) override;
    // Finds this installation and reads and checks its list; false (with
    // the refused line in `refusal`, when that was the cause) unless it may
    // be used.
    bool loadList(std::string& refusal);

    UninstallMessages& messages_;
    UninstallPage& page_;
    QString programFile_;
    QString programDir_;
    bool stopFlag_ = false;
    bool declined_ = false;
    QString refusal_;
    uninstall::Installation installation_;
    std::vector<std::string> lines_;
    std::vector<uninstall::Entry> entries_;
    std::function<void(int)> wait_;
};
