// The uninstaller's removal rules on real files in a temporary folder.
#include "uninstall_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace {

// A fresh folder holding a file of its own, so that climbing parents stops
// here and never reaches the system's temporary folder.
class Sandbox {
public:
    Sandbox() {
        std::random_device random;
        root_ = fs::temp_directory_path() / ("uninstall-test-" + std::to_string(random()));
        fs::create_directories(root_);
        touch("keep-root");
    }
    ~Sandbox() { fs::remove_all(root_); }
    fs::path operator/(const std::string& name) const { return root_ / name; }
    const fs::path& root() const { return root_; }
    fs::path touch(const std::string& name) const {
        const fs::path file = root_ / name;
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "x";
        return file;
    }
    fs::path folder(const std::string& name) const {
        fs::create_directories(root_ / name);
        return root_ / name;
    }

private:
    fs::path root_;
};

struct RecordedView : uninstall::RunView {
    std::vector<std::string> paths;
    std::vector<int> progress;
    std::vector<int> waits;
    void showPath(const std::string& path) override { paths.push_back(path); }
    void setProgress(int position) override { progress.push_back(position); }
    void wait(int milliseconds) override { waits.push_back(milliseconds); }
};

} // namespace

TEST(UninstallListTest, ReadsTheMarkerLineExactly) {
    Sandbox box;
    struct Case {
        const char* content;
        bool accepted;
    };
    const Case cases[] = {
        {"Tessiro Uninstall\n/a\n", true},
        {"Tessiro Uninstall\r\n/a\r\n", true},
        {"Tessiro Uninstall", true},
        {"Tessiro Uninstall \n/a\n", false},
        {"tessiro uninstall\n", false},
        {"/a\nTessiro Uninstall\n", false},
        {"", false},
    };
    for (const auto& c : cases) {
        const fs::path file = box / "Uninstall.txt";
        std::ofstream(file, std::ios::binary) << c.content;
        std::vector<std::string> lines;
        ASSERT_TRUE(uninstall::readLines(file, lines));
        EXPECT_EQ(uninstall::isUninstallList(lines), c.accepted) << c.content;
    }
    std::vector<std::string> lines{"left over"};
    EXPECT_FALSE(uninstall::readLines(box / "missing.txt", lines));
    EXPECT_TRUE(lines.empty());

    std::ofstream(box / "Uninstall.txt", std::ios::binary) << "Tessiro Uninstall\r\n<DIR>/x\r\n\r\n/y";
    ASSERT_TRUE(uninstall::readLines(box / "Uninstall.txt", lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"Tessiro Uninstall", "<DIR>/x", "", "/y"}));
}

TEST(UninstallListTest, ApplicationFoldersFollowTheDesktopVariables) {
    struct Case {
        const char* dataHome;
        const char* dataDirs;
        const char* home;
        std::vector<std::string> folders;
    };
    const Case cases[] = {
        {"/h/data", "/s1:/s2/", "/home/u", {"/h/data/applications", "/s1/applications", "/s2/applications"}},
        {nullptr,
         nullptr,
         "/home/u",
         {"/home/u/.local/share/applications", "/usr/local/share/applications", "/usr/share/applications"}},
        {"",
         "",
         "/home/u",
         {"/home/u/.local/share/applications", "/usr/local/share/applications", "/usr/share/applications"}},
        // Relative folders are not valid there and are skipped; repeats count once.
        {"relative", "/s1::rel/x:/s1", nullptr, {"/s1/applications"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(uninstall::applicationFolders(c.dataHome, c.dataDirs, c.home), c.folders)
            << (c.dataHome ? c.dataHome : "(unset)") << " | " << (c.dataDirs ? c.dataDirs : "(unset)");
}

TEST(UninstallListTest, RemovesOnlyTheProductsDesktopEntries) {
    Sandbox box;
    // The entry under the application id and the one of earlier installations.
    const fs::path user = box.touch("home/applications/com.tessiro.MovaroConverter.desktop");
    const fs::path userOld = box.touch("home/applications/movaro-converter.desktop");
    const fs::path system = box.touch("share/applications/movaro-converter.desktop");
    const fs::path other = box.touch("share/applications/other.desktop");
    // A folder of that name is not an entry.
    const fs::path folder = box.folder("more/applications/com.tessiro.MovaroConverter.desktop");

    uninstall::removeDesktopEntries({(box / "home/applications").string(), (box / "share/applications").string(),
                                     (box / "more/applications").string(), (box / "absent/applications").string()});
    EXPECT_FALSE(fs::exists(user));
    EXPECT_FALSE(fs::exists(userOld));
    EXPECT_FALSE(fs::exists(system));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST(UninstallListTest, ListIsBesideTheUninstallerElseInTheDataFolder) {
    Sandbox box;
    const std::string bin = (box / "bin").string() + "/";
    const std::string data = (box / "share/movaro-converter/Uninstall.txt").string();
    box.touch("share/movaro-converter/Uninstall.txt");
    box.folder("bin");
    // Installed: the programs' folder holds no list.
    EXPECT_EQ(fs::path(uninstall::listFileFor(bin)).lexically_normal(), fs::path(data));
    // Portable: the list beside the uninstaller wins.
    const fs::path beside = box.touch("bin/Uninstall.txt");
    EXPECT_EQ(uninstall::listFileFor(bin), beside.string());
}

TEST(UninstallListTest, TreeEntryRemovesEmptyParentsAndKeepsFullOnes) {
    struct Case {
        const char* name;
        const char* extraFile; // under the sandbox, or null
        bool cGone, bGone, aGone;
    };
    const Case cases[] = {
        {"all empty", nullptr, true, true, true},
        {"b holds a file", "a/b/readme", true, false, false},
        {"a holds a file", "a/readme", true, true, false},
        {"c holds a file", "a/b/c/readme", false, false, false},
    };
    for (const auto& c : cases) {
        Sandbox box;
        box.folder("a/b/c");
        if (c.extraFile) box.touch(c.extraFile);
        uninstall::removeFolderAndParents((box / "a/b/c").string());
        EXPECT_EQ(!fs::exists(box / "a/b/c"), c.cGone) << c.name;
        EXPECT_EQ(!fs::exists(box / "a/b"), c.bGone) << c.name;
        EXPECT_EQ(!fs::exists(box / "a"), c.aGone) << c.name;
        EXPECT_TRUE(fs::exists(box / "keep-root")) << c.name;
    }
    // A trailing "/" names the same folder.
    Sandbox box;
    box.folder("a/b");
    uninstall::removeFolderAndParents((box / "a/b").string() + "/");
    EXPECT_FALSE(fs::exists(box / "a"));
}

TEST(UninstallListTest, FolderEntryRemovesOneEmptyFolder) {
    Sandbox box;
    box.folder("a/b");
    uninstall::removeFolder((box / "a/b").string());
    EXPECT_FALSE(fs::exists(box / "a/b"));
    EXPECT_TRUE(fs::exists(box / "a"));
    box.touch("a/file");
    uninstall::removeFolder((box / "a").string());
    EXPECT_TRUE(fs::exists(box / "a/file"));
}

TEST(UninstallListTest, WildcardDeletesOnlyWhatMatches) {
    Sandbox box;
    box.touch("dir/one.tmp");
    box.touch("dir/two.tmp");
    box.touch("dir/keep.txt");
    box.touch("dir/one.tmp.bak");
    box.folder("dir/empty.tmp");
    box.touch("dir/full.tmp/inside");
    box.touch("outside/target.txt");
    fs::create_symlink(box / "outside/target.txt", box / "dir/link.tmp");
    fs::create_directory_symlink(box / "outside", box / "dir/folderlink.tmp");

    uninstall::deleteMatches((box / "dir/*.tmp").string());
    EXPECT_FALSE(fs::exists(box / "dir/one.tmp"));
    EXPECT_FALSE(fs::exists(box / "dir/two.tmp"));
    EXPECT_TRUE(fs::exists(box / "dir/keep.txt"));
    EXPECT_TRUE(fs::exists(box / "dir/one.tmp.bak"));
    // Folders go only when empty; links go, never what they point at.
    EXPECT_FALSE(fs::exists(box / "dir/empty.tmp"));
    EXPECT_TRUE(fs::exists(box / "dir/full.tmp/inside"));
    EXPECT_FALSE(fs::is_symlink(box / "dir/link.tmp"));
    EXPECT_FALSE(fs::is_symlink(box / "dir/folderlink.tmp"));
    EXPECT_TRUE(fs::exists(box / "outside/target.txt"));

    // A plain path deletes that file; no match and an empty line do nothing.
    uninstall::deleteMatches((box / "dir/keep.txt").string());
    EXPECT_FALSE(fs::exists(box / "dir/keep.txt"));
    uninstall::deleteMatches((box / "dir/*.none").string());
    uninstall::deleteMatches("");
    EXPECT_TRUE(fs::exists(box / "dir/one.tmp.bak"));
}

TEST(UninstallListTest, LinesAreWorkedThroughInOrder) {
    Sandbox box;
    box.touch("app/prog");
    box.touch("app/data/a.dat");
    box.touch("app/data/b.dat");
    box.folder("app/data/empty");
    box.folder("tree/x/y");
    const std::vector<std::string> lines{
        uninstall::ListMarker,
        (box / "app/prog").string(),
        (box / "app/data/*.dat").string(),
        "<DIR>" + (box / "app/data/empty").string(),
        "<DIR>" + (box / "app/data").string(),
        "<SDIR>" + (box / "tree/x/y").string(),
        (box / "app/missing").string(),
    };
    RecordedView view;
    uninstall::removeListed(lines, view);

    EXPECT_FALSE(fs::exists(box / "app/data"));
    EXPECT_TRUE(fs::is_empty(box / "app"));
    EXPECT_FALSE(fs::exists(box / "tree"));
    EXPECT_TRUE(fs::exists(box / "keep-root"));
    EXPECT_EQ(view.progress, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(view.paths, (std::vector<std::string>{lines[1], lines[2], lines[6]}));
    EXPECT_EQ(view.waits, (std::vector<int>{10, 10, 1000, 10}));
}
