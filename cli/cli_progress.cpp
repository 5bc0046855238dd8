/*
 * Each running task has an entry in open_ under the caller's key, from Begin until End erases it;
 * Update and End ignore a key that is not there. On a terminal all tasks share one line, rewritten
 * by whichever reported last, while plain output appends lines. What was written is flushed at
 * once, since the terminal's line has no newline to push it out.
 */
#include "cli/cli_progress.h"

#include <algorithm>
#include "cli/cli_text.h"

namespace cli {

// Hours run on past a day and past two digits: 3725 gives 01:02:05, 360000 gives 100:00:00.
std::string TProgressDisplay::ClockText(int64_t seconds) {
    if (seconds < 0) seconds = 0;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2lld:%.2lld:%.2lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return buffer;
}

std::string TProgressDisplay::BarText(const std::string& label, int percent, int64_t remainingSeconds, int width) {
    percent = std::clamp(percent, 0, 100);
    // Rounds down: at width 30, 55 percent gives 16 '#' and 14 '-', and 99 percent still leaves
    // one '-'.
    const int filled = width * percent / 100;
    std::string text = label + " [" + std::string(filled, '#') + std::string(width - filled, '-') + "] ";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%3d %%", percent);
    text += buffer;
    text += "  " + Text(QT_TRANSLATE_NOOP("movaro-cli", "%1 left"),
                        remainingSeconds >= 0 ? ClockText(remainingSeconds) : "--:--:--");
    return text;
}

void TProgressDisplay::drawBar(const TTask& task, int percent, int64_t remaining) {
    std::string line = BarText(task.label, percent, remaining, 30);
    if (open_.size() > 1)
        line += "  " + Text(QT_TRANSLATE_NOOP("movaro-cli", "(+%1 running)"), std::to_string(open_.size() - 1));
    // The closing escape erases what a longer earlier line left behind the new text.
    std::fprintf(out_, "\r%s\033[K", line.c_str());
}

void TProgressDisplay::Begin(int task, const std::string& label, int number, int count) {
    if (open_.count(task)) return;
    TTask& shown = open_[task];
    shown.label = "[" + std::to_string(number) + "/" + std::to_string(count) + "] " + label;
    if (terminal_)
        drawBar(shown, 0, -1);
    else
        std::fprintf(out_, "%s: %s\n", shown.label.c_str(), Text(QT_TRANSLATE_NOOP("movaro-cli", "started")).c_str());
    std::fflush(out_);
}

void TProgressDisplay::Update(int task, int percent, int64_t remainingUs) {
    const auto found = open_.find(task);
    if (found == open_.end() || percent < 0) return;
    TTask& shown = found->second;
    percent = std::min(percent, 100);
    // Rounds to the nearest second (1500000 µs gives 2) and keeps -1 for unknown.
    const int64_t remaining = remainingUs < 0 ? -1 : (remainingUs + 500000) / 1000000;
    if (terminal_) {
        drawBar(shown, percent, remaining);
    } else {
        // lastPercent starts at -1, which divides to 0, so 0 to 9 percent print nothing; 10 prints
        // the first line, and 19 after it none.
        if (percent / 10 == shown.lastPercent / 10) return;
        std::fprintf(
            out_, "%s: %d %%, %s\n", shown.label.c_str(), percent,
            Text(QT_TRANSLATE_NOOP("movaro-cli", "%1 left"), remaining >= 0 ? ClockText(remaining) : "--:--:--")
                .c_str());
    }
    shown.lastPercent = percent;
    std::fflush(out_);
}

void TProgressDisplay::End(int task, bool finished) {
    const auto found = open_.find(task);
    if (found == open_.end()) return;
    // Copied because the erase destroys the entry that holds it.
    const std::string label = found->second.label;
    open_.erase(found);
    if (terminal_)
        std::fprintf(out_, "\r\033[K");
    else if (finished)
        std::fprintf(out_, "%s: 100 %%, %s\n", label.c_str(), Text(QT_TRANSLATE_NOOP("movaro-cli", "done")).c_str());
    std::fflush(out_);
}

void TProgressDisplay::EndAll() {
    while (!open_.empty()) End(open_.begin()->first);
}

} // namespace cli
