/*
 * Runs a modal window in which a borrowed player previews one job's file while the user narrows it
 * to a start and an end. Open shows the window, FormActivate opens the file and builds the
 * selection, exec waits, and done stops the player. selection_ is the source for both times:
 * handlers that alter a time change it first, then refresh the edits, the job and the markers from
 * it. The player reports back through the FFPlayer handlers, which fill duration_ and drive the
 * slider and the buttons. Seeking by slider is coordinated with them through seeking_ and
 * resumeAfterSeek_, which belong to the caller.
 */
#include "app/clip_dialog.h"

#include "widgets/button_art.h"
#include "widgets/designed_layout.h"
#include "widgets/qor_button.h"
#include "widgets/qor_image.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QThread>

#include <cmath>

namespace {

template <class T>
T* named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLabel* label(QWidget* parent, const char* name, const QString& text,
              Qt::Alignment align = Qt::AlignVCenter | Qt::AlignLeft) {
    auto* l = named(new QLabel(text, parent), name);
    l->setAlignment(align);
    return l;
}

TQorButton* imageButton(QWidget* parent, const char* name, Glyph glyph, const QString& hint,
                        const QString& caption = {}) {
    auto* button = named(new TQorButton(parent), name);
    // A button without a caption is 34 by 26 pixels; one with a caption is 66 wide, or 76 when it
    // also has a glyph.
    button->setPicture(
        makeButtonStrip(glyph, caption.isEmpty() ? QSize(34, 26) : QSize(glyph == Glyph::None ? 66 : 76, 26), caption));
    button->setHint(hint);
    return button;
}

// The marker track: the markers' places are pixels of a track of fixed size
// (the file's start at x = 22, its end at x = 421), so the track keeps its
// size in the layout; the range bar lies at its top, the markers under it.
constexpr int TrackTop = 0;
constexpr int MarkerY = 10;
constexpr int TrackAreaWidth = clip::TrackEnd + clip::MarkerWidth + 18;

// A marker: a small pointer under the track.
TQorButton* marker(QWidget* parent, const char* name, int x, const QString& hint) {
    auto* button = named(new TQorButton(parent), name);
    // The strip is 36 by 13 pixels; the track area's height is MarkerY plus the same 13, so the
    // two must change together.
    QImage strip(9 * 4, 13, QImage::Format_ARGB32);
    strip.fill(QColor(0x3b, 0x6e, 0xb4));
    button->setPicture(strip);
    button->setHint(hint);
    button->move(x, MarkerY);
    return button;
}

QString timeText(int64_t t) { return QString::fromStdString(clip::ClipTimeText(t)); }

// How far before the start mark a position may lie and still be the
// selection's own (the picture at the start mark may begin a little earlier).
constexpr int64_t SelectionSlack = 50000;

} // namespace

TForm_clip::TForm_clip(TFFPlayer& player, bool& seeking, bool& resumeAfterSeek, QWidget* parent)
    : QDialog(parent), player_(player), seeking_(seeking), resumeAfterSeek_(resumeAfterSeek) {
    setObjectName(QStringLiteral("Form_clip"));
    setWindowTitle(tr("Clip"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);

    display = named(new TPlayerDisplay(this), "display");
    display->setMinimumSize(413, 300);
    display->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    bsSkinSlider2 = named(new QSlider(Qt::Horizontal, this), "bsSkinSlider2");
    bsSkinSlider2->setMinimumSize(413, 18);
    bsSkinSlider2->setRange(0, SliderMaximum);
    bsSkinSlider2->setEnabled(false);
    // The slider's presses pass through eventFilter, which keeps sliderLeftDown_; sliderUserDown
    // needs it to tell a user's change from one made by the player's position.
    bsSkinSlider2->installEventFilter(this);
    // The played part: a bar whose width the dialog sets in pixels, in a track outside the layout.
    auto* playBarTrack = named(new QWidget(this), "PlayBarTrack");
    playBarTrack->setFixedHeight(3);
    PLAY_BAR = named(new QProgressBar(playBarTrack), "PLAY_BAR");
    PLAY_BAR->setGeometry(0, 0, 1, 3);
    PLAY_BAR->setTextVisible(false);
    // The bar is kept full at 1 of 1, so progress shows in its width alone, which setPlayBar
    // changes.
    PLAY_BAR->setRange(0, 1);
    PLAY_BAR->setValue(1);
    Label8 = label(this, "Label8", QStringLiteral("00:00:00.000"));
    Label9 = label(this, "Label9", QStringLiteral("/"), Qt::AlignCenter);
    Label7 = label(this, "Label7", QStringLiteral("00:00:00.000"));
    SOUND_ON = named(new TQorImage(this), "SOUND_ON");
    SOUND_ON->setPicture(makeGlyphImage(Glyph::SoundOn, QSize(14, 14), QColor(0x3b, 0x4a, 0x5d)));
    SOUND_OFF = named(new TQorImage(this), "SOUND_OFF");
    SOUND_OFF->setPicture(makeGlyphImage(Glyph::SoundOff, QSize(14, 14), QColor(0x3b, 0x4a, 0x5d)));
    SOUND_OFF->hide();
    SOUND_VOL = named(new QSlider(Qt::Horizontal, this), "SOUND_VOL");
    SOUND_VOL->setMinimumSize(79, 16);
    // The value goes to SetAudioVolume and comes from AudioVolume unscaled, so this range has to
    // match the player's. The slider is enabled once a file is open.
    SOUND_VOL->setRange(0, 128);
    SOUND_VOL->setValue(128);
    SOUND_VOL->setEnabled(false);

    // The marker track: the selected range over it, a marker at each end.
    auto* trackArea = named(new QWidget(this), "TrackArea");
    trackArea->setFixedSize(TrackAreaWidth, MarkerY + 13);
    auto* track = named(new QLabel(trackArea), "Track");
    track->setGeometry(clip::TrackStart, TrackTop, clip::TrackPixels + 9, 8);
    track->setStyleSheet(QStringLiteral("background: #d5dbe3;"));
    Image_clip = named(new QLabel(trackArea), "Image_clip");
    Image_clip->setStyleSheet(QStringLiteral("background: #5b8fd6;"));
    // Only a first placing: placeMarkers later sets x and width from the selection but reads y and
    // height back from here.
    Image_clip->setGeometry(28, TrackTop, 395, 8);
    QorButton_start = marker(trackArea, "QorButton_start", clip::TrackStart, tr("Start"));
    QorButoon_end = marker(trackArea, "QorButoon_end", clip::TrackEnd, tr("End"));
    for (QWidget* m : {static_cast<QWidget*>(QorButton_start), static_cast<QWidget*>(QorButoon_end)})
        m->installEventFilter(this);

    QLabel* startLabel = label(this, "LabelStart", tr("Start:"));
    Edit1 = named(new QLineEdit(this), "Edit1");
    Edit1->setMinimumWidth(104);
    bsSkinButton1 = named(new QPushButton(tr("OK"), this), "bsSkinButton1");
    QLabel* endLabel = label(this, "LabelEnd", tr("End:"));
    Edit2 = named(new QLineEdit(this), "Edit2");
    Edit2->setMinimumWidth(104);
    bsSkinButton2 = named(new QPushButton(tr("OK"), this), "bsSkinButton2");
    QLabel* lengthLabel = label(this, "LabelLength", tr("Length:"));
    Label3 = label(this, "Label3", QStringLiteral("00:00:00.000"));
    bsSkinButton3 = named(new QPushButton(tr("Reset"), this), "bsSkinButton3");
    startLabel->setBuddy(Edit1);
    endLabel->setBuddy(Edit2);

    QorButton_play = imageButton(this, "QorButton_play", Glyph::Play, tr("Play"));
    QorButton_pause = imageButton(this, "QorButton_pause", Glyph::Pause, tr("Pause"));
    QorButton_stop = imageButton(this, "QorButton_stop", Glyph::Stop, tr("Stop"));
    QorButton_play1 = imageButton(this, "QorButton_play1", Glyph::Play, tr("Play the selection"), tr("Selection"));
    QorButton1 = imageButton(this, "QorButton1", Glyph::None, tr("Start at the current position"), tr("Set Start"));
    QorButton2 = imageButton(this, "QorButton2", Glyph::None, tr("End at the current position"), tr("Set End"));
    // Nothing is open yet; the player's file-open, state and position events enable these as they
    // arrive.
    for (QWidget* w : std::initializer_list<QWidget*>{QorButton_play, QorButton_pause, QorButton_stop, QorButton_play1,
                                                      QorButton1, QorButton2})
        w->setEnabled(false);

    Button_OK = named(new QPushButton(tr("OK"), this), "Button_OK");
    Button_OK->setDefault(true);
    button_cancel = named(new QPushButton(tr("Cancel"), this), "button_cancel");

    layOut(startLabel, endLabel, lengthLabel, trackArea, playBarTrack);

    connect(QorButton_play, &TQorButton::clicked, this, &TForm_clip::QorButton_playClick);
    connect(QorButton_pause, &TQorButton::clicked, this, &TForm_clip::QorButton_pauseClick);
    connect(QorButton_stop, &TQorButton::clicked, this, &TForm_clip::QorButton_stopClick);
    connect(QorButton_play1, &TQorButton::clicked, this, &TForm_clip::QorButton_play1Click);
    connect(QorButton1, &TQorButton::clicked, this, &TForm_clip::QorButton1Click);
    connect(QorButton2, &TQorButton::clicked, this, &TForm_clip::QorButton2Click);
    connect(bsSkinButton1, &QPushButton::clicked, this, &TForm_clip::bsSkinButton1Click);
    connect(bsSkinButton2, &QPushButton::clicked, this, &TForm_clip::bsSkinButton2Click);
    connect(bsSkinButton3, &QPushButton::clicked, this, &TForm_clip::bsSkinButton3Click);
    connect(Edit1, &QLineEdit::textChanged, this, &TForm_clip::Edit1Change);
    connect(Edit2, &QLineEdit::textChanged, this, &TForm_clip::Edit2Change);
    connect(SOUND_VOL, &QSlider::valueChanged, this, &TForm_clip::SOUND_VOLChange);
    connect(SOUND_ON, &TQorImage::mousePressed, this, [this](Qt::MouseButton button, QPoint) {
        if (button == Qt::LeftButton) SOUND_ONClick();
    });
    connect(SOUND_OFF, &TQorImage::mousePressed, this, [this](Qt::MouseButton button, QPoint) {
        if (button == Qt::LeftButton) SOUND_OFFClick();
    });
    // valueChanged also fires when the code sets the value, so the handler itself has to pick out
    // the user's moves.
    connect(bsSkinSlider2, &QSlider::valueChanged, this, &TForm_clip::bsSkinSlider2Change);
    connect(bsSkinSlider2, &QSlider::sliderReleased, this, &TForm_clip::bsSkinSlider2MouseUp);
    connect(Button_OK, &QPushButton::clicked, this, &TForm_clip::Button_OKClick);
    connect(button_cancel, &QPushButton::clicked, this, &TForm_clip::button_cancelClick);
}

void TForm_clip::layOut(QLabel* startLabel, QLabel* endLabel, QLabel* lengthLabel, QWidget* trackArea,
                        QWidget* playBarTrack) {
    // The picture and its slider over the times, the marker track, the
    // start, end and length rows, the player's buttons, then OK and Cancel.
    auto* times = rowOf({Label8, Label9, Label7, nullptr, SOUND_ON, SOUND_OFF, SOUND_VOL}, 3);
    auto* edges = new QHBoxLayout;
    edges->setSpacing(4);
    for (QWidget* w : std::initializer_list<QWidget*>{startLabel, Edit1, bsSkinButton1}) edges->addWidget(w);
    edges->addSpacing(8);
    for (QWidget* w : std::initializer_list<QWidget*>{endLabel, Edit2, bsSkinButton2}) edges->addWidget(w);
    edges->addStretch(1);
    auto* length = rowOf({lengthLabel, Label3, nullptr, bsSkinButton3});
    auto* controls = new QHBoxLayout;
    controls->setSpacing(4);
    for (QWidget* w : std::initializer_list<QWidget*>{QorButton_play, QorButton_pause, QorButton_stop})
        controls->addWidget(w);
    controls->addSpacing(10);
    for (QWidget* w : std::initializer_list<QWidget*>{QorButton_play1, QorButton1, QorButton2}) controls->addWidget(w);
    controls->addStretch(1);
    auto* buttons = rowOf({nullptr, Button_OK, button_cancel});

    auto* rows = new QVBoxLayout;
    rows->setContentsMargins(16, 10, 16, 12);
    rows->setSpacing(4);
    // Among the rows only the picture has a stretch factor, so it takes the extra height when the
    // window grows.
    rows->addWidget(display, 1);
    rows->addWidget(bsSkinSlider2);
    rows->addWidget(playBarTrack);
    rows->addLayout(times);
    rows->addSpacing(8);
    rows->addWidget(trackArea, 0, Qt::AlignHCenter);
    rows->addSpacing(6);
    rows->addLayout(edges);
    rows->addLayout(length);
    rows->addSpacing(6);
    rows->addLayout(controls);
    rows->addSpacing(12);
    rows->addLayout(buttons);
    setDesignedLayout(this, rows, QSize(DialogWidth, DialogHeight));
}

TForm_clip::~TForm_clip() = default;

// Modality is set before show because Qt applies it when a window is shown. The window is visible
// before the file is opened, so the player gets a display already on the screen. A failed opening
// goes through done, which ends what FormActivate began, and exec is not entered.
int TForm_clip::Open(TTree& job, const QString& file) {
    setWindowModality(Qt::ApplicationModal);
    show();
    if (!FormActivate(job, file)) {
        done(QDialog::Rejected);
        return QDialog::Rejected;
    }
    return exec();
}

bool TForm_clip::FormActivate(TTree& job, const QString& file) {
    job_ = &job;
    // Kept for done, which puts them back unless the dialog was accepted; they must be read before
    // showSelection overwrites the job's times.
    oldClipStart_ = job.ClipStart;
    oldClipEnd_ = job.ClipEnd;
    fileName_ = file;
    // Set before the player is touched, because Showing() tells that the player's events belong to
    // this dialog, and the event that fills duration_ comes during the opening.
    showing_ = true;
    duration_ = 0;
    playSelection_ = false;
    dragging_ = false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    player_.Stop(true);
    player_.ScreenWidth = 0;
    player_.ScreenHeight = 0;
    bool opened = false;
    try {
        // The file-open event arrives meanwhile and sets the duration.
        opened = player_.Open(file.toStdString(), display, true);
    } catch (const std::exception&) {
        // An exception counts as a file that did not open, so the wait cursor is still taken off
        // and the caller sees a plain false.
        opened = false;
    }
    QApplication::restoreOverrideCursor();
    // showing_ stays set on this path; Open answers with done, which stops the player and clears
    // it.
    if (!opened) return false;

    // Both branches need duration_, so the selection can only be built after the file has opened.
    if (job.HasClip) {
        selection_ = clip::FromClip(job.ClipStart, job.ClipEnd, duration_);
    } else {
        selection_ = clip::WholeFile(duration_);
    }
    showSelection();
    QorButton1->setEnabled(false);
    QorButton2->setEnabled(false);
    activated_ = true;
    return true;
}

// Accepting, rejecting, closing and a failed opening all end here. showing_ lets the stopping and
// restoring happen once; a further call only clears the flags again and passes the result on.
void TForm_clip::done(int result) {
    if (showing_) {
        // Whichever way the dialog closes, the player stops here.
        player_.Stop(true);
        // Cancel keeps the job as it was: the edits wrote their times into
        // it as they changed, and those must not reach the next conversion.
        if (result != QDialog::Accepted && job_) {
            job_->ClipStart = oldClipStart_;
            job_->ClipEnd = oldClipEnd_;
        }
        showing_ = false;
    }
    activated_ = false;
    dragging_ = false;
    playSelection_ = false;
    QDialog::done(result);
}

// Turns the selection's pixel places into positions inside the track area, so StartX and EndX must
// be up to date before the call. The bar is EndX - StartX - 5 pixels wide: places 100 and 200 give
// 95, while places 3 apart would give -2 and are held at 0.
void TForm_clip::placeMarkers() {
    QorButton_start->move(selection_.StartX, MarkerY);
    QorButoon_end->move(selection_.EndX, MarkerY);
    Image_clip->setGeometry(selection_.StartX + clip::MarkerWidth, Image_clip->y(),
                            std::max(0, selection_.EndX - selection_.StartX - 5), Image_clip->height());
    Label3->setText(timeText(selection_.End - selection_.Start));
}

void TForm_clip::showSelection() {
    Edit1->setText(timeText(selection_.Start));
    Edit2->setText(timeText(selection_.End));
    // setText stores the times only when the text changes: the job gets them either way.
    Edit1Change();
    Edit2Change();
    placeMarkers();
}

// Stores the selection's start, not the text in the edit: typing alone changes nothing until
// bsSkinButton1Click has parsed it into selection_. One change may bring two calls, from
// textChanged and directly, and the second stores the same value again.
void TForm_clip::Edit1Change() {
    if (job_) job_->ClipStart = selection_.Start;
}

void TForm_clip::Edit2Change() {
    if (job_) job_->ClipEnd = selection_.End;
}

// ---- Player events ----

void TForm_clip::FFPlayerFileOpen(TCustomPlayer*, int64_t ADuration, int, int, int&, int&) {
    Label7->setText(timeText(ADuration));
    duration_ = ADuration;
    {
        // Showing the player's volume must not send it back through SOUND_VOLChange, so the
        // slider's signals are held meanwhile.
        const QSignalBlocker block(SOUND_VOL);
        SOUND_VOL->setValue(player_.AudioVolume());
    }
    SOUND_VOL->setEnabled(true);
    setPlayBar(0);
    bsSkinSlider2->setValue(0);
    bsSkinSlider2->setEnabled(true);
    QorButton_play->setEnabled(true);
    QorButton_play1->setEnabled(false);
    QorButton_pause->setEnabled(false);
    QorButton_stop->setEnabled(false);
    QorButton2->setEnabled(false);
}

void TForm_clip::FFPlayerPosition(TCustomPlayer*, int64_t p) {
    // Without a duration there is nothing to scale by, and the slider's division would be by zero.
    if (duration_ <= 0) return;
    Label8->setText(timeText(p));
    // Multiplying before dividing keeps the precision: halfway through the file gives 406 / 2 =
    // 203. The slider is left alone while the user holds it or a seek is under way, or incoming
    // positions would pull it away.
    if (!sliderUserDown() && !seeking_) bsSkinSlider2->setValue(static_cast<int>(SliderMaximum * p / duration_));
    // Positions of the place the selection button left may still come in
    // before its seek lands: the end mark counts once the selection plays.
    if (playSelection_ && p >= selection_.Start - SelectionSlack && p < selection_.End) selectionReached_ = true;
    // playSelection_ stays set after this pause, so playback that the slider resumes past the mark
    // pauses again, until the plain Play button clears the flag.
    if (playSelection_ && selectionReached_ && p >= selection_.End) player_.Pause();
    // Position 0 changes neither button. Above it, Set End is open only past the start mark and
    // Set Start only before the end mark, the limits their click handlers test again.
    if (p > 0) {
        QorButton1->setEnabled(true);
        QorButton2->setEnabled(true);
        QorButton2->setEnabled(p > selection_.Start);
        QorButton1->setEnabled(p < selection_.End);
    }
}

void TForm_clip::FFPlayerState(TCustomPlayer*, TPlayState state) {
    switch (state) {
        case psPause:
        case psStep:
            QorButton_play->setEnabled(true);
            QorButton_play1->setEnabled(true);
            QorButton_pause->setEnabled(false);
            QorButton_stop->setEnabled(true);
            break;
        case psStop:
            display->update();
            QorButton_play->setEnabled(true);
            QorButton_pause->setEnabled(false);
            QorButton_stop->setEnabled(false);
            Label8->setText(QStringLiteral("00:00:00.000"));
            bsSkinSlider2->setEnabled(false);
            // If this changes the value, bsSkinSlider2Change sets the bar to 0 pixels; the
            // setPlayBar(1) after it then leaves one pixel, as at construction.
            bsSkinSlider2->setValue(0);
            setPlayBar(1);
            break;
        case psEnd:
            // At the end of the file the player goes back to the beginning and pauses instead of
            // being stopped.
            player_.Seek(0);
            player_.Pause();
            break;
        default:
            break;
    }
}

// ---- Buttons ----

void TForm_clip::resumeOrReopen() {
    // With neither a video nor an audio stream there is nothing to resume, so the file is opened
    // again: by the player's own file name if it has one, else by the name given to Open. The last
    // argument is false here, unlike in FormActivate, which opens the file paused.
    if (player_.VideoStreamIndex() < 0 && player_.AudioStreamIndex() < 0) {
        player_.ScreenWidth = 0;
        player_.ScreenHeight = 0;
        player_.Open(player_.FileName().empty() ? fileName_.toStdString() : player_.FileName(), display, false);
    } else {
        player_.Resume();
    }
}

// Clears playSelection_ so that playback runs on past the end mark. The slider is enabled again
// because the stopped state disables it.
void TForm_clip::QorButton_playClick() {
    playSelection_ = false;
    resumeOrReopen();
    bsSkinSlider2->setEnabled(true);
    display->show();
    QorButton_play->setEnabled(false);
    QorButton_pause->setEnabled(true);
    QorButton_stop->setEnabled(true);
}

void TForm_clip::QorButton_pauseClick() { player_.Pause(); }

void TForm_clip::QorButton_stopClick() {
    player_.Stop(true);
    QorButton1->setEnabled(false);
    QorButton2->setEnabled(false);
}

// Seeking needs an open file, so a player without streams is reopened first. QorButton_playClick
// clears playSelection_, so the flag has to be set after that call. selectionReached_ starts
// false, or a position from before the seek could pause playback at once.
void TForm_clip::QorButton_play1Click() {
    if (player_.VideoStreamIndex() < 0 && player_.AudioStreamIndex() < 0) resumeOrReopen();
    player_.Seek(selection_.Start);
    QorButton_playClick();
    playSelection_ = true;
    selectionReached_ = false;
}

// Takes the playing position as the start. One at or past the end is refused, as the selection
// would become empty or reversed. selection_ changes before the edit does, because setText can
// trigger Edit1Change, which copies selection_.Start into the job.
void TForm_clip::QorButton1Click() {
    const int64_t p = player_.CurrentPosition();
    if (p >= selection_.End) return;
    selection_.Start = p;
    selection_.StartX = clip::Place(p, duration_);
    Edit1->setText(timeText(p));
    Edit1Change();
    placeMarkers();
    // The position now equals the start, so an end taken here would leave no length;
    // FFPlayerPosition opens the button again once playback has passed the start.
    QorButton2->setEnabled(false);
}

void TForm_clip::QorButton2Click() {
    const int64_t p = player_.CurrentPosition();
    if (p <= selection_.Start) return;
    selection_.End = p;
    selection_.EndX = clip::Place(p, duration_) + clip::MarkerWidth;
    Edit2->setText(timeText(p));
    Edit2Change();
    placeMarkers();
    QorButton1->setEnabled(false);
}

// Text that does not parse, or a time not before the end, leaves the start as it was. Either way
// the edit is rewritten from selection_, so refused text gives way to the time in force.
void TForm_clip::bsSkinButton1Click() {
    const std::optional<int64_t> t = clip::ParseClipTime(Edit1->text().toStdString());
    if (t && *t < selection_.End) selection_.Start = *t;
    Edit1->setText(timeText(selection_.Start));
    Edit1Change();
    selection_.StartX = clip::Place(selection_.Start, duration_);
    placeMarkers();
    // The second test has the last word: a moved start offers playing the selection, but one
    // covering the whole track withdraws it. When neither holds, the button keeps its state.
    if (selection_.StartX > clip::TrackStart) QorButton_play1->setEnabled(true);
    if (clip::WholeTrack(selection_)) QorButton_play1->setEnabled(false);
}

// The counterpart for the end: the time has to lie after the start, and anything else puts the old
// end back into the edit.
void TForm_clip::bsSkinButton2Click() {
    const std::optional<int64_t> t = clip::ParseClipTime(Edit2->text().toStdString());
    if (t && *t > selection_.Start) selection_.End = *t;
    Edit2->setText(timeText(selection_.End));
    Edit2Change();
    selection_.EndX = clip::Place(selection_.End, duration_);
    placeMarkers();
    if (selection_.EndX <= clip::TrackEnd - 1) QorButton_play1->setEnabled(true);
    if (clip::WholeTrack(selection_)) QorButton_play1->setEnabled(false);
}

// showSelection writes both times into the job at once, so a reset counts like any other edit, and
// leaving without OK still undoes it.
void TForm_clip::bsSkinButton3Click() {
    selection_ = clip::WholeFile(duration_);
    showSelection();
    QorButton_play1->setEnabled(false);
}

void TForm_clip::SOUND_ONClick() {
    // One speaker at a time: the muted one replaces the normal one.
    SOUND_ON->hide();
    SOUND_OFF->show();
    // The volume slider stays where it is; muting does not go through the volume.
    player_.SetMute(true);
}

void TForm_clip::SOUND_OFFClick() {
    SOUND_OFF->hide();
    SOUND_ON->show();
    player_.SetMute(false);
}

void TForm_clip::SOUND_VOLChange(int value) { player_.SetAudioVolume(value); }

// ---- Markers ----

void TForm_clip::QorButton_startMouseDown(int screenX) {
    // Screen coordinates are used because the marker moves under the cursor, which would shift a
    // place measured inside the button. Both markers share dragging_ and lastX_, so one drag runs
    // at a time.
    dragging_ = true;
    lastX_ = screenX;
}

void TForm_clip::QorButton_startMouseMove(int screenX) {
    if (!dragging_) return;
    // Only the pixels since the last event are passed on: pressed at 500, moves to 503 and 507
    // give 3 and then 4. lastX_ must follow each move, or the same distance would be added twice.
    clip::DragStart(selection_, screenX - lastX_, clip::Step(duration_));
    lastX_ = screenX;
    Edit1->setText(timeText(selection_.Start));
    Edit1Change();
    placeMarkers();
    if (selection_.StartX > clip::TrackStart) QorButton_play1->setEnabled(true);
    if (clip::WholeTrack(selection_)) QorButton_play1->setEnabled(false);
}

void TForm_clip::QorButoon_endMouseMove(int screenX) {
    if (!dragging_) return;
    clip::DragEnd(selection_, screenX - lastX_, clip::Step(duration_));
    lastX_ = screenX;
    Edit2->setText(timeText(selection_.End));
    Edit2Change();
    placeMarkers();
    if (selection_.EndX <= clip::TrackEnd - 1) QorButton_play1->setEnabled(true);
    if (clip::WholeTrack(selection_)) QorButton_play1->setEnabled(false);
}

// Watches the mouse on the seek slider and the markers without consuming the events, so the
// widgets still react themselves. A marker drag starts with the left button only, but the release
// of any button ends it.
bool TForm_clip::eventFilter(QObject* watched, QEvent* event) {
    const bool press = event->type() == QEvent::MouseButtonPress;
    const bool release = event->type() == QEvent::MouseButtonRelease;
    const bool move = event->type() == QEvent::MouseMove;
    if (press || release || move) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const int x = static_cast<int>(mouse->globalPosition().x());
        if (watched == bsSkinSlider2) {
            // The filter runs before the slider handles the press, so the flag already stands when
            // the press changes the value.
            if (press && mouse->button() == Qt::LeftButton) sliderLeftDown_ = true;
            if (release && mouse->button() == Qt::LeftButton) sliderLeftDown_ = false;
        } else if (watched == QorButton_start || watched == QorButoon_end) {
            if (press && mouse->button() == Qt::LeftButton)
                QorButton_startMouseDown(x);
            else if (release)
                MarkerMouseUp();
            else if (move && watched == QorButton_start)
                QorButton_startMouseMove(x);
            else if (move)
                QorButoon_endMouseMove(x);
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- Seek slider ----

bool TForm_clip::sliderUserDown() const { return sliderLeftDown_ || bsSkinSlider2->isSliderDown(); }

void TForm_clip::setPlayBar(int width) { PLAY_BAR->resize(width, PLAY_BAR->height()); }

// The bar gets 92.5 percent of the value in pixels: 406 gives 375.55, rounded to 376. Past that,
// only the user's moves go on; otherwise each position shown by FFPlayerPosition would seek the
// player back to itself.
void TForm_clip::bsSkinSlider2Change(int value) {
    setPlayBar(static_cast<int>(std::nearbyint(value - value * 0.075)));
    if (!sliderUserDown()) return;
    // Playback is paused for the drag and the flag remembers to resume it; later changes that find
    // the player paused leave the flag as it is.
    if (!player_.IsPausedOrIdle()) {
        player_.Pause();
        resumeAfterSeek_ = true;
    }
    seeking_ = true;
    player_.Seek(duration_ * value / SliderMaximum);
}

// Seeks to the final value, waits for a new time to appear and resumes if the drag had paused
// playback. seeking_ is cleared last, so positions arriving during the wait do not move the
// slider.
void TForm_clip::bsSkinSlider2MouseUp() {
    if (!seeking_) return;
    const QString shown = Label8->text();
    player_.Seek(duration_ * bsSkinSlider2->value() / SliderMaximum);
    // Label8 changes when a position event arrives, and processEvents lets it in. The wait ends
    // after 100 rounds of 10 ms, about a second, which a seek to the time already shown can use
    // up.
    for (int i = 0; i < 100 && Label8->text() == shown; ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
    if (resumeAfterSeek_) {
        player_.Resume();
        QorButton_play->setEnabled(false);
        QorButton_play1->setEnabled(false);
        QorButton_pause->setEnabled(true);
        QorButton_stop->setEnabled(true);
        resumeAfterSeek_ = false;
    }
    seeking_ = false;
}
