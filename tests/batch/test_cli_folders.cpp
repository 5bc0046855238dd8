// movaro-cli on folders of files: a folder argument (with -r its
// sub-folders too), the naming pattern of --name and Setup.ini, the kept
// folder structure, and samples (--sample), run as a user runs it.
#include "tests/common/fixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

// Runs the installed movaro-cli on a small folder tree and compares the paths it prints with exact
// lists. SetUp builds a new temporary folder for each test, holding the CLI and the tree, so a
// Setup.ini written by one test cannot affect another. A test passes arguments through Cli,
// asserts the exit status first, then hands the result to Outputs or probes the file made.
class CliFoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures::InstallCli(dir.path());
        fs::create_directories(dir / "in" / "sub");
        fs::copy_file(fixtures::Mp4H264Aac(), dir / "in" / "a.mp4");
        // The same clip under another extension, so that a name built from {ext} shows which
        // source it came from.
        fs::copy_file(fixtures::Mp4H264Aac(), dir / "in" / "sub" / "b.m4v");
        std::ofstream(dir / "in" / "notes.txt") << "not media";
        // The link points back to its own grandparent, so a recursive walk that followed it would
        // meet a.mp4 and b.m4v again.
        fs::create_directory_symlink(dir / "in", dir / "in" / "sub" / "loop");
    }
    fixtures::CliResult Cli(const std::string& arguments) { return fixtures::RunCli(dir.path(), arguments); }
    std::string Q(const fs::path& path) { return fixtures::Quote(path.string()); }
    // The outputs printed, relative to `folder`, sorted.
    std::vector<std::string> Outputs(const fixtures::CliResult& result, const fs::path& folder) {
        std::vector<std::string> outputs;
        for (const std::string& line : result.lines()) outputs.push_back(fs::path(line).lexically_relative(folder));
        // Sorting keeps the comparisons independent of the order in which the jobs finish.
        std::sort(outputs.begin(), outputs.end());
        return outputs;
    }
    // The spaces at both ends let this be joined straight between other arguments.
    const std::string Profile = " -p 'MP4 Video - MPEG-4' --size 160x120 ";
    fixtures::TempDir dir;
};

TEST_F(CliFoldersTest, FolderArgumentsPatternsAndTheFolderStructure) {
    // The folder's own files; -r brings the sub-folders' and the link loop ends.
    fixtures::CliResult plain = Cli("convert -o " + Q(dir / "o1") + Profile + Q(dir / "in"));
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(Outputs(plain, dir / "o1"), (std::vector<std::string>{"a_(new).mp4"}));

    fixtures::CliResult named =
        Cli("convert -r --name '{n}/{name}-{width}.{ext}' -o " + Q(dir / "o2") + Profile + Q(dir / "in"));
    ASSERT_EQ(named.status, 0) << named.err;
    // {ext} is the source's extension and the output's own is added after it: b.m4v, second in the
    // run, becomes 2/b-160.m4v.mp4.
    EXPECT_EQ(Outputs(named, dir / "o2"), (std::vector<std::string>{"1/a-160.mp4.mp4", "2/b-160.m4v.mp4"}));
    EXPECT_EQ(fixtures::Probe(dir / "o2" / "2" / "b-160.m4v.mp4", "stream=width", "v:0"), "160");

    // Setup.ini's choices: the structure kept, sub-folders taken; a second
    // run into the same folder gets the next free names.
    std::ofstream(dir / "Setup.ini") << "[Setup]\nRecursive=1\nKeepStructure=1\n";
    for (const char* next : {"_(new)", "_(new_1)"}) {
        // No -r here, so sub/b can only come from Setup.ini.
        fixtures::CliResult kept = Cli("convert -o " + Q(dir / "o3") + Profile + Q(dir / "in"));
        ASSERT_EQ(kept.status, 0) << kept.err;
        EXPECT_EQ(Outputs(kept, dir / "o3"),
                  (std::vector<std::string>{std::string("a") + next + ".mp4", std::string("sub/b") + next + ".mp4"}));
    }
}

TEST_F(CliFoldersTest, SamplesAndUsageErrors) {
    const fs::path clip = dir / "in" / "a.mp4";
    fixtures::CliResult sample =
        Cli("convert --sample 1 --fps 25 --clip 0:0:0.5-0:0:2 -o " + Q(dir / "o") + Profile + Q(clip));
    ASSERT_EQ(sample.status, 0) << sample.err;
    ASSERT_EQ(sample.lines().size(), 1u) << sample.out;
    const fs::path made = sample.lines()[0];
    EXPECT_EQ(made, dir / "o" / "a_(sample).mp4");
    // The clip range is 1.5 s long (0.5 to 2), so 1 s shows that --sample shortened it.
    EXPECT_NEAR(fixtures::ProbeDuration(made), 1.0, 0.1);
    // ffprobe fills nb_read_frames only with -count_frames; 1 s at 25 fps gives 25.
    EXPECT_EQ(fixtures::Probe(made, "stream=nb_read_frames", "v:0 -count_frames"), "25");

    for (const std::string& arguments :
         std::vector<std::string>{"--name ../{name}", "--name /tmp/{name}", "--name '{title}'", "--name 'x/'",
                                  "--sample 0", "--sample x", "--merge --sample 1 " + Q(clip)}) {
        // The clip is appended to each case, so the --merge one gets two inputs.
        fixtures::CliResult refused = Cli("convert " + arguments + " " + Q(clip));
        EXPECT_EQ(refused.status, 2) << arguments << ": " << refused.err;
        EXPECT_THAT(refused.err, HasSubstr("movaro-cli: ")) << arguments;
    }
    EXPECT_FALSE(fs::exists(dir / "Output" / "a_(new).mp4"));
    fs::create_directories(dir / "holder" / "inner");
    fs::copy_file(clip, dir / "holder" / "inner" / "c.mp4");
    // holder has no file of its own, only inner/c.mp4, so without -r there is nothing to convert:
    // status 1, not the 2 of a usage error.
    fixtures::CliResult empty = Cli("convert -o " + Q(dir / "o") + Profile + Q(dir / "holder"));
    EXPECT_EQ(empty.status, 1) << empty.err;
    EXPECT_THAT(empty.err, HasSubstr("-r takes its sub-folders too"));
}

} // namespace
