/*
 * Tests TForm1 from the outside: its menus and controls as built, what FormCreate reads at
 * start-up, what the folder buttons do, and how the window closes. A test prepares the files under
 * a temporary exe/ and user/ folder and the doubles in `services`, and only then makes the window,
 * calls FormCreate where start-up matters, and triggers actions or buttons. Results are read back
 * from the form's public members, from the files on disk and from the calls the doubles recorded.
 * Making the window and starting it are separate steps, so a test can look at a window that has
 * not started, or at one whose start-up failed.
 */
#include "app/log_window.h"
#include "app/main_window.h"
#include "app/settings_panel.h"
#include "engine/ff_load.h"
#include "settings/setup_keys.h"
#include "tests/app/qt_print.h"

#include <QPlainTextEdit>
#include "tests/common/fixtures.h"
#include "widgets/qt_main_thread.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTreeView>

#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// The text for a missing library and for a missing catalog alike. The damaged catalog test
// compares against it too, to show that a file which is there but unreadable gets another message.
const QString MissingFiles = "Can not find required files, please reinstall!";

QString q(const fs::path& path) { return QString::fromStdString(path.string()); }

// Stands in for the engine at closing time and writes down each call in order, so a test can
// compare the whole sequence, arguments included, with one list.
class RecordingShutdown : public EngineShutdown {
public:
    void setPlayerVolume(int volume) override { steps.push_back("volume " + QString::number(volume)); }
    void detachEncoderHandlers() override { steps.push_back("detach encoder"); }
    void stopEncoder(bool wait) override {
        steps.push_back(wait ? "stop waiting" : "stop");
        // The step is recorded before the throw, so a failing stop still shows up in `steps` and
        // whatever is missing after it was skipped because of the exception.
        if (failStop) throw std::runtime_error("stop failed");
    }
    void detachPlayerHandlers() override { steps.push_back("detach player"); }
    void freeProbeDecoder() override { steps.push_back("free decoder"); }
    QStringList steps;
    bool failStop = false;
};

// A main window over temporary folders: exe/ holds format.dat, user/ the settings.
class MainWindowTest : public ::testing::Test {
protected:
    // Runs before each test body and makes no window, so a test can still change the files or
    // `services` first. There is no Setup.ini yet: a test that wants stored settings writes its
    // own.
    void SetUp() override {
        fs::create_directories(dir / "exe");
        fs::create_directories(dir / "user");
        // A copy, because some tests delete or overwrite format.dat and the fixture's own file has
        // to stay whole for the others.
        fs::copy_file(fixtures::BinDir() / "format.dat", dir / "exe" / "format.dat");
        services.folders = AppFolders{q(dir / "exe"), q(dir / "user")};
        services.message = &message;
        services.desktop = &desktop;
        services.folderPicker = &picker;
        services.filePicker = &filePicker;
        services.beep = [this] { ++beeps; };
    }

    // Each call builds another window over the same folders and doubles, which is how a test
    // restarts the program. The window is a local of the test, so it is destroyed before the
    // fixture members that `services` points to.
    std::unique_ptr<TForm1> makeWindow() { return std::make_unique<TForm1>(services); }

    // Worker threads hand their results to this thread, as in the program.
    ScopedMainThreadDispatcher dispatcher;
    fixtures::TempDir dir;
    ScriptedSkinMessage message;
    RecordingDesktopServices desktop;
    ScriptedFolderPicker picker;
    ScriptedFilePicker filePicker;
    MainWindowServices services;
    int beeps = 0;
};

} // namespace

// Flattens the live menus and the table to strings of the form menu|caption|name|enabled and
// compares the two lists whole, so a missing, extra or moved item fails as well as a changed one.
TEST_F(MainWindowTest, MenusHaveTheirCaptionsAndInitialStates) {
    auto form = makeWindow();
    struct Item {
        const char* menu;
        const char* caption;
        const char* name;
        bool enabled;
    } expected[] = {
        {"File", "Add Files", "N1231", true},
        {"File", "Add Folder", "N34531", true},
        {"File", "Information", "Information1", false},
        {"File", "Preferences", "N5671", true},
        {"File", "Save profile as...", "Saveprofileas1", false},
        {"File", "-", "", true},
        {"File", "Exit", "Exit1", true},
        {"Edit", "Remove", "Remove2", false},
        {"Edit", "Clear", "Clear1", false},
        {"Edit", "Select All", "SelectAll1", false},
        {"Edit", "Profile Settings", "ProfileSettings1", false},
        {"Edit", "Check All", "CheckAll1", false},
        {"Edit", "Uncheck All", "UncheckAll1", false},
        {"Tools", "Add Profile", "casdf1", false},
        {"Tools", "Merge", "Merge1", false},
        {"Tools", "Clip", "Clip1", false},
        {"Tools", "Crop", "Crop1", false},
        {"Tools", "Effects", "Effects1", false},
        {"Tools", "Sample", "Sample1", false}, // a sample before a long run
        {"Actions", "Start Conversion", "StartConversion1", true},
        {"Actions", "After Done", "", true},
        {"Actions", "-", "", true},
        {"Actions", "Log", "Log1", true},
        {"Help", "Home Page", "HomePage1", true},
        {"Help", "Product Page", "ProductPage1", true},
        {"Help", "Help", "Help2", true},
        {"Help", "Email", "Email1", true},
        {"Help", "About", "About1", true},
    };
    std::vector<Item> actual;
    // One string per item in menu order: the first row of the table corresponds to "File|Add
    // Files|N1231|1".
    std::vector<std::string> texts;
    for (QAction* top : form->menuBar()->actions()) {
        QMenu* menu = top->menu();
        // Stops here if a top-level entry has no menu, since the inner loop would dereference a
        // null pointer.
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions()) {
            // The designed captions, without their mnemonics.
            std::string caption = a->isSeparator() ? "-" : QString(a->text()).remove('&').toStdString();
            // An item that opens a submenu is listed with an empty name, which is why "After Done"
            // has none in the table.
            std::string name = a->menu() ? "" : a->objectName().toStdString();
            texts.push_back(QString(top->text()).remove('&').toStdString() + "|" + caption + "|" + name + "|" +
                            (a->isEnabled() ? "1" : "0"));
        }
    }
    // The separator in File is the one row whose name is not taken from the table: it becomes
    // "File|-|N1|1", while the separator in Actions keeps its empty name and becomes
    // "Actions|-||1".
    std::vector<std::string> wanted;
    for (const Item& i : expected)
        wanted.push_back(std::string(i.menu) + "|" + i.caption + "|" +
                         (std::string(i.caption) == "-" && std::string(i.menu) == "File" ? "N1" : i.name) + "|" +
                         (i.enabled ? "1" : "0"));
    EXPECT_EQ(texts, wanted);

    // A star after the caption marks the checked entry, so the list shows both the order and that
    // "No Action" alone is chosen at first.
    QStringList afterDone;
    for (QAction* a : form->AfterDone1->actions())
        afterDone << QString(a->text()).remove('&') + (a->isChecked() ? "*" : "");
    EXPECT_EQ(afterDone, (QStringList{"No Action*", "Exit", "Open Destination Folder",
                                      "Exit and Open Destination Folder", "Restart Computer", "Shut Down"}));
    // The entries are one choice: picking another must take the check away from "No Action".
    form->ShutDown1->trigger();
    EXPECT_FALSE(form->NoAction1->isChecked());
}

TEST_F(MainWindowTest, ControlsKeepTheirNamesCaptionsAndSizes) {
    auto form = makeWindow();
    EXPECT_EQ(form->windowTitle(), "Movaro Video Converter Lumeq");
    form->show();
    // Laid out: the designed size is the least it opens at, and it may grow.
    EXPECT_GE(form->centralWidget()->width(), 824);
    EXPECT_GE(form->centralWidget()->height(), 528);
    EXPECT_GT(form->maximumSize().width(), form->minimumSize().width());
    EXPECT_GT(form->maximumSize().height(), form->minimumSize().height());
    // The empty list's picture covers the list's rows, wherever the layout puts them.
    const QWidget* rows = form->Tree1->viewport();
    // geometry() is relative to the parent widget while the viewport lies deeper in the layout, so
    // its top left corner is first mapped into the central widget's coordinates.
    EXPECT_EQ(form->MAIN_LOGO->geometry(), QRect(rows->mapTo(form->centralWidget(), QPoint(0, 0)), rows->size()));
    form->resize(form->size() + QSize(200, 100));
    // Lets pending layout and resize events run before the geometry is read again; otherwise the
    // picture could still be seen at its old place.
    QCoreApplication::processEvents();
    EXPECT_EQ(form->MAIN_LOGO->geometry(), QRect(rows->mapTo(form->centralWidget(), QPoint(0, 0)), rows->size()));
    struct Sized {
        const char* name;
        QSize size;
    } sized[] = {{"Tree1", {531, 256}},
                 {"Panel1", {280, 207}},
                 {"profile_bar", {488, 21}},
                 {"profile_bak", {489, 21}},
                 {"QorButton_RUN", {118, 56}}};
    // The sizes are lower bounds, since the layout may give a widget more room than it was
    // designed with.
    for (const Sized& s : sized) {
        auto* w = form->findChild<QWidget*>(s.name);
        ASSERT_NE(w, nullptr) << s.name;
        EXPECT_GE(w->width(), s.size.width()) << s.name;
        EXPECT_GE(w->height(), s.size.height()) << s.name;
    }
    QStringList headers;
    for (int i = 0; i < form->Tree1->model()->columnCount(); ++i)
        headers << form->Tree1->model()->headerData(i, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{"File Name", "Duration", "Size", "Profile", "Estimated Size", "States"}));

    struct Captioned {
        const char* name;
        const char* caption;
        bool hidden;
    } buttons[] = {{"button_merge", "Merge", false},    {"button_clip", "Clip", false},
                   {"Button_Crop", "Crop", false},      {"button_effect", "Effect", false},
                   {"Button_profile", "Profile", true}, {"Button_set", "Advanced", true},
                   {"bsSkinButton1", "Open", false}};
    for (const Captioned& c : buttons) {
        auto* b = form->findChild<QPushButton*>(c.name);
        ASSERT_NE(b, nullptr) << c.name;
        EXPECT_EQ(b->text(), c.caption);
        // isHidden() asks about the widget itself, not about its parents, so a button inside a
        // hidden container would still count as not hidden here.
        EXPECT_EQ(b->isHidden(), c.hidden) << c.name;
    }
    QStringList labels;
    // Labels are looked up by text, not by object name. Only presence is checked, so further
    // labels do no harm.
    for (QLabel* l : form->findChildren<QLabel*>()) labels << l->text();
    for (const char* text :
         {"00:00:00.000", "/", "Resolution:", "Video Bit Rate:", "Encoder:", "Aspect Ratio:", "Frame Rate:", "Norm:",
          "Channels:", "Volume:", "Bit Rate:", "Sample Rate:", "Output Profile:", "Output Folder:"})
        EXPECT_TRUE(labels.contains(text)) << text;
    EXPECT_EQ(form->Label8->text(), "00:00:00.000");
    EXPECT_EQ(form->Label7->text(), "00:00:00.000");
    for (const char* name : {"Video_size", "video_quality", "Video_Encoder", "AspectRatio", "Video_FrameRate", "Norm",
                             "Channels", "Audio_Encoder", "Audio_Volume", "audio_quality", "Audio_SampleRate"})
        EXPECT_NE(form->findChild<QComboBox*>(name), nullptr) << name;
    EXPECT_TRUE(form->SettingsPanel->Norm->isHidden());
    EXPECT_EQ(form->SOUND_VOL->maximum(), 128);
    EXPECT_TRUE(form->video_name1->isReadOnly());
    for (const char* name : {"QorButton_ADD1", "QorButton_remove", "QorButton_play", "QorButton_pause",
                             "QorButton_stop", "QorButton_shot", "QorButton_open", "QorButton5", "QorButton_add"})
        EXPECT_NE(form->findChild<TQorButton*>(name), nullptr) << name;
    // The log box lives in the Log window, hidden until it is opened.
    ASSERT_NE(form->findChild<QPlainTextEdit*>("mmoLog"), nullptr);
    // window() gives the top-level widget an object sits in, so this proves that the log box
    // belongs to the Log window and not to the main one.
    EXPECT_EQ(form->mmoLog->window(), form->Form_Log);
    EXPECT_FALSE(form->Form_Log->isVisible());
    EXPECT_FALSE(form->Timer_close->isActive());
    EXPECT_EQ(form->Timer_close->interval(), 1000);
    EXPECT_EQ(form->Timer_merge->interval(), 500);
}

// Three starts over the same user folder: without Setup.ini, with one that lacks OutputDir, and
// with one that has it. The first two must both end at user/Output. The blocks destroy each window
// before the next is made.
TEST_F(MainWindowTest, StartUpReadsTheOutputFolderWithItsDefault) {
    {
        auto form = makeWindow();
        ASSERT_TRUE(form->FormCreate());
        EXPECT_FALSE(form->Terminated());
        EXPECT_TRUE(message.shown().empty());
        EXPECT_EQ(form->video_name1->text(), q(dir / "user" / "Output"));
        EXPECT_EQ(form->Session().JobIdCounter(), 0);
        EXPECT_TRUE(form->LastOutputFile.isEmpty());
        EXPECT_TRUE(form->FFEncoder->LibrariesLoaded());
        EXPECT_TRUE(form->FFPlayer->LibrariesLoaded());
        EXPECT_TRUE(form->FFPlayer->SDLLoaded());
        ASSERT_NE(form->ProbeDecoder, nullptr);
        EXPECT_TRUE(form->ProbeDecoder->LibrariesLoaded());
        EXPECT_FALSE(form->profile_bar->pixmap().isNull());
        // Nothing was written by reading.
        EXPECT_FALSE(fs::exists(dir / "user" / "Setup.ini"));
    }
    std::ofstream(dir / "user" / "Setup.ini") << "[Setup]\nSound=1\n";
    {
        auto form = makeWindow();
        ASSERT_TRUE(form->FormCreate());
        EXPECT_EQ(form->video_name1->text(), q(dir / "user" / "Output"));
    }
    // Section and key are in lower case here, although the program writes them as Setup and
    // OutputDir, so the lookup must ignore case. The value holds a space and has to come through
    // whole.
    std::ofstream(dir / "user" / "Setup.ini") << "[setup]\noutputdir=/media/My Videos\n";
    auto form = makeWindow();
    ASSERT_TRUE(form->FormCreate());
    EXPECT_EQ(form->video_name1->text(), "/media/My Videos");
}

// Both the libraries and the catalog are missing, yet one message is expected, because start-up
// must stop at the first failure. The OutputDir in Setup.ini is a marker: if it appeared in the
// window, start-up would have gone on too far.
TEST_F(MainWindowTest, MissingLibrariesEndStartUpAfterOneMessage) {
    std::ofstream(dir / "user" / "Setup.ini") << "[Setup]\nOutputDir=/should/not/be/read\n";
    fs::remove(dir / "exe" / "format.dat");
    TFFLoader& loader = FFLoader();
    // Libraries that are already loaded would let start-up succeed whatever the file name says, so
    // they are unloaded before the name is changed.
    loader.UnloadLibrarySet(LibSetAll);
    loader.SetLibraryFileName(libAVCodec, "libmovaro-missing-avcodec.so.59");
    auto form = makeWindow();
    bool started = form->FormCreate();
    // The made-up name is taken out before the first check: an ASSERT that fails leaves the test
    // at once, and the loader would keep the name for later tests.
    loader.SetLibraryFileName(libAVCodec, "");
    EXPECT_FALSE(started);
    EXPECT_TRUE(form->Terminated());
    ASSERT_EQ(message.shown().size(), 1u);
    EXPECT_EQ(message.shown()[0].kind, MessageKind::Warning);
    EXPECT_EQ(message.shown()[0].text, MissingFiles);
    EXPECT_EQ(message.shown()[0].buttons, MessageButtons::Ok);
    // Nothing after the binding ran: no output folder, no catalog check.
    EXPECT_TRUE(form->video_name1->text().isEmpty());
    EXPECT_TRUE(form->profile_bar->pixmap().isNull());
    EXPECT_FALSE(form->FFPlayer->SDLLoaded());
}

TEST_F(MainWindowTest, MissingCatalogEndsStartUp) {
    fs::remove(dir / "exe" / "format.dat");
    auto form = makeWindow();
    EXPECT_FALSE(form->FormCreate());
    EXPECT_TRUE(form->Terminated());
    ASSERT_EQ(message.shown().size(), 1u);
    EXPECT_EQ(message.shown()[0].kind, MessageKind::Warning);
    EXPECT_EQ(message.shown()[0].text, MissingFiles);

    // A folder of that name is no catalog either.
    fs::create_directory(dir / "exe" / "format.dat");
    // Forgets the first window's message, so the count of one below belongs to the second start
    // alone.
    message.clear();
    // The comma runs reset() first, so the old window is gone before the new one is built. A plain
    // assignment would have both alive for a moment.
    auto second = (form.reset(), makeWindow());
    EXPECT_FALSE(second->FormCreate());
    EXPECT_EQ(message.shown().size(), 1u);
}

TEST_F(MainWindowTest, StartUpReadsTheCatalogAndTheDefaultProfile) {
    std::ofstream(dir / "user" / "Setup.ini") << "[ProFiles]\nDefault=3\n";
    auto form = makeWindow();
    ASSERT_TRUE(form->FormCreate());
    // Makes sure that the stored index 3 lies inside the table; otherwise the fallback to 0 would
    // apply and the check on the default profile would test something else.
    ASSERT_GT(form->Session().Profiles().Count(), 14);
    EXPECT_EQ(form->LastCatalogIndex, form->Session().Profiles().Count() - 1);
    EXPECT_EQ(form->Session().DefaultProfile(), 3);
    // Neighbours may share a category, so the order is non-decreasing and not strict.
    for (int i = 1; i < form->Session().Profiles().Count(); ++i)
        EXPECT_LE(form->Session().Profiles()[i - 1].categoryid, form->Session().Profiles()[i].categoryid);

    // A stored index past the table falls back to the first profile.
    std::ofstream(dir / "user" / "Setup.ini") << "[ProFiles]\nDefault=100000\n";
    auto second = (form.reset(), makeWindow());
    ASSERT_TRUE(second->FormCreate());
    EXPECT_EQ(second->Session().DefaultProfile(), 0);
}

TEST_F(MainWindowTest, DamagedCatalogEndsStartUpWithItsReason) {
    // The file exists but ends inside an open product entry, so the check for its presence passes
    // and the failure has to come from reading it.
    std::ofstream(dir / "exe" / "format.dat", std::ios::trunc) << "header\n<Product>\n";
    auto form = makeWindow();
    EXPECT_FALSE(form->FormCreate());
    EXPECT_TRUE(form->Terminated());
    ASSERT_EQ(message.shown().size(), 1u);
    EXPECT_NE(message.shown()[0].text, MissingFiles);
    EXPECT_FALSE(message.shown()[0].text.isEmpty());
}

TEST_F(MainWindowTest, BrowsingTheOutputFolderWritesItAtOnce) {
    auto form = makeWindow();
    ASSERT_TRUE(form->FormCreate());
    const QString chosen = q(dir / "chosen out");
    // The scripted answers, in order: the first pick is cancelled, the second chooses a folder.
    picker.answers = {std::nullopt, chosen};

    form->QorButton5Click(); // cancelled
    EXPECT_EQ(form->video_name1->text(), q(dir / "user" / "Output"));
    EXPECT_FALSE(fs::exists(dir / "user" / "Setup.ini"));

    emit form->QorButton5->clicked(); // through the button
    EXPECT_EQ(form->video_name1->text(), chosen);
    EXPECT_EQ(IniFile(services.folders.setupIni()).readString("Setup", "OutputDir"), chosen);
    // Both picks start from user/Output, because the cancelled one left the shown folder as it
    // was.
    EXPECT_EQ(picker.startFolders, (std::vector<QString>{q(dir / "user" / "Output"), q(dir / "user" / "Output")}));

    // A settings file that cannot be written is reported.
    services.folders.userFolder = "/proc/movaro-test";
    // The user folder now lies under /proc, where no folder can be created. Start-up still
    // succeeds, since it only reads settings and a missing file means defaults.
    auto unwritable = (form.reset(), makeWindow());
    ASSERT_TRUE(unwritable->FormCreate());
    picker.answers = {chosen};
    unwritable->QorButton5Click();
    // The choice stays in the window although saving it failed. The single message also shows that
    // the successful write earlier in this test reported nothing.
    EXPECT_EQ(unwritable->video_name1->text(), chosen);
    ASSERT_EQ(message.shown().size(), 1u);
    EXPECT_EQ(message.shown()[0].kind, MessageKind::Warning);
}

TEST_F(MainWindowTest, OpenShowsTheLastOutputOrTheFolder) {
    auto form = makeWindow();
    ASSERT_TRUE(form->FormCreate());
    const QString output = q(dir / "user" / "Output");
    const fs::path written = dir / "user" / "Output" / "clip_(new).mp4";
    using Call = RecordingDesktopServices::Call;
    // The file manager is used only when an output is known and still exists. In the third case
    // LastOutputFile is set but the file is gone, so the click falls back to opening the folder.
    struct Case {
        const char* what;
        QString lastOutput;
        bool fileExists;
        Call expected;
    } cases[] = {
        {"before any conversion", "", false, {"openFolder", output}},
        {"after a conversion", q(written), true, {"showInFileManager", q(written)}},
        {"output deleted", q(written), false, {"openFolder", output}},
    };
    for (const Case& c : cases) {
        desktop.clear();
        fs::remove(written);
        if (c.fileExists) {
            fs::create_directories(written.parent_path());
            std::ofstream(written) << "x";
        }
        // Set by hand in place of a real conversion, so the test needs no encoder run.
        form->LastOutputFile = c.lastOutput;
        form->bsSkinButton1->click();
        ASSERT_EQ(desktop.calls().size(), 1u) << c.what;
        EXPECT_EQ(desktop.calls()[0], c.expected) << c.what;
        // The folder opened exists, even on a fresh installation.
        EXPECT_TRUE(fs::is_directory(dir / "user" / "Output")) << c.what;
        // Removes the folder again, so that the next case starts without it. In the first and
        // third case it is therefore the click that has to create it.
        fs::remove_all(dir / "user" / "Output");
    }
}

TEST_F(MainWindowTest, SnapshotButtonOpensTheSnapshotFolder) {
    auto form = makeWindow();
    ASSERT_TRUE(form->FormCreate());
    emit form->QorButton_open->clicked();
    ASSERT_EQ(desktop.calls().size(), 1u);
    EXPECT_EQ(desktop.calls()[0], (RecordingDesktopServices::Call{"openFolder", q(dir / "user" / "Snapshot")}));
    EXPECT_TRUE(fs::is_directory(dir / "user" / "Snapshot"));

    // The folder chosen in Preferences, at once.
    form->Form_Preferences->Edit2->setText(q(dir / "shots"));
    desktop.clear();
    form->QorButton_openClick();
    ASSERT_EQ(desktop.calls().size(), 1u);
    EXPECT_EQ(desktop.calls()[0].argument, q(dir / "shots"));
}

TEST_F(MainWindowTest, ClosingTwiceStopsTheEncoderOnce) {
    // Declared before `form`, so it is destroyed after the window that calls it, and handed to
    // `services` before the window is made.
    RecordingShutdown shutdown;
    services.shutdown = &shutdown;
    auto form = makeWindow();
    ASSERT_TRUE(form->FormCreate());
    form->show();
    EXPECT_TRUE(form->close());
    EXPECT_EQ(form->FFEncoder->Tag, -1);
    form->show();
    EXPECT_TRUE(form->close()); // e.g. from the tray after the menu
    // The first close gives the first five steps; the second adds only the last "volume 0", so
    // setting the volume is repeated while the encoder, player and decoder steps run once.
    EXPECT_EQ(shutdown.steps,
              (QStringList{"volume 0", "detach encoder", "stop waiting", "detach player", "free decoder", "volume 0"}));
    EXPECT_EQ(beeps, 0);
}

TEST_F(MainWindowTest, AFailingCloseBeepsAndClosesAnyway) {
    RecordingShutdown shutdown;
    shutdown.failStop = true;
    services.shutdown = &shutdown;
    auto form = makeWindow();
    ASSERT_TRUE(form->FormCreate());
    form->show();
    EXPECT_TRUE(form->close());
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(beeps, 1);
    // stopEncoder throws after recording itself, so the list ends there: the player is not
    // detached and the decoder not freed. The exception turns into one beep and must not keep the
    // window open.
    EXPECT_EQ(shutdown.steps, (QStringList{"volume 0", "detach encoder", "stop waiting"}));
}

// No shutdown double is set, so closing works on the window's own components. The window is never
// shown, and Exit must release them all the same.
TEST_F(MainWindowTest, OwnComponentsAreReleasedOnClose) {
    auto form = makeWindow();
    ASSERT_TRUE(form->FormCreate());
    form->Exit1->trigger();
    EXPECT_EQ(form->ProbeDecoder, nullptr);
    EXPECT_EQ(form->FFEncoder->Tag, -1);
    EXPECT_EQ(beeps, 0);
}

TEST_F(MainWindowTest, MenuItemsForwardOnlyToEnabledButtons) {
    auto form = makeWindow();
    ASSERT_TRUE(form->FormCreate());
    // The spies count clicks of the buttons, not triggers of the menu items, so a count that goes
    // up shows that the item went through its button.
    QSignalSpy add(form->QorButton_ADD1, &TQorButton::clicked);
    QSignalSpy run(form->QorButton_RUN, &TQorButton::clicked);
    form->AddFiles1->trigger();
    form->StartConversion1->trigger();
    EXPECT_EQ(add.count(), 1);
    EXPECT_EQ(run.count(), 1);
    form->QorButton_ADD1->setEnabled(false);
    form->QorButton_RUN->setEnabled(false);
    form->AddFiles1->trigger();
    form->StartConversion1->trigger();
    // Both items were triggered a second time, and the counts stay at 1 because a disabled button
    // passes on no click.
    EXPECT_EQ(add.count(), 1);
    EXPECT_EQ(run.count(), 1);
}

TEST_F(MainWindowTest, StartUpAndShowCentreTheWindow) {
    auto form = makeWindow();
    ASSERT_TRUE(form->FormCreate());
    form->show();
    form->FormShow();
    const QRect screen = form->screen()->geometry();
    const QRect frame = form->frameGeometry();
    // Each half is rounded down on its own, as the window must do it: with a screen 800 wide and a
    // frame of 301 this gives 400 - 150 = 250, while (800 - 301) / 2 would give 249.
    EXPECT_EQ(frame.left(), screen.width() / 2 - frame.width() / 2);
    EXPECT_EQ(frame.top(), screen.height() / 2 - frame.height() / 2);
}
