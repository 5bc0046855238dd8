/*
 * Draws the progress pictures and shows them through Qt's system tray icon. setImage passes a
 * clamped index to TrayProgressImage and remembers it in image_, while clicks come back through
 * the onClick and onDoubleClick callbacks, which may be left empty. The menu is used but not owned
 * here, so it has to outlive the icon.
 */
#include "widgets/tray_icon.h"

#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

#include <algorithm>

QImage TrayProgressImage(int index, int size) {
    index = std::clamp(index, 0, 10);
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal pen = size / 8.0;
    // The stroke is centred on this rectangle: at size 32 the pen is 4 wide and the ring runs from
    // 3 to 29, so the paint spans 1 to 31 and is not cut off.
    const QRectF ring(pen / 2 + 1, pen / 2 + 1, size - pen - 2, size - pen - 2);
    // A ring that fills clockwise from the top, a tenth per image; a finished
    // run shows a full green ring.
    p.setPen(QPen(QColor(70, 70, 70, 160), pen));
    p.drawEllipse(ring);
    const QColor done = index == 10 ? QColor(60, 170, 80) : QColor(40, 120, 220);
    p.setPen(QPen(done, pen, Qt::SolidLine, Qt::FlatCap));
    // Qt counts sixteenths of a degree, anticlockwise from three o'clock: 90 * 16 is the top and a
    // negative span runs clockwise. Index 3 covers 108 degrees.
    if (index > 0) p.drawArc(ring, 90 * 16, -index * 36 * 16);
    // A play mark in the middle.
    p.setPen(Qt::NoPen);
    p.setBrush(done);
    const qreal c = size / 2.0, r = size / 5.0;
    const QPointF play[3] = {{c - r * 0.6, c - r}, {c - r * 0.6, c + r}, {c + r, c}};
    p.drawPolygon(play, 3);
    return image;
}

QtTrayIcon::QtTrayIcon(QMenu* menu, QObject* parent) : QObject(parent), icon_(new QSystemTrayIcon(this)), menu_(menu) {
    icon_->setObjectName(QStringLiteral("TrayIcon1"));
    icon_->setIcon(QIcon(QPixmap::fromImage(TrayProgressImage(0))));
    icon_->setContextMenu(menu);
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick) {
            if (onDoubleClick) onDoubleClick();
        } else if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::MiddleClick) {
            if (onClick) onClick();
            if (menu_) menu_->popup(QCursor::pos());
        }
    });
}

bool QtTrayIcon::available() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

void QtTrayIcon::setVisible(bool visible) { icon_->setVisible(visible); }

bool QtTrayIcon::visible() const { return icon_->isVisible(); }

void QtTrayIcon::setImage(int index) {
    index = std::clamp(index, 0, 10);
    // image_ starts at 0, matching the picture set in the constructor, so skipping an equal index
    // leaves no stale icon.
    if (index == image_) return;
    image_ = index;
    icon_->setIcon(QIcon(QPixmap::fromImage(TrayProgressImage(index))));
}

void QtTrayIcon::setHint(const QString& hint) {
    icon_->setToolTip(QString(hint).replace(QLatin1Char('\r'), QLatin1Char('\n')));
}

// Undoes the swap made in setHint, so callers get their "\r" line breaks back.
QString QtTrayIcon::hint() const { return QString(icon_->toolTip()).replace(QLatin1Char('\n'), QLatin1Char('\r')); }
