// The main window's log: mmoLog in the Log window, with the lines of adding
// files, of the tasks and of the player, and the libraries' and the engine's
// warnings and errors as the logger hands them over.
#include "app/main_window.h"

#include "app/log_window.h"
#include "engine/ff_log.h"

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>

namespace {

// Longer logs lose their oldest lines.
constexpr int MostLogLines = 5000;

} // namespace

void TForm1::createLog() {
    mmoLog->setMaximumBlockCount(MostLogLines);
    Form_Log = new TForm_Log(mmoLog, this);
    Actions1->addSeparator();
    Log1 = Actions1->addAction(tr("&Log"));
    Log1->setObjectName(QStringLiteral("Log1"));
    connect(Log1, &QAction::triggered, this, &TForm1::Log1Click);
    // Posted to this thread by the logger: the thread that logs never waits.
    FFLogger().OnLog = [this](const void*, uint32_t, TLogLevel level, const std::string& message) {
        if (level > llWarning || level == llQuiet) return;
        QString text = QString::fromStdString(message).trimmed();
        if (text.isEmpty()) return;
        LogLine((level == llWarning ? tr("Warning: ") : tr("Error: ")) + text);
    };
}

void TForm1::Log1Click() { Form_Log->ShowLog(); }

void TForm1::LogLine(const QString& line) { mmoLog->appendPlainText(line); }
