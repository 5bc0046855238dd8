#include "cli_progress.h"

#include <algorithm>

namespace cli {

std::string TProgressDisplay::ClockText(int64_t seconds) {
    if (seconds < 0) seconds = 0;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2lld:%.2lld:%.2lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return buffer;
}

std::string TProgressDisplay::BarText(const std::string& label, int percent, int64_t remainingSeconds, int width) {
    percent = std::clamp(percent, 0, 100);
    const int filled = width * percent / 100;
    std::string text = label + " [" + std::string(filled, '#') + std::string(width - filled, '-') + "] ";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%3d %%", percent);
    text += buffer;
    text += remainingSeconds >= 0 ? "  " + ClockText(remainingSeconds) + " left" : "  --:--:-- left";
    return text;
}

void TProgressDisplay::Begin(const std::string& label, int number, int count) {
    label_ = "[" + std::to_string(number) + "/" + std::to_string(count) + "] " + label;
    lastPercent_ = -1;
    open_ = true;
    if (terminal_) {
        std::fprintf(out_, "\r%s\033[K", BarText(label_, 0, -1, 30).c_str());
    } else {
        std::fprintf(out_, "%s: started\n", label_.c_str());
    }
    std::fflush(out_);
}

void TProgressDisplay::Update(int percent, int64_t remainingUs) {
    if (!open_ || percent < 0) return;
    percent = std::min(percent, 100);
    const int64_t remaining = remainingUs < 0 ? -1 : (remainingUs + 500000) / 1000000;
    if (terminal_) {
        std::fprintf(out_, "\r%s\033[K", BarText(label_, percent, remaining, 30).c_str());
    } else {
        if (percent / 10 == lastPercent_ / 10) return;
        std::fprintf(out_, "%s: %d %%, %s left\n", label_.c_str(), percent,
                     remaining >= 0 ? ClockText(remaining).c_str() : "--:--:--");
    }
    lastPercent_ = percent;
    std::fflush(out_);
}

void TProgressDisplay::End(bool finished) {
    if (!open_) return;
    open_ = false;
    if (terminal_)
        std::fprintf(out_, "\r\033[K");
    else if (finished)
        std::fprintf(out_, "%s: 100 %%, done\n", label_.c_str());
    std::fflush(out_);
}

} // namespace cli
