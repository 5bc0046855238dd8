// A Preferences row of one choice box written to Setup.ini at once, like the
// dialog's other choices: a caption and the box in `row`; each pick is
// written through `write` (`saved` hears whether it succeeded); each time the
// dialog shows, the box shows what `read` gives; Cancel puts back what it
// showed then, Default picks the first item.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QBoxLayout;
class QComboBox;
class QDialog;
class QPushButton;

struct TPreferenceChoice {
    QString Caption;
    QString LabelName, BoxName; // object names
    QStringList Items;
    std::function<int()> Read;      // the stored choice as an item index
    std::function<bool(int)> Write; // stores the item index's choice
};

QComboBox* AttachPreferenceChoice(QDialog* dialog, QBoxLayout* row, TPreferenceChoice choice,
                                  QPushButton* defaultButton, QPushButton* cancelButton,
                                  std::function<void(bool)> saved);
