// The main window under a Wayland compositor (headless weston): a file is
// added, converted through the progress dialog and played in the preview
// pane, and a snapshot of the played picture is written.
#include "app/main_window.h"
#include "tests/app/wayland_session.h"
#include "tests/common/window_fixture.h"

#include "tests/common/fixtures.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

using fixtures::q;
using fixtures::WaitFor;

class WaylandWindowTest : public fixtures::WindowTest {
protected:
    void SetUp() override {
        if (!wayland::SkipReason().empty()) GTEST_SKIP() << "no Wayland session: " << wayland::SkipReason();
        installData = recordTray = true;
        WindowTest::SetUp();
        if (!HasFatalFailure()) ShowWithOutputFolder();
    }
    void TearDown() override {
        if (form) form->FFPlayer->Stop(true);
    }
};

TEST_F(WaylandWindowTest, AFileIsConvertedPlayedAndSnapshotted) {
    ASSERT_EQ(QGuiApplication::platformName(), "wayland");
    const fs::path clip = dir / "clip.mp4";
    fs::copy_file(fixtures::Mp4H264Aac(), clip);
    AddFiles({clip});
    ASSERT_EQ(jobs().Count(), 1);
    form->Tree1AfterPaint();

    // The run, through the progress dialog, to its end.
    ASSERT_TRUE(form->QorButton_RUN->isEnabled());
    emit form->QorButton_RUN->clicked();
    ASSERT_TRUE(form->Form_Convert->isVisible());
    ASSERT_TRUE(WaitFor([&] { return form->Form_Convert->Button_SP->text() == "Finish"; }));
    EXPECT_EQ(jobs().Job(0)->Data.State, "Done");
    const fs::path out = dir / "out" / ("clip_(new)" + jobs().Job(0)->Data.OutputExt);
    ASSERT_TRUE(fs::exists(out)) << out;
    EXPECT_EQ(fixtures::Probe(out, "stream=nb_read_frames", "v:0 -count_frames"), "50");
    emit form->Form_Convert->Button_SP->clicked();

    // Played in the preview pane, then a snapshot of what it shows.
    fs::create_directories(dir / "shots");
    form->Settings->setSnapshotFolder(q(dir / "shots"));
    form->Settings->setSnapshotFormat(sfPNG);
    form->Settings->setSnapshotCount(0);
    Select(jobs().Job(0));
    ASSERT_TRUE(form->QorButton_play->isEnabled());
    emit form->QorButton_play->clicked();
    ASSERT_TRUE(WaitFor([&] { return form->Label8->text() != "00:00:00.000"; }, 60000));
    emit form->QorButton_pause->clicked();
    ASSERT_TRUE(WaitFor([&] { return form->FFPlayer->IsPausedOrIdle(); }, 60000));
    emit form->QorButton_shot->clicked();
    const fs::path shot = dir / "shots" / "clip_1.PNG";
    ASSERT_TRUE(fs::exists(shot));
    EXPECT_EQ(fixtures::Probe(shot, "stream=codec_name,width,height"), "png\n320\n240");
    EXPECT_TRUE(message.shown().empty());
}

} // namespace
