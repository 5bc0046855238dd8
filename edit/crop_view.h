// An image view for the crop dialog: the picture scaled to fit and centred,
// nearest-neighbour, on black, optionally with a rubber band that the user
// moves (drag inside) and resizes (drag an edge or a corner handle). The band
// is kept in view pixels and never leaves the picture.
#pragma once

#include "effects/crop_geometry.h"
#include "engine/ff_bitmap.h"

#include <QWidget>

class TCropView : public QWidget {
    Q_OBJECT
public:
    explicit TCropView(QWidget* parent = nullptr);

    // The picture shown; not owned, it has to live while it is shown. Null
    // shows black only. Call update() after the picture's pixels changed.
    void setPicture(const TBitmap* picture);
    const TBitmap* picture() const { return picture_; }
    // Where the picture is drawn, in view pixels.
    crop::TIntRect bitmapRect() const;

    void setBandEnabled(bool enabled);
    bool bandEnabled() const { return bandEnabled_; }
    // Places the band (no signal).
    void setBand(const crop::TBandRect& band);
    const crop::TBandRect& band() const { return band_; }

    // Edges a press at this point would take: a combination of these bits,
    // all four to move the band, 0 outside it.
    enum Edge { EdgeLeft = 1, EdgeTop = 2, EdgeRight = 4, EdgeBottom = 8, EdgeAll = 15 };
    int hitTest(const QPointF& point) const;

signals:
    // The user moved or resized the band (on every step of the drag).
    void bandResizing();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void updateCursor(int edges);

    const TBitmap* picture_ = nullptr;
    bool bandEnabled_ = false;
    crop::TBandRect band_;
    int dragEdges_ = 0;
    QPointF dragStart_;
    crop::TBandRect dragBand_;
};
