/*
 * Builds the row by handing AttachPreferenceChoice a description of it: caption, object names,
 * items and a pair of read and write callbacks.
 */
#include "app/simultaneous_choice.h"

#include "app/preference_choice.h"
#include "settings/simultaneous_setting.h"

#include <QComboBox>
#include <QCoreApplication>

QComboBox* AttachSimultaneousChoice(QDialog* dialog, QBoxLayout* row, const AppFolders& folders,
                                    QPushButton* defaultButton, QPushButton* cancelButton,
                                    std::function<void(bool)> saved) {
    TPreferenceChoice choice;
    choice.Caption = QCoreApplication::translate("TForm_Preferences", "Simultaneous conversions:");
    choice.LabelName = QStringLiteral("Label_simultaneous");
    choice.BoxName = QStringLiteral("ComboBox_simultaneous");
    for (int count = 1; count <= setup::maxSimultaneous(); ++count) choice.Items << QString::number(count);
    // Item 0 stands for the count 1, so both callbacks shift by one: a stored 4 selects index 3,
    // and picking index 3 writes 4. They hold their own copy of the folders, as they run after
    // this function has returned.
    choice.Read = [folders] { return setup::readSimultaneous(folders) - 1; };
    choice.Write = [folders](int index) { return setup::writeSimultaneous(folders, index + 1); };
    QComboBox* box =
        AttachPreferenceChoice(dialog, row, std::move(choice), defaultButton, cancelButton, std::move(saved));
    box->setMinimumWidth(80);
    return box;
}
