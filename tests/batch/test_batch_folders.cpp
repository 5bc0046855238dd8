// Batches of many files: folders walked with their sub-folders (links kept
// inside the tree, loops ended), outputs that keep the folder structure or
// go beside their sources, and named by a pattern that can never reach out
// of the output folder or overwrite anything.
#include "batch/folder_walk.h"
#include "batch/output_naming.h"
#include "tests/common/run_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

void Touch(const fs::path& file) { std::ofstream(file) << "x"; }

std::vector<std::string> Listed(const std::vector<TFoundFile>& found, const fs::path& root) {
    std::vector<std::string> out;
    for (const TFoundFile& f : found) out.push_back(f.SubFolder + "|" + f.Path.lexically_relative(root).string());
    return out;
}

// A link loop, a link out of the tree, a link to a folder already walked,
// hidden entries and a file type the folder rule lacked before.
TEST(FolderWalk, SubFoldersWithLinksAndLoops) {
    fixtures::TempDir dir;
    const fs::path root = dir / "tree";
    fs::create_directories(root / "sub" / "deep");
    fs::create_directories(root / ".hidden");
    fs::create_directories(dir / "outside");
    Touch(root / "a.mp4");
    Touch(root / "b.webm");
    Touch(root / "notes.txt");
    Touch(root / "sub" / "c.m4v");
    Touch(root / "sub" / "deep" / "d.opus");
    Touch(root / ".hidden" / "e.mp4");
    Touch(dir / "outside" / "f.mp4");
    fs::create_directory_symlink(root, root / "sub" / "deep" / "loop"); // back to the top
    fs::create_directory_symlink(dir / "outside", root / "out");        // out of the tree
    fs::create_directory_symlink(root / "sub", root / "zz_again");      // walked already

    EXPECT_EQ(Listed(WalkMediaFolder(root, false), root), (std::vector<std::string>{"|a.mp4", "|b.webm"}));
    EXPECT_EQ(Listed(WalkMediaFolder(root, true), root),
              (std::vector<std::string>{"|a.mp4", "|b.webm", "sub|sub/c.m4v", "sub/deep|sub/deep/d.opus"}));

    // A linked folder that leads to a part of the tree not walked otherwise is walked under its own name.
    fs::remove(root / "zz_again");
    fs::rename(root / "sub" / "deep", dir / "deep");
    fs::create_directories(root / "real");
    fs::rename(dir / "deep", root / "real" / "deep");
    fs::create_directory_symlink(root / "real" / "deep", root / "sub" / "linked");
    const std::vector<std::string> listed = Listed(WalkMediaFolder(root, true), root);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "real/deep|real/deep/d.opus") +
                  std::count(listed.begin(), listed.end(), "sub/linked|sub/linked/d.opus"),
              1)
        << "a folder is walked once";
}

TEST(OutputNaming, PatternsThatTryToEscapeAreRefused) {
    for (const char* pattern : {"", "../{name}", "{name}/../../x", "/tmp/{name}", "a/..", "{nam}", "{name", "out/"})
        EXPECT_FALSE(naming::PatternProblem(pattern).empty()) << "'" << pattern << "'";
    for (const char* pattern : {"{name}_(new)", "{profile}/{name}", "a/b/{n}-{name}.{ext}", "{date} {width}x{height}"})
        EXPECT_EQ(naming::PatternProblem(pattern), "") << pattern;

    // Fields never bring a "/" or ".." in: whatever they hold, the name stays a relative one below the folder.
    naming::TNameFields fields;
    fields.Name = "../../etc/passwd";
    fields.Profile = "..";
    fields.Ext = "/";
    struct Case {
        const char* pattern;
        const char* stem;
    } cases[] = {
        {"{name}_(new)", "____etc_passwd_(new)"}, {"{profile}/{name}", "_/____etc_passwd"},
        {"x{ext}y/{profile}.", "x_y/_."},         {".{ext}./z", "._./z"},
        {"{ext}/{profile}{profile}", "_/__"},
    };
    for (const Case& c : cases) {
        std::string stem, error;
        ASSERT_TRUE(naming::ExpandPattern(c.pattern, fields, stem, error)) << error;
        EXPECT_EQ(stem, c.stem) << c.pattern;
        EXPECT_TRUE(naming::StaysInside(stem)) << stem;
    }
    fields = {};
    std::string stem, error;
    ASSERT_TRUE(naming::ExpandPattern("{profile}/{name}", fields, stem, error));
    EXPECT_EQ(stem, "_") << "an empty folder part drops out, an empty name is '_'";
    EXPECT_FALSE(naming::ExpandPattern("../{name}", fields, stem, error));
    EXPECT_NE(error.find(".."), std::string::npos) << error;
}

TEST(OutputNaming, TakenNamesGetTheNextFreeOne) {
    struct Case {
        const char* stem;
        int n;
        const char* numbered;
    } cases[] = {
        {"clip_(new)", 1, "clip_(new_1)"}, {"clip_(sample)", 2, "clip_(sample_2)"},
        {"clip", 3, "clip_(3)"},           {"a_(b)/clip", 1, "a_(b)/clip_(1)"},
        {"x_(a(b))", 1, "x_(a(b))_(1)"},   {"MP4/clip_(new)", 4, "MP4/clip_(new_4)"},
    };
    for (const Case& c : cases) EXPECT_EQ(naming::NumberedStem(c.stem, c.n), c.numbered) << c.stem;

    fixtures::TempDir dir;
    Touch(dir / "clip_(new).mp4");
    fs::create_symlink(dir / "nowhere", dir / "clip_(new_1).mp4"); // a dangling link takes its name too
    const std::string folder = dir.path().string();
    auto taken = [&](const std::string& name) { return name == folder + "/clip_(new_2).mp4"; };
    EXPECT_EQ(naming::ChooseFreeName(folder, "clip_(new)", ".mp4", taken), folder + "/clip_(new_3).mp4");
    EXPECT_EQ(naming::ChooseFreeName(folder + "/", "sub/clip_(new)", ".mp4", {}), folder + "/sub/clip_(new).mp4");
}

TEST(OutputNaming, FoldersAreMadeInsideOnlyAndNeverThroughALink) {
    fixtures::TempDir dir;
    fs::create_directories(dir / "out");
    fs::create_directories(dir / "elsewhere");
    std::string error;
    EXPECT_TRUE(naming::MakeFolders((dir / "out").string(), "a/b/c", error)) << error;
    EXPECT_TRUE(fs::is_directory(dir / "out" / "a" / "b" / "c"));
    EXPECT_TRUE(naming::MakeFolders((dir / "out").string(), "a/b", error)) << "folders already there are fine";
    fs::create_directory_symlink(dir / "elsewhere", dir / "out" / "link");
    EXPECT_FALSE(naming::MakeFolders((dir / "out").string(), "link/x", error));
    EXPECT_NE(error.find("not a folder"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(dir / "elsewhere" / "x"));
    for (const char* outside : {"../x", "a/../../x", "/x"}) {
        EXPECT_FALSE(naming::MakeFolders((dir / "out").string(), outside, error)) << outside;
        EXPECT_FALSE(fs::exists(dir / "x"));
    }
}

class BatchFoldersTest : public fixtures::RunTest {
protected:
    // Jobs for the files of a walked tree, with the folders they were found in.
    void addTree(const fs::path& root) {
        for (const TFoundFile& found : WalkMediaFolder(root, true)) {
            TTree record = job(found.Path);
            record.SubFolder = found.SubFolder;
            jobs.Append(record);
        }
    }
    // Runs the ticked jobs; the outputs' names, relative to `base`.
    std::vector<std::string> convert(const fs::path& base) {
        std::vector<std::string> outputs;
        run.OnTaskEnded = [&](const TTaskResult& result) {
            EXPECT_TRUE(result.Finished) << result.Source << ": " << result.Error;
            outputs.push_back(fs::path(result.OutputFile).lexically_relative(base).string());
        };
        finished = 0;
        EXPECT_EQ(run.BuildTasks(), TConversionRun::brReady) << run.LastError();
        run.Start();
        EXPECT_EQ(waitFinished(), 1);
        run.Close();
        std::sort(outputs.begin(), outputs.end());
        return outputs;
    }
    // A tree of three clips, a link loop among them.
    fs::path makeTree() {
        const fs::path root = dir / "tree";
        fs::create_directories(root / "a" / "b");
        for (const fs::path& file : {root / "top.mp4", root / "a" / "one.mp4", root / "a" / "b" / "two.mp4"})
            fs::copy_file(fixtures::Mp4H264Aac(), file);
        fs::create_directory_symlink(root, root / "a" / "b" / "loop");
        addTree(root);
        return root;
    }
};

// The outputs mirror the source tree under the output folder, named by a
// pattern with folders of its own; a name already there is not overwritten.
TEST_F(BatchFoldersTest, KeepFolderStructureWithAPattern) {
    makeTree();
    run.KeepStructure = true;
    run.NamePattern = "{width}x{height}/{n}-{name}";
    fs::create_directories(dir / "out" / "a" / "640x480");
    std::ofstream(dir / "out" / "a" / "640x480" / "2-one.mp4") << "the user's";
    const std::vector<std::string> outputs = convert(dir / "out");
    EXPECT_EQ(outputs,
              (std::vector<std::string>{"640x480/1-top.mp4", "a/640x480/2-one_(1).mp4", "a/b/640x480/3-two.mp4"}));
    EXPECT_EQ(fixtures::ReadFile(dir / "out" / "a" / "640x480" / "2-one.mp4"), "the user's");
    for (const std::string& output : outputs)
        EXPECT_EQ(fixtures::Probe(dir / "out" / output, "stream=width", "v:0"), "640") << output;
}

// A link in place of a folder the pattern asks for is not written through:
// that job fails, nothing lands outside the output folder.
TEST_F(BatchFoldersTest, NoOutputLandsOutsideTheOutputFolder) {
    fs::create_directories(dir / "elsewhere");
    fs::create_directory_symlink(dir / "elsewhere", dir / "out" / "linked");
    TTree record = job(fixtures::Mp4H264Aac());
    record.ProfileName = "../../up";
    jobs.Append(record);
    run.NamePattern = "{profile}/{name}";
    run.SkipFailedJobs = true;
    std::vector<std::string> outputs = convert(dir / "out");
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0].find(".."), std::string::npos) << outputs[0];

    jobs.Clear();
    jobs.Append(job(fixtures::Mp4H264Aac()));
    run.NamePattern = "linked/{name}";
    std::string failure;
    run.OnTaskEnded = [&](const TTaskResult& result) { failure = result.Error; };
    finished = 0;
    EXPECT_EQ(run.BuildTasks(), TConversionRun::brNothing);
    run.Close();
    EXPECT_NE(failure.find("not a folder"), std::string::npos) << failure;
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));

    // A refused pattern (from a hand-edited Setup.ini) gives the designed name, with a note.
    std::vector<std::string> notes;
    run.OnNote = [&](const std::string&, const std::string& note) { notes.push_back(note); };
    run.NamePattern = "../{name}";
    jobs.Clear();
    jobs.Append(job(fixtures::Mp4H264Aac()));
    const std::vector<TConversionRun::TPlannedTask> plan = run.PlanTasks();
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan[0].Output.FileName,
              (dir / "out" / (fixtures::Mp4H264Aac().stem().string() + "_(new).mp4")).string());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("refused"), std::string::npos) << notes[0];
}

// Beside the source: each output in its source's folder; a folder that
// cannot be written (here: one that is gone by then) sends its output into
// the output folder, with a note.
TEST_F(BatchFoldersTest, BesideTheSourceFallsBackToTheOutputFolder) {
    const fs::path root = makeTree();
    run.OutputBeside = true;
    run.KeepStructure = true;
    EXPECT_EQ(convert(root), (std::vector<std::string>{"a/b/two_(new).mp4", "a/one_(new).mp4", "top_(new).mp4"}));

    std::vector<std::string> notes;
    run.OnNote = [&](const std::string&, const std::string& note) { notes.push_back(note); };
    TTree gone = jobs.Job(1)->Data;
    gone.FilePath = (dir / "gone" / "one.mp4").string();
    gone.State = "Ready";
    jobs.Clear();
    jobs.Append(gone);
    const std::vector<TConversionRun::TPlannedTask> plan = run.PlanTasks();
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan[0].Output.FileName, (dir / "out" / "a" / "one_(new).mp4").string())
        << "the fallback keeps the folder structure when asked";
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("cannot be written"), std::string::npos) << notes[0];
}

TEST_F(BatchFoldersTest, BesideAnUnwritableFolderFallsBack) {
    const fs::path root = makeTree();
    fs::permissions(root / "a", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    if (::access((root / "a").c_str(), W_OK) == 0) {
        fs::permissions(root / "a", fs::perms::owner_write, fs::perm_options::add);
        GTEST_SKIP() << "the tests run with rights that write into any folder (root): a folder without write "
                        "permission cannot be made here";
    }
    run.OutputBeside = true;
    std::vector<std::string> notes;
    run.OnNote = [&](const std::string& source, const std::string&) { notes.push_back(source); };
    const std::vector<std::string> outputs = convert(dir.path());
    fs::permissions(root / "a", fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(outputs, (std::vector<std::string>{"out/one_(new).mp4", "tree/a/b/two_(new).mp4", "tree/top_(new).mp4"}));
    EXPECT_EQ(notes, (std::vector<std::string>{(root / "a" / "one.mp4").string()}));
}

} // namespace
