// Windows are laid out by Qt layouts: they grow with their texts (a longer
// language, a larger font) and may be resized, but never become smaller than
// the size they were designed at.
#pragma once

#include <QSize>

#include <initializer_list>

class QLayout;
class QWidget;

// Puts `content` on `window` (a dialog or a main window's central widget):
// the window's least size is the designed size or what the content needs,
// whichever is larger, and it opens at that size.
void setDesignedLayout(QWidget* window, QLayout* content, QSize designed);

class QHBoxLayout;

// A row of `widgets` in order; a null entry is a stretch that takes the
// room the row grows by. A negative spacing keeps the style's.
QHBoxLayout* rowOf(std::initializer_list<QWidget*> widgets, int spacing = -1);
