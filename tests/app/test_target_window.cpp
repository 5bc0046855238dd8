// The window's side of a target size and of simultaneous conversions: the
// video bit-rate boxes of the panel and of the profile settings dialog take
// "25 MB", a size too small is refused with the smallest one, and the
// Preferences row "Simultaneous conversions" keeps its count in Setup.ini.
#include "app/preferences_dialog.h"
#include "app/profile_dialogs.h"
#include "app/settings_panel.h"
#include "profiles/target_size.h"
#include "settings/ini_file.h"
#include "tests/common/window_fixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using fixtures::q;

namespace {

class TargetWindowTest : public fixtures::WindowTest {
protected:
    // One 2 s job, selected.
    TJobNode* selectedJob() { return SelectedVideoJob(); }
    static void type(QComboBox* box, const QString& text) {
        box->lineEdit()->setText(text);
        emit box->lineEdit()->editingFinished();
    }
    QString estimatedColumn(TJobNode* node) {
        const QModelIndex index = form->Tree1Model->IndexOf(node);
        for (int column = 0; column < form->Tree1Model->columnCount(); ++column) {
            const QString text = form->Tree1Model->index(index.row(), column).data().toString();
            if (text.endsWith(QStringLiteral(" MB")) && column > 2) return text;
        }
        return {};
    }
};

// "25 MB" in the panel's box: the job's target, shown in the box and in the
// estimated-size column; a chosen bit rate puts the bit rate back.
TEST_F(TargetWindowTest, ThePanelTakesASize) {
    TJobNode* node = selectedJob();
    QComboBox* box = form->SettingsPanel->video_quality;
    ASSERT_TRUE(box->isEditable());
    type(box, QStringLiteral("25 MB"));
    EXPECT_EQ(node->Data.TargetSize, 25000000);
    EXPECT_EQ(node->Data.EstimatedSize, "25.00 MB");
    EXPECT_EQ(box->currentText(), QStringLiteral("25.00 MB"));
    EXPECT_EQ(estimatedColumn(node), QStringLiteral("25.00 MB"));
    EXPECT_TRUE(message.shown().empty());
    // Another box changed: the target stays.
    form->SettingsPanel->Audio_Volume->setCurrentIndex(form->SettingsPanel->Audio_Volume->count() - 1);
    EXPECT_EQ(node->Data.EstimatedSize, "25.00 MB");

    box->setCurrentIndex(0); // a bit rate of the list
    EXPECT_EQ(node->Data.TargetSize, 0);
    EXPECT_NE(node->Data.EstimatedSize, "25.00 MB");
}

// A size below what the 2 s job's sound and container need is refused with
// the smallest possible size; the job keeps its bit rate.
TEST_F(TargetWindowTest, ASizeTooSmallIsRefused) {
    TJobNode* node = selectedJob();
    const int64_t rate = node->Data.VideoBitrate;
    type(form->SettingsPanel->video_quality, QStringLiteral("20 KB"));
    ASSERT_EQ(message.shown().size(), 1u);
    const targetsize::TPlan plan = targetsize::PlanFor(node->Data, 20000);
    EXPECT_EQ(message.shown()[0].text, QString::fromStdString(targetsize::TooSmallMessage(plan.MinimumBytes)));
    EXPECT_TRUE(message.shown()[0].text.contains(QStringLiteral("smallest possible size is")));
    EXPECT_EQ(node->Data.TargetSize, 0);
    EXPECT_EQ(node->Data.VideoBitrate, rate);
}

// The profile settings dialog's box takes a size too, and Cancel puts the
// job back as it was when the dialog opened.
TEST_F(TargetWindowTest, TheSettingsDialogTakesASize) {
    TJobNode* node = selectedJob();
    form->Form_seting->show();
    type(form->Form_seting->SettingsPanel->video_quality, QStringLiteral("5M"));
    EXPECT_EQ(node->Data.TargetSize, 5000000);
    EXPECT_EQ(form->SettingsPanel->video_quality->currentText(), QStringLiteral("5.00 MB"));
    form->Form_seting->bsSkinButton2Click();
    EXPECT_EQ(node->Data.TargetSize, 0);
    form->Form_seting->hide();
}

// The Preferences row: 1 by default, up to the cores, written at once;
// Cancel puts back what it showed at opening, Default sets 1.
TEST_F(TargetWindowTest, PreferencesKeepSimultaneousConversions) {
    TForm_Preferences* dialog = form->Form_Preferences;
    auto* box = dialog->findChild<QComboBox*>(QStringLiteral("ComboBox_simultaneous"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->count(), std::max(1, static_cast<int>(std::thread::hardware_concurrency())));
    EXPECT_EQ(box->currentText(), QStringLiteral("1"));
    if (box->count() < 2) GTEST_SKIP() << "one core: nothing to choose";
    IniFile ini(services.folders.setupIni());
    dialog->show();
    box->setCurrentIndex(1);
    EXPECT_EQ(ini.readInteger("Setup", "Simultaneous", 0), 2);
    dialog->button_cancel->click();
    EXPECT_EQ(ini.readInteger("Setup", "Simultaneous", 0), 1);
    dialog->show();
    box->setCurrentIndex(1);
    dialog->Button_OK->click();
    dialog->show();
    EXPECT_EQ(box->currentText(), QStringLiteral("2"));
    dialog->DefaultButton->click();
    EXPECT_EQ(ini.readInteger("Setup", "Simultaneous", 0), 1);
    dialog->hide();
}

} // namespace
