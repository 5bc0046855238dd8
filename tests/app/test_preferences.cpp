// The Preferences dialog on the offscreen platform over a real Setup.ini:
// its controls and initial values, each control writing its key, Cancel,
// Default, the pickers, and the main window's menu, "After Done" items and
// automatic update schedule (against a loopback HTTP server).
#include "app/main_window.h"
#include "app/preferences_dialog.h"
#include "batch/run_display.h"
#include "settings/ini_file.h"
#include "tests/app/qt_print.h"
#include "tests/aux/loopback_http.h"
#include "tests/common/fixtures.h"
#include "widgets/qor_button.h"
#include "widgets/qt_main_thread.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimer>

#include <fstream>

namespace fs = std::filesystem;

namespace {

// The paths pass as UTF-8 text, and folders, settings and expected values all go through this one
// conversion so that they compare equal.
QString q(const fs::path& path) { return QString::fromStdString(path.string()); }

// Entries come in index order, so one list comparison checks both the texts and the positions that
// the settings store as numbers.
QStringList items(const QComboBox* box) {
    QStringList list;
    for (int i = 0; i < box->count(); ++i) list << box->itemText(i);
    return list;
}

// The test framework builds a new fixture for each test, so every test has its own temporary
// folder and its own Setup.ini.
class PreferencesTest : public ::testing::Test {
protected:
    // An output file stream does not make missing folders, so "user" has to exist before
    // writeSetup. No Setup.ini is written here: a test that skips writeSetup starts from the
    // defaults.
    void SetUp() override {
        fs::create_directories(dir / "exe");
        fs::create_directories(dir / "user");
    }

    // Replaces the whole file, so keys left out of the text are gone. The temporary stream is
    // closed at the end of the statement, and the next line can already read the new content.
    void writeSetup(const std::string& text) { std::ofstream(dir / "user" / "Setup.ini") << text; }
    // Reads through an IniFile of its own instead of asking the settings object, so a match shows
    // that the value reached the file. The fallback is a text no test expects, which makes an
    // absent key fail the comparison.
    QString key(const char* name) const { return ini.readString("Setup", name, "(missing)"); }

    // The settings are built here and not in SetUp, so that they see what writeSetup stored
    // before. The dialog gets plain pointers to the fixture's members and must be destroyed before
    // them. A second call replaces the settings object, so no earlier dialog may still be in use
    // then.
    std::unique_ptr<TForm_Preferences> makeDialog() {
        settings = std::make_unique<SetupSettings>(folders);
        PreferencesServices s;
        s.settings = settings.get();
        s.message = &message;
        s.desktop = &desktop;
        s.folderPicker = &folderPicker;
        s.filePicker = &filePicker;
        s.version = "3.1";
        s.executableName = "movaro-converter";
        return std::make_unique<TForm_Preferences>(s);
    }

    // Worker threads hand their results to this thread, as in the program.
    ScopedMainThreadDispatcher dispatcher;
    // Members are built in the order they are declared: the folders need the directory and the ini
    // file needs the folders, so these three must keep their order.
    fixtures::TempDir dir;
    AppFolders folders{q(dir / "exe"), q(dir / "user")};
    IniFile ini{folders.setupIni()};
    // Null until makeDialog runs. The main window tests leave it so and read the window's own
    // Settings instead.
    std::unique_ptr<SetupSettings> settings;
    ScriptedSkinMessage message;
    RecordingDesktopServices desktop;
    // Answers are handed out one per pick; once they are used up, a pick counts as cancelled.
    ScriptedFolderPicker folderPicker;
    ScriptedFilePicker filePicker;
};

// The numbers are list positions: ThreadMode=1 is "Lowest", Snapshot_format=5 is PNG, Autoupdate=2
// is "Every Month", while ClipMode=0 selects "Speed". Sound and Update are off, so the controls
// that depend on them start disabled.
const char* NonDefaults =
    "[Setup]\nThreadMode=1\nSnapshot=/media/shots\nSnapshot_format=5\nSnapshot_count=12\n"
    "SoundFile=/media/ding.wav\nSound=0\nClipMode=0\nUpdate=0\nAutoupdate=2\n";

} // namespace

TEST_F(PreferencesTest, ControlsShowTheirCaptionsListsAndStoredValues) {
    writeSetup(NonDefaults);
    auto form = makeDialog();
    EXPECT_EQ(form->windowTitle(), "Preferences");
    // The designed 440 x 546, one row of 36 for "Simultaneous conversions"
    // the "Watch Folder" group of 124 and the group "Folders and Names" of 150, at the least.
    EXPECT_GE(form->width(), 440);
    // The sum is 856. It is a lower bound, so the layout may still grow with the fonts and style
    // in use.
    EXPECT_GE(form->height(), 546 + 36 + 124 + 150);
    // The order matters as much as the text, because other tests choose by position: 2 opens the
    // destination folder, 4 restarts and 5 shuts down.
    EXPECT_EQ(items(form->ComboBox1),
              (QStringList{"No Action", "Exit", "Open Destination Folder", "Exit and Open Destinaltion Folder",
                           "Restart Computer", "Shut Down"}));
    EXPECT_EQ(items(form->ComboBox2), (QStringList{"JPEG (High Quality)", "Windows Bitmap BMP", "Tagged Graphics TGA",
                                                   "Tagged Image File Format TIFF", "Graphics Interchange Format GIF ",
                                                   "Portable Network Graphic PNG"}));
    EXPECT_EQ(items(form->ComboBox3), (QStringList{"Every Day", "Every Week", "Every Month"}));
    EXPECT_EQ(form->grpPriority->title(), "Thread Priority");
    QStringList priorities;
    // The positions in this list match the button ids the other tests click, from 0 for "Idle" to
    // 5 for "Highest", and the number stored as ThreadMode.
    for (QAbstractButton* b : form->grpPriorityItems->buttons()) priorities << b->text();
    EXPECT_EQ(priorities, (QStringList{"Idle", "Lowest", "Lower", "Normal", "Higher", "Highest"}));
    EXPECT_EQ(form->Sound_complete->text(), "Play sound then the conversion finished.");
    EXPECT_EQ(form->update_check->text(), "Check for updates automatically:");
    const QStringList captions{form->bsSkinButton4->text(), form->bsSkinButton1->text(), form->Clip_1->text(),
                               form->Clip_2->text(),        form->Button_now->text(),    form->DefaultButton->text(),
                               form->Button_OK->text(),     form->button_cancel->text()};
    EXPECT_EQ(captions, (QStringList{"Open", "Zero", "Accuracy", "Speed", "Update Now", "Default", "OK", "Cancel"}));
    // The lookup goes by object name, so each widget must carry its name as well as be a member of
    // the form. A widget without it gives null, and the message tells which one.
    for (const char* name : {"ComboBox1", "grpPriority", "Edit2", "QorButton1", "bsSkinButton4", "ComboBox2", "Edit4",
                             "bsSkinButton1", "Sound_complete", "Edit3", "QorButton2", "Clip_1", "Clip_2",
                             "update_check", "ComboBox3", "Button_now", "DefaultButton", "Button_OK", "button_cancel"})
        EXPECT_NE(form->findChild<QWidget*>(name), nullptr) << name;

    EXPECT_EQ(form->ComboBox1->currentIndex(), 0);
    EXPECT_EQ(form->PriorityIndex(), 1);
    EXPECT_EQ(form->Edit2->text(), "/media/shots");
    EXPECT_EQ(form->ComboBox2->currentIndex(), 5);
    EXPECT_EQ(form->Edit4->value(), 12);
    EXPECT_EQ(form->Edit3->text(), "/media/ding.wav");
    EXPECT_FALSE(form->Sound_complete->isChecked());
    EXPECT_FALSE(form->Edit3->isEnabled());
    EXPECT_FALSE(form->QorButton2->isEnabled());
    EXPECT_TRUE(form->Clip_2->isChecked());
    EXPECT_FALSE(form->update_check->isChecked());
    EXPECT_EQ(form->ComboBox3->currentIndex(), 2);
    EXPECT_FALSE(form->ComboBox3->isEnabled());
    // Read-only fields refuse typing but still take values from code, which is how the pickers and
    // the counter change them.
    EXPECT_TRUE(form->Edit2->isReadOnly() && form->Edit3->isReadOnly() && form->Edit4->isReadOnly());
}

// OK is never pressed here: each key is read straight after its control changes, so the write
// cannot be waiting for the dialog to close.
TEST_F(PreferencesTest, EachControlWritesItsSettingAtOnce) {
    auto form = makeDialog();
    EXPECT_EQ(form->ControlValues(), SetupSettings::defaults(folders));
    form->grpPriorityItems->button(5)->click();
    EXPECT_EQ(key("ThreadMode"), "5");
    form->ComboBox2->setCurrentIndex(3);
    EXPECT_EQ(key("Snapshot_format"), "3");
    form->Sound_complete->click();
    EXPECT_EQ(key("Sound"), "0");
    EXPECT_FALSE(form->Edit3->isEnabled());
    EXPECT_FALSE(form->QorButton2->isEnabled());
    form->Sound_complete->click();
    EXPECT_TRUE(form->Edit3->isEnabled());
    // The stored number runs against the widget names: Clip_2 writes 0 and Clip_1 writes 1.
    form->Clip_2->click();
    EXPECT_EQ(key("ClipMode"), "0");
    form->Clip_1->click();
    EXPECT_EQ(key("ClipMode"), "1");
    form->update_check->click();
    EXPECT_EQ(key("Update"), "0");
    EXPECT_FALSE(form->ComboBox3->isEnabled());
    // A disabled box only refuses the user; a change from code still goes through and is stored,
    // even with the automatic check off.
    form->ComboBox3->setCurrentIndex(0);
    EXPECT_EQ(key("Autoupdate"), "0");

    // The snapshot counter: counted up by snapshots, set to 0 by "Zero".
    settings->countSnapshot();
    settings->countSnapshot();
    // The count was raised in the settings object, not in the dialog, so the field has to follow
    // the settings while the form exists.
    EXPECT_EQ(form->Edit4->value(), 2);
    EXPECT_EQ(key("Snapshot_count"), "2");
    form->bsSkinButton1->click();
    EXPECT_EQ(key("Snapshot_count"), "0");
    EXPECT_EQ(settings->snapshotCount(), 0);

    // The snapshot folder picker starts at the default folder.
    folderPicker.answers = {q(dir / "shots")};
    emit form->QorButton1->clicked();
    EXPECT_EQ(folderPicker.startFolders, std::vector<QString>{q(dir / "user" / "Snapshot")});
    EXPECT_EQ(form->Edit2->text(), q(dir / "shots"));
    EXPECT_EQ(key("Snapshot"), q(dir / "shots"));
    // The one scripted answer went to the first click, so this pick returns nothing and the folder
    // chosen before must stay.
    emit form->QorButton1->clicked(); // cancelled: nothing changes
    EXPECT_EQ(settings->snapshotFolder(), q(dir / "shots"));
    form->bsSkinButton4->click();
    EXPECT_EQ(desktop.calls(), (std::vector<RecordingDesktopServices::Call>{{"openFolder", q(dir / "shots")}}));
    // Nothing in the test made this folder; the program has to create it before it can be opened.
    EXPECT_TRUE(fs::is_directory(dir / "shots"));

    // The sound picker shows wave files.
    filePicker.answers = {QStringList{"/media/bell.wav"}};
    emit form->QorButton2->clicked();
    EXPECT_EQ(filePicker.filters, QStringList{"Wave File (*.wav)"});
    EXPECT_EQ(form->Edit3->text(), "/media/bell.wav");
    EXPECT_EQ(key("SoundFile"), "/media/bell.wav");
    EXPECT_EQ(settings->soundFile(), "/media/bell.wav");
    EXPECT_TRUE(message.shown().empty());
}

TEST_F(PreferencesTest, CancelWritesTheValuesOfTheOpenedDialogBack) {
    writeSetup(NonDefaults);
    auto form = makeDialog();
    // Showing the dialog takes the record that Cancel goes back to, so it must come before the
    // first change.
    form->show();
    form->grpPriorityItems->button(4)->click();
    filePicker.answers = {QStringList{"/media/bell.wav"}};
    emit form->QorButton2->clicked(); // disabled while the sound is off; the handler still picks
    // Turns the sound on from its stored "off", so Cancel has to restore both the key and the
    // disabled state of the field.
    form->Sound_complete->click();
    form->ComboBox1->setCurrentIndex(2);
    form->bsSkinButton1->click(); // the counter is not put back
    EXPECT_EQ(key("ThreadMode"), "4");
    EXPECT_EQ(key("SoundFile"), "/media/bell.wav");

    form->button_cancel->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(key("ThreadMode"), "1");
    EXPECT_EQ(key("SoundFile"), "/media/ding.wav");
    EXPECT_EQ(key("Sound"), "0");
    // The stored 12 was set to zero by the button and stays zero, because the counter is not part
    // of the record.
    EXPECT_EQ(key("Snapshot_count"), "0");
    EXPECT_EQ(form->PriorityIndex(), 1);
    EXPECT_EQ(form->Edit3->text(), "/media/ding.wav");
    EXPECT_FALSE(form->Edit3->isEnabled());
    EXPECT_EQ(settings->afterDone(), adNoAction);
    EXPECT_EQ(settings->threadMode(), tmLowest);

    // Opened again: the record is taken anew, OK keeps the changes.
    form->show();
    form->grpPriorityItems->button(0)->click();
    form->Button_OK->click();
    EXPECT_FALSE(form->isVisible());
    // The key is read after the dialog has closed: had OK put the record back like Cancel, it
    // would hold 1 again.
    EXPECT_EQ(key("ThreadMode"), "0");
}

TEST_F(PreferencesTest, DefaultRestoresAFreshInstallationButKeepsTheCounter) {
    writeSetup(NonDefaults);
    auto form = makeDialog();
    form->ComboBox1->setCurrentIndex(5);
    form->DefaultButton->click();
    EXPECT_EQ(form->ControlValues(), SetupSettings::defaults(folders));
    EXPECT_EQ(settings->preferences(), SetupSettings::defaults(folders));
    // A second settings object knows only what the file holds, so this comparison cannot pass on
    // values kept in memory by the first.
    EXPECT_EQ(SetupSettings(folders).preferences(), SetupSettings::defaults(folders)) << "written to Setup.ini";
    EXPECT_EQ(key("Snapshot_count"), "12");
    EXPECT_EQ(form->Edit4->value(), 12);
    EXPECT_TRUE(form->Edit3->isEnabled());
    EXPECT_TRUE(form->ComboBox3->isEnabled());
}

// "Folders and Names": the stored values shown, each control writing its
// key at once, a pattern that may not be used shown as such and not
// written, and Cancel and Default like the dialog's other controls.
TEST_F(PreferencesTest, FolderChoicesJoinSavingCancelAndDefault) {
    // KeepStructure is left out on purpose of the check below: a missing key must read as off.
    writeSetup("[Setup]\nRecursive=1\nOutputBeside=1\nNamePattern={profile}/{name}\n");
    auto form = makeDialog();
    const TFolderChoiceControls& c = form->FolderChoices;
    EXPECT_EQ(c.KeepStructure->text(), "Keep folder structure");
    EXPECT_EQ(c.OutputBeside->text(), "Beside the source");
    EXPECT_TRUE(c.Recursive->isChecked());
    EXPECT_FALSE(c.KeepStructure->isChecked());
    EXPECT_TRUE(c.OutputBeside->isChecked());
    EXPECT_EQ(c.NamePattern->text(), "{profile}/{name}");
    form->show();

    c.KeepStructure->click();
    EXPECT_EQ(key("KeepStructure"), "1");
    c.Recursive->click();
    EXPECT_EQ(key("Recursive"), "0");
    c.NamePattern->setText("{n} {name}");
    EXPECT_EQ(key("NamePattern"), "{n} {name}");
    EXPECT_TRUE(c.PatternProblem->isHidden());
    // The three stand for a step to the parent folder, an absolute path and a placeholder other
    // than the accepted {profile}, {name} and {n}. After each, the key must still hold the last
    // accepted pattern, neither overwritten nor emptied.
    for (const char* refused : {"../{name}", "/srv/{name}", "{title}"}) {
        c.NamePattern->setText(refused);
        EXPECT_EQ(key("NamePattern"), "{n} {name}") << refused << " is not written";
        EXPECT_FALSE(c.PatternProblem->isHidden()) << refused;
        EXPECT_FALSE(c.PatternProblem->text().isEmpty()) << refused;
    }

    // The field holds the refused "{title}" at this point. Cancel goes back to the pattern from
    // when the dialog was shown, not to the last accepted "{n} {name}", and the problem note must
    // go with the refused text.
    form->button_cancel->click();
    EXPECT_EQ(c.Values(), (setup::TFolderChoices{true, false, true, "{profile}/{name}"}));
    EXPECT_EQ(setup::readFolderChoices(folders), c.Values()) << "written back";
    EXPECT_TRUE(c.PatternProblem->isHidden());

    form->show();
    form->DefaultButton->click();
    EXPECT_EQ(c.Values(), setup::TFolderChoices());
    EXPECT_EQ(setup::readFolderChoices(folders), setup::TFolderChoices());
    // The default pattern is written out as a value; the key is not simply removed, which would
    // read as "(missing)".
    EXPECT_EQ(key("NamePattern"), "{name}_(new)");
}

// Adds what the main window needs to the dialog fixture: the format file, the services and a key
// pair for signed update lists.
class PreferencesWindowTest : public PreferencesTest {
protected:
    // The base step comes first because it makes the "exe" folder that the copy goes into. A
    // failed assertion in SetUp keeps the test body from running.
    void SetUp() override {
        PreferencesTest::SetUp();
        fs::copy_file(fixtures::BinDir() / "format.dat", dir / "exe" / "format.dat");
        services.folders = folders;
        services.message = &message;
        services.desktop = &desktop;
        services.folderPicker = &folderPicker;
        services.filePicker = &filePicker;
        // Both halves are made anew for each test. The public one goes to the window through the
        // services, so it must be there before a window is built; the secret one signs the served
        // list.
        ASSERT_TRUE(updatesig::GenerateKeyPair(services.updateKey, secretKey));
    }
    // A list that says there is nothing new, signed with the test's key.
    void serveNothingNew(LoopbackHttpServer& server) {
        server.route("/up.txt", {.body = "3.1\n"});
        // The signature covers exactly the bytes served above. Change the list in one place only
        // and the two no longer match.
        server.route("/up.txt.sig",
                     {.body = QByteArray::fromStdString(updatesig::SignUpdateList("3.1\n", {}, secretKey))});
    }
    MainWindowServices services;
    updatesig::SecretKey secretKey{};
};

TEST_F(PreferencesWindowTest, FileMenuOpensPreferencesAndAfterDoneFollowsBothWays) {
    TForm1 form(services);
    ASSERT_TRUE(form.FormCreate());
    // SetUp made only "user" itself, so these folders come from FormCreate.
    for (const char* name : {"Output", "Snapshot", "Merge"})
        EXPECT_TRUE(fs::is_directory(dir / "user" / name)) << "made at start: " << name;

    bool shown = false;
    // The menu item opens a modal dialog and does not return until it is closed, so the probe must
    // be queued beforehand. It runs inside the dialog's own event loop, notes the state and clicks
    // OK; without that click the trigger would never return.
    QTimer::singleShot(0, &form, [&] {
        shown = form.Form_Preferences->isVisible() && form.Form_Preferences->isModal();
        form.Form_Preferences->Button_OK->click();
    });
    form.Preferences1->trigger();
    EXPECT_TRUE(shown);

    // One direction from the box to the menu and settings, then the other from the menu to the
    // box, with different choices so that a stale value would show.
    form.Form_Preferences->ComboBox1->setCurrentIndex(4);
    EXPECT_TRUE(form.RestartComputer1->isChecked());
    EXPECT_EQ(form.Settings->afterDone(), adRestart);
    form.ShutDown1->trigger();
    EXPECT_EQ(form.Form_Preferences->ComboBox1->currentIndex(), 5);
    EXPECT_EQ(form.Settings->afterDone(), adShutDown);
    form.Form_Preferences->DefaultButton->click();
    EXPECT_TRUE(form.NoAction1->isChecked());
}

// The main window's show counts the day; on the seventh distinct day the
// check runs once, quietly while Preferences is closed.
TEST_F(PreferencesWindowTest, TheSeventhStartDayRunsTheCheckOnce) {
    LoopbackHttpServer server;
    serveNothingNew(server);
    // Six days are counted and the stored date is long past, so today makes seven: the check is
    // due and the count goes back to 0. Without an Autoupdate key the default interval applies.
    writeSetup("[Setup]\nDate=2010-02-02\nDate_count=6\nUpdateList=" + server.url("/up.txt").toStdString() + "\n");
    auto form = std::make_unique<TForm1>(services);
    ASSERT_TRUE(form->FormCreate());
    // The spy must listen before FormShow starts the check, or an early finish would be missed.
    // For the same reason the wait below first looks at signals already counted.
    QSignalSpy checked(form->Form_Preferences->UpdateChecker, &UpdateCheck::finished);
    form->FormShow();
    ASSERT_TRUE(checked.count() == 1 || checked.wait(60000));
    EXPECT_EQ(server.requests(), (QList<QString>{"/up.txt", "/up.txt.sig"}));
    EXPECT_TRUE(message.shown().empty()) << "no \"No updates\" while Preferences is closed";
    EXPECT_EQ(key("Date_count"), "0");
    EXPECT_EQ(key("Date"), QDate::currentDate().toString("yyyy-MM-dd"));
    EXPECT_TRUE(form->Form_Preferences->Button_now->isEnabled());

    // The stored date is today's by now, so this show adds no day: the count stays at 0 instead of
    // becoming 1.
    form->FormShow(); // the same day again
    EXPECT_EQ(checked.count(), 1);
    EXPECT_EQ(key("Date_count"), "0");
    // The first window goes before the file is rewritten, so two windows never work on the same
    // Setup.ini.
    form.reset();

    // Another day with checks turned off: counted and reset, nothing fetched.
    writeSetup("[Setup]\nUpdate=0\nAutoupdate=0\nUpdateList=" + server.url("/up.txt").toStdString() + "\n");
    // With no date stored, today counts as a new day, and under "Every Day" one day is enough to
    // reach the interval. The count therefore returns to 0, while Update=0 keeps the check from
    // starting.
    TForm1 off(services);
    ASSERT_TRUE(off.FormCreate());
    off.FormShow();
    EXPECT_EQ(key("Date_count"), "0");
    EXPECT_FALSE(off.Form_Preferences->UpdateChecker->running());
    // The two requests are those of the first window; a fetch by this one would raise the number.
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(PreferencesWindowTest, UpdateNowSaysWhenThereIsNothingNew) {
    LoopbackHttpServer server;
    serveNothingNew(server);
    writeSetup("[Setup]\nUpdateList=" + server.url("/up.txt").toStdString() + "\n");
    TForm1 form(services);
    ASSERT_TRUE(form.FormCreate());
    TForm_Preferences& preferences = *form.Form_Preferences;
    // The dialog must be open here, since a check that finds nothing stays silent while it is
    // closed.
    preferences.show();
    QSignalSpy checked(preferences.UpdateChecker, &UpdateCheck::finished);
    preferences.Button_now->click();
    // The button goes off as soon as the check starts, before the event loop has run again, and
    // comes back when the check has finished.
    EXPECT_FALSE(preferences.Button_now->isEnabled());
    ASSERT_TRUE(checked.count() == 1 || checked.wait(60000));
    EXPECT_TRUE(preferences.Button_now->isEnabled());
    ASSERT_EQ(message.shown().size(), 1u);
    EXPECT_EQ(message.shown()[0].text, "No updates available now!");
}

// Without an update address "Update Now" has nothing to check: it is off
// (with a tool tip that says why) until an address is set.
TEST_F(PreferencesWindowTest, UpdateNowWaitsForAnAddress) {
    writeSetup("[Setup]\n");
    TForm1 form(services);
    ASSERT_TRUE(form.FormCreate());
    TForm_Preferences& preferences = *form.Form_Preferences;
    preferences.show();
    EXPECT_FALSE(preferences.Button_now->isEnabled());
    EXPECT_FALSE(preferences.Button_now->toolTip().isEmpty());
    preferences.hide();
    // The address is written while the dialog is hidden; showing it again is what makes the button
    // look at the file anew.
    writeSetup("[Setup]\nUpdateList=https://updates.example/up.txt\n");
    preferences.show();
    EXPECT_TRUE(preferences.Button_now->isEnabled());
    EXPECT_TRUE(message.shown().empty());
}
