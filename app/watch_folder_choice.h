// The Preferences group "Watch Folder": the folder whose arriving files are
// converted ([Setup] WatchFolder; "Off" empties it), the profile they get
// (WatchProfile), the output folder (WatchOutput; "Off" there means the main
// window's output folder) and whether sub-folders are watched too
// (WatchSubfolders). Each change is written to Setup.ini at once, like the
// dialog's other choices; Cancel puts back what the group showed when the
// dialog opened, Default turns the watch off.
#pragma once

#include "settings/app_folders.h"

#include <QStringList>

#include <functional>

class FolderPicker;
class QBoxLayout;
class QCheckBox;
class QComboBox;
class QDialog;
class QGroupBox;
class QLineEdit;
class QPushButton;
class TQorButton;

struct TWatchFolderChoice {
    QGroupBox* Group = nullptr;
    QLineEdit* Folder = nullptr;
    TQorButton* FolderBrowse = nullptr;
    QPushButton* FolderOff = nullptr;
    QComboBox* Profile = nullptr; // "Default profile", then the profiles by index
    QLineEdit* Output = nullptr;
    TQorButton* OutputBrowse = nullptr;
    QPushButton* OutputOff = nullptr;
    QCheckBox* Subfolders = nullptr;
};

// Adds the group under the dialog's last row, moving the buttons down.
// `profileNames` gives the profiles' names each time the dialog opens;
// `saved` hears whether each write succeeded.
TWatchFolderChoice AttachWatchFolderChoice(QDialog* dialog, QBoxLayout* place, const AppFolders& folders,
                                           FolderPicker& picker, std::function<QStringList()> profileNames,
                                           QPushButton* defaultButton, QPushButton* cancelButton,
                                           std::function<void(bool)> saved);
