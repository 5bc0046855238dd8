#include "app/simultaneous_choice.h"

#include "app/dialog_shown.h"
#include "app/preferences_rows.h"
#include "settings/simultaneous_setting.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

QComboBox* AttachSimultaneousChoice(QDialog* dialog, const AppFolders& folders, QPushButton* defaultButton,
                                    QPushButton* cancelButton, std::function<void(bool)> saved) {
    constexpr int RowHeight = 36;
    const int top = MakeRoomAboveButtons(dialog, defaultButton, RowHeight);

    auto* label = new QLabel(QCoreApplication::translate("SimultaneousChoice", "Simultaneous conversions:"), dialog);
    label->setObjectName(QStringLiteral("Label_simultaneous"));
    label->setGeometry(14, top, 200, 24);
    auto* box = new QComboBox(dialog);
    box->setObjectName(QStringLiteral("ComboBox_simultaneous"));
    box->setGeometry(220, top, 80, 24);
    label->setBuddy(box);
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
