// The update check and its download dialog against a real HTTP server on
// 127.0.0.1 started by the test, with a real Setup.ini and a program folder
// in a temporary folder. The message box answers from a script; the desktop
// records what it was asked to open or start.
#include "fixtures.h"
#include "ini_file.h"
#include "loopback_http.h"
#include "qt_print.h"
#include "update_check.h"
#include "update_dialog.h"
#include "update_list.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using Call = RecordingDesktopServices::Call;
namespace msg = update_messages;

namespace {

// Milliseconds, as both QSignalSpy::wait and QDeadlineTimer take them. It is only an upper limit:
// a run that succeeds goes on as soon as the awaited event arrives.
constexpr int Wait = 60000; // generous: the machine may be busy

QString q(const fs::path& path) { return QString::fromStdString(path.string()); }

// Binary mode keeps the "\r\n" line ends that the Update.dat comparison expects. A file that can't
// be opened gives an empty string, so comparing the result with "old" also proves that the file
// still exists.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Makes a repeatable pattern: seed 'a' (97) gives 97, 104, 111 and so on, wrapping at the size of
// a byte. As 7 and 256 share no factor, the first 256 bytes hold each byte value once, zero and
// line ends included, so a text conversion or a shifted block would show up in a comparison.
QByteArray bytes(int size, char seed) {
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) data[i] = static_cast<char>(seed + i * 7);
    return data;
}

// The scripted message box, with a look at each message before it is answered.
class TestMessage : public ScriptedSkinMessage {
public:
    // The hook runs before the base class records and answers the message, so a test can let
    // events happen while the question still counts as open.
    MessageResult show(MessageKind kind, const QString& text, MessageButtons buttons = MessageButtons::Ok) override {
        if (beforeAnswer) beforeAnswer(text);
        return ScriptedSkinMessage::show(kind, text, buttons);
    }
    std::function<void(const QString&)> beforeAnswer;
};

// The comparable form of a recorded message. The default for buttons lets the expected lists leave
// them out for messages with a plain OK.
struct Shown {
    MessageKind kind;
    QString text;
    MessageButtons buttons = MessageButtons::Ok;
    bool operator==(const Shown&) const = default;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the same
// namespace as Shown. Without it a failed comparison would print raw bytes.
void PrintTo(const Shown& s, std::ostream* out) {
    *out << "{kind " << static_cast<int>(s.kind) << ", \"" << s.text.toStdString() << "\""
         << (s.buttons == MessageButtons::OkCancel ? ", OK/Cancel}" : "}");
}

class UpdateTest : public ::testing::Test {
protected:
    // The members are already constructed when this runs, so AppFolders and SetupSettings get
    // their paths before these folders are made here.
    void SetUp() override {
        fs::create_directories(dir / "exe");
        fs::create_directories(dir / "user");
    }

    // Each call builds a new struct, but its pointers lead to the same fixture members, so the
    // check and the dialog share settings, messages and desktop, and neither may outlive the
    // fixture. Version 3.1 is what the lists are measured against: 3.2 is newer, 3.1 is not. The
    // fixed date makes the stored start date predictable.
    UpdateServices services() {
        UpdateServices s;
        s.settings = &settings;
        s.message = &message;
        s.desktop = &desktop;
        s.version = "3.1";
        s.programFolder = q(dir / "exe");
        s.executableName = "movaro-converter";
        s.today = [] { return QDate(2024, 5, 6); };
        return s;
    }

    // Writes to the ini file directly, after settings was constructed, so the tests depend on a
    // check seeing the address that is in the file at that time.
    void setAddress(const QString& address) { IniFile(folders.setupIni()).writeString("Setup", "UpdateList", address); }
    // Replaces whatever route "/up.txt" had with a plain successful one. A test that needs another
    // status or a broken body must set its route after this call.
    void serveList(const QByteArray& list) {
        server.route("/up.txt", {.body = list});
        setAddress(server.url("/up.txt"));
    }

    // Runs a check to its end; the download dialog runs when it is asked for.
    void runCheck(bool preferencesShowing = true) {
        // The form uses the network object of the check, so the check is declared first and, as
        // locals are destroyed in reverse order, outlives the form.
        UpdateCheck check(services());
        TForm_Update form(services(), check.network());
        check.preferencesShowing = [preferencesShowing] { return preferencesShowing; };
        check.onBusy = [this](bool busy) { busyStates.push_back(busy); };
        // Called from inside the check when the user accepts the downloads. onDialog must come
        // before Run, because Run returns only when the dialog is done; for the same reason the
        // gauge is read after it.
        check.showDownloads = [&](const TPendingDownloads& pending) {
            // The label is read at the moment a file starts, which gives one counter text per
            // file. The list keeps growing over several runCheck calls unless the test clears it.
            QObject::connect(&form.Download(), &UpdateDownload::fileStarted, [&] { counters << form.Label1->text(); });
            if (onDialog) onDialog(form);
            form.Run(pending);
            gaugeText = form.Gauge1->format();
            ++dialogs;
        };
        // The spy must exist before start(), since a check that needs no network may finish inside
        // that call.
        QSignalSpy finished(&check, &UpdateCheck::finished);
        check.start();
        // The count is tested first because wait() only notices signals that arrive after it is
        // called; for a check that has already finished it would sit out the whole limit. A
        // failure here leaves runCheck only, and the calling test goes on.
        ASSERT_TRUE(finished.count() == 1 || finished.wait(Wait));
        EXPECT_FALSE(check.running());
    }

    // Reduces the recorded messages to the three compared fields, in the order in which they
    // appeared.
    std::vector<Shown> shown() const {
        std::vector<Shown> result;
        for (const auto& s : message.shown()) result.push_back({s.kind, s.text, s.buttons});
        return result;
    }

    // Members are initialised in the order of declaration: folders needs dir, and settings needs
    // folders. Being first, dir is also destroyed last, after everything that uses its paths.
    fixtures::TempDir dir;
    AppFolders folders{q(dir / "exe"), q(dir / "user")};
    SetupSettings settings{folders};
    TestMessage message;
    RecordingDesktopServices desktop;
    LoopbackHttpServer server;
    std::vector<bool> busyStates;
    QStringList counters;
    QString gaugeText;
    int dialogs = 0;
    // Gives a test the form after it is built and before it runs, the time to connect signals or
    // queue a timer for the running dialog.
    std::function<void(TForm_Update&)> onDialog;
};

} // namespace

TEST(UpdateList, ParsesVersionAnnouncementLinkAndDownloads) {
    // The first line is the version, the text up to the marker is the announcement, and then lines
    // come in pairs of address and folder. Reading stops at <end>, so the last address is ignored.
    const TUpdateList plain = ParseUpdateList(
        "3.25\nNew features.\nMore.\n<download>\n"
        "https://a.example/x/one.dat\n[AppDir]\\data\n"
        "https://a.example/two.dat\n[AppDir]\n<end>\nhttps://a.example/never\n");
    EXPECT_DOUBLE_EQ(plain.Version, 3.25);
    EXPECT_TRUE(plain.HasDownload);
    EXPECT_EQ(plain.Announcement, "New features.\nMore.\n");
    EXPECT_FALSE(plain.HasLink);
    EXPECT_EQ(plain.Addresses, (QStringList{"https://a.example/x/one.dat", "https://a.example/two.dat"}));
    EXPECT_EQ(plain.Folders, (QStringList{"[AppDir]\\data", "[AppDir]"}));

    // The link ends before the "!", which stays in the announcement once the marker and the
    // address are cut out. As <download> stands on the same line, the announcement has no line
    // end.
    const TUpdateList link = ParseUpdateList("4\nSee the page <link>https://maker.example/v4!<download>");
    EXPECT_TRUE(link.HasLink);
    EXPECT_EQ(link.Link, "https://maker.example/v4");
    EXPECT_EQ(link.Announcement, "See the page !");
    EXPECT_TRUE(link.Addresses.isEmpty());

    struct Case {
        const char* text;
        double version;
        bool download;
        int pairs;
    } cases[] = {
        {"abc\n<download>\n", 1.0, true, 0},               // not a number: 1.0
        {"3,5\n<download>\n", 1.0, true, 0},               // only a point is a decimal separator
        {" 3.1 \nno marker\n", 3.1, false, 0},             // blanks around the number
        {"5", 5.0, false, 0},                              // one line only
        {"5\n<download>\nhttps://a/x\n", 5.0, true, 0},    // an address without its folder line
        {"5\n<download>\nhttps://a/x\nf\n", 5.0, true, 1}, // ends with the text
    };
    // An unreadable version counts as 1.0, which is below the 3.1 used by the fixture, so such a
    // list offers no update. An address whose folder line is missing is dropped, which gives 0
    // pairs.
    for (const Case& c : cases) {
        const TUpdateList list = ParseUpdateList(c.text);
        EXPECT_DOUBLE_EQ(list.Version, c.version) << c.text;
        EXPECT_EQ(list.HasDownload, c.download) << c.text;
        EXPECT_EQ(list.Addresses.size(), c.pairs) << c.text;
    }
}

TEST(UpdateList, AddressesAndTargetsStayWhereTheyBelong) {
    struct Address {
        const char* url;
        bool allowed;
    } addresses[] = {
        {"https://updates.example/up.txt", true},
        {"http://127.0.0.1:8080/up.txt", true},
        {"http://[::1]/up.txt", true},
        {"http://updates.example/up.txt", false},
        {"http://localhost/up.txt", false},
        {"ftp://updates.example/up.txt", false},
        {"file:///etc/passwd", false},
        {"up.txt", false},
        {"", false},
    };
    // HTTPS is accepted for a named host, plain HTTP only for a numeric loopback address. The name
    // "localhost" is refused because a name depends on how it is resolved. The HTTP tests below
    // rely on the exception for 127.0.0.1.
    for (const Address& a : addresses) EXPECT_EQ(IsAllowedUpdateAddress(QUrl(a.url)), a.allowed) << a.url;
    EXPECT_FALSE(IsAllowedWebPage(QUrl("file:///etc/passwd")));
    EXPECT_FALSE(IsAllowedWebPage(QUrl("javascript:alert(1)")));
    // A page for the browser may use plain HTTP on a named host, unlike the address of a list or a
    // download.
    EXPECT_TRUE(IsAllowedWebPage(QUrl("http://maker.example/new")));

    const QString app = "/opt/movaro";
    struct Target {
        const char* address;
        const char* folder;
        const char* target; // "" when refused
    } targets[] = {
        {"https://u.example/a/one.dat", "[AppDir]\\data", "/opt/movaro/data/one.dat"},
        {"https://u.example/one.dat", "[AppDir]\\data\\sub\\", "/opt/movaro/data/sub/one.dat"},
        {"https://u.example/one.dat", "[AppDir]/data", "/opt/movaro/data/one.dat"},
        {"https://u.example/one.dat", "[AppDir]", "/opt/movaro/one.dat"},
        {"https://u.example/one.dat", "", "/opt/movaro/one.dat"},
        {"https://u.example/one.dat", "[AppDir]\\..\\..\\etc", ""},
        {"https://u.example/one.dat", "[AppDir]\\data\\..", ""},
        {"https://u.example/one.dat", "[AppDir]\\\\etc", ""},
        {"https://u.example/one.dat", "[AppDir]//etc", ""},
        {"https://u.example/", "[AppDir]", ""},
        {"https://u.example/..", "[AppDir]", ""},
        {"https://u.example/a\\..\\..\\x", "[AppDir]", ""},
    };
    // [AppDir] or an empty folder stands for the program folder, backslashes become slashes, and
    // the last part of the address is the file name. So "[AppDir]\data\sub\" with one.dat gives
    // /opt/movaro/data/sub/one.dat. A ".." is refused even in "[AppDir]\data\..", which would lead
    // back to the program folder itself.
    for (const Target& t : targets) {
        // A refusal is an empty optional, turned into "" here to match the table.
        const std::optional<QString> target = UpdateDownloadTarget(app, t.address, t.folder);
        EXPECT_EQ(target.value_or(""), QString(t.target)) << t.address << " " << t.folder;
    }
}

// "Update Now" with the lists a server may give: each case shows its messages
// and asks the desktop for what it shows.
TEST_F(UpdateTest, TheListDecidesWhatIsShown) {
    const QString page = "https://maker.example/new";
    struct Case {
        const char* what;
        LoopbackHttpServer::Route list;
        std::vector<MessageResult> answers;
        std::vector<Shown> shown;
        std::vector<Call> calls;
    };
    // Cutting a link out leaves its line end behind: "Version 3.2 is out.\n" followed by the
    // emptied line gives "Version 3.2 is out.\n\n". A list with a link opens the page instead of
    // downloading, even if address pairs follow, so no dialog appears. A failed status or a short
    // body gives the server warning, while a reply without a length counts as no connection.
    const std::vector<Case> cases = {
        {"3.1 against 3.1",
         {.body = "3.1\nNew!\n<download>\nhttps://u.example/a\n[AppDir]\n"},
         {},
         {{MessageKind::Information, msg::NoUpdates}},
         {}},
        {"a first line that is no number",
         {.body = "three\nNew!\n<download>\n"},
         {},
         {{MessageKind::Information, msg::NoUpdates}},
         {}},
        {"newer without a download marker", {.body = "3.2\nJust news.\n"}, {}, {}, {}},
        {"a link, confirmed",
         {.body = "3.2\nVersion 3.2 is out.\n<link>" + page.toUtf8() + "\n<download>\nhttps://u.example/a\n[AppDir]\n"},
         {MessageResult::Ok},
         {{MessageKind::Information, "Version 3.2 is out.\n\n", MessageButtons::OkCancel}},
         {{"openUrl", page}}},
        {"a link, cancelled",
         {.body = "3.2\nNews <link>" + page.toUtf8() + "\n<download>\n"},
         {MessageResult::Cancel},
         {{MessageKind::Information, "News \n", MessageButtons::OkCancel}},
         {}},
        {"a link that is no web page",
         {.body = "3.2\nNews <link>file:///etc/passwd\n<download>\n"},
         {MessageResult::Ok},
         {{MessageKind::Information, "News \n", MessageButtons::OkCancel}},
         {}},
        {"the server fails",
         {.status = 500, .body = "broken"},
         {},
         {{MessageKind::Warning, msg::ServerUnavailable}},
         {}},
        {"no length",
         {.body = "3.2\nNews\n<download>\n", .contentLength = false},
         {},
         {{MessageKind::Error, msg::NoConnection}},
         {}},
        {"cut short",
         {.body = "3.2\nNews\n<download>\n", .sendOnly = 5},
         {},
         {{MessageKind::Warning, msg::ServerUnavailable}},
         {}},
    };
    for (const Case& c : cases) {
        message.clear();
        desktop.clear();
        busyStates.clear();
        // Answers are queued after clear() and used in the order in which the messages appear.
        for (MessageResult a : c.answers) message.answer(a);
        // Sets the address and a plain route; the next line then puts the route of the case in its
        // place. In the opposite order the status, missing length and short body would be lost.
        serveList(c.list.body);
        server.route("/up.txt", c.list);
        runCheck();
        EXPECT_EQ(shown(), c.shown) << c.what;
        EXPECT_EQ(desktop.calls(), c.calls) << c.what;
        // Exactly one switch to busy and one back, also when the check fails, so the window can't
        // be left in its busy state.
        EXPECT_EQ(busyStates, (std::vector<bool>{true, false})) << c.what;
        EXPECT_EQ(dialogs, 0) << c.what;
    }
    // The request log runs on over the whole loop, so nine cases must leave nine requests: one
    // each, with no retry after a failure.
    EXPECT_EQ(server.requests().size(), cases.size()) << "only the list was fetched";
}

TEST_F(UpdateTest, RedirectsAreFollowedOnlyToAllowedAddresses) {
    server.route("/up.txt", {.body = "3.1\n"});
    server.route("/moved", {.status = 302, .location = server.url("/up.txt").toUtf8()});
    server.route("/away", {.status = 302, .location = "http://192.0.2.1/up.txt"});
    setAddress(server.url("/moved"));
    runCheck();
    EXPECT_EQ(shown(), (std::vector<Shown>{{MessageKind::Information, msg::NoUpdates}}));
    message.clear();
    setAddress(server.url("/away"));
    runCheck();
    EXPECT_EQ(shown(), (std::vector<Shown>{{MessageKind::Warning, msg::ServerUnavailable}}));
}

// No server, no address, or an address that is not allowed: the network
// message while Preferences shows, nothing from the automatic check.
TEST_F(UpdateTest, WithoutAServerTheCheckSaysSoOnlyInPreferences) {
    // The address is taken while the server still listens, so that it holds a real port, on which
    // nothing answers after close().
    const QString down = server.url("/up.txt");
    server.close();
    for (const QString& address : {down, QString(), QStringLiteral("http://192.0.2.1/up.txt")}) {
        setAddress(address);
        message.clear();
        runCheck(true);
        EXPECT_EQ(shown(), (std::vector<Shown>{{MessageKind::Error, msg::NoConnection}})) << address.toStdString();
        message.clear();
        runCheck(false);
        EXPECT_TRUE(shown().empty()) << address.toStdString();
    }
    // The automatic check still says when the server answers wrongly.
    LoopbackHttpServer failing;
    // A second server is needed because the one of the fixture has been closed above.
    failing.route("/up.txt", {.status = 503, .body = "busy"});
    setAddress(failing.url("/up.txt"));
    message.clear();
    runCheck(false);
    EXPECT_EQ(shown(), (std::vector<Shown>{{MessageKind::Warning, msg::ServerUnavailable}}));
}

TEST_F(UpdateTest, TwoDownloadsCountOneTwoWriteUpdateDatAndStartTheUpdater) {
    const QByteArray one = bytes(5000, 'a'), two = bytes(3000, 'b');
    server.route("/files/one.dat", {.body = one});
    server.route("/two.dat", {.body = two});
    // The folder "data" does not exist yet, so the download has to create it. The two files differ
    // in size and content, so swapped targets would be noticed.
    serveList("3.2\nVersion 3.2\n<download>\n" + server.url("/files/one.dat").toUtf8() + "\n[AppDir]\\data\n" +
              server.url("/two.dat").toUtf8() + "\n[AppDir]\n<end>\n");
    // A start value other than 0 makes the reset of the day count visible below.
    IniFile(folders.setupIni()).writeInteger("Setup", "Date_count", 5);
    QString labelOnShow;
    // A zero timer fires once the event loop runs, which is inside Run, so this reads the label of
    // the running dialog and not its initial text.
    onDialog = [&](TForm_Update& form) { QTimer::singleShot(0, &form, [&] { labelOnShow = form.Label1->text(); }); };
    runCheck();

    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(labelOnShow, "[1/2]");
    EXPECT_EQ(counters, (QStringList{"[1/2]", "[2/2]"}));
    EXPECT_EQ(gaugeText, "100 %");
    EXPECT_EQ(readText(dir / "exe" / "data" / "one.dat"), one.toStdString());
    EXPECT_EQ(readText(dir / "exe" / "two.dat"), two.toStdString());
    // The first line is the name of the executable, followed by one full path per file in download
    // order, each line ended by "\r\n", the last one too.
    EXPECT_EQ(readText(dir / "exe" / "Update.dat"), "movaro-converter\r\n" +
                                                        (dir / "exe" / "data" / "one.dat").string() + "\r\n" +
                                                        (dir / "exe" / "two.dat").string() + "\r\n");
    EXPECT_EQ(shown(), (std::vector<Shown>{{MessageKind::Information, "Version 3.2\n", MessageButtons::OkCancel},
                                           {MessageKind::Information, msg::DownloadFinished}}));
    EXPECT_EQ(settings.startDate(), "2024-05-06");
    EXPECT_EQ(settings.startDayCount(), 0);
    // The order matters: the updater is started first, and the program quits only after that.
    EXPECT_EQ(desktop.calls(), (std::vector<Call>{{"startProgram", q(dir / "exe" / "Upgrade")}, {"quit", ""}}));
}

// A download that would leave the program's folder, fails or is cut short
// ends with the download error: no Update.dat, no updater, and an older file
// of that name stays as it was. Files downloaded before it stay.
TEST_F(UpdateTest, AFailedOrRefusedDownloadWritesNoUpdateDat) {
    const QByteArray good = bytes(2000, 'g');
    server.route("/good.dat", {.body = good});
    server.route("/short.dat", {.body = bytes(4000, 's'), .sendOnly = 1500});
    server.route("/missing.dat", {.status = 404, .body = "no such file"});
    server.route("/chunked.dat", {.body = bytes(100, 'c'), .contentLength = false});
    // These files have the names of two downloads that fail. The temporary stream closes at the
    // end of the statement, so the text is on disk before the first check.
    std::ofstream(dir / "exe" / "short.dat") << "old";
    std::ofstream(dir / "exe" / "missing.dat") << "old";
    struct Case {
        const char* what;
        QString address;
        QString folder;
        QString error;
    } cases[] = {
        {"a folder above the program's", server.url("/evil.dat"), "[AppDir]\\..\\..\\tmp", msg::DownloadError},
        {"an absolute folder", server.url("/evil.dat"), "[AppDir]\\\\tmp", msg::DownloadError},
        {"no file name", server.url("/"), "[AppDir]", msg::DownloadError},
        {"not HTTPS", "http://192.0.2.1/evil.dat", "[AppDir]", msg::DownloadError},
        {"cut short", server.url("/short.dat"), "[AppDir]", msg::DownloadError},
        {"not found", server.url("/missing.dat"), "[AppDir]", msg::DownloadError},
        {"no length", server.url("/chunked.dat"), "[AppDir]", msg::NoConnection},
    };
    // In each case good.dat comes first and succeeds, so the failure hits the second file, after
    // something has already been written.
    for (const Case& c : cases) {
        message.clear();
        desktop.clear();
        counters.clear();
        // Removed in each round, so that finding it afterwards proves it was downloaded in this
        // round and not left from an earlier one.
        fs::remove(dir / "exe" / "good.dat");
        serveList("3.2\nNews\n<download>\n" + server.url("/good.dat").toUtf8() + "\n[AppDir]\n" + c.address.toUtf8() +
                  "\n" + c.folder.toUtf8() + "\n");
        runCheck();
        EXPECT_EQ(shown(), (std::vector<Shown>{{MessageKind::Information, "News\n", MessageButtons::OkCancel},
                                               {MessageKind::Error, c.error}}))
            << c.what;
        EXPECT_EQ(readText(dir / "exe" / "good.dat"), good.toStdString()) << c.what;
        EXPECT_FALSE(fs::exists(dir / "exe" / "Update.dat")) << c.what;
        EXPECT_TRUE(desktop.calls().empty()) << c.what;
        EXPECT_TRUE(readText(dir / "exe" / "short.dat") == "old") << c.what;
        EXPECT_TRUE(readText(dir / "exe" / "missing.dat") == "old") << c.what;
    }
    EXPECT_FALSE(server.requests().contains("/evil.dat")) << "a refused download is never asked for";
    EXPECT_FALSE(fs::exists(dir / "tmp"));
    EXPECT_FALSE(fs::exists(fs::path("/tmp/evil.dat")));
    // Looks for names with something added after ".dat", such as "short.dat.x". Finished files end
    // in ".dat" and do not match.
    for (const auto& entry : fs::directory_iterator(dir / "exe"))
        EXPECT_EQ(entry.path().filename().string().find(".dat."), std::string::npos) << "no temporary file is left";
}

// Cancel while a file is coming in asks first; "Cancel" goes on, "OK" stops
// the download: the partial file is dropped, nothing is started. While the
// question is open the download waits: the rest of the file arriving then
// does not finish it.
TEST_F(UpdateTest, CancellingADownloadAsksAndLeavesNothingBehind) {
    int questions = 0;
    message.beforeAnswer = [&](const QString& text) {
        // The text is compared first, so the announcement does not raise the count. Only the
        // second question, the one answered with OK, lets the rest of the file in.
        if (text != msg::CancelQuestion || ++questions != 2) return;
        server.release();
        QDeadlineTimer deadline(Wait);
        // Events are handled until the server has sent the rest and closed the connection, or the
        // time limit passes.
        while (server.connections() > 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // More rounds give the client the chance to handle data that has arrived; a download that
        // did not wait for the answer would finish here and show up in the checks below.
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    // Sends 4096 of the 100000 bytes and then holds the connection open, so the download stays
    // unfinished for as long as the test needs.
    server.route("/big.dat", {.body = bytes(100000, 'x'), .sendOnly = 4096, .keepOpen = true});
    std::ofstream(dir / "exe" / "big.dat") << "old";
    serveList("3.2\nNews\n<download>\n" + server.url("/big.dat").toUtf8() + "\n[AppDir]\n");
    message.answer(MessageResult::Ok);     // the announcement
    message.answer(MessageResult::Cancel); // "are you sure?" - no
    message.answer(MessageResult::Ok);     // "are you sure?" - yes
    bool stillRunning = false;
    onDialog = [&](TForm_Update& form) {
        QObject::connect(&form.Download(), &UpdateDownload::progressed, &form, [&] {
            // Waits until the whole first part has arrived, so that there is a partial file to
            // drop.
            if (form.Download().value() < 4096) return;
            // The clicks come from the event loop and not from within the signal, so the download
            // is not stopped in the middle of its own progress report.
            QTimer::singleShot(0, &form, [&] {
                form.bsSkinButton2->click();
                // The first click returns after its question was answered with Cancel, so the
                // download must still be running and the dialog visible. The second click then
                // stops it.
                stillRunning = form.Download().running() && form.isVisible();
                form.bsSkinButton2->click();
            });
        });
    };
    runCheck();
    EXPECT_TRUE(stillRunning);
    // The list ends with the second question: a cancelled download shows neither the error nor the
    // finished message.
    EXPECT_EQ(shown(), (std::vector<Shown>{{MessageKind::Information, "News\n", MessageButtons::OkCancel},
                                           {MessageKind::Warning, msg::CancelQuestion, MessageButtons::OkCancel},
                                           {MessageKind::Warning, msg::CancelQuestion, MessageButtons::OkCancel}}));
    EXPECT_TRUE(readText(dir / "exe" / "big.dat") == "old");
    EXPECT_FALSE(fs::exists(dir / "exe" / "Update.dat"));
    EXPECT_TRUE(desktop.calls().empty());
}

TEST_F(UpdateTest, AnUpdaterThatDoesNotStartLeavesTheProgramRunning) {
    server.route("/one.dat", {.body = "1"});
    serveList("3.2\nNews\n<download>\n" + server.url("/one.dat").toUtf8() + "\n[AppDir]\n");
    // Makes the desktop report that the program could not be started. The list of calls then ends
    // with startProgram, without the "quit" that follows a successful start.
    desktop.result = false;
    runCheck();
    EXPECT_TRUE(fs::exists(dir / "exe" / "Update.dat"));
    EXPECT_EQ(desktop.calls(), (std::vector<Call>{{"startProgram", q(dir / "exe" / "Upgrade")}}));
}

// HTTPS checks the server's certificate: a server on this machine with a
// certificate nobody vouches for gets no request, and the check says there
// is no connection.
TEST_F(UpdateTest, AnUntrustedCertificateIsRefused) {
    if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS backend";
    const std::string key = (dir / "key.pem").string(), cert = (dir / "cert.pem").string();
    ASSERT_EQ(fixtures::Run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1"
                            " -addext subjectAltName=IP:127.0.0.1 -keyout " +
                            fixtures::Quote(key) + " -out " + fixtures::Quote(cert) + " >/dev/null 2>&1"),
              0);
    QFile keyFile(QString::fromStdString(key)), certFile(QString::fromStdString(cert));
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly) && certFile.open(QIODevice::ReadOnly));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(&certFile));
    tls.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa));
    // Hides the server of the fixture, which speaks plain HTTP.
    QSslServer server;
    server.setSslConfiguration(tls);
    // Port 0 lets the system choose a free port, which is read back for the address below.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    int requests = 0;
    // This server would answer properly. If the certificate were accepted, the request would be
    // counted, and the list "3.2" without a download marker would show no message, so both checks
    // at the end would fail.
    QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, [&] {
        while (QTcpSocket* socket = server.nextPendingConnection())
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [&requests, socket] {
                if (socket->readAll().contains("GET")) ++requests;
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\n3.2\n");
            });
    });
    setAddress(QStringLiteral("https://127.0.0.1:%1/up.txt").arg(server.serverPort()));
    runCheck();
    EXPECT_EQ(shown(), (std::vector<Shown>{{MessageKind::Error, msg::NoConnection}}));
    EXPECT_EQ(requests, 0);
}
