/*
 * Turns typed clip times and marker drags into a start and end in microseconds. A selection holds
 * each end twice, as a track x and as a time. Place goes from time to x, while TimeAt goes back
 * through the whole-number step from Step, so a round trip can shift a time slightly. Dragging
 * moves the x first and then derives the time from it.
 */
#include "effects/clip_range.h"

#include "engine/ff_utils.h"

#include <charconv>
#include <cmath>

namespace clip {

namespace {

constexpr double MaxClipTime = 4611686018427387904.0; // 2^62 microseconds

} // namespace

std::optional<int64_t> ParseClipTime(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t pos = text.find_first_of(": ", start);
        // At the last part pos is npos, so the count is huge and substr takes the rest. A trailing
        // ":" gives an empty last part.
        parts.push_back(text.substr(start, pos - start));
        if (pos == std::string::npos) break;
        start = pos + 1;
    }
    if (parts.size() != 3) return std::nullopt;
    double values[3];
    for (int i = 0; i < 3; ++i)
        if (!ReadNumber(parts[i], values[i]) || values[i] < 0) return std::nullopt;
    const double hours = values[0] * 3600000000.0, minutes = values[1] * 60000000.0, seconds = values[2] * 1000000.0;
    // A time past any file (over 100,000 years) is no time: its microseconds
    // would not fit the 64-bit count.
    if (hours + minutes + seconds >= MaxClipTime) return std::nullopt;
    return std::llrint(hours) + std::llrint(minutes) + std::llrint(seconds);
}

std::string ClipTimeText(int64_t t) { return DurationText(t); }

int64_t Step(int64_t duration) { return duration > 0 ? std::llrint(static_cast<double>(duration) / TrackPixels) : 0; }

int Place(int64_t time, int64_t duration) {
    if (duration <= 0) return TrackStart;
    // Divides by the unrounded pixel length, unlike Step. For a duration of 1000000, time 250000
    // lands at 99.75, so x = 122; TimeAt with step 2506 reads that back as 250600.
    return static_cast<int>(std::llrint(static_cast<double>(time) / (static_cast<double>(duration) / TrackPixels))) +
           TrackStart;
}

TSelection WholeFile(int64_t duration) {
    TSelection s;
    s.Start = 0;
    // This is 399 whole steps, not the duration itself: 1000000 gives 999894.
    s.End = TimeAt(TrackEnd, Step(duration));
    return s;
}

TSelection FromClip(int64_t start, int64_t end, int64_t duration) {
    TSelection s;
    s.Start = start;
    s.End = end;
    s.StartX = Place(start, duration);
    s.EndX = Place(end, duration);
    if (s.EndX - s.StartX < MarkerWidth) s.EndX = Place(end, duration) + MarkerWidth;
    return s;
}

void DragStart(TSelection& s, int dx, int64_t step) {
    const int x = s.StartX + dx;
    if (x > TrackStart - 1 && s.StartX < s.EndX - MarkerWidth) s.StartX = x;
    // The test above looks at the gap before the move, so a long drag can overshoot. With the end
    // at 100, a start dragged from 50 to 110 comes back to 93.
    if (s.StartX >= s.EndX - MarkerWidth) s.StartX = s.EndX - MarkerWidth - 1;
    s.Start = TimeAt(s.StartX, step);
}

void DragEnd(TSelection& s, int dx, int64_t step) {
    const int x = s.EndX + dx;
    if (x < TrackEnd + 1 && s.StartX + MarkerWidth < s.EndX) s.EndX = x;
    if (s.EndX <= s.StartX + MarkerWidth) s.EndX = s.StartX + MarkerWidth + 1;
    s.End = TimeAt(s.EndX, step);
}

std::vector<std::string> ClipNodeLines(int64_t start, int64_t end) {
    return {"StartTime = " + ClipTimeText(start), "EndTime   = " + ClipTimeText(end),
            "TotalTime = " + ClipTimeText(end - start)};
}

} // namespace clip
