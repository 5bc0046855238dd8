// The environment every test program starts with: windows without a display,
// the player without a sound card, and Qt's runtime folder a private one in
// the build (without one Qt makes /tmp/runtime-$USER and leaves it there).
#pragma once

#include <sys/stat.h>

#include <cstdlib>

inline void SetTestEnvironment() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        ::mkdir(MOVARO_TEST_RUNTIME_DIR, 0700);
        ::chmod(MOVARO_TEST_RUNTIME_DIR, 0700);
        setenv("XDG_RUNTIME_DIR", MOVARO_TEST_RUNTIME_DIR, 1);
    }
}
