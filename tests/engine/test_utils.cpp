/*
 * Pins the exact text and numbers that the engine's small helpers return, then checks the pause
 * gate and the core count with real threads. The helper tests compare whole strings, so a change
 * in rounding, padding or wording fails here. Most tests stand alone, but the date-time test sets
 * the process's time zone to UTC and leaves it so.
 */
#include "engine/ff_api.h"
#include "engine/ff_utils.h"
#include "engine/pause_gate.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <cerrno>
#include <fstream>
#include <thread>
#include <vector>

TEST(Helpers, SizeText) {
    struct Case {
        int64_t bytes;
        const char* text;
    } cases[] = {{0, "0 Byte"},         {1024, "1024 Byte"},      {1025, "1.00 KB"},      {0x100000, "1024.00 KB"},
                 {0x100001, "1.00 MB"}, {798385767, "761.40 MB"}, {0x40000001, "1.00 GB"}};
    // The unit changes only above 1024, not at it: 1024 stays in bytes and 1025 becomes 1.00 KB,
    // just as 0x100000 is still 1024.00 KB and one byte more is 1.00 MB.
    for (const Case& c : cases) EXPECT_EQ(SizeText(c.bytes), c.text) << c.bytes;
}

TEST(Helpers, DurationText) {
    EXPECT_EQ(DurationText(NoTimeValue), "N/A");
    // Durations are in microseconds: 3723500000 is 3723.5 s, which is 1 h, 2 min, 3 s and 500 ms.
    // The short form drops the fraction.
    EXPECT_EQ(DurationText(3723500000LL), "01:02:03.500");
    EXPECT_EQ(DurationText(0), "00:00:00.000");
    EXPECT_EQ(DurationText(360000LL * 1000000 + 1000), "100:00:00.001"); // hours do not wrap
    EXPECT_EQ(DurationTextShort(3723500000LL), "01:02:03");
}

TEST(Helpers, ErrorText) {
    struct Case {
        int code;
        const char* text;
    } cases[] = {{AVERROR_EOF, "x: End of file"},
                 {AVERROR_DECODER_NOT_FOUND, "x: Decoder not found"},
                 {AVERROR(ENOENT), "x: No such file or directory"},
                 {AVERROR(EINVAL), "x: Invalid argument / Invalid data found when processing input"},
                 {AVERROR(ENOMEM), "x: Not enough space / Out of memory"},
                 {AVERROR(EAGAIN), "x: Resource temporarily unavailable / Try again"},
                 {-1, "x: Operation not permitted"},
                 {AVERROR(ECONNREFUSED), "x: Connection refused"},
                 {123456, "x: Error number 123456 occurred"}};
    for (const Case& c : cases) EXPECT_EQ(ErrorText("x", c.code), c.text);
}

TEST(Helpers, SplitFirst) {
    std::string text = "name=value=more";
    EXPECT_EQ(SplitFirst(text, "=", false), "name");
    EXPECT_EQ(text, "name=value=more");
    EXPECT_EQ(SplitFirst(text, "=", true), "name");
    EXPECT_EQ(text, "value=more");
    // Without a separator the whole text is the first part, and removing it leaves the source
    // empty, so repeated splitting comes to an end.
    std::string none = "plain";
    EXPECT_EQ(SplitFirst(none, "=", true), "plain");
    EXPECT_EQ(none, "");
}

TEST(Helpers, FileSizeAndNames) {
    fixtures::TempDir dir;
    // The temporary stream closes at the end of this statement, so the five bytes are on disk
    // before the size is read.
    std::ofstream(dir / "five.bin") << "12345";
    EXPECT_EQ(FileSize((dir / "five.bin").string()), 5);
    EXPECT_EQ(FileSize(dir.path().string()), -1);
    EXPECT_EQ(FileSize((dir / "missing").string()), -1);
    EXPECT_EQ(FileSize("unicode:utf8:" + (dir / "five.bin").string()), 5);
    EXPECT_EQ(PlainFileName("http://x/y"), "http://x/y");
}

TEST(Helpers, LocalDateTimeRoundTrip) {
    for (int64_t t : {0LL, 1700000000LL, 951782400LL}) EXPECT_EQ(LocalDateTimeToUnix(UnixToLocalDateTime(t)), t);
    // The round trip above holds in the machine's own zone, but the fixed values below need UTC.
    // They count days, so 43200 seconds add 0.5.
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_DOUBLE_EQ(UnixToLocalDateTime(0), 25569.0);
    EXPECT_DOUBLE_EQ(UnixToLocalDateTime(86400 / 2), 25569.5);
}

TEST(Helpers, MediaTypeNameAndNumbers) {
    EXPECT_EQ(MediaTypeName(AVMEDIA_TYPE_VIDEO), "Video");
    EXPECT_EQ(MediaTypeName(AVMEDIA_TYPE_ATTACHMENT), "Attachment");
    EXPECT_EQ(MediaTypeName(42), "Unknown");
    EXPECT_EQ(NumberText(29.97), "29.97");
    EXPECT_EQ(NumberText(25.0), "25");
    EXPECT_EQ(NumberText(30000.0 / 1001.0), "29.97002997003");
}

TEST(Helpers, CodecNameOfContexts) {
    fixtures::LoadFFmpeg();
    AVCodecContext* ctx = ff::avcodec_alloc_context3(nullptr);
    ctx->codec_id = AV_CODEC_ID_MP3;
    EXPECT_EQ(CodecName(ctx, false).rfind("mp3", 0), 0u) << CodecName(ctx, false);
    // With no codec id the name falls back to the tag. MKTAG puts 'a' in the lowest byte, hence
    // 0x64636261; a tag without printable characters gives only the hex form, padded to four
    // digits.
    ctx->codec_id = AV_CODEC_ID_NONE;
    ctx->codec_tag = MKTAG('a', 'b', 'c', 'd');
    EXPECT_EQ(CodecName(ctx, false), "abcd / 0x64636261");
    ctx->codec_tag = 0x01;
    EXPECT_EQ(CodecName(ctx, false), "0x0001");
    ff::avcodec_free_context(&ctx);
}

// A stop raised while a paused waiter is about to sleep must still end its
// wait (a lost wake-up leaves the thread, and the join, hanging).
TEST(PauseGate, StopAlwaysEndsThePausedWait) {
    TPauseGate gate;
    gate.Pause();
    // Each round may catch the waiter before, during or after its step into sleep, so many rounds
    // are needed to hit the narrow moment. The gate stays paused throughout, which leaves the stop
    // flag as the only reason to return.
    for (int i = 0; i < 500; ++i) {
        std::atomic<bool> stop{false};
        bool passed = true;
        std::thread waiter([&] { passed = gate.Wait(stop); });
        gate.Stop(stop);
        waiter.join();
        EXPECT_FALSE(passed);
    }
    EXPECT_EQ(gate.Waiting(), 0);
    EXPECT_TRUE(gate.Paused());
}

// The cores a conversion sizes its threads by are those the process may run
// on: a thread held to some of the machine's cores counts only those.
TEST(Helpers, UsableCoresFollowTheAffinity) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(UsableCores(), CPU_COUNT(&all));
    std::vector<int> allowed;
    for (int cpu = 0; cpu < CPU_SETSIZE && allowed.size() < 2; ++cpu)
        if (CPU_ISSET(cpu, &all)) allowed.push_back(cpu);
    for (size_t count = 1; count <= allowed.size(); ++count) {
        int seen = 0;
        // The affinity is narrowed in a thread of its own, so the test's thread keeps its full set
        // of cores. If the call is refused, seen stays 0 and the check below fails.
        std::thread held([&] {
            cpu_set_t some;
            CPU_ZERO(&some);
            for (size_t i = 0; i < count; ++i) CPU_SET(allowed[i], &some);
            if (sched_setaffinity(0, sizeof some, &some) == 0) seen = UsableCores();
        });
        held.join();
        EXPECT_EQ(seen, static_cast<int>(count));
    }
}
