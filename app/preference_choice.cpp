/*
 * Puts a captioned choice box into a dialog's row and saves through a single connection, so the
 * user's pick, Cancel and Default all store the choice just by moving the box's index.
 */
#include "app/preference_choice.h"

#include "app/dialog_shown.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <memory>

QComboBox* AttachPreferenceChoice(QDialog* dialog, QBoxLayout* row, TPreferenceChoice choice,
                                  QPushButton* defaultButton, QPushButton* cancelButton,
                                  std::function<void(bool)> saved) {
    auto* label = new QLabel(choice.Caption, dialog);
    label->setObjectName(choice.LabelName);
    auto* box = new QComboBox(dialog);
    box->setObjectName(choice.BoxName);
    label->setBuddy(box);
    row->addWidget(label);
    row->addWidget(box);
    row->addStretch(1);
    box->addItems(choice.Items);
    // Shared by the show and Cancel handlers and kept alive by them. The box is set before the
    // connection below exists, so showing the stored choice first writes nothing.
    auto shown = std::make_shared<int>(choice.Read());
    box->setCurrentIndex(*shown);
    QObject::connect(box, &QComboBox::currentIndexChanged, dialog, [write = choice.Write, saved](int index) {
        if (index >= 0) saved(write(index));
    });
    new DialogShown(dialog, [box, read = choice.Read, shown] {
        *shown = read();
        box->setCurrentIndex(*shown);
    });
    QObject::connect(cancelButton, &QPushButton::clicked, dialog, [box, shown] { box->setCurrentIndex(*shown); });
    QObject::connect(defaultButton, &QPushButton::clicked, dialog, [box] { box->setCurrentIndex(0); });
    return box;
}
