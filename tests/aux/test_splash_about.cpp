// The splash window's fade and click rules, the About box's links and the
// Help menu's commands.
#include "app/main_window.h"
#include "aux/about_box.h"
#include "aux/help_links.h"
#include "aux/splash.h"
#include "settings/ini_file.h"

#include "tests/app/qt_print.h"
#include "tests/aux/call_print.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace fs = std::filesystem;

namespace {

QString q(const fs::path& p) { return QString::fromStdString(p.string()); }

using Calls = std::vector<RecordingDesktopServices::Call>;

// Alpha values of a whole fade: in by 15 from 0 to 255, out by 10 from 255 to 5.
std::vector<int> designedAlphas() {
    // The fade-in has 255 / 15 + 1 = 18 steps and the fade-out (255 - 5) / 10 + 1 = 26, together
    // 44. The value 255 stands twice in a row: it ends the first part and begins the second.
    std::vector<int> alphas;
    for (int a = 0; a <= 255; a += 15) alphas.push_back(a);
    for (int a = 255; a >= 5; a -= 10) alphas.push_back(a);
    return alphas;
}

// Ticks Timer1 until it stops; the alphas it applied.
std::vector<int> runTimer1(TSplashFade& fade) {
    std::vector<int> alphas;
    // The limit of 1000 ticks ends the loop if the timer is never switched off; the comparison
    // with the designed values then fails instead of the test hanging.
    for (int guard = 0; fade.Timer1Enabled() && guard < 1000; ++guard) {
        // The value is read before the tick because the tick applies it and then moves on. The
        // tick that finds 270 applies no new step but starts the hold, so it is not recorded.
        const int value = fade.Value();
        fade.Timer1Tick();
        if (value <= 255) alphas.push_back(fade.Alpha());
    }
    return alphas;
}

} // namespace

// Drives the fade without a window or real time: the test calls the ticks itself. Timer1 steps the
// opacity and Timer2 times the hold; the one that is not in use is switched off.
TEST(SplashFade, FadesInHoldsAndFadesOut) {
    TSplashFade fade;
    fade.Start();
    EXPECT_EQ(fade.Alpha(), 0);
    EXPECT_TRUE(fade.Timer1Enabled());
    EXPECT_FALSE(fade.Timer2Enabled());

    std::vector<int> alphas = runTimer1(fade);
    // Past 255: the hold, at full opacity, on Timer2 alone.
    EXPECT_EQ(fade.Value(), 255);
    EXPECT_EQ(fade.Alpha(), 255);
    EXPECT_TRUE(fade.Timer2Enabled());
    EXPECT_FALSE(fade.FadingOut());
    EXPECT_FALSE(fade.CloseRequested());

    // One tick of Timer2 ends the hold and hands control back to Timer1, now counting down.
    fade.Timer2Tick();
    EXPECT_TRUE(fade.FadingOut());
    EXPECT_FALSE(fade.Timer2Enabled());
    const std::vector<int> out = runTimer1(fade);
    alphas.insert(alphas.end(), out.begin(), out.end());
    EXPECT_EQ(alphas, designedAlphas());
    EXPECT_TRUE(fade.CloseRequested());
    // The last step applies 5, takes 10 away and asks for the close in the same tick, so -5 is
    // never applied as an opacity.
    EXPECT_EQ(fade.Value(), -5);
}

// Follows one fade through its three phases with clicks, comparing the whole state after each
// press and release, so that a release that did something extra would show.
TEST(SplashFade, ClicksShortenTheFadeInAndTheHoldOnly) {
    struct State {
        int alpha;
        bool timer1, timer2, fadingOut;
        bool operator==(const State&) const = default;
    };
    auto state = [](const TSplashFade& f) {
        return State{f.Alpha(), f.Timer1Enabled(), f.Timer2Enabled(), f.FadingOut()};
    };
    // Both states are fully opaque; they differ in which timer runs and in the direction.
    const State hold{255, false, true, false};
    const State fadeOut{255, true, false, true};

    // During the fade-in a click (press and release) shows the splash fully
    // and starts the hold; the hold then runs its 2 seconds.
    TSplashFade fade;
    fade.Start();
    // The first tick applies the starting value 0, the second 15.
    fade.Timer1Tick();
    fade.Timer1Tick();
    ASSERT_EQ(fade.Alpha(), 15);
    fade.MouseDown();
    EXPECT_TRUE(state(fade) == hold);
    // The release belongs to the press above and must change nothing. If it counted as well, one
    // click would skip the hold too.
    fade.MouseUp();
    EXPECT_TRUE(state(fade) == hold);

    // During the hold a click starts the fade-out at once.
    fade.MouseDown();
    EXPECT_TRUE(state(fade) == fadeOut);
    fade.MouseUp();
    EXPECT_TRUE(state(fade) == fadeOut);
    // The fade-out begins by applying 255 once more, so the opacity first drops, to 245, on the
    // second tick.
    fade.Timer1Tick();
    EXPECT_EQ(fade.Alpha(), 255);
    fade.Timer1Tick();
    EXPECT_EQ(fade.Alpha(), 245);

    // During the fade-out clicks change nothing.
    const State fading = state(fade);
    fade.MouseDown();
    fade.MouseUp();
    EXPECT_TRUE(state(fade) == fading);
    // The value is one step ahead of the opacity: 245 is showing and 235 comes with the next tick.
    EXPECT_EQ(fade.Value(), 235);

    // A release without a press of its own (the press landed before the
    // splash was under the mouse) acts like a press.
    TSplashFade released;
    released.Start();
    released.Timer1Tick();
    released.MouseUp();
    EXPECT_TRUE(state(released) == hold);
    // The first release did not leave a press pending, so this one is again a release of its own
    // and moves on from the hold to the fade-out.
    released.MouseUp();
    EXPECT_TRUE(state(released) == fadeOut);
}

// Runs the real window on its real timers. The 45 ticks of 30 ms and the hold of 2000 ms take
// about 3.4 seconds.
TEST(LogoFlash, RunsModallyWithTheDesignedAlphasThenCloses) {
    TLOGO_FLASH splash;
    EXPECT_EQ(splash.windowTitle(), "LOGO");
    EXPECT_EQ(splash.size(), QSize(450, 227));
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(splash.Image1->geometry(), QRect(0, 0, 450, 227));
    EXPECT_EQ(splash.Timer1->interval(), 30);
    EXPECT_EQ(splash.Timer2->interval(), 2000);
    EXPECT_EQ(splash.windowOpacity(), 0.0);
    splash.CentreOnScreen();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Whole-number halves: on a screen of 1920 x 1080 the window sits at 960 - 225 = 735 and 540 -
    // 113 = 427.
    EXPECT_EQ(splash.pos(), QPoint(screen.width() / 2 - 225, screen.height() / 2 - 227 / 2));

    // The window's own Timer1 handler runs first; this one reads what it set.
    std::vector<int> alphas;
    bool waitCursor = false, modal = false;
    QObject::connect(splash.Timer1, &QTimer::timeout, [&] {
        // Leaves out the tick that starts the hold, after which Timer1 is off and no close is
        // asked for. The last tick also finds Timer1 off, but it has asked for the close, so its
        // opacity of 5 is kept.
        if (splash.Fade().Timer1Enabled() || splash.Fade().CloseRequested())
            alphas.push_back(qRound(splash.windowOpacity() * 255));
        // Once seen, the wait cursor stays noted, because it has to be gone again by the end. The
        // pointer is tested first since it is null while no override cursor is set.
        waitCursor =
            waitCursor || (QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor);
        modal = modal || splash.isModal();
    });
    QTimer guard; // a splash that never closed would fail, not hang
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &splash, &QDialog::reject);
    guard.start(120000);
    EXPECT_EQ(splash.exec(), QDialog::Accepted);
    // A single-shot timer is inactive once it has fired, so this shows that the splash closed by
    // itself and was not rejected by the guard.
    EXPECT_TRUE(guard.isActive());
    EXPECT_EQ(alphas, designedAlphas());
    EXPECT_TRUE(waitCursor);
    EXPECT_TRUE(modal);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(splash.Timer1->isActive());
    EXPECT_FALSE(splash.Timer2->isActive());
}

TEST(LogoFlash, ClicksOnThePictureSkipToTheHoldAndToTheFadeOut) {
    TLOGO_FLASH splash;
    // Shown without exec(), so control comes back at once and the test can click between the timer
    // ticks.
    splash.show();
    ASSERT_TRUE(splash.Timer1->isActive());
    // mouseClick sends a press and a release, so this also covers the rule that a release after
    // its own press does nothing more.
    QTest::mouseClick(splash.Image1, Qt::LeftButton);
    EXPECT_EQ(splash.windowOpacity(), 1.0);
    EXPECT_FALSE(splash.Timer1->isActive());
    EXPECT_TRUE(splash.Timer2->isActive());
    QTest::mouseClick(splash.Image1, Qt::LeftButton);
    EXPECT_FALSE(splash.Timer2->isActive());
    EXPECT_TRUE(splash.Timer1->isActive());
    EXPECT_TRUE(splash.Fade().FadingOut());
    // Lets events run while it waits. The fade-out still needs 26 ticks of 30 ms, about 0.8
    // seconds; the long limit is for a busy machine.
    QTRY_VERIFY_WITH_TIMEOUT(!splash.isVisible(), 60000);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

namespace {

class AboutHelpTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir / "exe");
        fs::create_directories(dir / "user");
        folders = AppFolders{q(dir / "exe"), q(dir / "user")};
    }
    // The main window over the test's folders, desktop and message box.
    std::unique_ptr<TForm1> mainWindow() {
        // The window gets the temporary folder as its program folder, so format.dat is copied
        // there. Overwriting allows a second window in the same test.
        fs::copy_file(fixtures::BinDir() / "format.dat", dir / "exe" / "format.dat",
                      fs::copy_options::overwrite_existing);
        MainWindowServices services;
        // The services point to members of this fixture, so a window must be destroyed before the
        // fixture. The tests keep it in a local variable, which sees to that.
        services.folders = folders;
        services.message = &message;
        services.desktop = &desktop;
        services.folderPicker = &picker;
        return std::make_unique<TForm1>(services);
    }
    fixtures::TempDir dir;
    AppFolders folders;
    RecordingDesktopServices desktop;
    ScriptedSkinMessage message;
    ScriptedFolderPicker picker;
};

// How many pixels the label paints in exactly this colour (the underline
// and the glyphs' cores are solid).
int pixelsOf(QLabel* label, const QColor& color) {
    // The label is painted into an image, so no visible screen content is needed. Smoothed glyph
    // edges are mixtures of two colours and do not match, which is why the count is compared with
    // a low threshold.
    const QImage image = label->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += image.pixelColor(x, y).rgb() == color.rgb();
    return count;
}

} // namespace

TEST_F(AboutHelpTest, AboutBoxShowsTheVersionAndLinksThatLightUp) {
    // No Setup.ini has been written here, so the box falls back to the default addresses.
    TForm_About about(folders, desktop);
    EXPECT_EQ(about.windowTitle(), "About");
    EXPECT_EQ(about.size(), QSize(375, 240));
    EXPECT_EQ(about.Label4->text(), "Version");
    EXPECT_EQ(about.ver->text(), "3.1");
    EXPECT_EQ(about.Label1->text(), helplinks::DefaultSupportMail);
    EXPECT_EQ(about.Label2->text(), helplinks::DefaultProductPage);
    about.show();

    const QColor normal(115, 137, 202), hover(185, 207, 252);
    for (TLinkLabel* link : {about.Label1, about.Label2}) {
        SCOPED_TRACE(link->objectName().toStdString());
        EXPECT_TRUE(link->font().underline());
        EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
        // More than 20 pixels of the expected colour and none of the other: the label must really
        // have been repainted, not just have stored a new colour.
        auto painted = [&](const QColor& shown, const QColor& hidden) {
            return pixelsOf(link, shown) > 20 && pixelsOf(link, hidden) == 0;
        };
        EXPECT_EQ(link->color(), normal);
        EXPECT_TRUE(painted(normal, hover));

        // The event is built and sent by hand, which takes effect at once and does not depend on
        // where the real mouse pointer is.
        QEnterEvent enter(QPointF(2, 2), link->mapToGlobal(QPointF(2, 2)), link->mapToGlobal(QPointF(2, 2)));
        QCoreApplication::sendEvent(link, &enter);
        EXPECT_EQ(link->color(), hover);
        EXPECT_TRUE(painted(hover, normal));
        // Only the label under the mouse may light up, so its neighbour is checked while this one
        // is lit.
        TLinkLabel* other = link == about.Label1 ? about.Label2 : about.Label1;
        EXPECT_EQ(other->color(), normal);

        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(link, &leave);
        EXPECT_EQ(link->color(), normal);
        EXPECT_TRUE(painted(normal, hover));
    }

    // The clicks go to the mail label first and the page label second, and the recorded calls are
    // expected in that order.
    QTest::mouseClick(about.Label1, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mouseClick(about.Label2, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(desktop.calls(), (Calls{{"openUrl", "mailto:" + helplinks::DefaultSupportMail},
                                      {"openUrl", helplinks::DefaultProductPage}}));
    about.ButtonOK->click();
    EXPECT_FALSE(about.isVisible());
}

TEST_F(AboutHelpTest, HelpMenuOpensTheAddressesOfTheSettingsAndTheShippedHelp) {
    const std::unique_ptr<TForm1> window = mainWindow();
    TForm1& form = *window;
    // The main window is the parent and deletes the box. It is made before any settings are
    // written, which matters for the check of its labels further down.
    form.Form_About = new TForm_About(folders, desktop, &form);

    // Clears the record first, so a result holds the calls of one round only. It is returned as a
    // copy that the next clear does not touch. The order of the items fixes the order of the
    // expected calls.
    auto run = [&] {
        desktop.clear();
        for (QAction* item : {form.HomePage1, form.ProductPage1, form.Help2, form.Email1}) item->trigger();
        return desktop.calls();
    };
    // Without settings: the maker's addresses.
    EXPECT_EQ(run(), (Calls{{"openUrl", "https://www.tessiro.com/"},
                            {"openUrl", "https://www.tessiro.com/movaro/"},
                            {"openFile", q(dir / "exe" / "Help.html")},
                            {"openUrl", "mailto:support@tessiro.com"}}));

    // The window already exists when the addresses are written, so the second round passes only if
    // the commands read the settings when they are used. The help file stays the same in both
    // rounds.
    IniFile setup(folders.setupIni());
    ASSERT_TRUE(setup.writeString("Setup", "HomePage", "https://example.org/home"));
    ASSERT_TRUE(setup.writeString("Setup", "ProductPage", "https://example.org/product"));
    ASSERT_TRUE(setup.writeString("Setup", "SupportMail", "help@example.org"));
    EXPECT_EQ(run(), (Calls{{"openUrl", "https://example.org/home"},
                            {"openUrl", "https://example.org/product"},
                            {"openFile", q(dir / "exe" / "Help.html")},
                            {"openUrl", "mailto:help@example.org"}}));
    EXPECT_TRUE(message.shown().empty());

    // "About": the box, centred and modal, with the addresses read now.
    QString shown;
    QPoint at;
    bool modal = false;
    // Queued before the command because the box blocks until it is closed. The values are read
    // inside its event loop, before OK hides it.
    QTimer::singleShot(0, [&] {
        shown = form.Form_About->Label1->text() + " " + form.Form_About->Label2->text();
        at = form.Form_About->pos();
        modal = form.Form_About->isModal() && form.Form_About->isVisible();
        form.Form_About->ButtonOK->click();
    });
    form.About1->trigger();
    EXPECT_TRUE(modal);
    // The box was created before the settings changed, so the new addresses show that its labels
    // are refreshed on opening.
    EXPECT_EQ(shown, "help@example.org https://example.org/product");
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Both halves are cut to whole pixels: 375 / 2 is 187 and 240 / 2 is 120.
    EXPECT_EQ(at, QPoint(screen.width() / 2 - 375 / 2, screen.height() / 2 - 240 / 2));
}

// Addresses from Setup.ini that are no web page or mail address of the usual
// form are never handed to the desktop: not from the Help menu, not from the
// About box, whose labels show them as written (never as rich text).
TEST_F(AboutHelpTest, SettingsThatAreNoWebOrMailAddressAreNotOpened) {
    const std::unique_ptr<TForm1> window = mainWindow();
    TForm1& form = *window;
    // The page text is used for both page settings. The two columns are independent: each text has
    // to be refused for its own use, such as a mail address in the page column.
    struct Case {
        const char* page; // HomePage and ProductPage
        const char* mail; // SupportMail
    } cases[] = {
        {"file:///etc/passwd", "file:///etc/passwd"},
        {"--help", "--help@example.org"},
        {"javascript:alert(1)", "help@example.org?attach=/etc/passwd"},
        {"/usr/bin/xterm", "help@localhost"},
        {"smb://host/share", "help at example.org"},
        {"mailto:help@example.org", "<a href=\"file:///etc/passwd\">help@example.org</a>"},
        {"<a href=\"file:///etc/passwd\">https://example.org/</a>", "mailto:help@example.org"},
        {"https://", "@example.org"},
    };
    IniFile setup(folders.setupIni());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " / " + c.mail);
        ASSERT_TRUE(setup.writeString("Setup", "HomePage", c.page));
        ASSERT_TRUE(setup.writeString("Setup", "ProductPage", c.page));
        ASSERT_TRUE(setup.writeString("Setup", "SupportMail", c.mail));
        desktop.clear();
        for (QAction* item : {form.HomePage1, form.ProductPage1, form.Email1}) item->trigger();
        // A new box for each pair, so its labels are built from the settings just written.
        TForm_About about(folders, desktop);
        about.show();
        EXPECT_EQ(about.Label1->textFormat(), Qt::PlainText);
        EXPECT_EQ(about.Label2->textFormat(), Qt::PlainText);
        // A refused address is still displayed, character for character; what is held back is the
        // opening.
        EXPECT_EQ(about.Label2->text(), QString::fromUtf8(c.page));
        QTest::mouseClick(about.Label1, Qt::LeftButton, {}, QPoint(3, 3));
        QTest::mouseClick(about.Label2, Qt::LeftButton, {}, QPoint(3, 3));
        // The record was cleared before the menu commands ran, so this one check covers them and
        // the clicks on both labels.
        EXPECT_TRUE(desktop.calls().empty());
    }
    EXPECT_TRUE(message.shown().empty());
}

// Reads the help file from the folder of the built program, so the test also fails if the build
// did not put it there.
TEST(HelpFile, ShippedBesideTheProgram) {
    QFile help(q(fixtures::BinDir() / "Help.html"));
    ASSERT_TRUE(help.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(help.readAll());
    EXPECT_TRUE(text.contains("<title>Movaro Video Converter Help</title>"));
    // It explains the commands a user meets first.
    for (const char* part : {"Add Files", "Output Profile", "Convert", "Information", "Preferences"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(part))) << part;
}
