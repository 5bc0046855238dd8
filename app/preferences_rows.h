// What the Preferences rows added below the designed controls share.
#pragma once

#include <QString>

// The widget with its object name.
template <class T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}
