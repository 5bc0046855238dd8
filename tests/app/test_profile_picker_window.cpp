// The profile picker, the profile bar, saving user profiles and the profile
// settings dialog in the real main window, offscreen, with the shipped
// catalog, generated media and real settings files.
#include "app/main_window.h"
#include "app/profile_dialogs.h"
#include "app/settings_panel.h"
#include "settings/ini_file.h"
#include "tests/app/qt_print.h"
#include "tests/common/fixtures.h"
#include "tests/common/window_fixture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {

using fixtures::q;

// Runs `step` once the next modal dialog runs its event loop.
void whenModal(std::function<void()> step) { QTimer::singleShot(0, std::move(step)); }

class ProfilePickerTest : public fixtures::WindowTest {
protected:
    // The window is made by each test (after it has written the settings).
    void SetUp() override { PrepareFolders(); }
    void start() { OpenWindow(); }

    // Adds the files and waits until the worker threads have probed them.
    void add(const QStringList& paths) {
        form->AddFiles(paths);
        WaitAdded();
    }

    void select(int row) { Select(jobs().Job(row)); }

    // The first profile of a category with (or without) a picture size.
    int profileOf(int category, bool video) const {
        for (int i = 0; i < form->Session().Profiles().Count(); ++i)
            if (form->Session().Profiles()[i].categoryid == category &&
                (form->Session().Profiles()[i].Width != 0) == video)
                return i;
        return -1;
    }

    QAction* entry(int category, const QString& name) const {
        for (QAction* a : form->PROMenu->CategoryMenu(category)->actions())
            if (a->objectName() == name) return a;
        return nullptr;
    }

    QStringList entryNames(int category) const {
        QStringList names;
        for (QAction* a : form->PROMenu->CategoryMenu(category)->actions()) names << a->objectName();
        return names;
    }

    IniFile setupIni() const { return IniFile(services.folders.setupIni()); }
    IniFile userIni() const { return IniFile(services.folders.userIni()); }
};

} // namespace

TEST_F(ProfilePickerTest, StartUpBuildsTheMenuAndTheBarFromAnEmptySetup) {
    start();
    EXPECT_EQ(form->Session().DefaultProfile(), 0);
    EXPECT_EQ(form->ProfileBarCaption, QString::fromStdString(form->Session().Profiles()[0].Name));
    EXPECT_EQ(form->ProfileBarCategory, form->Session().Profiles()[0].categoryid);
    EXPECT_FALSE(form->profile_bar->pixmap().isNull());

    const QList<QAction*> categories = form->PROMenu->actions();
    ASSERT_EQ(categories.size(), 16);
    const char* captions[] = {"Recent", "Common Video",  "Common Audio", "TV Video",    "HD Video", "Online Video",
                              "iPad",   "iPod",          "iPhone",       "Apple TV",    "Android",  "BlackBerry",
                              "Nokia",  "Game Hardware", "Application",  "User Defined"};
    for (int n = 0; n < 16; ++n) {
        EXPECT_EQ(categories[n]->text(), captions[n]);
        EXPECT_EQ(categories[n]->objectName(), QStringLiteral("R%1").arg(n));
        EXPECT_EQ(categories[n]->toolTip(), QStringLiteral("R%1").arg(n));
        EXPECT_NE(categories[n]->menu(), nullptr);
    }
    // An empty Setup.ini: nothing recent.
    EXPECT_TRUE(entryNames(pcRecent).isEmpty());
    // Every catalog profile once, under its category, in table order.
    int listed = 0;
    for (int n = 1; n < 16; ++n) {
        int last = -1;
        for (QAction* a : form->PROMenu->CategoryMenu(n)->actions()) {
            const int i = a->objectName().mid(1).toInt();
            EXPECT_EQ(a->objectName(), QStringLiteral("C%1").arg(i));
            EXPECT_EQ(a->toolTip(), a->objectName());
            EXPECT_EQ(form->Session().Profiles()[i].categoryid, n);
            EXPECT_EQ(a->text().toStdString(), form->Session().Profiles()[i].Name);
            EXPECT_GT(i, last);
            last = i;
            ++listed;
        }
    }
    EXPECT_EQ(listed, form->Session().Profiles().Count());
    // Reading wrote nothing.
    EXPECT_FALSE(fs::exists(dir / "user" / "Setup.ini"));

    // Entry sizes: categories 130 x 20; a submenu with a caption longer than
    // 24 characters is 266 wide.
    form->PROMenu->PopupAt(QPoint(10, 10));
    EXPECT_EQ(form->PROMenu->actionGeometry(categories[1]).size(), QSize(130, 20));
    QMenu* common = form->PROMenu->CategoryMenu(pcCommonVideo);
    form->PROMenu->setActiveAction(categories[1]);
    ASSERT_TRUE(common->isVisible());
    EXPECT_EQ(common->actionGeometry(common->actions().first()).size(), QSize(266, 45));
    form->PROMenu->hide();
}

TEST_F(ProfilePickerTest, ShortCaptionsGetTheNarrowEntry) {
    std::ofstream(dir / "user" / "User.ini") << "[Save_1]\nIndex=0\nName=Short one\ncategoryid=15\n";
    start();
    QMenu* user = form->PROMenu->CategoryMenu(pcUserDefined);
    ASSERT_EQ(user->actions().size(), 1);
    EXPECT_EQ(user->actions()[0]->objectName(), QStringLiteral("C%1").arg(form->LastCatalogIndex + 1));
    form->PROMenu->PopupAt(QPoint(10, 10));
    form->PROMenu->setActiveAction(user->menuAction());
    ASSERT_TRUE(user->isVisible());
    EXPECT_EQ(user->actionGeometry(user->actions()[0]).size(), QSize(180, 45));
    EXPECT_EQ(form->PROMenu->MYMeasureItem(user->actions()[0]), QSize(180, 45));
    form->PROMenu->hide();
}

TEST_F(ProfilePickerTest, TheBarAsksForASelectionFirst) {
    start();
    form->show();
    QTest::mouseClick(form->profile_bar, Qt::LeftButton);
    ASSERT_EQ(message.shown().size(), 1u);
    EXPECT_EQ(message.shown()[0].kind, MessageKind::Information);
    EXPECT_EQ(message.shown()[0].text, "Please select files which you want to make changes.");
    EXPECT_EQ(message.shown()[0].buttons, MessageButtons::Ok);
    EXPECT_FALSE(form->PROMenu->isVisible());
    // The right button does nothing.
    QTest::mouseClick(form->profile_bar, Qt::RightButton);
    EXPECT_EQ(message.shown().size(), 1u);
}

TEST_F(ProfilePickerTest, ChoosingAProfileAppliesItAndRemembersIt) {
    start();
    add({q(fixtures::Mp4H264Aac())});
    ASSERT_EQ(jobs().Count(), 1);
    select(0);
    const int hd = profileOf(pcHDVideo, true);
    ASSERT_GT(hd, 0);
    QAction* choice = entry(pcHDVideo, QStringLiteral("C%1").arg(hd));
    ASSERT_NE(choice, nullptr);
    const int position = static_cast<int>(form->PROMenu->CategoryMenu(pcHDVideo)->actions().indexOf(choice));
    choice->trigger();

    const TTree& job = jobs().Job(0)->Data;
    EXPECT_EQ(job.ProfileIndex, hd);
    EXPECT_EQ(job.ProfileName, form->Session().Profiles()[hd].Name);
    EXPECT_EQ(job.State, "Ready");
    EXPECT_EQ(form->Session().DefaultProfile(), hd);
    EXPECT_EQ(form->ProfileBarCaption, choice->text());
    EXPECT_EQ(form->ProfileBarCategory, pcHDVideo);
    EXPECT_FALSE(form->ListBusy);
    EXPECT_TRUE(form->Button_set->isEnabled());
    EXPECT_TRUE(form->ProfileSettings1->isEnabled());
    EXPECT_EQ(setupIni().readInteger("ProFiles", "Default", -5), hd);
    EXPECT_EQ(setupIni().readInteger("ProFiles", "Recent_1", -5), hd);
    EXPECT_EQ(setupIni().readInteger("ProFiles", "Recent_2", -5), -1);
    EXPECT_EQ(setupIni().readString("LastClick", "Root"), "R4");
    EXPECT_EQ(setupIni().readInteger("LastClick", "Subitem", -5), position);
    // The "Recent" submenu is rebuilt once the click is over.
    QCoreApplication::processEvents();
    EXPECT_EQ(entryNames(pcRecent), QStringList{QStringLiteral("H%1").arg(hd)});

    // Opened from the bar, the menu opens the last category with it.
    form->show();
    QTest::mouseClick(form->profile_bar, Qt::LeftButton);
    EXPECT_TRUE(message.shown().empty());
    EXPECT_TRUE(form->PROMenu->isVisible());
    EXPECT_TRUE(form->PROMenu->CategoryMenu(pcHDVideo)->isVisible());
    EXPECT_FALSE(form->ProfileMenuAutoOpen);
    form->PROMenu->hide();
    // "Add Profile" opens it without the category.
    form->casdf1Click();
    EXPECT_TRUE(form->PROMenu->isVisible());
    EXPECT_FALSE(form->PROMenu->CategoryMenu(pcHDVideo)->isVisible());
    form->PROMenu->hide();

    // Another profile: it comes first, the earlier one second.
    const int common = profileOf(pcCommonVideo, true);
    entry(pcCommonVideo, QStringLiteral("C%1").arg(common))->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(entryNames(pcRecent), (QStringList{QStringLiteral("H%1").arg(common), QStringLiteral("H%1").arg(hd)}));
    // The earlier one again, from the "Recent" submenu: no profile twice,
    // and the last click names its new place.
    entry(pcRecent, QStringLiteral("H%1").arg(hd))->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(entryNames(pcRecent), (QStringList{QStringLiteral("H%1").arg(hd), QStringLiteral("H%1").arg(common)}));
    EXPECT_EQ(setupIni().readInteger("ProFiles", "Recent_3", -5), -1);
    EXPECT_EQ(setupIni().readString("LastClick", "Root"), "R0");
    EXPECT_EQ(setupIni().readInteger("LastClick", "Subitem", -5), 0);
    EXPECT_EQ(jobs().Job(0)->Data.ProfileIndex, hd);

    // The default once more: the last click moves, the recent list stays.
    entry(pcHDVideo, QStringLiteral("C%1").arg(hd))->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(setupIni().readString("LastClick", "Root"), "R4");
    EXPECT_EQ(entryNames(pcRecent), (QStringList{QStringLiteral("H%1").arg(hd), QStringLiteral("H%1").arg(common)}));

    // A restart shows the same.
    form.reset();
    start();
    EXPECT_EQ(form->Session().DefaultProfile(), hd);
    EXPECT_EQ(entryNames(pcRecent), (QStringList{QStringLiteral("H%1").arg(hd), QStringLiteral("H%1").arg(common)}));
    EXPECT_EQ(form->PROMenu->lastRoot(), "R4");
}

TEST_F(ProfilePickerTest, AVideoProfileForAudioOnlyJobsChangesNothing) {
    start();
    add({q(fixtures::Mp3Audio())});
    ASSERT_EQ(jobs().Count(), 1);
    select(0);
    const QString bar = form->ProfileBarCaption;
    const int video = profileOf(pcHDVideo, true);
    entry(pcHDVideo, QStringLiteral("C%1").arg(video))->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(jobs().Job(0)->Data.ProfileIndex, -1);
    EXPECT_EQ(jobs().Job(0)->Data.ProfileName, "---");
    EXPECT_EQ(form->ProfileBarCaption, bar);
    EXPECT_EQ(form->Session().DefaultProfile(), 0);
    EXPECT_TRUE(entryNames(pcRecent).isEmpty());
    EXPECT_FALSE(fs::exists(dir / "user" / "Setup.ini"));

    // An audio profile is taken.
    const int audio = profileOf(pcCommonAudio, false);
    entry(pcCommonAudio, QStringLiteral("C%1").arg(audio))->trigger();
    EXPECT_EQ(jobs().Job(0)->Data.ProfileIndex, audio);
    EXPECT_EQ(setupIni().readInteger("ProFiles", "Default", -5), audio);
}

TEST_F(ProfilePickerTest, StaleIndexesAreIgnored) {
    std::ofstream(dir / "user" / "Setup.ini") << "[ProFiles]\nDefault=99999\nRecent_1=99999\nRecent_2=1\nRecent_3=-40\n"
                                                 "[LastClick]\nRoot=R99\nSubitem=500\n";
    std::ofstream(dir / "user" / "User.ini") << "[Save_1]\nIndex=123456\nName=Stale base\ncategoryid=15\n"
                                                "[Save_2]\nIndex=-3\nName=Negative\ncategoryid=15\n";
    start();
    EXPECT_EQ(form->Session().DefaultProfile(), 0);
    EXPECT_EQ(entryNames(pcRecent), QStringList{"H1"});
    // The user profile whose base is past the table loads without one; the negative one is an empty slot.
    EXPECT_EQ(form->Session().Profiles().Count(), form->LastCatalogIndex + 2);
    EXPECT_EQ(entryNames(pcUserDefined), QStringList{QStringLiteral("C%1").arg(form->LastCatalogIndex + 1)});
    add({q(fixtures::Mp4H264Aac())});
    select(0);
    form->show();
    QTest::mouseClick(form->profile_bar, Qt::LeftButton);
    EXPECT_TRUE(form->PROMenu->isVisible());
    form->PROMenu->hide();
    // Painting the entries with a last click that matches nothing.
    EXPECT_FALSE(form->PROMenu->grab().isNull());
    entry(pcRecent, "H1")->trigger();
    EXPECT_EQ(jobs().Job(0)->Data.ProfileIndex, 1);
}

TEST_F(ProfilePickerTest, SaveProfileAsFilesTheJobUnderApplication) {
    start();
    add({q(fixtures::Mp4H264Aac())});
    select(0);
    const int before = form->Session().Profiles().Count();
    const QStringList catalogEntries = entryNames(pcApplication);
    ASSERT_FALSE(catalogEntries.isEmpty());
    // The item is enabled once the list has painted with a selection.
    form->show();
    QDeadlineTimer painted(60000);
    while (!form->Saveprofileas1->isEnabled() && !painted.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(form->Saveprofileas1->isEnabled());

    // Cancel saves nothing.
    whenModal([this] {
        EXPECT_EQ(form->Form_SavePro->Edit1->text().toStdString(), jobs().Job(0)->Data.ProfileName);
        form->Form_SavePro->ButtonCancel->click();
    });
    form->Saveprofileas1->trigger();
    EXPECT_FALSE(fs::exists(dir / "user" / "User.ini"));
    EXPECT_EQ(form->Session().Profiles().Count(), before);

    form->SettingsPanel->video_quality->setCurrentIndex(0);
    const int64_t bitrate = jobs().Job(0)->Data.VideoBitrate;
    whenModal([this] {
        form->Form_SavePro->Edit1->setText("My small MP4");
        form->Form_SavePro->ButtonOK->click();
    });
    form->Saveprofileas1->trigger();
    ASSERT_EQ(form->Session().Profiles().Count(), before + 1);
    EXPECT_EQ(userIni().readString("Save_1", "Name"), "My small MP4");
    EXPECT_EQ(userIni().readInteger("Save_1", "categoryid", -5), 14);
    EXPECT_EQ(userIni().readInteger("Save_1", "Index", -5), jobs().Job(0)->Data.ProfileIndex);
    EXPECT_EQ(userIni().readInteger("Save_1", "Video_Bitrate", -5), bitrate);
    EXPECT_EQ(form->Session().Profiles()[before].Video_Bitrate, bitrate);
    // The Application submenu: its catalog profiles, then the new one.
    EXPECT_EQ(entryNames(pcApplication), catalogEntries + QStringList{QStringLiteral("U%1").arg(before)});
    EXPECT_EQ(entry(pcApplication, QStringLiteral("U%1").arg(before))->text(), "My small MP4");
    // Choosing it works like any profile.
    entry(pcApplication, QStringLiteral("U%1").arg(before))->trigger();
    EXPECT_EQ(jobs().Job(0)->Data.ProfileName, "My small MP4");
    EXPECT_EQ(setupIni().readInteger("ProFiles", "Default", -5), before);
}

// Saving numbers the user profiles of the next start anew (the newest
// first): the stored default and recent profiles follow, so a restart still
// offers the profiles that were chosen, never others in their places.
TEST_F(ProfilePickerTest, ChosenUserProfilesSurviveLaterSavesAndARestart) {
    start();
    add({q(fixtures::Mp4H264Aac())});
    select(0);
    auto saveAs = [this](const QString& name) {
        whenModal([this, name] {
            form->Form_SavePro->Edit1->setText(name);
            form->Form_SavePro->ButtonOK->click();
        });
        form->SaveProfile(pcApplication);
    };
    const int last = form->LastCatalogIndex;
    saveAs("A");
    entry(pcApplication, QStringLiteral("U%1").arg(last + 1))->trigger(); // "A" becomes the default
    saveAs("B");
    saveAs("C");
    entry(pcApplication, QStringLiteral("U%1").arg(last + 3))->trigger(); // "C"
    QCoreApplication::processEvents();
    EXPECT_EQ(form->Session().Profiles()[form->Session().DefaultProfile()].Name, "C");
    // In the file: C is Save_1, B Save_2, A Save_3.
    EXPECT_EQ(setupIni().readInteger("ProFiles", "Default", -5), last + 1);
    EXPECT_EQ(setupIni().readInteger("ProFiles", "Recent_1", -5), last + 1);
    EXPECT_EQ(setupIni().readInteger("ProFiles", "Recent_2", -5), last + 3);

    form.reset();
    start();
    ASSERT_EQ(form->Session().Profiles().Count(), last + 4);
    EXPECT_EQ(form->Session().Profiles()[form->Session().DefaultProfile()].Name, "C");
    EXPECT_EQ(form->ProfileBarCaption, "C");
    QStringList recent;
    for (QAction* a : form->PROMenu->CategoryMenu(pcRecent)->actions()) recent << a->text();
    EXPECT_EQ(recent, (QStringList{"C", "A"}));

    // Twenty more saves drop "A" and "C": their recent places are emptied
    // and the default the next start gets is the first profile.
    add({q(fixtures::Mp4H264Aac())});
    ASSERT_EQ(jobs().Count(), 1) << form->mmoLog->toPlainText().toStdString();
    select(0);
    for (int n = 0; n < 20; ++n) saveAs(QStringLiteral("N%1").arg(n));
    EXPECT_EQ(setupIni().readInteger("ProFiles", "Recent_1", -5), -1);
    EXPECT_EQ(setupIni().readInteger("ProFiles", "Recent_2", -5), -1);
    EXPECT_EQ(setupIni().readInteger("ProFiles", "Default", -5), 0);
    EXPECT_EQ(form->Session().Profiles()[form->Session().DefaultProfile()].Name, "C"); // still there in this run
    form.reset();
    start();
    EXPECT_EQ(form->Session().DefaultProfile(), 0);
    EXPECT_TRUE(form->PROMenu->CategoryMenu(pcRecent)->actions().isEmpty());
}

TEST_F(ProfilePickerTest, SettingsDialogWritesIntoTheJobDefaultCancelAndSaveAs) {
    start();
    add({q(fixtures::Mp4H264Aac())});
    select(0);
    TJobNode* node = jobs().Job(0);
    const TTree original = node->Data;
    TForm_seting* dialog = form->Form_seting;
    EXPECT_EQ(dialog->windowTitle(), "Profile settings");
    // The designed width; the rows added under the designed boxes make it taller.
    EXPECT_EQ(dialog->width(), 482);
    EXPECT_GE(dialog->height(), 332);

    bool checked = false;
    whenModal([&] {
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(dialog->bsSkinButton3->isEnabled()) << "a catalog profile can be saved";
        // The boxes show the job as the panel does.
        EXPECT_EQ(dialog->SettingsPanel->Video_FrameRate->count(), form->SettingsPanel->Video_FrameRate->count());
        EXPECT_EQ(dialog->SettingsPanel->audio_quality->currentText(),
                  form->SettingsPanel->audio_quality->currentText());
        // The dialog's own boxes write into the job, and the panel follows.
        const int rate = dialog->SettingsPanel->Video_FrameRate->findText("29.97 fps");
        ASSERT_GE(rate, 0);
        dialog->SettingsPanel->Video_FrameRate->setCurrentIndex(rate);
        EXPECT_DOUBLE_EQ(node->Data.FrameRate, 29.97);
        EXPECT_EQ(form->SettingsPanel->Video_FrameRate->currentText(), "29.97 fps");
        dialog->SettingsPanel->AspectRatio->setCurrentText("16:9");
        EXPECT_EQ(node->Data.Aspect, "16:9");
        EXPECT_EQ(form->SettingsPanel->AspectRatio->currentText(), "16:9");
        const int size = dialog->SettingsPanel->Video_size->findText("640*360");
        ASSERT_GE(size, 0);
        dialog->SettingsPanel->Video_size->setCurrentIndex(size);
        EXPECT_EQ(node->Data.Width, 640);
        EXPECT_EQ(node->Data.Height, 360);
        EXPECT_EQ(form->SettingsPanel->Video_size->currentText(), "640*360");
        // A panel change after that keeps the dialog's choices.
        form->SettingsPanel->audio_quality->setCurrentIndex(0);
        EXPECT_EQ(dialog->SettingsPanel->audio_quality->currentIndex(), 0);
        EXPECT_DOUBLE_EQ(node->Data.FrameRate, 29.97);

        // Default: the profile's values, the boxes with them.
        dialog->bsSkinButton1->click();
        const TFormat& profile = form->Session().Profiles()[node->Data.ProfileIndex];
        EXPECT_EQ(node->Data.Width, profile.Width);
        EXPECT_DOUBLE_EQ(node->Data.FrameRate, profile.Frame_Rate);
        EXPECT_EQ(node->Data.AudioBitrate, profile.Audio_Bitrate);
        EXPECT_EQ(node->Data.Aspect, "Auto");
        EXPECT_EQ(dialog->SettingsPanel->AspectRatio->currentText(), "Auto");
        EXPECT_EQ(dialog->SettingsPanel->Audio_Volume->currentText(), "Keep original volume");
        EXPECT_EQ(form->SettingsPanel->AspectRatio->currentText(), "Auto");
        EXPECT_EQ(form->SettingsPanel->audio_quality->currentIndex(),
                  dialog->SettingsPanel->audio_quality->currentIndex());

        // Cancel: everything as it was when the dialog opened; it closes.
        dialog->bsSkinButton2->click();
        checked = true;
    });
    form->Button_setClick();
    ASSERT_TRUE(checked);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(node->Data.Width, original.Width);
    EXPECT_EQ(node->Data.Height, original.Height);
    EXPECT_DOUBLE_EQ(node->Data.FrameRate, original.FrameRate);
    EXPECT_EQ(node->Data.AudioBitrate, original.AudioBitrate);
    EXPECT_EQ(node->Data.Aspect, original.Aspect);
    EXPECT_EQ(node->Data.EstimatedSize, original.EstimatedSize);

    // Save as: a user profile under "User Defined".
    const int before = form->Session().Profiles().Count();
    whenModal([&] {
        whenModal([&] {
            form->Form_SavePro->Edit1->setText("From the dialog");
            form->Form_SavePro->ButtonOK->click();
        });
        dialog->bsSkinButton3->click();
        dialog->ButtonOK->click();
    });
    form->ProfileSettings1->trigger();
    ASSERT_EQ(form->Session().Profiles().Count(), before + 1);
    EXPECT_EQ(userIni().readInteger("Save_1", "categoryid", -5), 15);
    EXPECT_EQ(entryNames(pcUserDefined), QStringList{QStringLiteral("U%1").arg(before)});
    // The picker shows it at once, with its own entry's size.
    QMenu* user = form->PROMenu->CategoryMenu(pcUserDefined);
    form->PROMenu->PopupAt(QPoint(10, 10));
    form->PROMenu->setActiveAction(user->menuAction());
    ASSERT_TRUE(user->isVisible());
    ASSERT_EQ(user->actions().size(), 1);
    EXPECT_FALSE(user->actionGeometry(user->actions()[0]).isEmpty());
    EXPECT_GE(user->height(), user->actionGeometry(user->actions()[0]).height());
    form->PROMenu->hide();

    // A job with a user profile cannot be saved from the dialog.
    entry(pcUserDefined, QStringLiteral("U%1").arg(before))->trigger();
    whenModal([&] {
        EXPECT_FALSE(dialog->bsSkinButton3->isEnabled());
        dialog->ButtonOK->click();
    });
    form->Button_setClick();
}

// Profiles saved from the profile settings dialog are in the picker's "User
// Defined" submenu at once, newest first, also when that submenu was shown
// before the save, and the shown entry applies the profile.
TEST_F(ProfilePickerTest, ProfilesSavedFromTheDialogAreInThePickerAtOnce) {
    start();
    add({q(fixtures::Mp4H264Aac())});
    select(0);
    TForm_seting* dialog = form->Form_seting;
    QMenu* user = form->PROMenu->CategoryMenu(pcUserDefined);
    auto saveFromTheDialog = [&](const QString& name) {
        whenModal([&] {
            whenModal([&] {
                form->Form_SavePro->Edit1->setText(name);
                form->Form_SavePro->ButtonOK->click();
            });
            dialog->bsSkinButton3->click();
            dialog->ButtonOK->click();
        });
        form->ProfileSettings1->trigger();
    };
    // The picker as a user opens it: the bar's menu, then "User Defined".
    auto shownEntries = [&] {
        form->PROMenu->PopupAt(QPoint(10, 10));
        form->PROMenu->setActiveAction(user->menuAction());
        QStringList shown;
        if (!fixtures::WaitFor([&] { return user->isVisible(); }, 10000)) return shown;
        for (QAction* a : user->actions()) {
            const QRect place = user->actionGeometry(a);
            if (a->isVisible() && !place.isEmpty() && user->rect().contains(place)) shown << a->text();
        }
        return shown;
    };

    // Shown once while empty, then closed.
    form->PROMenu->PopupAt(QPoint(10, 10));
    form->PROMenu->setActiveAction(user->menuAction());
    QCoreApplication::processEvents();
    form->PROMenu->hide();

    saveFromTheDialog("First of mine");
    EXPECT_EQ(shownEntries(), QStringList{"First of mine"});
    form->PROMenu->hide();
    saveFromTheDialog("Second of mine");
    EXPECT_EQ(shownEntries(), (QStringList{"Second of mine", "First of mine"}));

    // The shown entry applies its profile to the selected job.
    QAction* second = user->actions().value(0);
    ASSERT_TRUE(second);
    emit user->triggered(second);
    form->PROMenu->hide();
    EXPECT_EQ(jobs().Job(0)->Data.ProfileName, "Second of mine");
}

TEST_F(ProfilePickerTest, EntriesAndTheBarArePaintedInTheirLooks) {
    start();
    const int hd = profileOf(pcHDVideo, true);
    QAction* profile = entry(pcHDVideo, QStringLiteral("C%1").arg(hd));
    TProfileMenu* hdMenu = form->PROMenu->CategoryMenu(pcHDVideo);
    const int position = static_cast<int>(hdMenu->actions().indexOf(profile));
    auto paint = [&](TProfileMenu* menu, QAction* action, bool selected, QSize size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        menu->MYDrawItem(painter, action, selected, QRect(QPoint(0, 0), size));
        return image;
    };
    const QSize entrySize(266, 45);
    EXPECT_EQ(paint(hdMenu, profile, false, entrySize).pixelColor(262, 2), QColor(255, 255, 255));
    EXPECT_EQ(paint(hdMenu, profile, true, entrySize).pixelColor(262, 2), QColor(199, 211, 216));
    form->PROMenu->setLastClick("R4", position);
    const QImage last = paint(hdMenu, profile, false, entrySize);
    EXPECT_EQ(last.pixelColor(262, 2), QColor(40, 118, 212)); // the last chosen profile
    EXPECT_EQ(last.pixelColor(1, 43), QColor(255, 255, 255)); // the icon's white strip
    EXPECT_EQ(paint(hdMenu, profile, true, entrySize).pixelColor(262, 2), QColor(199, 211, 216));
    // The icon is drawn inside the strip.
    bool icon = false;
    for (int y = 4; y < 36 && !icon; ++y)
        for (int x = 4; x < 36 && !icon; ++x) icon = last.pixelColor(x, y) != QColor(255, 255, 255);
    EXPECT_TRUE(icon);

    QAction* category = form->PROMenu->CategoryAction(pcHDVideo);
    const QSize categorySize(130, 20);
    EXPECT_EQ(paint(form->PROMenu, category, true, categorySize).pixelColor(60, 1), QColor(40, 118, 212));
    EXPECT_EQ(paint(form->PROMenu, category, false, categorySize).pixelColor(60, 1), QColor(255, 255, 255));
    EXPECT_EQ(paint(form->PROMenu, category, true, categorySize).pixelColor(1, 1), QColor(255, 255, 255));

    // The bar: three looks of its background, the caption and the category icon.
    const QImage looks = form->profile_bak->pixmap().toImage();
    EXPECT_EQ(looks.size(), QSize(489, 63));
    const QPoint probe(300, 10); // background only
    form->RedrawBar(blNormal);
    const QColor normal = form->profile_bar->pixmap().toImage().pixelColor(probe);
    EXPECT_EQ(normal, looks.pixelColor(probe));
    form->profile_barMouseEnter();
    EXPECT_EQ(form->profile_bar->pixmap().toImage().pixelColor(probe), looks.pixelColor(probe + QPoint(0, 21)));
    form->profile_barMouseDown(Qt::LeftButton); // nothing selected: the pressed look, then the message
    EXPECT_EQ(form->profile_bar->pixmap().toImage().pixelColor(probe), looks.pixelColor(probe + QPoint(0, 42)));
    form->profile_barMouseUp(Qt::LeftButton);
    EXPECT_EQ(form->profile_bar->pixmap().toImage().pixelColor(probe), normal);
    EXPECT_NE(looks.pixelColor(probe), looks.pixelColor(probe + QPoint(0, 21)));
}
