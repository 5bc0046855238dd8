#include "app/profile_dialogs.h"

#include "app/main_window.h"
#include "widgets/designed_layout.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

namespace {

template <class T>
T* named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

void fill(QComboBox* box, const TPanelBoxContent& content) {
    box->clear();
    for (const std::string& item : content.Items) box->addItem(QString::fromStdString(item));
    box->setCurrentIndex(content.Selected);
}

} // namespace

// ---- Save Profile As ----

TForm_SavePro::TForm_SavePro(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form_SavePro"));
    setWindowTitle(tr("Save Profile As"));
    setModal(true);
    Label1 = named(new QLabel(tr("Please enter the name:"), this), "Label1");
    Edit1 = named(new QLineEdit(this), "Edit1");
    Edit1->setMinimumWidth(300);
    Label1->setBuddy(Edit1);
    ButtonOK = named(new QPushButton(tr("OK"), this), "ButtonOK");
    ButtonOK->setDefault(true);
    ButtonCancel = named(new QPushButton(tr("Cancel"), this), "ButtonCancel");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    auto* rows = new QVBoxLayout;
    rows->setContentsMargins(20, 18, 20, 18);
    rows->addWidget(Label1);
    rows->addWidget(Edit1);
    rows->addStretch(1);
    rows->addLayout(buttons);
    setDesignedLayout(this, rows, QSize(340, 145));
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

std::optional<QString> TForm_SavePro::Ask(const QString& preset) {
    Edit1->setText(preset);
    Edit1->selectAll();
    Edit1->setFocus();
    if (exec() != QDialog::Accepted) return std::nullopt;
    return Edit1->text();
}

// ---- Profile settings ----

TForm_seting::TForm_seting(TForm1* form) : QDialog(form), form_(form) {
    setObjectName(QStringLiteral("Form_seting"));
    setWindowTitle(tr("Profile settings"));
    setModal(true);

    // The panel's boxes (the window's layout places the widget that holds them).
    SettingsPanel = named(new QWidget(this), "SettingsPanel");
    auto* video = named(new QGroupBox(QStringLiteral("Video"), SettingsPanel), "VideoGroup");
    video->setMinimumSize(462, 132);
    auto* audio = named(new QGroupBox(QStringLiteral("Audio"), SettingsPanel), "AudioGroup");
    audio->setMinimumSize(462, 132);
    auto* groups = new QVBoxLayout(SettingsPanel);
    groups->setContentsMargins(0, 0, 0, 0);
    groups->setSpacing(8);
    groups->addWidget(video);
    groups->addWidget(audio);
    auto place = [](QGroupBox* group, const char* name, const QString& caption, int column, int row) {
        const QPoint at(column == 0 ? 10 : 236, 24 + row * 34);
        auto* label = new QLabel(caption, group);
        label->setGeometry(at.x(), at.y(), 84, 24);
        auto* box = named(new QComboBox(group), name);
        box->setGeometry(at.x() + 84, at.y(), 128, 24);
        box->setEditable(false);
        label->setBuddy(box);
        return std::pair{label, box};
    };
    Video_size1 = place(video, "Video_size1", QStringLiteral("Resolution:"), 0, 0).second;
    video_quality1 = place(video, "video_quality1", QStringLiteral("Bit Rate:"), 0, 1).second;
    Video_Encoder = place(video, "Video_Encoder", QStringLiteral("Encoder:"), 0, 2).second;
    Video_FrameRate = place(video, "Video_FrameRate", QStringLiteral("Frame Rate:"), 1, 0).second;
    AspectRatio = place(video, "AspectRatio", QStringLiteral("Aspect Ratio:"), 1, 1).second;
    auto norm = place(video, "Norm", QStringLiteral("Norm:"), 1, 2);
    Norm = norm.second;
    norm.first->hide();
    Norm->hide();
    Channels = place(audio, "Channels", QStringLiteral("Channels:"), 0, 0).second;
    Audio_Encoder = place(audio, "Audio_Encoder", QStringLiteral("Encoder:"), 0, 1).second;
    Audio_Volume = place(audio, "Audio_Volume", QStringLiteral("Volume:"), 0, 2).second;
    audio_quality1 = place(audio, "audio_quality1", QStringLiteral("Bit Rate:"), 1, 0).second;
    Audio_SampleRate = place(audio, "Audio_SampleRate", QStringLiteral("Sample Rate:"), 1, 1).second;
    for (const std::string& s : AspectRatioItems()) AspectRatio->addItem(QString::fromStdString(s));
    for (const std::string& s : VolumeItems()) Audio_Volume->addItem(QString::fromStdString(s));

    bsSkinButton3 = named(new QPushButton(tr("Save as"), this), "bsSkinButton3");
    bsSkinButton1 = named(new QPushButton(tr("Default"), this), "bsSkinButton1");
    ButtonOK = named(new QPushButton(tr("OK"), this), "ButtonOK");
    bsSkinButton2 = named(new QPushButton(tr("Cancel"), this), "bsSkinButton2");
    for (QPushButton* b : {bsSkinButton3, bsSkinButton1, ButtonOK, bsSkinButton2}) {
        b->setAutoDefault(false);
        b->setMinimumHeight(28);
    }
    // The panel over Save as and Default on the left, OK and Cancel on the right.
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(bsSkinButton3);
    buttons->addWidget(bsSkinButton1);
    buttons->addStretch(1);
    buttons->addWidget(ButtonOK);
    buttons->addWidget(bsSkinButton2);
    auto* rows = new QVBoxLayout;
    rows->setContentsMargins(10, 8, 10, 10);
    rows->setSpacing(12);
    rows->addWidget(SettingsPanel, 1);
    rows->addLayout(buttons);
    setDesignedLayout(this, rows, QSize(482, 332));

    connect(bsSkinButton3, &QPushButton::clicked, this, &TForm_seting::bsSkinButton3Click);
    connect(bsSkinButton1, &QPushButton::clicked, this, &TForm_seting::bsSkinButton1Click);
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(bsSkinButton2, &QPushButton::clicked, this, [this] {
        bsSkinButton2Click();
        reject();
    });
}

void TForm_seting::FormCreate() {
    form_->setupTargetSizeBox(video_quality1);
    for (int b = 0; b < PanelBoxCount; ++b) {
        QComboBox* box = Box(static_cast<TPanelBox>(b));
        connect(box, &QComboBox::currentIndexChanged, form_, [this, box] { form_->Video_sizeChange(box); });
    }
}

QComboBox* TForm_seting::Box(TPanelBox box) const {
    switch (box) {
        case pbVideoSize:
            return Video_size1;
        case pbVideoQuality:
            return video_quality1;
        case pbVideoEncoder:
            return Video_Encoder;
        case pbAspectRatio:
            return AspectRatio;
        case pbVideoFrameRate:
            return Video_FrameRate;
        case pbNorm:
            return Norm;
        case pbChannels:
            return Channels;
        case pbAudioEncoder:
            return Audio_Encoder;
        case pbAudioVolume:
            return Audio_Volume;
        case pbAudioQuality:
            return audio_quality1;
        case pbAudioSampleRate:
            return Audio_SampleRate;
        default:
            return nullptr;
    }
}

TPanelBox TForm_seting::RoleOf(const QComboBox* box) const {
    for (int b = 0; b < PanelBoxCount; ++b)
        if (box && Box(static_cast<TPanelBox>(b)) == box) return static_cast<TPanelBox>(b);
    return PanelBoxCount;
}

void TForm_seting::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormActivate();
}

void TForm_seting::FormActivate() {
    TJobNode* job = form_->FirstSelectedJob();
    if (!job) return;
    saved_ = CopyJobSettings(job->Data);
    bsSkinButton3->setEnabled(CanSaveFromSettingsDialog(form_->Session().Profiles(), job->Data));
    fillBoxes(job, false);
}

void TForm_seting::fillBoxes(TJobNode* job, bool panelToo) {
    if (!job || !form_->Session().Profiles().IsValidIndex(job->Data.ProfileIndex)) return;
    const TFormat& profile = form_->Session().Profiles()[job->Data.ProfileIndex];
    const bool wasBusy = form_->ListBusy;
    form_->ListBusy = true;
    const TPanelContent dialog = SettingsBoxesContent(job->Data, profile, true);
    for (int b = 0; b < PanelBoxCount; ++b)
        if (b != pbNorm) fill(Box(static_cast<TPanelBox>(b)), dialog.Boxes[b]);
    if (panelToo) {
        const TPanelContent panel = SettingsBoxesContent(job->Data, profile, false);
        for (int b = 0; b < PanelBoxCount; ++b)
            if (b != pbNorm) fill(form_->PanelBox(static_cast<TPanelBox>(b)), panel.Boxes[b]);
    }
    form_->showTargetSize(job, video_quality1);
    if (panelToo) form_->showTargetSize(job, form_->video_quality);
    form_->ListBusy = wasBusy;
    form_->Session().Changed(job);
    form_->Tree1->viewport()->update();
}

void TForm_seting::bsSkinButton1Click() {
    TJobNode* job = form_->FirstSelectedJob();
    if (!job || !form_->Session().Profiles().IsValidIndex(job->Data.ProfileIndex)) return;
    ResetJobToProfile(job->Data, form_->Session().Profiles()[job->Data.ProfileIndex]);
    fillBoxes(job, true);
}

void TForm_seting::bsSkinButton2Click() {
    TJobNode* job = form_->FirstSelectedJob();
    if (!job || !form_->Session().Profiles().IsValidIndex(job->Data.ProfileIndex)) return;
    RestoreJobSettings(job->Data, saved_);
    fillBoxes(job, true);
}

void TForm_seting::bsSkinButton3Click() { form_->SaveProfile(pcUserDefined); }
