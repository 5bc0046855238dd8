// movaro-cli with effects, run as a process in a fresh folder: usage errors,
// the dry run's hook flag, and conversions whose output is decoded and
// looked at (with and without the old-film overlay beside the program).
#include "tests/common/fixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

using TResult = fixtures::CliResult;
using fixtures::ReadFile;

class EffectCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures::InstallCli(dir.path());
        fs::create_directory(dir / "out");
        source = fixtures::Media("grey.mp4",
                                 "-f lavfi -i color=c=0xB4B4B4:size=320x240:rate=25:duration=1 "
                                 "-c:v libx264 -preset ultrafast -pix_fmt yuv420p");
    }
    void installOverlay() {
        fs::create_directory(dir / "data");
        fs::copy_file(fixtures::BinDir() / "data" / "oldfilm.dat", dir / "data" / "oldfilm.dat");
    }

    TResult Cli(const std::string& arguments) { return fixtures::RunCli(dir.path(), arguments); }
    std::string Q(const fs::path& path) { return fixtures::Quote(path.string()); }

    // Mean luma of a rectangle of the middle picture of a 320 x 240 output.
    double meanLuma(const std::string& file, int left, int top, int right, int bottom) {
        const fs::path raw = dir / "frame.gray";
        EXPECT_EQ(fixtures::Run("ffmpeg -y -hide_banner -loglevel error -ss 0.5 -i " + fixtures::Quote(file) +
                                " -frames:v 1 -f rawvideo -pix_fmt gray " + Q(raw)),
                  0);
        const std::string pixels = ReadFile(raw);
        EXPECT_EQ(pixels.size(), 320u * 240u);
        double sum = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) sum += static_cast<uint8_t>(pixels[static_cast<size_t>(y) * 320 + x]);
        return sum / ((right - left) * (bottom - top));
    }

    fixtures::TempDir dir;
    fs::path source;
};

TEST_F(EffectCliTest, UsageErrors) {
    const std::string file = Q(source);
    const char* cases[] = {
        "--effect sparkle=3",
        "--effect blur=11",
        "--effect brightness",
        "--effect brightness=-256",
        "--effect noise=x",
        "--effect-rect 0,0,10,10",
        "--effect red=1 --effect-rect 10,0,5,5",
    };
    for (const char* arguments : cases) {
        const TResult result = Cli(std::string("convert --dry-run ") + arguments + " " + file);
        EXPECT_EQ(result.status, 2) << arguments << "\n" << result.err;
    }
    EXPECT_EQ(Cli("convert --merge --effect blur=1 " + file + " " + file).status, 2);
    // A rectangle outside the picture fails that file.
    const TResult outside = Cli("convert --dry-run --effect blur=1 --effect-rect 0,0,400,10 " + file);
    EXPECT_EQ(outside.status, 1);
    EXPECT_THAT(outside.err, HasSubstr("outside the 320x240 picture"));
}

// Effect names in any letter case set the job, whose task gets the hook.
TEST_F(EffectCliTest, DryRunShowsTheHook) {
    const TResult with = Cli("convert --dry-run -p 'MP4 Video - MPEG-4' --effect BRIGHTNESS=-20 --effect Old" +
                             std::string("Film=3 ") + Q(source));
    ASSERT_EQ(with.status, 0) << with.err;
    EXPECT_THAT(with.out, HasSubstr("output.VideoOutputHook=1"));
    const TResult without = Cli("convert --dry-run -p 'MP4 Video - MPEG-4' " + Q(source));
    ASSERT_EQ(without.status, 0) << without.err;
    EXPECT_THAT(without.out, Not(HasSubstr("VideoOutputHook")));
}

// Brightness -255 in the top-left quarter only; the rest keeps its grey.
// Old Film needs its overlay beside the program: without it the job fails
// with the installation message, with it the region turns darker.
TEST_F(EffectCliTest, ConvertsWithEffectsInARegion) {
    const std::string common = "convert -o " + Q(dir / "out") + " -p 'MP4 Video - MPEG-4' --size 320x240 ";
    TResult result = Cli(common + "--effect brightness=-255 --effect-rect 0,0,160,120 " + Q(source));
    ASSERT_EQ(result.status, 0) << result.err;
    std::string output = result.out.substr(0, result.out.find('\n'));
    EXPECT_LT(meanLuma(output, 4, 4, 156, 116), 24);
    EXPECT_NEAR(meanLuma(output, 164, 4, 316, 116), 180, 6);
    EXPECT_NEAR(meanLuma(output, 4, 124, 316, 236), 180, 6);

    result = Cli(common + "--effect oldfilm=12 --effect-rect 0,0,160,120 " + Q(source));
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.err, HasSubstr("Can not find required files, please reinstall!"));

    installOverlay();
    result = Cli(common + "--effect oldfilm=12 --effect-rect 0,0,160,120 " + Q(source));
    ASSERT_EQ(result.status, 0) << result.err;
    output = result.out.substr(0, result.out.find('\n'));
    EXPECT_LT(meanLuma(output, 4, 4, 156, 116), 165);
    EXPECT_NEAR(meanLuma(output, 164, 4, 316, 116), 180, 6);
}

} // namespace
