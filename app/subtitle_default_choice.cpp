#include "app/subtitle_default_choice.h"

#include "app/dialog_shown.h"
#include "settings/subtitle_setting.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <memory>

QComboBox* AttachSubtitleDefaultChoice(QDialog* dialog, QBoxLayout* row, const AppFolders& folders,
                                       QPushButton* defaultButton, QPushButton* cancelButton,
                                       std::function<void(bool)> saved) {
    auto* label = new QLabel(QCoreApplication::translate("TForm_Preferences", "Subtitles of new files:"), dialog);
    label->setObjectName(QStringLiteral("Label_subtitles"));
    auto* box = new QComboBox(dialog);
    box->setObjectName(QStringLiteral("ComboBox_subtitles"));
    label->setBuddy(box);
    row->addWidget(label);
    row->addWidget(box);
    row->addStretch(1);
    // The items in the order of setup::SubtitleDefaults.
    for (const char* item : {"None", "Keep", "Burn track 1"})
        box->addItem(QCoreApplication::translate("TForm_Preferences", item));
    auto shown = std::make_shared<int>(int(setup::SubtitleDefaults.indexOf(setup::readSubtitleDefault(folders))));
    box->setCurrentIndex(*shown);
    QObject::connect(box, &QComboBox::currentIndexChanged, dialog, [folders, saved](int index) {
        if (index >= 0) saved(setup::writeSubtitleDefault(folders, setup::SubtitleDefaults.value(index)));
    });
    new DialogShown(dialog, [box, folders, shown] {
        *shown = int(setup::SubtitleDefaults.indexOf(setup::readSubtitleDefault(folders)));
        box->setCurrentIndex(*shown);
    });
    QObject::connect(cancelButton, &QPushButton::clicked, dialog, [box, shown] { box->setCurrentIndex(*shown); });
    QObject::connect(defaultButton, &QPushButton::clicked, dialog, [box] { box->setCurrentIndex(0); });
    return box;
}
