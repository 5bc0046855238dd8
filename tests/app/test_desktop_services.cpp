#include "desktop_services.h"
#include "fixtures.h"
#include "sdl_load.h"

#include <gtest/gtest.h>

#include <fstream>

// Only the sound of the real services is exercised here (SDL's dummy audio
// driver): everything else would start desktop programs.
TEST(QtDesktopServices, PlaysAWaveFileWithoutWaitingAndRejectsOthers) {
    TSDLLoader loader;
    ASSERT_TRUE(loader.LoadSDL("", TSDLLoader::DefaultName())) << loader.LastError();
    fixtures::TempDir dir;
    {
        QtDesktopServices services;
        const QString wav = QString::fromStdString(fixtures::WavAudio().string());
        EXPECT_TRUE(services.playSound(wav));
        // A second sound replaces the first.
        EXPECT_TRUE(services.playSound(wav));
        EXPECT_FALSE(services.playSound(QString::fromStdString((dir / "missing.wav").string())));
        std::ofstream(dir / "not.wav") << "RIFF but not a wave";
        EXPECT_FALSE(services.playSound(QString::fromStdString((dir / "not.wav").string())));
        EXPECT_TRUE(services.playSound(wav));
    } // stops the sound that is still playing
}

TEST(QtDesktopServices, NoSoundWithoutSDL) {
    QtDesktopServices services;
    if (sdl::SDL_LoadWAV_RW) GTEST_SKIP() << "SDL is bound in this process";
    EXPECT_FALSE(services.playSound(QString::fromStdString(fixtures::WavAudio().string())));
}
