// The Preferences row "Subtitles of new files": None (dropped, the
// default), Keep or Burn track 1, written to Setup.ini ([Setup] Subtitles)
// at once like the dialog's other choices; Cancel puts back what it showed
// when the dialog opened, Default sets None. Files added later take it
// where they can; each job's own choice is in the settings panel.
#pragma once

#include "settings/app_folders.h"

#include <functional>

class QBoxLayout;
class QComboBox;
class QDialog;
class QPushButton;

QComboBox* AttachSubtitleDefaultChoice(QDialog* dialog, QBoxLayout* row, const AppFolders& folders,
                                       QPushButton* defaultButton, QPushButton* cancelButton,
                                       std::function<void(bool)> saved);
