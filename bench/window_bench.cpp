// The window at scale: a folder of many small media files added to the real
// main window (offscreen) through Add Folder's own path, against probing the
// same files in-process on every core with the probe the window uses (before
// and after the window's part, the mean of the two); the
// event loop's longest gap while adding, scrolling the list to its end and
// back, selecting all and during a short run of a few jobs; the memory per
// job; and the program's start-up (splash shown, main window built) read from
// its MOVARO_TIMELINE, with an empty saved queue and with the queue of the
// added files.
//
//   window_bench WORK [FILES]     (FILES: 10000 unless given)
//
// The media are made with the ffmpeg tool in WORK/window-scale (a few dozen
// 0.2 s clips, then hard links to them up to FILES: each link is opened and
// read as a file of its own), and that folder is deleted at the end. Prints
// each figure against its goal.
#include "app/main_window.h"
#include "app/queue_session.h"
#include "batch/job_queue.h"
#include "engine/allocator_tuning.h"
#include "engine/ff_load.h"
#include "engine/ff_utils.h"
#include "profiles/job_probe.h"
#include "widgets/desktop_services.h"
#include "widgets/folder_picker.h"
#include "widgets/qt_main_thread.h"
#include "widgets/skin_message.h"
#include "widgets/tray_icon.h"

#include "app/convert_dialog.h"
#include "aux/splash.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

QString q(const fs::path& path) { return QString::fromStdString(path.string()); }

// A few dozen tiny clips of four kinds, then hard links to them up to `count`
// in one folder, named in the order the folder lists them.
std::vector<fs::path> makeMedia(const fs::path& folder, int count) {
    const fs::path variants = folder / "variants";
    const fs::path files = folder / "files";
    fs::create_directories(variants);
    fs::create_directories(files);
    std::vector<fs::path> made;
    const char* const kinds[][2] = {
        {"mp4",
         "-f lavfi -i testsrc=size=64x48:rate=25:duration=0.2 -f lavfi -i sine=frequency=%d:duration=0.2 "
         "-c:v libx264 -preset ultrafast -c:a aac -shortest"},
        {"mkv",
         "-f lavfi -i testsrc=size=64x48:rate=25:duration=0.2 -f lavfi -i sine=frequency=%d:duration=0.2 "
         "-c:v mpeg4 -c:a mp2 -shortest"},
        {"mp3", "-f lavfi -i sine=frequency=%d:duration=0.2 -c:a libmp3lame -b:a 64k"},
        {"avi", "-f lavfi -i testsrc=size=64x48:rate=25:duration=0.2 -c:v mpeg4 -an -metadata title=%d"},
    };
    for (int i = 0; i < 40; ++i) {
        const auto& kind = kinds[i % 4];
        char options[512];
        std::snprintf(options, sizeof options, kind[1], 300 + i * 17);
        const fs::path out = variants / ("v" + std::to_string(i) + "." + kind[0]);
        if (!run("ffmpeg -nostdin -y -hide_banner -loglevel error " + std::string(options) + " " + quote(out.string())))
            std::fprintf(stderr, "could not make %s\n", out.c_str());
        made.push_back(out);
    }
    std::vector<fs::path> links;
    for (int i = 0; i < count; ++i) {
        const fs::path& source = made[i % made.size()];
        char name[32];
        std::snprintf(name, sizeof name, "f%05d", i);
        const fs::path link = files / (name + source.extension().string());
        fs::create_hard_link(source, link);
        links.push_back(link);
    }
    return links;
}

// (a) Probing every file on every core, each thread with its own decoder.
double probeAll(const std::vector<fs::path>& files, int& failed) {
    std::atomic<size_t> next{0};
    std::atomic<int> bad{0};
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < UsableCores(); ++t)
        threads.emplace_back([&] {
            TFFDecoder decoder;
            for (size_t i; (i = next++) < files.size();) {
                TProbedFile probed;
                std::string error;
                if (!ProbeFile(decoder, files[i].string(), probed, error)) ++bad;
            }
        });
    for (std::thread& t : threads) t.join();
    failed = bad;
    return secondsSince(start);
}

// The event loop's longest gap: a precise 1 ms timer notes when it runs.
class TGapMeter {
public:
    TGapMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const auto now = Clock::now();
            const double gap = std::chrono::duration<double>(now - last_).count();
            if (gap > maxGap_) {
                maxGap_ = gap;
                maxAt_ = std::chrono::duration<double>(last_ - begun_).count();
            }
            last_ = now;
        });
    }
    void Begin() {
        maxGap_ = 0;
        maxAt_ = 0;
        begun_ = last_ = Clock::now();
        timer_.start();
    }
    double End() {
        timer_.stop();
        if (secondsSince(last_) > maxGap_) {
            maxGap_ = secondsSince(last_);
            maxAt_ = std::chrono::duration<double>(last_ - begun_).count();
        }
        if (std::getenv("MOVARO_BENCH_GAPS"))
            std::fprintf(stderr, "longest gap %.1f ms, from %.3f s into the phase (clock %.3f)\n", maxGap_ * 1000,
                         maxAt_, std::chrono::duration<double>(begun_.time_since_epoch()).count() + maxAt_);
        return maxGap_;
    }

private:
    QTimer timer_;
    Clock::time_point begun_, last_;
    double maxGap_ = 0;
    double maxAt_ = 0; // seconds into the phase when the longest gap began
};

// Runs the event loop until done() or the time is up.
bool loopUntil(const std::function<bool()>& done, int ms) {
    QDeadlineTimer deadline(ms);
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done() || deadline.hasExpired()) loop.quit();
    });
    poll.start();
    if (!done()) loop.exec();
    return done();
}

void loopFor(int ms) {
    QElapsedTimer timer;
    timer.start();
    loopUntil([&] { return timer.elapsed() >= ms; }, ms + 1000);
}

struct TMemory {
    size_t heap = 0; // bytes in use by malloc
    size_t rss = 0;  // resident bytes
};
TMemory memoryNow() {
    TMemory m;
    m.heap = mallinfo2().uordblks + mallinfo2().hblkhd;
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    m.rss = resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return m;
}

int failures = 0;
void figure(const char* what, double value, const char* unit, double goal, const char* goalText) {
    const bool met = value <= goal;
    failures += met ? 0 : 1;
    std::printf("  %-52s %9.3f %-4s goal %-22s %s\n", what, value, unit, goalText, met ? "met" : "MISSED");
    std::fflush(stdout);
}

// The window's part: adding, scrolling, selecting, a short run.
struct TWindowFigures {
    double addSeconds = 0, addGap = 0, scrollGap = 0, selectGap = 0, runGap = 0;
    double heapPerJob = 0, rssPerJob = 0;
    int listed = 0;
    bool runFinished = false;
};

TWindowFigures windowFigures(const fs::path& binDir, const fs::path& scratch, const fs::path& folder, int count) {
    TWindowFigures f;
    const fs::path user = scratch / "user";
    const fs::path out = scratch / "out";
    fs::create_directories(user);
    fs::create_directories(out);
    ScriptedSkinMessage message;
    RecordingDesktopServices desktop;
    ScriptedFolderPicker picker;
    RecordingTrayIcon tray;
    MainWindowServices services;
    services.folders = AppFolders{q(binDir), q(user)};
    services.message = &message;
    services.desktop = &desktop;
    services.folderPicker = &picker;
    services.tray = &tray;
    TForm1 form(services);
    if (!form.FormCreate()) {
        std::fprintf(stderr, "the main window did not start\n");
        std::exit(1);
    }
    TQueueSession queue(form.Session(), services.folders.userFolder, message);
    form.AttachQueue(queue);
    queue.Restore();
    form.video_name1->setText(q(out));
    form.resize(1000, 700);
    form.show();
    loopFor(300);
    TGapMeter gaps;

    const TMemory before = memoryNow();
    gaps.Begin();
    const auto start = Clock::now();
    form.AddFolder(q(folder));
    loopUntil([&] { return !form.Adding() && form.Tree1Model->rowCount() >= count; }, 600000);
    f.addSeconds = secondsSince(start);
    f.addGap = gaps.End();
    f.listed = form.Tree1Model->rowCount();
    loopFor(700); // the saved queue's write after the last job
    const TMemory after = memoryNow();
    f.heapPerJob = (double(after.heap) - double(before.heap)) / std::max(1, f.listed);
    f.rssPerJob = (double(after.rss) - double(before.rss)) / std::max(1, f.listed);

    // Scrolling: to the end a few pages at a time and back, then by jumps.
    QScrollBar* bar = form.Tree1->verticalScrollBar();
    gaps.Begin();
    for (int direction : {1, -1}) {
        const int step = direction * bar->pageStep() * 5;
        loopUntil(
            [&] {
                bar->setValue(bar->value() + step);
                return direction > 0 ? bar->value() >= bar->maximum() : bar->value() <= bar->minimum();
            },
            60000);
    }
    form.Tree1->scrollToBottom();
    loopFor(50);
    form.Tree1->scrollToTop();
    loopFor(50);
    f.scrollGap = gaps.End();

    // Selecting all (Edit > Select All), then one job again.
    gaps.Begin();
    form.SelectAll1Click();
    loopFor(300);
    form.Tree1->selectionModel()->setCurrentIndex(form.Tree1Model->index(count / 2, 0),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    loopFor(300);
    f.selectGap = gaps.End();

    // A short run: three jobs ticked of the whole list.
    form.UncheckAll1Click();
    for (int i = 0; i < 3; ++i) form.Session().SetChecked(form.Session().Jobs().Job(i * 4), true);
    loopFor(700);
    gaps.Begin();
    emit form.QorButton_RUN->clicked();
    f.runFinished =
        loopUntil([&] { return form.Form_Convert->runButton() == TForm_Convert::RunButton::Finish; }, 120000);
    loopFor(700); // the queue's write after the run
    f.runGap = gaps.End();
    if (f.runFinished) emit form.Form_Convert->Button_SP->clicked();
    loopFor(100);
    queue.Flush();
    form.close();
    return f;
}

// The program's start-up: seconds from the process's start to the splash
// shown and to the main window built, from its MOVARO_TIMELINE.
struct TStartFigures {
    double splash = -1, window = -1;
};
TStartFigures startUp(const fs::path& program, const fs::path& folder) {
    TStartFigures f;
    const fs::path log = folder / "events.log";
    const fs::path line = folder / "timeline.tsv";
    fs::remove(log);
    fs::remove(line);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("SDL_AUDIODRIVER", "dummy");
    env.insert("XDG_RUNTIME_DIR", q(folder / "runtime"));
    env.insert("MOVARO_TEST_INSTANCE_TAG", QStringLiteral("window-bench-%1").arg(getpid()));
    env.insert("MOVARO_TEST_EVENT_LOG", q(log));
    env.insert("MOVARO_TIMELINE", q(line));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(q(program), {});
    if (!process.waitForStarted()) return f;
    QDeadlineTimer deadline(60000);
    auto ready = [&] {
        QFile events(q(log));
        return events.open(QIODevice::ReadOnly) && events.readAll().contains("ready");
    };
    while (!ready() && !deadline.hasExpired() && process.state() == QProcess::Running) process.waitForFinished(50);
    process.terminate();
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
    }
    std::ifstream in(line);
    std::string row;
    std::getline(in, row);
    while (std::getline(in, row)) {
        std::istringstream fields(row);
        std::string thread, name, stage;
        long long startUs = 0, endUs = 0;
        fields >> thread >> name >> stage >> startUs >> endUs;
        if (stage == "start-splash") f.splash = endUs / 1e6;
        if (stage == "start-window") f.window = endUs / 1e6;
    }
    return f;
}

// Median of three starts of a copy of the program in a folder of its own
// (a portable copy: its settings and queue beside it).
TStartFigures medianStart(const fs::path& program, const fs::path& folder) {
    std::vector<TStartFigures> runs;
    for (int i = 0; i < 3; ++i) runs.push_back(startUp(program, folder));
    auto median = [&](double TStartFigures::*field) {
        std::vector<double> v;
        for (const TStartFigures& r : runs) v.push_back(r.*field);
        std::sort(v.begin(), v.end());
        return v[1];
    };
    return {median(&TStartFigures::splash), median(&TStartFigures::window)};
}

} // namespace

int main(int argc, char** argv) {
    TuneAllocatorForMedia(); // as the programs do
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s WORK [FILES]\n", argv[0]);
        return 2;
    }
    const int count = argc > 2 ? std::max(10, std::atoi(argv[2])) : 10000;
    const fs::path binDir = fs::canonical(fs::path(argv[0])).parent_path();
    const fs::path scratch = fs::absolute(argv[1]) / "window-scale";
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("SDL_AUDIODRIVER", "dummy");
    const fs::path runtime = scratch / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    qputenv("XDG_RUNTIME_DIR", runtime.c_str());

    std::printf("Making %d files ...\n", count);
    std::fflush(stdout);
    const std::vector<fs::path> files = makeMedia(scratch, count);

    TFFLoader& loader = FFLoader();
    loader.InstallLog = false;
    if (!loader.LoadLibrarySet(LibSetEncoder)) {
        std::fprintf(stderr, "cannot load FFmpeg: %s\n", loader.LastErrorText().c_str());
        return 1;
    }
    ff::av_log_set_level(AV_LOG_QUIET);
    int failed = 0;
    probeAll(std::vector<fs::path>(files.begin(), files.begin() + std::min<size_t>(files.size(), 500)), failed);
    const double probeBefore = probeAll(files, failed);

    QApplication app(argc, argv);
    KeepCNumericLocale();
    ScopedMainThreadDispatcher dispatcher;
    const TWindowFigures w = windowFigures(binDir, scratch, scratch / "files", count);
    // Once more after the window's part: the load of a shared machine drifts,
    // and (b) is held against the mean of the two.
    const double probeSeconds = (probeBefore + probeAll(files, failed)) / 2;

    // Start-up: a first start, then one with the queue of the added files.
    const fs::path copy = scratch / "program";
    fs::create_directories(copy);
    fs::copy_file(binDir / "movaro-converter", copy / "movaro-converter");
    fs::copy_file(binDir / "format.dat", copy / "format.dat");
    const TStartFigures empty = medianStart(copy / "movaro-converter", copy);
    fs::remove(copy / QueueFileName);
    fs::copy_file(scratch / "user" / QueueFileName, copy / QueueFileName);
    const TStartFigures full = medianStart(copy / "movaro-converter", copy);

    std::printf("%d files (%d could not be probed), %d cores; listed %d\n", count, failed, UsableCores(), w.listed);
    if (w.listed != count) ++failures;
    std::printf("  %-52s %9.3f s  (before the window %.3f s)\n", "(a) probing them in-process on all cores",
                probeSeconds, probeBefore);
    std::printf("  %-52s %9.3f s\n", "(b) Add Folder until all are listed", w.addSeconds);
    figure("(b) / (a)", w.addSeconds / probeSeconds, "", 1.2, "<= 1.2");
    figure("longest event loop gap while adding", w.addGap * 1000, "ms", 50, "<= 50 ms");
    figure("longest gap scrolling to the end and back", w.scrollGap * 1000, "ms", 50, "<= 50 ms");
    figure("longest gap selecting all, then one", w.selectGap * 1000, "ms", 50, "<= 50 ms");
    figure(w.runFinished ? "longest gap during a run of 3 jobs" : "longest gap during a run (NOT FINISHED)",
           w.runGap * 1000, "ms", w.runFinished ? 50 : -1, "<= 50 ms");
    figure("memory per job (malloc's bytes in use)", w.heapPerJob / 1024, "KB", 10, "< 10 KB");
    std::printf("  %-52s %9.3f KB\n", "memory per job (resident set)", w.rssPerJob / 1024);
    // The end of the splash's designed hold: its fade-in (0 to 255, then the
    // tick that starts the hold), then the hold.
    const double hold =
        (255 / TSplashFade::FadeInStep + 2) * TSplashFade::TickMs / 1000.0 + TSplashFade::HoldMs / 1000.0;
    figure("splash shown after start (empty queue)", empty.splash, "s", 0.3, "<= 0.3 s");
    figure("main window built (empty queue)", empty.window, "s", empty.splash + hold, "<= splash + hold");
    char what[80];
    std::snprintf(what, sizeof what, "splash shown after start (queue of %d)", count);
    figure(what, full.splash, "s", 0.3, "<= 0.3 s");
    std::snprintf(what, sizeof what, "main window built (queue of %d)", count);
    figure(what, full.window, "s", full.splash + hold, "<= splash + hold");
    fs::remove_all(scratch);
    return failures == 0 ? 0 : 3;
}
