// The Preferences row "Simultaneous conversions": a box of 1 up to the
// number of cores, written to Setup.ini ([Setup] Simultaneous) at once like
// the dialog's other choices; Cancel puts back what it showed when the
// dialog opened, Default sets 1.
#pragma once

#include "settings/app_folders.h"

#include <functional>

class QBoxLayout;
class QComboBox;
class QDialog;
class QPushButton;

// Fills `row` (the dialog's place under its last group) with the caption and
// the box. `saved` hears whether each write succeeded.
QComboBox* AttachSimultaneousChoice(QDialog* dialog, QBoxLayout* row, const AppFolders& folders,
                                    QPushButton* defaultButton, QPushButton* cancelButton,
                                    std::function<void(bool)> saved);
