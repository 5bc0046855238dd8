// The files a run makes: partial outputs made exclusively, given their name
// only without replacing anything, deleted only while they are the very
// files the run made, and movaro-cli's record of them for the run after a
// killed one.
#include "batch/run_files.h"

#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

void WriteFile(const fs::path& file, const std::string& content) { std::ofstream(file, std::ios::binary) << content; }

TRunFile Made(const fs::path& file, const std::string& content) {
    WriteFile(file, content);
    TRunFile made;
    EXPECT_TRUE(runfiles::Identify(file.string(), made)) << file;
    return made;
}

TEST(RunFiles, PartialNamesKeepTheExtension) {
    struct Case {
        const char* name;
        int attempt;
        const char* partial;
    } cases[] = {
        {"/o/clip_(new).mp4", 1, "/o/clip_(new).partial.mp4"},
        {"/o/clip_(new).mp4", 3, "/o/clip_(new).partial-3.mp4"},
        {"/o/y_(new)_rv10.rm", 1, "/o/y_(new)_rv10.partial.rm"},
        {"/o.d/noext", 1, "/o.d/noext.partial"},
        {"/o/.hidden", 1, "/o/.hidden.partial"},
    };
    for (const Case& c : cases) EXPECT_EQ(runfiles::PartialName(c.name, c.attempt), c.partial) << c.name;
}

TEST(RunFiles, PartialsAreMadeExclusivelyAndNeverThroughALink) {
    fixtures::TempDir dir;
    const std::string output = (dir / "clip_(new).mp4").string();
    WriteFile(dir / "clip_(new).partial.mp4", "another run's");
    fs::create_symlink(dir / "elsewhere", dir / "clip_(new).partial-2.mp4");
    TRunFile partial;
    std::string error;
    ASSERT_TRUE(runfiles::CreatePartial(output, partial, error)) << error;
    EXPECT_EQ(partial.Path, (dir / "clip_(new).partial-3.mp4").string());
    EXPECT_TRUE(partial.Known());
    EXPECT_EQ(fs::file_size(partial.Path), 0u);
    EXPECT_EQ(fixtures::ReadFile(dir / "clip_(new).partial.mp4"), "another run's");
    EXPECT_FALSE(fs::exists(dir / "elsewhere")) << "a link is never followed";
    EXPECT_FALSE(fs::exists(output)) << "the output's own name is not taken before it is complete";

    EXPECT_FALSE(runfiles::CreatePartial((dir / "missing" / "a.mp4").string(), partial, error));
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

TEST(RunFiles, AnOutputGetsItsNameWithoutReplacingAnything) {
    fixtures::TempDir dir;
    int asked = 0;
    auto next = [&](const std::string& taken) {
        ++asked;
        return taken + "." + std::to_string(asked);
    };
    struct Case {
        const char* what;
        std::vector<std::string> present; // names that appeared while the task ran
        bool asLink;
        std::string expected;
    } cases[] = {
        {"a free name", {}, false, "out.mp4"},
        {"a file appeared", {"out.mp4"}, false, "out.mp4.1"},
        {"two names taken", {"out.mp4", "out.mp4.1"}, false, "out.mp4.1.2"},
        {"a link appeared (even one to nowhere)", {"out.mp4"}, true, "out.mp4.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        asked = 0;
        for (const std::string& name : c.present) {
            if (c.asLink)
                fs::create_symlink(dir / "nowhere", dir / name);
            else
                WriteFile(dir / name, "the user's " + name);
        }
        TRunFile file = Made(dir / "out.partial.mp4", "complete");
        const TRunFile before = file;
        std::string name = (dir / "out.mp4").string(), error;
        ASSERT_TRUE(runfiles::Publish(file, name, next, error)) << error;
        EXPECT_EQ(name, (dir / c.expected).string());
        EXPECT_EQ(file.Path, name);
        EXPECT_EQ(file.Inode, before.Inode);
        EXPECT_EQ(fixtures::ReadFile(name), "complete");
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "out.partial.mp4")));
        for (const std::string& present : c.present) {
            if (c.asLink)
                EXPECT_TRUE(fs::is_symlink(dir / present));
            else
                EXPECT_EQ(fixtures::ReadFile(dir / present), "the user's " + present);
        }
        EXPECT_FALSE(fs::exists(dir / "nowhere"));
    }
}

TEST(RunFiles, APartialThatIsGoneOrReplacedIsNeverPublished) {
    fixtures::TempDir dir;
    auto next = [](const std::string& taken) { return taken + "_"; };
    std::string error;

    // Its folder deleted while the task wrote.
    fs::create_directories(dir / "out");
    TRunFile gone = Made(dir / "out" / "a.partial.mp4", "x");
    fs::remove_all(dir / "out");
    std::string name = (dir / "out" / "a.mp4").string();
    EXPECT_FALSE(runfiles::Publish(gone, name, next, error));
    EXPECT_NE(error.find("folder"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(dir / "out"));

    // Another file put under the partial name: not the run's, not renamed.
    TRunFile replaced = Made(dir / "b.partial.mp4", "the run's");
    std::ifstream hold(dir / "b.partial.mp4"); // its inode number is not reused while it is open
    fs::remove(dir / "b.partial.mp4");
    WriteFile(dir / "b.partial.mp4", "someone else's");
    name = (dir / "b.mp4").string();
    EXPECT_FALSE(runfiles::Publish(replaced, name, next, error));
    EXPECT_NE(error.find("replaced"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(dir / "b.mp4"));
    EXPECT_EQ(fixtures::ReadFile(dir / "b.partial.mp4"), "someone else's");
}

TEST(RunFiles, OnlyTheVeryFileTheRunMadeIsDeleted) {
    fixtures::TempDir dir;
    const TRunFile ours = Made(dir / "ours.partial.mp4", "x");
    EXPECT_TRUE(runfiles::StillOurs(ours));
    EXPECT_TRUE(runfiles::Remove(ours));
    EXPECT_FALSE(fs::exists(dir / "ours.partial.mp4"));
    EXPECT_FALSE(runfiles::Remove(ours)) << "gone already";

    struct Case {
        const char* what;
        void (*replace)(const fs::path& file, const fs::path& dir);
    } cases[] = {
        {"a new file under the name", [](const fs::path& f, const fs::path&) { WriteFile(f, "new"); }},
        {"a link to another file",
         [](const fs::path& f, const fs::path& d) {
             WriteFile(d / "precious", "keep");
             fs::create_symlink(d / "precious", f);
         }},
        {"a folder", [](const fs::path& f, const fs::path&) { fs::create_directory(f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = dir / "made.partial.mp4";
        const TRunFile made = Made(file, "x");
        // A file that keeps the inode while it is open keeps the number from
        // being reused by the one that replaces it.
        std::ifstream hold(file);
        fs::remove(file);
        c.replace(file, dir.path());
        EXPECT_FALSE(runfiles::Remove(made));
        EXPECT_TRUE(fs::exists(fs::symlink_status(file)));
        fs::remove_all(file);
    }
    EXPECT_EQ(fixtures::ReadFile(dir / "precious"), "keep");
    // The same device and inode with another birth time: an inode number
    // reused for a new file is not the file the run made.
    const TRunFile born = Made(dir / "born.partial.mp4", "x");
    if (born.Born != 0) {
        TRunFile other = born;
        other.Born += 1;
        EXPECT_FALSE(runfiles::Remove(other));
        EXPECT_TRUE(fs::exists(born.Path));
    }
    // An identity never taken is never deleted, whatever the name holds.
    WriteFile(dir / "named.partial.mp4", "x");
    EXPECT_FALSE(runfiles::Remove(TRunFile{(dir / "named.partial.mp4").string()}));
    EXPECT_TRUE(fs::exists(dir / "named.partial.mp4"));
}

TEST(RunRecord, ListsReadBackAndDamagedTailsAreIgnored) {
    const std::vector<TRunFile> files = {
        {"/o/a b.partial.mp4", 2049, 123456789012345ull, 1767225600123456789ull},
        {"/o/line\nbreak.partial.mkv", 1, 2},
        {"/o/not made yet.mp4", 1, 0}, // unknown: not listed
    };
    const std::string text = TRunRecord::Format(files);
    const std::vector<TRunFile> known(files.begin(), files.begin() + 2);
    EXPECT_EQ(TRunRecord::Parse(text), known);
    for (size_t cut = 0; cut < text.size(); ++cut) {
        const std::vector<TRunFile> read = TRunRecord::Parse(text.substr(0, cut));
        ASSERT_LE(read.size(), known.size());
        for (size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i], known[i]) << "cut at " << cut;
    }
    // A relative path is recorded from the current folder.
    EXPECT_EQ(TRunRecord::Parse(TRunRecord::Format({{"out/a.partial.mp4", 1, 2, 3}})),
              (std::vector<TRunFile>{{(fs::current_path() / "out/a.partial.mp4").string(), 1, 2, 3}}));
    EXPECT_TRUE(TRunRecord::Parse("another program's file\n1 2 3 abc\n").empty());
    EXPECT_TRUE(TRunRecord::Parse(TRunRecord::Format({}) + "1 2 99 short\n").empty());
}

TEST(RunRecord, RecoveryDeletesWhatACutRunRecordedAndNothingElse) {
    fixtures::TempDir dir;
    const fs::path out = dir / "out";
    fs::create_directories(out);
    const TRunFile partial = Made(out / "a_(new).partial.mp4", "half");
    const TRunFile temporary = Made(dir / "Merge_Temp.partial.mp4", "part");
    const TRunFile published = Made(out / "b_(new).partial.mp4", "whole");
    const TRunFile replaced = Made(out / "c_(new).partial.mp4", "the run's");
    WriteFile(out / "d_(new).partial.mp4", "not recorded: kept though named like a partial");

    TRunRecord cut;
    std::string error;
    ASSERT_TRUE(cut.Open(out.string(), error)) << error;
    ASSERT_TRUE(cut.Write({partial, temporary, published, replaced}));
    // The run goes on: a second run in the folder leaves its record alone.
    EXPECT_TRUE(TRunRecord::RecoverFolder(out.string()).empty());
    EXPECT_TRUE(fs::exists(partial.Path));

    // The run is killed: the system lets go of its lock, its record stays
    // (written here as the killed run left it, under a name of its own).
    const fs::path left = out / (std::string(TRunRecord::NamePrefix) + "999999");
    WriteFile(left, TRunRecord::Format({partial, temporary, published, replaced}));
    const std::string ownRecord = cut.Path();
    cut.Close(); // the live run ends well: its record goes, its files are its own business
    EXPECT_FALSE(fs::exists(ownRecord));
    EXPECT_TRUE(fs::exists(partial.Path));
    fs::rename(published.Path, out / "b_(new).mp4"); // published before the kill
    std::ifstream hold(replaced.Path);               // its inode number is not reused while it is open
    fs::remove(replaced.Path);
    WriteFile(replaced.Path, "someone else's");

    const std::vector<std::string> removed = TRunRecord::RecoverFolder(out.string());
    EXPECT_EQ(removed, (std::vector<std::string>{partial.Path, temporary.Path}));
    EXPECT_FALSE(fs::exists(partial.Path));
    EXPECT_FALSE(fs::exists(temporary.Path));
    EXPECT_EQ(fixtures::ReadFile(out / "b_(new).mp4"), "whole");
    EXPECT_EQ(fixtures::ReadFile(replaced.Path), "someone else's");
    EXPECT_TRUE(fs::exists(out / "d_(new).partial.mp4"));
    EXPECT_FALSE(fs::exists(left)) << "the record of the cut run goes too";
    EXPECT_TRUE(TRunRecord::RecoverFolder(out.string()).empty());

    // A file named like a record that is not a regular file of ours is left alone.
    fs::create_directory(out / (std::string(TRunRecord::NamePrefix) + "1"));
    EXPECT_TRUE(TRunRecord::RecoverFolder(out.string()).empty());
    EXPECT_TRUE(fs::is_directory(out / (std::string(TRunRecord::NamePrefix) + "1")));
}

} // namespace
