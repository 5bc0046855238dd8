// The frame bitmap as Qt images, for painting in windows.
#pragma once

#include "engine/ff_bitmap.h"

#include <QImage>
#include <QRectF>

class QPainter;

// A view that shares the bitmap's memory (no copy). Its rows are in stored
// order, so it is upside down; it is valid while the bitmap keeps its size and
// layout. Null for an empty bitmap.
QImage BitmapView(const TBitmap& bitmap);
// An upright copy that owns its pixels (for saving or keeping).
QImage BitmapToImage(const TBitmap& bitmap);
// Draws the bitmap upright into the target rectangle straight from the shared
// view, without copying the pixels.
void PaintBitmap(QPainter& painter, const QRectF& target, const TBitmap& bitmap);
