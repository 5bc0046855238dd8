// The crop dialog on real files, offscreen: activation, the band dragged with
// the mouse, the edits' rules, Default with the preview off, the preview
// looping the video, Auto on a letterboxed clip, Cancel, files it refuses;
// then the main window's crop command with its "Crop" node, and the
// conversion of the cropped job checked on the output's pixels.
#include "app/main_window.h"
#include "batch/conversion_run.h"
#include "edit/crop_dialog.h"
#include "profiles/job_probe.h"
#include "tests/common/fixtures.h"
#include "tests/common/window_fixture.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using crop::TBandRect;
using crop::TCropValues;
using crop::TIntRect;

namespace {

using fixtures::q;

fs::path Pal() {
    return fixtures::Media("pal.mp4",
                           "-f lavfi -i testsrc=size=720x576:rate=25:duration=1 "
                           "-c:v libx264 -preset ultrafast -pix_fmt yuv420p");
}
fs::path Letterboxed() {
    return fixtures::Media("letterboxed.mp4",
                           "-f lavfi -i testsrc=size=320x180:rate=25:duration=1 "
                           "-vf pad=320:240:0:30:black -c:v libx264 -preset ultrafast -pix_fmt yuv420p");
}
// Left half red, right half blue.
fs::path RedBlue() {
    return fixtures::Media("redblue.mp4",
                           "-f lavfi -i color=red:size=320x240:rate=25:duration=1 "
                           "-vf drawbox=x=160:y=0:w=160:h=240:color=blue:t=fill "
                           "-c:v libx264 -preset ultrafast -pix_fmt yuv420p");
}

// A press, moves and a release of the left button, as a mouse drag sends them.
void Drag(QWidget* view, QPointF from, QPointF to) {
    auto send = [view](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, view->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

class CropDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures::LoadFFmpeg();
        dialog = std::make_unique<TForm_crop>(QString(), message);
        dialog->PREVIEW_CHECK->setChecked(false);
    }
    TCropValues edits() const {
        return {dialog->edit1->value(), dialog->edit2->value(), dialog->edit3->value(), dialog->edit4->value()};
    }
    TCropValues stored() const { return {job.CropLeft, job.CropRight, job.CropTop, job.CropBottom}; }
    TBandRect storedBand() const {
        return {double(job.CropFrameLeft), double(job.CropFrameTop), double(job.CropFrameRight),
                double(job.CropFrameBottom)};
    }

    ScriptedSkinMessage message;
    std::unique_ptr<TForm_crop> dialog;
    TTree job;
};

} // namespace

// A job never cropped: the band covers the whole picture, the edits show it
// with the picture's size as maxima, and OK stores the whole picture.
TEST_F(CropDialogTest, NewJobGetsTheWholePicture) {
    EXPECT_EQ(dialog->windowTitle(), "Crop");
    // The designed size is the least the dialog opens at.
    EXPECT_GE(dialog->width(), 615);
    EXPECT_GE(dialog->height(), 365);
    EXPECT_EQ(dialog->Timer1->interval(), 50);
    EXPECT_TRUE(message.shown().empty());
    ASSERT_TRUE(dialog->FormActivate(job, q(Pal())));
    EXPECT_EQ(dialog->Image32->size(), QSize(280, 209));
    EXPECT_EQ(dialog->Image32->bitmapRect(), (TIntRect{9, 0, 270, 209}));
    EXPECT_EQ(dialog->Image32->band(), (TBandRect{9, 0, 270, 209}));
    EXPECT_EQ(edits(), (TCropValues{0, 720, 0, 576}));
    EXPECT_EQ(dialog->edit1->maximum(), 720);
    EXPECT_EQ(dialog->edit2->maximum(), 720);
    EXPECT_EQ(dialog->edit3->maximum(), 576);
    EXPECT_EQ(dialog->edit4->maximum(), 576);
    EXPECT_EQ(dialog->edit_x->value(), 720);
    EXPECT_EQ(dialog->edit_y->value(), 576);
    EXPECT_TRUE(dialog->edit_x->isReadOnly());
    EXPECT_EQ(dialog->CroppedPicture().Width(), 720);
    EXPECT_FALSE(dialog->Timer1->isActive());

    dialog->Button_OK->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(stored(), (TCropValues{0, 720, 0, 576}));
    EXPECT_EQ(storedBand(), (TBandRect{9, 0, 270, 209}));
    EXPECT_DOUBLE_EQ(job.CropScaleX, 720.0 / 261);
    EXPECT_DOUBLE_EQ(job.CropScaleY, 576.0 / 209);
    EXPECT_EQ(dialog->Source().Picture().Width(), 720); // closed, the last picture kept
}

// Dragging an edge resizes the band (one view pixel is about three picture
// pixels), dragging inside moves it; the edits, the size and the right view follow.
TEST_F(CropDialogTest, DraggingTheBandMovesTheEdits) {
    ASSERT_TRUE(dialog->FormActivate(job, q(Pal())));
    Drag(dialog->Image32, {9, 100}, {19, 100}); // left edge, 10 view pixels in
    EXPECT_EQ(dialog->Image32->band(), (TBandRect{19, 0, 270, 209}));
    EXPECT_EQ(edits(), (TCropValues{28, 720, 0, 576}));
    Drag(dialog->Image32, {140, 100}, {100, 150}); // inside: moved, stopped by the picture's edges
    EXPECT_EQ(dialog->Image32->band(), (TBandRect{9, 0, 260, 209}));
    EXPECT_EQ(edits(), (TCropValues{0, 692, 0, 576}));
    Drag(dialog->Image32, {260, 209}, {250, 190}); // bottom right corner
    EXPECT_EQ(edits(), (TCropValues{0, 665, 0, 524}));
    EXPECT_EQ(dialog->edit_x->value(), 665);
    EXPECT_EQ(dialog->edit_y->value(), 524);
    EXPECT_EQ(dialog->CroppedPicture().Width(), 665);
    EXPECT_EQ(dialog->CroppedPicture().Height(), 524);
}

// A value within 10 pixels of the opposite edit moves 20 pixels away from it,
// and the band goes where the edits say.
TEST_F(CropDialogTest, EditsKeepTheirDistanceAndMoveTheBand) {
    dialog->PREVIEW_CHECK->setChecked(true);
    ASSERT_TRUE(dialog->FormActivate(job, q(Pal())));
    ASSERT_TRUE(dialog->Timer1->isActive());
    EXPECT_EQ(edits(), (TCropValues{0, 720, 0, 576})); // before the first tick, too
    dialog->edit1->setValue(715);
    EXPECT_EQ(dialog->edit1->value(), 700);
    EXPECT_DOUBLE_EQ(dialog->Image32->band().Left, 700 / (720.0 / 261) + 9);
    dialog->edit4->setValue(300);
    dialog->edit3->setValue(295);
    EXPECT_EQ(dialog->edit3->value(), 280);
    dialog->done(QDialog::Rejected);
    EXPECT_FALSE(dialog->Timer1->isActive());
}

// Typed right and bottom edges count once their editing ends, so every digit
// may pass through values the edge rules would move: 600 and 420 stay (up to
// the band's view pixel, about three picture pixels, which the edits follow),
// and Enter closes with that crop.
TEST_F(CropDialogTest, TypedEdgesCountWhenEditingEnds) {
    ASSERT_TRUE(dialog->FormActivate(job, q(Pal())));
    dialog->show();
    struct Case {
        QSpinBox* box;
        const char* typed;
        int value;
    };
    // Typed, then the focus leaves the box.
    for (const Case& c : {Case{dialog->edit2, "600", 600}, Case{dialog->edit4, "420", 420}}) {
        SCOPED_TRACE(c.typed);
        c.box->setFocus();
        c.box->selectAll();
        QTest::keyClicks(c.box, QString::fromLatin1(c.typed));
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(c.box, &out);
        EXPECT_NEAR(c.box->value(), c.value, 3);
    }
    const TCropValues typed = edits();
    EXPECT_EQ(typed.Left, 0);
    EXPECT_EQ(typed.Top, 0);
    EXPECT_NEAR(dialog->Image32->band().Right, 600 / (720.0 / 261) + 9, 1);
    // Enter in a box: the value it holds, then the dialog's OK.
    dialog->edit1->setFocus();
    dialog->edit1->selectAll();
    QTest::keyClicks(dialog->edit1, QStringLiteral("30"));
    QTest::keyClick(dialog->edit1, Qt::Key_Return);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_NEAR(job.CropLeft, 30, 3);
    EXPECT_EQ(job.CropRight, typed.Right);
    EXPECT_EQ(job.CropBottom, typed.Bottom);
}

// Reopening a cropped job shows the band where it was left; the edits are
// computed from it again.
TEST_F(CropDialogTest, ReopeningRestoresTheBand) {
    ASSERT_TRUE(dialog->FormActivate(job, q(Pal())));
    Drag(dialog->Image32, {9, 0}, {40, 30});
    Drag(dialog->Image32, {270, 209}, {250, 170});
    const TCropValues shown = edits();
    dialog->Button_OK->click();
    EXPECT_EQ(storedBand(), (TBandRect{40, 30, 250, 170}));
    EXPECT_EQ(stored(), shown);

    ASSERT_TRUE(dialog->FormActivate(job, q(Pal())));
    EXPECT_EQ(dialog->Image32->band(), (TBandRect{40, 30, 250, 170}));
    EXPECT_EQ(edits(), shown);
    dialog->button_cancel->click();
}

// With the preview off, Default moves the band but the edits keep their
// values, and OK stores those values.
TEST_F(CropDialogTest, DefaultWithThePreviewOffMovesOnlyTheBand) {
    ASSERT_TRUE(dialog->FormActivate(job, q(Pal())));
    dialog->edit1->setValue(100);
    dialog->edit3->setValue(50);
    const TCropValues typed = edits();
    EXPECT_NEAR(typed.Left, 100, 3);
    EXPECT_NEAR(typed.Top, 50, 3);
    dialog->bsSkinButton14->click();
    EXPECT_EQ(dialog->Image32->band(), (TBandRect{9, 0, 270, 209}));
    EXPECT_EQ(edits(), typed);
    dialog->Button_OK->click();
    EXPECT_EQ(stored(), typed);
    EXPECT_EQ(storedBand(), (TBandRect{9, 0, 270, 209}));
}

// With "Preview" the left view plays the file and starts again at its end;
// each new picture passes through the band's crop into the right view.
TEST_F(CropDialogTest, PreviewLoopsTheVideo) {
    dialog->PREVIEW_CHECK->setChecked(true);
    ASSERT_TRUE(dialog->FormActivate(job, q(Pal())));
    EXPECT_TRUE(dialog->Timer1->isActive());
    int64_t last = -1;
    bool rewound = false;
    QDeadlineTimer deadline(120000);
    while (!rewound && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const int64_t now = dialog->Source().Decoder().FrameInfo().PTS;
        rewound = now != AV_NOPTS_VALUE && last > now;
        if (now != AV_NOPTS_VALUE) last = now;
    }
    EXPECT_TRUE(rewound);
    EXPECT_TRUE(dialog->Timer1->isActive());
    EXPECT_EQ(edits(), (TCropValues{0, 720, 0, 576})); // the ticks moved the band's crop in
    dialog->PREVIEW_CHECK->setChecked(false);
    EXPECT_FALSE(dialog->Timer1->isActive());
    dialog->button_cancel->click();
}

// Auto puts the band on the bars of a letterboxed clip without cutting into
// the picture; the user can still adjust it.
TEST_F(CropDialogTest, AutoFindsTheLetterbox) {
    ASSERT_TRUE(dialog->FormActivate(job, q(Letterboxed())));
    dialog->button_auto->click();
    const TCropValues found = edits();
    EXPECT_EQ(found.Left, 0);
    EXPECT_EQ(found.Right, 320);
    EXPECT_LE(found.Top, 30);
    EXPECT_GE(found.Top, 25);
    EXPECT_GE(found.Bottom, 210);
    EXPECT_LE(found.Bottom, 215);
    EXPECT_TRUE(dialog->label_auto->text().startsWith("Black bars found")) << dialog->label_auto->text().toStdString();
    dialog->edit3->setValue(60);
    EXPECT_NEAR(dialog->edit3->value(), 60, 2);
    dialog->Button_OK->click();
    EXPECT_NEAR(job.CropTop, 60, 2);
    EXPECT_EQ(job.CropBottom, found.Bottom);

    // A clip without bars: the band stays on the whole picture.
    TTree other;
    ASSERT_TRUE(dialog->FormActivate(other, q(Pal())));
    dialog->button_auto->click();
    EXPECT_EQ(edits(), (TCropValues{0, 720, 0, 576}));
    EXPECT_EQ(dialog->label_auto->text(), "No black bars found");
    dialog->button_cancel->click();
}

// Cancel leaves the job as it was; files without two pictures are refused
// before the dialog shows.
TEST_F(CropDialogTest, CancelAndRefusedFilesLeaveTheJob) {
    ASSERT_TRUE(dialog->FormActivate(job, q(Pal())));
    Drag(dialog->Image32, {9, 100}, {60, 100});
    dialog->button_cancel->click();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(stored(), TCropValues{});
    EXPECT_EQ(job.CropFrameRight, 0);

    const fs::path still = fixtures::Media("one_frame.mp4",
                                           "-f lavfi -i testsrc=size=320x240:rate=25 -frames:v 1 "
                                           "-c:v libx264 -preset ultrafast -pix_fmt yuv420p");
    for (const fs::path& file : {fixtures::Mp3Audio(), still, fs::path("/nonexistent/clip.mp4")}) {
        EXPECT_FALSE(dialog->FormActivate(job, q(file))) << file;
        EXPECT_EQ(dialog->Open(job, q(file)), QDialog::Rejected);
    }
    EXPECT_EQ(stored(), TCropValues{});
}

// ---- the main window's crop command ----

namespace {

class CropCommandTest : public fixtures::WindowTest {
protected:
    void add(const fs::path& file) { AddFiles({file}); }
    // Runs the crop command; `answer` acts in the dialog while it is shown.
    void cropWith(std::function<void(TForm_crop&)> answer) {
        QTimer::singleShot(0, form.get(), [this, answer] {
            ASSERT_NE(form->Form_crop, nullptr);
            ASSERT_TRUE(form->Form_crop->isVisible());
            answer(*form->Form_crop);
        });
        form->Button_CropClick();
        ASSERT_NE(form->Form_crop, nullptr);
    }
    std::vector<std::string> captions(const TJobNode* node) {
        std::vector<std::string> out;
        for (int i = 0; i < node->ChildCount(); ++i) out.push_back(node->Child(i)->Data.Caption);
        return out;
    }
};

// Reads the middle row of the output's first picture as RGB.
std::vector<std::array<int, 3>> MiddleRow(const fs::path& video, int width, int height, const fs::path& raw) {
    fixtures::Run("ffmpeg -nostdin -y -loglevel error -i " + fixtures::Quote(video.string()) +
                  " -frames:v 1 -vf crop=" + std::to_string(width) + ":2:0:" + std::to_string(height / 2) +
                  " -f rawvideo -pix_fmt rgb24 " + fixtures::Quote(raw.string()));
    std::ifstream in(raw, std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    std::vector<std::array<int, 3>> row;
    bytes.resize(std::min(bytes.size(), static_cast<size_t>(width) * 3)); // the first of two rows (4:2:0)
    for (size_t i = 0; i + 2 < bytes.size(); i += 3)
        row.push_back({(unsigned char)bytes[i], (unsigned char)bytes[i + 1], (unsigned char)bytes[i + 2]});
    return row;
}

} // namespace

// OK puts HasCrop and a "Crop" node with five lines under the job; Cancel
// changes nothing; a second OK replaces the node. The converted output shows
// only the cropped part (blue), fitted between black bars.
TEST_F(CropCommandTest, CropNodeAndTheConvertedPicture) {
    add(RedBlue());
    TJobNode* job = form->Session().Jobs().Job(0);
    ASSERT_EQ(form->FirstSelectedJob(), job);
    cropWith([](TForm_crop& d) {
        d.PREVIEW_CHECK->setChecked(false);
        d.edit1->setValue(160); // the band edge falls at 139.5 view pixels: 140, so 161
        d.Button_OK->click();
    });
    EXPECT_TRUE(job->Data.HasCrop);
    ASSERT_EQ(captions(job), std::vector<std::string>{"Crop"});
    TJobNode* node = job->Child(0);
    EXPECT_TRUE(node->Checked);
    EXPECT_EQ(captions(node), (std::vector<std::string>{"Left = 161", "Right   = 320", "Top = 0", "Bottom = 240",
                                                        "Cropped area size = 159 X 240"}));
    EXPECT_EQ(form->Tree1->currentIndex(), form->Tree1Model->IndexOf(node));
    EXPECT_TRUE(form->Tree1->isExpanded(form->Tree1Model->IndexOf(node)));

    cropWith([](TForm_crop& d) {
        d.edit1->setValue(20);
        d.button_cancel->click();
    });
    EXPECT_EQ(job->Data.CropLeft, 161);
    ASSERT_EQ(captions(job), std::vector<std::string>{"Crop"});

    // The dialog opens on the band left last time; a second OK replaces the node.
    cropWith([](TForm_crop& d) {
        EXPECT_EQ(d.edit1->value(), 161);
        d.edit3->setValue(0);
        d.Button_OK->click();
    });
    ASSERT_EQ(captions(job), std::vector<std::string>{"Crop"});
    EXPECT_EQ(job->Child(0)->Data.Caption, "Crop");
    EXPECT_EQ(job->Child(0)->Child(0)->Data.Caption, "Left = 161");

    // The job converted as the conversion run converts it.
    TJobSession session(100);
    session.Jobs().Append(job->Data);
    TFFEncoder encoder;
    TConversionRun run(encoder, session);
    run.OutputFolder = run.UserFolder = dir.path().string();
    bool finished = false;
    std::string output;
    run.OnTaskEnded = [&](const TTaskResult& r) {
        EXPECT_TRUE(r.Finished) << r.Error;
        output = r.OutputFile;
    };
    run.OnFinished = [&](bool) { finished = true; };
    ASSERT_EQ(run.BuildTasks(), TConversionRun::brReady) << run.LastError();
    run.Start();
    QDeadlineTimer deadline(300000);
    while (!finished && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(finished);
    run.Close();
    ASSERT_TRUE(fs::exists(output));

    const int width = job->Data.Width, height = job->Data.Height;
    ASSERT_GT(width, 0);
    const auto row = MiddleRow(output, width, height, dir / "row.rgb");
    ASSERT_EQ(row.size(), static_cast<size_t>(width));
    auto blue = [](const std::array<int, 3>& p) { return p[2] > 150 && p[0] < 80; };
    auto red = [](const std::array<int, 3>& p) { return p[0] > 150 && p[2] < 80; };
    auto black = [](const std::array<int, 3>& p) { return p[0] < 30 && p[1] < 30 && p[2] < 30; };
    // 159x240 of blue, fitted by height: black bars left and right, blue between, no red at all.
    EXPECT_TRUE(black(row[4]));
    EXPECT_TRUE(black(row[width - 5]));
    EXPECT_TRUE(blue(row[width / 2]));
    for (const auto& p : row) EXPECT_FALSE(red(p)) << p[0] << "," << p[1] << "," << p[2];
}
