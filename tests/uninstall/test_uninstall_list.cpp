// The uninstaller's removal rules on real files in a temporary folder.
#include "uninstall/uninstall_list.h"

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
    // The random number gives each test a folder of its own, so tests that run side by side don't
    // meet in one. root_ has to be set before touch() runs, because touch() joins its name to
    // root_.
    Sandbox() {
        std::random_device random;
        root_ = fs::temp_directory_path() / ("uninstall-test-" + std::to_string(random()));
        fs::create_directories(root_);
        touch("keep-root");
    }
    // Pass a Sandbox by reference, as installationIn() does: a copy would delete the folder in its
    // own destructor while the original is still in use.
    ~Sandbox() { fs::remove_all(root_); }
    // Joins the paths only and creates nothing. The name must be relative, since joining an
    // absolute path would replace root_ and lead out of the sandbox.
    fs::path operator/(const std::string& name) const { return root_ / name; }
    const fs::path& root() const { return root_; }
    // Parents are created first because opening an ofstream makes no folders. The stream is a
    // temporary, so the file is written and closed before the path is returned. An existing file
    // is cut down to "x".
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

// The sandbox as the prefix of an installation whose uninstaller lies in
// its bin/ (or another program folder).
uninstall::Installation installationIn(const Sandbox& box, const std::string& programFolder = "bin") {
    // The folder has to exist before the lookup: installationOf() reports nothing for a missing
    // folder, as the "missing/Uninstall" case further down shows. The Uninstall file itself isn't
    // needed.
    box.folder(programFolder);
    uninstall::Installation installation;
    // EXPECT rather than ASSERT, because gtest's fatal assertions return without a value and can't
    // be used in a function that returns one.
    EXPECT_TRUE(uninstall::installationOf((box / programFolder / "Uninstall").string(), installation));
    return installation;
}

// Checks and removes one line as the uninstaller does.
void removeLine(const std::string& line, const uninstall::Installation& installation) {
    uninstall::Entry entry;
    std::string why;
    // A failure here leaves this helper only, not the calling test, but it does keep a refused
    // line from reaching removeEntry().
    ASSERT_TRUE(uninstall::parseLine(line, installation, entry, why)) << line << ": " << why;
    // checkList() is left out on purpose of this path, so removeEntry() has to hold its own rules
    // about links and the prefix without an earlier look at the disk.
    uninstall::removeEntry(entry, installation);
}

// Stands in for the window during removal and keeps what it is told, so that a test can compare it
// afterwards. wait() returns at once, which keeps the tests fast. The three vectors are separate,
// so the order between a path, a progress step and a wait is not recorded.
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
    // The marker must be the whole first line, with the same case and no trailing space. A "\r"
    // before the line's end is dropped in reading, and the last line needs no line end. A marker
    // on the second line doesn't count.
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
        // Binary mode keeps "\r\n" as written on every platform. The temporary stream closes at
        // the end of the statement, so readLines() sees the full content.
        std::ofstream(file, std::ios::binary) << c.content;
        std::vector<std::string> lines;
        // Reading and accepting are separate steps: an empty file is read successfully and only
        // then turned down by isUninstallList().
        ASSERT_TRUE(uninstall::readLines(file, lines));
        EXPECT_EQ(uninstall::isUninstallList(lines), c.accepted) << c.content;
    }
    // Filled beforehand to show that a failed read also empties the vector, so a caller can't go
    // on with lines from an earlier file.
    std::vector<std::string> lines{"left over"};
    EXPECT_FALSE(uninstall::readLines(box / "missing.txt", lines));
    EXPECT_TRUE(lines.empty());

    // The blank line must come back as an empty string and not be dropped, and "/y" counts without
    // a line end. An index into the vector therefore matches the line's place in the file.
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
    // The data home comes first, then the data folders in their given order. Null and "" both lead
    // to the defaults. In the last row "relative" is skipped and there is no home to fall back on,
    // and "/s1::rel/x:/s1" splits into "/s1", "", "rel/x" and "/s1", of which one folder is left.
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
    // Comparing whole vectors checks the order as well as the content. The message replaces null
    // with "(unset)" because a null const char* must not be streamed.
    for (const auto& c : cases)
        EXPECT_EQ(uninstall::applicationFolders(c.dataHome, c.dataDirs, c.home), c.folders)
            << (c.dataHome ? c.dataHome : "(unset)") << " | " << (c.dataDirs ? c.dataDirs : "(unset)");
}

TEST(UninstallListTest, TheInstallationIsTheRealPrefixAboveTheUninstallersFolder) {
    Sandbox box;
    box.folder("real/bin");
    box.folder("portable");
    fs::create_directory_symlink(box / "real", box / "linked");
    struct Case {
        std::string file;
        bool found;
        std::string prefix, programFolder;
        bool ownsShare;
    };
    // The temporary folder may itself be reached through a link. installationOf() gives real
    // paths, so the expected ones have to start from the resolved root too.
    const std::string root = fs::canonical(box.root()).string();
    // The prefix is the parent of the folder that holds the uninstaller, and that folder's name
    // becomes programFolder. For root/portable/Uninstall this gives root and "portable". ownsShare
    // is true only in the "bin" rows. "/Uninstall" fails because its folder is "/", with nothing
    // above it.
    const Case cases[] = {
        {(box / "real/bin/Uninstall").string(), true, root + "/real", "bin", true},
        // A link on the way is resolved once: the list names the real path.
        {(box / "linked/bin/Uninstall").string(), true, root + "/real", "bin", true},
        {(box / "portable/Uninstall").string(), true, root, "portable", false},
        {(box / "missing/Uninstall").string(), false, "", "", false},
        {"/Uninstall", false, "", "", false},
    };
    for (const auto& c : cases) {
        uninstall::Installation installation;
        EXPECT_EQ(uninstall::installationOf(c.file, installation), c.found) << c.file;
        // A failed lookup promises nothing about the fields here, so they are compared only after
        // a success.
        if (!c.found) continue;
        EXPECT_EQ(installation.prefix, c.prefix) << c.file;
        EXPECT_EQ(installation.programFolder, c.programFolder) << c.file;
        EXPECT_EQ(installation.ownsShare, c.ownsShare) << c.file;
    }
    const uninstall::Installation installed = installationIn(box);
    // Neither file exists in the sandbox: listFiles() names the places to look, with the program
    // folder first. The share/ place is there only for the bin/ layout, as the next check shows.
    EXPECT_EQ(uninstall::listFiles(installed),
              (std::vector<std::string>{root + "/bin/Uninstall.txt", root + "/share/movaro-converter/Uninstall.txt"}));
    EXPECT_EQ(uninstall::listFiles(installationIn(box, "portable")),
              std::vector<std::string>{root + "/portable/Uninstall.txt"});
}

// Every line must name a part of this installation; the attacks of a crafted
// list are refused by their text alone.
TEST(UninstallListTest, LinesOutsideTheInstallationAreRefused) {
    Sandbox box;
    // Only an empty bin/ is created. None of the files named in the accepted rows exists, which
    // shows that parseLine() judges the text and not the disk.
    const uninstall::Installation in = installationIn(box);
    const std::string p = in.prefix;
    struct Case {
        std::string line;
        bool accepted;
        std::string why; // the start of the reason when refused
    };
    // A blank line is accepted, while "<DIR>" with nothing behind it is not. A trailing "/" is
    // fine after "<SDIR>" but refused on a file line. The "-other" row begins with the same
    // characters as the prefix, so a plain comparison of the start isn't enough: a "/" must follow
    // the prefix.
    const Case cases[] = {
        {p + "/bin/movaro-converter", true, ""},
        {p + "/bin/Uninstall.txt", true, ""},
        {p + "/bin/data/oldfilm.dat", true, ""},
        {p + "/bin/movaro-*", true, ""},
        {p + "/share/movaro-converter/format.dat", true, ""},
        {p + "/share/movaro-converter/translations/*.qm", true, ""},
        {p + "/share/applications/com.tessiro.MovaroConverter.desktop", true, ""},
        {p + "/share/applications/movaro-converter.desktop", true, ""},
        {p + "/share/icons/hicolor/scalable/apps/movaro-converter.svg", true, ""},
        {p + "/share/icons/hicolor/48x48/apps/com.tessiro.MovaroConverter.png", true, ""},
        {p + "/share/metainfo/com.tessiro.MovaroConverter.metainfo.xml", true, ""},
        {"<DIR>" + p + "/bin/data", true, ""},
        {"<SDIR>" + p + "/share/movaro-converter/translations/", true, ""},
        {"", true, ""},
        // Another user's home, the system, a relative path.
        {"/home/other/.ssh/id_ed25519", false, "outside"},
        {"/etc/passwd", false, "outside"},
        {"bin/movaro-converter", false, "not an absolute path"},
        {"./bin/Uninstall.txt", false, "not an absolute path"},
        // Climbing out, or hiding a step.
        {p + "/bin/../../victim.txt", false, "an empty"},
        {p + "/share/movaro-converter/../../x", false, "an empty"},
        {p + "/bin/./movaro-converter", false, "an empty"},
        {p + "//bin/movaro-converter", false, "an empty"},
        {p + "/bin/", false, "an empty"},
        {"<SDIR>" + p + "/share/movaro-converter/..", false, "an empty"},
        // A prefix that only starts like this one.
        {p + "-other/bin/movaro-converter", false, "outside"},
        // Wildcards in a folder's name, or in a folder line.
        {p + "/*/movaro-converter", false, "a wildcard in a folder's name"},
        {p + "/share/icons/hicolor/*/apps/movaro-converter.png", false, "a wildcard in a folder's name"},
        {"<DIR>" + p + "/share/movaro-converter/*", false, "a wildcard in a folder line"},
        // The prefix's neighbours and what is not the product's.
        {p + "/bin/other-program", false, "not a file"},
        {p + "/bin/Setup.ini", false, "not a file"},
        {p + "/share/applications/other.desktop", false, "not a file"},
        {p + "/share/icons/hicolor/48x48/apps/other.png", false, "not a file"},
        {p + "/share/other/movaro-converter", false, "not a file"},
        {p + "/share/metainfo/other.metainfo.xml", false, "not a file"},
        {p + "/victim.txt", false, "not a file"},
        {"<DIR>" + p + "/share", false, "not a folder"},
        {"<SDIR>" + p + "/lib", false, "not a folder"},
        {"<DIR>", false, "not an absolute path"},
    };
    for (const auto& c : cases) {
        // A new entry and reason for each row, so that nothing left from one line can make the
        // next one pass.
        uninstall::Entry entry;
        std::string why;
        EXPECT_EQ(uninstall::parseLine(c.line, in, entry, why), c.accepted) << c.line;
        if (!c.accepted) {
            // rfind() with position 0 can match at the very start only, so this asks whether the
            // reason begins with the expected words and leaves the rest of its text free to
            // change.
            EXPECT_EQ(why.rfind(c.why, 0), 0u) << c.line << ": " << why;
        }
    }

    // Outside the bin/ layout (a portable folder) share/ is not the product's.
    const uninstall::Installation portable = installationIn(box, "Movaro");
    // Both installations lie in the same sandbox and share the prefix p. Only the program folder
    // differs, so bin/, accepted above, is now a foreign folder.
    uninstall::Entry entry;
    std::string why;
    EXPECT_TRUE(uninstall::parseLine(p + "/Movaro/format.dat", portable, entry, why)) << why;
    EXPECT_FALSE(uninstall::parseLine(p + "/share/movaro-converter/format.dat", portable, entry, why));
    EXPECT_FALSE(uninstall::parseLine(p + "/bin/movaro-converter", portable, entry, why));
}

// The prefix's own characters are text, never wildcards: under a prefix
// "v[12]" a line cannot reach "v1" or "v2", and "v[12]" itself is reached.
TEST(UninstallListTest, ThePrefixsOwnCharactersAreNeverWildcards) {
    Sandbox box;
    // Read as a pattern, "v[12]" would match "v1" and "v2" but not the folder really called
    // "v[12]". The siblings below would then be deleted and the own file would stay.
    const uninstall::Installation in = installationIn(box, "v[12]/bin");
    ASSERT_EQ(in.prefix, fs::canonical(box.root()).string() + "/v[12]");
    const fs::path v1 = box.touch("v1/bin/movaro-converter");
    const fs::path v2 = box.touch("v2/bin/movaro-converter");
    const fs::path own = box.touch("v[12]/bin/movaro-converter");

    std::vector<std::string> lines{uninstall::ListMarker, in.prefix + "/bin/movaro-converter"};
    std::vector<uninstall::Entry> entries;
    size_t bad = 0;
    std::string why;
    // checkList() has to succeed before removeListed(): it fills the entries that the removal
    // works from.
    ASSERT_TRUE(uninstall::checkList(lines, in, entries, bad, why)) << why;
    RecordedView view;
    uninstall::removeListed(lines, entries, in, view);
    EXPECT_FALSE(fs::exists(own));
    EXPECT_TRUE(fs::exists(v1));
    EXPECT_TRUE(fs::exists(v2));

    // A line written with the siblings' names is outside.
    lines = {uninstall::ListMarker, (box / "v1/bin/movaro-converter").string()};
    EXPECT_FALSE(uninstall::checkList(lines, in, entries, bad, why));
}

// A folder on the way that is a link (to another folder) refuses the list
// before anything is deleted, even where its text names the installation.
TEST(UninstallListTest, ALinkedFolderOnTheWayRefusesTheList) {
    Sandbox box;
    const uninstall::Installation in = installationIn(box);
    const fs::path victim = box.touch("victims/format.dat");
    const fs::path victimData = box.touch("victims/oldfilm.dat");
    fs::create_directories(box / "share");
    fs::create_directory_symlink(box / "victims", box / "share/movaro-converter");
    fs::create_directory_symlink(box / "victims", box / "bin/data");
    box.touch("bin/format.dat");
    fs::create_directories(box / "share/icons/hicolor");
    // A plain file where a folder is expected. The last row below goes through it and must be
    // refused with the same reason as the links.
    std::ofstream(box / "share/icons/hicolor/scalable") << "a file, not a folder";

    const std::string p = in.prefix;
    const std::string linked[] = {
        p + "/share/movaro-converter/format.dat",
        p + "/share/movaro-converter/*",
        p + "/bin/data/oldfilm.dat",
        "<SDIR>" + p + "/share/movaro-converter/sub",
        "<DIR>" + p + "/bin/data/sub",
        p + "/share/icons/hicolor/scalable/apps/movaro-converter.svg",
    };
    for (const auto& line : linked) {
        // A valid line stands before the refused one. The marker is index 0 and bin/format.dat
        // index 1, so bad must be 2, and the good line must not survive in entries.
        const std::vector<std::string> lines{uninstall::ListMarker, p + "/bin/format.dat", line};
        // Starts with one entry so that the check at the loop's end proves that a refusal empties
        // the vector.
        std::vector<uninstall::Entry> entries{uninstall::Entry{}};
        size_t bad = 0;
        std::string why;
        EXPECT_FALSE(uninstall::checkList(lines, in, entries, bad, why)) << line;
        EXPECT_EQ(bad, 2u) << line;
        EXPECT_EQ(why.rfind("a link", 0), 0u) << why;
        EXPECT_TRUE(entries.empty()) << line;
    }
    EXPECT_TRUE(fs::exists(victim));
    EXPECT_TRUE(fs::exists(victimData));
    EXPECT_TRUE(fs::exists(box / "bin/format.dat"));

    // Removal never goes through a link either, should one appear after the
    // check.
    removeLine(p + "/share/movaro-converter/*", in);
    // Here the last part of the path is the link itself. parseLine() accepts the text, so the
    // removal has to notice the link, and a folder line must leave it in place. A wildcard file
    // line, in contrast, deletes links that it matches.
    removeLine("<SDIR>" + p + "/bin/data", in);
    EXPECT_TRUE(fs::exists(victim));
    EXPECT_TRUE(fs::exists(victimData));
    EXPECT_TRUE(fs::is_symlink(box / "bin/data"));
}

TEST(UninstallListTest, DesktopEntryProgramReadsTheExecLine) {
    Sandbox box;
    struct Case {
        const char* text;
        std::string program;
    };
    const Case cases[] = {
        {"[Desktop Entry]\nExec=\"/opt/m/bin/movaro-converter\" %F\n", "/opt/m/bin/movaro-converter"},
        {"[Desktop Entry]\nExec=/opt/m/bin/movaro-converter %F\n", "/opt/m/bin/movaro-converter"},
        // The value's own escapes, then the argument's quoting.
        {"[Desktop Entry]\nExec=\"/opt/a b/q\\\\\"x\\\\$y/movaro-converter\" %F\n", "/opt/a b/q\"x$y/movaro-converter"},
        {"[Desktop Entry]\nExec=/opt/a\\sb/movaro-converter\n", "/opt/a"},
        {"[Desktop Entry]\nExec=\"/opt/unclosed\n", ""},
        {"[Desktop Entry]\nName=x\n", ""},
        // Only the main group's Exec counts.
        {"[Desktop Action x]\nExec=/other\n[Desktop Entry]\nExec=/main %F\n", "/main"},
    };
    for (const auto& c : cases) {
        std::ofstream(box / "entry.desktop", std::ios::binary) << c.text;
        EXPECT_EQ(uninstall::desktopEntryProgram((box / "entry.desktop").string()), c.program) << c.text;
    }
    // A missing file gives the same empty result as an entry without a usable Exec line, so
    // neither can be taken for a program of this installation.
    EXPECT_EQ(uninstall::desktopEntryProgram((box / "missing.desktop").string()), "");
}

TEST(UninstallListTest, RemovesOnlyThisInstallationsDesktopEntries) {
    Sandbox box;
    const uninstall::Installation in = installationIn(box);
    const std::string ours = "[Desktop Entry]\nExec=\"" + in.prefix + "/bin/movaro-converter\" %F\n";
    const std::string theirs = "[Desktop Entry]\nExec=\"/usr/bin/movaro-converter\" %F\n";
    // touch() makes the folders and a file with "x"; opening it again cuts that off, so the
    // entry's text is all that remains.
    auto entry = [&](const std::string& name, const std::string& text) {
        const fs::path file = box.touch(name);
        std::ofstream(file) << text;
        return file;
    };
    const fs::path user = entry("home/applications/com.tessiro.MovaroConverter.desktop", ours);
    const fs::path old = entry("home/applications/movaro-converter.desktop", ours);
    const fs::path system = entry("share/applications/com.tessiro.MovaroConverter.desktop", ours);
    // The Exec line is ours but the file name is not, so it must stay: an entry goes only when
    // both its name and its program fit.
    const fs::path other = entry("share/applications/other.desktop", ours);
    // Another installation's entry, and one of no installation at all.
    const fs::path foreign = entry("more/applications/com.tessiro.MovaroConverter.desktop", theirs);
    const fs::path bare =
        entry("more/applications/movaro-converter.desktop", "[Desktop Entry]\nExec=movaro-converter\n");
    // A folder or a link of that name is not an entry.
    const fs::path folder = box.folder("dirs/applications/com.tessiro.MovaroConverter.desktop");
    // The target holds our Exec line, so the link below would count as ours if it were followed.
    // Both the link and its target must stay.
    const fs::path target = entry("target.desktop", ours);
    fs::create_directories(box / "links/applications");
    fs::create_symlink(target, box / "links/applications/movaro-converter.desktop");

    // The last folder doesn't exist and must simply be passed over. Folders outside bin/ and
    // share/ are allowed here, since an entry is judged by its name and program and not by where
    // it lies.
    uninstall::removeDesktopEntries({(box / "home/applications").string(), (box / "share/applications").string(),
                                     (box / "more/applications").string(), (box / "dirs/applications").string(),
                                     (box / "links/applications").string(), (box / "absent/applications").string()},
                                    in);
    EXPECT_FALSE(fs::exists(user));
    EXPECT_FALSE(fs::exists(old));
    EXPECT_FALSE(fs::exists(system));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_TRUE(fs::exists(foreign));
    EXPECT_TRUE(fs::exists(bare));
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_symlink(box / "links/applications/movaro-converter.desktop"));
    EXPECT_TRUE(fs::exists(target));
}

TEST(UninstallListTest, TreeEntryRemovesEmptyParentsUpToThePrefix) {
    struct Case {
        const char* name;
        const char* extraFile; // under the data folder, or null
        bool cGone, bGone, dataGone;
    };
    // The climb stops at the first folder that isn't empty. With "b/readme", c goes, b stays
    // because of the file, and so the data folder above it stays too. With "b/c/readme" nothing
    // goes at all.
    const Case cases[] = {
        {"all empty", nullptr, true, true, true},
        {"b holds a file", "b/readme", true, false, false},
        {"the data folder holds a file", "readme", true, true, false},
        {"c holds a file", "b/c/readme", false, false, false},
    };
    for (const auto& c : cases) {
        // Each case needs a new sandbox, because the removal takes away the parents that the next
        // case would start from.
        Sandbox box;
        const uninstall::Installation in = installationIn(box);
        const fs::path data = box.folder("share/movaro-converter");
        fs::create_directories(data / "b/c");
        if (c.extraFile) box.touch(std::string("share/movaro-converter/") + c.extraFile);
        removeLine("<SDIR>" + in.prefix + "/share/movaro-converter/b/c", in);
        EXPECT_EQ(!fs::exists(data / "b/c"), c.cGone) << c.name;
        EXPECT_EQ(!fs::exists(data / "b"), c.bGone) << c.name;
        EXPECT_EQ(!fs::exists(data), c.dataGone) << c.name;
        // share/ went with it when empty; the prefix itself always stays.
        EXPECT_EQ(!fs::exists(box / "share"), c.dataGone) << c.name;
        EXPECT_TRUE(fs::exists(box / "keep-root")) << c.name;
    }
    // A trailing "/" names the same folder; a missing folder still lets its
    // parents go.
    Sandbox box;
    const uninstall::Installation in = installationIn(box);
    box.folder("bin/data/b");
    removeLine("<SDIR>" + in.prefix + "/bin/data/b/", in);
    EXPECT_FALSE(fs::exists(box / "bin/data"));
    // The climb before may have taken bin/ along with data, so folder() creates whatever is
    // missing again.
    box.folder("bin/data");
    // Neither "never" nor "made" exists. The climb passes over them, then removes the empty
    // bin/data and bin/, and ends at the prefix.
    removeLine("<SDIR>" + in.prefix + "/bin/data/never/made", in);
    EXPECT_FALSE(fs::exists(box / "bin"));
    EXPECT_TRUE(fs::exists(box.root()));
}

TEST(UninstallListTest, FolderEntryRemovesOneEmptyFolder) {
    Sandbox box;
    const uninstall::Installation in = installationIn(box);
    box.folder("bin/data/b");
    removeLine("<DIR>" + in.prefix + "/bin/data/b", in);
    EXPECT_FALSE(fs::exists(box / "bin/data/b"));
    // bin/data is empty now but stays: unlike "<SDIR>", a "<DIR>" line doesn't climb to the
    // parents.
    EXPECT_TRUE(fs::exists(box / "bin/data"));
    box.touch("bin/data/file");
    // The folder holds a file now, so the line has no effect and the content is untouched.
    removeLine("<DIR>" + in.prefix + "/bin/data", in);
    EXPECT_TRUE(fs::exists(box / "bin/data/file"));
}

TEST(UninstallListTest, WildcardDeletesOnlyWhatMatchesAndIsTheProducts) {
    Sandbox box;
    const uninstall::Installation in = installationIn(box);
    const std::string dir = "share/movaro-converter/dir/";
    box.touch(dir + "one.tmp");
    box.touch(dir + "two.tmp");
    box.touch(dir + "keep.txt");
    // The pattern has to cover the whole name, so "*.tmp" doesn't take a name that goes on after
    // ".tmp". A leading dot, as in the hidden file below, isn't matched by "*" either.
    box.touch(dir + "one.tmp.bak");
    box.touch(dir + ".hidden.tmp");
    // The backslash is an ordinary character of this file's name and must not be treated as an
    // escape when the match is deleted.
    box.touch(dir + "back\\slash.tmp");
    box.folder(dir + "empty.tmp");
    // The folder's name matches the pattern but the folder isn't empty, so it has to outlive the
    // removal with its file.
    box.touch(dir + "full.tmp/inside");
    box.touch("outside/target.txt");
    fs::create_symlink(box / "outside/target.txt", box / (dir + "link.tmp"));
    fs::create_directory_symlink(box / "outside", box / (dir + "folderlink.tmp"));

    removeLine(in.prefix + "/" + dir + "*.tmp", in);
    EXPECT_FALSE(fs::exists(box / (dir + "one.tmp")));
    EXPECT_FALSE(fs::exists(box / (dir + "two.tmp")));
    EXPECT_FALSE(fs::exists(box / (dir + "back\\slash.tmp")));
    EXPECT_TRUE(fs::exists(box / (dir + "keep.txt")));
    EXPECT_TRUE(fs::exists(box / (dir + "one.tmp.bak")));
    EXPECT_TRUE(fs::exists(box / (dir + ".hidden.tmp")));
    // Folders go only when empty; links go, never what they point at.
    EXPECT_FALSE(fs::exists(box / (dir + "empty.tmp")));
    EXPECT_TRUE(fs::exists(box / (dir + "full.tmp/inside")));
    // is_symlink() looks at the link itself, while exists() would follow it to the target.
    EXPECT_FALSE(fs::is_symlink(box / (dir + "link.tmp")));
    EXPECT_FALSE(fs::is_symlink(box / (dir + "folderlink.tmp")));
    EXPECT_TRUE(fs::exists(box / "outside/target.txt"));

    // A plain path deletes that file; no match does nothing.
    removeLine(in.prefix + "/" + dir + "keep.txt", in);
    EXPECT_FALSE(fs::exists(box / (dir + "keep.txt")));
    removeLine(in.prefix + "/" + dir + "*.none", in);
    EXPECT_TRUE(fs::exists(box / (dir + "one.tmp.bak")));

    // In bin/ a wildcard takes the product's programs only.
    const fs::path converter = box.touch("bin/movaro-converter");
    const fs::path cli = box.touch("bin/movaro-cli");
    const fs::path neighbour = box.touch("bin/movaro-other-tool");
    const fs::path tool = box.touch("bin/tool");
    removeLine(in.prefix + "/bin/*", in);
    EXPECT_FALSE(fs::exists(converter));
    EXPECT_FALSE(fs::exists(cli));
    EXPECT_TRUE(fs::exists(neighbour));
    EXPECT_TRUE(fs::exists(tool));
}

TEST(UninstallListTest, LinesAreWorkedThroughInOrder) {
    Sandbox box;
    const uninstall::Installation in = installationIn(box);
    const std::string p = in.prefix;
    box.touch("bin/movaro-converter");
    box.touch("bin/data/a.dat");
    box.touch("bin/data/b.dat");
    box.folder("bin/data/empty");
    box.folder("share/movaro-converter/x/y");
    // The order matters: bin/data can go by its "<DIR>" line only after the lines before it have
    // removed the .dat files and the empty folder. The last line names a file that was never made,
    // which must do no harm.
    const std::vector<std::string> lines{
        uninstall::ListMarker,     p + "/bin/movaro-converter",
        p + "/bin/data/*.dat",     "<DIR>" + p + "/bin/data/empty",
        "<DIR>" + p + "/bin/data", "<SDIR>" + p + "/share/movaro-converter/x/y",
        p + "/bin/Upgrade",
    };
    std::vector<uninstall::Entry> entries;
    size_t bad = 0;
    std::string why;
    ASSERT_TRUE(uninstall::checkList(lines, in, entries, bad, why)) << why;
    // The marker has no entry, so entries[i] belongs to lines[i + 1].
    ASSERT_EQ(entries.size(), lines.size() - 1);
    RecordedView view;
    uninstall::removeListed(lines, entries, in, view);

    EXPECT_FALSE(fs::exists(box / "bin/data"));
    // bin/ is empty but still there, because file and "<DIR>" lines don't remove parents. share/
    // goes, since its line is an "<SDIR>".
    EXPECT_TRUE(fs::is_empty(box / "bin"));
    EXPECT_FALSE(fs::exists(box / "share"));
    EXPECT_TRUE(fs::exists(box / "keep-root"));
    // Progress moves one step for each entry, folder lines and the missing file included.
    EXPECT_EQ(view.progress, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    // Only file lines are shown, the wildcard as it is written in the list and not as the files it
    // matched. lines[6] appears although its file doesn't exist.
    EXPECT_EQ(view.paths, (std::vector<std::string>{lines[1], lines[2], lines[6]}));
    // Six entries give four waits, and the long one comes once although there are three folder
    // lines.
    EXPECT_EQ(view.waits, (std::vector<int>{10, 10, 1000, 10}));
}
