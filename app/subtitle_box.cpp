/*
 * Lists None, Keep and one burn entry per track of the shown job, and stores the user's pick
 * through the session. Each item carries its choice value as data, which is what gets stored and
 * looked up. Session changes lead back to fill(), which rebuilds the whole list; filling_ is set
 * meanwhile, so the index signals of the rebuild are not taken for a pick.
 */
#include "app/subtitle_box.h"

#include "batch/subtitle_choice.h"
#include "engine/ff_subtitles.h"
#include "profiles/subtitle_tracks.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QStandardItemModel>

#include <algorithm>

namespace {

// Asked once: binding the filters' library is not free.
bool textBurnAvailable() {
    static const bool available = TextSubtitleBurnAvailable();
    return available;
}

} // namespace

TSubtitleBox::TSubtitleBox(TJobSession& session, std::function<TJobNode*()> target, QWidget* parent)
    : QGroupBox(QStringLiteral("Subtitles"), parent), session_(session), target_(std::move(target)) {
    setObjectName(QStringLiteral("SubtitleGroup"));
    auto* grid = new QGridLayout(this);
    auto* label = new QLabel(QStringLiteral("Subtitles:"), this);
    Subtitles = new QComboBox(this);
    Subtitles->setObjectName(QStringLiteral("Subtitles"));
    // A track's label holds a file name of any length: the box keeps a
    // fixed least width (the list shows every label whole, the tool tip the chosen one).
    Subtitles->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    Subtitles->setMinimumContentsLength(30);
    label->setBuddy(Subtitles);
    SubtitleNote = new QLabel(this);
    SubtitleNote->setObjectName(QStringLiteral("SubtitleNote"));
    SubtitleNote->setWordWrap(true);
    SubtitleNote->hide();
    grid->addWidget(label, 0, 0);
    grid->addWidget(Subtitles, 0, 1);
    grid->setColumnStretch(1, 1);
    grid->addWidget(SubtitleNote, 1, 0, 1, 2);
    connect(Subtitles, &QComboBox::currentIndexChanged, this, &TSubtitleBox::subtitlesChange);
    // A change that names no node may concern the shown job, so it refills too. On a removal or
    // reset the event with Before set drops the job, since shown_ is a plain pointer that does not
    // keep it alive.
    subscription_ = session_.Subscribe([this](const TJobChange& change) {
        if (!shown_) return;
        if (change.Kind == TJobChange::Changed && (!change.Node || change.Node == shown_))
            fill();
        else if ((change.Kind == TJobChange::Removed && change.Before) ||
                 (change.Kind == TJobChange::Reset && change.Before))
            ShowJob(nullptr); // the panel shows its next job
    });
    ShowJob(nullptr);
}

// The subscribed callback captures this object, so it must not outlive it.
TSubtitleBox::~TSubtitleBox() { session_.Unsubscribe(subscription_); }

void TSubtitleBox::ShowJob(TJobNode* job) {
    shown_ = job;
    fill();
}

void TSubtitleBox::fill() {
    filling_ = true;
    Subtitles->clear();
    const TTree* job = shown_ ? &shown_->Data : nullptr;
    const std::vector<TSubtitleTrack> tracks =
        job ? ParseSubtitleTracks(job->SubtitleTracks) : std::vector<TSubtitleTrack>{};
    // The library is asked only when there is a text track; with bitmap tracks alone, or none,
    // burnText is true and the note stays hidden.
    const bool hasText = std::any_of(tracks.begin(), tracks.end(), [](const auto& t) { return !t.Bitmap; });
    const bool burnText = !hasText || textBurnAvailable();
    auto* model = qobject_cast<QStandardItemModel*>(Subtitles->model());
    // The item is added first, so its model row is count() - 1. A refused choice stays in the
    // list, disabled, with the reason as its tool tip.
    auto add = [&](const QString& text, int32_t choice) {
        Subtitles->addItem(text, choice);
        const std::string refusal = job ? SubtitleChoiceRefusal(*job, choice, burnText) : std::string();
        if (refusal.empty() || !model) return;
        QStandardItem* item = model->item(Subtitles->count() - 1);
        item->setEnabled(false);
        item->setToolTip(QString::fromStdString(refusal));
    };
    add(QStringLiteral("None"), SubtitlesNone);
    add(QStringLiteral("Keep"), SubtitlesKeep);
    for (size_t i = 0; i < tracks.size(); ++i)
        add(QStringLiteral("Burn track ") + QString::fromStdString(SubtitleTrackLabel(tracks[i], int(i + 1))),
            int32_t(i + 1));
    // A stored choice without an item, such as track 3 when two are offered, gives -1 from
    // findData and shows as item 0, None. The job keeps its value, as filling_ blocks the store.
    const int selected = job ? Subtitles->findData(job->Subtitles) : 0;
    Subtitles->setCurrentIndex(selected >= 0 ? selected : 0);
    Subtitles->setEnabled(job != nullptr);
    Subtitles->setToolTip(Subtitles->currentText());
    SubtitleNote->setText(QString::fromLatin1(TextBurnMissingText));
    SubtitleNote->setVisible(job && !burnText);
    filling_ = false;
}

void TSubtitleBox::subtitlesChange(int index) {
    if (filling_ || index < 0) return;
    TJobNode* job = target_ ? target_() : shown_;
    if (!job) return;
    std::string refusal;
    // After a refusal the shown job's stored choice replaces the pick in the box.
    if (!session_.SetSubtitles(job, Subtitles->itemData(index).toInt(), &refusal) && job == shown_) fill();
}
