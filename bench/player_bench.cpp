// Plays one file through the player component into its Qt display (on
// whatever Qt platform is set, normally offscreen) and reports the CPU time
// the process used and, for every presented picture, how far its time was
// from the audio clock when it was handed to the display.
//
//   player_bench FILE [WIDTH HEIGHT]
//
// Prints key=value lines: cpu_seconds, wall_seconds, pictures, and the
// offset statistics in milliseconds (median and 99th percentile of the
// absolute offset, the signed median, and the signed medians of the first
// and last tenth of the run, whose difference is the drift).
#include "engine/ff_load.h"
#include "media/ff_player.h"
#include "media/player_display.h"

#include <QApplication>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

class MeasuringDisplay : public TPlayerDisplay {
public:
    void Present(TDisplayFrame& frame) override {
        if (!std::isnan(frame.Time) && !std::isnan(frame.AudioClock)) {
            std::lock_guard lock(mutex_);
            offsets_.push_back((frame.Time - frame.AudioClock) * 1000.0);
        }
        TPlayerDisplay::Present(frame);
    }
    std::vector<double> Offsets() {
        std::lock_guard lock(mutex_);
        return offsets_;
    }

private:
    std::mutex mutex_;
    std::vector<double> offsets_;
};

double median(std::vector<double> values) {
    if (values.empty()) return NAN;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(p * values.size()))];
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [WIDTH HEIGHT]\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    const int width = argc >= 4 ? std::atoi(argv[2]) : 640;
    const int height = argc >= 4 ? std::atoi(argv[3]) : 360;

    TFFPlayer player;
    if (!player.LoadLibraries("", true)) {
        std::fprintf(stderr, "%s\n", player.LastError().c_str());
        return 1;
    }
    MeasuringDisplay display;
    display.resize(width, height);
    display.show();
    bool ended = false;
    player.TriggerEventInMainThread = false;
    player.OnState = [&](TCustomPlayer*, TPlayState state) {
        if (state == psEnd && !ended) {
            ended = true;
            QMetaObject::invokeMethod(
                &app, [] { QApplication::quit(); }, Qt::QueuedConnection);
        }
    };
    const double cpuStart = cpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    if (!player.Open(argv[1], &display)) {
        std::fprintf(stderr, "%s\n", player.LastError().c_str());
        return 1;
    }
    app.exec();
    player.Stop(true);
    const double cpu = cpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();

    const std::vector<double> offsets = display.Offsets();
    std::vector<double> absolute(offsets.size());
    std::transform(offsets.begin(), offsets.end(), absolute.begin(), [](double v) { return std::fabs(v); });
    const size_t tenth = std::max<size_t>(1, offsets.size() / 10);
    const std::vector<double> first(offsets.begin(), offsets.begin() + std::min(tenth, offsets.size()));
    const std::vector<double> last(offsets.end() - std::min(tenth, offsets.size()), offsets.end());
    std::printf("cpu_seconds=%.2f\nwall_seconds=%.2f\npictures=%zu\n", cpu, wall, offsets.size());
    std::printf("offset_median_abs_ms=%.1f\noffset_p99_abs_ms=%.1f\noffset_median_ms=%.1f\n", median(absolute),
                percentile(absolute, 0.99), median(offsets));
    std::printf("offset_first_tenth_ms=%.1f\noffset_last_tenth_ms=%.1f\n", median(first), median(last));
    if (std::getenv("MOVARO_BENCH_OFFSETS"))
        for (size_t i = 0; i < offsets.size(); ++i) std::printf("offset %zu %.1f\n", i, offsets[i]);
    return 0;
}
