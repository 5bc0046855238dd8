// The crop dialog: a picture of the job's file with a rubber band on the
// left, the cropped part on the right, and the crop in picture pixels in four
// edits that follow the band (and move it). With "Preview" the left view
// plays the video in a loop. "Auto" puts the band on the picture's black
// bars. OK writes the crop into the job; the main window then shows it in the
// list. The geometry lives in crop::TCropEditor; the handlers move values
// between it and the controls.
#pragma once

#include "edit/crop_view.h"
#include "effects/crop_geometry.h"
#include "effects/crop_source.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;
class SkinMessage;

class TForm_crop : public QDialog {
    Q_OBJECT
public:
    static constexpr int DialogWidth = 615;
    static constexpr int DialogHeight = 365;

    // Creation: binds the dialog's own decoder from the library folder; when
    // that fails the message box says so (the dialog then closes at once on
    // every opening, as no file can be opened).
    TForm_crop(const QString& libraryFolder, SkinMessage& message, QWidget* parent = nullptr);
    ~TForm_crop() override;

    // Activation for a job: opens the file, shows its first picture and
    // places the band. False when the dialog has to close at once (no file,
    // no video, fewer than two pictures); the job is left alone then.
    bool FormActivate(TTree& job, const QString& file);
    // Activation, then the dialog shown modally; QDialog::Accepted after OK
    // (the job holds the crop), Rejected otherwise.
    int Open(TTree& job, const QString& file);

    // Handlers.
    void Image32RubberBandResizing() { BandMoved(); }
    void BandMoved();
    void edit1Change();
    void edit2Change();
    void edit3Change();
    void edit4Change();
    void bsSkinButton14Click();
    void button_autoClick();
    void PREVIEW_CHECKClick();
    void Timer1Timer();
    void Button_OKClick();
    void button_cancelClick();
    void FormClose();

    const crop::TCropEditor& Editor() const { return editor_; }
    const crop::TCropSource& Source() const { return source_; }
    // The right view's picture: the cropped part.
    const TBitmap& CroppedPicture() const { return cropped_; }

    // Controls (member names are the designed control names).
    TCropView* Image32 = nullptr;
    TCropView* Image = nullptr;
    QCheckBox* PREVIEW_CHECK = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QSpinBox* edit1 = nullptr; // left
    QSpinBox* edit2 = nullptr; // right
    QSpinBox* edit3 = nullptr; // top
    QSpinBox* edit4 = nullptr; // bottom
    QSpinBox* edit_x = nullptr;
    QSpinBox* edit_y = nullptr;
    QPushButton* bsSkinButton14 = nullptr; // Default
    QPushButton* button_auto = nullptr;
    QLabel* label_auto = nullptr; // what Auto found
    QPushButton* Button_OK = nullptr;
    QPushButton* button_cancel = nullptr;
    QTimer* Timer1 = nullptr;

    void done(int result) override;

private:
    void layOut();
    void editChanged(crop::TCropEdit edit, QSpinBox* box);
    void showEdits();

    crop::TCropEditor editor_;
    crop::TCropSource source_;
    TBitmap cropped_{1, 1, 24};
    TTree* job_ = nullptr;
    QString file_;
    // The preview timer skips a tick while the band's crop is being shown.
    bool updating_ = false;
    // The edits' change handlers ignore values the dialog sets itself.
    bool listBusy_ = false;
};
