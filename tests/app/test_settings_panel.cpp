// The settings panel of the main window and the one of the profile settings
// dialog over the same job, offscreen: both show the job alike, a choice in
// either is stored into the job once and shown by both, and every choice and
// caption shows whole at the panel's least size.
#include "app/settings_panel.h"

#include "app/profile_dialogs.h"
#include "app/subtitle_box.h"
#include "profiles/subtitle_tracks.h"
#include "profiles/target_size.h"
#include "tests/app/qt_print.h"
#include "tests/common/window_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace {

using fixtures::q;

// Counts the session's announcements that the job changed.
class ChangeCount {
public:
    ChangeCount(TJobSession& session, const TJobNode* job) : session_(session) {
        id_ = session_.Subscribe([this, job](const TJobChange& c) {
            if (c.Kind == TJobChange::Changed && (c.Node == job || !c.Node)) ++count_;
        });
    }
    ~ChangeCount() { session_.Unsubscribe(id_); }
    int Take() { return std::exchange(count_, 0); }

private:
    TJobSession& session_;
    int id_ = 0;
    int count_ = 0;
};

// The texts of the boxes and captions under `root` that their widgets cut off.
QStringList cutTexts(QWidget* root) {
    QStringList cut;
    for (QComboBox* box : root->findChildren<QComboBox*>()) {
        if (!box->isVisibleTo(root)) continue;
        QStyleOptionComboBox option;
        option.initFrom(box);
        option.editable = box->isEditable();
        option.frame = box->hasFrame();
        int room =
            box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box).width();
        if (box->isEditable()) room -= 4; // the line edit's own margins
        QStringList texts;
        for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
        if (box->isEditable()) texts << box->lineEdit()->placeholderText();
        for (const QString& text : texts)
            if (box->fontMetrics().horizontalAdvance(text) > room)
                cut << box->objectName() + QStringLiteral(": ") + text;
    }
    for (QLabel* label : root->findChildren<QLabel*>())
        if (label->isVisibleTo(root) && label->fontMetrics().horizontalAdvance(label->text()) > label->width())
            cut << label->text();
    // A widget that lies over another one, or past its group or window, hides
    // part of a text as well.
    QList<QWidget*> placed = {root};
    for (QGroupBox* group : root->findChildren<QGroupBox*>()) placed << group;
    for (QWidget* parent : placed) {
        QList<QWidget*> shown;
        for (QWidget* w : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->isVisibleTo(root) && !w->isWindow()) shown << w;
        for (qsizetype i = 0; i < shown.size(); ++i) {
            if (!parent->rect().contains(shown[i]->geometry()))
                cut << shown[i]->objectName() + QStringLiteral(" outside");
            for (qsizetype j = i + 1; j < shown.size(); ++j)
                if (shown[i]->geometry().intersects(shown[j]->geometry()))
                    cut << shown[i]->objectName() + QStringLiteral(" over ") + shown[j]->objectName();
        }
    }
    if (!root->isWindow() && !root->parentWidget()->rect().contains(root->geometry()))
        cut << root->objectName() + QStringLiteral(" outside its window");
    return cut;
}

class SettingsPanelTest : public fixtures::WindowTest {
protected:
    static void expectAlike(const TSettingsPanel* window, const TSettingsPanel* dialog) {
        for (int b = 0; b < PanelBoxCount; ++b) {
            const auto box = static_cast<TPanelBox>(b);
            if (box == pbNorm) continue;
            SCOPED_TRACE(PanelBoxName(box));
            EXPECT_EQ(window->Box(box)->currentText(), dialog->Box(box)->currentText());
            EXPECT_EQ(window->Box(box)->count(), dialog->Box(box)->count());
        }
    }
};

// "Normalize loudness" in either panel sets the job's target once, and the
// other panel shows it; a job's own target (-23, from a profile of the
// user's) shows ticked; Default goes back to the profile's (none).
TEST_F(SettingsPanelTest, TheLoudnessBoxSetsTheJobsTarget) {
    TJobNode* job = SelectedVideoJob();
    ASSERT_NE(job, nullptr);
    TSettingsPanel* window = form->SettingsPanel;
    TSettingsPanel* dialog = form->Form_seting->SettingsPanel;
    form->Form_seting->show();
    EXPECT_FALSE(window->Normalize_Loudness->isChecked());
    EXPECT_EQ(job->Data.Loudness, 0);
    ChangeCount changes(form->Session(), job);

    window->Normalize_Loudness->setChecked(true);
    EXPECT_EQ(changes.Take(), 1);
    EXPECT_EQ(job->Data.Loudness, LoudnessPhonesAndWeb);
    EXPECT_TRUE(dialog->Normalize_Loudness->isChecked());
    dialog->Normalize_Loudness->setChecked(false);
    EXPECT_EQ(changes.Take(), 1);
    EXPECT_EQ(job->Data.Loudness, 0);
    EXPECT_FALSE(window->Normalize_Loudness->isChecked());

    ASSERT_TRUE(form->Session().SetLoudness(job, LoudnessBroadcast));
    changes.Take();
    EXPECT_TRUE(window->Normalize_Loudness->isChecked());
    EXPECT_TRUE(dialog->Normalize_Loudness->isChecked());
    dialog->Normalize_Loudness->setChecked(false);
    window->Normalize_Loudness->setChecked(true);
    EXPECT_EQ(job->Data.Loudness, LoudnessPhonesAndWeb) << "unticked, the job had no target left";

    form->Form_seting->bsSkinButton1->click(); // Default
    EXPECT_EQ(job->Data.Loudness, 0);
    EXPECT_FALSE(window->Normalize_Loudness->isChecked());
    EXPECT_FALSE(dialog->Normalize_Loudness->isChecked());
}

// The "Sound track" box lists the selected job's tracks under "Default"
// (which names the track a conversion takes by itself); a choice in either
// panel is stored once and shown by both; Cancel of the dialog takes it
// back; "All tracks" is offered only where the output keeps them, and a new
// profile whose output does not takes the job back to "Default".
TEST_F(SettingsPanelTest, TheSoundTrackBoxListsTheTracksAndStoresTheChoice) {
    AddFiles({fixtures::TwoSoundTracks(true)});
    ASSERT_EQ(jobs().Count(), 1);
    TJobNode* job = jobs().Job(0);
    Select(job);
    TJobSession& session = form->Session();
    const TProfileTable& profiles = session.Profiles();
    auto profileNamed = [&](const std::string& name) {
        for (int i = 0; i < profiles.Count(); ++i)
            if (profiles[i].Name == name) return i;
        return -1;
    };
    ASSERT_EQ(session.ApplyProfile({job}, profileNamed("MKV Video - Matroska (same size as source)")).Taken, 1);
    TSettingsPanel* window = form->SettingsPanel;
    TSettingsPanel* dialog = form->Form_seting->SettingsPanel;
    auto items = [](const TSettingsPanel* panel) {
        QStringList texts;
        for (int i = 0; i < panel->Sound_Track->count(); ++i) texts << panel->Sound_Track->itemText(i);
        return texts;
    };
    const QStringList all = {"Default (track 2)", "Track 1: eng, aac, 2 channels", "Track 2: fre, aac, 6 channels",
                             "All tracks"};
    EXPECT_EQ(items(window), all);
    EXPECT_EQ(window->Sound_Track->currentIndex(), 0);
    EXPECT_TRUE(window->Sound_Track->isEnabled());
    form->Form_seting->show();
    EXPECT_EQ(items(dialog), all);
    ChangeCount changes(session, job);

    window->Sound_Track->setCurrentIndex(1);
    EXPECT_EQ(changes.Take(), 1);
    EXPECT_EQ(job->Data.AudioTrack, 1);
    EXPECT_EQ(dialog->Sound_Track->currentText(), "Track 1: eng, aac, 2 channels");
    dialog->Sound_Track->setCurrentIndex(3);
    EXPECT_EQ(changes.Take(), 1);
    EXPECT_EQ(job->Data.AudioTrack, AudioTrackAll);
    EXPECT_EQ(window->Sound_Track->currentText(), "All tracks");
    form->Form_seting->bsSkinButton2->click(); // Cancel: the choice the dialog opened with
    EXPECT_EQ(job->Data.AudioTrack, AudioTrackDefault);
    EXPECT_EQ(window->Sound_Track->currentIndex(), 0);

    window->Sound_Track->setCurrentIndex(3);
    ASSERT_EQ(job->Data.AudioTrack, AudioTrackAll);
    ASSERT_EQ(session.ApplyProfile({job}, profileNamed("AVI Video - Xvid")).Taken, 1);
    EXPECT_EQ(job->Data.AudioTrack, AudioTrackDefault) << "an AVI keeps one track";
    EXPECT_EQ(items(window), all.mid(0, 3));
    EXPECT_EQ(window->Sound_Track->currentIndex(), 0);
}

// The window's "Subtitles" box below the groups (the dialog has none): None,
// Keep and a burn item per track of the job; what the job cannot take is
// greyed with its reason; a choice is stored once, and shown when it changes elsewhere.
TEST_F(SettingsPanelTest, TheSubtitlesBoxOffersTheJobsTracks) {
    TJobNode* job = SelectedVideoJob(); // a file without subtitles
    ASSERT_NE(job, nullptr);
    TSubtitleBox* box = form->SettingsPanel->SubtitleGroup;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(form->Form_seting->SettingsPanel->SubtitleGroup, nullptr);
    auto items = [&] {
        QStringList texts;
        for (int i = 0; i < box->Subtitles->count(); ++i) texts << box->Subtitles->itemText(i);
        return texts;
    };
    auto enabled = [&](int i) {
        return qobject_cast<QStandardItemModel*>(box->Subtitles->model())->item(i)->isEnabled();
    };
    EXPECT_EQ(items(), QStringList({"None", "Keep"}));
    EXPECT_FALSE(enabled(1));
    EXPECT_EQ(box->Subtitles->currentText(), "None");

    const std::filesystem::path cues = fixtures::WriteText("panel.en.srt", "1\n00:00:00,500 --> 00:00:01,000\nHi\n");
    ASSERT_TRUE(form->Session().AddSubtitleFile(job, cues.string()));
    EXPECT_EQ(items(), QStringList({"None", "Keep", "Burn track 1: en, subrip (panel.en.srt)"}));
    EXPECT_TRUE(enabled(1));
    EXPECT_TRUE(enabled(2));
    ChangeCount changes(form->Session(), job);
    box->Subtitles->setCurrentIndex(2);
    EXPECT_EQ(changes.Take(), 1);
    EXPECT_EQ(job->Data.Subtitles, 1);
    ASSERT_TRUE(form->Session().SetSubtitles(job, SubtitlesKeep));
    EXPECT_EQ(box->Subtitles->currentText(), "Keep");
}

// One job in both panels: whichever panel a choice is made in, the job takes
// it through one change and the other panel shows it; a typed size, Default
// and Cancel of the dialog likewise.
TEST_F(SettingsPanelTest, BothPanelsShowTheJobAndStoreEachChoiceOnce) {
    TJobNode* job = SelectedVideoJob();
    ASSERT_NE(job, nullptr);
    TSettingsPanel* window = form->SettingsPanel;
    TSettingsPanel* dialog = form->Form_seting->SettingsPanel;
    form->Form_seting->show();
    EXPECT_EQ(dialog->ShownJob(), job);
    EXPECT_EQ(window->ShownJob(), job);
    EXPECT_EQ(dialog->Video_size->objectName(), QStringLiteral("Video_size1"));
    EXPECT_EQ(window->Video_size->currentText(), QStringLiteral("Keep Original"));
    expectAlike(window, dialog);
    const TTree opened = job->Data;

    const struct {
        bool inDialog;
        TPanelBox box;
        const char* item;
        std::function<bool(const TTree&)> stored;
    } cases[] = {
        {true, pbVideoFrameRate, "29.97 fps", [](const TTree& j) { return j.FrameRate == 29.97; }},
        {false, pbVideoSize, "640*360", [](const TTree& j) { return j.Width == 640 && j.Height == 360; }},
        {true, pbAspectRatio, "16:9", [](const TTree& j) { return j.Aspect == "16:9"; }},
        {false, pbAudioVolume, "200", [](const TTree& j) { return j.Volume == 200; }},
        {true, pbAudioQuality, "64 kbps", [](const TTree& j) { return j.AudioBitrate == 64000; }},
        {false, pbChannels, "1 Channel Mono", [](const TTree& j) { return j.Channels == 1; }},
        {true, pbVideoEncoder, "mpeg4", [](const TTree& j) { return j.VideoEncoder == "mpeg4"; }},
        {false, pbAudioSampleRate, "22050 Hz", [](const TTree& j) { return j.SampleRate == 22050; }},
        {true, pbVideoQuality, "1000 kbps", [](const TTree& j) { return j.VideoBitrate == 1000000; }},
    };
    ChangeCount changes(form->Session(), job);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.inDialog ? "dialog " : "window ") + PanelBoxName(c.box) + " " + c.item);
        QComboBox* box = (c.inDialog ? dialog : window)->Box(c.box);
        const int item = box->findText(QString::fromLatin1(c.item));
        ASSERT_GE(item, 0);
        box->setCurrentIndex(item);
        EXPECT_EQ(changes.Take(), 1);
        EXPECT_TRUE(c.stored(job->Data));
        expectAlike(window, dialog);
    }
    // Every earlier choice is still the job's.
    for (const auto& c : cases) EXPECT_TRUE(c.stored(job->Data)) << PanelBoxName(c.box);

    // A size typed into the dialog's bit-rate box.
    dialog->video_quality->lineEdit()->setText(QStringLiteral("5M"));
    emit dialog->video_quality->lineEdit()->editingFinished();
    EXPECT_EQ(changes.Take(), 1);
    EXPECT_EQ(job->Data.TargetSize, 5000000);
    EXPECT_EQ(window->video_quality->currentText(), QStringLiteral("5.00 MB"));
    expectAlike(window, dialog);

    // Default: the profile's values in both.
    form->Form_seting->bsSkinButton1->click();
    EXPECT_EQ(changes.Take(), 1);
    const TFormat& profile = form->Session().Profiles()[job->Data.ProfileIndex];
    EXPECT_EQ(job->Data.Width, profile.Width);
    EXPECT_EQ(job->Data.AudioBitrate, profile.Audio_Bitrate);
    EXPECT_EQ(job->Data.TargetSize, 0);
    EXPECT_EQ(window->AspectRatio->currentText(), QStringLiteral("Auto"));
    expectAlike(window, dialog);

    // Cancel: the job as the dialog found it, in both.
    form->Form_seting->bsSkinButton2->click();
    EXPECT_EQ(changes.Take(), 1);
    EXPECT_FALSE(form->Form_seting->isVisible());
    EXPECT_TRUE(CopyJobSettings(job->Data) == CopyJobSettings(opened));
    expectAlike(window, dialog);

    // Ticks and states leave what the window's panel shows alone.
    window->Audio_Volume->setCurrentIndex(window->Audio_Volume->findText(QStringLiteral("50")));
    form->Session().SetChecked(job, false);
    form->Session().SetState(job, "Done");
    EXPECT_EQ(window->Audio_Volume->currentText(), QStringLiteral("50"));
}

// Esc in the profile settings dialog is its Cancel: the job gets back what
// it had when the dialog opened, and the dialog closes.
TEST_F(SettingsPanelTest, EscInTheDialogIsCancel) {
    TJobNode* job = SelectedVideoJob();
    ASSERT_NE(job, nullptr);
    const TJobSettingsCopy opened = CopyJobSettings(job->Data);
    TForm_seting* settings = form->Form_seting;
    settings->show();
    QComboBox* rate = settings->SettingsPanel->audio_quality;
    rate->setCurrentIndex(rate->currentIndex() == 0 ? 1 : 0);
    ASSERT_FALSE(CopyJobSettings(job->Data) == opened);
    QTest::keyClick(settings, Qt::Key_Escape);
    EXPECT_FALSE(settings->isVisible());
    EXPECT_TRUE(CopyJobSettings(job->Data) == opened);
    EXPECT_EQ(form->SettingsPanel->audio_quality->currentText(), rate->currentText());
}

// A panel of either look, at the least size its layout allows, shows every
// choice of every profile and every caption whole ("Keep Original",
// "2 Channels Stereo", ...), and so does the main window's; the dialog too,
// at its designed size, which is its least.
TEST_F(SettingsPanelTest, EveryChoiceShowsWholeAtTheLeastSize) {
    TJobNode* job = SelectedVideoJob();
    ASSERT_NE(job, nullptr);
    TSettingsPanel window(form->Session(), TSettingsPanel::plWindow);
    TSettingsPanel dialog(form->Session(), TSettingsPanel::plDialog);
    window.show();
    dialog.show();
    form->show(); // its own panel follows the selected job
    const TProfileTable& profiles = form->Session().Profiles();
    int shown = 0;
    for (int index = 0; index < profiles.Count(); ++index) {
        if (form->Session().ApplyProfile({job}, index).Taken == 0) continue;
        ++shown;
        for (TSettingsPanel* panel : {&window, &dialog}) {
            panel->ShowJob(job);
            QCoreApplication::processEvents();
            panel->resize(panel->minimumSizeHint());
            QCoreApplication::processEvents();
            EXPECT_EQ(cutTexts(panel), QStringList()) << profiles[index].Name;
        }
        EXPECT_EQ(cutTexts(form->SettingsPanel), QStringList()) << "main window: " << profiles[index].Name;
    }
    EXPECT_GT(shown, 1);

    TForm_seting* settings = form->Form_seting;
    settings->show();
    QCoreApplication::processEvents();
    // The designed width; the rows added under the designed boxes (loudness,
    // sound track) make it taller than designed, never shorter.
    const QSize opened = settings->size();
    EXPECT_EQ(opened.width(), TForm_seting::DesignedWidth);
    EXPECT_GE(opened.height(), TForm_seting::DesignedHeight);
    EXPECT_EQ(opened, settings->minimumSize()) << "it opens at its least size";
    EXPECT_EQ(cutTexts(settings), QStringList());
    settings->resize(100, 100); // no smaller than that
    QCoreApplication::processEvents();
    EXPECT_EQ(settings->size(), opened);
    settings->hide();
}

} // namespace
