/*
 * Takes frames from the player's thread and paints them on the widget's own thread. Present swaps
 * a frame in under mutex_ and queues a repaint, which draws the frame held at that moment, so of
 * several frames arriving between two paints only the last is seen. Resize and show events go the
 * other way, to the listener, under listenerMutex_.
 */
#include "media/player_display.h"

#include <QPainter>
#include <QResizeEvent>

TPlayerDisplay::TPlayerDisplay(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PlayerDisplay"));
    // paintFrame fills its whole area before drawing, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    width_ = width();
    height_ = height();
}

TPlayerDisplay::~TPlayerDisplay() = default;

void TPlayerDisplay::ClientSize(int& width, int& height) const {
    width = width_;
    height = height_;
}

void TPlayerDisplay::Present(TDisplayFrame& frame) {
    {
        std::lock_guard lock(mutex_);
        std::swap(frame_, frame); // the caller reuses the previous buffer
        hasFrame_ = true;
    }
    ++presented_;
    // update() must run on the widget's thread; with `this` as context, the queued call is dropped
    // if the widget is destroyed first.
    QMetaObject::invokeMethod(
        this, [this] { update(); }, Qt::QueuedConnection);
}

void TPlayerDisplay::Clear() {
    {
        std::lock_guard lock(mutex_);
        hasFrame_ = false;
    }
    QMetaObject::invokeMethod(
        this, [this] { update(); }, Qt::QueuedConnection);
}

void TPlayerDisplay::SetListener(TListener* listener) {
    // Waits for a running callback, so after SetListener(nullptr) returns the old listener is no
    // longer in use. A callback must not call this itself, since the mutex is not recursive.
    std::lock_guard lock(listenerMutex_);
    listener_ = listener;
}

void TPlayerDisplay::paintFrame(QPainter& painter, const QRect& area) const {
    painter.fillRect(area, Qt::black);
    std::lock_guard lock(mutex_);
    if (!hasFrame_ || frame_.SurfaceWidth <= 0 || frame_.SurfaceHeight <= 0 || frame_.Width <= 0 || frame_.Height <= 0)
        return;
    // The image wraps frame_.Pixels without copying, so the lock has to last until drawing ends.
    const QImage view(frame_.Pixels.data(), frame_.Width, frame_.Height, frame_.Stride, QImage::Format_RGB32);
    // The layout was made for the area's size at that time; a widget that
    // has been resized since scales it until the next picture arrives.
    const double sx = static_cast<double>(area.width()) / frame_.SurfaceWidth;
    const double sy = static_cast<double>(area.height()) / frame_.SurfaceHeight;
    // A frame laid out for 640 pixels and painted 1280 wide has sx 2: X 80 and Width 480 become
    // 160 and 960.
    const QRectF target(area.x() + frame_.X * sx, area.y() + frame_.Y * sy, frame_.Width * sx, frame_.Height * sy);
    if (target.size() == QSizeF(view.size()))
        painter.drawImage(target.topLeft(), view);
    else
        painter.drawImage(target, view);
}

QImage TPlayerDisplay::Picture() const {
    QImage image(std::max(width(), 1), std::max(height(), 1), QImage::Format_RGB32);
    QPainter painter(&image);
    paintFrame(painter, image.rect());
    return image;
}

void TPlayerDisplay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintFrame(painter, rect());
}

void TPlayerDisplay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    width_ = event->size().width();
    height_ = event->size().height();
    std::lock_guard lock(listenerMutex_);
    if (listener_) listener_->SurfaceResized(width_, height_);
}

void TPlayerDisplay::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    std::lock_guard lock(listenerMutex_);
    if (listener_) listener_->SurfaceExposed();
}
