#include "aux/update_check.h"

#include "engine/ff_log.h"
#include "widgets/web_address.h"

#include <unistd.h>

#include <QDir>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <cmath>
#include <string_view>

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

std::string_view view(const QByteArray& bytes) { return {bytes.constData(), static_cast<std::size_t>(bytes.size())}; }

// The signature file sits beside the list: its address with ".sig" added.
QUrl signatureUrl(QUrl list) {
    list.setPath(list.path(QUrl::FullyEncoded) + QStringLiteral(".sig"), QUrl::TolerantMode);
    return list;
}

// Adds what `reply` holds to `body`, never more than `limit` bytes in all;
// false when there was more.
bool readWithin(QNetworkReply* reply, QByteArray& body, qint64 limit) {
    if (reply->isOpen()) body += reply->read(limit + 1 - body.size());
    return body.size() <= limit;
}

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

UpdateCheck::UpdateCheck(UpdateServices services, QObject* parent)
    : UpdateCheck(std::move(services), updatesig::BuiltInUpdateKey(), parent) {}

UpdateCheck::UpdateCheck(UpdateServices services, const updatesig::PublicKey& key, QObject* parent)
    : QObject(parent), services_(std::move(services)), key_(key) {
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] {
        if (!reply_) return;
        timedOut_ = true;
        reply_->abort();
    });
}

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
    timedOut_ = false;
    if (onBusy) onBusy(true);
    const QString address = services_.settings->updateListAddress();
    const QUrl url(address, QUrl::StrictMode);
    if (!IsAllowedUpdateAddress(url)) {
        // No address: no check. Any other address than HTTP or HTTPS is never fetched.
        if (!address.isEmpty())
            FFLogFmt(nullptr, llWarning, "update: the list address %s is not allowed", utf8(address).constData());
        if (preferencesShowing()) services_.message->error(update_messages::NoConnection);
        stop();
        return;
    }
    listUrl_ = url;
    deadline_.start(services_.listDeadlineMs);
    fetch(url, Phase::List);
}

void UpdateCheck::fetch(const QUrl& url, Phase phase) {
    phase_ = phase;
    body_.clear();
    tooLarge_ = false;
    reply_ = GetUpdateAddress(network_, url);
    reply_->setReadBufferSize(ReadBufferSize);
    connect(reply_, &QNetworkReply::metaDataChanged, this, &UpdateCheck::bodyArrived);
    connect(reply_, &QNetworkReply::readyRead, this, &UpdateCheck::bodyArrived);
    connect(reply_, &QNetworkReply::finished, this, &UpdateCheck::fetchEnded);
}

void UpdateCheck::bodyArrived() {
    if (!reply_ || tooLarge_) return;
    const qint64 limit = phase_ == Phase::List ? updatesig::MaxListSize : updatesig::MaxSignatureFileSize;
    const QVariant stated = reply_->header(QNetworkRequest::ContentLengthHeader);
    // A body stated or found larger than the limit is not read any further.
    tooLarge_ = (stated.isValid() && stated.toLongLong() > limit) || !readWithin(reply_, body_, limit);
    // Ends the transfer once this signal's handlers have run.
    if (tooLarge_) QMetaObject::invokeMethod(reply_, &QNetworkReply::abort, Qt::QueuedConnection);
}

void UpdateCheck::fetchEnded() {
    QNetworkReply* reply = reply_;
    if (!reply) return;
    if (!tooLarge_)
        tooLarge_ =
            !readWithin(reply, body_, phase_ == Phase::List ? updatesig::MaxListSize : updatesig::MaxSignatureFileSize);
    reply_ = nullptr;
    reply->disconnect(this);
    reply->deleteLater();
    if (phase_ == Phase::List)
        listArrived(reply);
    else
        signatureArrived(reply);
}

void UpdateCheck::listArrived(QNetworkReply* reply) {
    const int status = httpStatus(reply);
    const bool hasLength = reply->header(QNetworkRequest::ContentLengthHeader).isValid();
    if (status == 0 || !hasLength) {
        FFLogFmt(nullptr, llInfo, "update: no list from %s: %s", utf8(reply->url().toString()).constData(),
                 timedOut_ ? "no answer in time" : utf8(reply->errorString()).constData());
        if (preferencesShowing()) services_.message->error(update_messages::NoConnection);
        stop();
        return;
    }
    if (tooLarge_ || timedOut_ || reply->error() != QNetworkReply::NoError || !successStatus(status)) {
        const QByteArray reason = tooLarge_   ? QByteArrayLiteral("the list is larger than the limit")
                                  : timedOut_ ? QByteArrayLiteral("the list did not arrive in time")
                                              : utf8(reply->errorString());
        FFLogFmt(nullptr, llInfo, "update: the list failed (HTTP %d): %s", status, reason.constData());
        services_.message->warning(update_messages::ServerUnavailable);
        stop();
        return;
    }
    list_ = body_;
    fetch(signatureUrl(listUrl_), Phase::Signature);
}

void UpdateCheck::signatureArrived(QNetworkReply* reply) {
    if (tooLarge_) return notVerified("the signature file is larger than the limit");
    if (timedOut_) return notVerified("the signature file did not arrive in time");
    if (reply->error() != QNetworkReply::NoError || !successStatus(httpStatus(reply))) {
        FFLogFmt(nullptr, llInfo, "update: no signature file (HTTP %d): %s", httpStatus(reply),
                 utf8(reply->errorString()).constData());
        return notVerified("the list is not signed");
    }
    std::string why;
    const std::optional<updatesig::UpdateSignature> signature =
        updatesig::VerifyUpdateList(view(list_), view(body_), key_, &why);
    if (!signature) return notVerified(why.c_str());
    deadline_.stop();
    handleList(*signature);
}

bool UpdateCheck::signedDownloads(const TUpdateList& list, const updatesig::UpdateSignature& signature,
                                  TPendingDownloads& pending) const {
    pending = TPendingDownloads{list.Addresses, list.Folders, {}};
    for (const QString& address : list.Addresses) {
        const updatesig::SignedFile* file = signature.find(address.toStdString());
        if (!file) {
            FFLogFmt(nullptr, llWarning, "update: the download %s is not signed", utf8(address).constData());
            return false;
        }
        pending.Signed.push_back(*file);
    }
    return true;
}

void UpdateCheck::handleList(const updatesig::UpdateSignature& signature) {
    const TUpdateList list = ParseUpdateList(list_);
    if (!(list.Version > ParseUpdateVersion(services_.version))) {
        if (preferencesShowing()) services_.message->information(update_messages::NoUpdates);
        stop();
        return;
    }
    if (!list.HasDownload) {
        stop();
        return;
    }
    TPendingDownloads pending;
    if (!list.HasLink && !signedDownloads(list, signature, pending))
        return notVerified("a download of the list is not signed");
    if (services_.message->information(list.Announcement, MessageButtons::OkCancel) == MessageResult::Cancel) {
        stop();
        return;
    }
    if (!services_.replacesProgramFiles) {
        if (IsWebAddress(services_.productPage)) services_.desktop->openUrl(services_.productPage);
        stop();
        return;
    }
    if (list.HasLink) {
        const std::optional<QUrl> page = WebAddress(list.Link.trimmed());
        if (page)
            services_.desktop->openUrl(*page);
        else
            FFLogFmt(nullptr, llWarning, "update: the page %s is not opened", utf8(list.Link).constData());
        stop();
        return;
    }
    if (showDownloads) showDownloads(pending);
    stop();
}

void UpdateCheck::notVerified(const char* reason) {
    FFLogFmt(nullptr, llWarning, "update: %s: %s", utf8(listUrl_.toString()).constData(), reason);
    services_.message->warning(update_messages::NotVerified);
    stop();
}

void UpdateCheck::stop() {
    deadline_.stop();
    list_.clear();
    body_.clear();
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
    results_ = QStringList{services_.executableName};
    if (!checkTargets()) return;
    QString why;
    if (!staging_.create(services_.programFolder, &why)) {
        FFLogFmt(nullptr, llError, "update: no staging folder: %s", utf8(why).constData());
        fail(update_messages::DownloadError);
        return;
    }
    next();
}

bool UpdateDownload::checkTargets() {
    targets_.clear();
    const qsizetype count = std::min(pending_.Addresses.size(), pending_.Folders.size());
    for (qsizetype i = 0; i < count; ++i) {
        const QString& address = pending_.Addresses[i];
        const std::optional<QString> target =
            UpdateDownloadTarget(services_.programFolder, address, pending_.Folders[i]);
        QString why = QStringLiteral("no address or folder of the program");
        if (!target || !IsAllowedUpdateAddress(QUrl(address, QUrl::StrictMode)) ||
            !CheckUpdateTarget(services_.programFolder, *target, &why)) {
            FFLogFmt(nullptr, llWarning, "update: %s into \"%s\" refused: %s", utf8(address).constData(),
                     utf8(pending_.Folders[i]).constData(), utf8(why).constData());
            fail(update_messages::DownloadError);
            return false;
        }
        if (i >= static_cast<qsizetype>(pending_.Signed.size()) ||
            pending_.Signed[i].address != address.toStdString()) {
            FFLogFmt(nullptr, llWarning, "update: %s is not signed", utf8(address).constData());
            fail(update_messages::NotVerified);
            return false;
        }
        targets_ << *target;
    }
    return true;
}

void UpdateDownload::cancel() {
    cancelled_ = true;
    held_ = false;
    if (!running_) return;
    dropTransfer();
    staging_.discard();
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
        reply_ = nullptr;
        reply->disconnect(this);
        if (reply->isRunning()) reply->abort();
        reply->deleteLater();
    }
    file_.reset();
    hash_.reset();
}

void UpdateDownload::next() {
    started_ = false;
    value_ = 0;
    maximum_ = 0;
    if (index_ >= targets_.size()) {
        allDone();
        return;
    }
    reply_ = GetUpdateAddress(network_, QUrl(pending_.Addresses[index_], QUrl::StrictMode));
    reply_->setReadBufferSize(ReadBufferSize);
    connect(reply_, &QNetworkReply::readyRead, this, &UpdateDownload::readBlocks);
    connect(reply_, &QNetworkReply::finished, this, &UpdateDownload::transferEnded);
}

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
    const updatesig::SignedFile& signedFile = pending_.Signed[index_];
    if (maximum_ < 0 || static_cast<std::uint64_t>(maximum_) != signedFile.size) {
        FFLogFmt(nullptr, llWarning, "update: %s is %lld bytes long, signed with %llu",
                 utf8(reply_->url().toString()).constData(), static_cast<long long>(maximum_),
                 static_cast<unsigned long long>(signedFile.size));
        fail(update_messages::NotVerified);
        return false;
    }
    value_ = 0;
    started_ = true;
    emit fileStarted(index_ + 1, static_cast<int>(targets_.size()), maximum_);
    QString why;
    const int fd = staging_.createFile(index_, &why);
    file_ = std::make_unique<QFile>();
    if (fd < 0 || !file_->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0) ::close(fd);
        FFLogFmt(nullptr, llError, "update: cannot stage %s: %s", utf8(targets_[index_]).constData(),
                 utf8(why).constData());
        fail(update_messages::DownloadError);
        return false;
    }
    hash_ = std::make_unique<updatesig::Sha256>();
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
    while (reply_ && !cancelled_ && reply_->bytesAvailable() > 0) {
        const QByteArray block = reply_->read(BlockSize);
        if (block.isEmpty()) break;
        // Never more than the signed size.
        if (value_ + block.size() > maximum_) {
            fail(update_messages::NotVerified);
            return;
        }
        if (file_->write(block) != block.size()) {
            fail(update_messages::DownloadError);
            return;
        }
        hash_->add(block.constData(), static_cast<std::size_t>(block.size()));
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
        fail(!started_ && httpStatus(reply_) == 0 ? update_messages::NoConnection : update_messages::DownloadError);
        return;
    }
    readBlocks();
    if (!reply_) return; // failed or cancelled meanwhile
    if (value_ != maximum_ || !file_->flush()) {
        fail(update_messages::DownloadError);
        return;
    }
    file_.reset();
    const std::string hash = hash_->finishHex();
    hash_.reset();
    if (hash != pending_.Signed[index_].sha256) {
        FFLogFmt(nullptr, llWarning, "update: %s has SHA-256 %s, signed with %s",
                 utf8(reply_->url().toString()).constData(), hash.c_str(), pending_.Signed[index_].sha256.c_str());
        fail(update_messages::NotVerified);
        return;
    }
    QNetworkReply* reply = reply_;
    reply_ = nullptr;
    reply->deleteLater();
    ++index_;
    next();
}

bool UpdateDownload::install() {
    const QString updateList = QDir::cleanPath(services_.programFolder) + QStringLiteral("/Update.dat");
    QByteArray text;
    for (const QString& line : QStringList{services_.executableName} + targets_) text += line.toUtf8() + "\r\n";
    std::vector<UpdateStaging::Move> moves;
    for (qsizetype i = 0; i < targets_.size(); ++i) moves.push_back({QString::number(i), targets_[i]});
    moves.push_back({QStringLiteral("Update.dat"), updateList});
    QString why;
    if (!staging_.writeFile(QStringLiteral("Update.dat"), text, &why) || !staging_.install(moves, &why)) {
        FFLogFmt(nullptr, llError, "update: not installed: %s", utf8(why).constData());
        fail(update_messages::DownloadError);
        return false;
    }
    staging_.discard();
    results_ = QStringList{services_.executableName} + targets_;
    return true;
}

void UpdateDownload::allDone() {
    if (!install()) return;
    emit progressed(value_, QStringLiteral("100 %"));
    services_.message->information(update_messages::DownloadFinished);
    services_.settings->resetStartDays(services_.today());
    const QString updater = services_.programFolder + QStringLiteral("/Upgrade");
    const bool started = services_.desktop->startProgram(updater);
    if (!started) FFLogFmt(nullptr, llError, "update: the updater %s did not start", utf8(updater).constData());
    end(drDone);
    // Without the updater the program stays: nothing would start it again.
    if (started) services_.desktop->quitApplication();
}

void UpdateDownload::fail(const QString& message) {
    dropTransfer();
    staging_.discard();
    if (message == update_messages::NotVerified)
        services_.message->warning(message);
    else
        services_.message->error(message);
    end(drFailed);
}

void UpdateDownload::end(TResult result) {
    // Cleared before the signal, so a handler of finished can call start() again.
    running_ = false;
    emit finished(result);
}
