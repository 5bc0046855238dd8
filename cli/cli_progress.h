// Progress display of the command-line converter: on a terminal one bar
// redrawn in place with the task's percent and the run's remaining time;
// otherwise plain lines, one per 10 percent. It only shows what the
// conversion run computed. With several tasks running at once each keeps its
// own line of figures; plain lines carry the task's label, and the
// terminal's bar shows the task reported last and how many others run
// beside it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

namespace cli {

class TProgressDisplay {
public:
    TProgressDisplay(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}

    // A task starts: a key the caller chooses for it, its label (the source
    // name) and its place in the run. A task already shown is left as it is.
    void Begin(int task, const std::string& label, int number, int count);
    // The task's percentage (-1 while unknown: nothing is shown) and the
    // run's remaining time (µs, -1 while unknown).
    void Update(int task, int percent, int64_t remaining);
    // Ends the task's display; a finished task shows 100 %.
    void End(int task, bool finished = false);
    // Ends every task's display that is still shown.
    void EndAll();

    // "HH:MM:SS".
    static std::string ClockText(int64_t seconds);
    // The bar line for a percentage and remaining seconds (-1 unknown), width characters of bar.
    static std::string BarText(const std::string& label, int percent, int64_t remainingSeconds, int width);

private:
    struct TTask {
        std::string label;
        int lastPercent = -1;
    };
    // The terminal's line: the task's bar, and the others running beside it.
    void drawBar(const TTask& task, int percent, int64_t remaining);

    std::FILE* out_;
    bool terminal_;
    std::map<int, TTask> open_;
};

} // namespace cli
