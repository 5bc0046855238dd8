// The file list and the settings panel of the main window, driven offscreen
// with generated media and a scripted file picker.
#include "app/main_window.h"
#include "app/settings_panel.h"
#include "tests/common/window_fixture.h"

#include "batch/conversion_run.h"
#include "batch/option_dump.h"

#include "tests/common/fixtures.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTreeView>

#include <gtest/gtest.h>

#include <QDeadlineTimer>

#include <cstdio>
#include <fstream>

namespace fs = std::filesystem;

namespace {

using fixtures::q;

class JobListTest : public fixtures::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        if (HasFatalFailure()) return;
        // The catalog's first profile has a picture size.
        ASSERT_NE(form->Session().Profiles()[form->Session().DefaultProfile()].Width, 0);
    }
    void waitAdded() { WaitAdded(); }
};

TEST_F(JobListTest, AddFilesProbesAppliesTheDefaultProfileAndSkipsUnreadable) {
    fs::path bad = dir / "broken.mp4";
    std::ofstream(bad) << "not a media file";
    files.answers.push_back(QStringList{q(fixtures::Mp4H264Aac()), q(bad), q(fixtures::Mp3Audio())});
    form->QorButton_addClick();
    waitAdded();
    EXPECT_EQ(files.selectedFilter, files.filters.last());
    EXPECT_EQ(files.filters.size(), 13);
    ASSERT_EQ(jobs().Count(), 2);
    const TTree& video = jobs().Job(0)->Data;
    EXPECT_EQ(video.DurationText, "00:00:02");
    EXPECT_EQ(video.SourceWidth, 320);
    EXPECT_EQ(video.ProfileIndex, form->Session().DefaultProfile());
    EXPECT_EQ(video.State, "Ready");
    // The Log window names the broken file with its reason; the note under the list names it too.
    EXPECT_TRUE(form->mmoLog->toPlainText().contains("Skipped broken.mp4: "))
        << form->mmoLog->toPlainText().toStdString();
    EXPECT_TRUE(form->AddProgress->toolTip().contains("broken.mp4"));
    // The audio-only file keeps no profile and shows an empty panel.
    const TTree& audio = jobs().Job(1)->Data;
    EXPECT_EQ(audio.ProfileName, "---");
    EXPECT_EQ(audio.ProfileIndex, -1);
    EXPECT_EQ(audio.State, "---");
    EXPECT_EQ(form->SettingsPanel->Video_size->count(), 0);
    EXPECT_EQ(form->SettingsPanel->audio_quality->count(), 0);
    EXPECT_GT(audio.JobId, video.JobId);

    // Identifiers keep growing after Clear.
    int last = audio.JobId;
    form->Clear1Click();
    files.answers.push_back(QStringList{q(fixtures::WavAudio())});
    form->QorButton_addClick();
    waitAdded();
    ASSERT_EQ(jobs().Count(), 1);
    EXPECT_GT(jobs().Job(0)->Data.JobId, last);
}

// A folder of a thousand files: the call returns before any file is probed
// (the probes run on worker threads, several at once), the window shows how
// far it is, and the jobs arrive in the folder's order.
TEST_F(JobListTest, AddingAThousandFilesKeepsTheWindowFreeAndTheOrder) {
    fs::create_directories(dir / "many");
    // Links to one sound file give a thousand entries without a thousand copies. The zero-padded
    // names sort by text in number order, so "tone0009.wav" comes before "tone0010.wav".
    const fs::path source = fixtures::WavAudio();
    for (int i = 0; i < 1000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "tone%04d.wav", i);
        fs::create_symlink(source, dir / "many" / name);
    }
    form->AddFolder(q(dir / "many"));
    EXPECT_TRUE(form->Adding());
    EXPECT_EQ(jobs().Count(), 0);
    EXPECT_FALSE(form->QorButton_add->isEnabled()); // no second batch on top while adding
    bool progressShown = false;
    QDeadlineTimer deadline(300000);
    // Events must be handled here for the adding to finish. The long deadline only keeps a hang
    // from blocking the run, and the check after the loop reports it.
    while (form->Adding() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The progress text may change again before the loop ends, so one sighting is remembered.
        progressShown |= form->AddProgress->text().startsWith(QStringLiteral("Adding "));
    }
    ASSERT_FALSE(form->Adding());
    EXPECT_TRUE(progressShown);
    EXPECT_TRUE(form->QorButton_add->isEnabled());
    ASSERT_EQ(jobs().Count(), 1000);
    for (int i = 0; i < 1000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "tone%04d.wav", i);
        // Probes may finish in a different order than they started, so each row is matched to its
        // own file name.
        ASSERT_EQ(jobs().Job(i)->Data.Caption, name);
    }
    EXPECT_FALSE(jobs().Job(999)->Data.DurationLabel.empty());
}

// A file whose name looks like HTML is shown as its name: the tree's tool tip
// and the adding line never turn it into a link or a picture.
TEST_F(JobListTest, FileNamesThatLookLikeHtmlAreShownAsWritten) {
    const std::string name = "<b>bold<img src=\"x\"><a href=\"file:etc\">x.wav"; // no "/" in a name
    fs::create_directories(dir / "odd");
    fs::copy_file(fixtures::WavAudio(), dir / "odd" / name);
    fs::copy_file(fixtures::WavAudio(), dir / "odd" / "plain.wav");
    files.answers.push_back(QStringList{q(dir / "odd" / name), q(dir / "odd" / "plain.wav")});
    form->QorButton_addClick();
    waitAdded();
    ASSERT_EQ(jobs().Count(), 2);
    EXPECT_EQ(form->AddProgress->textFormat(), Qt::PlainText);

    QAbstractItemModel* model = form->Tree1->model();
    const QString tip = model->data(model->index(0, 0), Qt::ToolTipRole).toString();
    QTextDocument shown;
    shown.setHtml(tip);
    EXPECT_EQ(shown.toPlainText(), q(dir / "odd" / name));
    EXPECT_FALSE(tip.contains("<a ")) << tip.toStdString();
    EXPECT_FALSE(tip.contains("<img")) << tip.toStdString();
}

TEST_F(JobListTest, FolderOfSubFoldersAndTextAddsNothing) {
    // A folder whose name ends like a video file must not be taken for one, nor searched.
    fs::create_directories(dir / "in" / "sub.avi");
    std::ofstream(dir / "in" / "read.txt") << "x";
    folders.answers.push_back(q(dir / "in"));
    form->N34531Click();
    waitAdded();
    EXPECT_EQ(jobs().Count(), 0);
    // The logo stays up while the list is empty. The check is relative to the window, so it holds
    // even if the window itself is not on screen.
    EXPECT_TRUE(form->MAIN_LOGO->isVisibleTo(form.get()));
}

// With [Setup] Recursive the sub-folders' files come too, each job knowing
// the folder it was found in (for an output that keeps the structure).
TEST_F(JobListTest, AddFolderTakesSubFoldersWhenAsked) {
    fs::create_directories(dir / "in" / "sub" / "deeper");
    fs::copy_file(fixtures::Mp4H264Aac(), dir / "in" / "a.mp4");
    fs::copy_file(fixtures::Mp4H264Aac(), dir / "in" / "sub" / "deeper" / "b.webm");
    fs::create_directory_symlink(dir / "in", dir / "in" / "sub" / "loop");
    folders.answers.push_back(q(dir / "in"));
    form->N34531Click();
    waitAdded();
    ASSERT_EQ(jobs().Count(), 1);

    std::ofstream(dir / "user" / "Setup.ini") << "[Setup]\nRecursive=1\n";
    folders.answers.push_back(q(dir / "in"));
    form->N34531Click();
    waitAdded();
    ASSERT_EQ(jobs().Count(), 3);
    EXPECT_EQ(jobs().Job(1)->Data.Caption, "a.mp4");
    EXPECT_EQ(jobs().Job(1)->Data.SubFolder, "");
    EXPECT_EQ(jobs().Job(2)->Data.Caption, "b.webm");
    EXPECT_EQ(jobs().Job(2)->Data.SubFolder, "sub/deeper");
}

TEST_F(JobListTest, PanelChangesAndCarriedBoxes) {
    files.answers.push_back(QStringList{q(fixtures::Mp4H264Aac()), q(fixtures::Mp4H264Aac())});
    form->QorButton_addClick();
    waitAdded();
    ASSERT_EQ(jobs().Count(), 2);
    auto select = [&](int row) {
        form->Tree1->selectionModel()->setCurrentIndex(form->Tree1Model->IndexOf(jobs().Job(row)),
                                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    };
    select(0);
    form->SettingsPanel->AspectRatio->setCurrentText("16:9");
    EXPECT_EQ(jobs().Job(0)->Data.Aspect, "16:9");
    select(1);
    ASSERT_GT(form->SettingsPanel->video_quality->count(), 1);
    form->SettingsPanel->video_quality->setCurrentIndex(form->SettingsPanel->video_quality->currentIndex() == 0 ? 1
                                                                                                                : 0);
    EXPECT_EQ(jobs().Job(1)->Data.Aspect, "16:9");
    EXPECT_EQ(jobs().Job(1)->Data.Volume, -1);
}

TEST_F(JobListTest, EditNodesFocusAndRemove) {
    files.answers.push_back(QStringList{q(fixtures::Mp4H264Aac())});
    form->QorButton_addClick();
    waitAdded();
    TJobNode* job = jobs().Job(0);
    job->Data.HasEffects = true;
    TJobNode* effect = form->Session().AddChild(job, "Effect");
    TJobNode* line = form->Session().AddChild(effect, "Brightness = 3");
    form->Tree1->expandAll();
    auto* sel = form->Tree1->selectionModel();
    sel->setCurrentIndex(form->Tree1Model->IndexOf(job),
                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    sel->setCurrentIndex(form->Tree1Model->IndexOf(line), QItemSelectionModel::NoUpdate);
    QCoreApplication::processEvents();
    EXPECT_EQ(TJobListModel::Node(sel->currentIndex()), job);

    files.answers.push_back(QStringList{q(fixtures::Mp3Audio())});
    form->QorButton_addClick();
    waitAdded();
    sel->select(form->Tree1Model->IndexOf(effect), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    sel->select(form->Tree1Model->IndexOf(jobs().Job(1)), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    form->QorButton_removeClick();
    ASSERT_EQ(jobs().Count(), 1);
    EXPECT_FALSE(jobs().Job(0)->Data.HasEffects);
    EXPECT_EQ(jobs().Job(0)->ChildCount(), 0);
}

TEST_F(JobListTest, TenThousandJobsSelectCheckAndRemove) {
    int32_t counter = 0;
    TProbedFile f;
    f.Path = "/media/x.mp4";
    f.HasVideo = f.HasAudio = true;
    for (int i = 0; i < 10000; ++i) form->Session().AppendJob(NewJobRecord(f, counter++));
    form->SelectAll1Click();
    form->UncheckAll1Click();
    form->Tree1AfterPaint();
    EXPECT_FALSE(form->QorButton_RUN->isEnabled());
    form->CheckAll1Click();
    form->Tree1AfterPaint();
    EXPECT_TRUE(form->QorButton_RUN->isEnabled());
    EXPECT_EQ(jobs().CheckedJobs().size(), 10000u);
    form->QorButton_removeClick();
    EXPECT_EQ(jobs().Count(), 0);
    form->Tree1AfterPaint();
    EXPECT_FALSE(form->Clear1->isEnabled());
}

} // namespace

namespace {

// The tasks the run core plans, printed as movaro-cli's dry run prints them
// ("task=N", then the input and output fields). The job identifiers (the
// records' Tag) are left out: the window numbers its jobs from 0, movaro-cli
// from 1.
std::vector<std::string> PlannedLines(TConversionRun& run) {
    std::vector<std::string> lines;
    int number = 0;
    for (const TConversionRun::TPlannedTask& task : run.PlanTasks()) {
        lines.push_back("task=" + std::to_string(++number));
        for (const TInputOptions& input : task.Inputs)
            for (const std::string& line : DumpInputOptions(input)) lines.push_back(line);
        for (const std::string& line : DumpOutputOptions(task.Output)) lines.push_back(line);
    }
    return lines;
}

// The task lines alone: no job ids (numbered differently by the window and
// movaro-cli) and no line of the run itself (run.Parallel=N).
std::vector<std::string> WithoutTags(std::vector<std::string> lines) {
    std::erase_if(lines, [](const std::string& line) {
        return line.find(".Tag=") != std::string::npos || line.rfind("run.", 0) == 0;
    });
    return lines;
}

} // namespace

// The same files with the same profile, once added in the window and once
// given to movaro-cli: the run core plans the same tasks as the dry run
// prints, the sound file left out of both under a picture profile.
TEST_F(JobListTest, TheWindowsJobsPlanTheTasksOfTheCommandLinesDryRun) {
    const fs::path video = fixtures::Mp4H264Aac(), sound = fixtures::Mp3Audio();
    int audioOnly = -1;
    for (int i = 0; i < form->Session().Profiles().Count() && audioOnly < 0; ++i)
        if (form->Session().Profiles()[i].Width == 0) audioOnly = i;
    ASSERT_GE(audioOnly, 0);
    fs::create_directories(dir / "out");
    fs::create_directories(dir / "cli");
    fixtures::InstallCli(dir / "cli");
    for (const int profile : {1, audioOnly}) {
        SCOPED_TRACE(form->Session().Profiles()[profile].Name);
        form->Clear1Click();
        AddFiles({video, sound});
        ASSERT_EQ(jobs().Count(), 2);
        form->SelectAll1Click();
        form->ApplyProfileToSelection(profile);
        form->video_name1->setText(q(dir / "out"));
        form->PrepareRun();
        const std::vector<std::string> window = WithoutTags(PlannedLines(*form->Run));

        const fixtures::CliResult cli =
            fixtures::RunCli(dir / "cli", "convert --dry-run -o " + fixtures::Quote((dir / "out").string()) + " -p " +
                                              std::to_string(profile) + " " + fixtures::Quote(video.string()) + " " +
                                              fixtures::Quote(sound.string()));
        ASSERT_FALSE(window.empty());
        EXPECT_EQ(window, WithoutTags(cli.lines())) << cli.err;
    }
}
