/*
 * Fetches the update list, compares versions and, when the user agrees, opens a web page or hands
 * the listed files to showDownloads. UpdateDownload then fetches its files one after another: next
 * starts a transfer, readBlocks writes the data as it arrives, and transferEnded commits the file
 * and calls next again until allDone writes Update.dat and starts the updater. Both classes keep
 * the current request in reply_, and a null reply_ tells the download's slots that the transfer is
 * over. Failures of a download go through fail or allDone and finish in end.
 */
#include "update_check.h"

#include "ff_log.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <cmath>

namespace {

constexpr int TransferTimeoutMs = 60000;
constexpr qint64 BlockSize = 1024;
// What a download keeps in memory while it is held.
constexpr qint64 ReadBufferSize = 256 * 1024;

// Gives 0 when no HTTP answer came at all, because the missing attribute converts to 0. Callers
// use that to tell a lost connection from a server's refusal.
int httpStatus(const QNetworkReply* reply) {
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

bool successStatus(int status) { return status >= 200 && status < 300; }

QByteArray utf8(const QString& text) { return text.toUtf8(); }

} // namespace

QNetworkReply* GetUpdateAddress(QNetworkAccessManager& network, const QUrl& url) {
    QNetworkRequest request(url);
    // Each redirect is checked against the same rule as the address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    // Ends a request when no data moves for 60 seconds; it does not limit the total time.
    request.setTransferTimeout(TransferTimeoutMs);
    // The body as stored: its length is the length the server states.
    request.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply* reply = network.get(request);
    // Under this policy a redirect waits until redirectAllowed is emitted. The reply is also the
    // connection's context, so the check lives as long as the reply and survives a
    // disconnect(this) by its user.
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& target) {
        if (IsAllowedUpdateAddress(target)) {
            emit reply->redirectAllowed();
        } else {
            FFLogFmt(nullptr, llWarning, "update: redirect to %s refused", utf8(target.toString()).constData());
            reply->abort();
        }
    });
    return reply;
}

// ----- the check -----

UpdateCheck::UpdateCheck(UpdateServices services, QObject* parent) : QObject(parent), services_(std::move(services)) {}

UpdateCheck::~UpdateCheck() {
    if (reply_) {
        // abort() emits finished at once; disconnecting first keeps listArrived from running on an
        // object being destroyed.
        reply_->disconnect(this);
        reply_->abort();
    }
}

void UpdateCheck::start() {
    if (running()) return;
    busy_ = true;
    // Reported before the address is checked, so that the stop() of a refused address has a
    // matching busy(true).
    if (onBusy) onBusy(true);
    const QString address = services_.settings->updateListAddress();
    const QUrl url(address, QUrl::StrictMode);
    if (!IsAllowedUpdateAddress(url)) {
        // No address: no check. Any other address than HTTPS (or HTTP on
        // this machine) is never fetched.
        if (!address.isEmpty())
            FFLogFmt(nullptr, llWarning, "update: the list address %s is not allowed", utf8(address).constData());
        if (preferencesShowing()) services_.message->error(update_messages::NoConnection);
        stop();
        return;
    }
    reply_ = GetUpdateAddress(network_, url);
    connect(reply_, &QNetworkReply::finished, this, &UpdateCheck::listArrived);
}

void UpdateCheck::listArrived() {
    // Taken out of reply_ first, so the destructor will not abort a finished reply. Its deletion
    // is deferred because this slot runs inside the reply's own signal.
    QNetworkReply* reply = reply_;
    reply_ = nullptr;
    reply->deleteLater();
    const int status = httpStatus(reply);
    const bool hasLength = reply->header(QNetworkRequest::ContentLengthHeader).isValid();
    // An answer without a stated length counts as no connection and is reported only while the
    // preferences show. A 404 with a length goes on to the next test, which warns in either case.
    if (status == 0 || !hasLength) {
        FFLogFmt(nullptr, llInfo, "update: no list from %s: %s", utf8(reply->url().toString()).constData(),
                 utf8(reply->errorString()).constData());
        if (preferencesShowing()) services_.message->error(update_messages::NoConnection);
        stop();
        return;
    }
    if (reply->error() != QNetworkReply::NoError || !successStatus(status)) {
        FFLogFmt(nullptr, llInfo, "update: the list failed (HTTP %d): %s", status,
                 utf8(reply->errorString()).constData());
        services_.message->warning(update_messages::ServerUnavailable);
        stop();
        return;
    }
    handleList(reply->readAll());
}

void UpdateCheck::handleList(const QByteArray& body) {
    const TUpdateList list = ParseUpdateList(body);
    // An equal or older version ends here. The order of the tests below matters: a newer version
    // without a download ends silently, and a link takes precedence over the list of files.
    if (!(list.Version > ParseUpdateVersion(services_.version))) {
        if (preferencesShowing()) services_.message->information(update_messages::NoUpdates);
        stop();
        return;
    }
    if (!list.HasDownload) {
        stop();
        return;
    }
    if (services_.message->information(list.Announcement, MessageButtons::OkCancel) == MessageResult::Cancel) {
        stop();
        return;
    }
    if (list.HasLink) {
        const QUrl page(list.Link.trimmed(), QUrl::StrictMode);
        if (IsAllowedWebPage(page))
            services_.desktop->openUrl(page);
        else
            FFLogFmt(nullptr, llWarning, "update: the page %s is not opened", utf8(list.Link).constData());
        stop();
        return;
    }
    // Called before stop(), so the check still counts as busy while the handler runs.
    if (showDownloads) showDownloads(TPendingDownloads{list.Addresses, list.Folders});
    stop();
}

void UpdateCheck::stop() {
    // Cleared before the callback and the signal, so that their handlers find the check idle.
    busy_ = false;
    if (onBusy) onBusy(false);
    emit finished();
}

// ----- the download -----

UpdateDownload::UpdateDownload(UpdateServices services, QNetworkAccessManager& network, QObject* parent)
    : QObject(parent), services_(std::move(services)), network_(network) {}

UpdateDownload::~UpdateDownload() {
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
}

void UpdateDownload::start() {
    if (running_) return;
    running_ = true;
    cancelled_ = false;
    held_ = false;
    index_ = 0;
    // The executable's name becomes the first line of Update.dat; transferEnded adds the path of
    // each file it has committed.
    results_ = QStringList{services_.executableName};
    next();
}

void UpdateDownload::cancel() {
    cancelled_ = true;
    held_ = false;
    if (!running_) return;
    dropTransfer();
    end(drCancelled);
}

void UpdateDownload::hold(bool on) {
    held_ = on;
    if (on || !reply_) return;
    // While held, readBlocks and transferEnded return at once, so a finished signal from that time
    // has gone unused and must be made up for here. The state is read before readBlocks: a
    // transfer that ends during its handlers still brings its own signal.
    const bool ended = reply_->isFinished();
    readBlocks();
    if (ended) transferEnded();
}

void UpdateDownload::dropTransfer() {
    if (reply_) {
        QNetworkReply* reply = reply_;
        // Cleared and disconnected before abort(), whose finished signal would otherwise enter
        // transferEnded and report a second failure.
        reply_ = nullptr;
        reply->disconnect(this);
        if (reply->isRunning()) reply->abort();
        reply->deleteLater();
    }
    // Discards the temporary data of QSaveFile; an existing file at the target stays as it was.
    if (file_) file_->cancelWriting();
    file_.reset();
}

void UpdateDownload::next() {
    started_ = false;
    value_ = 0;
    maximum_ = 0;
    // Addresses and folders are paired by index and surplus entries are ignored: three addresses
    // with two folders make two downloads. With no pair at all, allDone follows directly.
    const int count = static_cast<int>(std::min(pending_.Addresses.size(), pending_.Folders.size()));
    if (index_ >= count) {
        allDone();
        return;
    }
    const QString& address = pending_.Addresses[index_];
    const std::optional<QString> target =
        UpdateDownloadTarget(services_.programFolder, address, pending_.Folders[index_]);
    const QUrl url(address, QUrl::StrictMode);
    // One refused entry ends the whole run before its request is sent. Files committed earlier
    // stay in place, but Update.dat is not written.
    if (!target || !IsAllowedUpdateAddress(url)) {
        FFLogFmt(nullptr, llWarning, "update: %s into \"%s\" refused", utf8(address).constData(),
                 utf8(pending_.Folders[index_]).constData());
        fail(update_messages::DownloadError);
        return;
    }
    target_ = *target;
    reply_ = GetUpdateAddress(network_, url);
    reply_->setReadBufferSize(ReadBufferSize);
    connect(reply_, &QNetworkReply::readyRead, this, &UpdateDownload::readBlocks);
    connect(reply_, &QNetworkReply::finished, this, &UpdateDownload::transferEnded);
}

// Runs once per file, when the first data or the end of the transfer arrives, since the status and
// length are known only then. After false the transfer has been dropped and reply_ is null.
bool UpdateDownload::beginFile() {
    if (started_) return true;
    const int status = httpStatus(reply_);
    if (status == 0 || !reply_->header(QNetworkRequest::ContentLengthHeader).isValid()) {
        fail(update_messages::NoConnection);
        return false;
    }
    if (!successStatus(status)) {
        FFLogFmt(nullptr, llInfo, "update: %s failed (HTTP %d)", utf8(reply_->url().toString()).constData(), status);
        fail(update_messages::DownloadError);
        return false;
    }
    maximum_ = reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    value_ = 0;
    started_ = true;
    const int count = static_cast<int>(std::min(pending_.Addresses.size(), pending_.Folders.size()));
    emit fileStarted(index_ + 1, count, maximum_);
    // The file replaces an old one only when it is complete.
    QDir().mkpath(QFileInfo(target_).absolutePath());
    file_ = std::make_unique<QSaveFile>(target_);
    // The result of mkpath is not looked at; a folder it could not create shows up here as a
    // failed open.
    if (!file_->open(QIODevice::WriteOnly)) {
        FFLogFmt(nullptr, llError, "update: cannot write %s: %s", utf8(target_).constData(),
                 utf8(file_->errorString()).constData());
        fail(update_messages::DownloadError);
        return false;
    }
    return true;
}

QString UpdateDownload::percentText() const {
    // 1024 of 3072 bytes give 33.3, shown as "33 %", and halves round up. An empty file counts as
    // 100, which avoids dividing by 0.
    const double percent = maximum_ > 0 ? std::round(static_cast<double>(value_) / maximum_ * 100.0) : 100.0;
    return QString::number(static_cast<qint64>(percent)) + QStringLiteral(" %");
}

void UpdateDownload::readBlocks() {
    if (!reply_ || held_ || !beginFile()) return;
    // A body of 2500 bytes is written as 1024, 1024 and 452. reply_ is tested anew on each round
    // because a progressed handler may have cancelled, which also releases file_.
    while (reply_ && !cancelled_ && reply_->bytesAvailable() > 0) {
        const QByteArray block = reply_->read(BlockSize);
        // Nothing read although bytes were announced: leave the loop instead of spinning in it.
        if (block.isEmpty()) break;
        if (file_->write(block) != block.size()) {
            fail(update_messages::DownloadError);
            return;
        }
        value_ += block.size();
        // A handler may cancel (the dialog's Cancel) before the next block.
        emit progressed(value_, percentText());
    }
}

void UpdateDownload::transferEnded() {
    if (!reply_ || held_) return;
    if (reply_->error() != QNetworkReply::NoError) {
        FFLogFmt(nullptr, llInfo, "update: %s: %s", utf8(reply_->url().toString()).constData(),
                 utf8(reply_->errorString()).constData());
        // Only a transfer that ended without any HTTP answer is reported as a missing connection.
        fail(!started_ && httpStatus(reply_) == 0 ? update_messages::NoConnection : update_messages::DownloadError);
        return;
    }
    // Fetches what is still buffered. For an empty body this is also the call that creates the
    // file, as no readyRead came before.
    readBlocks();
    if (!reply_) return; // failed or cancelled meanwhile
    // The length is compared first, so a body cut short, say 2048 of 3000 bytes, is never
    // committed. commit() then puts the finished file in place of the old one.
    if (value_ != maximum_ || !file_->commit()) {
        fail(update_messages::DownloadError);
        return;
    }
    file_.reset();
    QNetworkReply* reply = reply_;
    reply_ = nullptr;
    reply->deleteLater();
    results_ << target_;
    // Advanced before next(), which reads the pair at index_ and resets the counters.
    ++index_;
    next();
}

bool UpdateDownload::writeUpdateList() {
    // Two downloaded files make three lines, each ended by CR LF. QSaveFile keeps an earlier list
    // intact when writing fails.
    QSaveFile file(services_.programFolder + QStringLiteral("/Update.dat"));
    if (!file.open(QIODevice::WriteOnly)) return false;
    QByteArray text;
    for (const QString& line : results_) text += line.toUtf8() + "\r\n";
    return file.write(text) == text.size() && file.commit();
}

void UpdateDownload::allDone() {
    emit progressed(value_, QStringLiteral("100 %"));
    services_.message->information(update_messages::DownloadFinished);
    // The list has to be on disk before the updater is started, and the start days are reset only
    // once it is.
    if (!writeUpdateList()) {
        FFLogFmt(nullptr, llError, "update: cannot write Update.dat in %s", utf8(services_.programFolder).constData());
        services_.message->error(update_messages::DownloadError);
        end(drFailed);
        return;
    }
    services_.settings->resetStartDays(services_.today());
    const QString updater = services_.programFolder + QStringLiteral("/Upgrade");
    const bool started = services_.desktop->startProgram(updater);
    if (!started) FFLogFmt(nullptr, llError, "update: the updater %s did not start", utf8(updater).constData());
    // finished goes out before the program quits, so its handlers still run. services_ is used
    // after it, so a handler must not delete this object directly; deleteLater is fine.
    end(drDone);
    // Without the updater the program stays: nothing would start it again.
    if (started) services_.desktop->quitApplication();
}

void UpdateDownload::fail(const QString& message) {
    // Dropped before the message, so that no signal of the old transfer arrives while the message
    // is open. running_ stays true until end, and start() does nothing meanwhile.
    dropTransfer();
    services_.message->error(message);
    end(drFailed);
}

void UpdateDownload::end(TResult result) {
    // Cleared before the signal, so a handler of finished can call start() again.
    running_ = false;
    emit finished(result);
}
