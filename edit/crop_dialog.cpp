#include "edit/crop_dialog.h"

#include "effects/black_borders.h"
#include "engine/ff_log.h"
#include "widgets/skin_message.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

namespace {

const char* const MissingFilesMessage =
    QT_TRANSLATE_NOOP("TForm_crop", "Can not find required files, please reinstall!");

template <class T>
T* named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLabel* label(QWidget* parent, const char* name, const QString& text, QRect geometry) {
    QLabel* l = named(new QLabel(text, parent), name);
    l->setGeometry(geometry);
    return l;
}

// A numeric edit: typed values count when confirmed (Enter, leaving the
// edit, the arrows), not at every keystroke.
QSpinBox* numberEdit(QWidget* parent, const char* name, QRect geometry) {
    QSpinBox* box = named(new QSpinBox(parent), name);
    box->setGeometry(geometry);
    box->setKeyboardTracking(false);
    box->setRange(0, 0);
    return box;
}

} // namespace

TForm_crop::TForm_crop(const QString& libraryFolder, SkinMessage& message, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form_crop"));
    setWindowTitle(tr("Crop"));
    setModal(true);
    setFixedSize(DialogWidth, DialogHeight);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    using crop::TCropEditor;
    Image32 = named(new TCropView(this), "Image32");
    Image32->setGeometry(10, 10, TCropEditor::ViewWidth, TCropEditor::ViewHeight);
    Image32->setPicture(&source_.Picture());
    Image32->setBandEnabled(true);
    Image = named(new TCropView(this), "Image");
    Image->setGeometry(325, 10, TCropEditor::ViewWidth, TCropEditor::ViewHeight);
    Image->setPicture(&cropped_);

    PREVIEW_CHECK = named(new QCheckBox(tr("Preview"), this), "PREVIEW_CHECK");
    PREVIEW_CHECK->setGeometry(10, 228, 120, 22);
    PREVIEW_CHECK->setChecked(true);

    Label2 = label(this, "Label2", tr("Left:"), QRect(10, 262, 48, 24));
    edit1 = numberEdit(this, "edit1", QRect(60, 262, 84, 24));
    Label3 = label(this, "Label3", tr("Right:"), QRect(160, 262, 48, 24));
    edit2 = numberEdit(this, "edit2", QRect(208, 262, 84, 24));
    Label4 = label(this, "Label4", tr("Top:"), QRect(325, 262, 40, 24));
    edit3 = numberEdit(this, "edit3", QRect(367, 262, 84, 24));
    Label1 = label(this, "Label1", tr("Bottom:"), QRect(463, 262, 56, 24));
    edit4 = numberEdit(this, "edit4", QRect(521, 262, 84, 24));
    Label2->setBuddy(edit1);
    Label3->setBuddy(edit2);
    Label4->setBuddy(edit3);
    Label1->setBuddy(edit4);

    Label5 = label(this, "Label5", tr("Cropped area size:"), QRect(10, 296, 124, 24));
    edit_x = numberEdit(this, "edit_x", QRect(136, 296, 70, 24));
    Label6 = label(this, "Label6", tr("X"), QRect(212, 296, 14, 24));
    edit_y = numberEdit(this, "edit_y", QRect(228, 296, 70, 24));
    for (QSpinBox* size : {edit_x, edit_y}) {
        size->setReadOnly(true);
        size->setButtonSymbols(QAbstractSpinBox::NoButtons);
        size->setRange(-1000000, 1000000);
        size->setFocusPolicy(Qt::NoFocus);
    }

    bsSkinButton14 = named(new QPushButton(tr("Default"), this), "bsSkinButton14");
    bsSkinButton14->setGeometry(10, 330, 80, 26);
    button_auto = named(new QPushButton(tr("Auto"), this), "button_auto");
    button_auto->setGeometry(96, 330, 80, 26);
    button_auto->setToolTip(tr("Put the band on the picture's black bars"));
    label_auto = label(this, "label_auto", QString(), QRect(184, 330, 232, 26));
    Button_OK = named(new QPushButton(tr("OK"), this), "Button_OK");
    Button_OK->setGeometry(425, 330, 85, 26);
    Button_OK->setDefault(true);
    button_cancel = named(new QPushButton(tr("Cancel"), this), "button_cancel");
    button_cancel->setGeometry(520, 330, 85, 26);

    Timer1 = named(new QTimer(this), "Timer1");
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

    if (!source_.LoadLibraries(libraryFolder.toStdString())) {
        FFLogFmt(nullptr, llError, "binding the crop dialog's libraries failed: %s", source_.LastError().c_str());
        message.warning(tr(MissingFilesMessage));
    }
}

TForm_crop::~TForm_crop() { FormClose(); }

bool TForm_crop::FormActivate(TTree& job, const QString& file) {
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
    editor_.Activate(picture.Width(), picture.Height(), job);
    listBusy_ = true;
    edit1->setRange(0, editor_.Maximum(crop::ceLeft));
    edit2->setRange(0, editor_.Maximum(crop::ceRight));
    edit3->setRange(0, editor_.Maximum(crop::ceTop));
    edit4->setRange(0, editor_.Maximum(crop::ceBottom));
    listBusy_ = false;
    Image32->setBand(editor_.Band());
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
    listBusy_ = true;
    edit1->setValue(e.Left);
    edit2->setValue(e.Right);
    edit3->setValue(e.Top);
    edit4->setValue(e.Bottom);
    listBusy_ = false;
}

void TForm_crop::BandMoved() {
    updating_ = true;
    editor_.SetBand(Image32->band());
    const crop::TCropValues& c = editor_.BandMoved();
    showEdits();
    listBusy_ = true;
    edit_x->setValue(editor_.SizeX());
    edit_y->setValue(editor_.SizeY());
    listBusy_ = false;
    cropped_ = crop::CropBitmap(source_.Picture(), crop::TIntRect{c.Left, c.Top, c.Right, c.Bottom});
    Image->update();
    Image32->update();
    updating_ = false;
}

void TForm_crop::editChanged(crop::TCropEdit edit, QSpinBox* box) {
    if (listBusy_) return;
    editor_.EditChanged(edit, box->value());
    showEdits(); // the distance rule may have moved the value
    Image32->setBand(editor_.Band());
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
    QApplication::restoreOverrideCursor();
    if (!ok) {
        label_auto->setText(tr("No picture to look at: %1").arg(QString::fromStdString(error)));
        return;
    }
    if (borders.Width != editor_.PictureWidth() || borders.Height != editor_.PictureHeight()) {
        label_auto->setText(tr("The picture changes size; no bars taken"));
        return;
    }
    editor_.PlaceBand(borders.Keep);
    Image32->setBand(editor_.Band());
    BandMoved();
    if (borders.Found)
        label_auto->setText(
            tr("Black bars found: picture %1 x %2").arg(borders.Keep.Width()).arg(borders.Keep.Height()));
    else
        label_auto->setText(tr("No black bars found"));
}

void TForm_crop::PREVIEW_CHECKClick() {
    if (PREVIEW_CHECK->isChecked()) {
        if (job_) Timer1->start();
    } else {
        Timer1->stop();
    }
}

void TForm_crop::Timer1Timer() {
    if (updating_) return;
    switch (source_.Tick()) {
        case crop::TCropSource::tkPicture:
            BandMoved();
            break;
        case crop::TCropSource::tkRewound:
            Image32->update();
            break;
        case crop::TCropSource::tkFailed:
            // The file stopped giving pictures: the last one stays.
            FFLogFmt(nullptr, llWarning, "crop preview stopped: %s", source_.LastError().c_str());
            Timer1->stop();
            break;
    }
}

void TForm_crop::Button_OKClick() {
    Timer1->stop();
    editor_.SetBand(Image32->band());
    if (job_) editor_.StoreInto(*job_);
    accept();
}

void TForm_crop::button_cancelClick() {
    Timer1->stop();
    reject();
}

void TForm_crop::FormClose() {
    Timer1->stop();
    source_.Close();
}

void TForm_crop::done(int result) {
    FormClose();
    job_ = nullptr;
    QDialog::done(result);
}
