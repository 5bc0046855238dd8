// Image button drawn from a strip of four equal frames side by side: normal,
// hover, pressed, disabled. Entering and leaving cross-fade between the
// normal and hover frames on a 10 ms timer when Ani is on.
#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>

class TQorButton : public QWidget {
    Q_OBJECT
public:
    enum Frame { frNormal = 0, frHover = 1, frPressed = 2, frDisabled = 3 };

    explicit TQorButton(QWidget* parent = nullptr);

    // Assigning a picture sizes the button to one frame (width / 4 by
    // height) and turns Ani on.
    void setPicture(const QImage& strip);
    const QImage& picture() const { return picture_; }
    const QImage& frameImage(Frame frame) const { return frames_[frame]; }

    bool ani() const { return ani_; }
    void setAni(bool on);
    QString hint() const { return toolTip(); }
    // The hint is the tool tip and the name screen readers say.
    void setHint(const QString& text) {
        setToolTip(text);
        setAccessibleName(text);
    }
    bool showHint() const { return showHint_; }
    void setShowHint(bool on) { showHint_ = on; }

    // What the button paints now: the disabled frame when disabled, the
    // blend of normal and hover while fading, else the current frame.
    QImage currentImage() const;
    Frame currentFrame() const { return frame_; }
    bool fading() const { return fadeTimer_.isActive(); }
    int blendWeight() const { return weight_; }

    // One tick of the fade timer: the weight moves by 10; the end frame is
    // shown exactly once the weight leaves 0..255.
    void fadeStep();

    // blendTable()[i][j + 255] == i * j >> 8 for i in 0..255, j in -255..255.
    using BlendTable = std::array<std::array<int16_t, 511>, 256>;
    static const BlendTable& blendTable();
    // from + (to - from) * weight / 256 per channel, through the table.
    static QImage blend(const QImage& from, const QImage& to, int weight);

    QSize sizeHint() const override;

signals:
    void clicked();
    void mouseDown();
    void mouseUp();
    void mouseMove(QPoint position);
    void mouseEnter();
    void mouseLeave();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    // Space or Enter clicks the button that has the focus.
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void showFrame(Frame frame);

    QImage picture_;
    std::array<QImage, 4> frames_;
    bool ani_ = false;
    bool showHint_ = true;
    Frame frame_ = frNormal;
    int weight_ = 0;
    int step_ = 0; // +10 fading in, -10 fading out
    bool pressed_ = false;
    QTimer fadeTimer_;
};
