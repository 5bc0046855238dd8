#include "app/settings_panel.h"

#include "app/subtitle_box.h"
#include "profiles/target_size.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <tuple>
#include <vector>

namespace {

// Where a box sits: its group (0 video, 1 audio), column and row, and its caption.
struct TPlace {
    TPanelBox Box;
    int Group, Column, Row;
    const char* Caption;
};

// The window's places. The tab chain goes down the first column of each
// group, then the second.
const TPlace WindowPlaces[] = {
    {pbVideoSize, 0, 0, 0, QT_TRANSLATE_NOOP("TSettingsPanel", "Resolution:")},
    {pbVideoQuality, 0, 0, 1, QT_TRANSLATE_NOOP("TSettingsPanel", "Video Bit Rate:")},
    {pbVideoEncoder, 0, 0, 2, QT_TRANSLATE_NOOP("TSettingsPanel", "Encoder:")},
    {pbAspectRatio, 0, 1, 0, QT_TRANSLATE_NOOP("TSettingsPanel", "Aspect Ratio:")},
    {pbVideoFrameRate, 0, 1, 1, QT_TRANSLATE_NOOP("TSettingsPanel", "Frame Rate:")},
    {pbNorm, 0, 1, 2, QT_TRANSLATE_NOOP("TSettingsPanel", "Norm:")},
    {pbChannels, 1, 0, 0, QT_TRANSLATE_NOOP("TSettingsPanel", "Channels:")},
    {pbAudioEncoder, 1, 0, 1, QT_TRANSLATE_NOOP("TSettingsPanel", "Encoder:")},
    {pbAudioVolume, 1, 0, 2, QT_TRANSLATE_NOOP("TSettingsPanel", "Volume:")},
    {pbAudioQuality, 1, 1, 0, QT_TRANSLATE_NOOP("TSettingsPanel", "Bit Rate:")},
    {pbAudioSampleRate, 1, 1, 1, QT_TRANSLATE_NOOP("TSettingsPanel", "Sample Rate:")},
};

// The places of a look in the order of the tab chain: the dialog shows the
// frame rate above the aspect and captions the video bit rate "Bit Rate:".
std::vector<TPlace> placesOf(TSettingsPanel::TLook look) {
    std::vector<TPlace> places(std::begin(WindowPlaces), std::end(WindowPlaces));
    if (look == TSettingsPanel::plWindow) return places;
    for (TPlace& p : places) {
        if (p.Box == pbVideoQuality) p.Caption = QT_TRANSLATE_NOOP("TSettingsPanel", "Bit Rate:");
        if (p.Box == pbAspectRatio) p.Row = 1;
        if (p.Box == pbVideoFrameRate) p.Row = 0;
    }
    std::sort(places.begin(), places.end(), [](const TPlace& a, const TPlace& b) {
        return std::tie(a.Group, a.Column, a.Row) < std::tie(b.Group, b.Column, b.Row);
    });
    return places;
}

QString boxName(TPanelBox box, TSettingsPanel::TLook look) {
    QString name = QString::fromLatin1(PanelBoxName(box));
    // The dialog's size and bit-rate boxes carry a "1".
    if (look == TSettingsPanel::plDialog && (box == pbVideoSize || box == pbVideoQuality || box == pbAudioQuality))
        name += QLatin1Char('1');
    return name;
}

// The words among the boxes' choices (the rest are numbers with units):
// their values stay English in the jobs and the profiles, only the shown
// item is translated.
[[maybe_unused]] const char* const ShownChoices[] = {
    QT_TRANSLATE_NOOP("TSettingsPanel", "Keep Original"),  QT_TRANSLATE_NOOP("TSettingsPanel", "Auto"),
    QT_TRANSLATE_NOOP("TSettingsPanel", "Default"),        QT_TRANSLATE_NOOP("TSettingsPanel", "Keep original volume"),
    QT_TRANSLATE_NOOP("TSettingsPanel", "1 Channel Mono"), QT_TRANSLATE_NOOP("TSettingsPanel", "2 Channels Stereo")};

// A choice as an item: the shown text, with the value kept as its data.
void addChoice(QComboBox* box, const std::string& value) {
    box->addItem(QCoreApplication::translate("TSettingsPanel", value.c_str()), QString::fromStdString(value));
}

void setItems(QComboBox* box, const std::vector<std::string>& items, int selected) {
    bool same = box->count() == static_cast<int>(items.size());
    for (int i = 0; same && i < box->count(); ++i) same = box->itemData(i).toString().toStdString() == items[i];
    if (!same) {
        box->clear();
        for (const std::string& item : items) addChoice(box, item);
    }
    box->setCurrentIndex(selected);
    // Never narrower than its longest choice (the box's own least size does
    // not follow its items).
    box->setMinimumWidth(box->sizeHint().width());
}

} // namespace

TSettingsPanel::TSettingsPanel(TJobSession& session, TLook look, QWidget* parent)
    : QWidget(parent), session_(session), look_(look) {
    setObjectName(QStringLiteral("SettingsPanel"));
    createBoxes();
    subscription_ = session_.Subscribe([this](const TJobChange& change) { sessionChanged(change); });
}

TSettingsPanel::~TSettingsPanel() { session_.Unsubscribe(subscription_); }

void TSettingsPanel::createBoxes() {
    VideoGroup = new QGroupBox(tr("Video"), this);
    VideoGroup->setObjectName(QStringLiteral("VideoGroup"));
    AudioGroup = new QGroupBox(tr("Audio"), this);
    AudioGroup->setObjectName(QStringLiteral("AudioGroup"));
    QGridLayout* grids[2] = {new QGridLayout(VideoGroup), new QGridLayout(AudioGroup)};
    for (QGridLayout* grid : grids) {
        // The boxes take the room the captions leave.
        grid->setColumnStretch(1, 1);
        grid->setColumnStretch(3, 1);
    }
    auto* panel = new QVBoxLayout(this);
    panel->setContentsMargins(0, 0, 0, 0);
    QBoxLayout* groups = look_ == plWindow ? static_cast<QBoxLayout*>(new QHBoxLayout) : new QVBoxLayout;
    groups->setContentsMargins(0, 0, 0, 0);
    groups->addWidget(VideoGroup, 1);
    groups->addWidget(AudioGroup, 1);
    panel->addLayout(groups);
    // The window's panel only: the profile settings dialog keeps its designed boxes and size.
    if (look_ == plWindow) {
        SubtitleGroup = new TSubtitleBox(
            session_, [this] { return target(); }, this);
        panel->addWidget(SubtitleGroup);
    }

    for (const TPlace& p : placesOf(look_)) {
        QGroupBox* group = p.Group == 0 ? VideoGroup : AudioGroup;
        auto* label = new QLabel(tr(p.Caption), group);
        auto* box = new QComboBox(group);
        box->setObjectName(boxName(p.Box, look_));
        box->setEditable(false);
        // As wide as the longest choice of the job shown.
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        label->setBuddy(box);
        grids[p.Group]->addWidget(label, p.Row, p.Column * 2);
        grids[p.Group]->addWidget(box, p.Row, p.Column * 2 + 1);
        if (p.Box == pbNorm) {
            label->hide();
            box->hide();
        }
        boxes_[p.Box] = box;
        connect(box, &QComboBox::currentIndexChanged, this, [this, b = p.Box] { Video_sizeChange(b); });
    }
    Video_size = boxes_[pbVideoSize];
    video_quality = boxes_[pbVideoQuality];
    Video_Encoder = boxes_[pbVideoEncoder];
    AspectRatio = boxes_[pbAspectRatio];
    Video_FrameRate = boxes_[pbVideoFrameRate];
    Norm = boxes_[pbNorm];
    Channels = boxes_[pbChannels];
    Audio_Encoder = boxes_[pbAudioEncoder];
    Audio_Volume = boxes_[pbAudioVolume];
    audio_quality = boxes_[pbAudioQuality];
    Audio_SampleRate = boxes_[pbAudioSampleRate];

    Normalize_Loudness = new QCheckBox(tr("Normalize loudness"), AudioGroup);
    Normalize_Loudness->setObjectName(QStringLiteral("Normalize_Loudness"));
    Normalize_Loudness->setToolTip(tr("EBU R128: -16 LUFS for phones and the web"));
    grids[1]->addWidget(Normalize_Loudness, grids[1]->rowCount(), 0, 1, 4);
    connect(Normalize_Loudness, &QCheckBox::toggled, this, &TSettingsPanel::loudnessToggled);
    createSoundTrackBox(grids[1]);

    filling_ = true;
    for (const std::string& s : AspectRatioItems()) addChoice(AspectRatio, s);
    for (const std::string& s : VolumeItems()) addChoice(Audio_Volume, s);
    AspectRatio->setCurrentIndex(0);
    Audio_Volume->setCurrentIndex(0);
    filling_ = false;
    for (QComboBox* box : {AspectRatio, Audio_Volume}) box->setMinimumWidth(box->sizeHint().width());

    // The video bit rate also takes a target size; a typed text never
    // becomes an item, so the profile's list stays as it is.
    video_quality->setEditable(true);
    video_quality->setInsertPolicy(QComboBox::NoInsert);
    video_quality->lineEdit()->setPlaceholderText(tr("kbps or MB"));
    video_quality->setMinimumContentsLength(10); // the hint and a typed "1500.00 MB" show whole
    video_quality->setMinimumWidth(video_quality->sizeHint().width());
    connect(video_quality->lineEdit(), &QLineEdit::editingFinished, this, &TSettingsPanel::videoQualityTyped);
}

void TSettingsPanel::SetTarget(std::function<TJobNode*()> target) { target_ = std::move(target); }

TJobNode* TSettingsPanel::target() const { return target_ ? target_() : shown_; }

// ---- Showing ----

void TSettingsPanel::ShowJob(TJobNode* job) {
    if (!job || !session_.Profiles().IsValidIndex(job->Data.ProfileIndex)) {
        EmptyPanel();
        return;
    }
    shown_ = job;
    fill(true);
}

void TSettingsPanel::EmptyPanel() {
    shown_ = nullptr;
    shownProfile_ = -1;
    filling_ = true;
    for (TPanelBox b : {pbVideoSize, pbVideoQuality, pbVideoFrameRate, pbVideoEncoder, pbAudioQuality,
                        pbAudioSampleRate, pbChannels, pbAudioEncoder})
        boxes_[b]->clear();
    Normalize_Loudness->setChecked(false);
    filling_ = false;
    showSoundTracks();
    if (SubtitleGroup) SubtitleGroup->ShowJob(nullptr);
}

void TSettingsPanel::fill(bool showRules) {
    TFormat& profile = session_.Profiles()[shown_->Data.ProfileIndex];
    // The window's show rules leave the aspect and volume boxes as they are:
    // the next change stores them into the job shown then.
    const bool window = look_ == plWindow;
    const bool keepCarried = window && showRules;
    const TPanelContent content =
        keepCarried ? ShowJobContent(shown_->Data, profile) : SettingsBoxesContent(shown_->Data, profile, !window);
    filling_ = true;
    for (int b = 0; b < PanelBoxCount; ++b) {
        if (b == pbNorm || (keepCarried && (b == pbAspectRatio || b == pbAudioVolume))) continue;
        setItems(boxes_[b], content.Boxes[b].Items, content.Boxes[b].Selected);
    }
    Normalize_Loudness->setChecked(shown_->Data.Loudness != 0);
    filling_ = false;
    showSoundTracks();
    if (SubtitleGroup) SubtitleGroup->ShowJob(shown_);
    showTargetSize();
    remember();
}

void TSettingsPanel::showTargetSize() {
    if (!shown_ || shown_->Data.TargetSize <= 0) return;
    filling_ = true;
    video_quality->setCurrentIndex(-1);
    video_quality->setEditText(QString::fromStdString(targetsize::SizeText(shown_->Data.TargetSize)));
    filling_ = false;
}

void TSettingsPanel::remember() {
    if (!shown_) return;
    shownProfile_ = shown_->Data.ProfileIndex;
    shownSettings_ = CopyJobSettings(shown_->Data);
}

void TSettingsPanel::follow() {
    const TTree& job = shown_->Data;
    if (!session_.Profiles().IsValidIndex(job.ProfileIndex)) {
        EmptyPanel();
        return;
    }
    const bool newProfile = job.ProfileIndex != shownProfile_;
    if (!newProfile && CopyJobSettings(job) == shownSettings_) return;
    fill(newProfile);
}

void TSettingsPanel::sessionChanged(const TJobChange& change) {
    if (!shown_) return;
    switch (change.Kind) {
        case TJobChange::Changed:
            if (!storing_ && (!change.Node || change.Node == shown_)) follow();
            break;
        case TJobChange::Removed:
            if (!change.Before) break;
            // The shown job goes when it or a node above it is among the removed rows.
            for (const TJobNode* n = shown_; n; n = n->Parent())
                if (n->Parent() == change.Parent && n->Row() >= change.First && n->Row() <= change.Last) {
                    shown_ = nullptr;
                    break;
                }
            break;
        case TJobChange::Reset:
            if (change.Before) shown_ = nullptr;
            break;
        case TJobChange::Inserted:
            break;
    }
}

// ---- Choosing ----

void TSettingsPanel::store(TJobNode* job, const std::function<void()>& change) {
    storing_ = true;
    change();
    storing_ = false;
    if (job == shown_) remember();
}

void TSettingsPanel::Video_sizeChange(TPanelBox changed) {
    if (filling_) return;
    TJobNode* job = target();
    if (!job) return;
    std::string texts[PanelBoxCount];
    // A chosen item gives its value; the bit rate's typed text is its own.
    for (int b = 0; b < PanelBoxCount; ++b) {
        const QComboBox* box = boxes_[b];
        const bool typed = box->currentIndex() < 0 || box->currentText() != box->itemText(box->currentIndex());
        texts[b] = (typed ? box->currentText() : box->currentData().toString()).toStdString();
    }
    const TPanelValues values = ParsePanelTexts(job->Data, changed, texts);
    store(job, [&] { session_.ApplyPanelChange(job, changed, values); });
}

void TSettingsPanel::loudnessToggled(bool checked) {
    if (filling_) return;
    TJobNode* job = target();
    if (!job) return;
    const double target = !checked ? 0.0 : job->Data.Loudness != 0 ? job->Data.Loudness : LoudnessPhonesAndWeb;
    store(job, [&] { session_.SetLoudness(job, target); });
}

void TSettingsPanel::videoQualityTyped() {
    if (filling_) return;
    TJobNode* job = target();
    if (!job) return;
    const QString text = video_quality->currentText().trimmed();
    // An item of the list: its choice went through the change handler already.
    const int current = video_quality->currentIndex();
    if (text.isEmpty() || (current >= 0 && video_quality->itemText(current) == text)) return;
    if (job->Data.TargetSize > 0 && text.toStdString() == targetsize::SizeText(job->Data.TargetSize)) return;
    const int64_t bytes = targetsize::ParseSize(text.toStdString());
    if (bytes < 0) {
        Video_sizeChange(pbVideoQuality); // a bit rate in kbit/s
        return;
    }
    std::string refusal;
    bool taken = false;
    store(job, [&] { taken = session_.SetTargetSize(job, bytes, refusal); });
    if (taken) {
        if (job == shown_) showTargetSize();
        return;
    }
    emit targetSizeRefused(QString::fromStdString(refusal));
    // The box shows the job's target or bit rate again.
    if (job->Data.TargetSize > 0 && job == shown_) {
        showTargetSize();
    } else {
        filling_ = true;
        video_quality->setEditText(current >= 0 ? video_quality->itemText(current) : QString());
        filling_ = false;
    }
}
