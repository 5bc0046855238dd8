// The main window's message box: warning, information or error look, with OK
// or OK and Cancel. Windows show their messages through this interface so that
// tests can answer them.
#pragma once

#include <QString>
#include <QWidget>

#include <deque>
#include <vector>

enum class MessageKind { Warning, Information, Error, Plain };
enum class MessageButtons { Ok, OkCancel };
enum class MessageResult { Ok, Cancel };

class SkinMessage {
public:
    virtual ~SkinMessage() = default;
    virtual MessageResult show(MessageKind kind, const QString& text, MessageButtons buttons = MessageButtons::Ok) = 0;

    MessageResult warning(const QString& text, MessageButtons buttons = MessageButtons::Ok) {
        return show(MessageKind::Warning, text, buttons);
    }
    MessageResult information(const QString& text, MessageButtons buttons = MessageButtons::Ok) {
        return show(MessageKind::Information, text, buttons);
    }
    MessageResult error(const QString& text, MessageButtons buttons = MessageButtons::Ok) {
        return show(MessageKind::Error, text, buttons);
    }
    // A message without an icon (the plain system message box).
    MessageResult plain(const QString& text) { return show(MessageKind::Plain, text, MessageButtons::Ok); }
};

// Modal QMessageBox over a parent window, titled with the application name.
class QtSkinMessage : public SkinMessage {
public:
    explicit QtSkinMessage(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }
    MessageResult show(MessageKind kind, const QString& text, MessageButtons buttons = MessageButtons::Ok) override;

private:
    QWidget* parent_;
};

// Records every message and answers from a script (OK once the script is used up).
class ScriptedSkinMessage : public SkinMessage {
public:
    struct Shown {
        MessageKind kind;
        QString text;
        MessageButtons buttons;
    };

    MessageResult show(MessageKind kind, const QString& text, MessageButtons buttons = MessageButtons::Ok) override;

    void answer(MessageResult result) { answers_.push_back(result); }
    const std::vector<Shown>& shown() const { return shown_; }
    void clear() { shown_.clear(); }

private:
    std::deque<MessageResult> answers_;
    std::vector<Shown> shown_;
};
