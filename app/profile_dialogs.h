// The dialogs of the user profiles: the name dialog of a save
// (TForm_SavePro) and the profile settings dialog (TForm_seting), whose
// eleven boxes share the main window's change handler with the settings
// panel. The rules behind them are in profile_settings.h and user_profiles.h.
#pragma once

#include "profiles/job_record.h"
#include "profiles/profile_settings.h"

#include <QDialog>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TForm1;
class TJobNode;

// "Save Profile As": asks for the name of a new user profile.
class TForm_SavePro : public QDialog {
    Q_OBJECT
public:
    explicit TForm_SavePro(QWidget* parent = nullptr);

    // Shows the dialog modally with the name preset; the name as typed (an
    // empty name too) after OK, nothing after Cancel or closing.
    std::optional<QString> Ask(const QString& preset);

    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* ButtonOK = nullptr;
    QPushButton* ButtonCancel = nullptr;
};

// "Profile settings": the selected job's output settings in a dialog of its
// own, with Default, Cancel and Save as. Its boxes mirror the panel's by
// position: a choice in either writes into the job through the panel's rules.
class TForm_seting : public QDialog {
    Q_OBJECT
public:
    explicit TForm_seting(TForm1* form);

    // Gives every box the main window's change handler (once, at start).
    void FormCreate();
    // Keeps a copy of the selected job's settings, fills the boxes from the
    // job and offers "Save as" only for a job with a catalog profile.
    void FormActivate();
    void bsSkinButton1Click(); // Default
    void bsSkinButton2Click(); // Cancel: the copy goes back, then the dialog closes
    void bsSkinButton3Click(); // Save as

    // The dialog's box for a panel box, and the panel box a dialog box
    // stands for (PanelBoxCount for any other box).
    QComboBox* Box(TPanelBox box) const;
    TPanelBox RoleOf(const QComboBox* box) const;

    // The copy taken at activation.
    const TJobSettingsCopy& SavedSettings() const { return saved_; }

    // The widget that holds the panel's boxes.
    QWidget* SettingsPanel = nullptr;
    QComboBox* Video_size1 = nullptr;
    QComboBox* video_quality1 = nullptr;
    QComboBox* Video_Encoder = nullptr;
    QComboBox* AspectRatio = nullptr;
    QComboBox* Video_FrameRate = nullptr;
    QComboBox* Norm = nullptr;
    QComboBox* Channels = nullptr;
    QComboBox* Audio_Encoder = nullptr;
    QComboBox* Audio_Volume = nullptr;
    QComboBox* audio_quality1 = nullptr;
    QComboBox* Audio_SampleRate = nullptr;
    QPushButton* bsSkinButton3 = nullptr; // Save as
    QPushButton* bsSkinButton1 = nullptr; // Default
    QPushButton* ButtonOK = nullptr;
    QPushButton* bsSkinButton2 = nullptr; // Cancel

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Fills the dialog's boxes (and with `panelToo` the panel's) from the
    // job's current values, without writing anything back.
    void fillBoxes(TJobNode* job, bool panelToo);

    TForm1* form_;
    TJobSettingsCopy saved_;
};
