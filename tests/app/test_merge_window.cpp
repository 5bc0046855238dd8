// Merging as the user does it: the Merge dialog over the job list (its
// lists, buttons and in-place rename), the list rebuilt on OK, and merge
// jobs converted through the progress dialog, part by part and then joined.
// Real encoder, generated media, offscreen windows; the desktop and the
// tray are doubles.
#include "app/main_window.h"
#include "app/merge_dialog.h"
#include "tests/common/window_fixture.h"

#include "tests/common/fixtures.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {

using fixtures::q;
bool waitFor(const std::function<bool()>& done, int ms = 240000) { return fixtures::WaitFor(done, ms); }

QStringList texts(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

void selectRows(QListWidget* list, std::initializer_list<int> rows) {
    list->clearSelection();
    for (int r : rows) list->item(r)->setSelected(true);
}

// One picture of a file as 8-bit grey, read from a PGM the ffmpeg tool writes.
struct GreyFrame {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
    // Mean of a rectangle.
    double mean(int x, int y, int w, int h) const {
        double sum = 0;
        for (int r = y; r < y + h; ++r)
            for (int c = x; c < x + w; ++c) sum += pixels[static_cast<size_t>(r) * width + c];
        return sum / (w * h);
    }
};
GreyFrame greyFrame(const fs::path& file, double seconds, const fs::path& pgm) {
    fixtures::Run("ffmpeg -v error -y -ss " + std::to_string(seconds) + " -i " + fixtures::Quote(file.string()) +
                  " -frames:v 1 -pix_fmt gray -c:v pgm -f image2 " + fixtures::Quote(pgm.string()));
    GreyFrame frame;
    std::ifstream in(pgm, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> frame.width >> frame.height >> maxValue;
    in.get();
    if (magic != "P5" || frame.width <= 0 || frame.height <= 0) return {};
    frame.pixels.resize(static_cast<size_t>(frame.width) * frame.height);
    in.read(reinterpret_cast<char*>(frame.pixels.data()), static_cast<std::streamsize>(frame.pixels.size()));
    return frame;
}

class MergeWindowTest : public fixtures::WindowTest {
protected:
    void SetUp() override {
        installData = recordTray = true;
        WindowTest::SetUp();
        if (!HasFatalFailure()) ShowWithOutputFolder();
    }

    void add(const std::vector<fs::path>& paths) {
        AddFiles(paths);
        form->Tree1AfterPaint();
    }
    // Copies of a fixture under new names (one job each).
    std::vector<fs::path> copies(const fs::path& source, const std::vector<std::string>& stems) {
        std::vector<fs::path> out;
        for (const std::string& stem : stems) {
            fs::path p = dir / (stem + source.extension().string());
            fs::copy_file(source, p);
            out.push_back(p);
        }
        return out;
    }
    // Opens the Merge dialog with the window's button; `steps` drive it while
    // it is open, then it closes with OK (or Cancel).
    void merge(const std::function<void(TForm_Merge&)>& steps, bool ok = true) {
        ASSERT_TRUE(form->button_merge->isEnabled());
        bool ran = false;
        QTimer::singleShot(0, form.get(), [&] {
            TForm_Merge& d = *form->Form_Merge;
            ran = true;
            steps(d);
            if (ok)
                d.Button_OK->click();
            else
                d.button_cancel->click();
        });
        form->button_merge->click();
        ASSERT_TRUE(ran);
        form->Tree1AfterPaint();
    }
    // Merges every file of the list into one group.
    void mergeAll() {
        merge([](TForm_Merge& d) {
            d.ListBox1->selectAll();
            d.button_merge->click();
        });
    }
    void select(TJobNode* node) { Select(node); }
    void useProfile(TJobNode* job, int index) {
        select(job);
        form->ApplyProfileToSelection(index);
        form->ListBusy = false;
    }
    TForm_Convert& dialog() { return *form->Form_Convert; }
    QString sp() { return dialog().Button_SP->text(); }
    void start() {
        form->Tree1AfterPaint();
        ASSERT_TRUE(form->QorButton_RUN->isEnabled());
        emit form->QorButton_RUN->clicked();
        ASSERT_TRUE(dialog().isVisible());
    }
    size_t mergeFolderFiles() {
        size_t count = 0;
        if (fs::exists(dir / "user" / "Merge"))
            for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir / "user" / "Merge")) ++count;
        return count;
    }
    int calls(const char* action) {
        int n = 0;
        for (const auto& c : desktop.calls()) n += c.action == QLatin1String(action);
        return n;
    }
    // A short clip with sound: size, frame rate, sample rate and length as given.
    fs::path clip(const std::string& name, const std::string& size, int rate, int sampleRate, double seconds = 1) {
        const std::string d = std::to_string(seconds);
        return fixtures::Media(name, "-f lavfi -i testsrc2=size=" + size + ":rate=" + std::to_string(rate) +
                                         ":duration=" + d +
                                         " -f lavfi -i sine=frequency=440:sample_rate=" + std::to_string(sampleRate) +
                                         ":duration=" + d + " -c:v libx264 -preset ultrafast -c:a aac -shortest");
    }
};

} // namespace

// The dialog's lists and buttons follow what is selected; groups are named
// from the counter past a name the user took; files move in and out of a
// group (which keeps two through the arrow) and up and down; a group is
// renamed in place. OK turns the groups into merge jobs.
TEST_F(MergeWindowTest, TheDialogGroupsOrdersAndRenames) {
    const std::vector<fs::path> files = copies(fixtures::Mp4H264Aac(), {"a", "b", "c", "d", "e", "f"});
    ASSERT_NO_FATAL_FAILURE(add(files));
    const int counterBefore = form->Session().JobIdCounter();
    // Tools > Merge acts only while the button does.
    form->button_merge->setEnabled(false);
    form->Merge1->trigger();
    EXPECT_EQ(form->Form_Merge, nullptr);
    form->button_merge->setEnabled(true);

    merge([&](TForm_Merge& d) {
        EXPECT_EQ(d.windowTitle(), "Merge");
        EXPECT_GE(d.width(), 688); // the designed size is the least
        EXPECT_GE(d.height(), 436);
        ASSERT_EQ(d.ListBox1->count(), 6);
        EXPECT_EQ(d.ListBox1->item(0)->text(), q(files[0]));
        EXPECT_EQ(d.ListBox11->item(5)->text(), QString::number(jobs().Job(5)->Data.JobId));
        EXPECT_TRUE(d.ListBox11->isHidden() && d.ListBox22->isHidden() && d.ListBox33->isHidden());
        for (QWidget* w : std::initializer_list<QWidget*>{d.button_merge, d.button_split, d.Button_up, d.button_down,
                                                          d.QorButton_1, d.QorButton2})
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();

        // "Merge" wants two files.
        selectRows(d.ListBox1, {0});
        EXPECT_FALSE(d.button_merge->isEnabled());
        selectRows(d.ListBox1, {0, 1, 2});
        EXPECT_TRUE(d.button_merge->isEnabled());
        d.button_merge->click();
        EXPECT_EQ(texts(d.ListBox2), QStringList{"Merged Item 1"});
        EXPECT_EQ(d.ListBox22->item(0)->text(), QString::number(counterBefore));
        EXPECT_EQ(texts(d.ListBox3), (QStringList{q(files[0]), q(files[1]), q(files[2])}));
        EXPECT_EQ(texts(d.ListBox1), (QStringList{q(files[3]), q(files[4]), q(files[5])}));
        EXPECT_TRUE(d.button_split->isEnabled());
        EXPECT_FALSE(d.button_merge->isEnabled()); // its selection went into the group

        // A file of the group: its moves, and the arrow out while the group has three.
        d.ListBox3->setCurrentRow(0);
        EXPECT_FALSE(d.Button_up->isEnabled());
        EXPECT_TRUE(d.button_down->isEnabled());
        EXPECT_FALSE(d.button_merge->isEnabled());
        EXPECT_FALSE(d.button_split->isEnabled());
        EXPECT_FALSE(d.QorButton_1->isEnabled());
        EXPECT_TRUE(d.QorButton2->isEnabled());
        emit d.QorButton2->clicked();
        EXPECT_EQ(texts(d.ListBox3), (QStringList{q(files[1]), q(files[2])}));
        EXPECT_FALSE(d.QorButton2->isEnabled()); // two files stay
        EXPECT_EQ(d.ListBox3->currentRow(), 1);
        EXPECT_EQ(d.ListBox1->item(3)->text(), q(files[0]));
        EXPECT_TRUE(d.ListBox1->selectedItems().isEmpty());

        // Down and up: the selection follows the file.
        d.ListBox3->setCurrentRow(0);
        d.button_down->click();
        EXPECT_EQ(texts(d.ListBox3), (QStringList{q(files[2]), q(files[1])}));
        EXPECT_EQ(d.ListBox3->currentRow(), 1);
        EXPECT_TRUE(d.Button_up->isEnabled());
        EXPECT_FALSE(d.button_down->isEnabled());
        EXPECT_EQ(texts(d.ListBox33), (QStringList{QString::number(jobs().Job(2)->Data.JobId),
                                                   QString::number(jobs().Job(1)->Data.JobId)}));

        // Back into the group: the selected group has files, an ungrouped file is chosen.
        d.ListBox2->setCurrentRow(0);
        selectRows(d.ListBox1, {3}); // a
        EXPECT_TRUE(d.QorButton_1->isEnabled());
        emit d.QorButton_1->clicked();
        EXPECT_EQ(texts(d.ListBox3), (QStringList{q(files[2]), q(files[1]), q(files[0])}));
        EXPECT_EQ(d.ListBox1->count(), 3);
        EXPECT_EQ(d.ListBox1->currentRow(), 2); // the next file is chosen

        // F2 renames in place; Enter leaves the edit. The name the counter
        // would give next is taken now, so the next group skips it.
        d.ListBox2->setCurrentRow(0);
        QTest::keyClick(d.ListBox2, Qt::Key_F2);
        EXPECT_FALSE(d.Edit1->isHidden());
        EXPECT_EQ(d.Edit1->text(), "Merged Item 1");
        d.Edit1->setText("Merged Item 2");
        QTest::keyClick(d.Edit1, Qt::Key_Return);
        EXPECT_TRUE(d.Edit1->isHidden());
        EXPECT_TRUE(d.isVisible()); // Enter did not close the dialog
        selectRows(d.ListBox1, {0, 1});
        d.button_merge->click();
        EXPECT_EQ(texts(d.ListBox2), (QStringList{"Merged Item 2", "Merged Item 3"}));

        // A double click renames too; the arrow keys leave the edit.
        emit d.ListBox2->itemDoubleClicked(d.ListBox2->item(1));
        EXPECT_FALSE(d.Edit1->isHidden());
        d.Edit1->setText("Holiday");
        QTest::keyClick(d.Edit1, Qt::Key_Down);
        EXPECT_TRUE(d.Edit1->isHidden());
        EXPECT_EQ(texts(d.ListBox2), (QStringList{"Merged Item 2", "Holiday"}));
    });

    // The list: the file left alone stays, then one merge job per group, its
    // files as children in joining order, with the default profile.
    ASSERT_EQ(jobs().Count(), 3);
    EXPECT_EQ(jobs().Job(0)->Data.FilePath, files[5].string());
    TJobNode* first = jobs().Job(1);
    TJobNode* second = jobs().Job(2);
    EXPECT_TRUE(first->Data.IsMerge);
    EXPECT_EQ(first->Data.JobId, counterBefore);
    EXPECT_EQ(first->Data.FilePath, "Merged Item 2");
    EXPECT_EQ(first->Data.OutputName, "Merged Item 2");
    EXPECT_EQ(first->Data.Caption, "Merged Item 2");
    EXPECT_TRUE(first->Checked);
    EXPECT_EQ(first->Data.ProfileIndex, form->Session().DefaultProfile());
    EXPECT_EQ(first->Data.State, "Ready");
    EXPECT_EQ(first->Data.Duration, 3 * jobs().Job(0)->Data.Duration);
    EXPECT_EQ(first->Data.DurationText, "00:00:06");
    EXPECT_EQ(first->Data.SourceWidth, 320);
    ASSERT_EQ(first->ChildCount(), 3);
    EXPECT_EQ(first->Child(0)->Data.FilePath, files[2].string());
    EXPECT_EQ(first->Child(0)->Data.Caption, "c.mp4");
    EXPECT_EQ(first->Child(0)->Data.DurationText, "00:00:02");
    EXPECT_EQ(first->Child(0)->Data.SizeText, jobs().Job(0)->Data.SizeText);
    EXPECT_GT(first->Child(0)->Data.JobId, counterBefore + 1);
    EXPECT_EQ(first->Child(2)->Data.FilePath, files[0].string());
    EXPECT_EQ(second->Data.FilePath, "Holiday");
    ASSERT_EQ(second->ChildCount(), 2);
    EXPECT_EQ(second->Child(1)->Data.FilePath, files[4].string());

    // The preview: a file inside a merge job previews itself; the merge job its first file.
    select(first->Child(1));
    EXPECT_EQ(form->PreviewFile, q(files[1]));
    select(first);
    EXPECT_EQ(form->PreviewFile, q(files[2]));
    select(second->Child(1));
    EXPECT_EQ(form->PreviewFile, q(files[4]));
}

// Opening again shows the merge jobs as groups. Cancel changes nothing;
// OK brings an existing merge job back from its record (settings, effects)
// under its new name, and a file taken out of its group becomes a job
// again. A new group of sound files waits for a profile that fits.
TEST_F(MergeWindowTest, OKRestoresMergeJobsAndBringsFilesBack) {
    const std::vector<fs::path> files = copies(fixtures::Mp4H264Aac(), {"a", "b", "c"});
    ASSERT_NO_FATAL_FAILURE(add(files));
    ASSERT_NO_FATAL_FAILURE(mergeAll());
    ASSERT_EQ(jobs().Count(), 1);
    TJobNode* job = jobs().Job(0);
    const int32_t mergeId = job->Data.JobId;
    const int32_t takenOutId = job->Child(2)->Data.JobId;
    job->Data.VideoBitrate = 777000;
    job->Data.HasEffects = true;
    job->Data.Brightness = 10;
    job->Data.Blue = -5;

    ASSERT_NO_FATAL_FAILURE(merge(
        [&](TForm_Merge& d) {
            EXPECT_EQ(texts(d.ListBox2), QStringList{"Merged Item 1"});
            d.ListBox2->setCurrentRow(0);
            EXPECT_EQ(d.ListBox3->count(), 3);
            d.button_split->click();
        },
        false));
    ASSERT_EQ(jobs().Count(), 1);
    EXPECT_EQ(jobs().Job(0), job);
    // The merge jobs the dialog started from.
    EXPECT_EQ(form->Form_Merge->Model().PreviousIds, std::vector<int32_t>{mergeId});

    const std::vector<fs::path> sounds = copies(fixtures::Mp3Audio(), {"s1", "s2"});
    ASSERT_NO_FATAL_FAILURE(add(sounds));
    ASSERT_NO_FATAL_FAILURE(merge([&](TForm_Merge& d) {
        d.ListBox2->setCurrentRow(0);
        d.ListBox3->setCurrentRow(2);
        emit d.QorButton2->clicked(); // c.mp4 out
        selectRows(d.ListBox1, {0, 1});
        d.button_merge->click();
        EXPECT_EQ(texts(d.ListBox2), (QStringList{"Merged Item 1", "Merged Item 2"}));
        d.ListBox2->setCurrentRow(0);
        QTest::keyClick(d.ListBox2, Qt::Key_Return);
        d.Edit1->setText("Holiday"); // still being edited when OK is pressed
    }));

    ASSERT_EQ(jobs().Count(), 3);
    const TTree& back = jobs().Job(0)->Data;
    EXPECT_EQ(back.FilePath, files[2].string());
    EXPECT_EQ(back.JobId, takenOutId);
    EXPECT_EQ(back.DurationText, "00:00:02");
    EXPECT_EQ(back.ProfileIndex, form->Session().DefaultProfile());
    EXPECT_EQ(back.State, "Ready");
    EXPECT_FALSE(back.IsMerge);

    TJobNode* restored = jobs().Job(1);
    EXPECT_EQ(restored->Data.JobId, mergeId);
    EXPECT_EQ(restored->Data.FilePath, "Holiday");
    EXPECT_EQ(restored->Data.Caption, "Holiday");
    EXPECT_EQ(restored->Data.State, "Ready");
    EXPECT_EQ(restored->Data.VideoBitrate, 777000);
    EXPECT_EQ(restored->Data.Duration, 2 * back.Duration);
    EXPECT_EQ(restored->Data.EstimatedSize, EstimatedSizeText(2 * back.Duration, restored->Data.AudioBitrate, 777000));
    ASSERT_EQ(restored->ChildCount(), 3);
    EXPECT_EQ(restored->Child(1)->Data.FilePath, files[1].string());
    TJobNode* effect = restored->Child(2);
    EXPECT_EQ(effect->Data.Caption, "Effect");
    EXPECT_TRUE(effect->Checked);
    ASSERT_EQ(effect->ChildCount(), 2);
    EXPECT_EQ(effect->Child(0)->Data.Caption, "Brightness = 10");
    EXPECT_EQ(effect->Child(1)->Data.Caption, "Blue = -5");
    EXPECT_TRUE(form->Tree1->isExpanded(form->Tree1Model->IndexOf(effect)));

    // Sound files only: the default profile makes pictures, so none yet.
    const TTree& sound = jobs().Job(2)->Data;
    EXPECT_TRUE(sound.IsMerge);
    EXPECT_EQ(sound.FilePath, "Merged Item 2");
    EXPECT_EQ(sound.ProfileName, "---");
    EXPECT_EQ(sound.State, "---");
    EXPECT_FALSE(sound.HasVideo);
}

// Three files of different sizes, frame rates and sample rates merged into
// the 640x480 profile: each part is fitted into the frame with its own bars,
// then the parts are joined by stream copy into one file whose picture and
// sound each last the sum, with every picture there.
TEST_F(MergeWindowTest, ThreeSizesMergedInto640x480AreFittedAndJoinedByCopy) {
    const std::vector<fs::path> parts = {clip("wide.mp4", "320x180", 25, 44100),
                                         clip("four3.mp4", "320x240", 30, 48000),
                                         clip("square.mp4", "200x200", 15, 22050)};
    ASSERT_NO_FATAL_FAILURE(add(parts));
    ASSERT_NO_FATAL_FAILURE(mergeAll());
    ASSERT_EQ(jobs().Count(), 1);
    TJobNode* job = jobs().Job(0);
    useProfile(job, 1); // "MP4 Video - H.264": 640x480, 29.97 fps
    ASSERT_EQ(job->Data.Width, 640);
    ASSERT_EQ(job->Data.Height, 480);

    ASSERT_NO_FATAL_FAILURE(start());
    // The first pass: one task per part, each fitted on its own.
    ASSERT_EQ(form->FFEncoder->TaskCount(), 3);
    EXPECT_EQ(form->FFEncoder->GetOutputOptions(0, 0).VideoFilters, "scale=640:360,pad=640:480:0:60:black");
    EXPECT_EQ(form->FFEncoder->GetOutputOptions(1, 0).VideoFilters, "scale=640:480,pad=640:480:0:0:black");
    EXPECT_EQ(form->FFEncoder->GetOutputOptions(2, 0).VideoFilters, "scale=480:480,pad=640:480:80:0:black");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(fs::path(form->FFEncoder->GetOutputOptions(i, 0).FileName).parent_path(), dir / "user" / "Merge");

    ASSERT_TRUE(waitFor([&] { return form->Timer_merge->isActive() || sp() == "Finish"; }));
    EXPECT_EQ(job->Data.State, "Waiting");
    ASSERT_TRUE(waitFor([&] { return sp() == "Finish"; }));
    EXPECT_TRUE(message.shown().empty());
    EXPECT_EQ(job->Data.State, "Done");
    // The joining task copies the streams, without pictures to preview.
    ASSERT_EQ(form->FFEncoder->TaskCount(), 1);
    const TOutputOptions joining = form->FFEncoder->GetOutputOptions(0, 0);
    EXPECT_EQ(joining.VideoCodec, "copy");
    EXPECT_EQ(joining.AudioCodec, "copy");
    EXPECT_TRUE(joining.Join);
    EXPECT_FALSE(dialog().PREVIEW_CHECK->isEnabled());

    const fs::path out = dir / "out" / "Merged Item 1_(new).mp4";
    ASSERT_TRUE(fs::exists(out));
    EXPECT_EQ(form->LastOutputFile, q(out));
    EXPECT_EQ(fixtures::Probe(out, "stream=width,height", "v:0"), "640\n480");
    EXPECT_NEAR(std::atof(fixtures::Probe(out, "stream=duration", "v:0").c_str()), 3.0, 0.1);
    EXPECT_NEAR(std::atof(fixtures::Probe(out, "stream=duration", "a:0").c_str()), 3.0, 0.1);
    // 1 s of each part at 29.97 pictures a second: 30 each.
    EXPECT_NEAR(std::atoi(fixtures::Probe(out, "stream=nb_read_frames", "v:0 -count_frames").c_str()), 90, 1);
    // Bars above and below the wide part, left and right of the square one.
    const GreyFrame wide = greyFrame(out, 0.5, dir / "wide.pgm");
    ASSERT_EQ(wide.width, 640);
    EXPECT_LT(wide.mean(0, 0, 640, 50), 25);
    EXPECT_LT(wide.mean(0, 430, 640, 50), 25);
    EXPECT_GT(wide.mean(0, 100, 640, 280), 50);
    const GreyFrame square = greyFrame(out, 2.5, dir / "square.pgm");
    ASSERT_EQ(square.width, 640);
    EXPECT_LT(square.mean(0, 0, 70, 480), 25);
    EXPECT_LT(square.mean(570, 0, 70, 480), 25);
    EXPECT_GT(square.mean(100, 0, 440, 480), 50);

    // The parts are deleted when the dialog closes.
    EXPECT_EQ(mergeFolderFiles(), 3u);
    emit dialog().Button_SP->clicked();
    EXPECT_EQ(mergeFolderFiles(), 0u);
    EXPECT_TRUE(dialog().PREVIEW_CHECK->isEnabled());
}

// Matroska output is always H.264: the joining task encodes with libx264
// instead of copying the pictures.
TEST_F(MergeWindowTest, AnMkvMergeIsJoinedWithLibx264) {
    ASSERT_NO_FATAL_FAILURE(add(copies(fixtures::Mp4H264Aac(), {"a", "b"})));
    ASSERT_NO_FATAL_FAILURE(mergeAll());
    TJobNode* job = jobs().Job(0);
    useProfile(job, 13); // "MKV Video - Matroska"
    ASSERT_EQ(job->Data.OutputExt, ".mkv");
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(waitFor([&] { return sp() == "Finish"; }));
    EXPECT_TRUE(message.shown().empty());
    const TOutputOptions joining = form->FFEncoder->GetOutputOptions(0, 0);
    EXPECT_EQ(joining.VideoCodec, "libx264");
    EXPECT_EQ(joining.AudioCodec, "copy");
    const fs::path out = dir / "out" / "Merged Item 1_(new).mkv";
    EXPECT_EQ(fixtures::Probe(out, "stream=codec_name", "v:0"), "h264");
    EXPECT_NEAR(fixtures::ProbeDuration(out), 4.0, 0.15);
    EXPECT_EQ(job->Data.State, "Done");
}

// "Copy if possible" is the selected group's: disabled without one, off in a
// new group, shown again when the group is selected. Ticked, the merge job
// joins the camera's parts in one task that copies their streams.
TEST_F(MergeWindowTest, CopyIfPossibleJoinsACamerasPartsInOneTask) {
    std::vector<fs::path> parts;
    for (const char* name : {"cam1.mp4", "cam2.mp4", "cam3.mp4"})
        parts.push_back(fixtures::Media(name,
                                        "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i "
                                        "sine=sample_rate=44100:duration=2 -ac 2 -c:v libx264 -preset veryfast "
                                        "-pix_fmt yuv420p -c:a aac"));
    ASSERT_NO_FATAL_FAILURE(add(parts));
    ASSERT_NO_FATAL_FAILURE(merge([](TForm_Merge& d) {
        EXPECT_FALSE(d.CheckBox_copy->isEnabled());
        d.ListBox1->selectAll();
        d.button_merge->click();
        EXPECT_TRUE(d.CheckBox_copy->isEnabled());
        EXPECT_FALSE(d.CheckBox_copy->isChecked());
        d.CheckBox_copy->click();
    }));
    ASSERT_EQ(jobs().Count(), 1);
    TJobNode* job = jobs().Job(0);
    EXPECT_TRUE(job->Data.CopyIfPossible);
    ASSERT_NO_FATAL_FAILURE(merge(
        [](TForm_Merge& d) {
            EXPECT_FALSE(d.CheckBox_copy->isEnabled());
            d.ListBox2->setCurrentRow(0);
            EXPECT_TRUE(d.CheckBox_copy->isChecked());
        },
        false));

    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(form->FFEncoder->TaskCount(), 1) << form->mmoLog->toPlainText().toStdString();
    EXPECT_TRUE(form->FFEncoder->GetOutputOptions(0, 0).CopyJoin);
    ASSERT_TRUE(waitFor([&] { return sp() == "Finish"; }));
    EXPECT_TRUE(message.shown().empty()) << form->mmoLog->toPlainText().toStdString();
    EXPECT_EQ(job->Data.State, "Done");
    const fs::path out = dir / "out" / "Merged Item 1_(new).mp4";
    const int frames = std::atoi(fixtures::Probe(out, "stream=nb_read_frames", "v:0 -count_frames").c_str());
    EXPECT_EQ(frames, 150);
    EXPECT_EQ(mergeFolderFiles(), 0u);
}

TEST_F(MergeWindowTest, CancellingDuringTheFirstPassLeavesNothingInMerge) {
    const fs::path longClip = clip("long.mp4", "640x480", 25, 44100, 40);
    ASSERT_NO_FATAL_FAILURE(add({longClip, fixtures::Mp4H264Aac()}));
    ASSERT_NO_FATAL_FAILURE(mergeAll());
    TJobNode* job = jobs().Job(0);
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(waitFor([&] { return job->Data.State == "Converting" && mergeFolderFiles() > 0; }));
    message.answer(MessageResult::Ok);
    emit dialog().Button_cancel->clicked();
    EXPECT_FALSE(dialog().isVisible());
    waitFor([] { return false; }, 1500); // late events of the stopped run change nothing
    EXPECT_EQ(mergeFolderFiles(), 0u);
    EXPECT_FALSE(form->Timer_merge->isActive());
    EXPECT_EQ(job->Data.State, "Ready");
    EXPECT_FALSE(fs::exists(dir / "out" / "Merged Item 1_(new).mp4"));
    EXPECT_EQ(message.shown().size(), 1u); // only the stop question
}

// A group whose part cannot be converted is not joined: the message names
// the part, the job is not "Done"; the other group is joined all the same.
TEST_F(MergeWindowTest, AGroupMissingAPartNamesItAndTheOtherGroupJoins) {
    const std::vector<fs::path> files = copies(fixtures::Mp4H264Aac(), {"a", "b", "c", "lost"});
    ASSERT_NO_FATAL_FAILURE(add(files));
    ASSERT_NO_FATAL_FAILURE(merge([](TForm_Merge& d) {
        selectRows(d.ListBox1, {0, 1});
        d.button_merge->click();
        selectRows(d.ListBox1, {0, 1});
        d.button_merge->click();
    }));
    ASSERT_EQ(jobs().Count(), 2);
    fs::remove(files[3]); // gone before the run
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(waitFor([&] { return sp() == "Finish"; }));

    ASSERT_EQ(message.shown().size(), 2u);
    // When its task is built, then when its group would be joined.
    EXPECT_TRUE(message.shown()[0].text.contains("\rlost.mp4")) << message.shown()[0].text.toStdString();
    EXPECT_EQ(message.shown()[1].text,
              "Can not merge \"Merged Item 2\": the part \"lost.mp4\" could not be converted.");
    EXPECT_EQ(message.shown()[1].kind, MessageKind::Warning);
    EXPECT_EQ(jobs().Job(0)->Data.State, "Done");
    EXPECT_NE(jobs().Job(1)->Data.State, "Done");
    EXPECT_NEAR(fixtures::ProbeDuration(dir / "out" / "Merged Item 1_(new).mp4"), 4.0, 0.15);
    EXPECT_FALSE(fs::exists(dir / "out" / "Merged Item 2_(new).mp4"));
    EXPECT_EQ(calls("playSound"), 1); // the run still ends as runs do
    emit dialog().Button_SP->clicked();
    EXPECT_EQ(jobs().Job(1)->Data.State, "Ready");
    EXPECT_EQ(mergeFolderFiles(), 0u);
}

// A joining task whose output cannot be set: the designed message, the run
// ends without its after-done action, and the progress dialog closes.
TEST_F(MergeWindowTest, AMergeErrorShowsTheMessageAndClosesTheDialog) {
    ASSERT_NO_FATAL_FAILURE(add(copies(fixtures::Mp4H264Aac(), {"a", "b"})));
    ASSERT_NO_FATAL_FAILURE(mergeAll());
    TJobNode* job = jobs().Job(0);
    form->ShutDown1->setChecked(true);
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(waitFor([&] { return form->Timer_merge->isActive(); }));
    job->Data.OutputExt = ".nosuchcontainer"; // no muxer writes this
    ASSERT_TRUE(waitFor([&] { return !dialog().isVisible(); }));
    ASSERT_EQ(message.shown().size(), 1u);
    EXPECT_EQ(message.shown()[0].text, "          Merge Error!          ");
    EXPECT_EQ(message.shown()[0].kind, MessageKind::Warning);
    EXPECT_EQ(message.shown()[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(dialog().Main_Gauge->format(), "100 %");
    EXPECT_EQ(tray.image(), 10);
    EXPECT_EQ(tray.hint(), "100 % Processed");
    EXPECT_FALSE(form->Pause1->isEnabled());
    EXPECT_FALSE(form->Converting());
    EXPECT_EQ(calls("powerOff"), 0);
    EXPECT_EQ(calls("playSound"), 0);
    EXPECT_EQ(job->Data.State, "Ready");
    EXPECT_EQ(mergeFolderFiles(), 0u);
}
