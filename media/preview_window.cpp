/*
 * Shows the latest picture in a window of the picture's size that the mouse can drag. Show stores
 * the picture and schedules the paint, and closeEvent calls OnClosed only when the close did not
 * come from Close().
 */
#include "media/preview_window.h"

#include "media/bitmap_image.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

TPreviewer::TPreviewer(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setObjectName("Previewer");
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPreviewer::Show(const TBitmap& bitmap, const std::string& title) {
    picture_ = BitmapToImage(bitmap);
    setWindowTitle(QString::fromStdString(title));
    // Resizing comes before placing, because the centring below uses the window's new width and
    // height.
    if (!picture_.isNull() && size() != picture_.size()) setFixedSize(picture_.size());
    if (!placed_) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect area = screen->availableGeometry();
            move(area.center() - QPoint(width() / 2, height() / 2));
        }
        placed_ = true;
    }
    if (!isVisible()) show();
    update();
}

void TPreviewer::Close() {
    // close() delivers closeEvent before it returns, so the flag needs to cover just this call.
    closingByEngine_ = true;
    close();
    closingByEngine_ = false;
}

void TPreviewer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (picture_.isNull())
        painter.fillRect(rect(), Qt::black);
    else
        painter.drawImage(rect(), picture_);
}

void TPreviewer::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragging_ = true;
    // move() positions the frame, not the client area, so the offset is taken from the frame's
    // corner: a press at (510, 320) on a frame at (500, 300) keeps (10, 20) for the whole drag.
    dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void TPreviewer::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) move(event->globalPosition().toPoint() - dragOffset_);
}

void TPreviewer::mouseReleaseEvent(QMouseEvent*) { dragging_ = false; }

void TPreviewer::closeEvent(QCloseEvent* event) {
    event->accept();
    if (!closingByEngine_ && OnClosed) OnClosed();
}

void InstallPreviewWindowFactory() {
    SetPreviewWindowFactory([] { return std::make_unique<TPreviewer>(); });
}
