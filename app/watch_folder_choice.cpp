/*
 * Builds the watch folder group and ties its controls to the stored setup. Each user edit writes
 * the whole setup at once, and `saved` hears the result. Opening, Cancel and Default go the other
 * way: they put values into the controls with signals blocked, and Cancel and Default then write
 * once themselves. The connected callbacks share one TGroupState, which holds the controls and the
 * values Cancel returns to.
 */
#include "app/watch_folder_choice.h"

#include "app/dialog_shown.h"
#include "settings/watch_setting.h"
#include "widgets/button_art.h"
#include "widgets/designed_layout.h"
#include "widgets/folder_picker.h"
#include "widgets/qor_button.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include <memory>

namespace {

// Only marked for translation here; fillProfiles() looks the text up at each fill, so it follows
// the language set by then.
const char* const DefaultProfileItem = QT_TRANSLATE_NOOP("TForm_Preferences", "Default profile");

// Returns the widget with its own type, so it can be named in the expression that creates it.
template <class T>
T* named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLineEdit* folderEdit(QGroupBox* group, const char* name, const QString& placeholder) {
    auto* edit = named(new QLineEdit(group), name);
    edit->setMinimumWidth(214);
    // The text changes only as a whole, through the picker, an Off button or show(), so
    // textChanged never writes a half-typed path.
    edit->setReadOnly(true);
    edit->setPlaceholderText(placeholder);
    return edit;
}

TQorButton* browse(QGroupBox* group, const char* name, const QString& hint) {
    auto* b = named(new TQorButton(group), name);
    b->setPicture(makeButtonStrip(Glyph::Browse, QSize(32, 24)));
    b->setHint(hint);
    return b;
}

QPushButton* offButton(QGroupBox* group, const char* name) {
    auto* b = named(new QPushButton(QCoreApplication::translate("TForm_Preferences", "Off"), group), name);
    // Push buttons in a dialog are auto-default, so without this the Enter key could press Off and
    // clear a folder.
    b->setAutoDefault(false);
    return b;
}

// The controls with the values to restore on Cancel, kept in one object that the callbacks share.
struct TGroupState {
    TWatchFolderChoice controls;
    setup::TWatchSetup shown; // what the group showed when the dialog opened

    setup::TWatchSetup values() const {
        setup::TWatchSetup watch;
        watch.Folder = controls.Folder->text();
        // Item 0 is the default profile, so it is stored as -1, and item 3 as profile 2.
        watch.Profile = controls.Profile->currentIndex() - 1;
        watch.Output = controls.Output->text();
        watch.Subfolders = controls.Subfolders->isChecked();
        return watch;
    }
    void show(const setup::TWatchSetup& watch) {
        // Without the blockers, setting the fields one by one would write setups that mix old and
        // new values.
        const QSignalBlocker b1(controls.Folder), b2(controls.Profile), b3(controls.Output), b4(controls.Subfolders);
        controls.Folder->setText(watch.Folder);
        controls.Folder->setCursorPosition(0);
        // A profile that is gone (a removed user profile) shows as the default one.
        const int item = watch.Profile + 1;
        // With three items, a stored 1 selects item 2, while a stored 5 would need item 6 and
        // falls back to item 0. The next write then stores -1.
        controls.Profile->setCurrentIndex(item >= 0 && item < controls.Profile->count() ? item : 0);
        controls.Output->setText(watch.Output);
        controls.Output->setCursorPosition(0);
        controls.Subfolders->setChecked(watch.Subfolders);
    }
    void fillProfiles(const QStringList& names) {
        // Clearing and refilling moves the current index, which would otherwise count as an edit.
        // The selection ends up on item 0, so show() has to follow.
        const QSignalBlocker block(controls.Profile);
        controls.Profile->clear();
        controls.Profile->addItem(QCoreApplication::translate("TForm_Preferences", DefaultProfileItem));
        controls.Profile->addItems(names);
    }
};

} // namespace

TWatchFolderChoice AttachWatchFolderChoice(QDialog* dialog, QBoxLayout* place, const AppFolders& folders,
                                           FolderPicker& picker, std::function<QStringList()> profileNames,
                                           QPushButton* defaultButton, QPushButton* cancelButton,
                                           std::function<void(bool)> saved) {
    // Each callback below that uses the state holds a share of it, so it outlives this function;
    // `c` is just a short name for the controls inside it.
    auto state = std::make_shared<TGroupState>();
    TWatchFolderChoice& c = state->controls;
    c.Group =
        named(new QGroupBox(QCoreApplication::translate("TForm_Preferences", "Watch Folder"), dialog), "WatchGroup");
    auto* folderLabel = new QLabel(QCoreApplication::translate("TForm_Preferences", "Folder:"), c.Group);
    c.Folder = folderEdit(c.Group, "Edit_watchFolder", QCoreApplication::translate("TForm_Preferences", "Off"));
    folderLabel->setBuddy(c.Folder);
    c.FolderBrowse = browse(c.Group, "QorButton_watchFolder",
                            QCoreApplication::translate("TForm_Preferences", "Choose the folder to watch"));
    c.FolderOff = offButton(c.Group, "Button_watchFolderOff");
    auto* profileLabel = new QLabel(QCoreApplication::translate("TForm_Preferences", "Profile:"), c.Group);
    c.Profile = named(new QComboBox(c.Group), "ComboBox_watchProfile");
    c.Profile->setMinimumWidth(180);
    profileLabel->setBuddy(c.Profile);
    c.Subfolders = named(new QCheckBox(QCoreApplication::translate("TForm_Preferences", "Sub-folders too"), c.Group),
                         "Check_watchSubfolders");
    auto* outputLabel = new QLabel(QCoreApplication::translate("TForm_Preferences", "Output:"), c.Group);
    c.Output =
        folderEdit(c.Group, "Edit_watchOutput", QCoreApplication::translate("TForm_Preferences", "The output folder"));
    c.OutputBrowse = browse(c.Group, "QorButton_watchOutput",
                            QCoreApplication::translate("TForm_Preferences", "Choose the watch's output folder"));
    c.OutputOff = offButton(c.Group, "Button_watchOutputOff");
    outputLabel->setBuddy(c.Output);
    // Folder, profile and output rows: a caption, its field, then the field's buttons.
    auto* rows = new QGridLayout(c.Group);
    rows->setContentsMargins(10, 20, 10, 8);
    rows->addWidget(folderLabel, 0, 0);
    rows->addLayout(rowOf({c.Folder, c.FolderBrowse, c.FolderOff}), 0, 1);
    rows->addWidget(profileLabel, 1, 0);
    rows->addLayout(rowOf({c.Profile, c.Subfolders, nullptr}), 1, 1);
    rows->addWidget(outputLabel, 2, 0);
    rows->addLayout(rowOf({c.Output, c.OutputBrowse, c.OutputOff}), 2, 1);
    rows->setColumnStretch(1, 1);
    place->addWidget(c.Group);

    // Takes all the values from the controls, whichever of them changed.
    auto write = [state, folders, saved] { saved(setup::writeWatchSetup(folders, state->values())); };
    auto refill = [state, profileNames] {
        if (profileNames) state->fillProfiles(profileNames());
    };
    // The names must be in the box before show(), which checks the profile against the item count;
    // the other way round, a user's profile would show as the default one.
    refill();
    state->shown = setup::readWatchSetup(folders);
    state->show(state->shown);

    // textChanged also fires for setText() and clear(), which is how the picker and the Off
    // buttons get their result stored.
    QObject::connect(c.Folder, &QLineEdit::textChanged, dialog, write);
    QObject::connect(c.Output, &QLineEdit::textChanged, dialog, write);
    QObject::connect(c.Profile, &QComboBox::currentIndexChanged, dialog, write);
    // clicked comes from the user's action and not from setChecked().
    QObject::connect(c.Subfolders, &QCheckBox::clicked, dialog, write);
    // The picker is held by reference and has to live as long as the dialog's buttons can be
    // pressed. No choice, or an empty one, leaves the folder as it was.
    auto choose = [dialog, &picker](QLineEdit* edit, const QString& title) {
        const std::optional<QString> chosen = picker.pickFolder(dialog, title, edit->text());
        if (!chosen || chosen->isEmpty()) return;
        edit->setText(*chosen);
        edit->setCursorPosition(0);
    };
    QObject::connect(c.FolderBrowse, &TQorButton::clicked, dialog, [choose, edit = c.Folder] {
        choose(edit, QCoreApplication::translate("TForm_Preferences", "Watch Folder"));
    });
    QObject::connect(c.OutputBrowse, &TQorButton::clicked, dialog, [choose, edit = c.Output] {
        choose(edit, QCoreApplication::translate("TForm_Preferences", "Output Folder"));
    });
    // Clearing an edit that is already empty changes no text, so nothing is written.
    QObject::connect(c.FolderOff, &QPushButton::clicked, dialog, [edit = c.Folder] { edit->clear(); });
    QObject::connect(c.OutputOff, &QPushButton::clicked, dialog, [edit = c.Output] { edit->clear(); });

    // Each opening lists the profiles anew, reads the stored setup again and makes it the new
    // starting point for Cancel.
    new DialogShown(dialog, [state, folders, refill] {
        refill();
        state->shown = setup::readWatchSetup(folders);
        state->show(state->shown);
    });
    // Edits are already stored by now, so Cancel has to write the old values back; show() alone is
    // silent and would change only the controls.
    QObject::connect(cancelButton, &QPushButton::clicked, dialog, [state, write] {
        state->show(state->shown);
        write();
    });
    // state->shown is left alone, so a Cancel after Default still brings back the values from the
    // opening.
    QObject::connect(defaultButton, &QPushButton::clicked, dialog, [state, write] {
        state->show(setup::TWatchSetup{});
        write();
    });
    return c;
}
