// The splash window shown once at start-up: it fades in, holds for two
// seconds and fades out; a click shortens the fade-in or the hold.
#pragma once

#include <QDialog>

class QTimer;
class TQorImage;

// The fade as a state machine over the two timers, stepped by whoever owns
// the timers (the window, or a test).
class TSplashFade {
public:
    static constexpr int TickMs = 30;   // Timer1
    static constexpr int HoldMs = 2000; // Timer2
    static constexpr int FadeInStep = 15;
    static constexpr int FadeOutStep = 10;

    // On show: alpha value 0, fading in, Timer1 running.
    void Start();
    // Timer1: applies the value as the window's alpha and moves it one step;
    // past 255 the fade-in ends in the hold, below 0 the splash closes.
    void Timer1Tick();
    // Timer2: the hold is over; fading out starts.
    void Timer2Tick();
    // A mouse press or release on the picture: fading in jumps to full
    // opacity and the hold; during the hold the fade-out starts. A release
    // that ends a press which already acted does nothing, so that one click
    // moves one step.
    void MouseDown();
    void MouseUp();

    int Value() const { return value_; }
    int Alpha() const { return alpha_; } // the window's alpha, 0..255
    bool FadingOut() const { return fadingOut_; }
    bool Timer1Enabled() const { return timer1_; }
    bool Timer2Enabled() const { return timer2_; }
    bool CloseRequested() const { return closeRequested_; }

private:
    void click();

    int value_ = 0;
    int alpha_ = 0;
    bool fadingOut_ = false;
    bool timer1_ = false;
    bool timer2_ = false;
    bool closeRequested_ = false;
    bool pressActed_ = false;
};

class TLOGO_FLASH : public QDialog {
    Q_OBJECT
public:
    static constexpr int FormWidth = 450;
    static constexpr int FormHeight = 227;

    explicit TLOGO_FLASH(QWidget* parent = nullptr);
    ~TLOGO_FLASH() override;

    // Centres the window on the screen (halves rounded toward zero).
    void CentreOnScreen();

    void FormShow();
    void Timer1Timer();
    void Timer2Timer();
    void Image1MouseDown();
    void Image1MouseUp();
    void FormClose();

    const TSplashFade& Fade() const { return fade_; }

    TQorImage* Image1 = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Moves the fade's state onto the window: alpha, timers, closing.
    void apply();

    TSplashFade fade_;
    bool cursorSet_ = false;
    // Where the platform cannot make a whole window transparent (Wayland),
    // the picture fades on a transparent window instead.
    class QGraphicsOpacityEffect* pictureFade_ = nullptr;
};

// The splash picture: the product's name and version on the program's colours.
QImage makeSplashImage(QSize size, const QString& version);
