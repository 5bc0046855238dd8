// Progress display of the command-line converter: on a terminal one bar
// redrawn in place with percent and remaining time; otherwise plain lines,
// one per 10 percent.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace cli {

class TProgressDisplay {
public:
    TProgressDisplay(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}

    // A new task starts: its label (the source name) and its place in the run.
    void Begin(const std::string& label, int number, int count);
    // Output time reached and total (µs; total -1 when unknown).
    void Update(int64_t current, int64_t total);
    // Ends the task's display; a finished task shows 100 %.
    void End(bool finished = false);

    // "HH:MM:SS".
    static std::string ClockText(int64_t seconds);
    // The bar line for a percentage and remaining seconds (-1 unknown), width characters of bar.
    static std::string BarText(const std::string& label, int percent, int64_t remainingSeconds, int width);

private:
    std::FILE* out_;
    bool terminal_;
    std::string label_;
    std::chrono::steady_clock::time_point started_;
    int lastPercent_ = -1;
    bool open_ = false;
};

} // namespace cli
