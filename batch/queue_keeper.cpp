#include "batch/queue_keeper.h"

#include "batch/conversion_run.h"
#include "batch/job_session.h"

TQueueKeeper::TQueueKeeper(QString path, TJobSession& session) : path_(std::move(path)), session_(session) {
    timer_.setSingleShot(true);
    timer_.setInterval(DelayMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] { SaveNow(); });
    subscription_ = session_.Subscribe([this](const TJobChange& change) {
        if (!change.Before) Changed();
    });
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
            Changed();
    };
}

void TQueueKeeper::Changed() {
    // A run starting or ending is written at once: a kill right after must find it.
    if (run_ && run_->Active() != savedActive_) {
        SaveNow();
        return;
    }
    // A running wait is not restarted: a steady stream of changes still saves every DelayMs.
    if (!timer_.isActive()) timer_.start();
}

bool TQueueKeeper::SaveNow() {
    timer_.stop();
    TQueueState state;
    state.JobIdCounter = session_.JobIdCounter();
    state.CatalogVersion = session_.Profiles().CatalogVersion(); // what the profile numbers refer to
    FillRunState(state, run_);
    savedActive_ = state.RunActive;
    ++saves_;
    return WriteQueueFile(path_, SerializeQueue(session_.Jobs(), state), lastError_);
}
