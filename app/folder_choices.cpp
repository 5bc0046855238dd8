/*
 * Builds the group of folder and name choices and keeps it in step with the stored settings.
 * Changes are written as they are made, not when the dialog is accepted. Each showing therefore
 * reads the settings again and remembers them, and Cancel writes that remembered set back.
 */
#include "app/folder_choices.h"

#include "app/dialog_shown.h"
#include "app/preferences_rows.h"
#include "batch/output_naming.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QGridLayout>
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

// Signals are blocked so that filling the controls does not write the settings again. That also
// silences the pattern's textChanged, so the problem line is updated by hand.
void TFolderChoiceControls::Show(const setup::TFolderChoices& values) const {
    const QSignalBlocker b1(Recursive), b2(KeepStructure), b3(OutputBeside), b4(NamePattern);
    Recursive->setChecked(values.Recursive);
    KeepStructure->setChecked(values.KeepStructure);
    OutputBeside->setChecked(values.OutputBeside);
    NamePattern->setText(values.NamePattern);
    // Setting the text leaves the cursor at its end; moved to the front, a long pattern shows its
    // beginning.
    NamePattern->setCursorPosition(0);
    ShowProblem();
}

// Returns true when the pattern may be used. Exactly one of the two labels is set visible: the
// field list for a usable pattern, the problem text otherwise.
bool TFolderChoiceControls::ShowProblem() const {
    const std::string problem =
        naming::PatternProblem(NamePattern->text().toStdString(), [](const char* context, const char* english) {
            return QCoreApplication::translate(context, english).toStdString();
        });
    PatternProblem->setText(QString::fromStdString(problem));
    PatternProblem->setVisible(!problem.empty());
    Fields->setVisible(problem.empty());
    return problem.empty();
}

TFolderChoiceControls AttachFolderChoices(QDialog* dialog, QBoxLayout* place, const AppFolders& folders,
                                          QPushButton* defaultButton, QPushButton* cancelButton,
                                          std::function<void(bool)> saved) {
    auto* group = Named(new QGroupBox(QCoreApplication::translate("TForm_Preferences", "Folders and Names"), dialog),
                        "FolderGroup");
    TFolderChoiceControls c;
    c.Recursive = Named(
        new QCheckBox(QCoreApplication::translate("TForm_Preferences", "Add Folder takes its sub-folders too"), group),
        "Recursive");
    c.KeepStructure =
        Named(new QCheckBox(QCoreApplication::translate("TForm_Preferences", "Keep folder structure"), group),
              "KeepStructure");
    c.OutputBeside = Named(new QCheckBox(QCoreApplication::translate("TForm_Preferences", "Beside the source"), group),
                           "OutputBeside");
    auto* label = new QLabel(QCoreApplication::translate("TForm_Preferences", "Output name:"), group);
    c.NamePattern = Named(new QLineEdit(group), "NamePattern");
    label->setBuddy(c.NamePattern);
    c.Fields =
        Named(new QLabel(QCoreApplication::translate("TForm_Preferences",
                                                     "Fields: {name} {ext} {profile} {width} {height} {date} {n};\n"
                                                     "a \"/\" makes sub-folders of the output folder"),
                         group),
              "NamePatternFields");
    c.Fields->setWordWrap(true);
    c.PatternProblem = Named(new QLabel(group), "NamePatternProblem");
    c.PatternProblem->setWordWrap(true);
    // The sub-folder choice, the two output places side by side, the name
    // with its caption, and under it the fields or the pattern's problem.
    auto* rows = new QGridLayout(group);
    rows->setContentsMargins(10, 20, 10, 8);
    rows->addWidget(c.Recursive, 0, 0, 1, 2);
    rows->addWidget(c.KeepStructure, 1, 0);
    rows->addWidget(c.OutputBeside, 1, 1);
    rows->addWidget(label, 2, 0);
    rows->addWidget(c.NamePattern, 2, 1);
    // Both labels sit in the same grid cells, which works only because ShowProblem hides one of
    // them.
    rows->addWidget(c.Fields, 3, 0, 1, 2);
    rows->addWidget(c.PatternProblem, 3, 0, 1, 2);
    rows->setColumnStretch(1, 1);
    place->addWidget(group);
    c.PatternProblem->setStyleSheet(QStringLiteral("color: #b00020;"));
    // Done before the connections below, and with signals blocked, so opening the settings writes
    // nothing.
    c.Show(setup::readFolderChoices(folders));

    // Holds copies: c is a set of pointers to widgets the dialog owns, so the lambda stays usable
    // after this function returns. The caller learns through saved whether the write worked.
    auto write = [folders, saved, c] { saved(setup::writeFolderChoices(folders, c.Values())); };
    for (QCheckBox* box : {c.Recursive, c.KeepStructure, c.OutputBeside})
        QObject::connect(box, &QCheckBox::toggled, dialog, write);
    // A pattern is written once it may be used; Setup.ini keeps the last usable one meanwhile.
    QObject::connect(c.NamePattern, &QLineEdit::textChanged, dialog, [c, write] {
        if (c.ShowProblem()) write();
    });

    // Shared because the show and Cancel handlers each keep their own copy of the lambda's
    // captures; both must see the same remembered values.
    auto shown = std::make_shared<setup::TFolderChoices>(c.Values());
    // Not stored anywhere: the dialog is its parent and deletes it.
    new DialogShown(dialog, [c, folders, shown] {
        *shown = setup::readFolderChoices(folders);
        c.Show(*shown);
    });
    // Show sends no signals, so the old values have to be written explicitly. Without that the
    // file would keep the edits already saved.
    QObject::connect(cancelButton, &QPushButton::clicked, dialog, [c, shown, write] {
        c.Show(*shown);
        write();
    });
    // Takes the values of a freshly made TFolderChoices and writes them at once. The remembered
    // set is left alone, so Cancel can still undo the defaults.
    QObject::connect(defaultButton, &QPushButton::clicked, dialog, [c, write] {
        c.Show(setup::TFolderChoices());
        write();
    });
    return c;
}
