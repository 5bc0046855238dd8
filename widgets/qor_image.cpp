/*
 * Shows a picture as a label's pixmap and turns mouse events into signals, after QLabel has
 * handled each event itself.
 */
#include "widgets/qor_image.h"

#include <QEnterEvent>
#include <QMouseEvent>

TQorImage::TQorImage(QWidget* parent) : QLabel(parent) {}

void TQorImage::setPicture(const QImage& image) { setPixmap(QPixmap::fromImage(image)); }

void TQorImage::enterEvent(QEnterEvent* event) {
    QLabel::enterEvent(event);
    emit mouseEnter();
}

void TQorImage::leaveEvent(QEvent* event) {
    QLabel::leaveEvent(event);
    emit mouseLeave();
}

void TQorImage::mousePressEvent(QMouseEvent* event) {
    QLabel::mousePressEvent(event);
    // Sent for whichever button was pressed; mousePressed follows with the button named, so a slot
    // connected to both runs twice per press.
    emit mouseDown(event->position().toPoint());
    emit mousePressed(event->button(), event->position().toPoint());
}

void TQorImage::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    emit mouseUp(event->position().toPoint());
    emit mouseReleased(event->button(), event->position().toPoint());
}
