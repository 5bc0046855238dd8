#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    // Windows run without a display and the player without a sound card.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
