// The watched folder in the window: the Preferences group writes its four
// keys at once, Cancel puts back and Default turns the watch off; a file
// that lands in the watched folder is converted without the window's list
// or its Start button, and the log says so.
#include "app/watch_folder_choice.h"
#include "app/watch_folder_session.h"
#include "settings/ini_file.h"
#include "tests/common/window_fixture.h"
#include "widgets/qor_button.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <fstream>

namespace fs = std::filesystem;
using fixtures::q;
using fixtures::WaitFor;

namespace {

// Fixture for the watch tests. Its SetUp stops before the window exists, so each test can first
// write Setup.ini and then call OpenWindow(). The tests work the Preferences controls and compare
// the keys on disk through key().
class WatchWindowTest : public fixtures::WindowTest {
protected:
    void SetUp() override {
        PrepareFolders();
        // Set before any test calls OpenWindow().
        services.watchSettle = std::chrono::milliseconds(200);
    }
    // The temporary stream is closed at the end of the statement, so the text is on disk when this
    // returns. It replaces the whole file, and the user folder must already exist.
    void writeSetup(const std::string& text) { std::ofstream(dir / "user" / "Setup.ini") << text; }
    // Opens the ini file anew on each call, so a test sees what has been written so far. The
    // "(missing)" fallback keeps an absent key apart from one stored empty, which the tests
    // compare with "".
    QString key(const char* name) const {
        return IniFile(services.folders.setupIni()).readString("Setup", name, "(missing)");
    }
    template <class T>
    T* control(const char* name) {
        T* widget = form->Form_Preferences->findChild<T*>(QString::fromLatin1(name));
        // Does not end the test: a null pointer still goes back to the caller, which must check it
        // before use.
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
};

TEST_F(WatchWindowTest, PreferencesGroupWritesCancelsAndDefaults) {
    // WatchOutput is left out on purpose: its box must then open empty.
    writeSetup("[Setup]\nWatchFolder=/media/incoming\nWatchProfile=2\nWatchSubfolders=1\n");
    OpenWindow();
    auto* folder = control<QLineEdit>("Edit_watchFolder");
    auto* profile = control<QComboBox>("ComboBox_watchProfile");
    auto* output = control<QLineEdit>("Edit_watchOutput");
    auto* subfolders = control<QCheckBox>("Check_watchSubfolders");
    ASSERT_TRUE(folder && profile && output && subfolders);
    TForm_Preferences* dialog = form->Form_Preferences;
    dialog->show();
    EXPECT_EQ(folder->text(), "/media/incoming");
    EXPECT_EQ(profile->itemText(0), "Default profile");
    EXPECT_EQ(profile->itemText(1), QString::fromStdString(form->Session().Profiles()[0].Name));
    // The list starts with "Default profile", so stored number n sits at index n + 1: 2 is shown
    // at index 3, and index 0 is stored as -1 further down.
    EXPECT_EQ(profile->currentIndex(), 3);
    EXPECT_TRUE(subfolders->isChecked());
    EXPECT_TRUE(output->text().isEmpty());

    // Each change is written at once.
    folders.answers.push_back(q(dir / "outputs"));
    // The picker's answer has to be queued before this signal.
    emit control<TQorButton>("QorButton_watchOutput")->clicked();
    EXPECT_EQ(key("WatchOutput"), q(dir / "outputs"));
    profile->setCurrentIndex(0);
    EXPECT_EQ(key("WatchProfile"), "-1");
    subfolders->click();
    EXPECT_EQ(key("WatchSubfolders"), "0");
    control<QPushButton>("Button_watchFolderOff")->click();
    EXPECT_EQ(key("WatchFolder"), "");

    // Cancel: what the group showed when the dialog opened, written back.
    dialog->button_cancel->click();
    EXPECT_EQ(key("WatchFolder"), "/media/incoming");
    EXPECT_EQ(key("WatchProfile"), "2");
    // The key was absent at the start; after Cancel it is present with an empty value.
    EXPECT_EQ(key("WatchOutput"), "");
    EXPECT_EQ(key("WatchSubfolders"), "1");

    // Default: no watch.
    dialog->show();
    dialog->DefaultButton->click();
    EXPECT_TRUE(folder->text().isEmpty());
    EXPECT_EQ(key("WatchFolder"), "");
    EXPECT_EQ(key("WatchProfile"), "-1");
    EXPECT_EQ(key("WatchSubfolders"), "0");
    dialog->hide();
}

TEST_F(WatchWindowTest, ArrivingFileIsConvertedAndLogged) {
    fs::create_directories(dir / "watched");
    // The output folder lies inside the watched one and is not created here; the run has to make
    // it.
    writeSetup("[Setup]\nWatchFolder=" + (dir / "watched").string() +
               "\nWatchOutput=" + (dir / "watched" / "out").string() + "\nWatchProfile=1\n");
    OpenWindow();
    ASSERT_NE(form->WatchFolder->Batch(), nullptr) << form->mmoLog->toPlainText().toStdString();
    fs::copy_file(fixtures::Mp4H264Aac(), dir / "clip.mp4");
    // Copied beside the watched folder and then renamed into it, so the file appears there whole,
    // in one step.
    fs::rename(dir / "clip.mp4", dir / "watched" / "clip.mp4");
    const fs::path output = dir / "watched" / "out" / "clip_(new).mp4";
    // Waits for the log to name the output; the checks below then look once, without waiting.
    EXPECT_TRUE(WaitFor([&] { return form->mmoLog->toPlainText().contains("clip_(new).mp4"); }))
        << form->mmoLog->toPlainText().toStdString();
    EXPECT_TRUE(fs::exists(output));
    EXPECT_TRUE(form->AddProgress->text().contains("clip_(new).mp4")) << form->AddProgress->text().toStdString();
    EXPECT_EQ(form->Session().Jobs().Count(), 0); // the window's own list is not touched
    // The source lasts about 2 s, so 1.5 allows for rounding but fails an empty or badly shortened
    // output.
    EXPECT_GT(fixtures::ProbeDuration(output), 1.5);
}

// Turned on in Preferences: the watch starts when the dialog closes.
TEST_F(WatchWindowTest, WatchStartsWhenPreferencesClose) {
    OpenWindow();
    // No Setup.ini was written by this test, so no folder is set and there is no batch yet.
    EXPECT_EQ(form->WatchFolder->Batch(), nullptr);
    fs::create_directories(dir / "incoming");
    TForm_Preferences* dialog = form->Form_Preferences;
    dialog->show();
    folders.answers.push_back(q(dir / "incoming"));
    emit control<TQorButton>("QorButton_watchFolder")->clicked();
    EXPECT_EQ(key("WatchFolder"), q(dir / "incoming"));
    dialog->Button_OK->click();
    // Must hold before the next line dereferences the batch.
    ASSERT_NE(form->WatchFolder->Batch(), nullptr);
    EXPECT_TRUE(form->WatchFolder->Batch()->Watch().Watching());
}

} // namespace
