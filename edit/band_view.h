// A picture view with a rubber band: the picture scaled to fit and centred
// on black, drawn nearest-neighbour, and (when enabled) a selection
// rectangle the user moves by dragging inside it and resizes by dragging its
// edges or corners. Used by the effects dialog; reusable by any dialog that
// selects a part of a picture.
//
// Coordinates are the view's pixels. The band is kept inside the view and
// is at least one pixel wide and high.
#pragma once

#include "engine/ff_bitmap.h"

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QWidget>

// Where a picture of pictureWidth x pictureHeight appears in a view of
// viewWidth x viewHeight when scaled to fit and centred (empty for an empty picture).
QRect FitPictureRect(int pictureWidth, int pictureHeight, int viewWidth, int viewHeight);

class TBandView : public QWidget {
    Q_OBJECT
public:
    explicit TBandView(QWidget* parent = nullptr);

    // The picture (an upright copy is kept).
    void setPicture(const QImage& picture);
    void setPicture(const TBitmap& bitmap);
    const QImage& picture() const { return picture_; }
    // The displayed rectangle of the picture in the view.
    QRect pictureRect() const;

    // The rubber band.
    void setBandEnabled(bool enabled);
    bool bandEnabled() const { return bandEnabled_; }
    QRectF band() const { return band_; }
    // Sets the band (limited to the view); emits bandChanged when it moved.
    void setBand(const QRectF& band);

signals:
    // The user moved or resized the band (also setBand).
    void bandChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Which parts of the band a drag changes.
    enum Grip : int { None = 0, Left = 1, Top = 2, Right = 4, Bottom = 8, Move = 16 };
    int gripAt(const QPointF& point) const;
    void updateCursor(int grip);
    QRectF limited(QRectF band) const;

    QImage picture_;
    bool bandEnabled_ = false;
    QRectF band_;
    int dragGrip_ = None;
    QPointF dragStart_;
    QRectF dragBand_;
};
