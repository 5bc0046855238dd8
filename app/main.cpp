// movaro-converter: one copy per user; binds the libraries, builds the main
// window and runs until it closes.
#include "app/desktop_integration.h"
#include "app/main_window.h"
#include "app/queue_session.h"
#include "app/single_instance.h"
#include "app/stop_signals.h"
#include "aux/about_box.h"
#include "aux/info_dialog.h"
#include "aux/splash.h"
#include "engine/allocator_tuning.h"
#include "engine/ff_load.h"
#include "engine/ff_utils.h"
#include "engine/stage_timeline.h"
#include "media/preview_window.h"
#include "settings/app_folders.h"
#include "settings/product.h"
#include "settings/translations.h"
#include "widgets/app_style.h"
#include "widgets/desktop_services.h"
#include "widgets/folder_picker.h"
#include "widgets/qt_main_thread.h"
#include "widgets/skin_message.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <cstdio>

namespace {

// Test runs watch the program through a file named by MOVARO_TEST_EVENT_LOG
// ("splash" when the splash window has closed, "ready" once the main window
// is up, "raise" per request from a second copy).
void testEvent(const char* event) {
    QByteArray path = qgetenv("MOVARO_TEST_EVENT_LOG");
    if (path.isEmpty()) return;
    QFile log(QString::fromLocal8Bit(path));
    if (log.open(QIODevice::Append)) log.write(QByteArray(event) + '\n');
    std::fprintf(stderr, "movaro-converter: %s\n", event);
}

} // namespace

int main(int argc, char** argv) {
    TuneAllocatorForMedia();
    QApplication app(argc, argv);
    // Qt took the desktop's locale for every category; numbers stay "C".
    KeepCNumericLocale();
    QApplication::setApplicationName(QStringLiteral("movaro-converter"));
    // The shown texts in the desktop's language, when the program has it.
    InstallTranslations();
    // The installed desktop entry, named by the application id (its icon and
    // name on the task bar).
    QGuiApplication::setDesktopFileName(ApplicationId);
    QApplication::setQuitOnLastWindowClosed(true);

    // Files to add (a file manager's "Open with"); a copy already running takes them.
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
    const QStringList files = FilesFromArguments(arguments, QDir::currentPath());
    SingleInstance instance(ApplicationTitle, qEnvironmentVariable("MOVARO_TEST_INSTANCE_TAG"));
    if (!instance.claim(files)) return 0;
    // The codec libraries open in the background while the window is built;
    // the window binds them when it is created.
    const AppFolders folders = AppFolders::current();
    FFLoader().SetLibraryFolder(folders.libAVFolder().toStdString());
    FFLoader().PreloadLibrarySet(LibSetEncoder);

    applyAppStyle(app);
    ScopedMainThreadDispatcher dispatcher;
    // The engine's preview window is a Qt tool window.
    InstallPreviewWindowFactory();

    QtSkinMessage message;
    QtDesktopServices desktop;
    QtFolderPicker folderPicker;
    MainWindowServices services;
    services.folders = folders;
    services.message = &message;
    services.desktop = &desktop;
    services.folderPicker = &folderPicker;

    TForm1 form(services);
    message.setParent(&form);
    // The job list of the last session, and a run it left unfinished.
    TQueueSession queue(form.Session(), services.folders.userFolder, message);
    if (!form.FormCreate()) return 1;
    form.AttachQueue(queue);
    TRunNotifier notifier(form, desktop);
    // A logout's SIGTERM or a Ctrl-C in a terminal leaves nothing unfinished.
    TStopSignals stopSignals([&form] { form.StopRunForSignal(); });
    // The dialogs, in the program's order after the main window; each lives
    // as long as the window that owns it.
    form.Form_info = new TForm_info(desktop, &form);
    auto* splash = new TLOGO_FLASH(&form);
    form.Form_About = new TForm_About(services.folders, desktop, &form);

    QObject::connect(&instance, &SingleInstance::raiseRequested, &form, [&form](const QString& token) {
        // Qt's Wayland platform activates the window with the token it finds
        // here (X11 raises without one); no later program inherits it.
        if (!token.isEmpty()) qputenv("XDG_ACTIVATION_TOKEN", token.toLatin1());
        form.bringToFront();
        qunsetenv("XDG_ACTIVATION_TOKEN");
        testEvent("raise");
    });
    QObject::connect(&instance, &SingleInstance::filesRequested, &form, [&form](const QStringList& requested) {
        testEvent("open");
        OpenFilesInWindow(form, requested);
    });
    // The saved jobs are read on a thread of their own once the splash shows,
    // and join the list when they are in (a long list would otherwise hold
    // the splash up); the main window is ready then.
    bool asked = false;
    bool ready = false;
    auto restore = [&] {
        asked = true;
        queue.StartReading();
        queue.RestoreWhenRead([&ready] {
            ready = true;
            timeline::MarkSinceStart(timeline::TStage::StartWindow); // with MOVARO_TIMELINE
        });
    };
    QTimer::singleShot(2 * TSplashFade::TickMs, splash, restore); // after its first steps of fading in
    // The splash fades in and out once, modally, before the main window runs.
    splash->CentreOnScreen();
    splash->exec();
    delete splash;
    if (!asked) restore();
    while (!ready) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    testEvent("splash");
    form.show();
    QTimer::singleShot(0, &form, [&] {
        testEvent("ready");
        queue.AfterShow();
        OpenFilesInWindow(form, files);
    });
    const int result = app.exec();
    // The window's player owns the SDL binding the sound uses.
    desktop.stopSound();
    return result;
}
