/*
 * Records how long threads spend in each stage and writes the spans as a tab-separated table when
 * the program exits. The first Enabled call reads the environment variable and registers the exit
 * handler; without the variable, NameThread and MarkSinceStart do nothing. Records and thread
 * names share one store under one mutex, and a record refers to its thread by index into the
 * names.
 */
#include "engine/stage_timeline.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <time.h>
#include <unistd.h>

namespace timeline {
namespace {

struct TRecord {
    int64_t start, end;
    uint32_t thread;
    TStage stage;
};

struct TStore {
    std::mutex mutex;
    std::vector<TRecord> records;
    std::vector<std::string> threadNames;
};

TStore& store() {
    static TStore* s = new TStore; // outlives the threads that write at exit
    return *s;
}

// Read once, so later changes to the environment have no effect. An empty value counts as unset.
const char* fileName() {
    static const char* name = [] {
        const char* value = std::getenv("MOVARO_TIMELINE");
        return value && *value ? value : nullptr;
    }();
    return name;
}

thread_local int threadIndex = -1;

// Gives each thread its index on first use; after that the thread-local copy is read without the
// lock. The first thread to arrive gets 0 and the name "main", whichever thread it is.
uint32_t currentThread() {
    if (threadIndex < 0) {
        TStore& s = store();
        std::lock_guard lock(s.mutex);
        threadIndex = static_cast<int>(s.threadNames.size());
        s.threadNames.push_back(threadIndex == 0 ? "main" : "thread");
    }
    return static_cast<uint32_t>(threadIndex);
}

const char* stageName(TStage stage) {
    switch (stage) {
        case TStage::Read:
            return "read";
        case TStage::Decode:
            return "decode";
        case TStage::WaitDecoder:
            return "wait-decoder";
        case TStage::Filter:
            return "filter";
        case TStage::Scale:
            return "scale";
        case TStage::Hooks:
            return "hooks";
        case TStage::Audio:
            return "audio";
        case TStage::WaitEncoder:
            return "wait-encoder";
        case TStage::WaitPicture:
            return "wait-picture";
        case TStage::Encode:
            return "encode";
        case TStage::Mux:
            return "mux";
        case TStage::StartSplash:
            return "start-splash";
        case TStage::StartWindow:
            return "start-window";
    }
    return "?";
}

void writeAtExit() { Write(fileName()); }

} // namespace

bool Enabled() {
    static const bool on = [] {
        if (!fileName()) return false;
        // Registered once, and only when a file name exists, so writeAtExit does not build a
        // string from null.
        std::atexit(writeAtExit);
        return true;
    }();
    return on;
}

void NameThread(const char* name) {
    if (!Enabled()) return;
    // Taken before the lock below, because currentThread may lock the same mutex, which is not
    // recursive. Record keeps the same order.
    const uint32_t index = currentThread();
    TStore& s = store();
    std::lock_guard lock(s.mutex);
    s.threadNames[index] = name;
}

int64_t TSpan::Now() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void TSpan::Record(TStage stage, int64_t start, int64_t end) {
    const uint32_t thread = currentThread();
    TStore& s = store();
    std::lock_guard lock(s.mutex);
    s.records.push_back({start, end, thread, stage});
}

namespace {

// The process's start on the steady clock, in microseconds: the system keeps
// it in clock ticks after boot (field 22 of /proc/self/stat), on the boot
// clock, which runs ahead of the steady one by the time spent suspended.
int64_t processStartUs() {
    std::FILE* stat = std::fopen("/proc/self/stat", "r");
    if (!stat) return TSpan::Now();
    char text[1024] = {};
    const size_t length = std::fread(text, 1, sizeof text - 1, stat);
    std::fclose(stat);
    text[length] = 0;
    // The fields after the command's name, which may hold spaces, start with the state (field 3).
    const char* field = std::strrchr(text, ')');
    unsigned long long ticks = 0;
    // Starts at the ")" that ends field 2; each step moves to the next space, so after 20 steps it
    // stands just before field 22.
    for (int n = 2; field && n < 22; ++n) field = std::strchr(field + 1, ' ');
    if (!field || std::sscanf(field + 1, "%llu", &ticks) != 1) return TSpan::Now();
    timespec boot{};
    ::clock_gettime(CLOCK_BOOTTIME, &boot);
    const int64_t bootUs = static_cast<int64_t>(boot.tv_sec) * 1000000 + boot.tv_nsec / 1000;
    const int64_t startBootUs = static_cast<int64_t>(ticks * 1000000 / ::sysconf(_SC_CLK_TCK));
    // The process's age is the difference of two boot-clock times, taken off the steady clock. At
    // 100 ticks a second, 5000 ticks mean a start 50 s after boot; if the boot clock now shows 52
    // s, the start lies 2 s back.
    return TSpan::Now() - (bootUs - startBootUs);
}

} // namespace

void MarkSinceStart(TStage stage) {
    if (!Enabled()) return;
    // Computed once, so all marks measure from the same start.
    static const int64_t start = processStartUs();
    TSpan::Record(stage, start, TSpan::Now());
}

bool Write(const std::string& file) {
    TStore& s = store();
    std::lock_guard lock(s.mutex);
    std::FILE* out = std::fopen(file.c_str(), "w");
    if (!out) return false;
    int64_t origin = s.records.empty() ? 0 : s.records.front().start;
    // Spans are stored in the order they were recorded, so the first need not be the earliest.
    // With starts of 700 and 500 the origin is 500, and the rows begin at 200 and 0.
    for (const TRecord& r : s.records) origin = std::min(origin, r.start);
    std::fputs("thread\tname\tstage\tstart_us\tend_us\n", out);
    for (const TRecord& r : s.records)
        std::fprintf(out, "%u\t%s\t%s\t%lld\t%lld\n", r.thread, s.threadNames[r.thread].c_str(), stageName(r.stage),
                     static_cast<long long>(r.start - origin), static_cast<long long>(r.end - origin));
    // Closing flushes the buffered rows, so a write that fails at that point is reported as false.
    return std::fclose(out) == 0;
}

} // namespace timeline
