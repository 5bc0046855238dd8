/*
 * Describes the row to AttachPreferenceChoice, with setup::SubtitleDefaults as the table that
 * turns an item's position into the stored value and back.
 */
#include "app/subtitle_default_choice.h"

#include "app/preference_choice.h"
#include "settings/subtitle_setting.h"

#include <QCoreApplication>

QComboBox* AttachSubtitleDefaultChoice(QDialog* dialog, QBoxLayout* row, const AppFolders& folders,
                                       QPushButton* defaultButton, QPushButton* cancelButton,
                                       std::function<void(bool)> saved) {
    TPreferenceChoice choice;
    choice.Caption = QCoreApplication::translate("TForm_Preferences", "Subtitles of new files:");
    choice.LabelName = QStringLiteral("Label_subtitles");
    choice.BoxName = QStringLiteral("ComboBox_subtitles");
    // The items in the order of setup::SubtitleDefaults.
    for (const char* item :
         {QT_TRANSLATE_NOOP("TForm_Preferences", "None"), QT_TRANSLATE_NOOP("TForm_Preferences", "Keep"),
          QT_TRANSLATE_NOOP("TForm_Preferences", "Burn track 1")})
        choice.Items << QCoreApplication::translate("TForm_Preferences", item);
    // The position in the table is the item's index, so adding or moving an entry there means the
    // same change to the items above. A stored value the table lacks reads as -1.
    choice.Read = [folders] { return int(setup::SubtitleDefaults.indexOf(setup::readSubtitleDefault(folders))); };
    // Index 2, "Burn track 1", writes the table's third entry.
    choice.Write = [folders](int index) {
        return setup::writeSubtitleDefault(folders, setup::SubtitleDefaults.value(index));
    };
    return AttachPreferenceChoice(dialog, row, std::move(choice), defaultButton, cancelButton, std::move(saved));
}
