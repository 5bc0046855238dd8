/*
 * Works out the texts, percentages, times and rectangle of the progress display, and the steps
 * that follow a run, from arguments alone: nothing is kept between calls. The percentages can pass
 * from one function to the next: a pass's own becomes the task's, the task's becomes the whole
 * run's, and that total gives the time left. Unknown progress or time is -1, which is not the same
 * as 0.
 */
#include "batch/run_display.h"

#include "batch/task_rules.h"

#include <cmath>
#include <cstdio>
#include <vector>

using taskrules::RoundEven;

// Fractions of a second are dropped, not rounded, and a negative time counts as zero: 3661900000
// gives "01:01:01".
std::string RunTimeText(int64_t t) {
    if (t < 0) t = 0;
    char text[48];
    std::snprintf(text, sizeof text, "%.2lld:%.2lld:%.2lld", static_cast<long long>(t / 3600000000LL),
                  static_cast<long long>((t / 60000000LL) % 60), static_cast<long long>((t / 1000000LL) % 60));
    return text;
}

namespace {

constexpr size_t LineLimit = 64; // a line this long or longer is shortened

// "/a/b/c/d/file" -> "/a/../file" with levels removed next to the file name
// first: `removed` of the middle directories give way to "..".
std::string CollapsePath(const std::string& root, const std::vector<std::string>& dirs, const std::string& file,
                         size_t removed) {
    std::string path = root;
    // `removed` must not exceed the number of directories, or this unsigned difference wraps
    // around; TaskLine stays below it.
    const size_t kept = dirs.size() - removed;
    for (size_t i = 0; i < kept; ++i) path += dirs[i] + '/';
    if (removed > 0) path += "../";
    return path + file;
}

} // namespace

std::string TaskLine(int taskIndex, int taskCount, const std::string& outputFile) {
    return TaskLine("Current Clip [" + std::to_string(taskIndex + 1) + "/" + std::to_string(taskCount) + "]: ",
                    outputFile);
}

std::string TaskLine(const std::string& head, const std::string& outputFile) {
    std::string line = head + outputFile;
    if (line.size() < LineLimit) return line;

    // Split into the root ("/" or ""), the directories and the file name.
    const std::string root = !outputFile.empty() && outputFile[0] == '/' ? "/" : "";
    // Empty pieces between doubled slashes are skipped. "/a/b/c/file" gives a, b and c; the loop
    // below then tries "/a/b/../file" and "/a/../file" until the line fits.
    std::vector<std::string> dirs;
    size_t start = root.size();
    for (size_t slash; (slash = outputFile.find('/', start)) != std::string::npos; start = slash + 1)
        if (slash > start) dirs.push_back(outputFile.substr(start, slash - start));
    const std::string file = outputFile.substr(start);

    // The first directory stays; the others go one level at a time, nearest to the file first.
    for (size_t removed = 1; dirs.size() >= 2 && removed < dirs.size() && line.size() >= LineLimit; ++removed)
        line = head + CollapsePath(root, dirs, file, removed);
    if (line.size() >= LineLimit) {
        // Counted in bytes: a two-byte character in bytes 62 and 63 moves the cut from 63 back to
        // 62, so it is dropped whole.
        size_t cut = LineLimit - 1;
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut; // inside a character
        line = line.substr(0, cut) + "..";
    }
    return line;
}

int TotalPercent(int percent, int taskIndex, int taskCount) {
    if (taskCount <= 0) return percent;
    // Index 1 of 4 tasks at 50 gives 12.5 + 25 = 37.5, rounded to 38.
    return RoundEven(static_cast<double>(percent) / taskCount + 100.0 / taskCount * taskIndex);
}

int TaskPercent(int64_t currentDuration, int64_t totalDuration) {
    if (totalDuration <= 0) return -1;
    return RoundEven(static_cast<double>(currentDuration) / static_cast<double>(totalDuration) * 100.0);
}

int MeasuredTaskPercent(int percent, bool measuring, bool measuredFirst) {
    if (percent < 0 || !measuredFirst) return percent;
    const double share = MeasuringShare * 100.0;
    // At 40 the measuring pass gives 10, the conversion 25 + 30 = 55.
    return RoundEven(measuring ? percent * MeasuringShare : share + percent * (1.0 - MeasuringShare));
}

int64_t RemainingTime(int64_t elapsed, int total, int64_t previous) {
    const int left = 100 - total;
    if (left <= 0) return previous;
    if (total <= 0) return -1;
    // At 25 after 10 s this gives 75 / 25 * 10 = 30 s; the tests above keep a zero total out of
    // the division.
    return static_cast<int64_t>(std::nearbyint(static_cast<double>(left) / total * static_cast<double>(elapsed)));
}

TFitRect FitPicture(int frameWidth, int frameHeight, int boxWidth, int boxHeight) {
    TFitRect r;
    if (frameWidth <= 0 || frameHeight <= 0 || boxWidth <= 0 || boxHeight <= 0) return r;
    const double a = static_cast<double>(frameWidth) / boxWidth;
    const double b = static_cast<double>(frameHeight) / boxHeight;
    // The axis with the larger ratio fills the box, the other gets two equal bands. 1600x800 in
    // 400x325: ratios 4 and 2.46, height 200, band 62.5 rounded to 62, so the picture becomes 201
    // high and takes up the rounding.
    if (a >= b) {
        const int band = RoundEven((boxHeight - frameHeight / a) / 2.0);
        r = {0, band, boxWidth, boxHeight - 2 * band};
    } else {
        const int band = RoundEven((boxWidth - frameWidth / b) / 2.0);
        r = {band, 0, boxWidth - 2 * band, boxHeight};
    }
    return r;
}

TAfterDoneSteps AfterDoneSteps(int choice) {
    TAfterDoneSteps steps;
    switch (choice) {
        case adExit:
            steps.CloseDialog = steps.ExitLater = true;
            break;
        case adOpenFolder:
            steps.ShowOutput = true;
            break;
        case adExitAndOpenFolder:
            steps.CloseDialog = steps.ShowOutput = steps.ExitLater = true;
            break;
        case adRestart:
            steps.Restart = true;
            break;
        case adShutDown:
            steps.PowerOff = true;
            break;
        // adNoAction and values outside the enum leave every step off.
        default:
            break;
    }
    return steps;
}
