// Every window of the program, shown offscreen with every text 40 % longer
// (a long language) and in the shipped German, at the screen's scale (CTest
// runs this program at scale 1 and again with QT_SCALE_FACTOR=2): no label,
// button, check box, group title or list header cuts its text off, the
// windows open at their designed size or larger and may grow, the list's
// columns take their values' width, and the image buttons are drawn for the
// screen's pixels. The same windows under a dark desktop palette keep their
// texts readable.
#include "app/clip_dialog.h"
#include "app/convert_dialog.h"
#include "app/main_window.h"
#include "app/merge_dialog.h"
#include "app/profile_dialogs.h"
#include "aux/about_box.h"
#include "aux/info_dialog.h"
#include "aux/update_dialog.h"
#include "edit/crop_dialog.h"
#include "edit/effect_dialog.h"
#include "settings/setup_keys.h"
#include "tests/app/qt_print.h"
#include "tests/app/window_fit.h"
#include "tests/common/fixtures.h"
#include "widgets/app_style.h"
#include "widgets/qt_main_thread.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QScreen>
#include <QTreeView>

#include <functional>

namespace fs = std::filesystem;

namespace {

QString q(const fs::path& path) { return QString::fromStdString(path.string()); }

class QuietHost : public TConvertHost {
public:
    void startRun() override {}
    void pauseRun() override {}
    void resumeRun() override {}
    void stopRun() override {}
    void sendToBackground() override {}
    bool inTray() const override { return false; }
    void setPreviewBitmap(bool) override {}
    void setTrayPauseCaption(const QString&) override {}
    void convertClosed() override {}
    void showLog() override {}
};

// A window to look at: how to make it and the size it was designed at.
struct Window {
    const char* name;
    QSize designed;
    std::function<QWidget*()> make;
};

class WindowFitTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir / "exe");
        fs::create_directories(dir / "user");
        fs::copy_file(fixtures::BinDir() / "format.dat", dir / "exe" / "format.dat");
        services.folders = AppFolders{q(dir / "exe"), q(dir / "user")};
        services.message = &message;
        services.desktop = &desktop;
        services.folderPicker = &picker;
        services.filePicker = &filePicker;
        services.tray = &tray;
        services.beep = [] {};
        applyAppStyle(*qApp);
    }
    void TearDown() override {
        QCoreApplication::removeTranslator(&translator);
        qApp->setStyleSheet(QString());
        QApplication::setPalette(QPalette());
    }

    // The main window with a job that has a clip and a crop, its rows open.
    TForm1& mainWindow() {
        if (form) return *form;
        form = std::make_unique<TForm1>(services);
        EXPECT_TRUE(form->FormCreate());
        form->AddFiles({q(fixtures::Mp4H264Aac())});
        QDeadlineTimer deadline(60000);
        while (form->Adding() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(form->Session().Jobs().Count(), 1);
        if (form->Session().Jobs().Count() == 1) {
            TJobNode* job = form->Session().Jobs().Job(0);
            form->ApplyClip(job, 500000, 1500000);
            form->ApplyCrop(job, 320, 240);
        }
        form->Tree1->expandAll();
        // Qt 6.4's font engine crashes painting the editable bit-rate box's
        // line edit under the style sheet on the offscreen platform (a real
        // X display paints it): that one edit stays unpainted here.
        for (QComboBox* box : form->findChildren<QComboBox*>())
            if (box->lineEdit()) box->lineEdit()->hide();
        return *form;
    }

    // Each window of the program, made with the long translation installed.
    std::vector<Window> windows() {
        return {
            {"main window", {824, 528}, [this] { return static_cast<QWidget*>(&mainWindow()); }},
            {"progress",
             {353, 474},
             [this] {
                 auto* d = new TForm_Convert(host, message, &mainWindow());
                 // The designed shortened task line: 63 characters and "..".
                 d->Prepare(QStringLiteral("/home/somebody/Videos/..") + QString(37, QLatin1Char('w')) + "..");
                 return d;
             }},
            {"clip",
             {TForm_clip::DialogWidth, TForm_clip::DialogHeight},
             [this] {
                 return new TForm_clip(*mainWindow().FFPlayer, form->Seeking, form->ResumeAfterSeek, form.get());
             }},
            {"crop", {615, 365}, [this] { return new TForm_crop(q(dir / "exe" / "LibAV"), message, &mainWindow()); }},
            {"effects",
             {TForm_effect::ClientWidth, TForm_effect::ClientHeight},
             [this] { return new TForm_effect(&mainWindow()); }},
            {"merge", {688, 436}, [this] { return new TForm_Merge(mainWindow().Session(), form.get()); }},
            {"preferences", {440, 546}, [this] { return mainWindow().Form_Preferences; }},
            {"profile settings", {482, 332}, [this] { return mainWindow().Form_seting; }},
            {"save profile", {340, 145}, [this] { return mainWindow().Form_SavePro; }},
            {"information",
             {TForm_info::FormWidth, TForm_info::FormHeight},
             [this] { return new TForm_info(desktop, &mainWindow()); }},
            {"about",
             {TForm_About::FormWidth, TForm_About::FormHeight},
             [this] { return new TForm_About(services.folders, desktop, &mainWindow()); }},
            {"update",
             {436, 145},
             [this] {
                 UpdateServices update;
                 update.settings = mainWindow().Settings;
                 update.message = &message;
                 update.desktop = &desktop;
                 update.programFolder = q(dir / "exe");
                 return new TForm_Update(update, network, form.get());
             }},
        };
    }

    void expectEveryWindowFits(QTranslator& language, const char* languageName);

    static void show(QWidget* window) {
        window->show();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // Worker threads hand their results to this thread, as in the program.
    ScopedMainThreadDispatcher dispatcher;
    fixtures::TempDir dir;
    ScriptedSkinMessage message;
    RecordingDesktopServices desktop;
    ScriptedFolderPicker picker;
    ScriptedFilePicker filePicker;
    RecordingTrayIcon tray;
    MainWindowServices services;
    QuietHost host;
    QNetworkAccessManager network;
    LongTranslator translator;
    std::unique_ptr<TForm1> form;
};

} // namespace

// Every window, made with `language` installed, at least at its designed
// size, free to grow, and without a cut text.
void WindowFitTest::expectEveryWindowFits(QTranslator& language, const char* languageName) {
    QCoreApplication::installTranslator(&language);
    const qreal scale = QGuiApplication::primaryScreen()->devicePixelRatio();
    for (const Window& w : windows()) {
        QWidget* window = w.make();
        ASSERT_NE(window, nullptr) << w.name;
        show(window);
        const QSize client =
            qobject_cast<QMainWindow*>(window) ? window->findChild<QWidget*>("ClientArea")->size() : window->size();
        EXPECT_GE(client.width(), w.designed.width()) << w.name;
        EXPECT_GE(client.height(), w.designed.height()) << w.name;
        EXPECT_GT(window->maximumSize().width(), window->minimumSize().width()) << w.name << " may grow";
        const std::vector<CutText> cuts = CutTexts(window);
        EXPECT_TRUE(cuts.empty()) << w.name << " in " << languageName << " at scale " << scale << ":\n"
                                  << Describe(cuts).toStdString();
        if (const QByteArray shots = qgetenv("MOVARO_WINDOW_SHOTS"); !shots.isEmpty())
            window->grab().save(QStringLiteral("%1/%2-%3-%4.png")
                                    .arg(QString::fromLocal8Bit(shots), w.name, QLatin1String(languageName))
                                    .arg(scale));
        window->hide();
    }
    QCoreApplication::removeTranslator(&language);
}

TEST_F(WindowFitTest, LongTextsFitInEveryWindowAtItsDesignedSize) { expectEveryWindowFits(translator, "long"); }

// The German translation the program ships, in the same windows.
TEST_F(WindowFitTest, GermanTextsFitInEveryWindowAtItsDesignedSize) {
    QTranslator german;
    ASSERT_TRUE(german.load(q(fixtures::BinDir() / "translations" / "movaro_de.qm")));
    expectEveryWindowFits(german, "German");
}

// The list's values (the clip's times, the crop's edges, sizes and profile
// names) are shown whole: each column is at least as wide as its texts, and
// the chosen widths and the window's size come back after a restart.
TEST_F(WindowFitTest, ListColumnsFitTheirValuesAndComeBackAfterARestart) {
    TForm1& window = mainWindow();
    show(&window);
    QCoreApplication::processEvents();
    const QAbstractItemView* view = window.Tree1;
    QHeaderView* header = window.Tree1->header();
    ASSERT_EQ(header->count(), 6);
    for (int c = 0; c < header->count(); ++c)
        EXPECT_GE(header->sectionSize(c), view->sizeHintForColumn(c)) << "column " << c;

    header->resizeSection(TJobListModel::colProfile, 233);
    window.resize(1000, 700);
    QCoreApplication::processEvents();
    window.SavePlacement();
    const setup::WindowPlacement kept = setup::readWindowPlacement(services.folders, 6);
    EXPECT_EQ(kept.width, 1000);
    EXPECT_EQ(kept.height, 700);
    EXPECT_EQ(kept.columns[TJobListModel::colProfile], 233);
    window.close();
    form.reset();

    TForm1 again(services);
    ASSERT_TRUE(again.FormCreate());
    EXPECT_EQ(again.size(), QSize(1000, 700));
    EXPECT_EQ(again.Tree1->header()->sectionSize(TJobListModel::colProfile), 233);
}

// Under a dark desktop palette every text stays readable: the shown
// controls with text differ clearly from the ground they are drawn on.
TEST_F(WindowFitTest, ADarkDesktopPaletteLeavesEveryTextReadable) {
    QPalette dark(QColor(0xee, 0xee, 0xee), QColor(0x31, 0x36, 0x3b), QColor(0x50, 0x50, 0x50),
                  QColor(0x20, 0x20, 0x20), QColor(0x40, 0x40, 0x40), QColor(0xfc, 0xfc, 0xfc), Qt::white,
                  QColor(0x1b, 0x1e, 0x20), QColor(0x2a, 0x2e, 0x32));
    QApplication::setPalette(dark);
    applyAppStyle(*qApp);
    auto luminance = [](QRgb c) { return (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114) / 1000; };
    for (const Window& w : windows()) {
        QWidget* window = w.make();
        show(window);
        QList<QWidget*> widgets = window->findChildren<QWidget*>();
        for (QWidget* widget : widgets) {
            if (widget->window() != window || !widget->isVisibleTo(window) || !widget->isEnabled()) continue;
            QString text;
            if (auto* l = qobject_cast<QLabel*>(widget); l && l->pixmap().isNull())
                text = l->text();
            else if (auto* b = qobject_cast<QAbstractButton*>(widget))
                text = b->text();
            else if (auto* e = qobject_cast<QLineEdit*>(widget))
                text = e->text();
            else if (auto* c = qobject_cast<QComboBox*>(widget))
                text = c->currentText();
            if (text.trimmed().isEmpty() || widget->width() < 4 || widget->height() < 4) continue;
            // The ground is the commonest colour; the text's pixels are the ones furthest from it.
            // Grabbed from the window, so a control without a ground of its own shows the one under it.
            const QImage image = window->grab(QRect(widget->mapTo(window, QPoint(0, 0)), widget->size())).toImage();
            std::map<QRgb, int> counts;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
            const QRgb ground = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                                    return a.second < b.second;
                                })->first;
            int contrast = 0;
            for (const auto& [colour, count] : counts)
                contrast = std::max(contrast, std::abs(luminance(colour) - luminance(ground)));
            EXPECT_GE(contrast, 100) << w.name << ": " << qPrintable(widget->objectName()) << " \"" << qPrintable(text)
                                     << "\" on " << qPrintable(QColor(ground).name());
        }
        window->hide();
    }
}

// The Add Files dialog opens at a size that fits the screen, its list of
// file types notwithstanding.
TEST_F(WindowFitTest, TheAddFilesDialogOpensNoWiderThanTheScreen) {
    TForm1& window = mainWindow();
    QFileDialog* dialog = window.OpenDialog1;
    show(dialog);
    EXPECT_LT(dialog->width(), QGuiApplication::primaryScreen()->availableGeometry().width());
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    EXPECT_LT(types->sizeHint().width(), 400);
    dialog->hide();
}

// The image buttons are drawn for the screen's pixels, so a scaled screen shows them sharp.
TEST_F(WindowFitTest, ImageButtonsAreDrawnForTheScreensPixels) {
    TForm1& window = mainWindow();
    const qreal scale = QGuiApplication::primaryScreen()->devicePixelRatio();
    for (TQorButton* button : window.findChildren<TQorButton*>()) {
        const QImage& frame = button->frameImage(TQorButton::frNormal);
        EXPECT_EQ(frame.devicePixelRatio(), scale) << qPrintable(button->objectName());
        EXPECT_EQ(frame.size(), button->size() * scale) << qPrintable(button->objectName());
    }
}
