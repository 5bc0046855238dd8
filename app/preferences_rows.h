// What the Preferences rows added below the designed controls share: room
// made above the dialog's buttons (app/dialog_shown.h takes the values
// Cancel puts back each time the dialog is shown).
#pragma once

#include <QDialog>
#include <QPushButton>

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
