// The process-wide logger: components' messages and the FFmpeg libraries' own
// log lines end here, filtered by level, assembled per thread, with repeated
// lines folded, and handed to OnLog.
#pragma once

#include "engine/ff_base.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

enum TLogLevel : int { llQuiet, llPanic, llFatal, llError, llWarning, llInfo, llVerbose, llDebug };

// FFmpeg's level of a TLogLevel: (L - 1) * 8.
int LogLevelToFFmpeg(TLogLevel level);
// The TLogLevel of an FFmpeg level (values between steps round down).
TLogLevel FFmpegToLogLevel(int level);
// The caller's thread id as the logger reports it.
uint32_t CurrentThreadId();

using TLogEvent =
    std::function<void(const void* sender, uint32_t threadId, TLogLevel level, const std::string& message)>;

// A handler that one thread may replace while others call it: a call runs a
// copy taken under the lock, so the handler may also replace itself.
template <class F>
class TGuardedEvent {
public:
    TGuardedEvent& operator=(F handler) {
        {
            std::lock_guard lock(mutex_);
            handler_.swap(handler);
        }
        return *this; // the replaced handler goes outside the lock
    }
    explicit operator bool() const {
        std::lock_guard lock(mutex_);
        return static_cast<bool>(handler_);
    }
    F Get() const {
        std::lock_guard lock(mutex_);
        return handler_;
    }
    template <class... Args>
    void operator()(Args&&... args) const {
        if (F handler = Get()) handler(std::forward<Args>(args)...);
    }

private:
    mutable std::mutex mutex_;
    F handler_;
};

struct TLogInfo {
    const void* Sender = nullptr;
    uint32_t ThreadID = 0;
    TLogLevel LogLevel = llInfo;
    std::string LogMsg;
};

class TFFLogger : public TFFBaseComponent {
public:
    // A program-owned logger becomes the current one; a second one while the
    // first lives throws "Allow creating only one instance of TFFLogger.".
    TFFLogger();
    ~TFFLogger() override;

    TLogLevel LogLevel() const { return logLevel_.load(); }
    void SetLogLevel(TLogLevel level);
    // "quiet" .. "debug" without regard to case, or an FFmpeg level number.
    void SetLogLevelText(const std::string& text);

    // Both may be set while workers log.
    std::atomic<bool> TriggerEventInMainThread{true};
    TGuardedEvent<TLogEvent> OnLog;

    void Log(const void* sender, TLogLevel level, const std::string& message);
    void LogFmt(const void* sender, TLogLevel level, const char* format, ...) __attribute__((format(printf, 4, 5)));
    void LogFmtV(const void* sender, TLogLevel level, const char* format, va_list args);

    // Installs the FFmpeg log callback and pushes the current level.
    static void InstallLogCallback();

    // Emits one assembled library line (used by the callback).
    void Emit(uint32_t threadId, TLogLevel level, const std::string& line);

private:
    struct AutoTag {};
    explicit TFFLogger(AutoTag);
    friend TFFLogger& FFLogger();
    void deliver(const TLogInfo& info);

    std::atomic<TLogLevel> logLevel_{llInfo};
    bool automatic_ = false;
};

// The current logger; one is created automatically when nothing has made one.
TFFLogger& FFLogger();

// Shorthands for components.
void FFLog(const void* sender, TLogLevel level, const std::string& message);
void FFLogFmt(const void* sender, TLogLevel level, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Feeds one message through the same path as the FFmpeg callback (for tests
// and for code that formats library-style messages).
void LogCallbackText(void* context, int ffLevel, const std::string& text);
