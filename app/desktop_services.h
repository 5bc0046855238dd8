// What the program asks of the desktop: open a folder, file or address with
// its default handler, show a file in the file manager, play a sound file,
// restart or power off the computer, start the updater and end the program.
// Tests replace the real implementation
// with RecordingDesktopServices so nothing is opened or powered off.
#pragma once

#include "sdl_load.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <atomic>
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
};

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
    // Stops a sound still playing; call before SDL is unbound.
    void stopSound();

private:
    bool requestPower(const QString& method);

    std::mutex soundMutex_;
    std::thread soundThread_;
    std::shared_ptr<std::atomic<bool>> soundCancel_;
};

// Records each request and answers with a fixed result.
class RecordingDesktopServices : public DesktopServices {
public:
    struct Call {
        // "openFolder", "openFile", "openUrl", "showInFileManager", "playSound",
        // "restart", "powerOff", "startProgram", "quit"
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
