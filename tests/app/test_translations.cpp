// The window in another language: with the German translation the menus,
// buttons and the list's words are German, while the job states the session
// keeps and the queue file saves stay the English values the program
// compares; without a translation every text is the English one.
#include "app/queue_session.h"
#include "app/settings_panel.h"
#include "batch/job_queue.h"
#include "tests/common/window_fixture.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTranslator>

namespace fs = std::filesystem;
using fixtures::q;
using fixtures::WaitFor;

namespace {

// The captions checked in both languages: {English, German}.
struct Caption {
    const char* english;
    const char* german;
};

class TranslatedWindow : public fixtures::WindowTest {
protected:
    void SetUp() override { PrepareFolders(); }
    void TearDown() override {
        form.reset();
        if (translator_) QCoreApplication::removeTranslator(translator_.get());
    }
    // The build's German file, found the way the program finds it: by a
    // locale whose language has a file ("de_DE" falls back to movaro_de).
    void InstallGerman() {
        translator_ = std::make_unique<QTranslator>();
        ASSERT_TRUE(translator_->load(QLocale(QStringLiteral("de_DE")), QStringLiteral("movaro"), QStringLiteral("_"),
                                      q(fixtures::BinDir() / "translations")));
        QCoreApplication::installTranslator(translator_.get());
    }
    // A menu the window keeps to itself, found by its name.
    QMenu* menu(const char* name) { return form->findChild<QMenu*>(QString::fromLatin1(name)); }
    // The shown captions (without their mnemonic marks), in the order of the table below.
    QStringList shownCaptions() {
        QStringList shown = {
            menu("File1")->title(),
            form->Edit1->title(),
            menu("Tools1")->title(),
            menu("Help1")->title(),
            form->AddFiles1->text(),
            form->Preferences1->text(),
            form->Button_set->text(),
            form->findChild<QPushButton*>(QStringLiteral("Button_profile"))->text(),
            form->bsSkinButton1->text(),
            form->button_merge->text(),
            form->QorButton_RUN->hint(),
            form->Tree1Model->headerData(TJobListModel::colFileName, Qt::Horizontal, Qt::DisplayRole).toString(),
            form->Tree1Model->headerData(TJobListModel::colStates, Qt::Horizontal, Qt::DisplayRole).toString()};
        for (QString& caption : shown) caption.remove(QLatin1Char('&'));
        return shown;
    }
    QString shownState(int job) {
        return form->Tree1Model
            ->data(form->Tree1Model->IndexOf(jobs().Job(job), TJobListModel::colStates), Qt::DisplayRole)
            .toString();
    }
    std::unique_ptr<QTranslator> translator_;
};

const Caption Captions[] = {
    {"File", "Datei"},
    {"Edit", "Bearbeiten"},
    {"Tools", "Werkzeuge"},
    {"Help", "Hilfe"},
    {"Add Files", "Dateien hinzufügen"},
    {"Preferences", "Einstellungen"},
    {"Advanced", "Erweitert"},
    {"Profile", "Profil"},
    {"Open", "Öffnen"},
    {"Merge", "Verbinden"},
    {"Start Conversion", "Konvertierung starten"},
    {"File Name", "Dateiname"},
    {"States", "Status"},
};

TEST_F(TranslatedWindow, GermanCaptionsShowOverEnglishStoredStates) {
    InstallGerman();
    OpenWindow();
    const QStringList shown = shownCaptions();
    for (size_t i = 0; i < std::size(Captions); ++i) EXPECT_EQ(shown[int(i)], QString::fromUtf8(Captions[i].german));
    // The German menu captions have mnemonics of their own ("Datei" has no F).
    for (const char* name : {"File1", "Edit1", "Tools1", "Actions1", "Help1"})
        EXPECT_TRUE(menu(name)->title().contains(QLatin1Char('&'))) << name;

    TQueueSession session(form->Session(), services.folders.userFolder, message);
    form->AttachQueue(session);
    session.Restore();
    AddFiles({fixtures::Mp4H264Aac(), fixtures::MkvWithMetadata()});
    ASSERT_EQ(jobs().Count(), 2);
    form->Session().SetState(jobs().Job(0), "Done");
    jobs().Job(1)->Data.ClipStart = 500000; // as the clip dialog's OK leaves them
    jobs().Job(1)->Data.ClipEnd = 1500000;
    form->ApplyClip(jobs().Job(1), 500000, 1500000);
    ASSERT_TRUE(WaitFor([&] { return !session.Keeper().Pending(); }, 60000));

    // Shown in German ...
    EXPECT_EQ(shownState(0), QStringLiteral("Fertig"));
    EXPECT_EQ(shownState(1), QStringLiteral("Bereit"));
    const TJobNode* clip = jobs().Job(1)->FindChild("Clip");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(form->Tree1Model->data(form->Tree1Model->IndexOf(clip), Qt::DisplayRole).toString(),
              QStringLiteral("Trimmen"));
    // ... kept and saved in English.
    EXPECT_EQ(jobs().Job(0)->Data.State, "Done");
    EXPECT_EQ(jobs().Job(1)->Data.State, "Ready");
    TJobList saved;
    TQueueState state;
    std::string error;
    QFile file(q(dir / "user" / QueueFileName));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    ASSERT_TRUE(ParseQueue(text, saved, state, error)) << error;
    ASSERT_EQ(saved.Count(), 2);
    EXPECT_EQ(saved.Job(0)->Data.State, "Done");
    EXPECT_EQ(saved.Job(1)->Data.State, "Ready");
    EXPECT_NE(saved.Job(1)->FindChild("Clip"), nullptr);
    EXPECT_FALSE(text.contains("Fertig") || text.contains("Bereit") || text.contains("Trimmen"));
}

// A refused naming pattern says why in German under the pattern.
TEST_F(TranslatedWindow, ARefusedNamePatternSaysWhyInGerman) {
    InstallGerman();
    OpenWindow();
    QDialog* preferences = form->Form_Preferences;
    auto* pattern = preferences->findChild<QLineEdit*>(QStringLiteral("NamePattern"));
    auto* problem = preferences->findChild<QLabel*>(QStringLiteral("NamePatternProblem"));
    ASSERT_NE(pattern, nullptr);
    ASSERT_NE(problem, nullptr);
    pattern->setText(QStringLiteral("{title}"));
    EXPECT_EQ(problem->text(), QStringLiteral("unbekanntes Feld {title}: verwenden Sie {name}, {ext}, {profile}, "
                                              "{width}, {height}, {date} oder {n}"));
    pattern->setText(QStringLiteral("/srv/{name}"));
    EXPECT_EQ(problem->text(), QStringLiteral("ein absoluter Pfad ist nicht erlaubt: Namen bleiben im Ausgabeordner"));
}

// The settings panel shows its word choices in German and gives the job
// their English values, as the profiles and the queue file keep them.
TEST_F(TranslatedWindow, ThePanelShowsGermanChoicesAndStoresTheirValues) {
    InstallGerman();
    OpenWindow();
    AddFiles({fixtures::Mp4H264Aac()});
    ASSERT_EQ(jobs().Count(), 1);
    TSettingsPanel* panel = form->SettingsPanel;
    TJobNode* job = jobs().Job(0);
    EXPECT_EQ(panel->Video_size->currentText(), QStringLiteral("Original beibehalten"));
    EXPECT_EQ(panel->AspectRatio->currentText(), QStringLiteral("Automatisch"));
    EXPECT_EQ(panel->Audio_Volume->currentText(), QStringLiteral("Originallautstärke beibehalten"));
    EXPECT_NE(panel->Channels->findText(QStringLiteral("2 Kanäle Stereo")), -1);

    panel->AspectRatio->setCurrentIndex(panel->AspectRatio->findText(QStringLiteral("16:9")));
    EXPECT_EQ(job->Data.Aspect, "16:9");
    panel->AspectRatio->setCurrentIndex(0);
    EXPECT_EQ(job->Data.Aspect, "Auto");
    const int mono = panel->Channels->findText(QStringLiteral("1 Kanal Mono"));
    ASSERT_NE(mono, -1);
    panel->Channels->setCurrentIndex(mono);
    EXPECT_EQ(job->Data.Channels, 1);
    panel->Video_size->setCurrentIndex(panel->Video_size->findText(QStringLiteral("640*360")));
    EXPECT_EQ(job->Data.Width, 640);
    panel->Video_size->setCurrentIndex(0);
    EXPECT_EQ(panel->Video_size->currentText(), QStringLiteral("Original beibehalten"));
    EXPECT_EQ(job->Data.Width, job->Data.SourceWidth); // the source's size again
}

TEST_F(TranslatedWindow, WithoutATranslationEveryCaptionIsTheEnglishOne) {
    OpenWindow();
    const QStringList shown = shownCaptions();
    for (size_t i = 0; i < std::size(Captions); ++i) EXPECT_EQ(shown[int(i)], QString::fromLatin1(Captions[i].english));
    AddFiles({fixtures::Mp4H264Aac()});
    ASSERT_EQ(jobs().Count(), 1);
    EXPECT_EQ(shownState(0), QStringLiteral("Ready"));
}

} // namespace
