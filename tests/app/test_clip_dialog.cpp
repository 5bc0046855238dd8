// The clip dialog over the main window's player, driven offscreen: the
// markers, typed times, playing the selection, OK and Cancel, and the
// clipped job converted by the window's run in both clip modes.
#include "app/clip_dialog.h"
#include "app/main_window.h"
#include "widgets/qt_main_thread.h"

#include "tests/common/fixtures.h"
#include "tests/common/window_fixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>

namespace fs = std::filesystem;

namespace {

constexpr int Patience = 180000; // ms: the machine may be busy

using fixtures::q;

void click(TQorButton* button) {
    if (button->isEnabled()) emit button->clicked();
}

// 10 s with a key picture every second.
fs::path TenSeconds() {
    return fixtures::Media("long.mp4",
                           "-f lavfi -i testsrc=size=160x120:rate=25:duration=10 "
                           "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=10 "
                           "-c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p -c:a aac -shortest");
}

class ClipDialogTest : public fixtures::WindowTest {
protected:
    void SetUp() override { SetUpForRuns(); }
    void TearDown() override {
        if (form) form->FFPlayer->Stop(true);
    }

    bool waitFor(const std::function<bool()>& done) { return fixtures::WaitFor(done, Patience); }
    // A copy of the ten-second file under a name of its own, added and selected.
    TJobNode* addJob(const std::string& name) {
        const fs::path file = dir / name;
        fs::copy_file(TenSeconds(), file);
        form->AddFiles({q(file)});
        if (!waitFor([&] { return !form->Adding(); })) return nullptr;
        const TJobList& jobs = form->Session().Jobs();
        TJobNode* job = jobs.Job(jobs.Count() - 1);
        Select(job);
        form->Tree1AfterPaint();
        return job;
    }
    // Runs `act` inside the dialog once it has opened its file, then opens it.
    void withDialog(std::function<void(TForm_clip&)> act) {
        auto pending = std::make_shared<std::function<void()>>();
        *pending = [this, act, pending] {
            if (!form->Form_clip || !form->Form_clip->Activated()) {
                QTimer::singleShot(20, form.get(), *pending);
                return;
            }
            act(*form->Form_clip);
            // Whatever the steps did, the dialog closes.
            if (form->Form_clip->isVisible()) form->Form_clip->reject();
        };
        QTimer::singleShot(0, form.get(), *pending);
        ASSERT_TRUE(form->button_clip->isEnabled());
        form->button_clip->click();
    }
    // The job's clip as a typed start and end, confirmed with OK.
    void clipTo(const QString& start, const QString& end) {
        withDialog([&](TForm_clip& d) {
            d.Edit1->setText(start);
            d.bsSkinButton1->click();
            d.Edit2->setText(end);
            d.bsSkinButton2->click();
            d.Button_OK->click();
        });
    }
    static std::vector<std::string> captions(TJobNode* node) {
        std::vector<std::string> out;
        for (int i = 0; i < node->ChildCount(); ++i) out.push_back(node->Child(i)->Data.Caption);
        return out;
    }
};

// OK without touching anything clips an unclipped job to 0 .. 399 * rnd(D / 399)
// and shows the "Clip" node; the dialog stopped the player when it closed.
TEST_F(ClipDialogTest, OkWithoutTouchingClipsTheWholeTrack) {
    TJobNode* job = addJob("whole.mp4");
    ASSERT_TRUE(job);
    int64_t duration = 0;
    withDialog([&](TForm_clip& d) {
        duration = d.Duration();
        EXPECT_EQ(d.QorButton_start->x(), 22);
        EXPECT_EQ(d.QorButoon_end->x(), 421);
        EXPECT_EQ(d.Image_clip->x(), 28);
        EXPECT_EQ(d.Edit1->text(), "00:00:00.000");
        EXPECT_FALSE(d.QorButton1->isEnabled() || d.QorButton2->isEnabled() || d.QorButton_play1->isEnabled());
        EXPECT_TRUE(d.QorButton_play->isEnabled());
        EXPECT_TRUE(d.Label7->text().startsWith("00:00:10."));
        d.Button_OK->click();
    });
    ASSERT_GT(duration, 9000000);
    const int64_t end = 399 * clip::Step(duration);
    EXPECT_LE(std::abs(end - duration), 200);
    const TTree& data = job->Data;
    EXPECT_TRUE(data.HasClip);
    EXPECT_EQ(data.ClipStart, 0);
    EXPECT_EQ(data.ClipEnd, end);
    EXPECT_EQ(data.EstimatedSize, EstimatedSizeText(end, data.AudioBitrate, data.VideoBitrate));
    TJobNode* node = job->FindChild("Clip");
    ASSERT_TRUE(node);
    EXPECT_TRUE(node->Checked);
    EXPECT_EQ(captions(node),
              (std::vector<std::string>{"StartTime = 00:00:00.000", "EndTime   = " + clip::ClipTimeText(end),
                                        "TotalTime = " + clip::ClipTimeText(end)}));
    EXPECT_EQ(form->FirstSelectedJob(), job);
    EXPECT_EQ(form->FFPlayer->VideoStreamIndex(), -1);
    EXPECT_FALSE(form->ClipDialogShowing());
}

// Typed times: canonical form, rejection on the wrong side, an end beyond
// the duration accepted past the track; then Cancel after dragging a marker
// on the clipped job leaves its flag, node and times as they were.
TEST_F(ClipDialogTest, TypedTimesAndCancelKeepTheJobsClip) {
    TJobNode* job = addJob("typed.mp4");
    ASSERT_TRUE(job);
    clipTo("0:0:2", "0:0:5");
    ASSERT_TRUE(job->Data.HasClip);
    EXPECT_EQ(job->Data.ClipStart, 2000000);
    EXPECT_EQ(job->Data.ClipEnd, 5000000);
    const std::vector<std::string> node = captions(job->FindChild("Clip"));
    EXPECT_EQ(node, (std::vector<std::string>{"StartTime = 00:00:02.000", "EndTime   = 00:00:05.000",
                                              "TotalTime = 00:00:03.000"}));

    withDialog([&](TForm_clip& d) {
        // The job's clip is where the markers are.
        EXPECT_EQ(d.Edit1->text(), "00:00:02.000");
        EXPECT_EQ(d.QorButton_start->x(), clip::Place(2000000, d.Duration()));
        // Invalid, or not before the end: the previous value comes back.
        for (const char* text : {"0:0", "a:b:c", "0:0:6", "-1:0:0"}) {
            d.Edit1->setText(text);
            d.bsSkinButton1->click();
            EXPECT_EQ(d.Edit1->text(), "00:00:02.000") << text;
        }
        d.Edit1->setText("0:0:1.5");
        d.bsSkinButton1->click();
        EXPECT_EQ(d.Edit1->text(), "00:00:01.500");
        EXPECT_TRUE(d.QorButton_play1->isEnabled());
        d.Edit2->setText("0:1:0");
        d.bsSkinButton2->click();
        EXPECT_EQ(d.Selection().End, 60000000);
        EXPECT_EQ(d.Edit2->text(), "00:01:00.000");
        EXPECT_GT(d.QorButoon_end->x(), 421);
        EXPECT_EQ(d.Label3->text(), "00:00:58.500");
        // Dragging the start marker 40 pixels right.
        d.QorButton_startMouseDown(500);
        d.QorButton_startMouseMove(540);
        d.MarkerMouseUp();
        EXPECT_EQ(d.Selection().StartX, clip::Place(1500000, d.Duration()) + 40);
        // The edits wrote the moved times into the job already.
        EXPECT_EQ(job->Data.ClipStart, d.Selection().Start);
        EXPECT_EQ(job->Data.ClipEnd, 60000000);
        d.button_cancel->click();
    });
    EXPECT_TRUE(job->Data.HasClip);
    EXPECT_EQ(job->Data.ClipStart, 2000000);
    EXPECT_EQ(job->Data.ClipEnd, 5000000);
    EXPECT_EQ(captions(job->FindChild("Clip")), node);
}

// The selection button plays from the start mark to the end mark: no picture
// before the start mark is shown, and playback pauses at the first position
// at or after the end mark. Right after the dialog opens (its
// paused start still under way), after playing past the end mark, and with
// the start mark between two key pictures.
TEST_F(ClipDialogTest, TheSelectionPlaysFromItsStartToItsEnd) {
    struct Case {
        const char* name;
        const char* start;
        const char* end;
        int64_t startTime, endTime;
        bool playPastTheEndFirst;
    } cases[] = {{"right after opening", "0:0:4", "0:0:5", 4000000, 5000000, false},
                 {"between key pictures", "0:0:4.52", "0:0:5.2", 4520000, 5200000, false},
                 {"after playing past the end mark", "0:0:1", "0:0:1.6", 1000000, 1600000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(addJob(std::string(c.name) + ".mp4"));
        TFFPlayer& player = *form->FFPlayer;
        withDialog([&](TForm_clip& d) {
            d.Edit1->setText(c.start);
            d.bsSkinButton1->click();
            d.Edit2->setText(c.end);
            d.bsSkinButton2->click();
            if (c.playPastTheEndFirst) {
                ASSERT_TRUE(waitFor([&] { return d.QorButton_play->isEnabled(); }));
                click(d.QorButton_play);
                ASSERT_TRUE(waitFor([&] { return player.CurrentPosition() > c.endTime + 500000; }));
                click(d.QorButton_pause);
                ASSERT_TRUE(waitFor([&] { return d.QorButton_play1->isEnabled(); }));
            }
            int64_t before = -1;
            player.CurrentFrame(before);
            ASSERT_TRUE(d.QorButton_play1->isEnabled());
            click(d.QorButton_play1);
            EXPECT_TRUE(d.PlaySelection());
            EXPECT_FALSE(d.QorButton_play->isEnabled());
            // No picture before the start mark is shown after the click.
            int64_t first = before;
            ASSERT_TRUE(waitFor([&] {
                player.CurrentFrame(first);
                return first != before && first >= 0;
            }));
            EXPECT_GE(first, c.startTime - 20000);
            // Played on to the end mark, then paused there, the buttons saying so.
            ASSERT_TRUE(waitFor([&] { return player.IsPausedOrIdle() && d.QorButton_play->isEnabled(); }));
            EXPECT_GE(player.CurrentPosition(), c.endTime);
            EXPECT_LT(player.CurrentPosition(), c.endTime + 2000000);
            int64_t last = -1;
            player.CurrentFrame(last);
            EXPECT_GT(last, c.startTime);
            EXPECT_FALSE(d.QorButton_pause->isEnabled());
            // Start and end can now be taken from the position.
            EXPECT_TRUE(d.QorButton2->isEnabled());
            d.Button_OK->click();
        });
    }
}

// The clipped job converted by the window's run lasts the clip, whether the
// clip mode decodes up to the start (Accuracy) or seeks the input (Speed).
TEST_F(ClipDialogTest, TheConvertedClipLastsTheClipInBothModes) {
    for (bool accuracy : {true, false}) {
        SCOPED_TRACE(accuracy ? "Accuracy" : "Speed");
        const std::string name = accuracy ? "accuracy" : "speed";
        TJobNode* job = addJob(name + ".mp4");
        ASSERT_TRUE(job);
        clipTo("0:0:2", "0:0:5");
        ASSERT_TRUE(job->Data.HasClip);
        form->Settings->setClipAccuracy(accuracy);
        form->Tree1AfterPaint();
        ASSERT_TRUE(form->QorButton_RUN->isEnabled());
        emit form->QorButton_RUN->clicked();
        ASSERT_TRUE(waitFor([&] { return form->Form_Convert->Button_SP->text() == "Finish"; }));
        emit form->Form_Convert->Button_SP->clicked();
        ASSERT_EQ(job->Data.State, "Done");
        const fs::path out = dir / "out" / (name + "_(new)" + job->Data.OutputExt);
        ASSERT_TRUE(fs::exists(out)) << out;
        EXPECT_NEAR(fixtures::ProbeDuration(out), 3.0, 0.25);
    }
}

} // namespace
