// Runs a function each time a dialog is shown: the Preferences rows that keep
// their own settings take the values Cancel puts back there.
#pragma once

#include <QEvent>
#include <QObject>

#include <functional>

class DialogShown : public QObject {
public:
    DialogShown(QObject* dialog, std::function<void()> shown) : QObject(dialog), shown_(std::move(shown)) {
        dialog->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) shown_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> shown_;
};
