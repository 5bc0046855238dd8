// The update check and its download dialog against a real HTTP server on
// 127.0.0.1 started by the test, with a real Setup.ini and a program folder
// in a temporary folder. The message box answers from a script; the desktop
// records what it was asked to open or start.
#include "aux/update_check.h"
#include "aux/update_dialog.h"
#include "aux/update_list.h"
#include "aux/update_signature.h"
#include "settings/ini_file.h"
#include "tests/app/qt_print.h"
#include "tests/aux/loopback_http.h"
#include "tests/common/fixtures.h"
#include "widgets/web_address.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>

#include <fstream>
#include <map>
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

// Every file below `folder` (links as links, never followed) with its bytes
// or its link target: what "nothing changed" is checked against.
std::map<std::string, std::string> contentsBelow(const fs::path& folder) {
    std::map<std::string, std::string> contents;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path relative = fs::relative(it->path(), folder);
        if (it->is_symlink())
            contents[relative.string()] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_regular_file())
            contents[relative.string()] = readText(it->path());
        else
            contents[relative.string() + "/"] = "";
    }
    return contents;
}

// A key pair of the test's own: the check is given its public half.
struct TestKey {
    TestKey() { EXPECT_TRUE(updatesig::GenerateKeyPair(publicKey, secretKey)); }
    updatesig::PublicKey publicKey{};
    updatesig::SecretKey secretKey{};
};

std::string str(const QByteArray& data) { return data.toStdString(); }

class UpdateTest : public ::testing::Test {
protected:
    // The members are already constructed when this runs, so AppFolders and SetupSettings get
    // their paths before these folders are made here.
    void SetUp() override {
        fs::create_directories(dir / "exe");
        fs::create_directories(dir / "user");
    }

    // What the signature says of a download: the bytes it must have.
    static updatesig::SignedFile signedAs(const QString& address, const QByteArray& body) {
        return {address.toStdString(), static_cast<std::uint64_t>(body.size()), updatesig::Sha256Hex(str(body))};
    }
    QByteArray signature(const QByteArray& list, const std::vector<updatesig::SignedFile>& files = {}) const {
        return QByteArray::fromStdString(updatesig::SignUpdateList(str(list), files, key.secretKey));
    }

    UpdateServices services() {
        UpdateServices s;
        s.settings = &settings;
        s.message = &message;
        s.desktop = &desktop;
        s.version = "3.1";
        s.programFolder = q(dir / "exe");
        s.executableName = "movaro-converter";
        s.today = [] { return QDate(2024, 5, 6); };
        s.listDeadlineMs = listDeadlineMs;
        s.replacesProgramFiles = replacesProgramFiles;
        s.productPage = QUrl("https://www.tessiro.com/movaro/");
        return s;
    }

    void setAddress(const QString& address) { IniFile(folders.setupIni()).writeString("Setup", "UpdateList", address); }
    // The list and its signature file, which vouches for `files`.
    void serveList(const QByteArray& list, const std::vector<updatesig::SignedFile>& files = {}) {
        server.route("/up.txt", {.body = list});
        server.route("/up.txt.sig", {.body = signature(list, files)});
        setAddress(server.url("/up.txt"));
    }
    // Serves each file at its path; the list downloads them, signed, into its folder line.
    struct Download {
        QString path;
        QByteArray body;
        QString folder = "[AppDir]";
    };
    QByteArray serveDownloads(const QByteArray& head, const std::vector<Download>& downloads) {
        QByteArray list = head + "<download>\n";
        std::vector<updatesig::SignedFile> files;
        for (const Download& d : downloads) {
            server.route(d.path, {.body = d.body});
            list += server.url(d.path).toUtf8() + "\n" + d.folder.toUtf8() + "\n";
            files.push_back(signedAs(server.url(d.path), d.body));
        }
        serveList(list, files);
        return list;
    }

    // Runs a check to its end; the download dialog runs when it is asked for.
    void runCheck(bool preferencesShowing = true) {
        UpdateCheck check(services(), key.publicKey);
        TForm_Update form(services(), check.network());
        check.preferencesShowing = [preferencesShowing] { return preferencesShowing; };
        check.onBusy = [this](bool busy) { busyStates.push_back(busy); };
        check.showDownloads = [&](const TPendingDownloads& pending) {
            QObject::connect(&form.Download(), &UpdateDownload::fileStarted, [&] { counters << form.Label1->text(); });
            if (onDialog) onDialog(form);
            form.Run(pending);
            gaugeText = form.Gauge1->format();
            ++dialogs;
        };
        QSignalSpy finished(&check, &UpdateCheck::finished);
        check.start();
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

    TestKey key;
    int listDeadlineMs = 60000;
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
    std::function<void(TForm_Update&)> onDialog;
    bool replacesProgramFiles = true;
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
    for (const Address& a : addresses) EXPECT_EQ(IsAllowedUpdateAddress(QUrl(a.url)), a.allowed) << a.url;
    EXPECT_FALSE(IsWebAddress(QUrl("file:///etc/passwd")));
    EXPECT_FALSE(IsWebAddress(QUrl("javascript:alert(1)")));
    EXPECT_FALSE(IsWebAddress(QUrl("--help")));
    EXPECT_TRUE(IsWebAddress(QUrl("http://maker.example/new")));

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
    for (const Target& t : targets) {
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
        for (MessageResult a : c.answers) message.answer(a);
        serveList(c.list.body);
        server.route("/up.txt", c.list);
        runCheck();
        EXPECT_EQ(shown(), c.shown) << c.what;
        EXPECT_EQ(desktop.calls(), c.calls) << c.what;
        EXPECT_EQ(busyStates, (std::vector<bool>{true, false})) << c.what;
        EXPECT_EQ(dialogs, 0) << c.what;
    }
    for (const QString& path : server.requests())
        EXPECT_TRUE(path == "/up.txt" || path == "/up.txt.sig") << "only the list was fetched: " << path.toStdString();
}

TEST_F(UpdateTest, RedirectsAreFollowedOnlyToAllowedAddresses) {
    server.route("/up.txt", {.body = "3.1\n"});
    server.route("/moved", {.status = 302, .location = server.url("/up.txt").toUtf8()});
    server.route("/moved.sig", {.body = signature("3.1\n")});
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

// An installed copy announces a newer version and opens the product page,
// whether the list offers downloads or a page of its own; nothing else is
// fetched and no file of the program changes.
TEST_F(UpdateTest, AnInstalledCopyOpensTheProductPageInsteadOfDownloading) {
    replacesProgramFiles = false;
    for (const bool offersDownloads : {true, false}) {
        message.clear();
        desktop.clear();
        message.answer(MessageResult::Ok);
        if (offersDownloads)
            serveDownloads("3.2\nVersion 3.2\n", {{"/one.dat", "new"}});
        else
            serveList("3.2\nVersion 3.2 <link>https://maker.example/new\n<download>\n");
        runCheck();
        EXPECT_EQ(desktop.calls(), (std::vector<Call>{{"openUrl", "https://www.tessiro.com/movaro/"}}))
            << offersDownloads;
        EXPECT_EQ(shown().size(), 1u) << offersDownloads;
    }
    EXPECT_EQ(dialogs, 0);
    EXPECT_FALSE(fs::exists(dir / "exe" / "one.dat"));
    EXPECT_FALSE(fs::exists(dir / "exe" / "Update.dat"));
    EXPECT_FALSE(server.requests().contains("/one.dat")) << "nothing is downloaded";
}

TEST_F(UpdateTest, TwoDownloadsCountOneTwoWriteUpdateDatAndStartTheUpdater) {
    const QByteArray one = bytes(5000, 'a'), two = bytes(3000, 'b');
    server.route("/files/one.dat", {.body = one});
    server.route("/two.dat", {.body = two});
    serveList("3.2\nVersion 3.2\n<download>\n" + server.url("/files/one.dat").toUtf8() + "\n[AppDir]\\data\n" +
                  server.url("/two.dat").toUtf8() + "\n[AppDir]\n<end>\n",
              {signedAs(server.url("/files/one.dat"), one), signedAs(server.url("/two.dat"), two)});
    IniFile(folders.setupIni()).writeInteger("Setup", "Date_count", 5);
    QString labelOnShow;
    onDialog = [&](TForm_Update& form) { QTimer::singleShot(0, &form, [&] { labelOnShow = form.Label1->text(); }); };
    runCheck();

    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(labelOnShow, "[1/2]");
    EXPECT_EQ(counters, (QStringList{"[1/2]", "[2/2]"}));
    EXPECT_EQ(gaugeText, "100 %");
    EXPECT_EQ(readText(dir / "exe" / "data" / "one.dat"), one.toStdString());
    EXPECT_EQ(readText(dir / "exe" / "two.dat"), two.toStdString());
    EXPECT_EQ(readText(dir / "exe" / "Update.dat"), "movaro-converter\r\n" +
                                                        (dir / "exe" / "data" / "one.dat").string() + "\r\n" +
                                                        (dir / "exe" / "two.dat").string() + "\r\n");
    EXPECT_EQ(shown(), (std::vector<Shown>{{MessageKind::Information, "Version 3.2\n", MessageButtons::OkCancel},
                                           {MessageKind::Information, msg::DownloadFinished}}));
    EXPECT_EQ(settings.startDate(), "2024-05-06");
    EXPECT_EQ(settings.startDayCount(), 0);
    EXPECT_EQ(desktop.calls(), (std::vector<Call>{{"startProgram", q(dir / "exe" / "Upgrade")}, {"quit", ""}}));
}

// A download that would leave the program's folder, fails or is cut short
// ends with the download error: no Update.dat, no updater, and an older file
// of that name stays as it was. Files downloaded before it are thrown away
// with the staging folder: the program's folder is as it was.
TEST_F(UpdateTest, AFailedOrRefusedDownloadWritesNoUpdateDat) {
    const QByteArray good = bytes(2000, 'g');
    server.route("/good.dat", {.body = good});
    server.route("/short.dat", {.body = bytes(4000, 's'), .sendOnly = 1500});
    server.route("/missing.dat", {.status = 404, .body = "no such file"});
    server.route("/chunked.dat", {.body = bytes(100, 'c'), .contentLength = false});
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
    const auto before = contentsBelow(dir / "exe");
    for (const Case& c : cases) {
        message.clear();
        desktop.clear();
        counters.clear();
        // The signature vouches for the whole of each file.
        const QByteArray signedBody = c.address.endsWith("/short.dat") ? bytes(4000, 's') : bytes(100, 'c');
        serveList("3.2\nNews\n<download>\n" + server.url("/good.dat").toUtf8() + "\n[AppDir]\n" + c.address.toUtf8() +
                      "\n" + c.folder.toUtf8() + "\n",
                  {signedAs(server.url("/good.dat"), good), signedAs(c.address, signedBody)});
        runCheck();
        EXPECT_EQ(shown(), (std::vector<Shown>{{MessageKind::Information, "News\n", MessageButtons::OkCancel},
                                               {MessageKind::Error, c.error}}))
            << c.what;
        EXPECT_EQ(contentsBelow(dir / "exe"), before) << c.what;
        EXPECT_TRUE(desktop.calls().empty()) << c.what;
    }
    EXPECT_FALSE(server.requests().contains("/evil.dat")) << "a refused download is never asked for";
    EXPECT_FALSE(fs::exists(dir / "tmp"));
    EXPECT_FALSE(fs::exists(fs::path("/tmp/evil.dat")));
}

// Cancel while a file is coming in asks first; "Cancel" goes on, "OK" stops
// the download: the partial file is dropped, nothing is started. While the
// question is open the download waits: the rest of the file arriving then
// does not finish it.
TEST_F(UpdateTest, CancellingADownloadAsksAndLeavesNothingBehind) {
    int questions = 0;
    message.beforeAnswer = [&](const QString& text) {
        if (text != msg::CancelQuestion || ++questions != 2) return;
        server.release();
        QDeadlineTimer deadline(Wait);
        while (server.connections() > 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    server.route("/big.dat", {.body = bytes(100000, 'x'), .sendOnly = 4096, .keepOpen = true});
    std::ofstream(dir / "exe" / "big.dat") << "old";
    const auto before = contentsBelow(dir / "exe");
    serveList("3.2\nNews\n<download>\n" + server.url("/big.dat").toUtf8() + "\n[AppDir]\n",
              {signedAs(server.url("/big.dat"), bytes(100000, 'x'))});
    message.answer(MessageResult::Ok);     // the announcement
    message.answer(MessageResult::Cancel); // "are you sure?" - no
    message.answer(MessageResult::Ok);     // "are you sure?" - yes
    bool stillRunning = false;
    onDialog = [&](TForm_Update& form) {
        QObject::connect(&form.Download(), &UpdateDownload::progressed, &form, [&] {
            if (form.Download().value() < 4096) return;
            QTimer::singleShot(0, &form, [&] {
                form.bsSkinButton2->click();
                stillRunning = form.Download().running() && form.isVisible();
                form.bsSkinButton2->click();
            });
        });
    };
    runCheck();
    EXPECT_TRUE(stillRunning);
    EXPECT_EQ(shown(), (std::vector<Shown>{{MessageKind::Information, "News\n", MessageButtons::OkCancel},
                                           {MessageKind::Warning, msg::CancelQuestion, MessageButtons::OkCancel},
                                           {MessageKind::Warning, msg::CancelQuestion, MessageButtons::OkCancel}}));
    EXPECT_EQ(contentsBelow(dir / "exe"), before);
    EXPECT_TRUE(desktop.calls().empty());
}

TEST_F(UpdateTest, AnUpdaterThatDoesNotStartLeavesTheProgramRunning) {
    serveDownloads("3.2\nNews\n", {{"/one.dat", "1"}});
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

// The signature file, read and checked on its own: what the maker's tool
// writes reads back, and every change to the list or the file is refused.
TEST(UpdateSignature, OnlyTheMakersExactListAndFilesCheck) {
    const TestKey key, other;
    const std::string list = "3.2\nNews\n<download>\nhttps://u.example/a.dat\n[AppDir]\n";
    const std::vector<updatesig::SignedFile> files = {{"https://u.example/a.dat", 3, updatesig::Sha256Hex("abc")}};
    const std::string good = updatesig::SignUpdateList(list, files, key.secretKey);
    const std::optional<updatesig::UpdateSignature> read = updatesig::VerifyUpdateList(list, good, key.publicKey);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->files, files);
    EXPECT_EQ(read->listSize, list.size());
    EXPECT_EQ(updatesig::Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        return text.replace(text.find(from), from.size(), to);
    };
    const std::string hash = files[0].sha256;
    struct Case {
        const char* what;
        std::string list;
        std::string signature;
    } cases[] = {
        {"another key", list, updatesig::SignUpdateList(list, files, other.secretKey)},
        {"a changed list", replaced(list, "3.2", "3.9"), good},
        {"a longer list", list + "x", good},
        {"a changed size", list, replaced(good, "file 3 ", "file 4 ")},
        {"a changed hash", list, replaced(good, hash, std::string(64, '0'))},
        {"a changed address", list, replaced(good, "a.dat", "b.dat")},
        {"an added file", list, replaced(good, "signature ", "file 1 " + hash + " https://u.example/b\nsignature ")},
        {"no signature line", list, good.substr(0, good.find("signature "))},
        {"a short signature", list, good.substr(0, good.size() - 3) + "\n"},
        {"an upper-case signature", list, replaced(good, "signature ", "signature A")},
        {"empty", list, ""},
        {"another header", list, replaced(good, "signature 1", "signature 2")},
        {"too large", list, std::string(updatesig::MaxSignatureFileSize, '\n') + good},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(updatesig::VerifyUpdateList(c.list, c.signature, key.publicKey, &why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
    // The hex helpers take exactly their size in hex digits.
    EXPECT_FALSE(updatesig::FromHex("abc", 2));
    EXPECT_FALSE(updatesig::FromHex("zz00", 2));
    EXPECT_EQ(updatesig::FromHex("00ff", 2), (std::vector<unsigned char>{0x00, 0xff}));
}

// A list without a good signature is not used at all: no announcement, no
// download, nothing in the program's folder changes; the check warns that
// the update could not be verified.
TEST_F(UpdateTest, AListThatDoesNotVerifyChangesNothing) {
    TestKey other;
    std::ofstream(dir / "exe" / "Upgrade") << "old updater";
    std::ofstream(dir / "exe" / "movaro-converter") << "old program";
    const auto before = contentsBelow(dir / "exe");
    const QByteArray payload = "evil";
    server.route("/Upgrade", {.body = payload});
    const QByteArray list = "3.2\nNews\n<download>\n" + server.url("/Upgrade").toUtf8() + "\n[AppDir]\n";
    const std::vector<updatesig::SignedFile> files = {signedAs(server.url("/Upgrade"), payload)};
    const QByteArray good = signature(list, files);
    const QByteArray twoFiles = list + server.url("/movaro-converter").toUtf8() + "\n[AppDir]\n";
    struct Case {
        const char* what;
        QByteArray list;
        LoopbackHttpServer::Route signatureFile;
        int deadlineMs = 60000;
    } cases[] = {
        {"no signature file", list, {.status = 404, .body = "not here"}},
        {"signed with another key",
         list,
         {.body = QByteArray::fromStdString(updatesig::SignUpdateList(str(list), files, other.secretKey))}},
        {"a list changed after signing", QByteArray(list).replace("3.2", "3.3"), {.body = good}},
        {"a signature file changed after signing", list, {.body = QByteArray(good).replace("file 4 ", "file 5 ")}},
        {"a download the signature does not name", twoFiles, {.body = signature(twoFiles, files)}},
        {"a signature file larger than the limit",
         list,
         {.body = QByteArray(updatesig::MaxSignatureFileSize + 1, '\n') + good}},
        // The deadline covers the list and its signature file: the list itself
        // comes at once over the loopback.
        {"a signature file that never ends", list, {.body = good, .sendOnly = 10, .keepOpen = true}, 5000},
        {"an empty signature file", list, {.body = ""}},
    };
    for (const Case& c : cases) {
        message.clear();
        desktop.clear();
        listDeadlineMs = c.deadlineMs;
        serveList(c.list);
        server.route("/up.txt.sig", c.signatureFile);
        runCheck(false);
        EXPECT_EQ(shown(), (std::vector<Shown>{{MessageKind::Warning, msg::NotVerified}})) << c.what;
        EXPECT_EQ(dialogs, 0) << c.what;
        EXPECT_TRUE(desktop.calls().empty()) << c.what;
        EXPECT_EQ(contentsBelow(dir / "exe"), before) << c.what;
        server.release();
    }
    EXPECT_FALSE(server.requests().contains("/Upgrade")) << "nothing of an unverified list is fetched";
}

// A file that is not what the signature says (other bytes of the same size,
// more or fewer bytes) is refused after it arrived: the files before it stay
// in the staging folder, which goes away; the program's folder is as it was.
TEST_F(UpdateTest, ADownloadThatDoesNotMatchItsSignatureChangesNothing) {
    std::ofstream(dir / "exe" / "Upgrade") << "old updater";
    const auto before = contentsBelow(dir / "exe");
    const QByteArray good = bytes(3000, 'g'), signedBody = bytes(5000, 'u');
    QByteArray flipped = signedBody;
    flipped[4000] = static_cast<char>(flipped[4000] ^ 1);
    struct Case {
        const char* what;
        QByteArray served;
    } cases[] = {
        {"one byte changed", flipped},
        {"longer", signedBody + "x"},
        {"shorter", signedBody.left(4999)},
        {"far larger", bytes(3'000'000, 'z')},
    };
    for (const Case& c : cases) {
        message.clear();
        desktop.clear();
        server.route("/good.dat", {.body = good});
        server.route("/Upgrade", {.body = c.served});
        serveList("3.2\nNews\n<download>\n" + server.url("/good.dat").toUtf8() + "\n[AppDir]\\data\n" +
                      server.url("/Upgrade").toUtf8() + "\n[AppDir]\n",
                  {signedAs(server.url("/good.dat"), good), signedAs(server.url("/Upgrade"), signedBody)});
        runCheck();
        EXPECT_EQ(shown(), (std::vector<Shown>{{MessageKind::Information, "News\n", MessageButtons::OkCancel},
                                               {MessageKind::Warning, msg::NotVerified}}))
            << c.what;
        EXPECT_EQ(contentsBelow(dir / "exe"), before) << c.what;
        EXPECT_TRUE(desktop.calls().empty()) << c.what;
    }
    EXPECT_TRUE(server.requests().contains("/good.dat"));
}

// Links in the program's folder never carry a download elsewhere: a folder
// or a file of the target that is a symbolic link (to a place outside or even
// inside the program's folder) refuses the update before anything is
// fetched, and a link planted while the files come in refuses it before
// anything moves.
TEST_F(UpdateTest, DownloadsNeverWriteThroughSymbolicLinks) {
    const fs::path outside = dir / "outside";
    fs::create_directories(outside);
    fs::create_directories(dir / "exe" / "real");
    fs::create_directories(dir / "exe" / "a");
    std::ofstream(outside / "Help.html") << "outside help";
    std::ofstream(dir / "exe" / "real" / "Help.html") << "inside help";
    fs::create_directory_symlink(outside, dir / "exe" / "plugins");
    fs::create_symlink(outside / "Help.html", dir / "exe" / "Help.html");
    fs::create_directory_symlink(dir / "exe" / "real", dir / "exe" / "data");
    fs::create_directory_symlink(outside, dir / "exe" / "a" / "b");
    const QByteArray payload = "planted";
    struct Case {
        const char* what;
        QString name;
        QString folder;
        bool planted = false; // the link appears while the file comes in
    } cases[] = {
        {"a folder linked outside", "x.so", "[AppDir]\\plugins"},
        {"a file linked outside", "Help.html", "[AppDir]"},
        {"a folder linked inside", "Help.html", "[AppDir]\\data"},
        {"a deeper folder linked outside", "x.so", "[AppDir]\\a\\b"},
        {"a folder linked while downloading", "x.so", "[AppDir]\\late", true},
    };
    for (const Case& c : cases) {
        message.clear();
        desktop.clear();
        fs::remove(dir / "exe" / "late");
        server.route("/" + c.name, {.body = payload});
        serveList("3.2\nNews\n<download>\n" + server.url("/" + c.name).toUtf8() + "\n" + c.folder.toUtf8() + "\n",
                  {signedAs(server.url("/" + c.name), payload)});
        const auto before = contentsBelow(dir.path());
        onDialog = [&](TForm_Update& form) {
            if (!c.planted) return;
            QObject::connect(&form.Download(), &UpdateDownload::fileStarted, &form,
                             [&] { fs::create_directory_symlink(outside, dir / "exe" / "late"); });
        };
        runCheck();
        EXPECT_EQ(shown(), (std::vector<Shown>{{MessageKind::Information, "News\n", MessageButtons::OkCancel},
                                               {MessageKind::Error, msg::DownloadError}}))
            << c.what;
        auto after = contentsBelow(dir.path());
        if (c.planted) after.erase("exe/late");
        EXPECT_EQ(after, before) << c.what;
        EXPECT_TRUE(desktop.calls().empty()) << c.what;
        EXPECT_EQ(server.requests().contains("/" + c.name), c.planted) << c.what;
    }
    EXPECT_EQ(readText(outside / "Help.html"), "outside help");
    EXPECT_EQ(readText(dir / "exe" / "real" / "Help.html"), "inside help");
}

// A list larger than 64 KB is refused without reading it; one that does
// not arrive within the deadline ends the check. Either way the check ends
// with the server's message and nothing else is fetched.
TEST_F(UpdateTest, TheListHasASizeLimitAndADeadline) {
    const QByteArray huge = "3.2\nNews\n<download>\n" + QByteArray(300 * 1024, 'x');
    struct Case {
        const char* what;
        LoopbackHttpServer::Route list;
    } cases[] = {
        {"larger than the limit", {.body = huge}},
        {"one byte, then nothing", {.body = "3.2\nNews\n<download>\n", .sendOnly = 1, .keepOpen = true}},
    };
    listDeadlineMs = 2000;
    for (const Case& c : cases) {
        message.clear();
        serveList(c.list.body);
        server.route("/up.txt", c.list);
        runCheck(false);
        EXPECT_EQ(shown(), (std::vector<Shown>{{MessageKind::Warning, msg::ServerUnavailable}})) << c.what;
        server.release();
    }
    for (const QString& path : server.requests()) EXPECT_EQ(path, "/up.txt");
}

// The check never holds up the window: "Update Now" returns while the server
// has not answered, and the window's events go on until the deadline ends
// the check.
TEST_F(UpdateTest, TheWindowGoesOnWhileTheServerIsSlow) {
    server.route("/up.txt", {.body = "3.2\nNews\n<download>\n", .sendOnly = 2, .keepOpen = true});
    setAddress(server.url("/up.txt"));
    listDeadlineMs = 3000;
    UpdateCheck check(services(), key.publicKey);
    QSignalSpy finished(&check, &UpdateCheck::finished);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    check.start();
    EXPECT_TRUE(check.running());
    EXPECT_EQ(finished.count(), 0);
    ASSERT_TRUE(finished.wait(Wait));
    EXPECT_GT(ticks, 0);
    EXPECT_EQ(shown(), (std::vector<Shown>{{MessageKind::Warning, msg::ServerUnavailable}}));
    server.release();
}

// The announcement is outside text: the real message box shows it as
// written, never as rich text with links to open.
TEST_F(UpdateTest, TheAnnouncementIsShownAsPlainText) {
    const QByteArray announcement = "<a href=\"file:///etc/passwd\">Click</a> <img src=\"http://x/y.png\">\n";
    serveList("3.2\n" + announcement + "<download>\n");
    QtSkinMessage box;
    UpdateServices s = services();
    s.message = &box;
    UpdateCheck check(s, key.publicKey);
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* shownBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!shownBox) return;
        text = shownBox->text();
        format = shownBox->textFormat();
        shownBox->button(QMessageBox::Cancel)->click();
    });
    poll.start(20);
    QSignalSpy finished(&check, &UpdateCheck::finished);
    check.start();
    ASSERT_TRUE(finished.count() == 1 || finished.wait(Wait));
    EXPECT_EQ(text, QString::fromUtf8(announcement));
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_TRUE(desktop.calls().empty());
}

// The maker's tool: a key pair, a signed list with its download, and the
// program's check accepts the signature file with the public key the tool
// printed; the tool refuses an address the list does not name.
TEST(SigningTool, SignsWhatTheProgramAccepts) {
    fixtures::TempDir dir;
    const std::string tool = fixtures::Quote(MOVARO_SIGN_TOOL);
    const fs::path secret = dir / "maker.key", list = dir / "up.txt", file = dir / "Upgrade", out = dir / "keygen.txt";
    std::ofstream(list, std::ios::binary) << "3.2\nNews\n<download>\nhttps://u.example/Upgrade\n[AppDir]\n";
    std::ofstream(file, std::ios::binary) << "new updater";
    ASSERT_EQ(
        fixtures::Run(tool + " keygen " + fixtures::Quote(secret.string()) + " > " + fixtures::Quote(out.string())), 0);
    EXPECT_EQ(fs::status(secret).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    const std::string printed = readText(out);
    ASSERT_TRUE(printed.starts_with("public key "));
    const auto key = updatesig::FromHex(printed.substr(11, 64), 32);
    ASSERT_TRUE(key);
    updatesig::PublicKey publicKey{};
    std::copy(key->begin(), key->end(), publicKey.begin());

    const std::string sign = tool + " sign " + fixtures::Quote(secret.string()) + " " + fixtures::Quote(list.string()) +
                             " " + fixtures::Quote(file.string());
    EXPECT_NE(fixtures::Run(sign + " https://u.example/Other >/dev/null 2>&1"), 0);
    ASSERT_EQ(fixtures::Run(sign + " https://u.example/Upgrade >/dev/null"), 0);
    const auto checked = updatesig::VerifyUpdateList(readText(list), readText(dir / "up.txt.sig"), publicKey);
    ASSERT_TRUE(checked);
    EXPECT_EQ(
        checked->files,
        (std::vector<updatesig::SignedFile>{{"https://u.example/Upgrade", 11, updatesig::Sha256Hex("new updater")}}));
    EXPECT_EQ(fixtures::Run(tool + " verify " + printed.substr(11, 64) + " " + fixtures::Quote(list.string()) +
                            " >/dev/null"),
              0);
}
