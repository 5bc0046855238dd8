// The main window's preview pane with the real player, driven offscreen:
// play, pause, the seek slider, the end of a file and snapshots.
#include "app/main_window.h"
#include "widgets/qt_main_thread.h"

#include "tests/common/fixtures.h"
#include "tests/common/window_fixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSlider>
#include <QTest>
#include <QTreeView>

#include <fstream>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

constexpr int Patience = 60000; // ms: the machine may be busy

using fixtures::q;

// A click reaches an image button only while it is enabled.
void click(TQorButton* button) {
    if (button->isEnabled()) emit button->clicked();
}

// 10 s, small, picture and sound: long enough not to end while a test looks
// at it; a key picture every second, so that a seek lands near its target.
fs::path LongClip() {
    return fixtures::Media("long.mp4",
                           "-f lavfi -i testsrc=size=160x120:rate=25:duration=10 "
                           "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=10 "
                           "-c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p -c:a aac -shortest");
}

class PreviewPaneTest : public fixtures::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // Count the files the player opens, then let the window handle them.
        auto windowHandler = form->FFPlayer->OnFileOpen;
        form->FFPlayer->OnFileOpen = [this, windowHandler](TCustomPlayer* s, int64_t d, int w, int h, int& sw,
                                                           int& sh) {
            ++opened;
            windowHandler(s, d, w, h, sw, sh);
        };
    }
    void TearDown() override {
        if (form) form->FFPlayer->Stop(true);
    }

    TJobNode* add(const fs::path& file) {
        files.answers.push_back(QStringList{q(file)});
        form->QorButton_addClick();
        QDeadlineTimer deadline(Patience);
        while (form->Adding() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const TJobList& jobs = form->Session().Jobs();
        return jobs.Count() ? jobs.Job(jobs.Count() - 1) : nullptr;
    }
    bool waitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, Patience); }
    // Shown position in milliseconds.
    int64_t shownMs() const {
        const QStringList parts = form->Label8->text().split(QRegularExpression("[:.]"));
        return ((parts[0].toLongLong() * 60 + parts[1].toLongLong()) * 60 + parts[2].toLongLong()) * 1000 +
               parts[3].toLongLong();
    }
    bool playing() const { return form->FFPlayer->VideoStreamIndex() >= 0 && !form->FFPlayer->IsPausedOrIdle(); }
    bool pausedShown() const { return form->FFPlayer->IsPausedOrIdle() && form->QorButton_play->isEnabled(); }
    // Plays a 176x144 clip.avi and pauses it, with snapshots going to
    // dir/shots in the format and the counter at 0.
    void pauseForSnapshots(int format) {
        const fs::path clip = dir / "clip.avi";
        fs::copy_file(fixtures::Media("clip.avi", "-f lavfi -i testsrc=size=176x144:rate=25:duration=4 -c:v mpeg4"),
                      clip);
        fs::create_directories(dir / "shots");
        form->Settings->setSnapshotFolder(q(dir / "shots"));
        form->Settings->setSnapshotFormat(format);
        form->Settings->setSnapshotCount(0);
        Select(add(clip));
        click(form->QorButton_play);
        ASSERT_TRUE(waitFor([&] { return shownMs() > 0; }));
        click(form->QorButton_pause);
        ASSERT_TRUE(waitFor([&] { return pausedShown(); }));
    }

    int opened = 0;
};

// Play opens the selected file; selecting another file stops the player and
// offers play, which then opens the new file; play on the same paused file
// resumes it; at the end the file goes back to its start, paused.
// Selecting a job shows a still of its picture at a tenth of its length at
// once (black for the first half second, white after: the still is white),
// without starting the player; a file without pictures leaves the pane black.
TEST_F(PreviewPaneTest, SelectingAJobShowsAStillAtATenthOfItsLength) {
    const fs::path late = fixtures::Media("white_after_half_second.mp4",
                                          "-f lavfi -i color=c=black:s=160x120:r=25:d=5 "
                                          "-vf \"drawbox=x=0:y=0:w=160:h=120:color=white:t=fill:enable='gte(t,0.5)'\" "
                                          "-c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p");
    TJobNode* video = add(late);
    TJobNode* audio = add(fixtures::Mp3Audio());
    ASSERT_TRUE(video && audio);
    auto centre = [&] {
        QCoreApplication::processEvents();
        const QImage shown = form->Panel1->Picture();
        return QColor(shown.pixel(shown.width() / 2, shown.height() / 2)).lightness();
    };
    Select(audio);
    EXPECT_LT(centre(), 20);
    Select(video);
    EXPECT_GT(centre(), 200);
    EXPECT_EQ(opened, 0);
    EXPECT_LT(form->FFPlayer->VideoStreamIndex(), 0);
    EXPECT_TRUE(form->QorButton_play->isEnabled());
    Select(audio);
    EXPECT_LT(centre(), 20);
}

TEST_F(PreviewPaneTest, PlayOpensTheSelectedFileAndResumesTheSamePausedFile) {
    TJobNode* longJob = add(LongClip());
    TJobNode* shortJob = add(fixtures::Mp4H264Aac());
    ASSERT_TRUE(longJob && shortJob);
    Select(longJob);
    EXPECT_TRUE(form->QorButton_play->isEnabled());
    EXPECT_FALSE(form->QorButton_pause->isEnabled());
    click(form->QorButton_play);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(form->FFPlayer->FileName(), LongClip().string());
    EXPECT_FALSE(form->QorButton_play->isEnabled());
    EXPECT_TRUE(form->QorButton_pause->isEnabled() && form->QorButton_stop->isEnabled() &&
                form->QorButton_shot->isEnabled());
    EXPECT_TRUE(form->Label7->text().startsWith("00:00:10.")) << form->Label7->text().toStdString();
    ASSERT_TRUE(waitFor([&] { return shownMs() > 0; }));

    Select(shortJob);
    EXPECT_TRUE(form->QorButton_play->isEnabled());
    EXPECT_FALSE(form->QorButton_pause->isEnabled() || form->QorButton_stop->isEnabled() ||
                 form->QorButton_shot->isEnabled());
    click(form->QorButton_play);
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(form->FFPlayer->FileName(), fixtures::Mp4H264Aac().string());
    EXPECT_TRUE(form->Label7->text().startsWith("00:00:02.")) << form->Label7->text().toStdString();
    ASSERT_TRUE(waitFor([&] { return shownMs() > 200; }));

    click(form->QorButton_pause);
    ASSERT_TRUE(waitFor([&] { return pausedShown(); }));
    EXPECT_FALSE(form->QorButton_pause->isEnabled());
    EXPECT_TRUE(form->QorButton_stop->isEnabled());
    click(form->QorButton_play);
    EXPECT_EQ(opened, 2); // resumed, not opened again
    EXPECT_FALSE(form->FFPlayer->IsPausedOrIdle());

    // Played out: back at the start, paused, play on offer.
    ASSERT_TRUE(waitFor([&] { return pausedShown() && form->bsSkinSlider2->value() < 20; }));
    EXPECT_FALSE(form->QorButton_pause->isEnabled());
    EXPECT_LT(shownMs(), 200);

    click(form->QorButton_stop);
    ASSERT_TRUE(waitFor([&] { return !form->bsSkinSlider2->isEnabled(); }));
    EXPECT_EQ(form->Label8->text(), "00:00:00.000");
    EXPECT_EQ(form->PLAY_BAR->width(), 1);
    EXPECT_TRUE(form->QorButton_play->isEnabled());
    EXPECT_FALSE(form->QorButton_shot->isEnabled());
}

// Dragging the slider while playing pauses, seeks, shows the new position on
// release and plays on; dragging while paused leaves the player paused.
TEST_F(PreviewPaneTest, DraggingTheSliderPausesWhilePlayingAndKeepsAPausedPlayerPaused) {
    Select(add(LongClip()));
    click(form->QorButton_play);
    ASSERT_TRUE(waitFor([&] { return shownMs() > 0; }));
    QSlider* slider = form->bsSkinSlider2;
    EXPECT_EQ(slider->maximum(), 270);

    slider->setSliderDown(true);
    slider->setValue(189); // 7 s of 10
    EXPECT_TRUE(form->FFPlayer->IsPausedOrIdle());
    EXPECT_TRUE(form->Seeking);
    EXPECT_EQ(form->PLAY_BAR->width(), 172); // round(189 * 0.908)
    slider->setSliderDown(false);            // the release
    EXPECT_FALSE(form->Seeking);
    ASSERT_TRUE(waitFor([&] { return shownMs() >= 6500; })) << form->Label8->text().toStdString();
    // The play state's event may come after the first new position on a busy machine.
    ASSERT_TRUE(waitFor([&] { return form->QorButton_pause->isEnabled(); }));
    EXPECT_FALSE(form->FFPlayer->IsPausedOrIdle());
    EXPECT_FALSE(form->QorButton_play->isEnabled());

    click(form->QorButton_pause);
    ASSERT_TRUE(waitFor([&] { return pausedShown(); }));
    slider->setSliderDown(true);
    slider->setValue(54);                   // 2 s
    EXPECT_EQ(form->PLAY_BAR->width(), 50); // round(54 * 0.925)
    slider->setSliderDown(false);
    ASSERT_TRUE(waitFor([&] { return shownMs() < 3000; })) << form->Label8->text().toStdString();
    EXPECT_TRUE(form->FFPlayer->IsPausedOrIdle());
    EXPECT_TRUE(form->QorButton_play->isEnabled());
    // Positions while nobody drags move the slider again.
    click(form->QorButton_play);
    ASSERT_TRUE(waitFor([&] { return slider->value() > 60; }));

    // A press on the track moves the handle there and seeks like a drag;
    // playback goes on after the release.
    form->show();
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() * 3 / 4, slider->height() / 2));
    EXPECT_FALSE(form->Seeking);
    EXPECT_NEAR(slider->value(), 202, 15);
    ASSERT_TRUE(waitFor([&] { return shownMs() >= 6500 && shownMs() < 9500; })) << form->Label8->text().toStdString();
    EXPECT_FALSE(form->FFPlayer->IsPausedOrIdle());

    // Volume and mute reach the player.
    form->SOUND_VOL->setValue(40);
    EXPECT_EQ(form->FFPlayer->AudioVolume(), 40);
    form->SOUND_ONClick();
    EXPECT_TRUE(form->FFPlayer->Mute());
    // One speaker shows at a time.
    EXPECT_FALSE(form->SOUND_OFF->isHidden());
    EXPECT_TRUE(form->SOUND_ON->isHidden());
    form->SOUND_OFFClick();
    EXPECT_FALSE(form->FFPlayer->Mute());
    EXPECT_TRUE(form->SOUND_OFF->isHidden());
    EXPECT_FALSE(form->SOUND_ON->isHidden());
}

// With counter 0 and PNG the first snapshot of clip.avi is clip_1.PNG and the
// counter becomes 1; a folder that is not there shows the message and keeps
// the counter.
TEST_F(PreviewPaneTest, SnapshotIsNamedByTheCounterWhichCountsOnlySuccess) {
    ASSERT_NO_FATAL_FAILURE(pauseForSnapshots(sfPNG));

    click(form->QorButton_shot);
    const fs::path shot = dir / "shots" / "clip_1.PNG";
    ASSERT_TRUE(fs::exists(shot));
    EXPECT_EQ(fixtures::Probe(shot, "stream=codec_name,width,height"), "png\n176\n144");
    EXPECT_EQ(form->Settings->snapshotCount(), 1);
    EXPECT_TRUE(message.shown().empty());

    form->Settings->setSnapshotFolder(q(dir / "gone"));
    click(form->QorButton_shot);
    ASSERT_EQ(message.shown().size(), 1u);
    EXPECT_EQ(message.shown()[0].text, "Can not found specified folder, picture has not been saved.");
    EXPECT_EQ(form->Settings->snapshotCount(), 1);
    EXPECT_FALSE(fs::exists(dir / "gone"));
}

// A snapshot name already taken (here by a planted link to another file) is
// passed over: the picture goes to the next free number, the other file stays
// as it was, and the counter goes on past the number used.
TEST_F(PreviewPaneTest, SnapshotPassesOverATakenNameAndCountsOnPastIt) {
    ASSERT_NO_FATAL_FAILURE(pauseForSnapshots(sfJPEG));
    const fs::path victim = dir / "victim.txt";
    { std::ofstream(victim) << "keep me"; }
    fs::create_symlink(victim, dir / "shots" / "clip_1.JPG");

    click(form->QorButton_shot);
    EXPECT_TRUE(message.shown().empty());
    EXPECT_EQ(fixtures::Probe(dir / "shots" / "clip_2.JPG", "stream=codec_name,width,height"), "mjpeg\n176\n144");
    EXPECT_EQ(fixtures::ReadFile(victim), "keep me");
    EXPECT_EQ(form->Settings->snapshotCount(), 2);
}

// No picture on show (nothing played yet, or a file without video): nothing
// is written and nothing is said.
TEST_F(PreviewPaneTest, SnapshotWithoutAPictureWritesNothing) {
    fs::create_directories(dir / "shots");
    form->Settings->setSnapshotFolder(q(dir / "shots"));
    form->Settings->setSnapshotCount(0);
    form->QorButton_shotClick();
    Select(add(fixtures::Mp3Audio()));
    click(form->QorButton_play);
    ASSERT_TRUE(waitFor([&] { return shownMs() > 0; }));
    click(form->QorButton_shot);
    EXPECT_TRUE(fs::is_empty(dir / "shots"));
    EXPECT_EQ(form->Settings->snapshotCount(), 0);
    EXPECT_TRUE(message.shown().empty());
}

} // namespace

namespace {

// "Sample" on the selected job: ten seconds of it in the user folder's
// Preview folder, played in the pane; the job keeps its state; the end of
// the program deletes the sample.
TEST_F(PreviewPaneTest, ASampleOfTheSelectedJobPlaysInThePane) {
    TJobNode* job = add(LongClip());
    ASSERT_TRUE(job);
    fixtures::WaitFor([&] { return form->Tree1->selectionModel()->hasSelection(); });
    form->Tree1AfterPaint();
    ASSERT_TRUE(form->Sample1->isEnabled());
    const std::string state = job->Data.State;
    form->Sample1->trigger();
    ASSERT_TRUE(form->Sampler);
    ASSERT_TRUE(waitFor([&] { return !form->Sampler->Active(); }));
    const std::string sample = form->Sampler->File();
    ASSERT_FALSE(sample.empty()) << form->mmoLog->toPlainText().toStdString();
    EXPECT_EQ(fs::path(sample).parent_path(), dir / "user" / "Preview");
    EXPECT_NEAR(fixtures::ProbeDuration(sample), 10.0, 0.3);
    EXPECT_EQ(form->PreviewFile, q(sample));
    EXPECT_TRUE(waitFor([&] { return form->FFPlayer->FileName() == sample; }));
    EXPECT_EQ(job->Data.State, state);

    form->FormClose();
    EXPECT_FALSE(fs::exists(sample));
}

} // namespace
