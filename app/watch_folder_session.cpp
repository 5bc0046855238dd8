/*
 * Runs a watch batch inside the Qt event loop. Restart() reads the watch settings, builds a
 * decoder, an encoder and a batch from them, and hooks the batch's callbacks to the log. From then
 * on pump() does the work: it runs when the batch's file descriptor turns readable or the timer
 * fires, and sets the timer again from the batch's own answer. stop() takes all of this down,
 * before a new start and on destruction.
 */
#include "app/watch_folder_session.h"

#include "batch/job_session.h"
#include "engine/ff_encode.h"
#include "engine/ff_log.h"
#include "media/ff_decode.h"
#include "settings/setup_keys.h"
#include "settings/setup_settings.h"
#include "settings/simultaneous_setting.h"

#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

namespace {

QString fileName(const std::string& path) { return QFileInfo(QString::fromStdString(path)).fileName(); }

} // namespace

TWatchFolderSession::TWatchFolderSession(AppFolders folders, const TJobSession& profiles,
                                         std::function<void(const QString&)> log, QObject* parent)
    : QObject(parent), folders_(std::move(folders)), profiles_(profiles), log_(std::move(log)),
      memory_(QDir(folders_.userFolder).filePath(QString::fromLatin1(TWatchMemory::FileName)).toStdString()) {
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &TWatchFolderSession::pump);
}

TWatchFolderSession::~TWatchFolderSession() { stop(); }

// The notifier watches the batch's descriptor, so it goes before the batch, and the batch goes
// before the encoder and decoder it was given.
void TWatchFolderSession::stop() {
    timer_->stop();
    delete notifier_;
    notifier_ = nullptr;
    batch_.reset();
    encoder_.reset();
    decoder_.reset();
}

void TWatchFolderSession::Restart() {
    const setup::TWatchSetup watch = setup::readWatchSetup(folders_);
    // Unchanged keys leave a running watch or a switched-off one alone. A watch that failed to
    // start has a folder but no batch, so the next call tries it again even with the same keys.
    if (watch == running_ && (batch_ || watch.Folder.isEmpty())) return;
    stop();
    running_ = watch;
    if (watch.Folder.isEmpty()) return;

    TWatchSettings settings;
    settings.Watch.Folder = watch.Folder.toStdString();
    settings.Watch.OutputFolder =
        (watch.Output.isEmpty() ? setup::readOutputDir(folders_) : watch.Output).toStdString();
    settings.Watch.Subfolders = watch.Subfolders;
    settings.Watch.Settle = settle_;
    const TProfileTable& table = profiles_.Profiles();
    // A profile index outside the table falls back to the default profile.
    settings.Profile = table.IsValidIndex(watch.Profile) ? watch.Profile : profiles_.DefaultProfile();
    settings.UserFolder = folders_.userFolder.toStdString();
    settings.ClipAccuracy = SetupSettings(folders_).clipAccuracy();
    settings.AutoDeinterlace = setup::readAutoDeinterlace(folders_);
    settings.OldFilmFile = folders_.oldFilmFile().toStdString();
    settings.Parallel = setup::readSimultaneous(folders_);

    decoder_ = std::make_unique<TFFDecoder>();
    encoder_ = std::make_unique<TFFEncoder>();
    const std::string libraries = folders_.libAVFolder().toStdString();
    std::string error;
    // The first failure leaves its text in error, which skips the remaining component and the
    // batch.
    for (TFFBaseComponent* component :
         {static_cast<TFFBaseComponent*>(decoder_.get()), static_cast<TFFBaseComponent*>(encoder_.get())})
        if (error.empty() && !component->LibrariesLoaded() && !component->LoadLibraries(libraries))
            error = component->LastError();
    if (error.empty()) {
        batch_ =
            std::make_unique<TWatchBatch>(settings, table, profiles_.UserProfiles(), memory_, *decoder_, *encoder_);
        if (!batch_->Start(error)) batch_.reset();
    }
    if (!batch_) {
        // Both values go into one arg() call, so a "%2" in the folder's name is not taken for a
        // placeholder.
        log_(tr("Watch folder %1: %2").arg(watch.Folder, QString::fromStdString(error)));
        FFLogFmt(nullptr, llError, "the watch folder %s is not watched: %s", settings.Watch.Folder.c_str(),
                 error.c_str());
        return;
    }
    batch_->OnFile = [this](const TWatchedFile& file, const std::string& problem) {
        log_(problem.empty() ? tr("Watch folder: %1").arg(fileName(file.Path))
                             : tr("Watch folder: %1: %2").arg(fileName(file.Path), QString::fromStdString(problem)));
    };
    // A task that neither finished nor failed gets no line.
    batch_->OnTaskEnded = [this](const TTaskResult& result) {
        if (result.Finished)
            log_(tr("Watch folder: %1 -> %2").arg(fileName(result.Source), fileName(result.OutputFile)));
        else if (result.Failed)
            log_(tr("Watch folder: %1: %2")
                     .arg(fileName(result.Source),
                          QString::fromStdString(result.Error.empty() ? "conversion failed" : result.Error)));
    };
    notifier_ = new QSocketNotifier(batch_->Fd(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TWatchFolderSession::pump);
    pump();
}

void TWatchFolderSession::pump() {
    if (!batch_) return;
    batch_->Pump();
    const int next = batch_->NextCheckMs();
    // Starting the single-shot timer again replaces a pending check; a negative value means that
    // none is due.
    if (next >= 0)
        timer_->start(next);
    else
        timer_->stop();
}
