#include "engine/sdl_load.h"
#include "tests/common/fixtures.h"
#include "widgets/desktop_services.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <filesystem>
#include <fstream>

// Only the sound and the program start of the real services are exercised
// here (SDL's dummy audio driver, a script made by the test): everything else
// would start desktop programs.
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

// The updater is started by its absolute path, with no arguments, in its own
// folder; a bare name (a PATH search) or a file that is not a program is not.
TEST(QtDesktopServices, StartsAProgramOnlyByItsAbsolutePath) {
    namespace fs = std::filesystem;
    fixtures::TempDir dir;
    const fs::path program = dir / "Upgrade";
    const fs::path marker = dir / "ran.txt";
    std::ofstream(program) << "#!/bin/sh\necho \"$# $(pwd)\" > ran.txt\n";
    fs::permissions(program, fs::perms::owner_all);
    std::ofstream(dir / "plain") << "not a program";

    QtDesktopServices services;
    EXPECT_FALSE(services.startProgram("Upgrade"));
    EXPECT_FALSE(services.startProgram("sh"));
    EXPECT_FALSE(services.startProgram(QString::fromStdString((dir / "plain").string())));
    EXPECT_FALSE(services.startProgram(QString::fromStdString((dir / "missing").string())));
    ASSERT_TRUE(services.startProgram(QString::fromStdString(program.string())));
    // The script runs detached: wait for its line (generously).
    const QDeadlineTimer deadline(60000);
    std::string line;
    while (line.empty() && !deadline.hasExpired()) {
        std::ifstream in(marker);
        std::getline(in, line);
        if (line.empty()) QThread::msleep(20);
    }
    EXPECT_EQ(line, "0 " + fs::canonical(dir.path()).string());
}
