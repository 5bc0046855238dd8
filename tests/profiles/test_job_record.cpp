/*
 * Checks the life of a job: a probed file becomes a job record, a profile fills in its output
 * settings, and the panel's texts are read back into it. Other tests cover which paths a folder
 * scan and a probe accept, and how the job list renumbers its rows when nodes are removed. The
 * probing tests run on other threads, so that a blocked open can be detected and released.
 */
#include "profiles/job_record.h"

#include "profiles/job_probe.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <fstream>
#include <future>

namespace {

TProfileTable tableWith(std::vector<TFormat> formats) {
    TProfileTable t;
    for (auto& f : formats) t.Append(std::move(f));
    return t;
}

TFormat videoProfile(int width, int height) {
    TFormat f;
    f.Name = "MP4 Video";
    f.Extension = ".mp4";
    f.Width = width;
    f.Height = height;
    f.Video_Bitrate = 1000000;
    f.Audio_Bitrate = 128000;
    f.Frame_Rate = 25;
    f.Sample_Rate = 44100;
    f.Channels = 2;
    // The panel selects by matching these items, so a job value missing from its list, such as
    // 1500 kbps, leaves that box without a selection.
    f.SizeList = "320*240,640*480,Keep Original";
    f.VideoBitrateList = "1000 kbps,2000 kbps";
    f.FrameRateList = "25 fps,29.97 fps";
    f.AudioBitrateList = "128 kbps,22.05 kbps";
    f.SampleRateList = "44100 Hz,48000 Hz";
    f.ChannelList = "1 Channel Mono,2 Channels Stereo,6 Channels";
    return f;
}

TTree probedJob(bool video, int32_t& counter) {
    TProbedFile f;
    f.Path = "/media/a.avi";
    f.Description = "Duration: 01:30:00.000, start\r\nFile Size: 12.34 mb\r\n";
    // Microseconds: 5400 seconds, the 01:30:00 of the description above.
    f.Duration = 5400LL * 1000000;
    f.HasAudio = true;
    f.HasVideo = video;
    f.Width = video ? 720 : 0;
    f.Height = video ? 576 : 0;
    // The job takes the counter's value from before the increment, and the caller's counter moves
    // on: with 7 passed in, the job is 7 and the counter 8.
    return NewJobRecord(f, counter++);
}

TEST(JobRecord, NewJobAndProfileRules) {
    int32_t counter = 7;
    TTree audio = probedJob(false, counter);
    EXPECT_EQ(audio.JobId, 7);
    EXPECT_EQ(counter, 8);
    EXPECT_EQ(audio.Caption, "a.avi");
    EXPECT_EQ(audio.DurationText, "01:30:00");
    EXPECT_EQ(audio.SizeText, "12.34 MB");
    EXPECT_EQ(audio.Volume, -1);
    TProfileTable table = tableWith({videoProfile(640, 480), videoProfile(-1, -1)});
    // A file without video keeps no profile under a video profile.
    EXPECT_FALSE(ApplyProfile(audio, table, 0));
    EXPECT_EQ(audio.ProfileName, "---");
    EXPECT_EQ(audio.ProfileIndex, -1);
    EXPECT_EQ(audio.State, "---");

    TTree video = probedJob(true, counter);
    ASSERT_TRUE(ApplyProfile(video, table, 1));
    // The profile's -1 by -1 means the source size, so the probed 720 by 576 is used.
    EXPECT_EQ(video.Width, 720);
    EXPECT_EQ(video.Height, 576);
    // The two bitrates times the length: (1000000 + 128000) * 5400 / 8 = 761400000 bytes, shown in
    // units of a million.
    EXPECT_EQ(video.EstimatedSize, "761.40 MB");
    EXPECT_EQ(video.State, "Ready");
    EXPECT_FALSE(ApplyProfile(video, table, 5)); // no such profile
}

TEST(JobRecord, PanelParsingTable) {
    int32_t counter = 0;
    TTree job = probedJob(true, counter);
    TProfileTable table = tableWith({videoProfile(640, 480)});
    ASSERT_TRUE(ApplyProfile(job, table, 0));
    job.VideoBitrate = 1500000;
    TPanelContent c = ShowJobContent(job, table[0]);
    EXPECT_EQ(c.Boxes[pbVideoSize].Text(), "640*480");
    // The list offers 1000 and 2000 kbps, so nothing is selected. The read further down must then
    // leave the job's 1500000 alone instead of clearing it.
    EXPECT_EQ(c.Boxes[pbVideoQuality].Selected, -1); // no 1500 kbps item
    EXPECT_EQ(c.Boxes[pbChannels].Text(), "2 Channels Stereo");
    EXPECT_EQ(c.Boxes[pbVideoEncoder].Text(), "Default");

    std::string texts[PanelBoxCount];
    for (int b = 0; b < PanelBoxCount; ++b) texts[b] = c.Boxes[b].Text();
    texts[pbAspectRatio] = "16:9";
    texts[pbAudioVolume] = "Keep original volume";
    ReadPanelIntoJob(job, pbAspectRatio, texts);
    EXPECT_EQ(job.VideoBitrate, 1500000);
    EXPECT_EQ(job.Aspect, "16:9");
    EXPECT_EQ(job.Volume, -1);

    struct Case {
        TPanelBox box;
        std::string text;
        double frameRate;
        int channels;
        int64_t sampleRate;
    };
    // The rows build on each other, because job and texts are not reset between them: each row
    // lists all three values expected after it. Text that cannot be read, "fast" or an empty
    // string, keeps the value from the row before.
    for (const Case& k :
         {Case{pbVideoFrameRate, "29.97 fps", 29.97, 2, 44100}, Case{pbVideoFrameRate, "25 fps", 25, 2, 44100},
          Case{pbChannels, "6 Channels", 25, 6, 44100}, Case{pbAudioSampleRate, "48000 Hz", 25, 6, 48000},
          Case{pbVideoFrameRate, "fast", 25, 6, 48000}, Case{pbAudioSampleRate, "", 25, 6, 48000}}) {
        texts[k.box] = k.text;
        ReadPanelIntoJob(job, k.box, texts);
        EXPECT_DOUBLE_EQ(job.FrameRate, k.frameRate) << k.text;
        EXPECT_EQ(job.Channels, k.channels) << k.text;
        EXPECT_EQ(job.SampleRate, k.sampleRate) << k.text;
    }
    texts[pbVideoSize] = "Keep Original";
    ReadPanelIntoJob(job, pbVideoSize, texts);
    // The size returns to that of the probed file, although the profile had set 640 by 480.
    EXPECT_EQ(job.Width, 720);
    texts[pbVideoSize] = "320*x";
    ReadPanelIntoJob(job, pbVideoSize, texts);
    EXPECT_EQ(job.Width, 320);
    // The two halves are read separately: 320 is taken, and the unreadable height keeps its 576.
    EXPECT_EQ(job.Height, 576);
    texts[pbVideoQuality] = "abc kbps";
    job.VideoBitrate = 1500123;
    ReadPanelIntoJob(job, pbVideoQuality, texts);
    // Without a readable number the job's own rate is used in whole kbps, so 1500123 loses its
    // last 123.
    EXPECT_EQ(job.VideoBitrate, 1500000);
    texts[pbAudioQuality] = "22.05 kbps";
    texts[pbAudioVolume] = "200";
    ReadPanelIntoJob(job, pbAudioQuality, texts);
    EXPECT_EQ(job.AudioBitrate, 22050);
    // The volume changes although the audio quality box was named as the one edited.
    EXPECT_EQ(job.Volume, 200);
}

TEST(JobRecord, FolderScanTakesListedMediaOnly) {
    fixtures::TempDir dir;
    // A folder with a media extension, which must not be taken for a file.
    std::filesystem::create_directories(dir / "sub" / "deep.avi");
    std::ofstream(dir / "notes.txt") << "x";
    std::ofstream(dir / "noext") << "x";
    EXPECT_TRUE(ScanMediaFolder(dir.path()).empty());
    // The extension counts in upper case as well, while the hidden file next to it is left out.
    std::ofstream(dir / "clip.MKV") << "x";
    std::ofstream(dir / ".hidden.avi") << "x";
    auto files = ScanMediaFolder(dir.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename(), "clip.MKV");
}

// A pipe named like media waits for a writer when it is opened: the probe
// must never get there. Should it block all the same, the guard opens the
// pipe's other end after a generous wait, so the suite fails instead of hanging.
class StuckPipeGuard {
public:
    explicit StuckPipeGuard(std::filesystem::path pipe) : pipe_(std::move(pipe)) {}
    template <class T>
    T Wait(std::future<T>& result) {
        if (result.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << "the probe blocked on " << pipe_;
            // Without O_NONBLOCK the guard itself could hang here: opening a pipe for writing
            // waits for a reader, whereas this call fails at once if there is none. Closing
            // straight away lets the blocked reader see the end of the data.
            const int fd = ::open(pipe_.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
        // Waits again, now without a limit, since a future from std::async would wait for its task
        // on destruction anyway.
        return result.get();
    }

private:
    std::filesystem::path pipe_;
};

TEST(JobRecord, PipesAndDevicesAreNeitherListedNorOpened) {
    fixtures::LoadFFmpeg();
    fixtures::TempDir dir;
    const std::filesystem::path pipe = dir / "x.mp4";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::filesystem::copy_file(fixtures::Mp4H264Aac(), dir / "y.mp4");
    std::filesystem::create_symlink(dir / "y.mp4", dir / "z.mp4"); // a link to a file is a file
    std::filesystem::create_symlink(pipe, dir / "w.mp4");
    std::vector<std::string> scanned;
    for (const auto& file : ScanMediaFolder(dir.path())) scanned.push_back(file.filename().string());
    // The link to the pipe is missing because the type of a link's target decides, not the link
    // itself. The comparison also fixes the order of the result.
    EXPECT_EQ(scanned, (std::vector<std::string>{"y.mp4", "z.mp4"}));

    StuckPipeGuard guard(pipe);
    struct Case {
        std::filesystem::path path;
        const char* kind; // empty: probed
    };
    for (const Case& c : {Case{pipe, "a pipe"}, Case{dir / "w.mp4", "a pipe"}, Case{"/dev/zero", "a device"},
                          Case{dir.path(), "a folder"}, Case{dir / "z.mp4", ""}}) {
        // Runs on its own thread so that the guard can time it. Capturing the loop's case by
        // reference works because Wait fetches the result before the next round.
        std::future<std::pair<bool, std::string>> probe = std::async(std::launch::async, [&] {
            TFFDecoder decoder;
            TProbedFile probed;
            std::string error;
            const bool ok = ProbeFile(decoder, c.path.string(), probed, error);
            return std::make_pair(ok, error);
        });
        const auto [ok, error] = guard.Wait(probe);
        if (*c.kind == 0) {
            EXPECT_TRUE(ok) << error;
            continue;
        }
        EXPECT_FALSE(ok) << c.path;
        EXPECT_EQ(error, c.path.string() + ": not a regular file (" + c.kind + "), skipped");
    }

    // Added by name, as a drop or Add Files hands them over: every file is
    // delivered in order and the pipe is reported.
    std::future<std::vector<TProbeResult>> added = std::async(std::launch::async, [&] {
        std::vector<TProbeResult> results;
        TProbePool pool(2);
        std::promise<void> idle;
        pool.OnResults = [&](const std::vector<TProbeResult>& batch) {
            results.insert(results.end(), batch.begin(), batch.end());
        };
        // A promise can be set once, so this counts on the pool becoming idle a single time for
        // the one batch of paths.
        pool.OnIdle = [&] { idle.set_value(); };
        pool.Probe({pipe.string(), (dir / "y.mp4").string(), pipe.string()});
        // The results are returned only after the idle signal, by which time the batches have been
        // delivered.
        idle.get_future().wait();
        return results;
    });
    const std::vector<TProbeResult> results = guard.Wait(added);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_FALSE(results[0].Ok);
    EXPECT_TRUE(results[1].Ok) << results[1].Error;
    EXPECT_EQ(results[1].File.Width, 320);
    EXPECT_FALSE(results[2].Ok);
}

TEST(JobRecord, RemovingNodesKeepsRowsConsistent) {
    TJobList list;
    int32_t counter = 0;
    for (int i = 0; i < 10000; ++i) list.Append(probedJob(true, counter));
    TJobNode* effect = list.Job(5)->AddChild("Effect");
    effect->AddChild("Brightness = 3");
    std::vector<TJobNode*> doomed;
    // The 5000 even rows go, so the old job 5 becomes row 2, after 1 and 3.
    for (int i = 0; i < 10000; i += 2) doomed.push_back(list.Job(i));
    doomed.push_back(effect->Child(0)); // inside a job that stays: goes alone
    list.Remove(doomed);
    ASSERT_EQ(list.Count(), 5000);
    for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(list.Job(i)->Row(), i);
    // The effect node itself stays under its job and has lost only its one child.
    EXPECT_EQ(list.Job(2)->Child(0)->ChildCount(), 0);
    EXPECT_EQ(list.Job(2)->Child(0)->Level(), 1);
    list.Clear();
    EXPECT_EQ(probedJob(true, counter).JobId, 10000); // the counter is never reset
}

} // namespace
