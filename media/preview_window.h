// The encoder's preview window on Qt: a small always-on-top tool window that
// shows the picture being encoded, titled with its time, sized to the
// picture, centred on the screen when it first appears, and moved by dragging
// its client area. Closing it tells the engine to switch the preview off.
#pragma once

#include "engine/ff_preview.h"

#include <QImage>
#include <QPoint>
#include <QWidget>

class TPreviewer : public QWidget, public TPreviewWindow {
    Q_OBJECT
public:
    explicit TPreviewer(QWidget* parent = nullptr);

    void Show(const TBitmap& bitmap, const std::string& title) override;
    void Close() override;

    const QImage& Picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QImage picture_;
    bool placed_ = false;
    bool closingByEngine_ = false;
    bool dragging_ = false;
    QPoint dragOffset_;
};

// Installs TPreviewer as the engine's preview window factory.
void InstallPreviewWindowFactory();
