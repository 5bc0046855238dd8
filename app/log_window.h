// The Log window: the main window's log (`mmoLog`) made visible. It collects
// why files were skipped when added, each task's end with the libraries' and
// the engine's warnings and errors (a source that ended early, a picture
// size rounded down), and the player's failures. Opened from Actions > Log
// and from the progress dialog; it does not block the window.
#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class TForm_Log : public QDialog {
    Q_OBJECT
public:
    // Takes the log box into the window (it keeps its object name).
    TForm_Log(QPlainTextEdit* log, QWidget* parent);

    // Shows the window at the end of the log, in front.
    void ShowLog();

    QPlainTextEdit* mmoLog = nullptr;
    QPushButton* Button_clear = nullptr;
    QPushButton* Button_close = nullptr;
};
