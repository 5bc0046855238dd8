// The settings panel's "Sound track" box: the shown job's sound tracks, and
// the choice stored through the session.
#include "app/settings_panel.h"

#include "batch/sound_tracks.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>

void TSettingsPanel::createSoundTrackBox(QGridLayout* audioGrid) {
    auto* label = new QLabel(tr("Sound track:"), AudioGroup);
    Sound_Track = new QComboBox(AudioGroup);
    Sound_Track->setObjectName(QStringLiteral("Sound_Track"));
    Sound_Track->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    Sound_Track->setToolTip(tr("Which of the source's sound tracks the output gets"));
    label->setBuddy(Sound_Track);
    const int row = audioGrid->rowCount();
    audioGrid->addWidget(label, row, 0);
    audioGrid->addWidget(Sound_Track, row, 1, 1, 3);
    connect(Sound_Track, &QComboBox::currentIndexChanged, this, &TSettingsPanel::soundTrackChosen);
    showSoundTracks();
}

// A choice's text in the user's language (the session's texts are English).
QString TSettingsPanel::soundTrackText(const soundtracks::TTrackChoice& choice) const {
    const TSoundTracks none;
    const TSoundTracks& tracks = shown_ ? shown_->Data.SoundTracks : none;
    if (choice.Value == AudioTrackAll) return tr("All tracks");
    if (choice.Value == AudioTrackDefault) {
        const int designed = soundtracks::DesignedTrack(tracks);
        return designed < 0 ? tr("Default") : tr("Default (track %1)").arg(designed + 1);
    }
    if (choice.Value < 1 || size_t(choice.Value) > tracks.size()) return QString::fromStdString(choice.Text);
    const TSoundTrack& track = tracks[size_t(choice.Value) - 1];
    QString text = tr("Track %1:").arg(choice.Value);
    if (!track.Language.empty()) text += " " + QString::fromStdString(track.Language) + ",";
    text += " " + (track.Codec.empty() ? tr("unknown codec") : QString::fromStdString(track.Codec));
    if (track.Channels > 0)
        text += ", " + (track.Channels == 1 ? tr("1 channel") : tr("%1 channels").arg(track.Channels));
    return text;
}

void TSettingsPanel::showSoundTracks() {
    const bool wasFilling = filling_;
    filling_ = true;
    Sound_Track->clear();
    const std::vector<soundtracks::TTrackChoice> choices =
        shown_ ? soundtracks::Choices(shown_->Data)
               : std::vector<soundtracks::TTrackChoice>{{AudioTrackDefault, "Default"}};
    int selected = 0;
    for (const soundtracks::TTrackChoice& choice : choices) {
        if (shown_ && choice.Value == shown_->Data.AudioTrack) selected = Sound_Track->count();
        Sound_Track->addItem(soundTrackText(choice), choice.Value);
    }
    Sound_Track->setCurrentIndex(selected);
    // Nothing to choose between: the box only says what is taken.
    Sound_Track->setEnabled(choices.size() > 1);
    Sound_Track->setMinimumWidth(Sound_Track->sizeHint().width());
    filling_ = wasFilling;
}

void TSettingsPanel::soundTrackChosen() {
    if (filling_) return;
    TJobNode* job = target();
    if (!job) return;
    const int32_t choice = Sound_Track->currentData().toInt();
    std::string refusal;
    bool taken = false;
    store(job, [&] { taken = session_.SetAudioTrack(job, choice, refusal); });
    // A choice the target job cannot take (another job than the one shown):
    // the box shows the shown job's again.
    if (!taken) showSoundTracks();
}
