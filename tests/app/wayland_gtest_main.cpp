// GoogleTest main for the window under a Wayland compositor: a headless
// weston of its own (a private runtime folder, removed at the end) and a
// QApplication on Qt's wayland platform for the whole run. Where weston or
// Qt's wayland platform is missing, or weston does not come up, every test
// is skipped with the reason.
#include "tests/app/wayland_session.h"
#include "tests/common/test_environment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string skipReason;

class Compositor {
public:
    // Starts weston on a socket in a fresh runtime folder; empty on success,
    // else why not.
    std::string start() {
        char pattern[] = "/tmp/movaro-wayland-XXXXXX";
        if (!mkdtemp(pattern)) return "cannot make a runtime folder";
        runtime_ = pattern; // mkdtemp makes it 0700, as a runtime folder must be
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        const std::string log = (runtime_ / "weston.log").string();
        const std::string socket = "--socket=movaro-test";
        const std::string logArg = "--log=" + log;
        const char* argv[] = {
            "weston", "--backend=headless-backend.so", socket.c_str(), "--idle-time=0", logArg.c_str(), nullptr};
        if (posix_spawnp(&pid_, "weston", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
            pid_ = -1;
            return "weston is not installed";
        }
        // The socket appears once weston listens (a busy machine may take seconds).
        for (int i = 0; i < 300; ++i) {
            if (fs::exists(runtime_ / "movaro-test")) {
                setenv("WAYLAND_DISPLAY", "movaro-test", 1);
                return {};
            }
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return "weston ended at start (see its log)";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return "weston did not open its socket within 15 s";
    }
    ~Compositor() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        std::error_code ignored;
        if (!runtime_.empty()) fs::remove_all(runtime_, ignored);
    }

private:
    pid_t pid_ = -1;
    fs::path runtime_;
};

} // namespace

namespace wayland {
const std::string& SkipReason() { return skipReason; }
} // namespace wayland

int main(int argc, char** argv) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // Listing the tests (as the build does) needs no compositor.
    bool listing = false;
    for (int i = 1; i < argc; ++i) listing = listing || std::string(argv[i]) == "--gtest_list_tests";
    Compositor compositor;
    skipReason = listing ? "the tests are only listed" : compositor.start();
    // Qt takes the first platform of the list it can start.
    setenv("QT_QPA_PLATFORM", skipReason.empty() ? "wayland;offscreen" : "offscreen", 1);
    if (!skipReason.empty()) SetTestEnvironment(); // Qt's runtime folder without the compositor's
    QApplication app(argc, argv);
    if (skipReason.empty() && QGuiApplication::platformName() != QLatin1String("wayland"))
        skipReason = "Qt's wayland platform is not installed (qt6-wayland)";
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
