// The clip selection's arithmetic, without widgets: typed times, the marker
// track's scale, dragging the markers, and the "Clip" node's lines.
//
// The marker track is 399 pixels long, from x = 22 (the file's start) to
// x = 421 (its end). One pixel stands for step = rnd(D / 399) microseconds
// (rnd: to nearest, ties to even); a marker at x stands for (x - 22) * step
// and a time t is placed at rnd(t / (D / 399)) + 22.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace clip {

constexpr int TrackStart = 22; // x of the file's start
constexpr int TrackEnd = 421;  // x of the file's end
constexpr int TrackPixels = 399;
// The range bar starts this far right of the start marker; an end marker set
// from the playing position sits this much further right than a typed one.
constexpr int MarkerWidth = 6;

// A typed time: parts split at ":" (a blank also separates), exactly three,
// each a decimal number that is not negative; rnd(h * 3600 s) + rnd(m * 60 s)
// + rnd(s). Microseconds; empty when the text is invalid ("1:2:3.5" is
// 3723500000).
std::optional<int64_t> ParseClipTime(const std::string& text);

// "HH:MM:SS.mmm" of microseconds (hours do not wrap).
std::string ClipTimeText(int64_t microseconds);

// Microseconds per pixel of the track for a duration.
int64_t Step(int64_t duration);
// The x of a time on the track (may lie beyond its end).
int Place(int64_t time, int64_t duration);
// The time of a marker at x.
inline int64_t TimeAt(int x, int64_t step) { return static_cast<int64_t>(x - TrackStart) * step; }

// The selection as the dialog shows it: both markers' x and both times.
struct TSelection {
    int StartX = TrackStart;
    int EndX = TrackEnd;
    int64_t Start = 0;
    int64_t End = 0;
};

// The whole file: markers at both ends of the track, 0 .. 399 * step.
TSelection WholeFile(int64_t duration);
// A job's clip on the track; an end marker less than 6 pixels right of the
// start marker goes 6 pixels further right.
TSelection FromClip(int64_t start, int64_t end, int64_t duration);
// Drags a marker by dx pixels: a start marker stays right of x = 21 and at
// least 7 pixels left of the end marker, an end marker left of x = 422 and
// at least 7 pixels right of the start marker. The marker's time follows.
void DragStart(TSelection& selection, int dx, int64_t step);
void DragEnd(TSelection& selection, int dx, int64_t step);
// Both markers at the ends of the track: nothing to play as a selection.
inline bool WholeTrack(const TSelection& s) { return s.StartX == TrackStart && s.EndX == TrackEnd; }

// The three lines of a job's "Clip" node.
std::vector<std::string> ClipNodeLines(int64_t start, int64_t end);

} // namespace clip
