// The clip dialog: plays a job's file with the main window's player (it
// borrows the player and shows it in its own `display`) and lets the user
// choose a start and an end by dragging two markers, typing times or taking
// the playing position. Each change of a time is written into the job's
// ClipStart / ClipEnd at once; OK leaves the clip flag and the list node to
// the main window, Cancel puts the job's times back as they were. The
// selection's arithmetic lives in clip_range.h.
#pragma once

#include "effects/clip_range.h"
#include "media/ff_player.h"
#include "media/player_display.h"
#include "profiles/job_record.h"

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class TQorButton;
class TQorImage;

class TForm_clip : public QDialog {
    Q_OBJECT
public:
    static constexpr int DialogWidth = 445;
    static constexpr int DialogHeight = 564;
    static constexpr int SliderMaximum = 406;

    // The player is the main window's; seeking and resumeAfterSeek are the
    // window's seek flags, shared while the dialog shows.
    TForm_clip(TFFPlayer& player, bool& seeking, bool& resumeAfterSeek, QWidget* parent = nullptr);
    ~TForm_clip() override;

    // Shows the dialog for a job's file: opens it paused and places the
    // markers. QDialog::Accepted after OK; Rejected after Cancel, closing, or
    // when the file cannot be opened (the dialog then closes at once).
    int Open(TTree& job, const QString& file);
    // From activation until the dialog has closed: the player's events are the dialog's.
    bool Showing() const { return showing_; }
    // The file is open and the markers placed (until the dialog closes).
    bool Activated() const { return activated_; }

    // Player events while the dialog shows.
    void FFPlayerFileOpen(TCustomPlayer* Sender, int64_t ADuration, int AFrameWidth, int AFrameHeight,
                          int& AScreenWidth, int& AScreenHeight);
    void FFPlayerPosition(TCustomPlayer* Sender, int64_t APTS);
    void FFPlayerState(TCustomPlayer* Sender, TPlayState APlayState);

    // Handlers.
    void QorButton_playClick();
    void QorButton_pauseClick();
    void QorButton_stopClick();
    void QorButton_play1Click();
    void QorButton1Click();
    void QorButton2Click();
    void bsSkinButton1Click();
    void bsSkinButton2Click();
    void bsSkinButton3Click();
    void Edit1Change();
    void Edit2Change();
    void SOUND_ONClick();
    void SOUND_OFFClick();
    void SOUND_VOLChange(int value);
    void bsSkinSlider2Change(int value);
    void bsSkinSlider2MouseUp();
    // Markers: the cursor's x on the screen.
    void QorButton_startMouseDown(int screenX);
    void QorButton_startMouseMove(int screenX);
    void QorButoon_endMouseDown(int screenX) { QorButton_startMouseDown(screenX); }
    void QorButoon_endMouseMove(int screenX);
    void MarkerMouseUp() { dragging_ = false; }
    void Button_OKClick() { accept(); }
    void button_cancelClick() { reject(); }

    // The selection as it stands, and the duration the player reported.
    const clip::TSelection& Selection() const { return selection_; }
    int64_t Duration() const { return duration_; }
    bool PlaySelection() const { return playSelection_; }

    // Controls (member names are the designed control names).
    TPlayerDisplay* display = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label9 = nullptr;
    QLabel* Label7 = nullptr;
    TQorImage* SOUND_ON = nullptr;
    TQorImage* SOUND_OFF = nullptr;
    QSlider* SOUND_VOL = nullptr;
    QSlider* bsSkinSlider2 = nullptr;
    QProgressBar* PLAY_BAR = nullptr;
    QLabel* Image_clip = nullptr;
    TQorButton* QorButton_start = nullptr;
    TQorButton* QorButoon_end = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* bsSkinButton1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QPushButton* bsSkinButton2 = nullptr;
    QLabel* Label3 = nullptr;
    QPushButton* bsSkinButton3 = nullptr;
    TQorButton* QorButton_play = nullptr;
    TQorButton* QorButton_pause = nullptr;
    TQorButton* QorButton_stop = nullptr;
    TQorButton* QorButton_play1 = nullptr;
    TQorButton* QorButton1 = nullptr;
    TQorButton* QorButton2 = nullptr;
    QPushButton* Button_OK = nullptr;
    QPushButton* button_cancel = nullptr;

public slots:
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layOut(QLabel* startLabel, QLabel* endLabel, QLabel* lengthLabel, QWidget* trackArea, QWidget* playBarTrack);
    bool FormActivate(TTree& job, const QString& file);
    bool sliderUserDown() const;
    // Shows the selection: markers, range bar, edits (which store the times
    // into the job) and the length.
    void showSelection();
    void placeMarkers();
    void resumeOrReopen();
    void setPlayBar(int width);

    TFFPlayer& player_;
    bool& seeking_;
    bool& resumeAfterSeek_;
    TTree* job_ = nullptr;
    int64_t oldClipStart_ = 0, oldClipEnd_ = 0;
    QString fileName_;
    int64_t duration_ = 0;
    clip::TSelection selection_;
    bool showing_ = false;
    bool activated_ = false;
    bool dragging_ = false;
    int lastX_ = 0;
    bool playSelection_ = false;
    bool selectionReached_ = false; // a position inside the selection came since the button
    bool sliderLeftDown_ = false;
};
