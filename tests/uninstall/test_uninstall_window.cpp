// The uninstaller's window on the offscreen platform, on real files in a
// temporary folder; the desktop-entry folders point into that folder too.
#include "uninstall/uninstall_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Every call is appended to shown in the order it came, so a test can check which kind of message
// appeared, in what order and how often, without a dialog that waits for a click.
struct ScriptedMessages : UninstallMessages {
    struct Shown {
        QString kind; // "question", "information", "plain"
        QString title;
        QString text;
    };
    std::deque<bool> answers; // Yes once the script is used up
    std::vector<Shown> shown;

    bool question(const QString& title, const QString& text) override {
        shown.push_back({QStringLiteral("question"), title, text});
        // A test that scripts no answers gets Yes, so a window started as "Uninstall" goes on past
        // its question. The front answer is used first and removed, so several questions take
        // their answers in turn.
        if (answers.empty()) return true;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void information(const QString& title, const QString& text) override {
        shown.push_back({QStringLiteral("information"), title, text});
    }
    void plain(const QString& text) override { shown.push_back({QStringLiteral("plain"), {}, text}); }
    // Counts by comparing the kind string exactly. The result is cast to int so that it compares
    // with plain integer literals without mixing signed and unsigned.
    int count(const QString& kind) const {
        return static_cast<int>(
            std::count_if(shown.begin(), shown.end(), [&](const Shown& s) { return s.kind == kind; }));
    }
};

// Keeps the address instead of handing it to a browser. An empty opened therefore means the window
// never got as far as opening its page.
struct RecordedPage : UninstallPage {
    std::vector<QUrl> opened;
    void open(const QUrl& url) override { opened.push_back(url); }
};

const QString SuccessText = QStringLiteral("Movaro Video Converter was successfully removed from your computer.");
const QString QuestionText =
    QStringLiteral("Are you sure you want to completely remove Movaro Video Converter and all of it's components?");

// Each test gets its own folder tree, desktop entries and recorders. Most tests write a list with
// writeList and then call run, which does the whole removal before it returns; the recorders and
// the file system are checked afterwards.
class UninstallWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt quits the application by default when its last window closes. One test shows a window
        // that hides itself at the end, and a quit then could disturb event loops that run later.
        QApplication::setQuitOnLastWindowClosed(false);
        std::random_device random;
        // The random number keeps test programs running at the same time out of each other's
        // folders.
        root_ = fs::temp_directory_path() / ("uninstall-window-test-" + std::to_string(random()));
        fs::create_directories(root_);
        // The uninstaller knows its folder by its real path.
        root_ = fs::canonical(root_);
        // Climbing parents stops at this folder.
        touch("keep-root");
        // These variables decide where desktop entries are looked up, so they must point into
        // root_ before a window does its work; otherwise the real entries of the user running the
        // tests would be in reach. They belong to the whole process, and each SetUp overwrites
        // what the test before it left.
        setenv("XDG_DATA_HOME", (root_ / "home-share").c_str(), 1);
        setenv("XDG_DATA_DIRS", ((root_ / "share1").string() + ":" + (root_ / "share2").string()).c_str(), 1);
        // One entry lies in the home folder and one in each of the two shared folders, under two
        // different file names, so a search that skips a folder or a name leaves a file behind.
        entries_ = {root_ / "home-share/applications/com.tessiro.MovaroConverter.desktop",
                    root_ / "share1/applications/movaro-converter.desktop",
                    root_ / "share2/applications/com.tessiro.MovaroConverter.desktop"};
        writeEntries();
        // Lies in the same folder as one of the product's entries, so it shows whether removal
        // goes by file name or clears the folder.
        otherEntry_ = touch("share1/applications/other.desktop");
        fs::create_directories(root_ / "prog");
    }
    // remove_all deletes a symbolic link itself and does not follow it, so the linked folder made
    // in one test needs no special handling.
    void TearDown() override { fs::remove_all(root_); }

    // Takes a name relative to root_, creates the missing parent folders and returns the full
    // path. An existing file is cut back to the single "x", so calling it again in a loop restores
    // a file that the previous round deleted.
    fs::path touch(const std::string& name) {
        const fs::path file = root_ / name;
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "x";
        return file;
    }
    // The product's desktop entries, each starting the program beside the
    // uninstaller.
    void writeEntries() {
        // touch makes the folder and the file first; the stream then opens the returned path again
        // and truncates it, so the "x" is replaced by the entry's text.
        for (const auto& entry : entries_)
            std::ofstream(touch(fs::relative(entry, root_))) << "[Desktop Entry]\nType=Application\nExec=\""
                                                             << (root_ / "prog/movaro-converter").string() << "\" %F\n";
    }
    // Ends each line with CR LF, in binary mode so that the bytes are written as given. The tests
    // compare the lines they get back without the CR, so reading has to strip it. The file
    // argument is relative to root_.
    void writeList(const std::vector<std::string>& lines, const fs::path& file = "prog/Uninstall.txt") {
        fs::create_directories((root_ / file).parent_path());
        std::ofstream list(root_ / file, std::ios::binary);
        for (const auto& line : lines) list << line << "\r\n";
    }
    // Only builds the path; the file need not exist. The last part matters most, since the name
    // alone decides whether the window asks first.
    QString program(const char* name) const { return QString::fromStdString((root_ / "prog" / name).string()); }
    // Not the opposite of entriesGone: when only some of the entries were removed, both return
    // false. Tests that need a definite outcome therefore check for all or none.
    bool entriesLeft() const {
        return std::all_of(entries_.begin(), entries_.end(), [](const fs::path& e) { return fs::exists(e); });
    }
    bool entriesGone() const {
        return std::none_of(entries_.begin(), entries_.end(), [](const fs::path& e) { return fs::exists(e); });
    }
    // Makes the window and runs its timer's work without real waits.
    std::unique_ptr<TForm1> run(const QString& programFile) {
        auto form = std::make_unique<TForm1>(programFile, messages_, page_);
        // Has to be set before Timer1Timer, which asks for pauses while it works. The function
        // only notes the milliseconds and returns at once. Calling the timer's method directly
        // also means the window need not be shown and no event loop has to run.
        form->setWait([this](int ms) { waits_.push_back(ms); });
        form->Timer1Timer();
        return form;
    }

    fs::path root_;
    std::vector<fs::path> entries_;
    fs::path otherEntry_;
    ScriptedMessages messages_;
    RecordedPage page_;
    // The pauses asked for, in milliseconds and in order. Empty means that the work stopped before
    // its first pause.
    std::vector<int> waits_;
};

} // namespace

// The question depends on the exact name "Uninstall": another case, an added ".exe" or a suffix
// skips it, and the removal starts at once. The files are removed unless the question was asked
// and answered No.
TEST_F(UninstallWindowTest, AsksOnlyWhenRunAsUninstall) {
    struct Case {
        const char* name;
        bool answer;
        bool asked;
        bool removes;
    };
    const Case cases[] = {
        {"Uninstall", false, true, false}, {"Uninstall", true, true, true},       {"Uninstall.exe", false, false, true},
        {"uninstall", false, false, true}, {"Uninstall-1.0", false, false, true},
    };
    for (const auto& c : cases) {
        // A case that removes takes the file and the entries with it, so both are written again
        // for every round, and the recorders are reset with them.
        const fs::path file = touch("prog/Help.html");
        writeEntries();
        writeList({"Tessiro Uninstall", file.string()});
        messages_ = {};
        // The No queued for names that must not ask is a check as well: if the window did ask, it
        // would decline and the file would stay, against the expected removal.
        messages_.answers = {c.answer};
        page_ = {};

        auto form = run(program(c.name));
        EXPECT_EQ(messages_.count("question"), c.asked ? 1 : 0) << c.name;
        if (c.asked) {
            EXPECT_EQ(messages_.shown.front().title, "Tip");
            EXPECT_EQ(messages_.shown.front().text, QuestionText);
        }
        EXPECT_EQ(form->stopFlag(), !c.removes) << c.name;
        // Here both flags go together, because the only reason to stop is the answer No. A list
        // that is not accepted sets stopFlag but leaves declined false.
        EXPECT_EQ(form->declined(), !c.removes) << c.name;
        EXPECT_EQ(!fs::exists(file), c.removes) << c.name;
        EXPECT_EQ(entriesGone(), c.removes) << c.name;
        EXPECT_EQ(entriesLeft(), !c.removes) << c.name;
        EXPECT_EQ(messages_.count("information"), c.removes ? 1 : 0) << c.name;
        EXPECT_EQ(page_.opened.size(), c.removes ? 1u : 0u) << c.name;
    }
}

// With no line after the marker, the desktop entries still go, and success is reported as usual.
// The running program, its neighbour and the list itself stay, since a file is deleted only when a
// line names it.
TEST_F(UninstallWindowTest, MarkerOnlyListRemovesTheEntriesAndNothingElse) {
    writeList({"Tessiro Uninstall"});
    const fs::path own = touch("prog/Uninstall-copy");
    const fs::path beside = touch("prog/format.dat");

    auto form = run(program("Uninstall-copy"));
    EXPECT_FALSE(form->stopFlag());
    EXPECT_TRUE(entriesGone());
    EXPECT_TRUE(fs::exists(otherEntry_));
    EXPECT_TRUE(fs::exists(own));
    EXPECT_TRUE(fs::exists(beside));
    EXPECT_TRUE(fs::exists(root_ / "prog/Uninstall.txt"));
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].kind, "information");
    EXPECT_EQ(messages_.shown[0].title, "Tip");
    EXPECT_EQ(messages_.shown[0].text, SuccessText);
    EXPECT_EQ(page_.opened, std::vector<QUrl>{TForm1::UninstallPageUrl});
    // The single 200 ms pause comes even without a line to work on; further pauses appear only
    // when the list has entries.
    EXPECT_EQ(waits_, std::vector<int>{200});
}

TEST_F(UninstallWindowTest, MissingOrForeignListDeletesNothing) {
    struct Case {
        const char* name;
        const char* content; // null: no list; "/": a folder of that name
    };
    const Case cases[] = {
        {"missing", nullptr},
        {"foreign", "Other Uninstall\n"},
        {"marker not first", "\nTessiro Uninstall\n"},
        {"unreadable", "/"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        // The whole folder is cleared because the "unreadable" case leaves a folder named
        // Uninstall.txt, and the next case could not write a file of that name over it.
        fs::remove_all(root_ / "prog");
        const fs::path file = touch("prog/Help.html");
        // The null test has to come first, since a std::string must not be built from a null
        // pointer. The content "" still takes the last branch, so that list begins directly with
        // the path of Help.html and has no marker line.
        if (c.content && std::string(c.content) == "/")
            fs::create_directories(root_ / "prog/Uninstall.txt");
        else if (c.content)
            std::ofstream(root_ / "prog/Uninstall.txt")
                << c.content << file.string() << "\n<SDIR>" << (root_ / "prog").string() << "\n";
        messages_ = {};
        page_ = {};

        auto form = run(program("Uninstall"));
        // Asked first (the name), then told.
        ASSERT_EQ(messages_.shown.size(), 2u) << c.name;
        EXPECT_EQ(messages_.shown[1].kind, "plain") << c.name;
        EXPECT_EQ(messages_.shown[1].text, "Uninstall error!") << c.name;
        EXPECT_TRUE(form->stopFlag()) << c.name;
        // The empty script answered Yes, so the user did not decline; only the list stopped the
        // work.
        EXPECT_FALSE(form->declined()) << c.name;
        EXPECT_TRUE(fs::exists(file)) << c.name;
        EXPECT_TRUE(entriesLeft()) << c.name;
        EXPECT_TRUE(page_.opened.empty()) << c.name;
        EXPECT_TRUE(waits_.empty()) << c.name;
    }
}

// The one test that goes the real way: show starts the timer, the event loop fires it, and
// finished reports the end. The others call the timer's method through run.
TEST_F(UninstallWindowTest, ShownWindowRemovesTheListAfterItsTimer) {
    const fs::path a = touch("prog/data/a.tmp");
    const fs::path b = touch("prog/data/b.tmp");
    const fs::path kept = touch("prog/data/kept.txt");
    touch("prog/data/sub/one.dat");
    touch("prog/data/x/y/z.dat");
    // Files come before the folders that hold them, so each folder is empty when its line is
    // reached. <DIR> takes sub alone. <SDIR> takes y and then its emptied parent x, and stops at
    // data, where kept.txt remains.
    const std::vector<std::string> lines{
        "Tessiro Uninstall",
        (root_ / "prog/data/*.tmp").string(),
        (root_ / "prog/data/sub/one.dat").string(),
        "<DIR>" + (root_ / "prog/data/sub").string(),
        (root_ / "prog/data/x/y/z.dat").string(),
        "<SDIR>" + (root_ / "prog/data/x/y").string(),
    };
    writeList(lines);

    TForm1 form(program("Uninstall-test"), messages_, page_);
    form.setWait([this](int ms) { waits_.push_back(ms); });
    EXPECT_EQ(form.windowTitle(), "Movaro Video Converter Uninstall");
    EXPECT_EQ(form.size(), QSize(496, 360));
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_EQ(form.Label29->text(), "Uninstall Status");
    EXPECT_TRUE(form.Label29->font().bold());
    EXPECT_EQ(form.Label28->text(), "Please wait while Movaro Video Converter is removed from your computer.");
    EXPECT_EQ(form.Label27->text(), "Uninstall Movaro Video Converter...");
    EXPECT_EQ(form.Button14->text(), "Cancel");
    EXPECT_FALSE(form.Button14->isEnabled());
    EXPECT_EQ(form.Timer1->interval(), 1000);
    EXPECT_FALSE(form.Timer1->isActive());
    // The list box holds the raw lines with the marker included, six here.
    ASSERT_EQ(form.ListBox1->count(), static_cast<int>(lines.size()));
    EXPECT_EQ(form.ListBox1->item(5)->text().toStdString(), lines[5]);
    EXPECT_EQ(form.programDir().toStdString(), (root_ / "prog").string() + "/");

    // The spy must exist before show so that the signal cannot be missed. Its wait runs the event
    // loop, in which the 1000 ms timer fires, and returns as soon as the signal arrives; 60
    // seconds is only the upper limit.
    QSignalSpy finished(&form, &TForm1::finished);
    form.show();
    EXPECT_TRUE(form.Timer1->isActive());
    EXPECT_FALSE(form.ListBox1->isVisible());
    ASSERT_TRUE(finished.wait(60000));

    EXPECT_FALSE(fs::exists(a));
    EXPECT_FALSE(fs::exists(b));
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_FALSE(fs::exists(root_ / "prog/data/sub"));
    EXPECT_FALSE(fs::exists(root_ / "prog/data/x"));
    EXPECT_TRUE(fs::exists(root_ / "keep-root"));
    EXPECT_TRUE(entriesGone());
    // The label keeps the last line that names a file, lines[4], although the folder line lines[5]
    // comes after it.
    EXPECT_EQ(form.Label30->text().toStdString(), lines[4]);
    EXPECT_EQ(form.ProgressBar1->minimum(), 1);
    // Six lines less the marker give five steps, so the bar runs from 1 to 5 and ends full.
    EXPECT_EQ(form.ProgressBar1->maximum(), 5);
    EXPECT_EQ(form.ProgressBar1->value(), 5);
    // Together 1230 ms of pauses that the test does not spend, because the replaced wait only
    // records them.
    EXPECT_EQ(waits_, (std::vector<int>{200, 10, 10, 10, 1000}));
    EXPECT_EQ(messages_.count("information"), 1);
    EXPECT_EQ(page_.opened.size(), 1u);
    EXPECT_FALSE(form.isVisible());
}

// A crafted list, run under another name (which asks nothing): each attack
// beside a good line refuses the whole list before anything is deleted, says
// "Uninstall error!" and names the line in the log.
TEST_F(UninstallWindowTest, ACraftedListIsRefusedWholeAndChangesNothing) {
    const fs::path victim = touch("otherhome/.ssh/id_ed25519");
    const fs::path secret = touch("victims/secret.dat");
    // prog/data is a link to victims, so prog/data/secret.dat looks like a path inside the
    // program's folder while the file really lies outside it.
    fs::create_directory_symlink(root_ / "victims", root_ / "prog/data");
    const std::string prog = (root_ / "prog").string();
    const std::string attacks[] = {
        victim.string(),                                // another home folder
        prog + "/../otherhome/.ssh/id_ed25519",         // climbing out
        "prog/format.dat",                              // relative
        "../otherhome/.ssh/id_ed25519",                 // relative, climbing
        prog + "/data/secret.dat",                      // through a linked folder
        "<SDIR>" + prog + "/data/x",                    // the same, as a folder
        (root_ / "otherhome/.ssh/*").string(),          // a wildcard outside
        (root_ / "*/.ssh/id_ed25519").string(),         // a wildcard in a folder
        "<SDIR>" + (root_ / "otherhome/.ssh").string(), // a folder outside
        prog + "/victim-program",                       // not the product's
    };
    for (const auto& attack : attacks) {
        SCOPED_TRACE(attack);
        // Put back on each round and listed before the crafted line. That it still exists
        // afterwards shows that the whole list is checked before the first deletion, and not line
        // by line while deleting.
        const fs::path good = touch("prog/format.dat");
        writeList({"Tessiro Uninstall", good.string(), attack, (root_ / "prog/Help.html").string()});
        messages_ = {};
        page_ = {};
        waits_.clear();

        auto form = run(program("Uninstall-copy"));
        ASSERT_EQ(messages_.shown.size(), 1u);
        EXPECT_EQ(messages_.shown[0].kind, "plain");
        EXPECT_EQ(messages_.shown[0].text, "Uninstall error!");
        EXPECT_TRUE(form->stopFlag());
        EXPECT_TRUE(form->refusal().startsWith("Uninstall.txt line 3 refused (")) << form->refusal().toStdString();
        EXPECT_TRUE(form->refusal().endsWith("): " + QString::fromStdString(attack))) << form->refusal().toStdString();
        EXPECT_TRUE(fs::exists(good));
        EXPECT_TRUE(fs::exists(victim));
        EXPECT_TRUE(fs::exists(secret));
        EXPECT_TRUE(fs::is_symlink(root_ / "prog/data"));
        EXPECT_TRUE(entriesLeft());
        EXPECT_TRUE(page_.opened.empty());
        EXPECT_TRUE(waits_.empty());
    }
}

// An installation under a prefix whose name holds wildcard characters
// removes its own files only, never those of the names the characters would
// match; installed under bin/, the uninstaller finds its list in the
// product's data folder.
TEST_F(UninstallWindowTest, ABracketedPrefixIsTextAndTheListMayLieInTheDataFolder) {
    // Read as a pattern, v[12] would match v1 and v2 but not the folder v[12] itself. The files
    // made below under v1 and v2 are the ones such a reading would delete.
    const fs::path prefix = root_ / "v[12]";
    const fs::path own = touch("v[12]/bin/movaro-converter");
    const fs::path data = touch("v[12]/share/movaro-converter/format.dat");
    const fs::path v1 = touch("v1/bin/movaro-converter");
    const fs::path v2 = touch("v2/share/movaro-converter/format.dat");
    touch("v[12]/bin/Uninstall-x");
    writeList({"Tessiro Uninstall", own.string(), (prefix / "share/movaro-converter/*").string(),
               "<SDIR>" + (prefix / "share/movaro-converter").string()},
              "v[12]/share/movaro-converter/Uninstall.txt");

    auto form = run(QString::fromStdString((prefix / "bin/Uninstall-x").string()));
    EXPECT_FALSE(form->stopFlag()) << form->refusal().toStdString();
    EXPECT_EQ(messages_.count("information"), 1);
    EXPECT_FALSE(fs::exists(own));
    EXPECT_FALSE(fs::exists(data));
    // The wildcard line empties the data folder, the list file included. <SDIR> then removes that
    // folder and the emptied share above it, while the prefix stays because bin still holds
    // Uninstall-x.
    EXPECT_FALSE(fs::exists(prefix / "share"));
    EXPECT_TRUE(fs::exists(prefix / "bin/Uninstall-x"));
    EXPECT_TRUE(fs::exists(v1));
    EXPECT_TRUE(fs::exists(v2));
}

// The installation and the uninstaller together: `cmake --install` of this
// build into a temporary prefix writes the desktop entry and the list, and
// the uninstaller then leaves no file of it behind.
TEST_F(UninstallWindowTest, InstalledListRemovesTheWholeInstallation) {
    const fs::path prefix = root_ / "prefix";
    // The entry an earlier installation wrote under the program's name goes.
    fs::create_directories(prefix / "share/applications");
    std::ofstream(prefix / "share/applications/movaro-converter.desktop") << "[Desktop Entry]\n";
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(MOVARO_CMAKE_COMMAND),
                  {QStringLiteral("--install"), QStringLiteral(MOVARO_BUILD_DIR), QStringLiteral("--prefix"),
                   QString::fromStdString(prefix.string())});
    // Returns false when the command cannot be started as well as when five minutes run out, so
    // the exit code is read only after a real finish.
    ASSERT_TRUE(install.waitForFinished(300000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();

    const fs::path bin = prefix / "bin";
    const fs::path data = prefix / "share/movaro-converter";
    const fs::path entry = prefix / "share/applications/com.tessiro.MovaroConverter.desktop";
    std::ifstream desktop(entry);
    std::stringstream entryText;
    entryText << desktop.rdbuf();
    EXPECT_FALSE(fs::exists(prefix / "share/applications/movaro-converter.desktop"));
    EXPECT_NE(entryText.str().find("[Desktop Entry]\nType=Application\n"), std::string::npos);
    // The chosen files follow the program ("Open with" adds them), and the
    // entry offers the program for media files, with its icon.
    EXPECT_NE(entryText.str().find("\nExec=" + (bin / "movaro-converter").string() + " %F\n"), std::string::npos)
        << entryText.str();
    EXPECT_NE(entryText.str().find("\nMimeType=video/mp4;"), std::string::npos) << entryText.str();
    EXPECT_NE(entryText.str().find("audio/mpeg;"), std::string::npos) << entryText.str();
    EXPECT_NE(entryText.str().find("\nIcon=com.tessiro.MovaroConverter\n"), std::string::npos) << entryText.str();
    const fs::path icon = prefix / "share/icons/hicolor/scalable/apps/com.tessiro.MovaroConverter.svg";
    EXPECT_TRUE(fs::exists(icon));
    // The desktop's own checker, where it is installed.
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (!validator.isEmpty()) {
        QProcess validate;
        validate.setProcessChannelMode(QProcess::MergedChannels);
        validate.start(validator, {QString::fromStdString(entry.string())});
        ASSERT_TRUE(validate.waitForFinished(60000));
        // The text after << is evaluated only when the check fails. On success the output is
        // therefore still unread, and the next check can require that the validator printed
        // nothing at all.
        EXPECT_EQ(validate.exitCode(), 0) << validate.readAll().toStdString();
        EXPECT_EQ(validate.readAll().trimmed().toStdString(), "") << "hints or warnings";
    }

    // Nothing but programs in bin/; the data, the icons and the list elsewhere.
    std::set<std::string> programs;
    // A directory iterator gives its items in no fixed order; collecting them in a set makes the
    // comparison independent of it.
    for (const auto& item : fs::directory_iterator(bin)) programs.insert(item.path().filename().string());
    EXPECT_EQ(programs, (std::set<std::string>{"Uninstall", "movaro-cli", "movaro-converter"}));
    std::vector<std::string> lines;
    ASSERT_TRUE(uninstall::readLines(data / "Uninstall.txt", lines));
    ASSERT_TRUE(uninstall::isUninstallList(lines));
    for (const fs::path& expected : {bin / "movaro-converter", bin / "movaro-cli", data / "format.dat",
                                     data / "data/oldfilm.dat", data / "Complete.wav", data / "Help.html", entry, icon,
                                     prefix / "share/icons/hicolor/16x16/apps/com.tessiro.MovaroConverter.png",
                                     prefix / "share/icons/hicolor/256x256/apps/com.tessiro.MovaroConverter.png",
                                     prefix / "share/metainfo/com.tessiro.MovaroConverter.metainfo.xml",
                                     bin / "Uninstall", data / "Uninstall.txt"}) {
        // Each path has to stand in the list as exactly this text and also exist on disk. The
        // uninstaller and its list are among them, so they too are removed in the end.
        EXPECT_NE(std::find(lines.begin(), lines.end(), expected.string()), lines.end()) << expected;
        EXPECT_TRUE(fs::exists(expected)) << expected;
    }
    // The package's documentation is not part of an installation from source.
    EXPECT_FALSE(fs::exists(prefix / "share/doc"));

    // Points the search for desktop entries at the new installation instead of the folders from
    // SetUp, so the entry just installed is the one found.
    setenv("XDG_DATA_DIRS", (prefix / "share").c_str(), 1);
    // This program really is named "Uninstall", so the question comes up and needs a Yes.
    messages_.answers = {true};
    auto form = run(QString::fromStdString((bin / "Uninstall").string()));
    EXPECT_EQ(messages_.count("question"), 1);
    EXPECT_EQ(messages_.count("information"), 1);
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_FALSE(fs::exists(data));
    // Empty folders may remain under the prefix, but any other item counts as left behind and is
    // named in the message.
    for (const auto& item : fs::recursive_directory_iterator(prefix))
        EXPECT_TRUE(item.is_directory()) << item.path() << " was left";
}
