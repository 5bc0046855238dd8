/*
 * Shows a fitted picture and lets the mouse move or resize a band over it, both in view pixels. A
 * press asks hitTest which edges it takes and stores them with the pointer position and a copy of
 * the band. Moves then work from that stored copy until the release clears the edges, and without
 * a drag they only set the cursor. Setters repaint but do not signal; bandResizing comes from
 * drags alone.
 */
#include "edit/crop_view.h"

#include "media/bitmap_image.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {
// How near (view pixels) an edge has to be to be taken by a press.
constexpr double Grip = 4.0;
// Handles drawn on the corners and the middles of the edges.
constexpr double HandleSize = 5.0;
// The band never gets narrower or lower than this (view pixels).
constexpr double MinBand = 4.0;
} // namespace

TCropView::TCropView(QWidget* parent) : QWidget(parent) {
    // Qt does not clear the background with this attribute, so paintEvent has to fill the whole
    // widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, moves arrive only while a button is held and the cursor would not change
    // on hovering.
    setMouseTracking(true);
}

void TCropView::setPicture(const TBitmap* picture) {
    picture_ = picture;
    update();
}

crop::TIntRect TCropView::bitmapRect() const {
    if (!picture_ || picture_->Empty()) return {};
    return crop::FitPicture(picture_->Width(), picture_->Height(), width(), height());
}

void TCropView::setBandEnabled(bool enabled) {
    bandEnabled_ = enabled;
    update();
}

// The band is stored as given; clamping to the picture happens in mouseMoveEvent.
void TCropView::setBand(const crop::TBandRect& band) {
    band_ = band;
    update();
}

int TCropView::hitTest(const QPointF& p) const {
    if (!bandEnabled_) return 0;
    const crop::TBandRect& b = band_;
    if (p.x() < b.Left - Grip || p.x() > b.Right + Grip || p.y() < b.Top - Grip || p.y() > b.Bottom + Grip) return 0;
    int edges = 0;
    // The left edge is tried first, so a narrow band never yields both sides: with Left 10 and
    // Right 14, a press at 13 is near both and takes the left. Top and bottom work alike, which
    // keeps EdgeAll for a press inside.
    if (std::abs(p.x() - b.Left) <= Grip)
        edges |= EdgeLeft;
    else if (std::abs(p.x() - b.Right) <= Grip)
        edges |= EdgeRight;
    if (std::abs(p.y() - b.Top) <= Grip)
        edges |= EdgeTop;
    else if (std::abs(p.y() - b.Bottom) <= Grip)
        edges |= EdgeBottom;
    if (edges) return edges;
    const bool inside = p.x() > b.Left && p.x() < b.Right && p.y() > b.Top && p.y() < b.Bottom;
    return inside ? EdgeAll : 0;
}

void TCropView::updateCursor(int edges) {
    switch (edges) {
        case EdgeLeft | EdgeTop:
        case EdgeRight | EdgeBottom:
            setCursor(Qt::SizeFDiagCursor);
            break;
        case EdgeRight | EdgeTop:
        case EdgeLeft | EdgeBottom:
            setCursor(Qt::SizeBDiagCursor);
            break;
        case EdgeLeft:
        case EdgeRight:
            setCursor(Qt::SizeHorCursor);
            break;
        case EdgeTop:
        case EdgeBottom:
            setCursor(Qt::SizeVerCursor);
            break;
        case EdgeAll:
            setCursor(Qt::SizeAllCursor);
            break;
        default:
            unsetCursor();
            break;
    }
}

void TCropView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    dragEdges_ = hitTest(event->position());
    dragStart_ = event->position();
    dragBand_ = band_;
}

void TCropView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragEdges_) {
        updateCursor(hitTest(event->position()));
        return;
    }
    // The band stays on the picture (the whole view when there is none).
    const crop::TIntRect r = bitmapRect();
    const double minX = r.Width() > 0 ? r.Left : 0, maxX = r.Width() > 0 ? r.Right : width();
    const double minY = r.Height() > 0 ? r.Top : 0, maxY = r.Height() > 0 ? r.Bottom : height();
    // The offset is counted from the press, not from the last move, so a pointer that overshoots
    // picks the edge up again where it left it. With Left 50, a limit of 10 and a press at 50,
    // pointer -30 gives 10 and pointer 20 gives 20.
    const double dx = event->position().x() - dragStart_.x();
    const double dy = event->position().y() - dragStart_.y();
    crop::TBandRect b = dragBand_;
    if (dragEdges_ == EdgeAll) {
        const double w = b.Right - b.Left, h = b.Bottom - b.Top;
        // The size stays fixed and only the corner is clamped: a band 100 wide on a picture from
        // 20 to 260 has Left between 20 and 160. The inner max keeps the upper limit from falling
        // below the lower one, which std::clamp does not allow.
        b.Left = std::clamp(b.Left + dx, minX, std::max(minX, maxX - w));
        b.Top = std::clamp(b.Top + dy, minY, std::max(minY, maxY - h));
        b.Right = b.Left + w;
        b.Bottom = b.Top + h;
    } else {
        // A dragged edge stops MinBand short of the opposite one: with Right at 100, Left goes no
        // further than 96.
        if (dragEdges_ & EdgeLeft) b.Left = std::clamp(b.Left + dx, minX, std::max(minX, b.Right - MinBand));
        if (dragEdges_ & EdgeRight) b.Right = std::clamp(b.Right + dx, std::min(maxX, b.Left + MinBand), maxX);
        if (dragEdges_ & EdgeTop) b.Top = std::clamp(b.Top + dy, minY, std::max(minY, b.Bottom - MinBand));
        if (dragEdges_ & EdgeBottom) b.Bottom = std::clamp(b.Bottom + dy, std::min(maxY, b.Top + MinBand), maxY);
    }
    // Pushing on against a limit changes nothing, so it neither repaints nor signals.
    if (b == band_) return;
    band_ = b;
    update();
    emit bandResizing();
}

void TCropView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) dragEdges_ = 0;
    QWidget::mouseReleaseEvent(event);
}

void TCropView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const crop::TIntRect r = bitmapRect();
    if (picture_ && r.Width() > 0 && r.Height() > 0)
        PaintBitmap(painter, QRectF(r.Left, r.Top, r.Width(), r.Height()), *picture_);
    if (!bandEnabled_) return;

    const QRectF band(band_.Left, band_.Top, band_.Right - band_.Left, band_.Bottom - band_.Top);
    // What is cut away is dimmed.
    QPainterPath outside;
    outside.addRect(QRectF(rect()));
    QPainterPath inside;
    inside.addRect(band.normalized());
    painter.fillPath(outside.subtracted(inside), QColor(0, 0, 0, 110));
    // A frame seen on light and dark pictures: black under white dashes.
    const QRectF frame = band.normalized().adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawRect(frame);
    QPen dashes(Qt::white, 1, Qt::DashLine);
    painter.setPen(dashes);
    painter.drawRect(frame);
    painter.setPen(QPen(Qt::black, 1));
    // The white brush is set only after both frames are drawn, or drawRect would fill the band and
    // hide the picture.
    painter.setBrush(Qt::white);
    const double xs[] = {frame.left(), frame.center().x(), frame.right()};
    const double ys[] = {frame.top(), frame.center().y(), frame.bottom()};
    // Three by three points without the centre give the eight handles.
    for (double x : xs)
        for (double y : ys)
            if (x != xs[1] || y != ys[1])
                painter.drawRect(QRectF(x - HandleSize / 2, y - HandleSize / 2, HandleSize, HandleSize));
}
