#include "widgets/skin_message.h"

#include "settings/app_folders.h"

#include <QApplication>
#include <QMessageBox>

MessageResult QtSkinMessage::show(MessageKind kind, const QString& text, MessageButtons buttons) {
    QMessageBox box(parent_);
    box.setWindowTitle(ApplicationTitle);
    // Messages may carry text from outside (an update announcement, a file
    // name): shown as written, never as rich text.
    box.setTextFormat(Qt::PlainText);
    // Messages break their lines with "\r"; the box breaks on "\n".
    box.setText(QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    switch (kind) {
        case MessageKind::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case MessageKind::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case MessageKind::Error:
            box.setIcon(QMessageBox::Critical);
            break;
        case MessageKind::Plain:
            box.setIcon(QMessageBox::NoIcon);
            break;
    }
    if (buttons == MessageButtons::OkCancel) {
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Cancel);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    return box.exec() == QMessageBox::Ok ? MessageResult::Ok : MessageResult::Cancel;
}

MessageResult ScriptedSkinMessage::show(MessageKind kind, const QString& text, MessageButtons buttons) {
    shown_.push_back({kind, text, buttons});
    if (answers_.empty()) return MessageResult::Ok;
    MessageResult result = answers_.front();
    answers_.pop_front();
    // A box with only OK cannot be cancelled.
    return buttons == MessageButtons::Ok ? MessageResult::Ok : result;
}
