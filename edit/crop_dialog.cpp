/*
 * Connects the crop controls to an editor that holds the geometry and a source that delivers
 * pictures. FormActivate opens the file, sizes the editor for it and starts the preview timer;
 * ticks that bring a picture, and band drags, go through BandMoved, which carries the view's band
 * to the editor, the edits and the cropped picture. Typed values go the other way, through
 * editChanged to the view's band. OK stores the result in the job, and done then closes the source
 * and forgets the job.
 */
#include "edit/crop_dialog.h"

#include "effects/black_borders.h"
#include "engine/ff_log.h"
#include "widgets/designed_layout.h"
#include "widgets/skin_message.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

namespace {

// Only marked for translation here; the constructor's tr() looks the text up when it is shown.
const char* const MissingFilesMessage =
    QT_TRANSLATE_NOOP("TForm_crop", "Can not find required files, please reinstall!");

template <class T>
T* named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLabel* label(QWidget* parent, const char* name, const QString& text) { return named(new QLabel(text, parent), name); }

// A numeric edit: typed values count when confirmed (Enter, leaving the
// edit, the arrows), not at every keystroke.
QSpinBox* numberEdit(QWidget* parent, const char* name, int width) {
    QSpinBox* box = named(new QSpinBox(parent), name);
    box->setMinimumWidth(width);
    box->setKeyboardTracking(false);
    // Nothing but 0 can be entered until FormActivate sets the limits for the opened picture.
    box->setRange(0, 0);
    return box;
}

} // namespace

TForm_crop::TForm_crop(const QString& libraryFolder, SkinMessage& message, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form_crop"));
    setWindowTitle(tr("Crop"));
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);

    // The band is kept in the views' pixels: both views keep their size.
    using crop::TCropEditor;
    Image32 = named(new TCropView(this), "Image32");
    Image32->setFixedSize(TCropEditor::ViewWidth, TCropEditor::ViewHeight);
    Image32->setPicture(&source_.Picture());
    Image32->setBandEnabled(true);
    Image = named(new TCropView(this), "Image");
    Image->setFixedSize(TCropEditor::ViewWidth, TCropEditor::ViewHeight);
    // cropped_ is handed over by address once; BandMoved later assigns a new picture to the same
    // member and just asks for a repaint.
    Image->setPicture(&cropped_);

    PREVIEW_CHECK = named(new QCheckBox(tr("Preview"), this), "PREVIEW_CHECK");
    // Checked before toggled is connected, so PREVIEW_CHECKClick doesn't run during construction.
    // FormActivate reads the state to decide whether the timer starts.
    PREVIEW_CHECK->setChecked(true);

    Label2 = label(this, "Label2", tr("Left:"));
    edit1 = numberEdit(this, "edit1", 84);
    Label3 = label(this, "Label3", tr("Right:"));
    edit2 = numberEdit(this, "edit2", 84);
    Label4 = label(this, "Label4", tr("Top:"));
    edit3 = numberEdit(this, "edit3", 84);
    Label1 = label(this, "Label1", tr("Bottom:"));
    edit4 = numberEdit(this, "edit4", 84);
    Label2->setBuddy(edit1);
    Label3->setBuddy(edit2);
    Label4->setBuddy(edit3);
    Label1->setBuddy(edit4);

    Label5 = label(this, "Label5", tr("Cropped area size:"));
    edit_x = numberEdit(this, "edit_x", 70);
    Label6 = label(this, "Label6", QStringLiteral("X"));
    edit_y = numberEdit(this, "edit_y", 70);
    for (QSpinBox* size : {edit_x, edit_y}) {
        size->setReadOnly(true);
        size->setButtonSymbols(QAbstractSpinBox::NoButtons);
        // Replaces the 0 to 0 range from numberEdit, which would force a shown size such as 640 to
        // 0.
        size->setRange(-1000000, 1000000);
        size->setFocusPolicy(Qt::NoFocus);
    }

    bsSkinButton14 = named(new QPushButton(tr("Default"), this), "bsSkinButton14");
    button_auto = named(new QPushButton(tr("Auto"), this), "button_auto");
    button_auto->setToolTip(tr("Put the band on the picture's black bars"));
    label_auto = label(this, "label_auto", QString());
    label_auto->setWordWrap(true);
    Button_OK = named(new QPushButton(tr("OK"), this), "Button_OK");
    Button_OK->setDefault(true);
    button_cancel = named(new QPushButton(tr("Cancel"), this), "button_cancel");
    layOut();

    Timer1 = named(new QTimer(this), "Timer1");
    // At most about 20 ticks a second. The timer stays stopped until a file has been opened.
    Timer1->setInterval(50);

    connect(Image32, &TCropView::bandResizing, this, &TForm_crop::Image32RubberBandResizing);
    // A typed value counts once its editing ends (Enter, leaving the box,
    // an arrow step): the edge rules judge the whole number, not each digit.
    for (QSpinBox* edge : {edit1, edit2, edit3, edit4}) edge->setKeyboardTracking(false);
    connect(edit1, &QSpinBox::valueChanged, this, &TForm_crop::edit1Change);
    connect(edit2, &QSpinBox::valueChanged, this, &TForm_crop::edit2Change);
    connect(edit3, &QSpinBox::valueChanged, this, &TForm_crop::edit3Change);
    connect(edit4, &QSpinBox::valueChanged, this, &TForm_crop::edit4Change);
    connect(bsSkinButton14, &QPushButton::clicked, this, &TForm_crop::bsSkinButton14Click);
    connect(button_auto, &QPushButton::clicked, this, &TForm_crop::button_autoClick);
    connect(PREVIEW_CHECK, &QCheckBox::toggled, this, &TForm_crop::PREVIEW_CHECKClick);
    connect(Timer1, &QTimer::timeout, this, &TForm_crop::Timer1Timer);
    connect(Button_OK, &QPushButton::clicked, this, &TForm_crop::Button_OKClick);
    connect(button_cancel, &QPushButton::clicked, this, &TForm_crop::button_cancelClick);

    // The details go to the log and the user sees a general message. Construction still completes,
    // so the caller gets a usable object whose FormActivate reports the failure to open.
    if (!source_.LoadLibraries(libraryFolder.toStdString())) {
        FFLogFmt(nullptr, llError, "binding the crop dialog's libraries failed: %s", source_.LastError().c_str());
        message.warning(tr(MissingFilesMessage));
    }
}

TForm_crop::~TForm_crop() { FormClose(); }

// The two views side by side over Preview, the four edges in one row, the
// cropped size, then Default, Auto and its finding, OK and Cancel.
void TForm_crop::layOut() {
    // The views keep their designed gap and stay together in the middle.
    auto* views = rowOf({nullptr, Image32, Image, nullptr}, 0);
    views->insertSpacing(2, 35);

    auto* edges = new QHBoxLayout;
    edges->setSpacing(4);
    // The label numbers don't follow the edits: Label1 belongs to edit4, the bottom edge.
    const std::pair<QLabel*, QSpinBox*> rows[] = {{Label2, edit1}, {Label3, edit2}, {Label4, edit3}, {Label1, edit4}};
    for (int i = 0; i < 4; ++i) {
        // Stretch goes between the pairs only, so the first starts at the left margin and the last
        // ends at the right one.
        if (i > 0) edges->addStretch(1);
        edges->addWidget(rows[i].first);
        edges->addWidget(rows[i].second);
    }
    auto* size = new QHBoxLayout;
    size->setSpacing(4);
    // The list type is spelled out because labels and spin boxes are different pointer types and a
    // bare braced list would not compile.
    for (QWidget* w : std::initializer_list<QWidget*>{Label5, edit_x, Label6, edit_y}) size->addWidget(w);
    size->addStretch(1);
    auto* buttons = rowOf({bsSkinButton14, button_auto});
    buttons->addWidget(label_auto, 1);
    buttons->addWidget(Button_OK);
    buttons->addWidget(button_cancel);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(10, 10, 10, 9);
    column->setSpacing(8);
    column->addLayout(views);
    column->addWidget(PREVIEW_CHECK);
    column->addLayout(edges);
    column->addLayout(size);
    // Takes up the extra height when the window is maximized, keeping the buttons at the bottom.
    column->addStretch(1);
    column->addLayout(buttons);
    setDesignedLayout(this, column, QSize(DialogWidth, DialogHeight));
}

bool TForm_crop::FormActivate(TTree& job, const QString& file) {
    // Cleared first, so after a failed open the handlers that test job_ do nothing with an earlier
    // job.
    job_ = nullptr;
    file_ = file;
    label_auto->clear();
    if (!source_.Open(file.toStdString())) {
        FFLogFmt(nullptr, llWarning, "crop: %s: %s", file.toUtf8().constData(), source_.LastError().c_str());
        FormClose();
        return false;
    }
    Image32->setPicture(&source_.Picture());
    const TBitmap& picture = source_.Picture();
    // Must come before the Maximum calls below, which depend on this picture's size.
    editor_.Activate(picture.Width(), picture.Height(), job);
    // Narrowing a range can change a value and emit valueChanged: an old 200 under a new maximum
    // of 100 becomes 100. Without the flag, editChanged would pass that to the editor as if typed
    // and spoil the crop just loaded.
    listBusy_ = true;
    edit1->setRange(0, editor_.Maximum(crop::ceLeft));
    edit2->setRange(0, editor_.Maximum(crop::ceRight));
    edit3->setRange(0, editor_.Maximum(crop::ceTop));
    edit4->setRange(0, editor_.Maximum(crop::ceBottom));
    listBusy_ = false;
    Image32->setBand(editor_.Band());
    // Only borrowed: the job has to outlive the dialog's run. done() drops the pointer.
    job_ = &job;
    // The edits show the band at once, also before the preview's first tick:
    // an OK straight away stores this picture's crop, never older values.
    BandMoved();
    if (PREVIEW_CHECK->isChecked()) Timer1->start();
    return true;
}

int TForm_crop::Open(TTree& job, const QString& file) {
    if (!FormActivate(job, file)) return QDialog::Rejected;
    return exec();
}

void TForm_crop::showEdits() {
    const crop::TCropValues& e = editor_.Edits();
    // Each setValue that changes a number emits valueChanged. Unguarded, the first would re-enter
    // editChanged while the other three edits still show old values.
    listBusy_ = true;
    edit1->setValue(e.Left);
    edit2->setValue(e.Right);
    edit3->setValue(e.Top);
    edit4->setValue(e.Bottom);
    listBusy_ = false;
}

void TForm_crop::BandMoved() {
    updating_ = true;
    // The view's band is the input here. Code that changes the band in the editor must therefore
    // call setBand on the view before BandMoved, or the change is overwritten by the old band.
    editor_.SetBand(Image32->band());
    const crop::TCropValues& c = editor_.BandMoved();
    showEdits();
    listBusy_ = true;
    edit_x->setValue(editor_.SizeX());
    edit_y->setValue(editor_.SizeY());
    listBusy_ = false;
    // The rectangle takes left, top, right, bottom, while the edits run left, right, top, bottom.
    cropped_ = crop::CropBitmap(source_.Picture(), crop::TIntRect{c.Left, c.Top, c.Right, c.Bottom});
    Image->update();
    Image32->update();
    updating_ = false;
}

void TForm_crop::editChanged(crop::TCropEdit edit, QSpinBox* box) {
    // Values written by showEdits or by a range change end here; only the user's own go on to the
    // editor.
    if (listBusy_) return;
    editor_.EditChanged(edit, box->value());
    showEdits(); // the distance rule may have moved the value
    Image32->setBand(editor_.Band());
    // With the preview running, the next tick that brings a picture refreshes the size and the
    // cropped view. With it stopped, nothing else would, so it is done at once.
    if (!Timer1->isActive()) BandMoved();
}

void TForm_crop::edit1Change() { editChanged(crop::ceLeft, edit1); }
void TForm_crop::edit2Change() { editChanged(crop::ceRight, edit2); }
void TForm_crop::edit3Change() { editChanged(crop::ceTop, edit3); }
void TForm_crop::edit4Change() { editChanged(crop::ceBottom, edit4); }

void TForm_crop::bsSkinButton14Click() {
    editor_.Default();
    Image32->setBand(editor_.Band());
}

void TForm_crop::button_autoClick() {
    if (!job_) return;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // A decoder of its own, so the preview keeps its place.
    TFFDecoder decoder;
    crop::TBlackBorders borders;
    std::string error;
    const bool ok = crop::DetectBlackBorders(decoder, file_.toStdString(), borders, error);
    // Restored ahead of both early returns below; override cursors stack, and a missed restore
    // would leave the busy cursor on the whole application.
    QApplication::restoreOverrideCursor();
    if (!ok) {
        label_auto->setText(tr("No picture to look at: %1").arg(QString::fromStdString(error)));
        return;
    }
    // Keep is measured in pixels of the size the detection reports. If that is 1280 x 720 while
    // the editor works on 720 x 576, the numbers don't fit, so the band stays where it is.
    if (borders.Width != editor_.PictureWidth() || borders.Height != editor_.PictureHeight()) {
        label_auto->setText(tr("The picture changes size; no bars taken"));
        return;
    }
    // Done whether or not bars were found; Found only selects the message.
    editor_.PlaceBand(borders.Keep);
    Image32->setBand(editor_.Band());
    // Called directly so the edits and the cropped view follow even with the preview off.
    BandMoved();
    if (borders.Found)
        label_auto->setText(
            tr("Black bars found: picture %1 x %2").arg(borders.Keep.Width()).arg(borders.Keep.Height()));
    else
        label_auto->setText(tr("No black bars found"));
}

void TForm_crop::PREVIEW_CHECKClick() {
    if (PREVIEW_CHECK->isChecked()) {
        // Without an open job there is nothing to play, so the box just keeps its state for the
        // next FormActivate.
        if (job_) Timer1->start();
    } else {
        Timer1->stop();
    }
}

void TForm_crop::Timer1Timer() {
    // A tick that arrives while BandMoved is still working is dropped, not queued; the source
    // doesn't advance for it.
    if (updating_) return;
    switch (source_.Tick()) {
        case crop::TCropSource::tkPicture:
            // The band may not have moved, but the picture under it has, so the cropped part has
            // to be cut again.
            BandMoved();
            break;
        case crop::TCropSource::tkRewound:
            // Repaints the left view alone; the cropped view keeps its picture until the next
            // tkPicture.
            Image32->update();
            break;
        case crop::TCropSource::tkFailed:
            // The file stopped giving pictures: the last one stays.
            FFLogFmt(nullptr, llWarning, "crop preview stopped: %s", source_.LastError().c_str());
            // Otherwise the same warning could be logged at every tick. The check box stays
            // checked; switching it off and on starts the timer again.
            Timer1->stop();
            break;
    }
}

void TForm_crop::Button_OKClick() {
    Timer1->stop();
    // Reads the band once more, as it may have changed since the last BandMoved.
    editor_.SetBand(Image32->band());
    // Has to precede accept(), which ends in done(), where job_ is set to null.
    if (job_) editor_.StoreInto(*job_);
    accept();
}

void TForm_crop::button_cancelClick() {
    Timer1->stop();
    reject();
}

// Reached from a failed FormActivate, from done() and from the destructor, so it can run more than
// once for one file.
void TForm_crop::FormClose() {
    Timer1->stop();
    source_.Close();
}

// Qt's accept() and reject() both end here, as does closing the window or pressing Escape, so the
// file is closed before exec() returns in each case.
void TForm_crop::done(int result) {
    FormClose();
    job_ = nullptr;
    QDialog::done(result);
}
