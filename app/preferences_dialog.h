// The Preferences dialog. Each control writes its setting through
// SetupSettings as soon as it changes; Cancel puts back the values the
// dialog showed when it was opened, Default the values of a fresh
// installation. The dialog also runs the update check ("Update Now" and the
// automatic schedule when the main window is shown).
#pragma once

#include "app/file_picker.h"
#include "app/folder_choices.h"
#include "aux/update_check.h"
#include "aux/update_dialog.h"
#include "settings/setup_settings.h"
#include "widgets/desktop_services.h"
#include "widgets/folder_picker.h"
#include "widgets/skin_message.h"

#include <QDate>
#include <QDialog>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QBoxLayout;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TQorButton;

struct PreferencesServices {
    SetupSettings* settings = nullptr;
    SkinMessage* message = nullptr;
    DesktopServices* desktop = nullptr;
    FolderPicker* folderPicker = nullptr;
    // Chooses the completion sound; the dialog's own file dialog when null.
    FilePicker* filePicker = nullptr;
    // The update check's program facts (version, program folder, own file name).
    QString version;
    QString executableName;
    // The profiles' names for the watch folder's profile box (none: only the default profile).
    std::function<QStringList()> profileNames;
    // The key that update lists must be signed with (tests sign with their own).
    updatesig::PublicKey updateKey = updatesig::BuiltInUpdateKey();
};

class TForm_Preferences : public QDialog {
    Q_OBJECT
public:
    explicit TForm_Preferences(PreferencesServices services, QWidget* parent = nullptr);
    ~TForm_Preferences() override;

    // Takes the `tsave` record: the values the dialog shows now.
    void FormActivate();
    // Counts the start day and runs the update check when it is due and
    // automatic checks are on; quiet about "no update" and "no connection"
    // while the dialog is not showing.
    void RunUpdateSchedule(const QDate& today = QDate::currentDate());

    void ComboBox1Change(int index);
    void grpPriorityClick(int index);
    void Edit2Change(const QString& text);
    void QorButton1Click();
    void bsSkinButton4Click();
    void ComboBox2Change(int index);
    void Edit4Change(int value);
    void bsSkinButton1Click();
    void Sound_completeClick();
    void Edit3Change(const QString& text);
    void QorButton2Click();
    void Clip_1Click();
    void update_checkClick();
    void ComboBox3Change(int index);
    void Button_nowClick();
    void DefaultButtonClick();
    void Button_OKClick();
    void button_cancelClick();

    // The values the controls show, and showing values (no handler runs).
    TPreferenceValues ControlValues() const;
    void ShowValues(const TPreferenceValues& values);
    // The thread priority the radio group shows (-1 when none).
    int PriorityIndex() const;

    TPreferenceValues tsave;

    QComboBox* ComboBox1 = nullptr;
    QGroupBox* grpPriority = nullptr;
    QButtonGroup* grpPriorityItems = nullptr;
    QLineEdit* Edit2 = nullptr;
    TQorButton* QorButton1 = nullptr;
    QPushButton* bsSkinButton4 = nullptr;
    QComboBox* ComboBox2 = nullptr;
    QSpinBox* Edit4 = nullptr;
    QPushButton* bsSkinButton1 = nullptr;
    QCheckBox* Sound_complete = nullptr;
    QLineEdit* Edit3 = nullptr;
    TQorButton* QorButton2 = nullptr;
    QRadioButton* Clip_1 = nullptr;
    QRadioButton* Clip_2 = nullptr;
    QCheckBox* update_check = nullptr;
    QComboBox* ComboBox3 = nullptr;
    QPushButton* Button_now = nullptr;
    QPushButton* DefaultButton = nullptr;
    QPushButton* Button_OK = nullptr;
    QPushButton* button_cancel = nullptr;
    // The completion sound's file dialog ("Wave File").
    QFileDialog* SoundDialog = nullptr;
    // "Folders and Names": sub-folders, where outputs go, their names.
    TFolderChoiceControls FolderChoices;

    UpdateCheck* UpdateChecker = nullptr;
    TForm_Update* Form_Update = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QBoxLayout* simultaneousRow_ = nullptr; // filled by the simultaneous conversions row
    QBoxLayout* subtitleRow_ = nullptr;     // ... and the subtitle choice of new files
    QBoxLayout* watchPlace_ = nullptr;      // the watched folder's group
    QBoxLayout* folderPlace_ = nullptr;     // the group of folders and names
    // "Update Now" is on while an update address is set and no check runs.
    void enableUpdateNow(bool busy);
    void createControls();
    void connectControls();
    void enableSoundControls();
    // Warns once per failed write that Setup.ini could not be written.
    void saved(bool ok);

    PreferencesServices services_;
    std::unique_ptr<FilePicker> ownFilePicker_;
};

// Keeps the main window's "After Done" items and the settings' after-done
// choice together: checking an item sets the choice, a changed choice (the
// Preferences box, Cancel, Default) checks its item.
void ConnectAfterDoneMenu(SetupSettings& settings, const std::vector<QAction*>& items);
