/*
 * Tests the logger: conversion between TLogLevel and FFmpeg numbers, parsing of level texts,
 * filtering, assembly of library text into lines, and replacement of the handler under load. The
 * fixture owns the one logger the program may have, and its handler copies every delivered message
 * into a record that the tests compare afterwards. Component text enters through Log and LogFmt,
 * library text through LogCallbackText or a real av_log call.
 */
#include "engine/ff_load.h"
#include "engine/ff_log.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Parallel vectors: lines[i] arrived with levels[i], because the handler pushes to both on each
// call.
struct Captured {
    std::vector<std::string> lines;
    std::vector<TLogLevel> levels;
};

// The logger of these tests: delivers directly and records every line.
struct LoggerFixture : ::testing::Test {
    TFFLogger logger;
    Captured captured;
    void SetUp() override {
        // With this off the handler has already run when Log returns, so a test can read the
        // record at once.
        logger.TriggerEventInMainThread = false;
        logger.OnLog = [this](const void*, uint32_t, TLogLevel level, const std::string& msg) {
            captured.lines.push_back(msg);
            captured.levels.push_back(level);
        };
    }
};

} // namespace

TEST(LogLevels, MapBothWays) {
    struct Case {
        TLogLevel level;
        int ffmpeg;
    } cases[] = {{llQuiet, -8},   {llPanic, 0}, {llFatal, 8},    {llError, 16},
                 {llWarning, 24}, {llInfo, 32}, {llVerbose, 40}, {llDebug, 48}};
    for (const Case& c : cases) {
        EXPECT_EQ(LogLevelToFFmpeg(c.level), c.ffmpeg);
        EXPECT_EQ(FFmpegToLogLevel(c.ffmpeg), c.level) << c.ffmpeg;
    }
    // Numbers between two levels take the more severe neighbour: 20 lies between 16 and 24 and
    // gives llError. Everything below 0 is quiet, so -1 does not become llPanic.
    EXPECT_EQ(FFmpegToLogLevel(-100), llQuiet);
    EXPECT_EQ(FFmpegToLogLevel(-1), llQuiet);
    EXPECT_EQ(FFmpegToLogLevel(20), llError);
    EXPECT_EQ(FFmpegToLogLevel(100), llDebug);
}

TEST_F(LoggerFixture, LevelTexts) {
    struct Case {
        const char* text;
        TLogLevel level;
    } cases[] = {{"Quiet", llQuiet}, {"40", llVerbose}, {"100", llDebug}, {"WARNING", llWarning},
                 {"info", llInfo},   {"-8", llQuiet},   {"16", llError}};
    for (const Case& c : cases) {
        logger.SetLogLevelText(c.text);
        EXPECT_EQ(logger.LogLevel(), c.level) << c.text;
    }
    EXPECT_THROW(logger.SetLogLevelText("loud"), FFmpegException);
}

TEST_F(LoggerFixture, OnlyOneProgramLogger) {
    // The fixture's logger already exists, so the constructor has to throw, and FFLogger() must
    // still refer to the first one afterwards.
    try {
        TFFLogger second;
        FAIL() << "second logger accepted";
    } catch (const FFmpegException& e) {
        EXPECT_STREQ(e.what(), "Allow creating only one instance of TFFLogger.");
    }
    EXPECT_EQ(&FFLogger(), &logger);
}

TEST_F(LoggerFixture, ComponentMessagesAreFilteredByLevel) {
    logger.SetLogLevel(llWarning);
    logger.Log(this, llError, "shown error");
    logger.Log(this, llInfo, "hidden info");
    // Verbose component messages pass at llWarning although the less detailed llInfo is dropped;
    // only llQuiet holds them back.
    logger.Log(this, llVerbose, "verbose passes unless quiet");
    logger.LogFmt(this, llWarning, "value %d", 5);
    logger.SetLogLevel(llQuiet);
    logger.Log(this, llVerbose, "quiet drops verbose");
    EXPECT_EQ(captured.lines, (std::vector<std::string>{"shown error", "verbose passes unless quiet", "value 5"}));
}

TEST_F(LoggerFixture, LibraryLinesAreAssembledPerThreadAndRepeatsFolded) {
    LogCallbackText(nullptr, AV_LOG_INFO, "partial ");
    EXPECT_TRUE(captured.lines.empty()); // held until the line ends
    // The unfinished text of the main thread must not mix with this line. The join makes the order
    // certain: "other thread" is delivered before "partial line" is complete.
    std::thread([] { LogCallbackText(nullptr, AV_LOG_INFO, "other thread\n"); }).join();
    LogCallbackText(nullptr, AV_LOG_INFO, "line\n");
    LogCallbackText(nullptr, AV_LOG_WARNING, "same\n");
    LogCallbackText(nullptr, AV_LOG_WARNING, "same\n");
    LogCallbackText(nullptr, AV_LOG_WARNING, "same\n");
    // The second and third "same" are only counted. A differing line first releases the count, so
    // the summary stands before "different".
    LogCallbackText(nullptr, AV_LOG_ERROR, "different\n");
    LogCallbackText(nullptr, AV_LOG_ERROR, "two\nlines\n");
    EXPECT_EQ(captured.lines,
              (std::vector<std::string>{"other thread", "partial line", "same", "    Last message repeated 2 times",
                                        "different", "two", "lines"}));
    ASSERT_EQ(captured.levels.size(), 7u);
    EXPECT_EQ(captured.levels[2], llWarning);
    EXPECT_EQ(captured.levels[4], llError);
}

TEST_F(LoggerFixture, LibraryMessagesAboveTheLevelAreDropped) {
    logger.SetLogLevel(llError);
    LogCallbackText(nullptr, AV_LOG_INFO, "dropped\n");
    LogCallbackText(nullptr, AV_LOG_ERROR, "kept\n");
    EXPECT_EQ(captured.lines, std::vector<std::string>{"kept"});
}

TEST_F(LoggerFixture, RealLibraryMessagesArrivePrefixedWithTheirContext) {
    fixtures::LoadFFmpeg();
    logger.SetLogLevel(llInfo);
    AVFormatContext* ctx = ff::avformat_alloc_context();
    // The context has neither an input nor an output format, so FFmpeg names it NULL in the
    // prefix.
    ff::av_log(ctx, AV_LOG_ERROR, "hello %d\n", 3);
    ff::avformat_free_context(ctx);
    ASSERT_EQ(captured.lines.size(), 1u);
    EXPECT_NE(captured.lines[0].find("[NULL @ 0x"), std::string::npos) << captured.lines[0];
    EXPECT_NE(captured.lines[0].find("]hello 3"), std::string::npos) << captured.lines[0];
}

// A handler may detach itself while it runs, and handlers may be replaced while
// other threads log (the race shows under ThreadSanitizer, scripts/run-tsan.sh).
TEST_F(LoggerFixture, HandlerCanBeReplacedWhileThreadsLog) {
    std::atomic<int> calls{0};
    logger.OnLog = [&](const void*, uint32_t, TLogLevel, const std::string&) {
        ++calls;
        // The handler replaces itself while it runs. The counter is raised first, so nothing
        // captured is touched after the assignment.
        logger.OnLog = nullptr;
    };
    logger.Log(nullptr, llError, "first");
    logger.Log(nullptr, llError, "second");
    EXPECT_EQ(calls.load(), 1);

    std::atomic<bool> done{false};
    std::vector<std::thread> workers;
    for (int i = 0; i < 2; ++i)
        workers.emplace_back([&] {
            while (!done) logger.Log(nullptr, llError, "line");
        });
    // The number of calls depends on scheduling and is therefore not checked.
    for (int i = 0; i < 200; ++i) {
        logger.OnLog = [&](const void*, uint32_t, TLogLevel, const std::string&) { ++calls; };
        logger.SetLogLevel(i % 2 ? llError : llWarning);
        logger.OnLog = nullptr;
    }
    done = true;
    // The handlers refer to locals of this test, so the workers must end before those go out of
    // scope.
    for (std::thread& t : workers) t.join();
}
