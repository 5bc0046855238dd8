// The dialogs of the user profiles: the name dialog of a save
// (TForm_SavePro) and the profile settings dialog (TForm_seting), whose
// boxes are a settings panel like the main window's. The rules behind them
// are in profile_settings.h and user_profiles.h.
#pragma once

#include "profiles/job_record.h"
#include "profiles/profile_settings.h"

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class TForm1;
class TJobNode;
class TSettingsPanel;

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

// "Profile settings": the selected job's output settings in a settings
// panel of its own, with Default, Cancel and Save as. The panel shows the
// job and follows it, as the main window's panel does: a choice in either is
// stored into the job once, and both show it.
class TForm_seting : public QDialog {
    Q_OBJECT
public:
    static constexpr int DesignedWidth = 482;
    static constexpr int DesignedHeight = 332;

    explicit TForm_seting(TForm1* form);

    // The panel's choices go where the main window's go (once, at start).
    void FormCreate();
    // Keeps a copy of the selected job's settings, shows the job and offers
    // "Save as" only for a job with a catalog profile.
    void FormActivate();
    void bsSkinButton1Click(); // Default
    void bsSkinButton2Click(); // Cancel: the copy goes back, then the dialog closes
    void bsSkinButton3Click(); // Save as

    // The copy taken at activation.
    const TJobSettingsCopy& SavedSettings() const { return saved_; }

    TSettingsPanel* SettingsPanel = nullptr;
    QPushButton* bsSkinButton3 = nullptr; // Save as
    QPushButton* bsSkinButton1 = nullptr; // Default
    QPushButton* ButtonOK = nullptr;
    QPushButton* bsSkinButton2 = nullptr; // Cancel

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TForm1* form_;
    TJobSettingsCopy saved_;
};
