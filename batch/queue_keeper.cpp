#include "batch/queue_keeper.h"

#include "batch/conversion_run.h"
#include "batch/job_session.h"

#include <QFile>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Writes `data` to a new file beside `path` and renames it over `path`: the
// old file or the new one, never a part. Not flushed to the disk.
bool replaceFile(const std::string& path, const QByteArray& data, std::string& error) {
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    const char* at = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, at, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        at += written;
        left -= written;
    }
    const int writeError = left > 0 ? (errno ? errno : ENOSPC) : 0;
    if (::close(fd) != 0 || writeError != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = path + ": " + std::strerror(writeError ? writeError : errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// Flushes the file and its folder's entry to the disk.
void flushFile(const std::string& path) {
    for (const std::string& name : {path, path.substr(0, path.find_last_of('/') + 1) + "."}) {
        const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

// The keeper's writer: files are replaced in the order their texts were
// made (a text older than the file written last is dropped), and each is
// then flushed on the writer's thread.
class TQueueKeeper::TWriter {
public:
    explicit TWriter(std::string path) : path_(std::move(path)), thread_([this] { run(); }) {}
    ~TWriter() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    // Replaced on the writer's thread, soon.
    void Later(QByteArray data) {
        {
            std::lock_guard lock(mutex_);
            pending_ = std::move(data);
            pendingNumber_ = ++made_;
        }
        wake_.notify_all();
    }
    // Replaced before this returns; flushed later.
    bool Now(const QByteArray& data) {
        bool ok;
        {
            std::lock_guard lock(mutex_);
            const uint64_t number = ++made_;
            pending_ = QByteArray(); // older than this text
            std::string error;
            {
                std::lock_guard file(fileMutex_);
                ok = replaceIfNewer(data, number, error);
            }
            lastError_ = error;
            flushWanted_ = flushWanted_ || ok;
        }
        wake_.notify_all();
        return ok;
    }
    bool Busy() const {
        std::lock_guard lock(mutex_);
        return !pending_.isNull() || writing_;
    }
    std::string LastError() const {
        std::lock_guard lock(mutex_);
        return lastError_;
    }

private:
    // With fileMutex_ held: the text numbered `number` goes into the file
    // unless a newer one is there already.
    bool replaceIfNewer(const QByteArray& data, uint64_t number, std::string& error) {
        if (number <= replaced_) return true;
        replaced_ = number;
        return replaceFile(path_, data, error);
    }

    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || !pending_.isNull() || flushWanted_; });
            if (!pending_.isNull()) {
                const QByteArray data = std::exchange(pending_, QByteArray());
                const uint64_t number = pendingNumber_;
                writing_ = true;
                lock.unlock();
                std::string error;
                bool ok;
                {
                    std::lock_guard file(fileMutex_);
                    ok = replaceIfNewer(data, number, error);
                }
                lock.lock();
                writing_ = false;
                lastError_ = error;
                flushWanted_ = flushWanted_ || ok;
                continue; // a newer text may be waiting: it goes first
            }
            if (flushWanted_) {
                flushWanted_ = false;
                lock.unlock();
                flushFile(path_);
                lock.lock();
                continue;
            }
            if (stop_) return;
        }
    }

    const std::string path_;
    mutable std::mutex mutex_; // the fields below but replaced_
    std::mutex fileMutex_;     // one replacement at a time; replaced_
    std::condition_variable wake_;
    QByteArray pending_; // null: nothing waiting
    uint64_t pendingNumber_ = 0;
    uint64_t made_ = 0;     // texts handed over, numbered
    uint64_t replaced_ = 0; // the newest text in the file
    bool writing_ = false;
    bool flushWanted_ = false;
    bool stop_ = false;
    std::string lastError_;
    std::thread thread_;
};

TQueueKeeper::TQueueKeeper(QString path, TJobSession& session)
    : path_(std::move(path)), session_(session),
      writer_(std::make_unique<TWriter>(QFile::encodeName(path_).toStdString())) {
    timer_.setSingleShot(true);
    timer_.setInterval(DelayMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] { saveLater(); });
    subscription_ = session_.Subscribe([this](const TJobChange& change) { sessionChanged(change); });
}

TQueueKeeper::~TQueueKeeper() {
    session_.Unsubscribe(subscription_);
    if (run_) run_->OnRunFilesChanged = nullptr;
}

void TQueueKeeper::SetRun(TConversionRun* run) {
    if (run_) run_->OnRunFilesChanged = nullptr;
    run_ = run;
    if (!run) return;
    run->OnRunFilesChanged = [this](bool made) {
        if (made)
            SaveNow();
        else
            schedule();
    };
}

void TQueueKeeper::sessionChanged(const TJobChange& change) {
    // A job's kept text goes when the job or anything below it changes, and
    // before a removed job's node can be reused.
    const TJobList& jobs = session_.Jobs();
    auto forget = [this](const TJobNode* node) {
        if (node) texts_.erase(node->Root());
    };
    switch (change.Kind) {
        case TJobChange::Changed:
            if (change.Node)
                forget(change.Node);
            else
                texts_.clear();
            break;
        case TJobChange::Inserted:
            forget(change.Parent);
            break;
        case TJobChange::Removed:
            forget(change.Parent);
            if (!change.Parent && change.Before)
                for (int row = change.First; row <= change.Last && row < jobs.Count(); ++row) forget(jobs.Job(row));
            break;
        case TJobChange::Reset:
            texts_.clear();
            break;
    }
    if (!change.Before) schedule();
}

void TQueueKeeper::Changed() {
    texts_.clear();
    schedule();
}

void TQueueKeeper::schedule() {
    // A run starting or ending is written at once: a kill right after must find it.
    if (run_ && run_->Active() != savedActive_) {
        SaveNow();
        return;
    }
    // A running wait is not restarted: a steady stream of changes still saves every DelayMs.
    if (!timer_.isActive()) timer_.start();
}

QByteArray TQueueKeeper::serialize() {
    TQueueState state;
    state.JobIdCounter = session_.JobIdCounter();
    state.CatalogVersion = session_.Profiles().CatalogVersion(); // what the profile numbers refer to
    FillRunState(state, run_);
    savedActive_ = state.RunActive;
    const TJobList& jobs = session_.Jobs();
    std::vector<const std::string*> texts;
    texts.reserve(static_cast<size_t>(jobs.Count()));
    for (int i = 0; i < jobs.Count(); ++i) {
        const TJobNode* job = jobs.Job(i);
        auto [it, fresh] = texts_.try_emplace(job);
        if (fresh) it->second = SerializeQueueJob(*job);
        texts.push_back(&it->second);
    }
    return SerializeQueue(texts, state);
}

void TQueueKeeper::saveLater() {
    timer_.stop();
    ++saves_;
    writer_->Later(serialize());
}

bool TQueueKeeper::SaveNow() {
    timer_.stop();
    ++saves_;
    return writer_->Now(serialize());
}

bool TQueueKeeper::Pending() const { return timer_.isActive() || writer_->Busy(); }

std::string TQueueKeeper::LastError() const { return writer_->LastError(); }
