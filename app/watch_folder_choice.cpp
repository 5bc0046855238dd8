#include "app/watch_folder_choice.h"

#include "app/dialog_shown.h"
#include "app/preferences_rows.h"
#include "settings/watch_setting.h"
#include "widgets/button_art.h"
#include "widgets/folder_picker.h"
#include "widgets/qor_button.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include <memory>

namespace {

constexpr int GroupHeight = 124;
const char* const DefaultProfileItem = QT_TRANSLATE_NOOP("WatchFolderChoice", "Default profile");

template <class T>
T* named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLineEdit* folderEdit(QGroupBox* group, const char* name, int top, const QString& placeholder) {
    auto* edit = named(new QLineEdit(group), name);
    edit->setGeometry(84, top, 214, 24);
    edit->setReadOnly(true);
    edit->setPlaceholderText(placeholder);
    return edit;
}

TQorButton* browse(QGroupBox* group, const char* name, const QString& hint, int top) {
    auto* b = named(new TQorButton(group), name);
    b->setPicture(makeButtonStrip(Glyph::Browse, QSize(32, 24)));
    b->setHint(hint);
    b->move(302, top);
    return b;
}

QPushButton* offButton(QGroupBox* group, const char* name, int top) {
    auto* b = named(new QPushButton(QCoreApplication::translate("WatchFolderChoice", "Off"), group), name);
    b->setGeometry(340, top, 66, 24);
    b->setAutoDefault(false);
    return b;
}

struct TGroupState {
    TWatchFolderChoice controls;
    setup::TWatchSetup shown; // what the group showed when the dialog opened

    setup::TWatchSetup values() const {
        setup::TWatchSetup watch;
        watch.Folder = controls.Folder->text();
        watch.Profile = controls.Profile->currentIndex() - 1;
        watch.Output = controls.Output->text();
        watch.Subfolders = controls.Subfolders->isChecked();
        return watch;
    }
    void show(const setup::TWatchSetup& watch) {
        const QSignalBlocker b1(controls.Folder), b2(controls.Profile), b3(controls.Output), b4(controls.Subfolders);
        controls.Folder->setText(watch.Folder);
        controls.Folder->setCursorPosition(0);
        // A profile that is gone (a removed user profile) shows as the default one.
        const int item = watch.Profile + 1;
        controls.Profile->setCurrentIndex(item >= 0 && item < controls.Profile->count() ? item : 0);
        controls.Output->setText(watch.Output);
        controls.Output->setCursorPosition(0);
        controls.Subfolders->setChecked(watch.Subfolders);
    }
    void fillProfiles(const QStringList& names) {
        const QSignalBlocker block(controls.Profile);
        controls.Profile->clear();
        controls.Profile->addItem(QCoreApplication::translate("WatchFolderChoice", DefaultProfileItem));
        controls.Profile->addItems(names);
    }
};

} // namespace

TWatchFolderChoice AttachWatchFolderChoice(QDialog* dialog, const AppFolders& folders, FolderPicker& picker,
                                           std::function<QStringList()> profileNames, QPushButton* defaultButton,
                                           QPushButton* cancelButton, std::function<void(bool)> saved) {
    const int top = MakeRoomAboveButtons(dialog, defaultButton, GroupHeight);

    auto state = std::make_shared<TGroupState>();
    TWatchFolderChoice& c = state->controls;
    c.Group =
        named(new QGroupBox(QCoreApplication::translate("WatchFolderChoice", "Watch Folder"), dialog), "WatchGroup");
    c.Group->setGeometry(12, top - 6, 416, GroupHeight - 8);
    auto* folderLabel = new QLabel(QCoreApplication::translate("WatchFolderChoice", "Folder:"), c.Group);
    folderLabel->setGeometry(10, 22, 70, 24);
    c.Folder = folderEdit(c.Group, "Edit_watchFolder", 22, QCoreApplication::translate("WatchFolderChoice", "Off"));
    folderLabel->setBuddy(c.Folder);
    c.FolderBrowse = browse(c.Group, "QorButton_watchFolder",
                            QCoreApplication::translate("WatchFolderChoice", "Choose the folder to watch"), 22);
    c.FolderOff = offButton(c.Group, "Button_watchFolderOff", 22);
    auto* profileLabel = new QLabel(QCoreApplication::translate("WatchFolderChoice", "Profile:"), c.Group);
    profileLabel->setGeometry(10, 52, 70, 24);
    c.Profile = named(new QComboBox(c.Group), "ComboBox_watchProfile");
    c.Profile->setGeometry(84, 52, 180, 24);
    profileLabel->setBuddy(c.Profile);
    c.Subfolders = named(new QCheckBox(QCoreApplication::translate("WatchFolderChoice", "Sub-folders too"), c.Group),
                         "Check_watchSubfolders");
    c.Subfolders->setGeometry(274, 52, 132, 24);
    auto* outputLabel = new QLabel(QCoreApplication::translate("WatchFolderChoice", "Output:"), c.Group);
    outputLabel->setGeometry(10, 82, 70, 24);
    c.Output = folderEdit(c.Group, "Edit_watchOutput", 82,
                          QCoreApplication::translate("WatchFolderChoice", "The output folder"));
    c.OutputBrowse = browse(c.Group, "QorButton_watchOutput",
                            QCoreApplication::translate("WatchFolderChoice", "Choose the watch's output folder"), 82);
    c.OutputOff = offButton(c.Group, "Button_watchOutputOff", 82);
    outputLabel->setBuddy(c.Output);

    auto write = [state, folders, saved] { saved(setup::writeWatchSetup(folders, state->values())); };
    auto refill = [state, profileNames] {
        if (profileNames) state->fillProfiles(profileNames());
    };
    refill();
    state->shown = setup::readWatchSetup(folders);
    state->show(state->shown);

    QObject::connect(c.Folder, &QLineEdit::textChanged, dialog, write);
    QObject::connect(c.Output, &QLineEdit::textChanged, dialog, write);
    QObject::connect(c.Profile, &QComboBox::currentIndexChanged, dialog, write);
    QObject::connect(c.Subfolders, &QCheckBox::clicked, dialog, write);
    auto choose = [dialog, &picker](QLineEdit* edit, const QString& title) {
        const std::optional<QString> chosen = picker.pickFolder(dialog, title, edit->text());
        if (!chosen || chosen->isEmpty()) return;
        edit->setText(*chosen);
        edit->setCursorPosition(0);
    };
    QObject::connect(c.FolderBrowse, &TQorButton::clicked, dialog, [choose, edit = c.Folder] {
        choose(edit, QCoreApplication::translate("WatchFolderChoice", "Watch Folder"));
    });
    QObject::connect(c.OutputBrowse, &TQorButton::clicked, dialog, [choose, edit = c.Output] {
        choose(edit, QCoreApplication::translate("WatchFolderChoice", "Output Folder"));
    });
    QObject::connect(c.FolderOff, &QPushButton::clicked, dialog, [edit = c.Folder] { edit->clear(); });
    QObject::connect(c.OutputOff, &QPushButton::clicked, dialog, [edit = c.Output] { edit->clear(); });

    new DialogShown(dialog, [state, folders, refill] {
        refill();
        state->shown = setup::readWatchSetup(folders);
        state->show(state->shown);
    });
    QObject::connect(cancelButton, &QPushButton::clicked, dialog, [state, write] {
        state->show(state->shown);
        write();
    });
    QObject::connect(defaultButton, &QPushButton::clicked, dialog, [state, write] {
        state->show(setup::TWatchSetup{});
        write();
    });
    return c;
}
