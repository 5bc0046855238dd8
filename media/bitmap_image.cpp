#include "media/bitmap_image.h"

#include <QPainter>
#include <QTransform>

namespace {
const QList<QRgb>& palette8() {
    static const QList<QRgb> table = [] {
        QList<QRgb> colors(256);
        for (int i = 0; i < 256; ++i) colors[i] = Bitmap8PaletteColor(i);
        return colors;
    }();
    return table;
}

QImage::Format imageFormat(int bitsPixel) {
    switch (bitsPixel) {
        case 8:
            return QImage::Format_Indexed8;
        case 15:
            return QImage::Format_RGB555; // blue in the low five bits, as the bitmap
        case 16:
            return QImage::Format_RGB16;
        case 32:
            return QImage::Format_RGB32; // B, G, R, X bytes
        default:
            return QImage::Format_BGR888;
    }
}
} // namespace

QImage BitmapView(const TBitmap& bitmap) {
    if (bitmap.Empty()) return {};
    QImage view(bitmap.Bits(), bitmap.Width(), bitmap.Height(), bitmap.BytesPerLine(), imageFormat(bitmap.BitsPixel()));
    if (bitmap.BitsPixel() == 8) view.setColorTable(palette8());
    return view;
}

QImage BitmapToImage(const TBitmap& bitmap) { return BitmapView(bitmap).mirrored(false, true); }

void PaintBitmap(QPainter& painter, const QRectF& target, const TBitmap& bitmap) {
    QImage view = BitmapView(bitmap);
    if (view.isNull()) return;
    painter.save();
    // Mirror about the target's horizontal centre line: the stored bottom row
    // lands at the bottom of the target.
    painter.setTransform(QTransform(1, 0, 0, -1, 0, target.top() + target.bottom()), true);
    painter.drawImage(target, view);
    painter.restore();
}
