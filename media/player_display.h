// The player's display on Qt: a black widget that paints the picture the
// player's play thread hands over, where the player laid it out, and tells
// the player when it is resized or shown again.
#pragma once

#include "media/player_surface.h"

#include <QImage>
#include <QWidget>

#include <atomic>
#include <mutex>

class TPlayerDisplay : public QWidget, public TPlayerSurface {
    Q_OBJECT
public:
    explicit TPlayerDisplay(QWidget* parent = nullptr);
    ~TPlayerDisplay() override;

    void ClientSize(int& width, int& height) const override;
    void Present(TDisplayFrame& frame) override;
    void Clear() override;
    void SetListener(TListener* listener) override;

    // The drawing area as it is painted now (black without a picture).
    QImage Picture() const;
    // Frames handed over so far.
    int PresentCount() const { return presented_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void paintFrame(QPainter& painter, const QRect& area) const;

    mutable std::mutex mutex_; // the frame
    TDisplayFrame frame_;
    bool hasFrame_ = false;
    // The listener has a lock of its own: the player's play thread presents
    // frames while it holds its own lock, so the frame's lock is never held
    // while the player is called.
    std::mutex listenerMutex_;
    TListener* listener_ = nullptr;
    std::atomic<int> width_{0}, height_{0};
    std::atomic<int> presented_{0};
};
