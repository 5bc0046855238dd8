// What the progress dialog and the tray show of a running conversion, and
// what happens when a run has finished, as plain rules without widgets.
#pragma once

#include <cstdint>
#include <string>

// "hh:mm:ss" of a time in µs; hours are not wrapped ("100:00:00").
std::string RunTimeText(int64_t microseconds);

// "Current Clip [n/count]: " followed by the output file, shortened to fit a
// line of 63 characters: directories between the first one and the file
// name give way, one level at a time, to a single "..", and a text still too
// long is cut to its first 63 characters followed by "..".
std::string TaskLine(int taskIndex, int taskCount, const std::string& outputFile);
// The same line under another head (the window's, in the user's language):
// `head` followed by the output file, shortened by the same rule. A cut
// never splits a UTF-8 character.
std::string TaskLine(const std::string& head, const std::string& outputFile);

// The whole run's percentage when task `taskIndex` of `taskCount` is at
// `percent`: every task weighs the same (ties to even: 62.5 gives 62).
int TotalPercent(int percent, int taskIndex, int taskCount);

// The current task's percentage, -1 while its length is unknown.
int TaskPercent(int64_t currentDuration, int64_t totalDuration);

// The share of a task that its measuring pass (loudness) takes: it only
// decodes the sound, the conversion decodes and encodes everything.
inline constexpr double MeasuringShare = 0.25;
// A task that measures its sound first: the measuring pass fills the first
// quarter of its percentage, the conversion the rest. `percent` is that of
// the report's own pass (-1 stays -1); other tasks keep theirs.
int MeasuredTaskPercent(int percent, bool measuring, bool measuredFirst);

// The time still to go when `total` of 100 has taken `elapsed` µs: -1 while
// nothing is done (unknown); `previous` once the run is complete.
int64_t RemainingTime(int64_t elapsed, int total, int64_t previous);

// Where a frame of w x h goes inside a box, fitted without distortion and
// centred. Empty (zero size) for a frame without area.
struct TFitRect {
    int Left = 0, Top = 0, Width = 0, Height = 0;
};
TFitRect FitPicture(int frameWidth, int frameHeight, int boxWidth, int boxHeight);

// The choice of Actions > After Done (and the Preferences box), in menu order.
enum TAfterDone : int {
    adNoAction,
    adExit,
    adOpenFolder,
    adExitAndOpenFolder,
    adRestart,
    adShutDown,
};

// What the program does, in this order, once a run has finished.
struct TAfterDoneSteps {
    bool CloseDialog = false; // press the dialog's "Finish"
    bool ShowOutput = false;  // the last output in the file manager, or the folder
    bool ExitLater = false;   // the main window closes about a second later
    bool Restart = false;     // restart the computer
    bool PowerOff = false;    // shut the computer down
};
TAfterDoneSteps AfterDoneSteps(int choice);
