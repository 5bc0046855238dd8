// The effects dialog and the main window's effects command, offscreen with
// generated media: the preview's geometry and rendering, the controls, OK
// and Cancel, the "Effect" node, and the missing overlay.
#include "app/convert_dialog.h"
#include "app/main_window.h"
#include "edit/effect_dialog.h"
#include "tests/common/window_fixture.h"

#include "effects/job_effects.h"
#include "tests/common/fixtures.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>

namespace fs = std::filesystem;

namespace {

using fixtures::q;

// Runs `act` once the condition holds, from the event loop of a modal dialog.
void when(std::function<bool()> ready, std::function<void()> act) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, ready, act] {
        if (!ready()) return;
        timer->stop();
        timer->deleteLater();
        act();
    });
    timer->start();
}

// ----- the dialog's logic, without widgets -----

class EffectPreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures::LoadFFmpeg();
        ASSERT_TRUE(preview.Open(fixtures::Mp4H264Aac().string())); // 320 x 240
        // As a 280 x 209 view shows it: 279 x 209 at (0, 0) would be the fit;
        // a round 160 x 120 at (60, 40) keeps the numbers simple.
        preview.SetDisplayedRect({60, 40, 220, 160});
        preview.Active = true;
    }
    TEffectPreview preview;
    TTree job;
};

TEST_F(EffectPreviewTest, SelectionBecomesTheRegionInPicturePixels) {
    EXPECT_DOUBLE_EQ(preview.ScaleX(), 2.0);
    EXPECT_DOUBLE_EQ(preview.ScaleY(), 2.0);
    TEffectLevels levels;
    levels.Brightness = -255;
    const TBitmap& result = preview.Render({80.4, 50.6, 120, 100}, levels, job);
    EXPECT_EQ(job.EffectViewLeft, 80);
    EXPECT_EQ(job.EffectViewTop, 51);
    EXPECT_EQ(preview.Region(), (TPixelRect{40, 22, 120, 120}));
    // Only the region is black.
    for (int y = 0; y < 240; y += 3)
        for (int x = 0; x < 320; x += 3) {
            const uint8_t* p = result.ScanLine(y) + x * 3;
            const bool inside = x >= 40 && x < 120 && y >= 22 && y < 120;
            if (inside) {
                ASSERT_EQ(p[0] + p[1] + p[2], 0) << x << "," << y;
            }
        }
    EXPECT_EQ(result.ScanLine(200)[300 * 3 + 2], preview.Working().ScanLine(200)[300 * 3 + 2]);
    preview.Confirm(job, levels);
    EXPECT_EQ(job.EffectLeft, 40);
    EXPECT_EQ(job.EffectBottom, 120);
    EXPECT_DOUBLE_EQ(job.EffectScaleX, 2.0);
    EXPECT_EQ(job.Brightness, -255);
}

TEST_F(EffectPreviewTest, WholeFrameOnlyWhenTheSelectionCoversThePicture) {
    // Touching the top-left corner but smaller.
    preview.Render({60, 40, 200, 160}, {}, job);
    EXPECT_FALSE(job.EffectWholeFrame);
    preview.Render(preview.WholeSelection(), {}, job);
    EXPECT_TRUE(job.EffectWholeFrame);
    EXPECT_EQ(preview.Region(), (TPixelRect{0, 0, 320, 240}));
    // A selection reaching past the picture still is the whole picture.
    preview.Render({0, 0, 280, 209}, {}, job);
    EXPECT_TRUE(job.EffectWholeFrame);
    // Before activation has finished, the flag is left alone.
    preview.Active = false;
    preview.Render({60, 40, 100, 100}, {}, job);
    EXPECT_TRUE(job.EffectWholeFrame);
}

TEST_F(EffectPreviewTest, InitialSelectionIsTheJobsOrTheWholePicture) {
    EXPECT_EQ(preview.InitialSelection(job), (TViewRect{60, 40, 220, 160}));
    job.EffectLeft = 1, job.EffectRight = 5, job.EffectTop = 2, job.EffectBottom = 9;
    job.EffectViewLeft = 70, job.EffectViewTop = 50, job.EffectViewRight = 90, job.EffectViewBottom = 80;
    EXPECT_EQ(preview.InitialSelection(job), (TViewRect{70, 50, 90, 80}));
}

TEST_F(EffectPreviewTest, TimerPicturesGoRoundTheFile) {
    // 50 pictures, two per tick: past the end the file starts again.
    int shown = 0;
    for (int tick = 0; tick < 40; ++tick) shown += preview.NextPicture();
    EXPECT_GE(shown, 35);
    EXPECT_FALSE(preview.Working().Empty());
}

TEST(EffectPreview, FilesWithoutASecondPictureDoNotOpen) {
    fixtures::LoadFFmpeg();
    TEffectPreview preview;
    EXPECT_FALSE(preview.Open(fixtures::Mp3Audio().string()));
    EXPECT_FALSE(preview.Open(fixtures::PngImage().string())); // one picture only
    EXPECT_FALSE(preview.Open("/nonexistent.mp4"));
}

// ----- the window -----

class EffectWindowTest : public fixtures::WindowTest {
protected:
    void SetUp() override {
        installData = recordTray = true;
        WindowTest::SetUp();
        if (HasFatalFailure()) return;
        files.answers.push_back(QStringList{q(fixtures::Mp4H264Aac())});
        form->QorButton_addClick();
        WaitAdded();
        ASSERT_EQ(jobs().Count(), 1);
        job = jobs().Job(0);
        Select(job);
    }
    // Opens the dialog from the Effect button; `inside` runs once it is
    // active, then the button closes it.
    void runDialog(std::function<void(TForm_effect&)> inside, bool ok) {
        when(
            [this] {
                return form->Form_effect && form->Form_effect->isVisible() && form->Form_effect->Preview().Active;
            },
            [this, inside, ok] {
                TForm_effect& dialog = *form->Form_effect;
                if (inside) inside(dialog);
                (ok ? dialog.Button_OK : dialog.button_cancel)->click();
            });
        form->button_effectClick();
    }
    std::vector<std::string> children(TJobNode* node) {
        std::vector<std::string> out;
        for (int i = 0; i < node->ChildCount(); ++i) out.push_back(node->Child(i)->Data.Caption);
        return out;
    }

    TJobNode* job = nullptr;
};

TEST_F(EffectWindowTest, AllZeroConfirmationStillAddsTheEffectNode) {
    job->Data.State = "Done";
    runDialog(nullptr, true);
    EXPECT_TRUE(job->Data.HasEffects);
    EXPECT_EQ(job->Data.State, "Ready");
    ASSERT_EQ(children(job), std::vector<std::string>{"Effect"});
    TJobNode* effect = job->Child(0);
    EXPECT_TRUE(effect->Checked);
    EXPECT_EQ(effect->ChildCount(), 0);
    EXPECT_EQ(form->SelectedNodes(), std::vector<TJobNode*>{effect});
    EXPECT_EQ(job->Data.EffectRight - job->Data.EffectLeft, 320); // the whole picture
    EXPECT_TRUE(message.shown().empty());
}

// Levels set through the controls; a second OK replaces the node.
TEST_F(EffectWindowTest, LevelsBecomeDescriptionLines) {
    runDialog([](TForm_effect& d) { d.bsSkinSlider1->setValue(30); }, true);
    runDialog(
        [](TForm_effect& d) {
            EXPECT_EQ(d.Edit1->value(), 30); // the job's level came back
            d.edit9->setValue(12);           // Old Film through its edit
            d.bsSkinButton1->click();        // Brightness restored
            d.bsSkinSlider12->setValue(-7);
        },
        true);
    ASSERT_EQ(children(job), std::vector<std::string>{"Effect"});
    EXPECT_EQ(children(job->Child(0)), (std::vector<std::string>{"Old Film = 12", "Blue = -7"}));
    EXPECT_EQ(job->Data.Brightness, 0);
    EXPECT_EQ(job->Data.OldFilm, 12);
    EXPECT_TRUE(form->Tree1->isExpanded(form->Tree1Model->IndexOf(job->Child(0))));
}

TEST_F(EffectWindowTest, CancelLeavesTheJobAsItWas) {
    const TTree before = job->Data;
    runDialog(
        [](TForm_effect& d) {
            d.bsSkinSlider3->setValue(50);
            d.Image32->setBand(QRectF(10, 10, 50, 40));
        },
        false);
    EXPECT_EQ(EffectLevelsOf(job->Data), EffectLevelsOf(before));
    EXPECT_EQ(job->Data.EffectViewRight, before.EffectViewRight);
    EXPECT_EQ(job->Data.EffectWholeFrame, before.EffectWholeFrame);
    EXPECT_FALSE(job->Data.HasEffects);
    EXPECT_EQ(job->ChildCount(), 0);
}

TEST_F(EffectWindowTest, ControlsOfTheDialog) {
    runDialog(
        [](TForm_effect& d) {
            EXPECT_EQ(d.windowTitle(), "Effect");
            EXPECT_GE(d.width(), 615); // the designed size is the least
            EXPECT_GE(d.height(), 375);
            EXPECT_TRUE(d.Timer1->isActive()); // "Preview" is checked
            EXPECT_EQ(d.Timer1->interval(), 50);
            EXPECT_EQ(d.bsSkinSlider2->maximum(), 30);    // Mosaic
            EXPECT_EQ(d.bsSkinSlider8->maximum(), 255);   // Noise
            EXPECT_EQ(d.bsSkinSlider10->minimum(), -255); // Red
            // Old Film 12 makes three scratch lines, 0 one.
            d.bsSkinSlider9->setValue(12);
            EXPECT_EQ(d.Preview().OldFilm().LineCount(), 3);
            d.bsSkinSlider9->setValue(0);
            EXPECT_EQ(d.Preview().OldFilm().LineCount(), 1);
            // An edit moves its slider; the slider its edit.
            d.Edit4->setValue(-40);
            EXPECT_EQ(d.bsSkinSlider4->value(), -40);
            d.bsSkinSlider6->setValue(4);
            EXPECT_EQ(d.edit6->value(), 4);
            d.bsSkinButton14->click(); // Default
            EXPECT_EQ(d.SliderLevels(), TEffectLevels{});
            // Without the timer, level and selection changes render at once.
            d.PREVIEW_CHECK->click();
            EXPECT_FALSE(d.Timer1->isActive());
            d.bsSkinSlider1->setValue(-255);
            QImage result = d.Image->picture();
            EXPECT_EQ(result.pixelColor(result.width() - 1, result.height() - 1).value(), 0);
            d.Image32->setBand(QRectF(0, 0, 20, 20));
            result = d.Image->picture();
            EXPECT_GT(result.pixelColor(result.width() - 1, result.height() - 1).value(), 0);
            EXPECT_EQ(result.pixelColor(2, 2).value(), 0);
            d.bsSkinButton6->click(); // Restore: the whole picture again
            EXPECT_EQ(d.Image32->band(), QRectF(d.Image32->pictureRect()));
            d.PREVIEW_CHECK->click();
        },
        false);
}

// The window's own conversion applies the confirmed effects: the output is
// black where the source is not.
TEST_F(EffectWindowTest, TheWindowsConversionAppliesTheEffects) {
    runDialog([](TForm_effect& d) { d.bsSkinSlider1->setValue(-255); }, true);
    fs::create_directories(dir / "out");
    form->video_name1->setText(q(dir / "out"));
    form->show();
    form->Tree1AfterPaint();
    ASSERT_TRUE(form->QorButton_RUN->isEnabled());
    emit form->QorButton_RUN->clicked();
    QDeadlineTimer deadline(300000);
    while (form->Form_Convert->Button_SP->text() != "Finish" && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(job->Data.State, "Done");
    const fs::path output = form->LastOutputFile.toStdString();
    ASSERT_TRUE(fs::exists(output)) << output;
    EXPECT_EQ(output.parent_path(), dir / "out");
    const std::string luma =
        fixtures::Capture("ffmpeg -hide_banner -loglevel error -ss 1 -i " + fixtures::Quote(output.string()) +
                          " -frames:v 1 -vf signalstats,metadata=print:key=lavfi.signalstats.YAVG:file=-"
                          " -f null -");
    const size_t at = luma.find("YAVG=");
    ASSERT_NE(at, std::string::npos) << luma;
    EXPECT_LT(std::stod(luma.substr(at + 5)), 24.0) << luma;
    emit form->Form_Convert->Button_SP->clicked();
}

TEST_F(EffectWindowTest, MissingOverlayStopsWithTheMessage) {
    fs::remove(dir / "exe" / "data" / "oldfilm.dat");
    form->button_effectClick(); // no dialog: returns at once
    ASSERT_EQ(message.shown().size(), 1u);
    EXPECT_EQ(message.shown()[0].text, "Can not find required files, please reinstall!");
    EXPECT_EQ(job->ChildCount(), 0);
}

} // namespace
