/*
 * Gives the application one light look through two channels that have to agree: a style sheet for
 * the widgets it names, and a palette for whatever is painted from palette colours instead.
 * Several colours therefore stand in both, as hex text in the sheet and as byte triples in the
 * palette, and a change to one needs the same change in the other. applyAppStyle installs the two
 * together.
 */
#include "widgets/app_style.h"

#include <QtCore/qglobal.h>
#include <QApplication>
#include <QPalette>

// The pictures live in a static library: register them explicitly.
static void initResources() { Q_INIT_RESOURCE(ui); }

QString appStyleSheet() {
    // Comes before the sheet is handed out, because its drop-down arrows are loaded from :/movaro/
    // in these resources. The helper sits outside any namespace, as Q_INIT_RESOURCE requires.
    initResources();
    // Between rules of equal weight the later one wins, so the order of states matters. A pressed
    // button is usually hovered too: :pressed follows :hover and sets the background and border,
    // while the text keeps the hover blue. Likewise a hovered selected tab keeps its #f9fafc
    // background but takes #1d5fb8 as text colour. The slider handle's margin of -5px lets it
    // reach past the 4px groove on both sides, making it 4 + 5 + 5 = 14px high; a thicker groove
    // makes the handle grow with it.
    return QStringLiteral(R"(
QMainWindow, QDialog { background: #f3f5f8; }
QWidget { color: #25313f; font-size: 12px; }
QMenuBar { background: #ffffff; border-bottom: 1px solid #d5dbe3; }
QMenuBar::item { padding: 4px 10px; background: transparent; }
QMenuBar::item:selected { background: #dbe8fa; color: #14467f; }
QMenu { background: #ffffff; border: 1px solid #c3cbd6; padding: 3px 0; }
QMenu::item { padding: 4px 26px 4px 22px; }
QMenu::item:selected { background: #dbe8fa; color: #14467f; }
QMenu::item:disabled { color: #a4adb8; }
QMenu::separator { height: 1px; background: #e1e5eb; margin: 3px 8px; }
QTreeView { background: #ffffff; border: 1px solid #b9c2ce; alternate-background-color: #f6f8fb;
            selection-background-color: #cfe1f8; selection-color: #14467f; }
QHeaderView::section { background: #eef1f5; border: none; border-right: 1px solid #d5dbe3;
                       border-bottom: 1px solid #c8d0da; padding: 0 6px; font-size: 11px; }
QFrame#MAIN_LOGO { background: #ffffff; border: none; }
#Panel1 { background: #000000; border: 1px solid #39424d; }
QGroupBox { border: 1px solid #d0d7e0; border-radius: 5px; margin-top: 8px; background: #f9fafc; }
QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 4px; color: #4b5a6c; font-weight: bold; }
QComboBox, QLineEdit { background: #ffffff; border: 1px solid #b5bdc8; border-radius: 3px; padding: 1px 6px; min-height: 18px; }
QComboBox:disabled, QLineEdit:disabled { background: #eef0f3; color: #9aa3ae; }
QLineEdit[readOnly="true"] { background: #fbfcfd; }
QComboBox:hover, QLineEdit:hover { border-color: #5b8fd6; }
QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right; width: 18px; border: none; }
QComboBox::down-arrow { image: url(:/movaro/arrow_down.png); width: 10px; height: 6px; }
QComboBox::down-arrow:disabled { image: url(:/movaro/arrow_down_disabled.png); }
QComboBox QAbstractItemView { background: #ffffff; border: 1px solid #b5bdc8; selection-background-color: #dbe8fa; selection-color: #14467f; }
QPushButton { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fdfdfe, stop:1 #e6e9ee);
              border: 1px solid #b5bdc8; border-radius: 4px; padding: 2px 10px; }
QPushButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f1f7ff, stop:1 #d6e6fa); border-color: #5b8fd6; color: #1d5fb8; }
QPushButton:pressed { background: #c8dbf4; border-color: #3f74bf; }
QPushButton:disabled { background: #f3f4f5; border-color: #d6d9dd; color: #b0b6bd; }
QSlider::groove:horizontal { height: 4px; background: #d3d9e1; border-radius: 2px; }
QSlider::sub-page:horizontal { background: #3d86e0; border-radius: 2px; }
QSlider::handle:horizontal { width: 12px; margin: -5px 0; border-radius: 6px; background: #ffffff; border: 1px solid #8d9aab; }
QSlider::handle:horizontal:disabled { background: #eef0f3; border-color: #c5ccd5; }
QSlider::sub-page:horizontal:disabled { background: #c5ccd5; }
QProgressBar { background: #e1e6ec; border: none; border-radius: 1px; }
QProgressBar::chunk { background: #3d86e0; }
QTabWidget::pane { border: 1px solid #d0d7e0; border-radius: 4px; background: #f9fafc; top: -1px; }
QTabBar::tab { background: #eef1f5; border: 1px solid #d0d7e0; border-bottom: none; padding: 4px 6px;
               margin-right: 1px; border-top-left-radius: 4px; border-top-right-radius: 4px; font-size: 11px; }
QTabBar::tab:selected { background: #f9fafc; color: #14467f; }
QTabBar::tab:hover { color: #1d5fb8; }
QLabel { background: transparent; }
QToolTip { background: #ffffe8; color: #25313f; border: 1px solid #c3cbd6; }
)");
}

QPalette appPalette() {
    // The same values as in the sheet: ink #25313f is the general text, ground #f3f5f8 the window
    // background, faded #a4adb8 a disabled menu item.
    const QColor ink(0x25, 0x31, 0x3f), ground(0xf3, 0xf5, 0xf8), base(0xff, 0xff, 0xff), faded(0xa4, 0xad, 0xb8);
    // The arguments go by position: window text, button, light, dark, mid, text, bright text,
    // base, window. Base comes before window, so swapping the last two would give grey fields on a
    // white window.
    QPalette palette(ink, QColor(0xee, 0xf1, 0xf5), QColor(0xff, 0xff, 0xff), QColor(0x9a, 0xa4, 0xb1),
                     QColor(0xc3, 0xcb, 0xd6), ink, QColor(0xff, 0xff, 0xff), base, ground);
    palette.setColor(QPalette::ButtonText, ink);
    palette.setColor(QPalette::AlternateBase, QColor(0xf6, 0xf8, 0xfb));
    palette.setColor(QPalette::Highlight, QColor(0xcf, 0xe1, 0xf8));
    palette.setColor(QPalette::HighlightedText, QColor(0x14, 0x46, 0x7f));
    palette.setColor(QPalette::ToolTipBase, QColor(0xff, 0xff, 0xe8));
    palette.setColor(QPalette::ToolTipText, ink);
    palette.setColor(QPalette::PlaceholderText, QColor(0x8a, 0x95, 0xa3));
    palette.setColor(QPalette::Link, QColor(0x1d, 0x5f, 0xb8));
    palette.setColor(QPalette::LinkVisited, QColor(0x5a, 0x3f, 0xa8));
    // setColor() without a group writes to all groups, so the disabled colours have to follow the
    // general ones; placed earlier, the disabled button text would be overwritten with ink.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, faded);
    // Disabled fields drawn from the palette take the window's colour instead of white.
    palette.setColor(QPalette::Disabled, QPalette::Base, ground);
    return palette;
}

// Needs the application object to exist. Where both set a colour, the sheet takes precedence over
// the palette. setStyleSheet() replaces the application's whole sheet, so rules set there earlier
// are lost and additions have to be appended to this text.
void applyAppStyle(QApplication& app) {
    QApplication::setPalette(appPalette());
    app.setStyleSheet(appStyleSheet());
}
