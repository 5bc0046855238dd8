// The application's style sheet: one light, quiet look for every window.
#pragma once

#include <QString>

QString appStyleSheet();

class QApplication;
class QPalette;

// The light palette the style sheet is drawn for: the widgets the sheet does
// not paint take their colours from it, so a dark desktop theme cannot put
// light text on the sheet's light ground (nor dark text on its own dark one).
QPalette appPalette();

// The program's look on the application: the palette, then the style sheet.
void applyAppStyle(QApplication& app);
