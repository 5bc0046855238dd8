// movaro-cli convert --target-size: a size that is not one is a usage error,
// a size too small for the file is refused with the smallest one, a dry run
// shows both passes, and a real convert lands within the goal.
#include "tests/common/fixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

class CliTargetTest : public ::testing::Test {
protected:
    void SetUp() override { fixtures::InstallCli(dir.path()); }
    fixtures::CliResult Cli(const std::string& arguments) { return fixtures::RunCli(dir.path(), arguments); }
    std::string Q(const fs::path& path) { return fixtures::Quote(path.string()); }
    fixtures::TempDir dir;
};

TEST_F(CliTargetTest, RefusesWhatIsNotASizeAndWhatIsTooSmall) {
    const fs::path clip = fixtures::Mp4H264Aac(); // 2 s
    fixtures::CliResult result = Cli("convert --target-size 25 " + Q(clip));
    EXPECT_EQ(result.status, 2);
    EXPECT_THAT(result.err, HasSubstr("--target-size: '25' is not a size like 25M or 25 MB"));
    result = Cli("convert --merge --target-size 5M " + Q(clip) + " " + Q(clip));
    EXPECT_EQ(result.status, 2);
    result = Cli("convert -o " + Q(dir / "out") + " --target-size 20K " + Q(clip));
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.err, HasSubstr("The target size is too small for this file: the smallest possible size is "));
    EXPECT_TRUE(!fs::exists(dir / "out") || fs::is_empty(dir / "out"));
}

TEST_F(CliTargetTest, DryRunShowsBothPasses) {
    const fs::path clip = fixtures::Mp4H264Aac();
    const fixtures::CliResult result =
        Cli("convert --dry-run -p 1 -o " + Q(dir / "out") + " --target-size 1M " + Q(clip));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_THAT(result.out, HasSubstr("task=1"));
    EXPECT_THAT(result.out, HasSubstr("task=2"));
    EXPECT_THAT(result.out, HasSubstr("pass=1"));
    EXPECT_THAT(result.out, HasSubstr("pass=2"));
    // The second pass writes the output; the first a throw-away file named after it.
    EXPECT_THAT(result.out, HasSubstr("/" + clip.stem().string() + "_(new).mp4\n"));
    EXPECT_THAT(result.out, HasSubstr("/Merge/" + clip.stem().string() + "_(new) (pass 1).mp4\n"));
}

// As a user would: a 6 s busy clip into 1 MB with the H.264 profile.
TEST_F(CliTargetTest, ConvertLandsWithinTheGoal) {
    const fs::path clip = fixtures::Media("cli_target_noise.mp4",
                                          "-f lavfi -i testsrc2=size=320x240:rate=25,noise=alls=40:allf=t+u -f lavfi "
                                          "-i sine=sample_rate=44100 -t 6 -c:v libx264 -preset ultrafast -crf 18 "
                                          "-c:a aac -shortest");
    const fixtures::CliResult result = Cli("convert -p 1 -o " + Q(dir / "out") + " --target-size 1M " + Q(clip));
    ASSERT_EQ(result.status, 0) << result.err;
    const fs::path output = dir / "out" / (clip.stem().string() + "_(new).mp4");
    ASSERT_TRUE(fs::exists(output)) << result.out;
    const auto size = static_cast<int64_t>(fs::file_size(output));
    EXPECT_LE(size, 1000000);
    EXPECT_GE(size, 970000);
    // The passes' statistics and throw-away output are gone.
    size_t left = 0;
    if (fs::exists(dir / "Merge"))
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir / "Merge")) ++left;
    EXPECT_EQ(left, 0u);
}

} // namespace
