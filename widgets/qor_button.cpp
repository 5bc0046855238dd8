/*
 * Turns mouse, key and focus events into signals and into the picture the button shows. Enter and
 * leave start fadeTimer_, whose ticks move weight_ by step_ until fadeStep stops the timer and
 * settles on an end frame; currentImage mixes the two frames in the meantime, and paintEvent draws
 * its result. While pressed_ is set, enter and leave change no frame, and the release picks one
 * from the pointer's position.
 */
#include "widgets/qor_button.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

TQorButton::TQorButton(QWidget* parent) : QWidget(parent) {
    fadeTimer_.setInterval(10);
    connect(&fadeTimer_, &QTimer::timeout, this, &TQorButton::fadeStep);
    // Without tracking, Qt sends move events only while a mouse button is held, and mouseMove
    // would stay silent during plain hovering.
    setMouseTracking(true);
    // Reached with Tab like any button.
    setFocusPolicy(Qt::StrongFocus);
}

void TQorButton::setPicture(const QImage& strip) {
    picture_ = strip.convertToFormat(QImage::Format_ARGB32);
    // Frames in the picture's own pixels; the button in device-independent
    // ones (a picture drawn for a scaled screen has a pixel ratio above 1).
    int frameWidth = picture_.width() / 4;
    // A 400 by 50 strip with pixel ratio 2 gives frames of 100 by 50 pixels and a 50 by 25 button.
    // Up to three leftover columns on the right are dropped.
    for (int i = 0; i < 4; ++i) frames_[i] = picture_.copy(i * frameWidth, 0, frameWidth, picture_.height());
    setFixedSize(frames_[0].deviceIndependentSize().toSize());
    ani_ = true;
    update();
}

void TQorButton::setAni(bool on) {
    ani_ = on;
    if (!on && fadeTimer_.isActive()) {
        fadeTimer_.stop();
        // frame_ still holds the frame from before the fade, so the direction in step_ decides
        // where to land.
        showFrame(step_ > 0 ? frHover : frNormal);
    }
}

const TQorButton::BlendTable& TQorButton::blendTable() {
    static const BlendTable table = [] {
        BlendTable t{};
        for (int i = 0; i < 256; ++i)
            for (int j = -255; j <= 255; ++j) t[i][j + 255] = static_cast<int16_t>((i * j) >> 8);
        return t;
    }();
    return table;
}

QImage TQorButton::blend(const QImage& from, const QImage& to, int weight) {
    if (from.isNull() || from.size() != to.size()) return from;
    weight = std::clamp(weight, 0, 255);
    const auto& row = blendTable()[weight];
    QImage a = from.convertToFormat(QImage::Format_ARGB32);
    QImage b = to.convertToFormat(QImage::Format_ARGB32);
    QImage out(a.size(), QImage::Format_ARGB32);
    out.setDevicePixelRatio(a.devicePixelRatio());
    const qsizetype bytes = qsizetype(a.width()) * 4;
    for (int y = 0; y < a.height(); ++y) {
        const uchar* pa = a.constScanLine(y);
        const uchar* pb = b.constScanLine(y);
        uchar* po = out.scanLine(y);
        // All four bytes of a pixel, alpha included, are blended alike; + 255 shifts a difference
        // of -255..255 to the index 0..510. From 100 to 200, weight 128 adds 128 * 100 >> 8 = 50
        // and gives 150. Weight 255 gives only 199, which is why fadeStep ends on the real frame.
        for (qsizetype x = 0; x < bytes; ++x) po[x] = static_cast<uchar>(pa[x] + row[pb[x] - pa[x] + 255]);
    }
    return out;
}

QImage TQorButton::currentImage() const {
    if (!isEnabled()) return frames_[frDisabled];
    if (fadeTimer_.isActive()) return blend(frames_[frNormal], frames_[frHover], weight_);
    return frames_[frame_];
}

void TQorButton::showFrame(Frame frame) {
    frame_ = frame;
    update();
}

void TQorButton::fadeStep() {
    weight_ += step_;
    // A fade in from 0 reaches 250 on the 25th tick and ends on the 26th, about 260 ms in all.
    if (weight_ > 255) {
        weight_ = 255;
        fadeTimer_.stop();
        showFrame(frHover);
    } else if (weight_ < 0) {
        weight_ = 0;
        fadeTimer_.stop();
        showFrame(frNormal);
    } else {
        update();
    }
}

QSize TQorButton::sizeHint() const {
    return frames_[0].isNull() ? QSize(24, 24) : frames_[0].deviceIndependentSize().toSize();
}

void TQorButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QImage image = currentImage();
    if (!image.isNull()) painter.drawImage(0, 0, image);
    if (hasFocus()) {
        // The keyboard's place: a dotted frame inside the picture.
        QPen pen(palette().color(QPalette::Highlight), 1, Qt::DotLine);
        painter.setPen(pen);
        // drawRect reaches one pixel past the given width and height: on a 24 by 24 button the
        // line covers pixels 1 to 22, one pixel inside each edge.
        painter.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}

void TQorButton::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // A held key clicks once: its repeats go to the base class, like other keys.
    if (isEnabled() && !event->isAutoRepeat() &&
        (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        emit clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TQorButton::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void TQorButton::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

bool TQorButton::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && !showHint_) return true;
    return QWidget::event(event);
}

void TQorButton::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    if (!isEnabled()) return;
    emit mouseEnter();
    if (pressed_) return;
    if (ani_) {
        // A running fade keeps its weight, so entering again halfway turns it around without a
        // jump.
        if (!fadeTimer_.isActive()) weight_ = frame_ == frHover ? 255 : 0;
        step_ = 10;
        fadeTimer_.start();
        update();
    } else {
        showFrame(frHover);
    }
}

void TQorButton::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (!isEnabled()) return;
    emit mouseLeave();
    if (pressed_) return;
    if (ani_) {
        if (!fadeTimer_.isActive()) weight_ = frame_ == frNormal ? 0 : 255;
        step_ = -10;
        fadeTimer_.start();
        update();
    } else {
        showFrame(frNormal);
    }
}

void TQorButton::mousePressEvent(QMouseEvent* event) {
    if (!isEnabled() || event->button() != Qt::LeftButton) return;
    pressed_ = true;
    fadeTimer_.stop();
    weight_ = 255;
    showFrame(frPressed);
    emit mouseDown();
}

void TQorButton::mouseReleaseEvent(QMouseEvent* event) {
    if (!isEnabled() || event->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    // Releasing outside cancels the click: mouseUp still goes out, clicked does not.
    bool inside = rect().contains(event->position().toPoint());
    showFrame(inside ? frHover : frNormal);
    weight_ = inside ? 255 : 0;
    emit mouseUp();
    if (inside) emit clicked();
}

void TQorButton::mouseMoveEvent(QMouseEvent* event) {
    if (!isEnabled()) return;
    emit mouseMove(event->position().toPoint());
}

void TQorButton::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        // A button that is disabled forgets any press or fade in progress.
        fadeTimer_.stop();
        pressed_ = false;
        weight_ = 0;
        frame_ = frNormal;
        update();
    }
}
