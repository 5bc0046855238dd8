/*
 * Wraps a dialog around a log box that is created elsewhere and may already hold text. Closing
 * only hides the dialog, so the box and its lines stay for the next ShowLog.
 */
#include "app/log_window.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

TForm_Log::TForm_Log(QPlainTextEdit* log, QWidget* parent) : QDialog(parent), mmoLog(log) {
    setObjectName(QStringLiteral("Form_Log"));
    setWindowTitle(tr("Log"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* layout = new QVBoxLayout(this);
    mmoLog->setParent(this);
    mmoLog->setReadOnly(true);
    mmoLog->setAccessibleName(tr("Log"));
    layout->addWidget(mmoLog);
    // setParent hides a widget, and one hidden explicitly stays so when its dialog is shown; the
    // box therefore needs a show of its own.
    mmoLog->show();
    auto* buttons = new QDialogButtonBox(this);
    Button_clear = buttons->addButton(tr("C&lear"), QDialogButtonBox::ResetRole);
    Button_clear->setObjectName(QStringLiteral("Button_clear"));
    Button_close = buttons->addButton(QDialogButtonBox::Close);
    Button_close->setObjectName(QStringLiteral("Button_close"));
    layout->addWidget(buttons);
    connect(Button_clear, &QPushButton::clicked, mmoLog, &QPlainTextEdit::clear);
    connect(Button_close, &QPushButton::clicked, this, &QDialog::close);
    resize(560, 320);
}

void TForm_Log::ShowLog() {
    show();
    raise();
    activateWindow();
    mmoLog->verticalScrollBar()->setValue(mmoLog->verticalScrollBar()->maximum());
}
