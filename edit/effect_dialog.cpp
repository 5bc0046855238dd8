/*
 * Builds the effects dialog and carries values between its controls, the job and preview_. Showing
 * it runs FormActivate, which opens the file, fills the band and sliders from Job and starts the
 * timer, or renders once when preview is off. Each tick fetches the next picture, and Render
 * redraws the right view from the current selection and slider levels. The sliders hold the
 * levels; the edits only mirror them. OK passes the levels to preview_ before closing, and both
 * ways out end in done, which closes the preview.
 */
#include "edit/effect_dialog.h"

#include "effects/job_effects.h"
#include "media/ff_decode.h"
#include "widgets/designed_layout.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

namespace {

// Returns the pointer it was given, so a widget is created, named and stored in one expression.
template <class T>
T* named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

TForm_effect::TForm_effect(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form_effect"));
    setWindowTitle(tr("Effect"));
    createControls();
    layOut();
    // User input is held back while preview_ works, but timers still fire, so Timer1Timer can be
    // entered again from inside its own call.
    preview_.ProcessMessages = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
}

TForm_effect::~TForm_effect() = default;

void TForm_effect::createControls() {
    Image32 = named(new TBandView(this), "Image32");
    // The selection is kept in the views' pixels: both views keep their size.
    Image32->setFixedSize(280, 209);
    Image32->setBandEnabled(true);
    Image = named(new TBandView(this), "Image");
    Image->setFixedSize(280, 209);
    bsSkinButton6 = named(new QPushButton(tr("Restore"), this), "bsSkinButton6");

    bsSkinPageControl1 = named(new QTabWidget(this), "bsSkinPageControl1");
    // Every page's title is shown whole: the dialog is as wide as the titles need.
    bsSkinPageControl1->setUsesScrollButtons(false);
    bsSkinPageControl1->setElideMode(Qt::ElideNone);
    // Each row holds the addresses of the dialog's own pointers, so the loop below can create a
    // widget and store it in its member. Row order is tab order and gives the index used by the
    // handlers. From the sixth row on the button numbers run one ahead of the edits, as
    // bsSkinButton6 is the selection's Restore.
    struct TTabSpec {
        const char* caption;
        QSpinBox** edit;
        const char* editName;
        QSlider** slider;
        const char* sliderName;
        QPushButton** restore;
        const char* restoreName;
        // The untranslated key for FindEffectLevel, apart from the caption: "OldFilm" against "Old
        // Film".
        const char* field;
    } specs[TabCount] = {
        {QT_TR_NOOP("Brightness"), &Edit1, "Edit1", &bsSkinSlider1, "bsSkinSlider1", &bsSkinButton1, "bsSkinButton1",
         "Brightness"},
        {QT_TR_NOOP("Contrast"), &Edit3, "Edit3", &bsSkinSlider3, "bsSkinSlider3", &bsSkinButton3, "bsSkinButton3",
         "Contrast"},
        {QT_TR_NOOP("Saturation"), &Edit4, "Edit4", &bsSkinSlider4, "bsSkinSlider4", &bsSkinButton4, "bsSkinButton4",
         "Saturation"},
        {QT_TR_NOOP("Mosaic"), &Edit2, "Edit2", &bsSkinSlider2, "bsSkinSlider2", &bsSkinButton2, "bsSkinButton2",
         "Mosaic"},
        {QT_TR_NOOP("Blur"), &Edit5, "Edit5", &bsSkinSlider5, "bsSkinSlider5", &bsSkinButton5, "bsSkinButton5", "Blur"},
        {QT_TR_NOOP("Sharpen"), &edit6, "edit6", &bsSkinSlider6, "bsSkinSlider6", &bsSkinButton7, "bsSkinButton7",
         "Sharpen"},
        {QT_TR_NOOP("Emboss"), &edit7, "edit7", &bsSkinSlider7, "bsSkinSlider7", &bsSkinButton8, "bsSkinButton8",
         "Emboss"},
        {QT_TR_NOOP("Noise"), &edit8, "edit8", &bsSkinSlider8, "bsSkinSlider8", &bsSkinButton9, "bsSkinButton9",
         "Noise"},
        {QT_TR_NOOP("Old Film"), &edit9, "edit9", &bsSkinSlider9, "bsSkinSlider9", &bsSkinButton10, "bsSkinButton10",
         "OldFilm"},
        {QT_TR_NOOP("Red"), &edit10, "edit10", &bsSkinSlider10, "bsSkinSlider10", &bsSkinButton11, "bsSkinButton11",
         "Red"},
        {QT_TR_NOOP("Green"), &edit11, "edit11", &bsSkinSlider11, "bsSkinSlider11", &bsSkinButton12, "bsSkinButton12",
         "Green"},
        {QT_TR_NOOP("Blue"), &edit12, "edit12", &bsSkinSlider12, "bsSkinSlider12", &bsSkinButton13, "bsSkinButton13",
         "Blue"},
    };
    for (int t = 0; t < TabCount; ++t) {
        const TTabSpec& spec = specs[t];
        // The key has to be one that FindEffectLevel knows, since info is dereferenced below.
        const TEffectLevelInfo* info = FindEffectLevel(spec.field);
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("TabSheet%1").arg(t + 1));
        bsSkinPageControl1->addTab(page, tr(spec.caption));
        auto* label = new QLabel(tr(spec.caption) + QChar(0xFF1A), page); // full-width colon
        QSpinBox* edit = *spec.edit = named(new QSpinBox(page), spec.editName);
        edit->setMinimumWidth(62);
        // Wide enough for typing; the slider's own range, from the effect's info, decides what is
        // accepted as a level.
        edit->setRange(-255, 255);
        label->setBuddy(edit);
        QSlider* slider = *spec.slider = named(new QSlider(Qt::Horizontal, page), spec.sliderName);
        slider->setMinimumWidth(318);
        slider->setRange(info->Minimum, info->Maximum);
        QPushButton* restore = *spec.restore = named(new QPushButton(tr("Restore"), page), spec.restoreName);
        auto* row = new QHBoxLayout(page);
        row->setContentsMargins(10, 12, 10, 12);
        row->setSpacing(10);
        row->addWidget(label);
        row->addWidget(edit);
        row->addWidget(slider, 1);
        row->addWidget(restore);
        tabs_[t] = {edit, slider, restore, info->Level};
        // The tab is recognised by the level it edits, not by its position, so rows can be
        // reordered.
        if (info->Level == &TEffectLevels::OldFilm) oldFilmTab_ = t;
        // Connected only after tabs_[t] is filled, because the handlers look up their widgets
        // there. The index is captured by value, so each handler keeps its own tab.
        connect(slider, &QSlider::valueChanged, this, [this, t] { SliderChange(t); });
        connect(edit, &QSpinBox::valueChanged, this, [this, t] { EditChange(t); });
        connect(restore, &QPushButton::clicked, this, [this, t] { RestoreClick(t); });
    }

    PREVIEW_CHECK = named(new QCheckBox(tr("Preview"), this), "PREVIEW_CHECK");
    PREVIEW_CHECK->setChecked(true);
    bsSkinButton14 = named(new QPushButton(tr("Default"), this), "bsSkinButton14");
    Button_OK = named(new QPushButton(tr("OK"), this), "Button_OK");
    Button_OK->setDefault(true);
    button_cancel = named(new QPushButton(tr("Cancel"), this), "button_cancel");
    Timer1 = named(new QTimer(this), "Timer1");
    // In milliseconds: at most about 20 pictures a second.
    Timer1->setInterval(50);

    connect(Image32, &TBandView::bandChanged, this, &TForm_effect::Image32BandChanged);
    connect(bsSkinButton6, &QPushButton::clicked, this, &TForm_effect::bsSkinButton6Click);
    connect(bsSkinButton14, &QPushButton::clicked, this, &TForm_effect::bsSkinButton14Click);
    // clicked comes from the user only, so setChecked in code neither starts nor stops the timer.
    connect(PREVIEW_CHECK, &QCheckBox::clicked, this, &TForm_effect::PREVIEW_CHECKClick);
    connect(Button_OK, &QPushButton::clicked, this, &TForm_effect::Button_OKClick);
    connect(button_cancel, &QPushButton::clicked, this, &TForm_effect::button_cancelClick);
    connect(Timer1, &QTimer::timeout, this, &TForm_effect::Timer1Timer);
}

// The two views over Restore, the pages of the effects, then Preview,
// Default, OK and Cancel.
void TForm_effect::layOut() {
    // The views keep their designed gap and stay together in the middle.
    auto* views = rowOf({nullptr, Image32, Image, nullptr}, 0);
    // Index 2 lies between the two views, after the leading filler and Image32.
    views->insertSpacing(2, 39);
    auto* restore = rowOf({bsSkinButton6, nullptr});
    auto* buttons = rowOf({PREVIEW_CHECK, bsSkinButton14, nullptr, Button_OK, button_cancel});
    auto* column = new QVBoxLayout;
    column->setContentsMargins(8, 8, 8, 7);
    column->setSpacing(6);
    column->addLayout(views);
    column->addLayout(restore);
    column->addWidget(bsSkinPageControl1);
    column->addStretch(1);
    column->addLayout(buttons);
    setDesignedLayout(this, column, QSize(ClientWidth, ClientHeight));
}

bool TForm_effect::BindLibraries(const std::string& libAVFolder) {
    TFFDecoder decoder;
    // The folder is tried only when the libraries are not loaded yet.
    return decoder.LibrariesLoaded() || decoder.LoadLibraries(libAVFolder);
}

TViewRect TForm_effect::selection() const {
    const QRectF band = Image32->band();
    return {band.left(), band.top(), band.right(), band.bottom()};
}

TEffectLevels TForm_effect::SliderLevels() const {
    TEffectLevels levels;
    // The member pointer of each tab picks the field to write, so no switch over the effects is
    // needed.
    for (const TTab& tab : tabs_) levels.*tab.level = tab.slider->value();
    return levels;
}

void TForm_effect::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. Activating again then would reopen the file and overwrite the user's settings with
    // the job's.
    if (!event->spontaneous()) FormActivate();
}

void TForm_effect::FormActivate() {
    // Stays false while the file is opened and the controls are filled, and also when opening
    // fails.
    preview_.Active = false;
    // A file without video, or without a second picture, closes the dialog.
    if (!Job || !preview_.Open(FileName.toStdString())) {
        // This runs inside the show event, so closing waits until control is back in the event
        // loop.
        QTimer::singleShot(0, this, &TForm_effect::reject);
        return;
    }
    Image32->setPicture(preview_.Working());
    Image->setPicture(preview_.Working());
    const QRect shown = Image32->pictureRect();
    // Right and bottom are built from the size because QRect::right() is one less: left 0 and
    // width 280 give 279 there, but 280 here.
    preview_.SetDisplayedRect({shown.left(), shown.top(), shown.left() + shown.width(), shown.top() + shown.height()});
    const TViewRect start = preview_.InitialSelection(*Job);
    Image32->setBand(QRectF(QPointF(start.Left, start.Top), QPointF(start.Right, start.Bottom)));
    const TEffectLevels levels = EffectLevelsOf(*Job);
    // A slider whose value changes here already goes through SliderChange, which sets its edit and
    // renders.
    for (const TTab& tab : tabs_) tab.slider->setValue(levels.*tab.level);
    // The first tick draws the result when preview is on. Otherwise one explicit render is needed,
    // since sliders that already held their values send no signal.
    if (PREVIEW_CHECK->isChecked())
        Timer1->start();
    else
        Render();
    preview_.Active = true;
}

void TForm_effect::Render() {
    if (!Job || preview_.Working().Empty()) return;
    Image->setPicture(preview_.Render(selection(), SliderLevels(), *Job));
}

void TForm_effect::Timer1Timer() {
    // While the file winds back the window keeps answering, and its timer
    // may fire again: that tick is left out.
    if (preview_.Rendering || ticking_) return;
    // Set around NextPicture alone, the call during which another tick can arrive.
    ticking_ = true;
    const bool shown = preview_.NextPicture();
    ticking_ = false;
    // Without a new picture both views keep what they show.
    if (!shown) return;
    Image32->setPicture(preview_.Working());
    Render();
}

void TForm_effect::SliderChange(int tab) {
    // Setting the edit fires EditChange at once; the flag makes it return instead of setting the
    // slider again.
    sync_ = true;
    tabs_[tab].edit->setValue(tabs_[tab].slider->value());
    sync_ = false;
    // The lines are renewed before Render, so the new level is drawn with its own set.
    if (tab == oldFilmTab_) preview_.ResetLines(tabs_[tab].slider->value(), selection());
    Render();
}

void TForm_effect::EditChange(int tab) {
    if (sync_) return;
    // The slider cuts the value to its range, and if it moves, SliderChange writes the result back
    // to the edit and renders. With a maximum of 100, typing 150 moves a slider at 30 to 100 and
    // the edit follows.
    tabs_[tab].slider->setValue(tabs_[tab].edit->value());
}

void TForm_effect::RestoreClick(int tab) { tabs_[tab].slider->setValue(0); }

// Sets the levels to zero, not to those the job came with, and leaves the selection alone. Each
// slider that moves renders once.
void TForm_effect::bsSkinButton14Click() {
    for (int t = 0; t < TabCount; ++t) RestoreClick(t);
}

void TForm_effect::bsSkinButton6Click() {
    const TViewRect whole = preview_.WholeSelection();
    Image32->setBand(QRectF(QPointF(whole.Left, whole.Top), QPointF(whole.Right, whole.Bottom)));
    Render();
}

void TForm_effect::PREVIEW_CHECKClick() {
    // A hidden dialog must not start the timer, as its preview is opened only on showing.
    if (PREVIEW_CHECK->isChecked() && isVisible())
        Timer1->start();
    else
        Timer1->stop();
}

void TForm_effect::Image32BandChanged() {
    // A running timer picks the new band up on its next tick, so rendering here as well would only
    // double the work.
    if (!Timer1->isActive()) Render();
}

void TForm_effect::Button_OKClick() {
    Timer1->stop();
    // Has to come before accept, which leads to done and closes the preview.
    if (Job) preview_.Confirm(*Job, SliderLevels());
    accept();
}

void TForm_effect::button_cancelClick() {
    Timer1->stop();
    reject();
}

// QDialog sends accept, reject, Escape and the window's close button through here, so the cleanup
// needs no other place. The timer stops first, so no tick reaches a closed preview.
void TForm_effect::done(int result) {
    Timer1->stop();
    preview_.Close();
    QDialog::done(result);
}
