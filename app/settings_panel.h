// The output settings of one job in eleven drop-down boxes, grouped "Video"
// and "Audio": the main window's settings panel and the profile settings
// dialog are two of these. A panel shows the job it was given and follows it:
// whenever the job's settings change (a choice in the other panel, Default,
// Cancel, a new profile) it shows them again, so the two never need to be
// kept in step with each other. A choice is parsed by the panel's rules
// (job_record.h) and stored through the job session's typed setters.
//
// Laid out with Qt layouts: each box is as wide as its longest item and the
// captions keep their widths, so the panel grows with its texts and cuts
// none off.
#pragma once

#include "batch/job_session.h"
#include "batch/sound_tracks.h"
#include "profiles/job_record.h"
#include "profiles/profile_settings.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class TSubtitleBox;

class TSettingsPanel : public QWidget {
    Q_OBJECT
public:
    // The main window's panel: the groups side by side, the boxes named as
    // designed ("Video_size", ...). The dialog's: the groups one above the
    // other, the size and bit-rate boxes named "Video_size1",
    // "video_quality1" and "audio_quality1", the frame rate before the
    // aspect, the video bit rate captioned "Bit Rate:", and the channels
    // looked up by the dialog's names.
    enum TLook { plWindow, plDialog };

    TSettingsPanel(TJobSession& session, TLook look, QWidget* parent = nullptr);
    ~TSettingsPanel() override;

    // The job a choice is stored into (the window's: the first selected
    // node's job); null stores nothing (the list is busy). Without one a
    // choice goes to the shown job.
    void SetTarget(std::function<TJobNode*()> target);

    // Show job: the boxes take the job's profile lists with the job's values
    // selected, and the panel follows the job from then on. The window's
    // panel selects the profile's own picture size and keeps what its aspect
    // and volume boxes show; the dialog's shows the job's. A job without a
    // profile empties the panel.
    void ShowJob(TJobNode* job);
    // Empty panel: the eight boxes the profile fills lose their choices; no
    // job is followed.
    void EmptyPanel();
    TJobNode* ShownJob() const { return shown_; }

    // The change handler of the eleven boxes: `changed` was chosen.
    void Video_sizeChange(TPanelBox changed);
    // A text typed into the video bit-rate box: a file size ("25 MB")
    // becomes the job's target, a plain number a bit rate in kbit/s.
    void videoQualityTyped();
    // The loudness box was ticked or unticked.
    void loudnessToggled(bool checked);
    // A choice of the sound track box (settings_panel_tracks.cpp).
    void soundTrackChosen();

    QComboBox* Box(TPanelBox box) const { return boxes_[box]; }

    QGroupBox* VideoGroup = nullptr;
    QGroupBox* AudioGroup = nullptr;
    QComboBox* Video_size = nullptr;
    QComboBox* video_quality = nullptr;
    QComboBox* Video_Encoder = nullptr;
    QComboBox* AspectRatio = nullptr;
    QComboBox* Video_FrameRate = nullptr;
    QComboBox* Norm = nullptr;
    QComboBox* Channels = nullptr;
    QComboBox* Audio_Encoder = nullptr;
    QComboBox* Audio_Volume = nullptr;
    QComboBox* audio_quality = nullptr;
    QComboBox* Audio_SampleRate = nullptr;
    // "Normalize loudness" (EBU R128): ticked, the job's sound is brought to
    // its target, -16 LUFS unless it has one already (a profile of the
    // user's own may carry -23); unticked, it stays as it is.
    QCheckBox* Normalize_Loudness = nullptr;
    // "Sound track": which of the source's sound tracks the output gets
    // (batch/sound_tracks.h): "Default" (the track a conversion takes by
    // itself), one of them, or "All tracks" where the output keeps them.
    QComboBox* Sound_Track = nullptr;
    // Below the groups of the window's panel: the job's subtitle choice
    // (app/subtitle_box.h); null in the dialog's.
    TSubtitleBox* SubtitleGroup = nullptr;

signals:
    // A typed target size the job cannot reach; the text names the smallest one.
    void targetSizeRefused(const QString& message);

private:
    void createBoxes();
    void createSoundTrackBox(QGridLayout* audioGrid);
    // The shown job's tracks and choice; "Default" alone without a job.
    void showSoundTracks();
    QString soundTrackText(const soundtracks::TTrackChoice& choice) const;
    TJobNode* target() const;
    void sessionChanged(const TJobChange& change);
    // Shows the shown job again when its profile or settings changed
    // elsewhere.
    void follow();
    // Fills the boxes from the shown job: by the show rules (a new job or
    // profile) or with every value of the job.
    void fill(bool showRules);
    void showTargetSize();
    // Runs a store into the job: this panel does not follow its own change.
    void store(TJobNode* job, const std::function<void()>& change);
    void remember();

    TJobSession& session_;
    const TLook look_;
    int subscription_ = 0;
    std::function<TJobNode*()> target_;
    QComboBox* boxes_[PanelBoxCount] = {};
    TJobNode* shown_ = nullptr;
    // What the boxes show: the job's profile and settings when last shown.
    int shownProfile_ = -1;
    TJobSettingsCopy shownSettings_;
    bool filling_ = false;
    bool storing_ = false;
};
