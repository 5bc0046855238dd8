// The Preferences group "Folders and Names": whether Add Folder takes
// sub-folders too, "Keep folder structure", "Beside the source" and the
// pattern of the output names. Each control writes its Setup.ini key at
// once like the dialog's other choices (a pattern only once it may be
// used; until then the group says why not); Cancel puts back what the group
// showed when the dialog opened, Default the designed values.
#pragma once

#include "settings/app_folders.h"
#include "settings/folder_settings.h"

#include <functional>

class QBoxLayout;
class QCheckBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;

struct TFolderChoiceControls {
    QCheckBox* Recursive = nullptr;
    QCheckBox* KeepStructure = nullptr;
    QCheckBox* OutputBeside = nullptr;
    QLineEdit* NamePattern = nullptr;
    QLabel* Fields = nullptr;         // the fields a pattern may use
    QLabel* PatternProblem = nullptr; // in its place: why the typed pattern is not used
    // The values the controls show.
    setup::TFolderChoices Values() const;
    // Shows values (no key is written).
    void Show(const setup::TFolderChoices& values) const;
    // Shows whether the typed pattern may be used; true when it may.
    bool ShowProblem() const;
};

// Adds the group into the dialog's `place` (a layout slot under its last row).
// `saved` hears whether each write succeeded.
TFolderChoiceControls AttachFolderChoices(QDialog* dialog, QBoxLayout* place, const AppFolders& folders,
                                          QPushButton* defaultButton, QPushButton* cancelButton,
                                          std::function<void(bool)> saved);
