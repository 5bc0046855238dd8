// Picture control that also reports the mouse entering, leaving and pressing.
#pragma once

#include <QLabel>

class TQorImage : public QLabel {
    Q_OBJECT
public:
    explicit TQorImage(QWidget* parent = nullptr);
    void setPicture(const QImage& image);

signals:
    void mouseEnter();
    void mouseLeave();
    void mouseDown(QPoint position);
    void mouseUp(QPoint position);
    // The same, with the button pressed or released.
    void mousePressed(Qt::MouseButton button, QPoint position);
    void mouseReleased(Qt::MouseButton button, QPoint position);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};
