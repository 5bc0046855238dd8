/*
 * Exercises the INI layer against real files in a temporary folder: each test writes raw text,
 * goes through the reader or writer, and then checks both the returned values and the exact bytes
 * left on disk. IniFile works by path and reads the file again for each call, while IniDocument
 * loads once, changes lines in memory and reaches the disk only at save. The later tests build on
 * these two: how the user and data folders are chosen, and the setup and profile keys stored in
 * Setup.ini under the user folder. Tests that change XDG_DATA_HOME put it back at their end,
 * because the environment is shared by the whole process.
 */
#include "settings/app_folders.h"
#include "settings/ini_file.h"
#include "settings/profile_keys.h"
#include "settings/setup_keys.h"
#include "tests/app/qt_print.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

QString q(const fs::path& path) { return QString::fromStdString(path.string()); }

// The temporary stream is closed at the end of the statement, so the text is on disk before the
// next call reads it. Binary mode keeps "\r\n" exactly as given.
void writeText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A file that is missing or cannot be opened gives an empty string, not an error, so callers
// compare with the full expected text.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The members are built in the order they are declared: ini needs file, and file needs dir.
// Setup.ini does not exist until a test writes it, so each test starts from the missing-file
// state.
class IniFileTest : public ::testing::Test {
protected:
    fixtures::TempDir dir;
    fs::path file = dir / "Setup.ini";
    IniFile ini{q(file)};
};

} // namespace

TEST_F(IniFileTest, MissingFileSectionOrKeyGivesTheDefault) {
    EXPECT_EQ(ini.readString("Setup", "OutputDir", "dflt"), "dflt");
    EXPECT_EQ(ini.readInteger("Setup", "ThreadMode", 3), 3);
    EXPECT_TRUE(ini.readBool("Setup", "Sound", true));
    EXPECT_FALSE(ini.sectionExists("Setup"));
    // Now the file and the section exist but the key does not: OutputDir stands under [Other]
    // only, and must not be found through [Setup].
    writeText(file, "[Other]\nOutputDir=x\n[Setup]\nSound=0\n");
    EXPECT_EQ(ini.readString("Setup", "OutputDir", "dflt"), "dflt");
    EXPECT_EQ(ini.readInteger("ProFiles", "Default", 0), 0);
    EXPECT_FALSE(ini.valueExists("Setup", "OutputDir"));
    // Reading must not leave a temporary file behind.
    EXPECT_FALSE(fs::exists(dir / "Setup.ini.tmp"));
}

TEST_F(IniFileTest, NamesIgnoreCaseAndValuesStayAsWritten) {
    writeText(file,
              "; comment line\r\n"
              "[setup]\r\n"
              "  OUTPUTDIR = /media/My Videos/out \r\n"
              "Empty=\r\n"
              "Expr=a=b\r\n"
              "[ ProFiles ]\n"
              "default=12\n");
    // The blanks around the key name are dropped, but those of the value stay: only the "\r" of
    // the line end is removed, so one space remains on each side of the path.
    EXPECT_EQ(ini.readString("Setup", "OutputDir"), " /media/My Videos/out ");
    // A key that is present with nothing after "=" counts as an empty value, so the default is not
    // used.
    EXPECT_EQ(ini.readString("SETUP", "empty", "dflt"), "");
    // The line is split at its first "=" only; the second one belongs to the value.
    EXPECT_EQ(ini.readString("Setup", "Expr"), "a=b");
    EXPECT_EQ(ini.readInteger("Profile", "Default", 0), 0); // no such section
    EXPECT_EQ(ini.readInteger("profiles", "Default", 0), 12);
    EXPECT_EQ(ini.readInteger("ProFiles", "DEFAULT", 0), 12);
    // Section names are listed in the file's own spelling and order, with the blanks inside the
    // brackets trimmed.
    EXPECT_EQ(ini.readSections(), (QStringList{"setup", "ProFiles"}));
    EXPECT_EQ(ini.readSection("Setup"), (QStringList{"OUTPUTDIR", "Empty", "Expr"}));

    // A write to a differently cased name replaces the same entry and keeps
    // the file's spelling and everything else in place.
    ASSERT_TRUE(ini.writeString("SETUP", "outputdir", "/new"));
    // The save writes "\n" for every line end, and the replaced line loses its indentation and the
    // blanks around "=". Lines that were not touched, such as "[ ProFiles ]", keep their inner
    // blanks.
    EXPECT_EQ(readText(file), "; comment line\n[setup]\nOUTPUTDIR=/new\nEmpty=\nExpr=a=b\n[ ProFiles ]\ndefault=12\n");
}

TEST_F(IniFileTest, IntegersAndBooleans) {
    // The defaults are chosen to stand out: -7 shows that the text was refused as an integer. For
    // booleans, 0 is the only number here that gives false, and text that is not an integer falls
    // back to true. 99999999999 is all digits but does not fit a 32-bit int, so it is refused as
    // well.
    struct Case {
        const char* text;
        int integer;  // read with default -7
        bool boolean; // read with default true
    } cases[] = {
        {"0", 0, false},   {"1", 1, true},     {"-1", -1, true},          {" 42 ", 42, true},
        {"+5", 5, true},   {"abc", -7, true},  {"12abc", -7, true},       {"", -7, true},
        {"1.5", -7, true}, {"0x10", -7, true}, {"99999999999", -7, true}, {"2", 2, true},
    };
    for (const Case& c : cases) {
        writeText(file, std::string("[Setup]\nValue=") + c.text + "\n");
        EXPECT_EQ(ini.readInteger("Setup", "Value", -7), c.integer) << c.text;
        EXPECT_EQ(ini.readBool("Setup", "Value", true), c.boolean) << c.text;
    }
    // Starting again without a file makes the expected text below hold just the three written
    // keys, in the order of the writes.
    fs::remove(file);
    ASSERT_TRUE(ini.writeBool("Setup", "Sound", true));
    ASSERT_TRUE(ini.writeBool("Setup", "ClipMode", false));
    ASSERT_TRUE(ini.writeInteger("Setup", "ThreadMode", -3));
    EXPECT_EQ(readText(file), "[Setup]\nSound=1\nClipMode=0\nThreadMode=-3\n");
    EXPECT_FALSE(ini.readBool("Setup", "ClipMode", true));
    EXPECT_EQ(ini.readInteger("Setup", "ThreadMode", 0), -3);
}

TEST_F(IniFileTest, WritesCreateAndExtendSectionsAndReadEachTime) {
    ASSERT_TRUE(ini.writeString("Setup", "OutputDir", "/out"));
    ASSERT_TRUE(ini.writeInteger("ProFiles", "Default", 4));
    ASSERT_TRUE(ini.writeString("Setup", "Snapshot", "/snap"));
    // Snapshot was written after [ProFiles] was added, yet it lands at the end of [Setup], before
    // the blank line that separates the two sections.
    EXPECT_EQ(readText(file), "[Setup]\nOutputDir=/out\nSnapshot=/snap\n\n[ProFiles]\nDefault=4\n");

    // Another writer changes the file: the next read sees it.
    writeText(file, "[Setup]\nOutputDir=/elsewhere\n");
    EXPECT_EQ(ini.readString("Setup", "OutputDir"), "/elsewhere");

    // A line break in a value cannot start a new entry.
    ASSERT_TRUE(ini.writeString("Setup", "OutputDir", "/a\n[Evil]\nx=1"));
    EXPECT_FALSE(ini.sectionExists("Evil"));
    // Each line break became one space, so the whole text stays a single value and the bracketed
    // word is not read as a section.
    EXPECT_EQ(ini.readString("Setup", "OutputDir"), "/a [Evil] x=1");

    ASSERT_TRUE(ini.deleteKey("setup", "outputdir"));
    EXPECT_FALSE(ini.valueExists("Setup", "OutputDir"));
    ASSERT_TRUE(ini.eraseSection("SETUP"));
    EXPECT_FALSE(ini.sectionExists("Setup"));

    // The folder is made on the first write.
    IniFile nested(q(dir / "a" / "b" / "User.ini"));
    ASSERT_TRUE(nested.writeString("Save_1", "Name", "Mine"));
    EXPECT_EQ(nested.readString("save_1", "name"), "Mine");
}

TEST_F(IniFileTest, ReplacesTheFileAtomically) {
    writeText(file, "[Setup]\nOutputDir=/old\n");
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    // The inode number identifies the file itself, not its name. Writing in place would keep the
    // number, while renaming a new file over the old one changes it.
    const ino_t before = fs::exists(file) ? [&] { struct stat s; ::stat(file.c_str(), &s); return s.st_ino; }() : 0;
    ASSERT_TRUE(ini.writeString("Setup", "OutputDir", "/new"));
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    // A new file took the old one's place (rename), nothing else is left.
    EXPECT_NE(after.st_ino, before);
    // The replacement takes over the mode of the old file, here 0640, so a save does not change
    // who may read the settings.
    EXPECT_EQ(after.st_mode & 0777, 0640u);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"Setup.ini"});
    EXPECT_EQ(ini.readString("Setup", "OutputDir"), "/new");
}

TEST_F(IniFileTest, AWriteThatCannotHappenFailsAndKeepsTheOldFile) {
    // A "folder" that is a file: nothing can be created inside it.
    writeText(dir / "plain", "x");
    // The parent of this path is a regular file, so neither the folder nor a temporary file can be
    // made there. The read that follows treats the path as a missing file and gives the default.
    IniFile underFile(q(dir / "plain" / "Setup.ini"));
    EXPECT_FALSE(underFile.writeString("Setup", "OutputDir", "/x"));
    EXPECT_EQ(underFile.readString("Setup", "OutputDir", "dflt"), "dflt");

    // /proc refuses new files even to root.
    IniFile inProc(QStringLiteral("/proc/movaro-test/Setup.ini"));
    EXPECT_FALSE(inProc.writeString("Setup", "OutputDir", "/x"));

    // Root is not held back by permission bits, so these checks would prove nothing when run as
    // root.
    if (::geteuid() != 0) {
        // A read-only folder: the old file stays as it was, no temporary left.
        fs::create_directory(dir / "ro");
        writeText(dir / "ro" / "Setup.ini", "[Setup]\nOutputDir=/old\n");
        // Mode 0555 still allows listing and reading but no new entries. A replacement needs to
        // create a file in the folder, so the write fails even though Setup.ini itself is
        // writable.
        ASSERT_EQ(::chmod((dir / "ro").c_str(), 0555), 0);
        IniFile readOnly(q(dir / "ro" / "Setup.ini"));
        EXPECT_FALSE(readOnly.writeString("Setup", "OutputDir", "/new"));
        EXPECT_EQ(readOnly.readString("Setup", "OutputDir"), "/old");
        EXPECT_EQ(std::distance(fs::directory_iterator(dir / "ro"), fs::directory_iterator()), 1);
        ::chmod((dir / "ro").c_str(), 0755);

        // A file that cannot be read is not replaced by one holding only the new key.
        writeText(file, "[Setup]\nOutputDir=/old\nSound=0\n");
        // Mode 0200 lets the owner write but not read. The old content cannot be carried over, so
        // the write has to fail rather than drop OutputDir and Sound.
        ASSERT_EQ(::chmod(file.c_str(), 0200), 0);
        EXPECT_FALSE(ini.writeString("Setup", "ThreadMode", "2"));
        ::chmod(file.c_str(), 0600);
        EXPECT_EQ(readText(file), "[Setup]\nOutputDir=/old\nSound=0\n");
    }
}

TEST(UserFolder, ExecutableFolderWhenWritableElseTheDataHome) {
    fixtures::TempDir dir;
    const QString exe = q(dir.path());
    EXPECT_EQ(userFolderFor(exe), exe);
    EXPECT_EQ(userFolderFor(exe + "/"), exe);

    const QString missing = q(dir / "not-there");
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    // The value is copied because setenv may invalidate the pointer from getenv. The pointer is
    // kept only to tell an unset variable from an empty one when restoring.
    const std::string savedXdg = oldXdg ? oldXdg : "";
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    EXPECT_EQ(userFolderFor(missing), q(dir / "data" / "movaro-converter"));
    // /proc exists but takes no new files, so an existing folder that is not writable falls back
    // just like a missing one.
    EXPECT_EQ(userFolderFor("/proc"), q(dir / "data" / "movaro-converter"));
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(userFolderFor(missing), QDir::homePath() + "/.local/share/movaro-converter");
    setenv("XDG_DATA_HOME", "relative/path", 1); // not absolute: ignored
    EXPECT_EQ(userFolderFor(missing), QDir::homePath() + "/.local/share/movaro-converter");
    if (oldXdg)
        setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

// The data beside the program makes a portable copy; an installed copy (the
// data in ../share/movaro-converter/) keeps its settings in the XDG data
// folder even when its programs' folder is writable.
TEST(UserFolder, DataFolderAndUserFolderByLayout) {
    fixtures::TempDir dir;
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    const std::string savedXdg = oldXdg ? oldXdg : "";
    setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);
    const QString xdg = q(dir / "xdg" / "movaro-converter");
    struct Case {
        const char* name;
        std::vector<std::string> files; // under the case's folder
        std::string programs;           // the executable's folder, under the case's folder
        std::string data;               // expected data folder
        bool portable;
    };
    const Case cases[] = {
        {"portable", {"copy/format.dat", "copy/data/oldfilm.dat"}, "copy", "copy", true},
        {"installed", {"usr/share/movaro-converter/format.dat"}, "usr/bin", "usr/share/movaro-converter", false},
        {"installed, trailing slash",
         {"usr/share/movaro-converter/format.dat"},
         "usr/bin/",
         "usr/share/movaro-converter",
         false},
        // Both: the copy beside the program wins.
        {"both", {"usr/bin/format.dat", "usr/share/movaro-converter/format.dat"}, "usr/bin", "usr/bin", true},
        // Neither: the missing catalog is reported beside the program.
        {"neither", {}, "usr/bin", "usr/bin", false},
    };
    for (const auto& c : cases) {
        // Each case gets a folder of its own, so format.dat from one layout cannot be found by
        // another.
        const fs::path root = dir / c.name;
        fs::create_directories(root / c.programs);
        for (const auto& file : c.files) {
            fs::create_directories((root / file).parent_path());
            std::ofstream(root / file) << "x";
        }
        const AppFolders folders = AppFolders::forProgram(q(root / c.programs));
        // cleanPath removes the trailing slash, so "usr/bin/" and "usr/bin" must give the same
        // folder.
        EXPECT_EQ(folders.exeFolder, QDir::cleanPath(q(root / c.programs))) << c.name;
        EXPECT_EQ(folders.dataFolder(), QDir::cleanPath(q(root / c.data))) << c.name;
        EXPECT_EQ(folders.formatDat(), QDir::cleanPath(q(root / c.data)) + "/format.dat") << c.name;
        // In the "neither" case the programs' folder is writable and is also reported as the data
        // folder, but without format.dat in it the settings still go to the XDG folder.
        EXPECT_EQ(folders.userFolder, c.portable ? QDir::cleanPath(q(root / c.programs)) : xdg) << c.name;
        EXPECT_EQ(folders.libAVFolder(), QDir::cleanPath(q(root / c.programs)) + "/LibAV") << c.name;
    }
    if (oldXdg)
        setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

TEST(SetupKeys, OutputAndSnapshotFoldersDefaultToTheUserFolder) {
    fixtures::TempDir dir;
    AppFolders folders{q(dir / "exe"), q(dir / "user")};
    EXPECT_EQ(setup::readOutputDir(folders), q(dir / "user" / "Output"));
    EXPECT_EQ(setup::readSnapshotDir(folders), q(dir / "user" / "Snapshot"));
    ASSERT_TRUE(setup::writeOutputDir(folders, "/media/out"));
    EXPECT_EQ(setup::readOutputDir(folders), "/media/out");
    // Only the key that was written appears: the earlier reads returned their defaults without
    // storing them, and the write created the user folder.
    EXPECT_EQ(readText(dir / "user" / "Setup.ini"), "[Setup]\nOutputDir=/media/out\n");
}

TEST_F(IniFileTest, ADocumentChangesManyKeysInOneReplacement) {
    writeText(file, "; kept\n[Other]\nKey=1\n[Save_1]\nName=Old\n");
    IniDocument doc;
    ASSERT_TRUE(doc.load(q(file)));
    EXPECT_EQ(doc.readString("save_1", "name"), "Old");
    doc.writeString("Save_1", "Name", "New");
    doc.writeFloat("Save_1", "Frame_Rate", 29.97);
    doc.writeFloat("Save_2", "Frame_Rate", -1.0);
    doc.writeInteger("Save_2", "Index", -1);
    // Nothing reaches the disk before save().
    EXPECT_EQ(readText(file), "; kept\n[Other]\nKey=1\n[Save_1]\nName=Old\n");
    EXPECT_DOUBLE_EQ(doc.readFloat("Save_1", "Frame_Rate", 0), 29.97);
    ASSERT_TRUE(doc.save(q(file)));
    // The comment and [Other] stay where they were, Name is replaced in place, and Frame_Rate
    // joins the end of its section. [Save_2] is added after a blank line, and -1.0 is written as
    // "-1" without decimals.
    EXPECT_EQ(readText(file),
              "; kept\n[Other]\nKey=1\n[Save_1]\nName=New\nFrame_Rate=29.97\n\n[Save_2]\n"
              "Frame_Rate=-1\nIndex=-1\n");

    IniDocument again;
    ASSERT_TRUE(again.load(q(file)));
    // An exact comparison on purpose: the text "29.97" must read back as the very same double.
    EXPECT_EQ(again.readFloat("Save_1", "Frame_Rate", 0), 29.97);
    EXPECT_EQ(again.readFloat("Save_2", "Frame_Rate", 0), -1.0);
    EXPECT_EQ(again.readFloat("Other", "Key", 0), 1.0);
    EXPECT_EQ(again.readFloat("Save_1", "Name", 7.5), 7.5); // not a number
    EXPECT_EQ(again.readFloat("Save_9", "Frame_Rate", 7.5), 7.5);
    EXPECT_TRUE(again.sectionExists("save_2"));

    // A missing file is an empty document; one that cannot be written fails.
    IniDocument missing;
    EXPECT_TRUE(missing.load(q(dir / "none.ini")));
    EXPECT_TRUE(missing.lines().isEmpty());
    // Changing a document needs no file; the unwritable path matters only when save is called.
    missing.writeInteger("A", "B", 1);
    EXPECT_FALSE(missing.save(QStringLiteral("/proc/movaro-test/User.ini")));
}

TEST(ProfileKeys, DefaultsRoundTripAndOtherEntriesKept) {
    fixtures::TempDir dir;
    const AppFolders folders{q(dir.path()), q(dir.path())};
    profilekeys::PickerKeys keys = profilekeys::read(folders);
    EXPECT_EQ(keys.defaultProfile, 0);
    for (int r : keys.recent) EXPECT_EQ(r, -1);
    EXPECT_TRUE(keys.lastRoot.isEmpty());
    EXPECT_EQ(keys.lastSubitem, -1);
    // Reading the defaults must not create Setup.ini.
    EXPECT_FALSE(fs::exists(dir / "Setup.ini"));

    // The file starts with a foreign key and a Recent_2 that is not a number; the write must keep
    // the first and replace the second.
    writeText(dir / "Setup.ini", "[Setup]\nOutputDir=/videos\n[ProFiles]\nRecent_2=x\n");
    keys.defaultProfile = 9;
    // The -1 entries in the middle check that empty places keep their position: 3 must come back
    // as the sixth entry and not move up.
    keys.recent = {9, 5, 7, -1, -1, 3, -1, -1, -1, -1};
    keys.lastRoot = "R4";
    keys.lastSubitem = 2;
    ASSERT_TRUE(profilekeys::write(folders, keys));
    const profilekeys::PickerKeys back = profilekeys::read(folders);
    EXPECT_EQ(back.defaultProfile, 9);
    EXPECT_EQ(back.recent, keys.recent);
    EXPECT_EQ(back.lastRoot, "R4");
    EXPECT_EQ(back.lastSubitem, 2);
    EXPECT_EQ(IniFile(folders.setupIni()).readString("Setup", "OutputDir"), "/videos");
    // The default 5 differs from the expected -1, so this passes only if the empty place was
    // really written to the file.
    EXPECT_EQ(IniFile(folders.setupIni()).readInteger("ProFiles", "Recent_10", 5), -1);
}
