// The conversion run as the user drives it: the Start button, the progress
// dialog with its buttons and question, the job states in the list, the
// tray and the after-done actions. Real encoder, generated media, offscreen
// windows; the desktop (sound, file manager, power) and the tray are doubles.
#include "app/main_window.h"
#include "tests/common/window_fixture.h"

#include "tests/common/fixtures.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {

using fixtures::q;
using fixtures::WaitFor;
bool waitFor(const std::function<bool()>& done, int ms = 180000) { return WaitFor(done, ms); }

class ConversionWindowTest : public fixtures::WindowTest {
protected:
    void SetUp() override {
        installData = recordTray = true;
        WindowTest::SetUp();
        if (!HasFatalFailure()) ShowWithOutputFolder();
    }

    // Adds files as "Add Files" does and waits until they are jobs.
    void add(const std::vector<fs::path>& paths) {
        AddFiles(paths);
        form->Tree1AfterPaint(); // as the list's next paint does
    }
    // Copies of a fixture under new names (one job each).
    std::vector<fs::path> copies(const fs::path& source, int count, const std::string& stem) {
        std::vector<fs::path> out;
        for (int i = 0; i < count; ++i) {
            fs::path p = dir / (stem + std::to_string(i) + source.extension().string());
            fs::copy_file(source, p);
            out.push_back(p);
        }
        return out;
    }
    std::vector<std::string> states() {
        std::vector<std::string> s;
        for (int i = 0; i < jobs().Count(); ++i) s.push_back(jobs().Job(i)->Data.State);
        return s;
    }
    TForm_Convert& dialog() { return *form->Form_Convert; }
    QString sp() { return dialog().Button_SP->text(); }
    void start(bool opens = true) {
        ASSERT_TRUE(form->QorButton_RUN->isEnabled());
        emit form->QorButton_RUN->clicked();
        ASSERT_EQ(dialog().isVisible(), opens);
    }
    int calls(const char* action) {
        int n = 0;
        for (const auto& c : desktop.calls()) n += c.action == QLatin1String(action);
        return n;
    }
    // A clip long enough to be stopped in the middle.
    fs::path longClip() {
        return fixtures::Media("long_clip.mp4",
                               "-f lavfi -i testsrc2=size=640x480:rate=25:duration=40 -f lavfi -i "
                               "sine=frequency=440:duration=40 -c:v libx264 -preset ultrafast -c:a aac");
    }
};

} // namespace

TEST_F(ConversionWindowTest, ThreeJobsRunToFinishAndTheWindowWaitsMeanwhile) {
    ASSERT_NO_FATAL_FAILURE(add(copies(fixtures::Mp4H264Aac(), 3, "clip")));
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(dialog().isVisible());
    EXPECT_EQ(dialog().windowTitle(), "Converting");
    // While the run goes on the list only shows and the commands wait.
    EXPECT_TRUE(form->Converting());
    EXPECT_TRUE(form->Tree1->isEnabled());
    EXPECT_FALSE(form->QorButton_ADD1->isEnabled());
    EXPECT_FALSE(form->Tree1Model->flags(form->Tree1Model->index(0, 0)) & Qt::ItemIsUserCheckable);

    ASSERT_TRUE(waitFor([&] { return sp() == "Finish"; }));
    EXPECT_EQ(states(), (std::vector<std::string>{"Done", "Done", "Done"}));
    EXPECT_EQ(dialog().Main_Gauge->value(), 100);
    EXPECT_EQ(dialog().Main_Gauge->format(), "100 %");
    EXPECT_FALSE(dialog().Button_cancel->isEnabled());
    EXPECT_EQ(dialog().Label7->text(), "00:00:00");
    EXPECT_EQ(tray.image(), 10);
    EXPECT_EQ(tray.hint(), "100 % Processed");
    EXPECT_TRUE(message.shown().empty());
    // One chime for the batch, the default sound beside the program.
    ASSERT_EQ(calls("playSound"), 1);
    EXPECT_EQ(desktop.calls().back().argument, q(dir / "exe" / "Complete.wav"));
    // Every job wrote a playable output; the last one is remembered.
    for (int i = 0; i < 3; ++i) {
        const fs::path out = dir / "out" / ("clip" + std::to_string(i) + "_(new)" + jobs().Job(i)->Data.OutputExt);
        ASSERT_TRUE(fs::exists(out)) << out;
        EXPECT_NEAR(fixtures::ProbeDuration(out), 2.0, 0.3) << out;
    }
    EXPECT_TRUE(form->LastOutputFile.endsWith("clip2_(new)" + QString::fromStdString(jobs().Job(2)->Data.OutputExt)))
        << form->LastOutputFile.toStdString();

    // "Finish" closes the dialog; the window is usable again; Done jobs are not converted again.
    emit dialog().Button_SP->clicked();
    EXPECT_FALSE(dialog().isVisible());
    EXPECT_FALSE(form->Converting());
    EXPECT_TRUE(form->QorButton_ADD1->isEnabled());
    EXPECT_TRUE(form->Tree1Model->flags(form->Tree1Model->index(0, 0)) & Qt::ItemIsUserCheckable);
    EXPECT_EQ(states(), (std::vector<std::string>{"Done", "Done", "Done"}));
}

TEST_F(ConversionWindowTest, AFailedTaskIsReportedAndTheRunGoesOn) {
    std::vector<fs::path> files = copies(fixtures::Mp4H264Aac(), 2, "clip");
    ASSERT_NO_FATAL_FAILURE(add(files));
    // A frame rate MPEG-1 cannot code: the task fails when it opens the encoder.
    jobs().Job(0)->Data.VideoEncoder = "mpeg1video";
    jobs().Job(0)->Data.FrameRate = 12.345;
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(waitFor([&] { return sp() == "Finish"; }));
    EXPECT_EQ(states(), (std::vector<std::string>{"Ready", "Done"}));
    ASSERT_EQ(message.shown().size(), 1u);
    const QString text = message.shown()[0].text;
    EXPECT_TRUE(
        text.startsWith("Current file can not be converted! Please modify its profile settings.\rTip: If your "
                        "video does not contain sound, so the video can not be converted.\rclip0.mp4"))
        << text.toStdString();
    EXPECT_EQ(message.shown()[0].kind, MessageKind::Warning);
}

TEST_F(ConversionWindowTest, ConfirmedCancelStopsKeepsDoneJobsAndRunsNoAfterDoneAction) {
    std::vector<fs::path> files = copies(fixtures::Mp4H264Aac(), 1, "short");
    files.push_back(longClip());
    ASSERT_NO_FATAL_FAILURE(add(files));
    form->ShutDown1->trigger();
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(waitFor([&] { return states() == std::vector<std::string>{"Done", "Converting"}; }));

    // Cancel while paused, answered with Cancel: the run stays paused.
    emit dialog().Button_SP->clicked();
    EXPECT_EQ(sp(), "Resume");
    EXPECT_FALSE(dialog().Timer1->isActive());
    message.answer(MessageResult::Cancel);
    emit dialog().Button_cancel->clicked();
    ASSERT_EQ(message.shown().size(), 1u);
    EXPECT_EQ(message.shown()[0].text, TForm_Convert::StopQuestion);
    EXPECT_TRUE(dialog().isVisible());
    EXPECT_EQ(sp(), "Resume");
    EXPECT_TRUE(form->FFEncoder->IsPaused());

    // Resumed, then cancelled with OK: the encoder stops at once.
    emit dialog().Button_SP->clicked();
    EXPECT_EQ(sp(), "Pause");
    message.answer(MessageResult::Ok);
    emit dialog().Button_cancel->clicked();
    EXPECT_FALSE(dialog().isVisible());
    EXPECT_TRUE(form->FFEncoder->AllEnded());
    waitFor([] { return false; }, 1500); // late events of the stopped run change nothing
    EXPECT_EQ(states(), (std::vector<std::string>{"Done", "Ready"}));
    EXPECT_EQ(calls("powerOff"), 0);
    EXPECT_EQ(calls("playSound"), 0);
    EXPECT_FALSE(form->Converting());
}

TEST_F(ConversionWindowTest, AfterDoneExitClosesTheWindowAboutASecondLater) {
    ASSERT_NO_FATAL_FAILURE(add(copies(fixtures::Mp4H264Aac(), 1, "clip")));
    form->Exit2->trigger();
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(waitFor([&] { return !dialog().isVisible() && form->Timer_close->isActive(); }));
    EXPECT_EQ(form->Timer_close->interval(), 1000);
    EXPECT_TRUE(form->isVisible());
    ASSERT_TRUE(waitFor([&] { return !form->isVisible(); }, 10000));
    EXPECT_EQ(states(), std::vector<std::string>{"Done"});
}

TEST_F(ConversionWindowTest, AfterDoneShutDownAsksThePowerServiceOnceAndOpenFolderShowsTheOutput) {
    ASSERT_NO_FATAL_FAILURE(add(copies(fixtures::Mp4H264Aac(), 1, "clip")));
    form->ShutDown1->trigger();
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(waitFor([&] { return sp() == "Finish"; }));
    EXPECT_EQ(calls("powerOff"), 1);
    EXPECT_EQ(calls("restart"), 0);
    EXPECT_TRUE(dialog().isVisible()); // the dialog stays for the user
    emit dialog().Button_SP->clicked();

    // Open Destination Folder: the output selected in the file manager.
    ASSERT_NO_FATAL_FAILURE(add(copies(fixtures::Mp4H264Aac(), 1, "more")));
    form->OpenDestinationFolder1->trigger();
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(waitFor([&] { return sp() == "Finish"; }));
    ASSERT_EQ(calls("showInFileManager"), 1);
    EXPECT_EQ(desktop.calls().back().argument, form->LastOutputFile);
    EXPECT_TRUE(form->LastOutputFile.contains("more0_(new)"));
    EXPECT_EQ(calls("powerOff"), 1);
}

TEST_F(ConversionWindowTest, BackgroundGoesToTheTrayAndTheTrayMenuControlsTheRun) {
    ASSERT_NO_FATAL_FAILURE(add({longClip()}));
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(waitFor([&] { return states() == std::vector<std::string>{"Converting"}; }));
    emit dialog().Button2->clicked();
    EXPECT_TRUE(form->InTray());
    EXPECT_TRUE(tray.visible());
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(dialog().isVisible());
    // The tray follows the run's progress.
    ASSERT_TRUE(waitFor([&] { return tray.hint().contains("% Processed"); }));
    EXPECT_TRUE(tray.hint().startsWith("Current Clip [1/1]: ")) << tray.hint().toStdString();

    // Pause and resume from the tray menu: the dialog's button follows.
    form->Pause1->trigger();
    EXPECT_EQ(form->Pause1->text(), "Resume");
    EXPECT_EQ(sp(), "Resume");
    EXPECT_TRUE(form->FFEncoder->IsPaused());
    form->Pause1->trigger();
    EXPECT_EQ(sp(), "Pause");
    EXPECT_FALSE(form->FFEncoder->IsPaused());

    // Open Window brings both back.
    form->OpenWindow1->trigger();
    EXPECT_FALSE(form->InTray());
    EXPECT_FALSE(tray.visible());
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(dialog().isVisible());

    // Back to the tray; Exit answered Cancel keeps converting, OK ends the program.
    emit dialog().Button2->clicked();
    message.answer(MessageResult::Cancel);
    form->TrayExit2->trigger();
    EXPECT_FALSE(form->FFEncoder->IsPaused());
    EXPECT_TRUE(form->Converting());
    message.answer(MessageResult::Ok);
    form->TrayExit2->trigger();
    EXPECT_TRUE(form->FFEncoder->AllEnded());
    EXPECT_FALSE(form->Converting());
    EXPECT_EQ(states(), std::vector<std::string>{"Ready"});
    EXPECT_EQ(message.shown().size(), 2u); // one question per Exit, none from the dialog
}

TEST_F(ConversionWindowTest, WithoutATrayBackgroundMinimisesAndClosingTheDialogKeepsTheProgram) {
    tray.trayAvailable = false;
    ASSERT_NO_FATAL_FAILURE(add({longClip()}));
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(waitFor([&] { return states() == std::vector<std::string>{"Converting"}; }));
    emit dialog().Button2->clicked();
    EXPECT_FALSE(form->InTray());
    EXPECT_FALSE(tray.visible());
    message.answer(MessageResult::Ok);
    dialog().close();
    EXPECT_FALSE(form->Converting());
    EXPECT_TRUE(form->isVisible() || form->isMinimized());
    EXPECT_EQ(states(), std::vector<std::string>{"Ready"});
}

TEST_F(ConversionWindowTest, NothingTickedOrAMissingInstallationStartsNoRun) {
    ASSERT_NO_FATAL_FAILURE(add(copies(fixtures::Mp4H264Aac(), 1, "clip")));
    // Without the old-film clip the installation is incomplete.
    fs::remove(dir / "exe" / "data" / "oldfilm.dat");
    ASSERT_NO_FATAL_FAILURE(start(false));
    ASSERT_EQ(message.shown().size(), 1u);
    EXPECT_EQ(message.shown()[0].text, "Can not find required files, please reinstall!");
    EXPECT_FALSE(dialog().isVisible());
    EXPECT_FALSE(form->FFEncoder->Working());
    EXPECT_TRUE(form->QorButton_RUN->isEnabled());
}
