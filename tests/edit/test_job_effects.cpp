// A job's effects on frames (the region, the whole frame, a region past a
// smaller frame, 32-bit frames), the job-record side, and conversions whose
// output is decoded and looked at.
#include "batch/conversion_run.h"
#include "effects/job_effects.h"
#include "profiles/job_probe.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>

namespace fs = std::filesystem;

namespace {

// Only the w * bits / 8 bytes of pixels in a row are set. With 32 bits the fourth byte gets the
// value too, which ThirtyTwoBitFramesKeepTheirFourthByte counts on.
TBitmap grey(int w, int h, int bits, uint8_t value) {
    TBitmap bitmap(w, h, bits);
    for (int y = 0; y < h; ++y) std::fill(bitmap.ScanLine(y), bitmap.ScanLine(y) + w * bits / 8, value);
    return bitmap;
}

// A brightness of -255 takes every colour byte to 0, so a treated pixel can be told from a grey
// one by a single byte. Right and bottom are exclusive.
TEffectSettings blackout(int left, int top, int right, int bottom) {
    TEffectSettings settings;
    settings.Levels.Brightness = -255;
    settings.WholeFrame = false;
    settings.Left = left, settings.Top = top, settings.Right = right, settings.Bottom = bottom;
    return settings;
}

// Counts the pixels of the frame whose first byte is 0, inside and outside a rectangle.
std::pair<int, int> blackPixels(const TBitmap& frame, int left, int top, int right, int bottom, int bpp) {
    int inside = 0, outside = 0;
    for (int y = 0; y < frame.Height(); ++y)
        for (int x = 0; x < frame.Width(); ++x) {
            // bpp is in bytes (3 or 4), unlike the bits that grey() takes. Pixel 7 of a 24-bit row
            // starts at byte 21.
            if (frame.ScanLine(y)[x * bpp] != 0) continue;
            (x >= left && x < right && y >= top && y < bottom ? inside : outside)++;
        }
    return {inside, outside};
}

TEST(JobEffects, OnlyTheRegionChanges) {
    TBitmap frame = grey(40, 30, 24, 180);
    TFrameEffects effects(blackout(10, 5, 30, 20));
    effects.Apply(frame);
    // 30 - 10 columns by 20 - 5 rows gives 300 black pixels, and none may lie outside.
    EXPECT_EQ(blackPixels(frame, 10, 5, 30, 20, 3), std::make_pair(20 * 15, 0));
}

// A large region runs in bands on several threads: the same as one pass.
TEST(JobEffects, BandsOfALargeRegionGiveTheSamePicture) {
    TBitmap frame(800, 600, 24);
    // 2400 is 800 pixels of 3 bytes. The values vary along and between rows, so a band that is
    // skipped or shifted shows up in the comparison.
    for (int y = 0; y < 600; ++y)
        for (int i = 0; i < 2400; ++i) frame.ScanLine(y)[i] = static_cast<uint8_t>((i * 31 + y * 17) ^ (i >> 4));
    TBitmap expected(800, 600, 24);
    // The copy has to be taken before Apply, so that both pictures start from the same pixels.
    expected.Assign(frame);
    TEffectSettings settings;
    settings.WholeFrame = false;
    // The region has 593 rows, a prime number, so no split into several bands comes out even.
    settings.Left = 10, settings.Top = 5, settings.Right = 790, settings.Bottom = 598;
    settings.Levels.Brightness = 25, settings.Levels.Contrast = 40, settings.Levels.Saturation = -70;
    settings.Levels.Red = 9;
    TFrameEffects effects(settings);
    effects.Apply(frame);
    TFastDIB region;
    // Attach takes a width and a height, not right and bottom: 790 - 10 = 780 and 598 - 5 = 593.
    // Changes to the region land in expected itself.
    region.Attach(expected, 10, 5, 780, 593);
    // A name before :: is looked up among namespaces and types only, so the local variable effects
    // does not hide the namespace.
    effects::ApplyLevels(region, settings.Levels, 0);
    // Whole rows are compared, so a change outside the region fails as well.
    for (int y = 0; y < 600; ++y)
        ASSERT_TRUE(std::equal(frame.ScanLine(y), frame.ScanLine(y) + 2400, expected.ScanLine(y))) << "row " << y;
}

TEST(JobEffects, WholeFrameTakesEachFramesSize) {
    TEffectSettings settings = blackout(0, 0, 0, 0);
    settings.WholeFrame = true;
    TFrameEffects effects(settings);
    TBitmap frame = grey(40, 30, 24, 180);
    effects.Apply(frame);
    EXPECT_EQ(blackPixels(frame, 0, 0, 40, 30, 3).first, 40 * 30);
    // Apply writes the frame's size into the settings, replacing the zeros given above.
    EXPECT_EQ(effects.Settings().Right, 40);
    EXPECT_EQ(effects.Settings().Bottom, 30);
}

// A region in source pixels on a smaller output frame: only the part inside
// the frame, at the same place.
TEST(JobEffects, RegionPastASmallerFrameIsCut) {
    TBitmap frame = grey(40, 30, 24, 180);
    // 30..100 is cut to 30..40 and 20..90 to 20..30, which leaves 10 x 10 pixels.
    TFrameEffects effects(blackout(30, 20, 100, 90));
    effects.Apply(frame);
    EXPECT_EQ(blackPixels(frame, 30, 20, 40, 30, 3), std::make_pair(10 * 10, 0));
    // This region starts beyond both edges, so nothing is left after the cut. The frame is
    // refilled first because the previous Apply blackened part of it.
    TFrameEffects outside(blackout(50, 40, 60, 50));
    frame = grey(40, 30, 24, 180);
    outside.Apply(frame);
    EXPECT_EQ(blackPixels(frame, 0, 0, 40, 30, 3), std::make_pair(0, 0));
}

TEST(JobEffects, ThirtyTwoBitFramesKeepTheirFourthByte) {
    TBitmap frame = grey(20, 10, 32, 180);
    TFrameEffects effects(blackout(0, 0, 10, 10));
    effects.Apply(frame);
    EXPECT_EQ(blackPixels(frame, 0, 0, 10, 10, 4), std::make_pair(100, 0));
    // The fourth byte must still be the 180 from grey(), inside the region as well as outside.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(frame.ScanLine(y)[x * 4 + 3], 180);
}

TEST(JobEffects, LevelsByNameAndDescriptionLines) {
    ASSERT_NE(FindEffectLevel("oldfilm"), nullptr);
    // The lookup ignores case but not spaces: the stored name is "OldFilm", while the description
    // line reads "Old Film".
    EXPECT_STREQ(FindEffectLevel("OLDFILM")->Name, "OldFilm");
    EXPECT_EQ(FindEffectLevel("Old Film"), nullptr);
    EXPECT_EQ(FindEffectLevel("mosaic")->Maximum, 30);
    EXPECT_EQ(FindEffectLevel("Red")->Minimum, -255);

    TTree job;
    job.Blue = 5, job.Brightness = -3, job.OldFilm = 12, job.Mosaic = 4;
    // The lines follow a fixed order, not the order of assignment above, and levels at 0 get no
    // line.
    EXPECT_EQ(EffectDescriptionLines(EffectLevelsOf(job)),
              (std::vector<std::string>{"Brightness = -3", "Mosaic = 4", "Old Film = 12", "Blue = 5"}));
    EXPECT_TRUE(EffectDescriptionLines(TEffectLevels{}).empty());
    TTree copy;
    StoreEffectLevels(copy, EffectLevelsOf(job));
    EXPECT_EQ(EffectLevelsOf(copy), EffectLevelsOf(job));
}

TEST(JobEffects, OldFilmNeedsItsOverlay) {
    fixtures::LoadFFmpeg();
    TEffectSettings settings;
    settings.Levels.OldFilm = 12;
    settings.Right = 320;
    TFrameEffects effects(settings);
    std::string error;
    // A failed attempt must leave the object usable, since the same one is prepared again with the
    // real file.
    EXPECT_FALSE(effects.PrepareOldFilm("/nonexistent/oldfilm.dat", error));
    EXPECT_FALSE(error.empty());
    ASSERT_TRUE(effects.PrepareOldFilm((fixtures::BinDir() / "data" / "oldfilm.dat").string(), error)) << error;
    EXPECT_EQ(effects.OldFilm().LineCount(), 3);
}

// ----- conversions -----

class EffectConversionTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures::LoadFFmpeg();
        ASSERT_EQ(table.LoadCatalog(fixtures::BinDir() / "format.dat"), csLoaded);
        run.OutputFolder = dir.path().string();
        run.UserFolder = dir.path().string();
        run.OldFilmFile = (fixtures::BinDir() / "data" / "oldfilm.dat").string();
        run.OnTaskEnded = [this](const TTaskResult& result) { results.push_back(result); };
        run.OnFinished = [this](bool) {
            // Setting the flag under the mutex keeps convert() from missing the notification
            // between testing the flag and going to sleep.
            std::lock_guard lock(mutex);
            finished = true;
            changed.notify_all();
        };
    }
    // A flat grey source: whatever the effects darken stands out.
    TJobNode* addJob() {
        const fs::path source = fixtures::Media("grey.mp4",
                                                "-f lavfi -i color=c=0xB4B4B4:size=320x240:rate=25:duration=1 "
                                                "-c:v libx264 -preset ultrafast -pix_fmt yuv420p");
        TFFDecoder decoder;
        TProbedFile probed;
        std::string error;
        // The ASSERT macros return without a value, so helpers that return something use EXPECT.
        EXPECT_TRUE(ProbeFile(decoder, source.string(), probed, error)) << error;
        TTree job = NewJobRecord(probed, session.TakeJobId());
        EXPECT_TRUE(ApplyProfile(job, table, 1)); // MP4, 640 x 480
        job.HasEffects = true;
        // The tests go on editing the returned node's Data. That has to happen before convert(),
        // which builds the tasks from the session's jobs.
        return jobs.Append(job);
    }
    // Works once per fixture, because finished is never reset; gtest makes a new fixture for each
    // test. The time limit turns a stuck conversion into a failure.
    void convert() {
        ASSERT_EQ(run.BuildTasks(), TConversionRun::brReady) << run.LastError();
        run.Start();
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(300), [this] { return finished; }));
        ASSERT_EQ(results.size(), 1u);
        ASSERT_TRUE(results[0].Finished) << results[0].Error;
    }
    // Mean luma of a rectangle of the output's middle picture (ffmpeg decodes it).
    double meanLuma(const fs::path& file, int left, int top, int right, int bottom) {
        // Each call overwrites this one file.
        const fs::path raw = dir / "frame.gray";
        // Half a second in is the middle of the one-second clip. The gray format has one byte per
        // pixel, hence 640 * 480 bytes.
        EXPECT_EQ(fixtures::Run("ffmpeg -y -hide_banner -loglevel error -ss 0.5 -i " + fixtures::Quote(file.string()) +
                                " -frames:v 1 -f rawvideo -pix_fmt gray " + fixtures::Quote(raw.string())),
                  0);
        std::ifstream in(raw, std::ios::binary);
        const std::string pixels((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(pixels.size(), 640u * 480u);
        double sum = 0;
        // char may be signed, in which case a luma of 180 would be summed as -76 without the cast.
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) sum += static_cast<uint8_t>(pixels[static_cast<size_t>(y) * 640 + x]);
        return sum / ((right - left) * (bottom - top));
    }

    fixtures::TempDir dir;
    TProfileTable table;
    TFFEncoder encoder;
    TJobSession session{1};
    TJobList& jobs = session.Jobs();
    // Built from encoder and session, so it must stay declared after them: members are constructed
    // in this order and destroyed in reverse.
    TConversionRun run{encoder, session};
    std::vector<TTaskResult> results;
    std::mutex mutex;
    std::condition_variable changed;
    bool finished = false;
};

// The region is in source pixels (the source is 320 x 240) and lands at the
// same place of the 640 x 480 output picture: only that rectangle darkens.
TEST_F(EffectConversionTest, OnlyTheRegionOfTheOutputChanges) {
    TJobNode* job = addJob();
    job->Data.Brightness = -255;
    job->Data.EffectWholeFrame = false;
    job->Data.EffectLeft = 0, job->Data.EffectTop = 0, job->Data.EffectRight = 160, job->Data.EffectBottom = 120;
    convert();
    const fs::path output = results[0].OutputFile;
    // The rectangles stay 4 pixels clear of the region's edges at 160 and 120, where lossy coding
    // mixes dark and grey.
    EXPECT_LT(meanLuma(output, 4, 4, 156, 116), 24);         // black (luma 16)
    EXPECT_NEAR(meanLuma(output, 164, 4, 636, 116), 180, 6); // the rest keeps its grey
    EXPECT_NEAR(meanLuma(output, 4, 124, 636, 476), 180, 6);
}

// Old Film over the whole output frame, with the task's own overlay: darker
// than the source, and warm.
TEST_F(EffectConversionTest, OldFilmOverTheWholeFrame) {
    TJobNode* job = addJob();
    job->Data.OldFilm = 6;
    job->Data.EffectWholeFrame = true;
    convert();
    const fs::path output = results[0].OutputFile;
    const double luma = meanLuma(output, 0, 0, 640, 480);
    // The source grey is 180, so the upper bound proves that the effect darkened it, and the lower
    // one that the picture was not simply blacked out.
    EXPECT_LT(luma, 170);
    EXPECT_GT(luma, 100);
}

} // namespace
