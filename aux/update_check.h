// The update check and the update download, without widgets: they talk to
// the user through the message box interface and to the desktop through the
// desktop services (the web page, the updater, the end of the program).
//
// The check fetches the update list and its signature file (the list's
// address with ".sig" added), checks the signature against the program's
// public key, compares the list's version with the program's, shows the
// announcement and then opens its web page or hands the pending downloads to
// the download dialog (an installed copy opens the product page instead). The download fetches each file into a private staging
// folder and checks its signed size and SHA-256; only when every file has
// passed do they move to their places in the program's folder. Then it
// writes Update.dat, starts the updater "Upgrade" beside the program and
// ends the program. A list, signature or file that does not check changes
// nothing in the program's folder.
//
// Both run on the main thread over QNetworkAccessManager and return at once
// (the network never holds up the window); their message boxes are modal.
#pragma once

#include "aux/update_list.h"
#include "aux/update_signature.h"
#include "aux/update_staging.h"
#include "settings/setup_settings.h"
#include "widgets/desktop_services.h"
#include "widgets/skin_message.h"

#include <QDate>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

namespace update_messages {
inline const QString NoConnection = QStringLiteral("Can not updating, please check your network connection!");
inline const QString ServerUnavailable = QStringLiteral("Server is unavailable, please try again later!");
inline const QString NoUpdates = QStringLiteral("No updates available now!");
inline const QString DownloadError = QStringLiteral("Downloading error! Please try again later.");
inline const QString DownloadFinished =
    QStringLiteral("Downloading finished, the software will restart to complete update.");
inline const QString CancelQuestion = QStringLiteral("In updating process, are you sure to exit?");
inline const QString NotVerified = QStringLiteral("The update could not be verified and was not installed.");
} // namespace update_messages

// What the check and the download need from the program.
struct UpdateServices {
    SetupSettings* settings = nullptr;
    SkinMessage* message = nullptr;
    DesktopServices* desktop = nullptr;
    // The version the list is compared with.
    QString version;
    // The program's folder: downloads, Update.dat and the updater are there.
    QString programFolder;
    // Line 1 of Update.dat: the program's own file name (without folder).
    QString executableName;
    // False for an installed copy (a package, cmake --install), whose files
    // only its installer replaces: a newer version's announcement then opens
    // productPage instead of downloading.
    bool replacesProgramFiles = true;
    QUrl productPage;
    // Today, for the start day count reset after a download.
    std::function<QDate()> today = [] { return QDate::currentDate(); };
    // The list and its signature must have arrived within this time.
    int listDeadlineMs = 60000;
};

// GET of an update address: only allowed addresses (IsAllowedUpdateAddress),
// also after a redirect; 60 s without a byte ends the transfer.
QNetworkReply* GetUpdateAddress(QNetworkAccessManager& network, const QUrl& url);

// The pending downloads of an update list.
struct TPendingDownloads {
    QStringList Addresses;
    QStringList Folders;
    // What the signature says of each download (size, SHA-256), in order.
    std::vector<updatesig::SignedFile> Signed;
};

class UpdateCheck : public QObject {
    Q_OBJECT
public:
    // Checks signatures with the program's built-in key.
    explicit UpdateCheck(UpdateServices services, QObject* parent = nullptr);
    // Checks signatures with `key` (tests sign with a key of their own).
    UpdateCheck(UpdateServices services, const updatesig::PublicKey& key, QObject* parent = nullptr);
    ~UpdateCheck() override;

    // Starts the check ("Update Now"); nothing when one is running. Ends
    // with finished(), on every path.
    void start();
    bool running() const { return reply_ != nullptr || busy_; }

    // The messages for "no update" and "no connection" are shown only while
    // this answers true (the Preferences dialog is showing).
    std::function<bool()> preferencesShowing = [] { return true; };
    // The check began (true) or ended (false): the hourglass and the button.
    std::function<void(bool busy)> onBusy;
    // Shows the download dialog modally for the pending downloads.
    std::function<void(const TPendingDownloads& pending)> showDownloads;

    QNetworkAccessManager& network() { return network_; }

signals:
    void finished();

private:
    enum class Phase { List, Signature };
    void fetch(const QUrl& url, Phase phase);
    // Keeps what arrives, up to the limit of a list or a signature file.
    void bodyArrived();
    void fetchEnded();
    void listArrived(QNetworkReply* reply);
    void signatureArrived(QNetworkReply* reply);
    void handleList(const updatesig::UpdateSignature& signature);
    // The pending downloads, each with its signed size and hash; false when
    // one of them is not signed.
    bool signedDownloads(const TUpdateList& list, const updatesig::UpdateSignature& signature,
                         TPendingDownloads& pending) const;
    void notVerified(const char* reason);
    void stop();

    UpdateServices services_;
    updatesig::PublicKey key_;
    QNetworkAccessManager network_;
    QPointer<QNetworkReply> reply_;
    Phase phase_ = Phase::List;
    QUrl listUrl_;
    QByteArray body_;
    QByteArray list_;
    bool tooLarge_ = false;
    bool timedOut_ = false;
    QTimer deadline_;
    bool busy_ = false;
};

// Fetches the pending downloads one after another into a staging folder and
// checks each against its signed size and SHA-256; when all have passed,
// moves them into the program's folder. The dialog shows the counter, the
// gauge and the progress text from its signals; a failed, mismatching or
// cancelled download changes nothing in the program's folder, deletes the
// staged files and writes no Update.dat.
class UpdateDownload : public QObject {
    Q_OBJECT
public:
    enum TResult { drDone, drFailed, drCancelled };

    UpdateDownload(UpdateServices services, QNetworkAccessManager& network, QObject* parent = nullptr);
    ~UpdateDownload() override;

    void setPending(const TPendingDownloads& pending) { pending_ = pending; }
    const TPendingDownloads& pending() const { return pending_; }

    // "Download Now": starts with the first download; returns at once.
    void start();
    // The cancel flag: a transfer in progress stops at once.
    void cancel();
    // While held (the cancel question is open) nothing is read or finished;
    // the server waits once the read buffer is full.
    void hold(bool on);
    bool running() const { return running_; }
    // The gauge: bytes of the current file so far and its length.
    qint64 value() const { return value_; }
    qint64 maximum() const { return maximum_; }
    // The program's own name, then the paths of the files installed (the
    // lines of Update.dat).
    const QStringList& results() const { return results_; }

signals:
    // Download `number` of `count` begins, `length` bytes long ("[2/3]").
    void fileStarted(int number, int count, qint64 length);
    // Bytes so far and the gauge text ("42 %").
    void progressed(qint64 value, const QString& text);
    // The download ended; the dialog closes (the program ends after drDone).
    void finished(UpdateDownload::TResult result);

private:
    // Every target and its signature before anything is fetched.
    bool checkTargets();
    void next();
    // The answer's status and length, the counter and the staged file; false
    // when the download failed.
    bool beginFile();
    void readBlocks();
    void transferEnded();
    // The staged files into their places, then Update.dat; false on failure.
    bool install();
    void allDone();
    QString percentText() const;
    // Ends the transfer in progress and closes its staged file.
    void dropTransfer();
    // Throws every staged file away and shows `message` (the warning when
    // the update did not verify, else the error).
    void fail(const QString& message);
    void end(TResult result);

    UpdateServices services_;
    QNetworkAccessManager& network_;
    TPendingDownloads pending_;
    QPointer<QNetworkReply> reply_;
    UpdateStaging staging_;
    std::unique_ptr<QFile> file_;
    std::unique_ptr<updatesig::Sha256> hash_;
    QStringList targets_;
    QStringList results_;
    int index_ = 0;
    qint64 value_ = 0;
    qint64 maximum_ = 0;
    bool running_ = false;
    bool cancelled_ = false;
    bool held_ = false;
    bool started_ = false; // the current transfer's length is known
};
