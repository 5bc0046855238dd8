// What the program asks of the desktop: open a folder, file or address with
// its default handler, show a file in the file manager, play a sound file,
// restart or power off the computer, start the updater, end the program and
// tell the desktop that a run has ended (a notification).
// Tests replace the real implementation
// with RecordingDesktopServices so nothing is opened or powered off.
#pragma once

#include "engine/sdl_load.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class DesktopServices {
public:
    virtual ~DesktopServices() = default;
    // False when no handler accepted the request.
    virtual bool openFolder(const QString& folder) = 0;
    virtual bool openFile(const QString& file) = 0;
    virtual bool openUrl(const QUrl& url) = 0;
    // Shows the file selected in the file manager; opens its folder when no
    // file manager answers.
    virtual bool showInFileManager(const QString& file) = 0;
    // Plays a WAV file without waiting for it to end.
    virtual bool playSound(const QString& wavFile) = 0;
    // Restart / power off one second after the request.
    virtual bool requestRestart() = 0;
    virtual bool requestPowerOff() = 0;
    // Starts a program by its absolute path, without arguments, never
    // through a shell or a search of PATH; false when it did not start.
    virtual bool startProgram(const QString& absolutePath) = 0;
    // Ends the program: its windows close as when the user closes them.
    virtual void quitApplication() = 0;
    // A desktop notification that a run has ended, with the number of jobs
    // that were converted and that failed; a click on it calls `activated`
    // (on the main thread). False when no notification service answered.
    virtual bool notifyRunFinished(int succeeded, int failed, std::function<void()> activated) {
        (void)succeeded, (void)failed, (void)activated;
        return false;
    }
};

// The notification's texts.
QString RunFinishedSummary(int succeeded, int failed);
QString RunFinishedBody(int succeeded, int failed);

class QtDesktopServices : public QObject, public DesktopServices {
    Q_OBJECT
public:
    explicit QtDesktopServices(QObject* parent = nullptr);
    ~QtDesktopServices() override;

    bool openFolder(const QString& folder) override;
    bool openFile(const QString& file) override;
    bool openUrl(const QUrl& url) override;
    bool showInFileManager(const QString& file) override;
    // Needs SDL bound (the player binds it at start-up).
    bool playSound(const QString& wavFile) override;
    bool requestRestart() override;
    bool requestPowerOff() override;
    bool startProgram(const QString& absolutePath) override;
    void quitApplication() override;
    // Over org.freedesktop.Notifications on the session bus.
    bool notifyRunFinished(int succeeded, int failed, std::function<void()> activated) override;
    // The service's id of the notification on show (0: none, or no answer yet).
    uint notificationId() const { return notificationId_; }
    // Stops a sound still playing; call before SDL is unbound.
    void stopSound();

private slots:
    void notificationActionInvoked(uint id, const QString& actionKey);
    void notificationClosed(uint id, uint reason);

private:
    bool requestPower(const QString& method);

    // The notification on show (0: none) and what its click does.
    uint notificationId_ = 0;
    std::function<void()> notificationActivated_;
    bool notificationSignals_ = false;

    std::mutex soundMutex_;
    std::thread soundThread_;
    std::shared_ptr<std::atomic<bool>> soundCancel_;
};

// Records each request and answers with a fixed result.
class RecordingDesktopServices : public DesktopServices {
public:
    struct Call {
        // "openFolder", "openFile", "openUrl", "showInFileManager", "playSound",
        // "restart", "powerOff", "startProgram", "quit", "notify" (argument
        // "SUCCEEDED FAILED")
        QString action;
        QString argument;
        bool operator==(const Call&) const = default;
    };

    bool openFolder(const QString& folder) override { return record("openFolder", folder); }
    bool openFile(const QString& file) override { return record("openFile", file); }
    bool openUrl(const QUrl& url) override { return record("openUrl", url.toString()); }
    bool showInFileManager(const QString& file) override { return record("showInFileManager", file); }
    bool playSound(const QString& wavFile) override { return record("playSound", wavFile); }
    bool requestRestart() override { return record("restart", {}); }
    bool requestPowerOff() override { return record("powerOff", {}); }
    bool startProgram(const QString& absolutePath) override { return record("startProgram", absolutePath); }
    void quitApplication() override { record("quit", {}); }
    bool notifyRunFinished(int succeeded, int failed, std::function<void()> activated) override {
        lastNotificationActivated = std::move(activated);
        return record("notify", QStringLiteral("%1 %2").arg(succeeded).arg(failed));
    }
    // What a click on the last notification would do.
    std::function<void()> lastNotificationActivated;

    const std::vector<Call>& calls() const { return calls_; }
    void clear() { calls_.clear(); }
    bool result = true;

private:
    bool record(const char* action, const QString& argument) {
        calls_.push_back({QString::fromLatin1(action), argument});
        return result;
    }
    std::vector<Call> calls_;
};
