// The window's side of a source that is gone or cut short by the time the
// user presses Start, and of a full disk: each failed job is named in a
// warning with the reason, is not "Done" and leaves no output, and the other
// jobs are converted.
#include "app/main_window.h"
#include "tests/common/window_fixture.h"

#include "tests/common/fixtures.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class WindowDataSafetyTest : public fixtures::WindowTest {
protected:
    void SetUp() override {
        installData = recordTray = true;
        WindowTest::SetUp();
        if (!HasFatalFailure()) ShowWithOutputFolder();
    }
};

TEST_F(WindowDataSafetyTest, AVanishedSourceIsReportedAndTheOtherJobsAreConverted) {
    std::vector<fs::path> files;
    for (const char* name : {"first.mp4", "deleted.mp4", "cut.mp4", "last.mp4"}) {
        files.push_back(dir / name);
        fs::copy_file(fixtures::Mp4H264Aac(), files.back());
    }
    ASSERT_NO_FATAL_FAILURE(AddFiles(files));
    ASSERT_EQ(jobs().Count(), 4);
    fs::remove(files[1]);
    // Cut to its first tenth: what the converter can still read of it is not the file.
    ASSERT_EQ(::truncate(files[2].c_str(), static_cast<off_t>(fs::file_size(files[2]) / 10)), 0);

    ASSERT_TRUE(form->QorButton_RUN->isEnabled());
    emit form->QorButton_RUN->clicked();
    ASSERT_TRUE(fixtures::WaitFor([&] { return form->Form_Convert->Button_SP->text() == "Finish"; }));

    EXPECT_EQ(jobs().Job(0)->Data.State, "Done");
    EXPECT_NE(jobs().Job(1)->Data.State, "Done");
    EXPECT_NE(jobs().Job(2)->Data.State, "Done");
    EXPECT_EQ(jobs().Job(3)->Data.State, "Done");
    ASSERT_EQ(message.shown().size(), 2u);
    const QString designed = QStringLiteral("Current file can not be converted! Please modify its profile settings.");
    EXPECT_TRUE(message.shown()[0].text.startsWith(designed));
    EXPECT_TRUE(message.shown()[0].text.contains("\rdeleted.mp4: ")) << message.shown()[0].text.toStdString();
    EXPECT_TRUE(message.shown()[0].text.contains("No such file or directory")) << message.shown()[0].text.toStdString();
    EXPECT_TRUE(message.shown()[1].text.contains("\rcut.mp4: ")) << message.shown()[1].text.toStdString();
    // Only the two whole files have outputs.
    EXPECT_TRUE(fs::exists(dir / "out" / ("first_(new)" + jobs().Job(0)->Data.OutputExt)));
    EXPECT_TRUE(fs::exists(dir / "out" / ("last_(new)" + jobs().Job(3)->Data.OutputExt)));
    int outputs = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir / "out")) ++outputs;
    EXPECT_EQ(outputs, 2);
    emit form->Form_Convert->Button_SP->clicked();
}

// A full disk while the middle job converts: this process's files may not
// grow past a limit for the run (SIGXFSZ ignored, so writes fail with EFBIG
// as on a full disk).
TEST_F(WindowDataSafetyTest, AFullDiskFailsTheJobThatDoesNotFitAndTheOthersAreConverted) {
    const fs::path big = fixtures::Media("safety_20s.mp4",
                                         "-f lavfi -i testsrc=size=320x240:rate=25:duration=20 "
                                         "-f lavfi -i sine=sample_rate=44100:duration=20 "
                                         "-c:v libx264 -preset ultrafast -c:a aac -shortest");
    const std::vector<fs::path> files = {dir / "first.mp4", dir / "huge.mp4", dir / "last.mp4"};
    fs::copy_file(fixtures::Mp4H264Aac(), files[0]);
    fs::copy_file(big, files[1]);
    fs::copy_file(fixtures::Mp4H264Aac(), files[2]);
    ASSERT_NO_FATAL_FAILURE(AddFiles(files));
    const std::string huge = (dir / "out" / ("huge_(new)" + jobs().Job(1)->Data.OutputExt)).string();

    // The 2 s files' outputs take about 120 KB each, the 20 s file's ten times that.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = old;
    limited.rlim_cur = 600 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    emit form->QorButton_RUN->clicked();
    const bool ended = fixtures::WaitFor([&] { return form->Form_Convert->Button_SP->text() == "Finish"; });
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);
    ASSERT_TRUE(ended);

    EXPECT_EQ(jobs().Job(0)->Data.State, "Done");
    EXPECT_NE(jobs().Job(1)->Data.State, "Done");
    EXPECT_EQ(jobs().Job(2)->Data.State, "Done");
    ASSERT_EQ(message.shown().size(), 1u);
    const QString text = message.shown()[0].text;
    EXPECT_TRUE(text.contains(QString::fromStdString("\rhuge.mp4: could not write the output file " + huge +
                                                     ": File too large (the partial file was deleted)")))
        << text.toStdString();
    EXPECT_FALSE(fs::exists(huge));
    EXPECT_NEAR(fixtures::ProbeDuration(dir / "out" / ("first_(new)" + jobs().Job(0)->Data.OutputExt)), 2.0, 0.3);
    EXPECT_NEAR(fixtures::ProbeDuration(dir / "out" / ("last_(new)" + jobs().Job(2)->Data.OutputExt)), 2.0, 0.3);
    emit form->Form_Convert->Button_SP->clicked();
}

} // namespace
