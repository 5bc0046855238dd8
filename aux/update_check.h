// The update check and the update download, without widgets: they talk to
// the user through the message box interface and to the desktop through the
// desktop services (the web page, the updater, the end of the program).
//
// The check fetches the update list, compares its version with the
// program's, shows the announcement and then opens its web page or hands
// the pending downloads to the download dialog. The download fetches each
// file into the program's folder, writes Update.dat, starts the updater
// "Upgrade" beside the program and ends the program.
//
// Both run on the main thread over QNetworkAccessManager and return at once;
// their message boxes are modal.
#pragma once

#include "desktop_services.h"
#include "setup_settings.h"
#include "skin_message.h"
#include "update_list.h"

#include <QDate>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSaveFile>
#include <QStringList>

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
    // Today, for the start day count reset after a download.
    std::function<QDate()> today = [] { return QDate::currentDate(); };
};

// GET of an update address: only allowed addresses (IsAllowedUpdateAddress),
// also after a redirect; no answer for 60 s ends the transfer.
QNetworkReply* GetUpdateAddress(QNetworkAccessManager& network, const QUrl& url);

// The pending downloads of an update list.
struct TPendingDownloads {
    QStringList Addresses;
    QStringList Folders;
};

class UpdateCheck : public QObject {
    Q_OBJECT
public:
    explicit UpdateCheck(UpdateServices services, QObject* parent = nullptr);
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
    void listArrived();
    void handleList(const QByteArray& body);
    void stop();

    UpdateServices services_;
    QNetworkAccessManager network_;
    QPointer<QNetworkReply> reply_;
    bool busy_ = false;
};

// Fetches the pending downloads one after another into the program's folder.
// The dialog shows the counter, the gauge and the progress text from its
// signals; a failed or cancelled download keeps no partial file and writes
// no Update.dat.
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
    // Paths of the files downloaded so far, after the program's own name.
    const QStringList& results() const { return results_; }

signals:
    // Download `number` of `count` begins, `length` bytes long ("[2/3]").
    void fileStarted(int number, int count, qint64 length);
    // Bytes so far and the gauge text ("42 %").
    void progressed(qint64 value, const QString& text);
    // The download ended; the dialog closes (the program ends after drDone).
    void finished(UpdateDownload::TResult result);

private:
    void next();
    // The answer's status and length, the counter and the target file; false
    // when the download failed.
    bool beginFile();
    void readBlocks();
    void transferEnded();
    void allDone();
    QString percentText() const;
    // Ends the transfer in progress and throws its partial file away.
    void dropTransfer();
    void fail(const QString& message);
    void end(TResult result);
    bool writeUpdateList();

    UpdateServices services_;
    QNetworkAccessManager& network_;
    TPendingDownloads pending_;
    QPointer<QNetworkReply> reply_;
    std::unique_ptr<QSaveFile> file_;
    QStringList results_;
    QString target_;
    int index_ = 0;
    qint64 value_ = 0;
    qint64 maximum_ = 0;
    bool running_ = false;
    bool cancelled_ = false;
    bool held_ = false;
    bool started_ = false; // the current transfer's length is known
};
