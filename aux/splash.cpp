#include "aux/splash.h"

#include "engine/stage_timeline.h"
#include "settings/product.h"
#include "widgets/qor_image.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>

// ---------------------------------------------------------------- TSplashFade

void TSplashFade::Start() {
    value_ = 0;
    alpha_ = 0;
    fadingOut_ = false;
    timer1_ = true;
    timer2_ = false;
    closeRequested_ = false;
    pressActed_ = false;
}

// The value is applied first and moved afterwards. Fading in, the alpha runs 0, 15, ... 255 in 18
// ticks and the value reaches 270; the 19th tick sees that and starts the hold. Fading out, the
// alpha runs 255, 245, ... 5 in 26 ticks, and the last of them leaves the value at -5, which
// requests the close. The alpha itself thus stays within 0 to 255.
void TSplashFade::Timer1Tick() {
    if (!timer1_) return;
    if (value_ > 255) {
        // Back from 270 to 255, or the first tick of the fade-out would land in this branch again
        // and return to the hold.
        value_ = 255;
        timer1_ = false;
        timer2_ = true;
        return;
    }
    alpha_ = value_;
    value_ += fadingOut_ ? -FadeOutStep : FadeInStep;
    if (value_ < 0) {
        timer1_ = false;
        closeRequested_ = true;
    }
}

void TSplashFade::Timer2Tick() {
    if (!timer2_) return;
    fadingOut_ = true;
    timer2_ = false;
    timer1_ = true;
}

// Acts in the fade-in and in the hold only; during the fade-out both conditions fail and the click
// is ignored. pressActed_ tells MouseUp whether the press has already moved the fade.
void TSplashFade::click() {
    pressActed_ = false;
    if (timer1_ && !fadingOut_) {
        value_ = 255;
        alpha_ = 255;
        timer1_ = false;
        timer2_ = true;
        pressActed_ = true;
    } else if (timer2_) {
        Timer2Tick();
        pressActed_ = true;
    }
}

void TSplashFade::MouseDown() { click(); }

void TSplashFade::MouseUp() {
    if (pressActed_)
        pressActed_ = false;
    else
        click();
    // Cleared again because click() may just have set it; a release has no later release to
    // suppress.
    pressActed_ = false;
}

// ---------------------------------------------------------------- TLOGO_FLASH

TLOGO_FLASH::TLOGO_FLASH(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("LOGO_FLASH"));
    setWindowTitle(QStringLiteral("LOGO"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(FormWidth, FormHeight);
    setModal(true);

    Image1 = new TQorImage(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, FormWidth, FormHeight);
    Image1->setPicture(makeSplashImage(QSize(FormWidth, FormHeight), ProductVersion));
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        setAttribute(Qt::WA_TranslucentBackground);
        pictureFade_ = new QGraphicsOpacityEffect(Image1);
        Image1->setGraphicsEffect(pictureFade_);
        pictureFade_->setOpacity(0.0);
    } else {
        setWindowOpacity(0.0);
    }

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(TSplashFade::TickMs);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(TSplashFade::HoldMs);

    connect(Timer1, &QTimer::timeout, this, &TLOGO_FLASH::Timer1Timer);
    connect(Timer2, &QTimer::timeout, this, &TLOGO_FLASH::Timer2Timer);
    connect(Image1, &TQorImage::mouseDown, this, &TLOGO_FLASH::Image1MouseDown);
    connect(Image1, &TQorImage::mouseUp, this, &TLOGO_FLASH::Image1MouseUp);
    connect(this, &QDialog::finished, this, &TLOGO_FLASH::FormClose);
}

// Covers a window destroyed without having finished. The timers are children and still exist at
// this point, and after an earlier FormClose this call changes nothing.
TLOGO_FLASH::~TLOGO_FLASH() { FormClose(); }

void TLOGO_FLASH::CentreOnScreen() {
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->geometry();
    // Uses the whole screen, not just the area free of task bars. On 1920 x 1080 the window goes
    // to 960 - 225 = 735 and 540 - 113 = 427.
    move(area.x() + area.width() / 2 - width() / 2, area.y() + area.height() / 2 - height() / 2);
}

void TLOGO_FLASH::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    timeline::MarkSinceStart(timeline::TStage::StartSplash); // with MOVARO_TIMELINE
    FormShow();
}

void TLOGO_FLASH::FormShow() {
    // Override cursors form a stack in Qt. The flag allows one push until FormClose pops it, even
    // if the window is shown again in between.
    if (!cursorSet_) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        cursorSet_ = true;
    }
    QCoreApplication::processEvents();
    fade_.Start();
    apply();
}

void TLOGO_FLASH::Timer1Timer() {
    fade_.Timer1Tick();
    apply();
}

void TLOGO_FLASH::Timer2Timer() {
    fade_.Timer2Tick();
    apply();
}

void TLOGO_FLASH::Image1MouseDown() {
    fade_.MouseDown();
    apply();
}

void TLOGO_FLASH::Image1MouseUp() {
    fade_.MouseUp();
    apply();
}

void TLOGO_FLASH::apply() {
    if (pictureFade_)
        pictureFade_->setOpacity(fade_.Alpha() / 255.0);
    else
        setWindowOpacity(fade_.Alpha() / 255.0);
    auto follow = [](QTimer* timer, bool enabled) {
        if (enabled && !timer->isActive()) timer->start();
        if (!enabled && timer->isActive()) timer->stop();
    };
    follow(Timer1, fade_.Timer1Enabled());
    follow(Timer2, fade_.Timer2Enabled());
    if (fade_.CloseRequested() && isVisible()) accept();
}

void TLOGO_FLASH::FormClose() {
    Timer1->stop();
    Timer2->stop();
    if (cursorSet_) {
        QApplication::restoreOverrideCursor();
        cursorSet_ = false;
    }
}

QImage makeSplashImage(QSize size, const QString& version) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF all(QPointF(0, 0), QSizeF(size));

    QLinearGradient background(all.topLeft(), all.bottomRight());
    background.setColorAt(0.0, QColor(0x17, 0x3a, 0x6e));
    background.setColorAt(1.0, QColor(0x0c, 0x1d, 0x38));
    // A new QImage holds undefined pixels; this fill covers them all before anything is drawn on
    // top.
    p.fillRect(all, background);

    // A film frame with a play mark on the left.
    const QRectF frame(34, size.height() / 2.0 - 46, 92, 92);
    p.setPen(QPen(QColor(0x9c, 0xc2, 0xf5), 3));
    p.setBrush(QColor(0x3d, 0x86, 0xe0));
    p.drawRoundedRect(frame, 14, 14);
    QPainterPath play;
    play.moveTo(frame.left() + 34, frame.top() + 24);
    play.lineTo(frame.left() + 34, frame.bottom() - 24);
    play.lineTo(frame.right() - 22, frame.center().y());
    play.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(play);

    QFont title = p.font();
    title.setPixelSize(30);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRectF(148, frame.top() - 4, size.width() - 160, 40), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Movaro"));
    QFont subtitle = title;
    subtitle.setPixelSize(17);
    subtitle.setBold(false);
    p.setFont(subtitle);
    p.setPen(QColor(0xd4, 0xe3, 0xf8));
    p.drawText(QRectF(150, frame.top() + 36, size.width() - 160, 26), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Video Converter Lumeq"));
    QFont small = subtitle;
    small.setPixelSize(12);
    p.setFont(small);
    p.setPen(QColor(0x9c, 0xc2, 0xf5));
    p.drawText(QRectF(150, frame.top() + 64, size.width() - 160, 22), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Version %1").arg(version));
    p.drawText(QRectF(0, size.height() - 28, size.width() - 14, 20), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("Loading..."));
    return image;
}
