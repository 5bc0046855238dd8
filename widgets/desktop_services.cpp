/*
 * Carries out the program's requests to the desktop through Qt, D-Bus and SDL. Requests over D-Bus
 * are sent without waiting or from a timer, so their true result means that the request was sent
 * or scheduled, and later refusals are logged or answered with a fallback. A sound plays on its
 * own thread, which owns the audio device until it ends; stopSound cancels and joins it. The
 * notification's id and callback link a later click or close signal to the latest notification.
 */
#include "widgets/desktop_services.h"

#include "engine/ff_log.h"
#include "settings/app_folders.h"
#include "settings/product.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <chrono>

QtDesktopServices::QtDesktopServices(QObject* parent) : QObject(parent) {}

// Destroying a std::thread that is still joinable ends the program, so the sound thread must be
// joined first.
QtDesktopServices::~QtDesktopServices() { stopSound(); }

bool QtDesktopServices::openFolder(const QString& folder) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

bool QtDesktopServices::openFile(const QString& file) { return QDesktopServices::openUrl(QUrl::fromLocalFile(file)); }

bool QtDesktopServices::openUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

bool QtDesktopServices::showInFileManager(const QString& file) {
    const QString folder = QFileInfo(file).absolutePath();
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    // The file manager need not be running: a service listed as activatable is started by the bus
    // when it is called.
    bool available = bus.isConnected() && bus.interface() &&
                     (bus.interface()->isServiceRegistered(service).value() ||
                      bus.interface()->activatableServiceNames().value().contains(service));
    if (!available) return openFolder(folder);

    QDBusMessage message = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                          service, QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs, not paths, and a startup id, which is left empty.
    message << QStringList{QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toString()} << QString();
    // The call does not block the window. An error, or no answer within 5 seconds, opens the
    // folder instead.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, 5000), this);
    QPointer<QtDesktopServices> self(this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [self, folder](QDBusPendingCallWatcher* w) {
        if (w->isError() && self) self->openFolder(folder);
        w->deleteLater();
    });
    return true;
}

// True means that the system bus is connected and the request is scheduled; a refusal by the login
// service comes later and is logged.
bool QtDesktopServices::requestPower(const QString& method) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return false;
    // With this object as the timer's context, destroying it within the second cancels the
    // request.
    QTimer::singleShot(std::chrono::seconds(1), this, [method] {
        QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
                                                              QStringLiteral("/org/freedesktop/login1"),
                                                              QStringLiteral("org.freedesktop.login1.Manager"), method);
        message << false; // not interactive
        QDBusMessage reply = QDBusConnection::systemBus().call(message);
        if (reply.type() == QDBusMessage::ErrorMessage)
            FFLogFmt(nullptr, llError, "%s refused: %s", method.toUtf8().constData(),
                     reply.errorMessage().toUtf8().constData());
    });
    return true;
}

bool QtDesktopServices::requestRestart() { return requestPower(QStringLiteral("Reboot")); }

bool QtDesktopServices::requestPowerOff() { return requestPower(QStringLiteral("PowerOff")); }

bool QtDesktopServices::startProgram(const QString& absolutePath) {
    const QFileInfo program(absolutePath);
    // A relative path is rejected, so neither the working directory nor PATH can decide which
    // program runs.
    if (!program.isAbsolute() || !program.isFile() || !program.isExecutable()) return false;
    // The program starts in its own folder and is not tied to this process's lifetime.
    return QProcess::startDetached(program.absoluteFilePath(), {}, program.absolutePath());
}

void QtDesktopServices::quitApplication() {
    // After the current handler has returned: the windows close (the main
    // window stops its components) and every event loop ends.
    QMetaObject::invokeMethod(
        qApp,
        [] {
            QApplication::closeAllWindows();
            QCoreApplication::quit();
        },
        Qt::QueuedConnection);
}

// Joining while holding the mutex cannot deadlock, because the thread never takes it. The thread
// checks the flag between short delays, so the wait is brief. With no sound playing this does
// nothing.
void QtDesktopServices::stopSound() {
    std::lock_guard lock(soundMutex_);
    if (soundCancel_) soundCancel_->store(true);
    if (soundThread_.joinable()) soundThread_.join();
    soundCancel_.reset();
}

bool QtDesktopServices::playSound(const QString& wavFile) {
    // These SDL entry points are pointers that stay null until SDL is bound.
    if (!sdl::SDL_LoadWAV_RW || !sdl::SDL_OpenAudioDevice) return false;
    // The previous thread must be joined before soundThread_ is assigned again. This comes before
    // the lock below, since stopSound takes the same non-recursive mutex.
    stopSound();
    // SDL counts these calls, so each success needs one SDL_QuitSubSystem: on the failure paths
    // here, otherwise at the end of the thread.
    if (sdl::SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;

    SDL_AudioSpec spec{};
    Uint8* loaded = nullptr;
    Uint32 length = 0;
    SDL_RWops* source = sdl::SDL_RWFromFile(QFile::encodeName(wavFile).constData(), "rb");
    // The 1 makes SDL close the source, even when loading fails.
    if (!source || !sdl::SDL_LoadWAV_RW(source, 1, &spec, &loaded, &length)) {
        sdl::SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    const SdlWavPtr buffer(loaded); // the queue keeps its own copy
    spec.callback = nullptr;        // queued playback
    // The null name picks the default output device. No format changes are allowed, so SDL
    // converts where needed and the queued data keeps the file's format.
    SDL_AudioDeviceID device = sdl::SDL_OpenAudioDevice(nullptr, 0, &spec, nullptr, 0);
    if (device == 0 || sdl::SDL_QueueAudio(device, buffer.get(), length) != 0) {
        if (device) sdl::SDL_CloseAudioDevice(device);
        sdl::SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    // SDL opens devices paused; this starts playback.
    sdl::SDL_PauseAudioDevice(device, 0);

    std::lock_guard lock(soundMutex_);
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    soundCancel_ = cancel;
    // Closes the device once the queue has drained (or when stopped).
    soundThread_ = std::thread([device, cancel] {
        while (!cancel->load() && sdl::SDL_GetQueuedAudioSize(device) > 0) sdl::SDL_Delay(20);
        // An empty queue means the device has taken the last data, not that it has been heard, so
        // its end gets 100 ms more unless the sound was stopped.
        if (!cancel->load()) sdl::SDL_Delay(100);
        sdl::SDL_CloseAudioDevice(device);
        sdl::SDL_QuitSubSystem(SDL_INIT_AUDIO);
    });
    return true;
}

// ---- notifications ----

QString RunFinishedSummary(int succeeded, int failed) {
    (void)succeeded;
    // A single failure is enough for the error text, however many jobs succeeded.
    return failed > 0 ? QCoreApplication::translate("QtDesktopServices", "Conversion finished with errors")
                      : QCoreApplication::translate("QtDesktopServices", "Conversion finished");
}

// For 3 and 1 the text is "3 jobs converted, 1 failed."; the failed part also appears when it is
// 0.
QString RunFinishedBody(int succeeded, int failed) {
    const QString done = succeeded == 1
                             ? QCoreApplication::translate("QtDesktopServices", "1 job converted")
                             : QCoreApplication::translate("QtDesktopServices", "%1 jobs converted").arg(succeeded);
    return done + QCoreApplication::translate("QtDesktopServices", ", %1 failed.").arg(failed);
}

namespace {
const QString NotificationService = QStringLiteral("org.freedesktop.Notifications");
const QString NotificationPath = QStringLiteral("/org/freedesktop/Notifications");
} // namespace

// True means that the notification was sent; a refusal arrives later and is logged as a warning.
bool QtDesktopServices::notifyRunFinished(int succeeded, int failed, std::function<void()> activated) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    if (!bus.interface()->isServiceRegistered(NotificationService).value() &&
        !bus.interface()->activatableServiceNames().value().contains(NotificationService))
        return false;
    // Subscribes once per object; repeating it for each run would make one click call the slot
    // several times.
    if (!notificationSignals_) {
        notificationSignals_ = true;
        bus.connect(NotificationService, NotificationPath, NotificationService, QStringLiteral("ActionInvoked"), this,
                    SLOT(notificationActionInvoked(uint, QString)));
        bus.connect(NotificationService, NotificationPath, NotificationService, QStringLiteral("NotificationClosed"),
                    this, SLOT(notificationClosed(uint, uint)));
    }
    // In the arguments below, an id of 0 asks for a new notification, "default" is the action for
    // a click on the notification itself, and -1 leaves the display time to the service.
    QDBusMessage message = QDBusMessage::createMethodCall(NotificationService, NotificationPath, NotificationService,
                                                          QStringLiteral("Notify"));
    // The new notification replaces this program's previous one; the icon
    // and the desktop entry are the installed ones, by the application id.
    message << ApplicationTitle << notificationId_ << ApplicationId << RunFinishedSummary(succeeded, failed)
            << RunFinishedBody(succeeded, failed)
            << QStringList{QStringLiteral("default"), QCoreApplication::translate("QtDesktopServices", "Show window")}
            << QVariantMap{{QStringLiteral("desktop-entry"), ApplicationId}} << int(-1);
    notificationActivated_ = std::move(activated);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<uint> reply = *w;
        if (reply.isError())
            FFLogFmt(nullptr, llWarning, "the desktop notification was refused: %s",
                     reply.error().message().toUtf8().constData());
        else
            notificationId_ = reply.value();
        w->deleteLater();
    });
    return true;
}

void QtDesktopServices::notificationActionInvoked(uint id, const QString& actionKey) {
    (void)actionKey; // the notification's only action: show the window
    // The signal also reports other programs' notifications, so the id must match; 0 means none of
    // ours is known.
    if (id == 0 || id != notificationId_ || !notificationActivated_) return;
    notificationActivated_();
}

void QtDesktopServices::notificationClosed(uint id, uint reason) {
    (void)reason;
    if (id != 0 && id == notificationId_) {
        // With the id back at 0, the next run asks for a new notification instead of replacing a
        // closed one.
        notificationId_ = 0;
        notificationActivated_ = nullptr;
    }
}
