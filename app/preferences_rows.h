// What the Preferences rows added below the designed controls share: room
// made above the dialog's buttons, and a watcher that takes the values
// Cancel puts back each time the dialog is shown.
#pragma once

#include <QDialog>
#include <QEvent>
#include <QObject>
#include <QPushButton>

#include <functional>

// Moves the buttons from `defaultButton`'s row down by `height` and grows
// the dialog; returns the top of the room made.
inline int MakeRoomAboveButtons(QDialog* dialog, QPushButton* defaultButton, int height) {
    const int top = defaultButton->y();
    for (QPushButton* button : dialog->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
        if (button->y() >= top) button->move(button->x(), button->y() + height);
    dialog->setFixedSize(dialog->width(), dialog->height() + height);
    return top;
}

// The widget with its object name.
template <class T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Runs a function each time the watched widget is shown.
class TShowWatcher : public QObject {
public:
    TShowWatcher(QObject* parent, std::function<void()> shown) : QObject(parent), shown_(std::move(shown)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) shown_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> shown_;
};
