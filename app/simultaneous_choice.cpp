#include "app/simultaneous_choice.h"

#include "app/dialog_shown.h"
#include "settings/simultaneous_setting.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

QComboBox* AttachSimultaneousChoice(QDialog* dialog, QBoxLayout* row, const AppFolders& folders,
                                    QPushButton* defaultButton, QPushButton* cancelButton,
                                    std::function<void(bool)> saved) {
    auto* label = new QLabel(QCoreApplication::translate("TForm_Preferences", "Simultaneous conversions:"), dialog);
    label->setObjectName(QStringLiteral("Label_simultaneous"));
    auto* box = new QComboBox(dialog);
    box->setObjectName(QStringLiteral("ComboBox_simultaneous"));
    box->setMinimumWidth(80);
    label->setBuddy(box);
    row->addWidget(label);
    row->addWidget(box);
    row->addStretch(1);
    for (int count = 1; count <= setup::maxSimultaneous(); ++count) box->addItem(QString::number(count));
    box->setCurrentIndex(setup::readSimultaneous(folders) - 1);

    auto shownCount = std::make_shared<int>(box->currentIndex() + 1);
    QObject::connect(box, &QComboBox::currentIndexChanged, dialog, [folders, saved](int index) {
        if (index >= 0) saved(setup::writeSimultaneous(folders, index + 1));
    });
    new DialogShown(dialog, [box, folders, shownCount] {
        *shownCount = setup::readSimultaneous(folders);
        box->setCurrentIndex(*shownCount - 1);
    });
    QObject::connect(cancelButton, &QPushButton::clicked, dialog,
                     [box, shownCount] { box->setCurrentIndex(*shownCount - 1); });
    QObject::connect(defaultButton, &QPushButton::clicked, dialog, [box] { box->setCurrentIndex(0); });
    return box;
}
