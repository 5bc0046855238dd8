#include "app/folder_choices.h"

#include "app/dialog_shown.h"
#include "app/preferences_rows.h"
#include "batch/output_naming.h"

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include <memory>

setup::TFolderChoices TFolderChoiceControls::Values() const {
    setup::TFolderChoices values;
    values.Recursive = Recursive->isChecked();
    values.KeepStructure = KeepStructure->isChecked();
    values.OutputBeside = OutputBeside->isChecked();
    values.NamePattern = NamePattern->text();
    return values;
}

void TFolderChoiceControls::Show(const setup::TFolderChoices& values) const {
    const QSignalBlocker b1(Recursive), b2(KeepStructure), b3(OutputBeside), b4(NamePattern);
    Recursive->setChecked(values.Recursive);
    KeepStructure->setChecked(values.KeepStructure);
    OutputBeside->setChecked(values.OutputBeside);
    NamePattern->setText(values.NamePattern);
    NamePattern->setCursorPosition(0);
    ShowProblem();
}

bool TFolderChoiceControls::ShowProblem() const {
    const std::string problem = naming::PatternProblem(NamePattern->text().toStdString());
    PatternProblem->setText(QString::fromStdString(problem));
    PatternProblem->setVisible(!problem.empty());
    Fields->setVisible(problem.empty());
    return problem.empty();
}

TFolderChoiceControls AttachFolderChoices(QDialog* dialog, const AppFolders& folders, QPushButton* defaultButton,
                                          QPushButton* cancelButton, std::function<void(bool)> saved) {
    constexpr int GroupHeight = 150;
    const int top = MakeRoomAboveButtons(dialog, defaultButton, GroupHeight);

    auto* group = Named(new QGroupBox(QStringLiteral("Folders and Names"), dialog), "FolderGroup");
    group->setGeometry(12, top, dialog->width() - 24, GroupHeight - 10);
    TFolderChoiceControls c;
    c.Recursive = Named(new QCheckBox(QStringLiteral("Add Folder takes its sub-folders too"), group), "Recursive");
    c.Recursive->setGeometry(10, 20, 396, 22);
    c.KeepStructure = Named(new QCheckBox(QStringLiteral("Keep folder structure"), group), "KeepStructure");
    c.KeepStructure->setGeometry(10, 44, 190, 22);
    c.OutputBeside = Named(new QCheckBox(QStringLiteral("Beside the source"), group), "OutputBeside");
    c.OutputBeside->setGeometry(210, 44, 196, 22);
    auto* label = new QLabel(QStringLiteral("Output name:"), group);
    label->setGeometry(10, 70, 96, 24);
    c.NamePattern = Named(new QLineEdit(group), "NamePattern");
    c.NamePattern->setGeometry(110, 70, 296, 24);
    label->setBuddy(c.NamePattern);
    c.Fields = Named(new QLabel(QStringLiteral("Fields: {name} {ext} {profile} {width} {height} {date} {n};\n"
                                               "a \"/\" makes sub-folders of the output folder"),
                                group),
                     "NamePatternFields");
    c.Fields->setGeometry(10, 98, 396, 40);
    c.Fields->setWordWrap(true);
    c.PatternProblem = Named(new QLabel(group), "NamePatternProblem");
    c.PatternProblem->setGeometry(10, 98, 396, 40);
    c.PatternProblem->setWordWrap(true);
    c.PatternProblem->setStyleSheet(QStringLiteral("color: #b00020;"));
    c.Show(setup::readFolderChoices(folders));

    auto write = [folders, saved, c] { saved(setup::writeFolderChoices(folders, c.Values())); };
    for (QCheckBox* box : {c.Recursive, c.KeepStructure, c.OutputBeside})
        QObject::connect(box, &QCheckBox::toggled, dialog, write);
    // A pattern is written once it may be used; Setup.ini keeps the last usable one meanwhile.
    QObject::connect(c.NamePattern, &QLineEdit::textChanged, dialog, [c, write] {
        if (c.ShowProblem()) write();
    });

    auto shown = std::make_shared<setup::TFolderChoices>(c.Values());
    new DialogShown(dialog, [c, folders, shown] {
        *shown = setup::readFolderChoices(folders);
        c.Show(*shown);
    });
    QObject::connect(cancelButton, &QPushButton::clicked, dialog, [c, shown, write] {
        c.Show(*shown);
        write();
    });
    QObject::connect(defaultButton, &QPushButton::clicked, dialog, [c, write] {
        c.Show(setup::TFolderChoices());
        write();
    });
    return c;
}
