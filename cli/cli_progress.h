// Progress display of the command-line converter: on a terminal one bar
// redrawn in place with the task's percent and the run's remaining time;
// otherwise plain lines, one per 10 percent. It only shows what the
// conversion run computed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace cli {

class TProgressDisplay {
public:
    TProgressDisplay(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}

    // A new task starts: its label (the source name) and its place in the run.
    void Begin(const std::string& label, int number, int count);
    // The task's percentage (-1 while unknown: nothing is shown) and the
    // run's remaining time (µs, -1 while unknown).
    void Update(int percent, int64_t remaining);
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
    int lastPercent_ = -1;
    bool open_ = false;
};

} // namespace cli
