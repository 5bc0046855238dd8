// What a new user meets at the main window, offscreen: the kept list shown
// after a restart, edits of a converted job making it convertible again,
// the estimate of a clipped job, and a failed job's mark, tool tip and
// reason kept in the saved queue until it converts.
#include "app/job_list_model.h"
#include "app/main_window.h"
#include "app/queue_session.h"
#include "batch/job_queue.h"
#include "tests/common/fixtures.h"
#include "tests/common/window_fixture.h"

#include <QFile>
#include <QFrame>
#include <QIcon>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using fixtures::q;

namespace {

class WindowWalkTest : public fixtures::WindowTest {
protected:
    void SetUp() override { SetUpForRuns(); }
    // The saved queue of the user folder, read into the window's list.
    void attachQueue() {
        queue = std::make_unique<TQueueSession>(form->Session(), services.folders.userFolder, message);
        form->AttachQueue(*queue);
        queue->Restore();
    }
    // A copy of the two-second clip under a name of its own, added.
    TJobNode* addCopy(const std::string& name) {
        const fs::path file = dir / name;
        fs::copy_file(fixtures::Mp4H264Aac(), file);
        AddFiles({file});
        return jobs().Count() ? jobs().Job(jobs().Count() - 1) : nullptr;
    }
    bool convert() {
        form->Tree1AfterPaint();
        if (!form->QorButton_RUN->isEnabled()) return false;
        emit form->QorButton_RUN->clicked();
        if (!fixtures::WaitFor([&] { return form->Form_Convert->Button_SP->text() == "Finish"; })) return false;
        emit form->Form_Convert->Button_SP->clicked();
        return true;
    }
    QString queueText() const {
        QFile file(q(dir / "user" / QueueFileName));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    std::unique_ptr<TQueueSession> queue;
};

// The jobs a restart brings back are shown at once: the "Add Files"
// placeholder goes as soon as the list holds a job, and comes back with Clear.
TEST_F(WindowWalkTest, TheRestoredListIsShown) {
    attachQueue();
    EXPECT_FALSE(form->MAIN_LOGO->isHidden());
    ASSERT_TRUE(addCopy("kept.mp4"));
    EXPECT_TRUE(form->MAIN_LOGO->isHidden());
    queue->Flush();
    queue.reset();
    form.reset();

    OpenWindow();
    ShowWithOutputFolder();
    attachQueue();
    ASSERT_EQ(jobs().Count(), 1);
    EXPECT_TRUE(form->MAIN_LOGO->isHidden());
    EXPECT_EQ(form->Tree1Model->rowCount(), 1);
    EXPECT_TRUE(form->Tree1->isVisible());
    form->Clear1Click();
    EXPECT_FALSE(form->MAIN_LOGO->isHidden());
}

// A clip or crop given to a converted job makes it "Ready", so Convert
// writes the edit; Convert with every ticked job done says there is nothing
// to do instead of doing nothing silently.
TEST_F(WindowWalkTest, EditsOfADoneJobMakeItReadyAndConvertSaysWhenAllAreDone) {
    TJobNode* job = addCopy("done.mp4");
    ASSERT_TRUE(job);
    using TEdit = std::function<void()>;
    const std::pair<const char*, TEdit> edits[] = {
        {"clip", [&] { form->ApplyClip(job, 500000, 1500000); }},
        {"crop", [&] { form->ApplyCrop(job, 160, 120); }},
    };
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        form->Session().SetState(job, "Done");
        message.clear();
        emit form->QorButton_RUN->clicked();
        ASSERT_EQ(message.shown().size(), 1u);
        EXPECT_EQ(message.shown()[0].kind, MessageKind::Information);
        EXPECT_EQ(message.shown()[0].text, "Nothing to convert: every ticked job is done.");
        EXPECT_FALSE(form->Form_Convert->isVisible());
        edit();
        EXPECT_EQ(job->Data.State, "Ready");
    }
    // The clip is converted now.
    message.clear();
    ASSERT_TRUE(convert());
    EXPECT_EQ(job->Data.State, "Done");
    EXPECT_TRUE(message.shown().empty());
}

// A profile applied to a clipped job is estimated for the clip's length, not
// the file's.
TEST_F(WindowWalkTest, AProfileOnAClippedJobIsEstimatedForTheClip) {
    TJobNode* job = addCopy("clipped.mp4");
    ASSERT_TRUE(job);
    form->ApplyClip(job, 500000, 1250000);
    Select(job);
    const int other = form->Session().DefaultProfile() == 2 ? 1 : 2;
    ASSERT_EQ(form->ApplyProfileToSelection(other), 1);
    form->ListBusy = false;
    const TFormat& profile = form->Session().Profiles()[other];
    EXPECT_EQ(job->Data.EstimatedSize, EstimatedSizeText(750000, profile.Audio_Bitrate, profile.Video_Bitrate));
    EXPECT_NE(job->Data.EstimatedSize,
              EstimatedSizeText(job->Data.Duration, profile.Audio_Bitrate, profile.Video_Bitrate));
}

// A job whose source went away fails: its state stays, the list marks it
// beside its state with the reason as the tool tip, the saved queue keeps
// the reason, and a conversion that works clears it.
TEST_F(WindowWalkTest, AFailedJobShowsItsMarkAndReasonUntilItConverts) {
    attachQueue();
    TJobNode* job = addCopy("gone.mp4");
    ASSERT_TRUE(job);
    const fs::path source = job->Data.FilePath;
    fs::rename(source, dir / "aside.mp4");
    message.answer(MessageResult::Ok);
    emit form->QorButton_RUN->clicked();
    fixtures::WaitFor([&] { return !job->Data.FailReason.empty(); }, 20000);
    ASSERT_FALSE(job->Data.FailReason.empty());
    EXPECT_EQ(job->Data.State, "Ready");
    const QModelIndex state = form->Tree1Model->IndexOf(job, TJobListModel::colStates);
    EXPECT_FALSE(form->Tree1Model->data(state, Qt::DecorationRole).value<QIcon>().isNull());
    // The tool tips are plain text in a paragraph (blanks kept as such).
    auto tipOf = [&](const QModelIndex& index) {
        return form->Tree1Model->data(index, Qt::ToolTipRole).toString().replace(QChar(0xa0), ' ');
    };
    const QString reason = QStringLiteral("Conversion failed: ") + QString::fromStdString(job->Data.FailReason);
    EXPECT_TRUE(tipOf(state).contains(reason)) << tipOf(state).toStdString();
    EXPECT_TRUE(tipOf(form->Tree1Model->IndexOf(job)).contains(reason));
    EXPECT_TRUE(form->mmoLog->toPlainText().contains("gone.mp4 was not converted: "));
    queue->Flush();
    EXPECT_TRUE(queueText().contains("\"FailReason\":")) << queueText().toStdString();

    if (form->Form_Convert->isVisible()) emit form->Form_Convert->Button_SP->clicked();
    fs::rename(dir / "aside.mp4", source);
    ASSERT_TRUE(convert());
    EXPECT_EQ(job->Data.State, "Done");
    EXPECT_TRUE(job->Data.FailReason.empty());
    EXPECT_TRUE(form->Tree1Model->data(state, Qt::DecorationRole).value<QIcon>().isNull());
    queue->Flush();
    EXPECT_FALSE(queueText().contains("\"FailReason\":"));
}

} // namespace

namespace {

// The keyboard: the standard shortcuts sit on their commands and are shown
// in the menus, every menu has a mnemonic; Space plays and pauses in the
// preview pane while in the list it ticks the current job.
TEST_F(WindowWalkTest, TheWindowWorksFromTheKeyboard) {
    const std::pair<QAction*, QKeySequence> shortcuts[] = {
        {form->AddFiles1, QKeySequence(Qt::CTRL | Qt::Key_O)},
        {form->Remove2, QKeySequence(Qt::Key_Delete)},
        {form->SelectAll1, QKeySequence(Qt::CTRL | Qt::Key_A)},
        {form->StartConversion1, QKeySequence(Qt::CTRL | Qt::Key_Return)},
        {form->Help2, QKeySequence(Qt::Key_F1)},
        {form->Exit1, QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {form->Preferences1, QKeySequence(Qt::CTRL | Qt::Key_Comma)},
    };
    for (const auto& [action, key] : shortcuts)
        EXPECT_TRUE(action->shortcuts().contains(key)) << action->text().toStdString();
    for (QAction* top : form->menuBar()->actions()) EXPECT_TRUE(top->text().contains('&')) << top->text().toStdString();

    TJobNode* job = addCopy("keys.mp4");
    ASSERT_TRUE(job);
    Select(job);
    form->Tree1AfterPaint();
    form->Tree1->setFocus();
    QTest::keyClick(form->Tree1, Qt::Key_Space);
    EXPECT_FALSE(job->Checked);
    QTest::keyClick(form->Tree1, Qt::Key_Space);
    EXPECT_TRUE(job->Checked);

    ASSERT_TRUE(form->QorButton_play->isEnabled());
    QTest::keyClick(form->Panel1, Qt::Key_Space);
    ASSERT_TRUE(fixtures::WaitFor([&] { return form->QorButton_pause->isEnabled(); }, 60000));
    QTest::keyClick(form->Panel1, Qt::Key_Space);
    EXPECT_TRUE(fixtures::WaitFor([&] { return form->FFPlayer->IsPausedOrIdle(); }, 60000));
    form->FFPlayer->Stop(true);
    // An image button is named for screen readers by its hint.
    EXPECT_EQ(form->QorButton_RUN->accessibleName(), "Start Conversion");
}

} // namespace
