/*
 * Shows a picture scaled into a widget and lets the mouse move or resize a selection rectangle
 * over it. A press stores the grip, the start point and the starting band; later moves build a new
 * band from those three and hand it to setBand, which limits it, repaints and emits bandChanged.
 * While no drag runs, a move just picks the cursor for the grip under the mouse.
 */
#include "edit/band_view.h"

#include "media/bitmap_image.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr double GripSize = 5; // pixels around an edge that grab it

} // namespace

QRect FitPictureRect(int pictureWidth, int pictureHeight, int viewWidth, int viewHeight) {
    if (pictureWidth <= 0 || pictureHeight <= 0 || viewWidth <= 0 || viewHeight <= 0) return {};
    // The smaller ratio wins, so both sides fit. 720 x 576 in a 320 x 240 view: min(0.444, 0.417)
    // gives 300 x 240, placed at (10, 0).
    const double scale =
        std::min(static_cast<double>(viewWidth) / pictureWidth, static_cast<double>(viewHeight) / pictureHeight);
    // At least 1, so a very long, thin picture doesn't round away to an empty rectangle.
    const int width = std::clamp(static_cast<int>(std::lround(pictureWidth * scale)), 1, viewWidth);
    const int height = std::clamp(static_cast<int>(std::lround(pictureHeight * scale)), 1, viewHeight);
    return QRect((viewWidth - width) / 2, (viewHeight - height) / 2, width, height);
}

TBandView::TBandView(QWidget* parent) : QWidget(parent) {
    // Qt no longer clears the background, so paintEvent has to cover the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, moves arrive only while a button is down and the hover cursor would not
    // change.
    setMouseTracking(true);
}

void TBandView::setPicture(const QImage& picture) {
    picture_ = picture;
    update();
}

void TBandView::setPicture(const TBitmap& bitmap) { setPicture(BitmapToImage(bitmap)); }

QRect TBandView::pictureRect() const { return FitPictureRect(picture_.width(), picture_.height(), width(), height()); }

void TBandView::setBandEnabled(bool enabled) {
    bandEnabled_ = enabled;
    if (!enabled) updateCursor(None);
    update();
}

QRectF TBandView::limited(QRectF band) const {
    // Size is limited before position: in a view 320 wide, a band at 300 with width 50 keeps its
    // width and shifts to 270.
    band = band.normalized();
    const double w = std::clamp(band.width(), 1.0, static_cast<double>(std::max(width(), 1)));
    const double h = std::clamp(band.height(), 1.0, static_cast<double>(std::max(height(), 1)));
    const double left = std::clamp(band.left(), 0.0, std::max(0.0, width() - w));
    const double top = std::clamp(band.top(), 0.0, std::max(0.0, height() - h));
    return QRectF(left, top, w, h);
}

void TBandView::setBand(const QRectF& band) {
    const QRectF next = limited(band);
    // Setting the same band again emits nothing, so a bandChanged handler that writes the band
    // back doesn't loop.
    if (next == band_) return;
    band_ = next;
    update();
    emit bandChanged();
}

void TBandView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!picture_.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false); // nearest neighbour
        painter.drawImage(pictureRect(), picture_);
    }
    if (!bandEnabled_) return;
    // A one-pixel outline covers the pixel at its right and bottom coordinate; one less keeps it
    // inside the band.
    const QRectF band = band_.adjusted(0, 0, -1, -1);
    painter.setPen(QPen(Qt::white, 1, Qt::SolidLine));
    painter.drawRect(band);
    // Black dashes over the solid white line stay visible on dark and bright pictures alike.
    painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
    painter.drawRect(band);
    // Handles at the corners and the middles of the edges.
    painter.setPen(Qt::black);
    // Set after the outline is drawn; with a brush, the band's rectangle would be filled and hide
    // the picture.
    painter.setBrush(Qt::white);
    const QPointF handles[] = {band.topLeft(),
                               band.topRight(),
                               band.bottomLeft(),
                               band.bottomRight(),
                               {band.center().x(), band.top()},
                               {band.center().x(), band.bottom()},
                               {band.left(), band.center().y()},
                               {band.right(), band.center().y()}};
    for (const QPointF& h : handles) painter.drawRect(QRectF(h.x() - 2, h.y() - 2, 4, 4));
}

int TBandView::gripAt(const QPointF& p) const {
    if (!bandEnabled_) return None;
    const QRectF outer = band_.adjusted(-GripSize, -GripSize, GripSize, GripSize);
    // The edge tests below compare one axis each, so a point far above the band could otherwise
    // still match Left.
    if (!outer.contains(p)) return None;
    int grip = None;
    // Left and Top are tested first and win when a band is so small that both opposite edges are
    // in reach. Near the top left corner the result is Left | Top = 3.
    if (std::abs(p.x() - band_.left()) <= GripSize)
        grip |= Left;
    else if (std::abs(p.x() - band_.right()) <= GripSize)
        grip |= Right;
    if (std::abs(p.y() - band_.top()) <= GripSize)
        grip |= Top;
    else if (std::abs(p.y() - band_.bottom()) <= GripSize)
        grip |= Bottom;
    if (grip == None && band_.contains(p)) grip = Move;
    return grip;
}

void TBandView::updateCursor(int grip) {
    switch (grip) {
        case Left | Top:
        case Right | Bottom:
            setCursor(Qt::SizeFDiagCursor);
            break;
        case Right | Top:
        case Left | Bottom:
            setCursor(Qt::SizeBDiagCursor);
            break;
        case Left:
        case Right:
            setCursor(Qt::SizeHorCursor);
            break;
        case Top:
        case Bottom:
            setCursor(Qt::SizeVerCursor);
            break;
        case Move:
            setCursor(Qt::SizeAllCursor);
            break;
        default:
            unsetCursor();
            break;
    }
}

void TBandView::mousePressEvent(QMouseEvent* event) {
    // Pressing another button gives None, which also ends a drag in progress.
    dragGrip_ = event->button() == Qt::LeftButton ? gripAt(event->position()) : None;
    dragStart_ = event->position();
    dragBand_ = band_;
}

void TBandView::mouseMoveEvent(QMouseEvent* event) {
    if (dragGrip_ == None) {
        updateCursor(gripAt(event->position()));
        return;
    }
    const QPointF d = event->position() - dragStart_;
    // Starts from the band at the press, not the current one, so limits hit on the way add no
    // drift when the mouse comes back.
    QRectF band = dragBand_;
    if (dragGrip_ == Move) {
        band.translate(d);
        // Moving keeps the size: stop at the view's edges.
        band.moveLeft(std::clamp(band.left(), 0.0, std::max(0.0, width() - band.width())));
        band.moveTop(std::clamp(band.top(), 0.0, std::max(0.0, height() - band.height())));
    } else {
        // The dragged edge stops one pixel before the opposite one: with a band from 100 to 200,
        // moving Left by 150 gives 199, not 250, so the band can't flip over.
        if (dragGrip_ & Left) band.setLeft(std::clamp(dragBand_.left() + d.x(), 0.0, band.right() - 1));
        if (dragGrip_ & Right) band.setRight(std::clamp(dragBand_.right() + d.x(), band.left() + 1, 1.0 * width()));
        if (dragGrip_ & Top) band.setTop(std::clamp(dragBand_.top() + d.y(), 0.0, band.bottom() - 1));
        if (dragGrip_ & Bottom) band.setBottom(std::clamp(dragBand_.bottom() + d.y(), band.top() + 1, 1.0 * height()));
    }
    setBand(band);
}

void TBandView::mouseReleaseEvent(QMouseEvent*) { dragGrip_ = None; }
