// The main window's preview pane: the selected file played on Panel1 by the
// window's player, its buttons, seek slider, times and sound controls, and
// snapshots of the picture on show. While the clip dialog shows, the
// player's events go to that dialog instead (it borrows the player).
#include "app/main_window.h"

#include "app/clip_dialog.h"
#include "engine/ff_utils.h"
#include "media/bitmap_image.h"
#include "media/snapshot_writer.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProxyStyle>
#include <QSlider>
#include <QThread>

#include <cmath>

namespace {

const char* const SnapshotFailedMessage =
    QT_TRANSLATE_NOOP("TForm1", "Can not found specified folder, picture has not been saved.");
constexpr int SliderMaximum = 270;

// A press anywhere on the slider's track moves the handle there and drags it,
// as the pane's skinned slider did.
class JumpingSliderStyle : public QProxyStyle {
public:
    // The style answers this one hint itself and leaves the rest to the base style, so the slider
    // otherwise keeps its usual look and behaviour.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_Slider_AbsoluteSetButtons) return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QString timeText(int64_t microseconds) { return QString::fromStdString(DurationText(microseconds)); }

} // namespace

// The player and the controls must exist before this runs, and it should run once, since a second
// call would connect each signal twice.
void TForm1::createPreviewControls() {
    bsSkinSlider2->setRange(0, SliderMaximum);
    bsSkinSlider2->setSingleStep(1);
    // The slider owns its style (a widget does not own the style it is given).
    auto* sliderStyle = new JumpingSliderStyle;
    sliderStyle->setParent(bsSkinSlider2);
    bsSkinSlider2->setStyle(sliderStyle);
    bsSkinSlider2->installEventFilter(this);
    // The played part of the slider: a full bar whose width is the part.
    PLAY_BAR->setRange(0, 1);
    PLAY_BAR->setValue(1);
    PLAY_BAR->resize(1, PLAY_BAR->height());
    // The volume slider stays disabled until FFPlayerFileOpen has given it the player's volume.
    SOUND_VOL->setEnabled(false);

    // Connected after the range is set, so that setRange cannot reach bsSkinSlider2Change.
    connect(QorButton_play, &TQorButton::clicked, this, &TForm1::QorButton_playClick);
    connect(QorButton_pause, &TQorButton::clicked, this, &TForm1::QorButton_pauseClick);
    connect(QorButton_stop, &TQorButton::clicked, this, &TForm1::QorButton_stopClick);
    connect(QorButton_shot, &TQorButton::clicked, this, &TForm1::QorButton_shotClick);
    connect(bsSkinSlider2, &QSlider::valueChanged, this, &TForm1::bsSkinSlider2Change);
    connect(bsSkinSlider2, &QSlider::sliderReleased, this, &TForm1::bsSkinSlider2MouseUp);
    connect(SOUND_VOL, &QSlider::valueChanged, this, &TForm1::SOUND_VOLChange);
    connect(SOUND_ON, &TQorImage::mousePressed, this, [this](Qt::MouseButton button, QPoint) {
        if (button == Qt::LeftButton) SOUND_ONClick();
    });
    connect(SOUND_OFF, &TQorImage::mousePressed, this, [this](Qt::MouseButton button, QPoint) {
        if (button == Qt::LeftButton) SOUND_OFFClick();
    });

    // The two screen sizes stay references all the way through, so a handler can change the
    // player's values.
    FFPlayer->OnFileOpen = [this](TCustomPlayer* sender, int64_t duration, int frameWidth, int frameHeight,
                                  int& screenWidth, int& screenHeight) {
        FFPlayerFileOpen(sender, duration, frameWidth, frameHeight, screenWidth, screenHeight);
    };
    FFPlayer->OnPosition = [this](TCustomPlayer* sender, int64_t pts) { FFPlayerPosition(sender, pts); };
    FFPlayer->OnState = [this](TCustomPlayer* sender, TPlayState state) { FFPlayerState(sender, state); };
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Panel1 && event->type() == QEvent::KeyPress && previewKey(static_cast<QKeyEvent*>(event)))
        return true;
    if (watched == Panel1 && event->type() == QEvent::MouseButtonPress) Panel1->setFocus(Qt::MouseFocusReason);
    if (watched == bsSkinSlider2) {
        if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            sliderLeftDown_ = true;
        else if (event->type() == QEvent::MouseButtonRelease &&
                 static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            sliderLeftDown_ = false;
    }
    return QMainWindow::eventFilter(watched, event);
}

// Both tests are needed: the filter sees a press before the slider reacts to it, so the handle's
// first jump already counts as the user's, while isSliderDown covers the drag.
bool TForm1::SliderUserDown() const { return sliderLeftDown_ || bsSkinSlider2->isSliderDown(); }

void TForm1::QorButton_playClick() {
    if (PreviewFile.isEmpty()) return;
    const std::string file = PreviewFile.toStdString();
    if (FFPlayer->FileName() != file || (FFPlayer->VideoStreamIndex() < 0 && FFPlayer->AudioStreamIndex() < 0)) {
        FFPlayer->Stop(true);
        FFPlayer->ScreenWidth = 0;
        FFPlayer->ScreenHeight = 0;
        if (!FFPlayer->Open(file, Panel1, false)) {
            // Nothing plays: the play button stays on offer and the log says why.
            LogLine(tr("%1 could not be played: %2")
                        .arg(QFileInfo(PreviewFile).fileName(), QString::fromStdString(FFPlayer->LastError())));
            return;
        }
    } else {
        FFPlayer->Resume();
    }
    bsSkinSlider2->setEnabled(true);
    Panel1->show();
    QorButton_play->setEnabled(false);
    QorButton_pause->setEnabled(true);
    QorButton_stop->setEnabled(true);
    QorButton_shot->setEnabled(true);
}

// The buttons are not touched here; they follow when the player reports psPause to FFPlayerState.
void TForm1::QorButton_pauseClick() { FFPlayer->Pause(); }

void TForm1::ShowPreviewStill(const TTree& shown) {
    previewStill_ = QImage();
    TBitmap still;
    // A picture at a tenth of the length, from the probe decoder: the player is not started.
    if (shown.HasVideo && ProbeDecoder &&
        DecodeStillAt(*ProbeDecoder, shown.FilePath, std::max<int64_t>(shown.Duration, 0) / 10, still)) {
        previewStill_ = BitmapToImage(still);
        // Shown with the source's pixel shape, as the player shows it.
        if (shown.SourcePixelAspectNum > 0 && shown.SourcePixelAspectDen > 0 &&
            shown.SourcePixelAspectNum != shown.SourcePixelAspectDen)
            previewStill_ = previewStill_.scaled(
                std::max(1, previewStill_.width() * shown.SourcePixelAspectNum / shown.SourcePixelAspectDen),
                previewStill_.height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    presentStill();
}

void TForm1::presentStill() {
    if (previewStill_.isNull() || PreviewFile.isEmpty()) {
        previewStill_ = QImage();
        Panel1->Clear();
        return;
    }
    // Fitted into the pane and centred on black, as the player lays out pictures.
    const QSize area = Panel1->size().expandedTo(QSize(1, 1));
    const QImage fitted =
        previewStill_.scaled(area, Qt::KeepAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    TDisplayFrame frame;
    frame.SurfaceWidth = area.width();
    frame.SurfaceHeight = area.height();
    frame.X = (area.width() - fitted.width()) / 2;
    frame.Y = (area.height() - fitted.height()) / 2;
    frame.Width = fitted.width();
    frame.Height = fitted.height();
    frame.Stride = static_cast<int>(fitted.bytesPerLine());
    frame.Pixels.assign(fitted.constBits(), fitted.constBits() + fitted.sizeInBytes());
    Panel1->Present(frame);
}

void TForm1::QorButton_stopClick() { FFPlayer->Stop(true); }

void TForm1::FFPlayerFileOpen(TCustomPlayer* Sender, int64_t ADuration, int AFrameWidth, int AFrameHeight,
                              int& AScreenWidth, int& AScreenHeight) {
    if (ClipDialogShowing()) {
        Form_clip->FFPlayerFileOpen(Sender, ADuration, AFrameWidth, AFrameHeight, AScreenWidth, AScreenHeight);
        return;
    }
    Label7->setText(timeText(ADuration));
    PlayDuration = ADuration;
    {
        // Without the blocker, setValue would come back through SOUND_VOLChange and set the
        // player's volume again.
        const QSignalBlocker block(SOUND_VOL);
        SOUND_VOL->setValue(FFPlayer->AudioVolume());
    }
    SOUND_VOL->setEnabled(true);
    PLAY_BAR->resize(0, PLAY_BAR->height());
    bsSkinSlider2->setValue(0);
    bsSkinSlider2->setEnabled(true);
    QorButton_play->setEnabled(true);
    QorButton_pause->setEnabled(false);
    QorButton_stop->setEnabled(false);
    QorButton_shot->setEnabled(false);
}

void TForm1::FFPlayerPosition(TCustomPlayer* Sender, int64_t APTS) {
    if (ClipDialogShowing()) {
        Form_clip->FFPlayerPosition(Sender, APTS);
        return;
    }
    // Guards the division below. With no known duration, neither the slider nor the time label
    // moves.
    if (PlayDuration <= 0) return;
    // While the user drags or a seek is settling, the handle stays where the user put it.
    // Multiplying before dividing keeps the fraction: 15 s of 60 s gives 270 * 15 / 60 = 67.5, cut
    // to 67.
    if (!SliderUserDown() && !Seeking)
        bsSkinSlider2->setValue(static_cast<int>(bsSkinSlider2->maximum() * APTS / PlayDuration));
    Label8->setText(timeText(APTS));
}

void TForm1::FFPlayerState(TCustomPlayer* Sender, TPlayState APlayState) {
    if (ClipDialogShowing()) {
        Form_clip->FFPlayerState(Sender, APlayState);
        return;
    }
    switch (APlayState) {
        case psPause:
        case psStep:
            QorButton_play->setEnabled(true);
            QorButton_pause->setEnabled(false);
            QorButton_stop->setEnabled(true);
            QorButton_shot->setEnabled(true);
            break;
        case psResume:
            // After a pause that reached us late (a drag's pause on a busy
            // machine), the resume sets the buttons right again.
            QorButton_play->setEnabled(false);
            QorButton_pause->setEnabled(true);
            QorButton_stop->setEnabled(true);
            QorButton_shot->setEnabled(true);
            break;
        case psStop:
            // The player leaves the pane black: the selected file's still comes back.
            presentStill();
            QorButton_play->setEnabled(true);
            QorButton_pause->setEnabled(false);
            QorButton_stop->setEnabled(false);
            QorButton_shot->setEnabled(false);
            Label8->setText(QStringLiteral("00:00:00.000"));
            bsSkinSlider2->setEnabled(false);
            bsSkinSlider2->setValue(0);
            PLAY_BAR->resize(1, PLAY_BAR->height());
            break;
        case psEnd:
            // Back to the start, paused (the pause arrives as psPause).
            FFPlayer->Seek(0);
            FFPlayer->Pause();
            break;
        default:
            break;
    }
}

// Runs for playback's own moves as well as the user's. Both resize the played bar, but only a
// user's move seeks, otherwise each position report would cause a seek.
void TForm1::bsSkinSlider2Change(int value) {
    // Turns slider steps into the bar's width in pixels: the last step, 270, gives 245.16, rounded
    // to 245.
    const double part = value <= 139 ? value * 0.925 : value * 0.908;
    PLAY_BAR->resize(static_cast<int>(std::nearbyint(part)), PLAY_BAR->height());
    if (SliderUserDown()) {
        // Only the first move of a drag finds the player running and sets the flag; later moves
        // find it paused and leave the flag set. A player paused before the drag stays paused
        // after it.
        if (!FFPlayer->IsPausedOrIdle()) {
            FFPlayer->Pause();
            ResumeAfterSeek = true;
        }
        Seeking = true;
        // Step 135 of 270 in a 60 s file seeks to 30 s.
        FFPlayer->Seek(PlayDuration * value / bsSkinSlider2->maximum());
    }
    bsSkinSlider2->update();
}

void TForm1::bsSkinSlider2MouseUp() {
    // A press and release that changed no value has started no seek, so there is nothing to
    // finish.
    if (!Seeking) return;
    const QString shown = Label8->text();
    FFPlayer->Seek(PlayDuration * bsSkinSlider2->value() / bsSkinSlider2->maximum());
    // Lets the new position arrive before playing on.
    for (int i = 0; i < 100 && Label8->text() == shown; ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
    if (ResumeAfterSeek) {
        FFPlayer->Resume();
        QorButton_play->setEnabled(false);
        QorButton_pause->setEnabled(true);
        QorButton_stop->setEnabled(true);
        QorButton_shot->setEnabled(true);
        ResumeAfterSeek = false;
    }
    // Cleared last, so positions arriving during the wait cannot move the handle.
    Seeking = false;
}

void TForm1::SOUND_VOLChange(int value) { FFPlayer->SetAudioVolume(value); }

void TForm1::SOUND_ONClick() {
    // One speaker at a time: the muted one replaces the normal one.
    SOUND_ON->hide();
    SOUND_OFF->show();
    FFPlayer->SetMute(true);
}

void TForm1::SOUND_OFFClick() {
    SOUND_OFF->hide();
    SOUND_ON->show();
    FFPlayer->SetMute(false);
}

void TForm1::QorButton_shotClick() {
    TBitmap picture;
    picture.Assign(FFPlayer->CurrentFrame());
    if (picture.Width() == 0) return;
    // The designed name, or the next free number when a file (or a link)
    // already has it; the counter then goes on past the number used.
    std::string fileName, error;
    const int used = WriteNextSnapshot(picture, Settings->snapshotFolder().toStdString(), FFPlayer->FileName(),
                                       Settings->snapshotCount(), Settings->snapshotFormat(), fileName, error);
    if (used < 0) {
        services_.message->show(MessageKind::Warning, tr(SnapshotFailedMessage));
        return;
    }
    Settings->setSnapshotCount(used + 1);
}
