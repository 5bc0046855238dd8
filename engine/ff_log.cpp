/*
 * Takes log text from the program's components and from the FFmpeg libraries and hands both to the
 * current logger's OnLog. Library text enters through ffmpegLogCallback, is filtered, prefixed,
 * folded and cut into lines in LogCallbackText and goes on through Emit, while component messages
 * go through Log; both meet in deliver, which calls the handler at once or posts it to the main
 * thread. Two locks guard the shared state: loggerMutex for which logger is current, and the one
 * in TLogState for level and line assembly. Where both are held, loggerMutex is taken first.
 */
#include "engine/ff_log.h"

#include "engine/ff_api.h"
#include "engine/ff_utils.h"
#include "engine/main_thread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <strings.h>
#include <cassert>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Everything the library callback shares, under one lock.
struct TLogState {
    std::mutex mutex;
    // In FFmpeg's scale; 32 is what LogLevelToFFmpeg gives for llInfo, the level a new logger
    // starts with.
    int ffLevel = 32;
    // The last text taken in from whichever thread, prefix included, so the same words from two
    // different contexts are not folded together.
    std::string previous;
    int repeatCount = 0;
    std::map<uint32_t, std::string> pending; // partial line per thread
};

TLogState& logState() {
    static TLogState state;
    return state;
}

std::mutex loggerMutex;
// Does not own: it points at the program's logger or at the object held by automaticLogger, and is
// null when there is neither.
TFFLogger* currentLogger = nullptr;
std::unique_ptr<TFFLogger> automaticLogger;

// FFmpeg objects that can log begin with a pointer to their AVClass, so the context is read as
// one. A non-zero parent_log_context_offset is the byte offset of a pointer to the parent object,
// whose name then goes in front.
std::string contextPrefix(void* context) {
    if (!context) return {};
    const AVClass* cls = *static_cast<const AVClass**>(context);
    if (!cls) return {};
    std::string prefix;
    char buf[512];
    if (cls->parent_log_context_offset) {
        void* parent = *reinterpret_cast<void**>(static_cast<uint8_t*>(context) + cls->parent_log_context_offset);
        if (parent && *static_cast<const AVClass**>(parent)) {
            const AVClass* parentClass = *static_cast<const AVClass**>(parent);
            std::snprintf(buf, sizeof buf, "[%s @ %p] ", parentClass->item_name ? parentClass->item_name(parent) : "",
                          parent);
            prefix += buf;
        }
    }
    std::snprintf(buf, sizeof buf, "[%s @ %p]", cls->item_name ? cls->item_name(context) : "", context);
    prefix += buf;
    return prefix;
}

void ffmpegLogCallback(void* context, int level, const char* format, va_list args) {
    {
        // Checked before formatting, so a dropped message costs little. The lock ends with this
        // block because LogCallbackText takes the same non-recursive mutex.
        std::lock_guard lock(logState().mutex);
        if (level > logState().ffLevel) return;
    }
    LogCallbackText(context, level, FormatTextV(format, args));
}

} // namespace

int LogLevelToFFmpeg(TLogLevel level) { return (static_cast<int>(level) - 1) * 8; }

// Levels between steps fall to the more severe one: 30 / 8 = 3, plus 1, is llWarning. For -1 the
// floor gives -1, plus 1, is llQuiet, where plain truncation would have made it llPanic.
TLogLevel FFmpegToLogLevel(int level) {
    if (level < -8) return llQuiet;
    if (level >= 48) return llDebug;
    // Floor division, so that -8 (and anything just below 0) is quiet.
    int value = (level >= 0 ? level / 8 : -((-level + 7) / 8)) + 1;
    return static_cast<TLogLevel>(value < 0 ? 0 : value);
}

uint32_t CurrentThreadId() { return static_cast<uint32_t>(::syscall(SYS_gettid)); }

void LogCallbackText(void* context, int ffLevel, const std::string& message) {
    TLogState& state = logState();
    uint32_t thread = CurrentThreadId();
    std::vector<std::string> lines;
    {
        std::lock_guard lock(state.mutex);
        if (ffLevel > state.ffLevel) return;
        std::string& pending = state.pending[thread];
        // Only the start of a line gets the prefix; a continuation is joined to the thread's
        // pending part as it came.
        std::string text = pending.empty() ? contextPrefix(context) + message : message;
        // Only text that ends a line is folded. Three times "x" and then "y" come out as "x",
        // "Last message repeated 2 times", "y": the count is reported when different text arrives.
        if (!text.empty() && text.back() == '\n' && text == state.previous) {
            ++state.repeatCount;
            // The lookup above made an empty entry; removing it keeps the map down to threads with
            // an unfinished line.
            if (pending.empty()) state.pending.erase(thread);
            return;
        }
        if (state.repeatCount > 0) {
            lines.push_back("    Last message repeated " + std::to_string(state.repeatCount) + " times");
            state.repeatCount = 0;
        }
        state.previous = text;
        pending += text;
        size_t start = 0, lf;
        while ((lf = pending.find('\n', start)) != std::string::npos) {
            lines.push_back(pending.substr(start, lf - start));
            start = lf + 1;
        }
        pending.erase(0, start);
        if (pending.empty()) state.pending.erase(thread);
    }
    // The state lock is released by now. The TFFLogger constructor takes loggerMutex and then the
    // state lock, so calling FFLogger() with the state lock held could deadlock; it also lets a
    // handler log in its turn.
    TLogLevel level = FFmpegToLogLevel(ffLevel);
    TFFLogger& logger = FFLogger();
    for (const std::string& line : lines) logger.Emit(thread, level, line);
}

// Touches neither lock: FFLogger() runs it with loggerMutex already held.
TFFLogger::TFFLogger(AutoTag) : automatic_(true) {}

TFFLogger::TFFLogger() {
    // Declared before the lock, so a replaced automatic logger is destroyed only after loggerMutex
    // is released.
    std::unique_ptr<TFFLogger> replaced;
    std::lock_guard lock(loggerMutex);
    if (currentLogger && !currentLogger->automatic_)
        throw FFmpegException("Allow creating only one instance of TFFLogger.");
    if (currentLogger) replaced = std::move(automaticLogger);
    currentLogger = this;
    // The new current logger's level governs what the library side passes on.
    std::lock_guard stateLock(logState().mutex);
    logState().ffLevel = LogLevelToFFmpeg(logLevel_);
}

TFFLogger::~TFFLogger() {
    if (automatic_) return;
    std::lock_guard lock(loggerMutex);
    if (currentLogger == this) currentLogger = nullptr;
}

TFFLogger& FFLogger() {
    std::lock_guard lock(loggerMutex);
    if (!currentLogger) {
        automaticLogger.reset(new TFFLogger(TFFLogger::AutoTag{}));
        currentLogger = automaticLogger.get();
    }
    return *currentLogger;
}

void TFFLogger::SetLogLevel(TLogLevel level) {
    if (logLevel_.exchange(level) == level) return;
    int ffLevel = LogLevelToFFmpeg(level);
    {
        std::lock_guard lock(logState().mutex);
        logState().ffLevel = ffLevel;
    }
    // The pointer is null until avutil is bound; InstallLogCallback pushes the stored level then.
    if (ff::av_log_set_level) ff::av_log_set_level(ffLevel);
}

void TFFLogger::SetLogLevelText(const std::string& text) {
    static const struct {
        const char* name;
        int level;
    } names[] = {{"quiet", -8},   {"panic", 0}, {"fatal", 8},    {"error", 16},
                 {"warning", 24}, {"info", 32}, {"verbose", 40}, {"debug", 48}};
    for (const auto& entry : names) {
        if (strcasecmp(entry.name, text.c_str()) == 0) {
            SetLogLevel(FFmpegToLogLevel(entry.level));
            return;
        }
    }
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    // For empty text strtol stops at the terminator as it does after a whole number, so emptiness
    // needs its own test.
    if (text.empty() || *end != '\0') throw FFmpegException("'" + text + "' is not a valid integer value");
    SetLogLevel(FFmpegToLogLevel(static_cast<int>(value)));
}

void TFFLogger::Log(const void* sender, TLogLevel level, const std::string& message) {
    if (!OnLog) return;
    const TLogLevel current = logLevel_.load();
    // Verbose messages pass at every current level but quiet: at llError a llVerbose message is
    // delivered while a llInfo one is dropped.
    if (!(level <= current || (level == llVerbose && current != llQuiet))) return;
    deliver(TLogInfo{sender, CurrentThreadId(), level, message});
}

void TFFLogger::LogFmtV(const void* sender, TLogLevel level, const char* format, va_list args) {
    if (!OnLog) return;
    Log(sender, level, FormatTextV(format, args));
}

void TFFLogger::LogFmt(const void* sender, TLogLevel level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogFmtV(sender, level, format, args);
    va_end(args);
}

// No level check here, as LogCallbackText has already held the message against ffLevel.
void TFFLogger::Emit(uint32_t threadId, TLogLevel level, const std::string& line) {
    if (!OnLog) return;
    deliver(TLogInfo{this, threadId, level, line});
}

void TFFLogger::deliver(const TLogInfo& info) {
    // Without posting, the handler runs on the thread that logs, possibly on several at once.
    if (!TriggerEventInMainThread) {
        OnLog(info.Sender, info.ThreadID, info.LogLevel, info.LogMsg);
        return;
    }
    // Posted: the thread that logs never waits for the main thread. The event
    // goes to whichever logger is current when it is delivered.
    PostToMainThread([info] { FFLogger().OnLog(info.Sender, info.ThreadID, info.LogLevel, info.LogMsg); });
}

void TFFLogger::InstallLogCallback() {
    assert(ff::av_log_set_callback && ff::av_log_set_level);
    if (!ff::av_log_set_callback || !ff::av_log_set_level) return;
    ff::av_log_set_callback(&ffmpegLogCallback);
    int level;
    {
        std::lock_guard lock(logState().mutex);
        level = logState().ffLevel;
    }
    ff::av_log_set_level(level);
}

void FFLog(const void* sender, TLogLevel level, const std::string& message) { FFLogger().Log(sender, level, message); }

void FFLogFmt(const void* sender, TLogLevel level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    FFLogger().LogFmtV(sender, level, format, args);
    va_end(args);
}
