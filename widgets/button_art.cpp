/*
 * Paints the button strips and pictures with QPainter, with no image files involved.
 * makeButtonStrip asks lookFor for the colours of a frame, draws the box, and places the glyph
 * with drawGlyph, next to a caption if there is one. drawGlyph scales its shapes from the box it
 * is given, so strips and single pictures share the same glyphs. The functions keep no state
 * between calls. Coordinates are logical: blankPicture sets the pixel ratio on the image before a
 * painter opens on it.
 */
#include "widgets/button_art.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

// The colours of one button frame: the two ends of the vertical gradient, the outline, and the ink
// shared by glyph and caption.
struct FrameLook {
    QColor top, bottom, border, ink;
    int offset; // pressed glyphs move down-right by one pixel
};

// Frames 0, 1 and 2 are normal, hover and pressed; any other number gets the disabled look. The
// pressed gradients run from darker at the top to lighter at the bottom, the reverse of normal and
// hover, which makes the button look sunken.
FrameLook lookFor(int frame, bool accent) {
    if (accent) {
        switch (frame) {
            case 0:
                return {QColor(0x4a, 0x96, 0xf0), QColor(0x1f, 0x6a, 0xd0), QColor(0x1a, 0x5b, 0xb5), Qt::white, 0};
            case 1:
                return {QColor(0x6c, 0xad, 0xf7), QColor(0x31, 0x80, 0xe6), QColor(0x1f, 0x67, 0xc6), Qt::white, 0};
            case 2:
                return {QColor(0x1d, 0x62, 0xc2), QColor(0x2f, 0x7c, 0xdd), QColor(0x16, 0x4f, 0x9e), Qt::white, 1};
            default:
                return {QColor(0xd9, 0xdd, 0xe3), QColor(0xc9, 0xce, 0xd6), QColor(0xbc, 0xc2, 0xcb),
                        QColor(0xf4, 0xf5, 0xf7), 0};
        }
    }
    switch (frame) {
        case 0:
            return {QColor(0xfd, 0xfd, 0xfe), QColor(0xe6, 0xe9, 0xee), QColor(0xb5, 0xbd, 0xc8),
                    QColor(0x3b, 0x4a, 0x5d), 0};
        case 1:
            return {QColor(0xf1, 0xf7, 0xff), QColor(0xd6, 0xe6, 0xfa), QColor(0x5b, 0x8f, 0xd6),
                    QColor(0x1d, 0x5f, 0xb8), 0};
        case 2:
            return {QColor(0xc8, 0xdb, 0xf4), QColor(0xe0, 0xeb, 0xf9), QColor(0x3f, 0x74, 0xbf),
                    QColor(0x17, 0x4e, 0x98), 1};
        default:
            // Equal top and bottom colours make the disabled plain button flat.
            return {QColor(0xf3, 0xf4, 0xf5), QColor(0xf3, 0xf4, 0xf5), QColor(0xd6, 0xd9, 0xdd),
                    QColor(0xb6, 0xbb, 0xc2), 0};
    }
}

// Draws a glyph centred in a square box.
void drawGlyph(QPainter& p, Glyph glyph, const QRectF& box, const QColor& ink) {
    // The pen, brush and render hint set below are undone by the restore at the end, so the
    // caller's painter state survives.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The shorter side sets the scale, so a wide box does not stretch the glyph.
    const qreal s = std::min(box.width(), box.height());
    const QPointF c = box.center();
    // The stroke grows with the box but stays at least 1.5 wide: a box of 18 gives 2, while one
    // below 13.5 gets the minimum.
    QPen pen(ink, std::max<qreal>(1.5, s / 9.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Half the glyph's basic extent, and the unit for the shapes below; a box of 18 gives 5.76, so
    // a plus sign is about 11.5 across before its round caps.
    const qreal h = s * 0.32;
    switch (glyph) {
        case Glyph::None:
            break;
        case Glyph::Add:
            p.drawLine(QPointF(c.x() - h, c.y()), QPointF(c.x() + h, c.y()));
            p.drawLine(QPointF(c.x(), c.y() - h), QPointF(c.x(), c.y() + h));
            break;
        case Glyph::Remove:
            p.drawLine(QPointF(c.x() - h, c.y()), QPointF(c.x() + h, c.y()));
            break;
        case Glyph::Play:
        case Glyph::Convert: {
            QPainterPath path;
            // The left edge lies at 0.7 h and the tip at 1 h from the centre, since a triangle
            // centred by its bounds would look shifted to the left.
            path.moveTo(c.x() - h * 0.7, c.y() - h);
            path.lineTo(c.x() + h, c.y());
            path.lineTo(c.x() - h * 0.7, c.y() + h);
            path.closeSubpath();
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            p.drawPath(path);
            break;
        }
        case Glyph::Pause:
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            // The bars cover 0.25 h to 0.85 h on either side of the centre, which leaves a gap of
            // 0.5 h between them.
            p.drawRoundedRect(QRectF(c.x() - h * 0.85, c.y() - h, h * 0.6, 2 * h), 1, 1);
            p.drawRoundedRect(QRectF(c.x() + h * 0.25, c.y() - h, h * 0.6, 2 * h), 1, 1);
            break;
        case Glyph::Stop:
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            p.drawRoundedRect(QRectF(c.x() - h * 0.85, c.y() - h * 0.85, h * 1.7, h * 1.7), 1.5, 1.5);
            break;
        case Glyph::Snapshot: {
            QRectF body(c.x() - h * 1.2, c.y() - h * 0.7, h * 2.4, h * 1.65);
            p.drawRoundedRect(body, 2, 2);
            p.drawEllipse(QPointF(c.x(), c.y() + h * 0.12), h * 0.45, h * 0.45);
            // Three strokes form the viewfinder bump; they start and end on the body's top edge,
            // which serves as its base.
            p.drawLine(QPointF(c.x() - h * 0.4, body.top()), QPointF(c.x() - h * 0.2, body.top() - h * 0.3));
            p.drawLine(QPointF(c.x() - h * 0.2, body.top() - h * 0.3), QPointF(c.x() + h * 0.35, body.top() - h * 0.3));
            p.drawLine(QPointF(c.x() + h * 0.35, body.top() - h * 0.3), QPointF(c.x() + h * 0.55, body.top()));
            break;
        }
        case Glyph::OpenFolder:
        case Glyph::Browse: {
            QPainterPath path;
            const qreal l = c.x() - h * 1.2, r = c.x() + h * 1.2, t = c.y() - h * 0.9, b = c.y() + h * 0.9;
            path.moveTo(l, b);
            path.lineTo(l, t);
            path.lineTo(l + h * 0.8, t);
            // The slanted step from the tab down to the folder's top edge.
            path.lineTo(l + h * 1.05, t + h * 0.3);
            path.lineTo(r, t + h * 0.3);
            path.lineTo(r, b);
            path.closeSubpath();
            p.drawPath(path);
            if (glyph == Glyph::Browse) {
                p.setPen(Qt::NoPen);
                p.setBrush(ink);
                for (int i = -1; i <= 1; ++i)
                    p.drawEllipse(QPointF(c.x() + i * h * 0.55, c.y() + h * 0.3), s / 18, s / 18);
            } else {
                p.drawLine(QPointF(l, t + h * 0.75), QPointF(r, t + h * 0.75));
            }
            break;
        }
        case Glyph::SoundOn:
        case Glyph::SoundOff: {
            QPainterPath path;
            path.moveTo(c.x() - h * 1.1, c.y() - h * 0.4);
            path.lineTo(c.x() - h * 0.5, c.y() - h * 0.4);
            path.lineTo(c.x() + h * 0.1, c.y() - h);
            path.lineTo(c.x() + h * 0.1, c.y() + h);
            path.lineTo(c.x() - h * 0.5, c.y() + h * 0.4);
            path.lineTo(c.x() - h * 1.1, c.y() + h * 0.4);
            path.closeSubpath();
            p.setBrush(ink);
            p.setPen(Qt::NoPen);
            p.drawPath(path);
            // The speaker was filled without an outline; the waves and the cross are strokes, so
            // they need the pen back and no fill.
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            if (glyph == Glyph::SoundOn) {
                // Qt counts arc angles in sixteenths of a degree from three o'clock, so each wave
                // spans -50 to +50 degrees and opens to the right.
                p.drawArc(QRectF(c.x() - h * 0.3, c.y() - h * 0.6, h * 1.0, h * 1.2), -50 * 16, 100 * 16);
                p.drawArc(QRectF(c.x() - h * 0.5, c.y() - h, h * 1.6, h * 2.0), -50 * 16, 100 * 16);
            } else {
                p.drawLine(QPointF(c.x() + h * 0.45, c.y() - h * 0.4), QPointF(c.x() + h * 1.15, c.y() + h * 0.4));
                p.drawLine(QPointF(c.x() + h * 0.45, c.y() + h * 0.4), QPointF(c.x() + h * 1.15, c.y() - h * 0.4));
            }
            break;
        }
    }
    p.restore();
}

// A transparent picture of `size` device-independent pixels at the pixel
// ratio of the sharpest screen.
QImage blankPicture(QSize size) {
    qreal ratio = 1;
    // Screens exist only under a QGuiApplication; without one the ratio stays 1.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        for (const QScreen* screen : QGuiApplication::screens()) ratio = std::max(ratio, screen->devicePixelRatio());
    // With a ratio of 1.5, a size of 100 by 30 becomes 150 by 45 real pixels, while painters still
    // see 100 by 30.
    QImage image(size * ratio, QImage::Format_ARGB32);
    image.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels, so it must be cleared before anything is drawn.
    image.fill(Qt::transparent);
    return image;
}

QFont captionFont(QSize frameSize, bool accent) {
    QFont font;
    // Accent text follows the button's height: 60 gives 15 pixels, and anything up to 51 stays at
    // 12.
    font.setPixelSize(accent ? std::max(12, frameSize.height() / 4) : 12);
    font.setBold(accent);
    return font;
}

// Used both for measuring and for drawing a captioned frame, so the reserved room and the painted
// glyph agree. Without a glyph the size is 0, which also drops the gap.
qreal glyphSizeFor(Glyph glyph, qreal contentHeight, bool accent) {
    return glyph == Glyph::None ? 0 : std::min<qreal>(contentHeight, accent ? 26 : 18);
}

} // namespace

QImage makeButtonStrip(Glyph glyph, QSize frameSize, const QString& caption, bool accent) {
    if (!caption.isEmpty()) {
        // The glyph, the gap and the caption between the frame's insets of 4 and a margin of 4 each side.
        const qreal glyph_ = glyphSizeFor(glyph, frameSize.height() - 7, accent);
        // A plain frame 30 high has a glyph of 18, so a caption 70.2 wide needs 16 + 18 + 6 + 70.2
        // + 4 = 114.2, rounded up to 115. The height minus 7 above must match the content height
        // below: 1 for the cell and 3 at top and bottom.
        const qreal needed = 16 + glyph_ + (glyph_ > 0 ? 6 : 0) +
                             QFontMetricsF(captionFont(frameSize, accent)).horizontalAdvance(caption) + 4;
        // The width can grow but never shrink, so callers must take the real frame width from the
        // strip, as a quarter of its logical width.
        frameSize.setWidth(std::max(frameSize.width(), static_cast<int>(std::ceil(needed))));
    }
    QImage strip = blankPicture(QSize(frameSize.width() * 4, frameSize.height()));
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    for (int frame = 0; frame < 4; ++frame) {
        const FrameLook look = lookFor(frame, accent);
        // The half-pixel inset puts the one-pixel border on pixel centres at ratio 1, where it
        // stays crisp, and keeps it inside its own frame.
        const QRectF cell(frame * frameSize.width() + 0.5, 0.5, frameSize.width() - 1.0, frameSize.height() - 1.0);
        QLinearGradient fill(cell.topLeft(), cell.bottomLeft());
        fill.setColorAt(0, look.top);
        fill.setColorAt(1, look.bottom);
        p.setPen(QPen(look.border, 1));
        p.setBrush(fill);
        // Frames lower than 20 get smaller corners: a height of 12 gives a radius of 3.
        const qreal radius = std::min<qreal>(5.0, frameSize.height() / 4.0);
        p.drawRoundedRect(cell, radius, radius);

        // The offset is added to all four edges, so the pressed content moves without changing
        // size.
        QRectF content = cell.adjusted(4 + look.offset, 3 + look.offset, -4 + look.offset, -3 + look.offset);
        if (caption.isEmpty()) {
            // Without a caption the glyph uses the whole content box, free of the 18 or 26 limit.
            drawGlyph(p, glyph, content, look.ink);
            continue;
        }
        const QFont font = captionFont(frameSize, accent);
        p.setFont(font);
        const qreal glyphSize = glyphSizeFor(glyph, content.height(), accent);
        const qreal textWidth = QFontMetricsF(font).horizontalAdvance(caption);
        const qreal gap = glyphSize > 0 ? 6 : 0;
        // Glyph, gap and caption are centred as one block; in the 115 wide example above it takes
        // 94.2 of the 106 available.
        qreal left = content.center().x() - (glyphSize + gap + textWidth) / 2;
        if (glyphSize > 0)
            drawGlyph(p, glyph, QRectF(left, content.center().y() - glyphSize / 2, glyphSize, glyphSize), look.ink);
        p.setPen(look.ink);
        p.drawText(QRectF(left + glyphSize + gap, content.top(), textWidth + 2, content.height()),
                   Qt::AlignVCenter | Qt::AlignLeft, caption);
    }
    return strip;
}

QImage makeGlyphImage(Glyph glyph, QSize size, QColor color) {
    QImage image = blankPicture(size);
    QPainter p(&image);
    drawGlyph(p, glyph, QRectF(QPointF(0, 0), QSizeF(size)), color);
    return image;
}

// Here `size` is the exact pixel size; the screens' ratio is not applied.
QImage makeProfileBarImage(QSize size) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, size.height());
    fill.setColorAt(0, QColor(0xff, 0xff, 0xff));
    fill.setColorAt(1, QColor(0xea, 0xee, 0xf3));
    p.setPen(QPen(QColor(0xb5, 0xbd, 0xc8), 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1.0, size.height() - 1.0), 3, 3);
    // Drop-down arrow at the right end.
    const qreal cx = size.width() - 11.0, cy = size.height() / 2.0;
    QPainterPath arrow;
    arrow.moveTo(cx - 4, cy - 2);
    arrow.lineTo(cx + 4, cy - 2);
    arrow.lineTo(cx, cy + 3);
    arrow.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x3b, 0x4a, 0x5d));
    p.drawPath(arrow);
    return image;
}

QImage makeEmptyListImage(QSize size) {
    QImage image = blankPicture(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A film frame with a play mark, in the list's quiet grey-blue.
    const QColor ink(0xa9, 0xb6, 0xc6);
    // Fits a 4:3 area into the picture and takes 80 percent of its width: 400 by 240 gives 320,
    // then 256. Multiplying before dividing matters, because 4 / 3 alone is 1 in integers.
    const qreal w = std::min(size.width(), size.height() * 4 / 3) * 0.8;
    const qreal hgt = w * 0.62;
    QRectF film(size.width() / 2.0 - w / 2, size.height() / 2.0 - hgt / 2, w, hgt);
    p.setPen(QPen(ink, 3));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(film, 8, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    const qreal hole = w / 14;
    for (int i = 0; i < 6; ++i) {
        qreal x = film.left() + w * (0.1 + i * 0.16);
        p.drawRoundedRect(QRectF(x, film.top() + hole * 0.5, hole, hole * 0.8), 2, 2);
        // The 1.3 is the hole's height of 0.8 plus the margin of 0.5, so the lower row mirrors the
        // upper one.
        p.drawRoundedRect(QRectF(x, film.bottom() - hole * 1.3, hole, hole * 0.8), 2, 2);
    }
    QPainterPath play;
    const QPointF c = film.center();
    const qreal r = hgt * 0.2;
    play.moveTo(c.x() - r * 0.7, c.y() - r);
    play.lineTo(c.x() + r, c.y());
    play.lineTo(c.x() - r * 0.7, c.y() + r);
    play.closeSubpath();
    p.drawPath(play);
    return image;
}
