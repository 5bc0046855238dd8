// The program under a desktop locale that writes numbers with a comma: Qt
// switches every category to it at start, and the program puts the numbers
// back to "C". Probing and the tasks built from a job must then read and
// write a point, or rates like 29.97 and probed durations come out wrong.
#include "batch/task_builder.h"
#include "engine/ff_encode.h"
#include "engine/ff_utils.h"
#include "profiles/job_probe.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

namespace fs = std::filesystem;

namespace {

// Makes a German locale in a folder of the test's and switches the process to
// it, as the desktop's LANG=de_DE.UTF-8 would; restores "C" at the end.
class CommaLocale {
public:
    bool Enter() {
        const int status = fixtures::Run("localedef -i de_DE -c -f UTF-8 " +
                                         fixtures::Quote((dir_.path() / "de_DE.UTF-8").string()) + " >/dev/null 2>&1");
        if (status != 0 && status != 1) return false; // 1: made, with warnings
        setenv("LOCPATH", dir_.path().c_str(), 1);
        return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr && std::strcmp(localeconv()->decimal_point, ",") == 0;
    }
    ~CommaLocale() {
        std::setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
    }

private:
    fixtures::TempDir dir_;
};

TEST(NumberLocale, ProbingAndTasksReadAPointUnderACommaDesktopLocale) {
    fixtures::LoadFFmpeg();
    const fs::path source = fixtures::Media("ntsc_rate.mp4",
                                            "-f lavfi -i testsrc=size=160x120:rate=30000/1001:duration=1.5 "
                                            "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1.5 "
                                            "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest");
    CommaLocale locale;
    ASSERT_TRUE(locale.Enter()) << "a de_DE locale could not be made with localedef";
    KeepCNumericLocale(); // what the program does right after Qt set the locale

    TFFDecoder decoder;
    TProbedFile probed;
    std::string error;
    ASSERT_TRUE(ProbeFile(decoder, source.string(), probed, error)) << error;
    EXPECT_NEAR(probed.Duration / 1e6, 1.5, 0.05);
    EXPECT_EQ(ParseDescription(probed.Description).DurationLabel.substr(0, 9), "00:00:01.");

    int32_t jobId = 1;
    TTree job = NewJobRecord(probed, jobId);
    job.ProfileName = "MP4";
    job.OutputExt = ".mp4";
    job.VideoEncoder = "mpeg4";
    job.AudioEncoder = "aac";
    job.Width = 160;
    job.Height = 120;
    job.VideoBitrate = 400000;
    job.AudioBitrate = 64000;
    job.SampleRate = 44100;
    job.Channels = 2;
    std::string texts[PanelBoxCount];
    texts[pbVideoFrameRate] = "29.97";
    ReadPanelIntoJob(job, pbVideoFrameRate, texts);
    EXPECT_DOUBLE_EQ(job.FrameRate, 29.97);

    fixtures::TempDir out;
    TFFEncoder encoder;
    encoder.TriggerEventInMainThread = false;
    TTaskBuilder builder(encoder);
    builder.UserFolder = out.path().string();
    builder.OutputFolder = out.path().string();
    builder.CurrentJob = &job;
    ASSERT_EQ(builder.AddJobTask(), 0) << builder.LastError();
    const TOutputOptions options = encoder.GetOutputOptions(0, 0);
    EXPECT_EQ(options.FrameRate, "29.97");
    TTerminateInfo ended;
    encoder.OnTerminate = [&](TCustomEncoder*, const TTerminateInfo& info) {
        if (info.TaskIndex == 0) ended = info;
    };
    encoder.StartTask(0);
    EXPECT_TRUE(ended.Finished) << ended.ExceptionMsg;
    // The output runs at 29.97 pictures a second, not 29.
    const std::string rate = fixtures::Probe(options.FileName, "stream=r_frame_rate", "v:0");
    const size_t slash = rate.find('/');
    ASSERT_NE(slash, std::string::npos) << rate;
    EXPECT_NEAR(std::stod(rate.substr(0, slash)) / std::stod(rate.substr(slash + 1)), 29.97, 0.001) << rate;
    EXPECT_NEAR(fixtures::ProbeDuration(options.FileName), 1.5, 0.1);
}

} // namespace
