// Settings files survive a kill at any moment: a child process rewrites
// Setup.ini and User.ini in a loop with the program's own writers and is
// killed (SIGKILL) again and again at random moments; after each kill both
// files are whole, read back as the program reads them, and hold exactly one
// of their two versions, never a mix or a piece.
#include "profiles/user_profiles.h"
#include "settings/ini_file.h"
#include "settings/setup_keys.h"
#include "tests/app/settings_writer_versions.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <thread>

namespace fs = std::filesystem;

namespace {

::testing::AssertionResult IsOneOf(const fs::path& file, const std::string& first, const std::string& second) {
    const std::string content = fixtures::ReadFile(file);
    if (content == first || content == second) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << file << " holds " << content.size() << " bytes, neither version ("
                                         << first.size() << " or " << second.size() << " bytes)";
}

// The two versions of each file, made by the same writers in a folder of their own.
struct TVersions {
    std::string setupA, setupB, userX, userY;
};

TVersions MakeVersions(const fs::path& folder, const TProfileTable& table) {
    const QString path = QString::fromStdString(folder.string());
    const AppFolders folders{path, path};
    // Other settings around the one that changes, as a used installation has them.
    IniDocument seed;
    seed.writeString(QStringLiteral("Setup"), QStringLiteral("SnapshotDir"), QStringLiteral("/pictures"));
    seed.writeInteger(QStringLiteral("ProFiles"), QStringLiteral("Default"), 3);
    for (int i = 0; i < 500; ++i)
        seed.writeString(QStringLiteral("History"), QStringLiteral("File%1").arg(i),
                         QStringLiteral("/videos/holiday/day %1/clip.mp4").arg(i));
    EXPECT_TRUE(seed.save(folders.setupIni()));
    TVersions v;
    EXPECT_TRUE(setup::writeOutputDir(folders, settingswriter::FolderA()));
    v.setupA = fixtures::ReadFile(folder / "Setup.ini");
    EXPECT_TRUE(setup::writeOutputDir(folders, settingswriter::FolderB()));
    v.setupB = fixtures::ReadFile(folder / "Setup.ini");
    // Twenty saves by turns fill every section; one more turns the file into the other version.
    TProfileTable scratch = table;
    TUserProfiles profiles;
    int added = -1;
    for (int i = 0; i < UserProfileSlots + 1; ++i) {
        const std::string& name = i % 2 ? settingswriter::ProfileX : settingswriter::ProfileY;
        EXPECT_EQ(profiles.Save(scratch, folders.userIni(), settingswriter::ProfileJob(), name, 14, added), ssSaved);
        (i % 2 ? v.userX : v.userY) = fixtures::ReadFile(folder / "User.ini");
    }
    return v;
}

// Starts the writer with its standard output on a pipe; returns its pid.
pid_t StartWriter(const fs::path& folder, int& output) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return -1;
    const std::string program = SETTINGS_WRITER;
    const std::string folderText = folder.string();
    const std::string catalog = (fixtures::BinDir() / "format.dat").string();
    const pid_t child = fork();
    if (child == 0) {
        ::dup2(pipeEnds[1], 1);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        ::execl(program.c_str(), program.c_str(), folderText.c_str(), catalog.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(pipeEnds[1]);
    output = pipeEnds[0];
    return child;
}

TEST(SettingsKill, FilesHoldTheOldOrTheNewVersionAfterAKillAtAnyMoment) {
    TProfileTable table;
    ASSERT_EQ(table.LoadCatalog(fixtures::BinDir() / "format.dat"), csLoaded);
    fixtures::TempDir dir;
    fs::create_directory(dir / "versions");
    fs::create_directory(dir / "user");
    const TVersions v = MakeVersions(dir / "versions", table);
    ASSERT_NE(v.setupA, v.setupB);
    ASSERT_NE(v.userX, v.userY);
    fs::copy_file(dir / "versions" / "Setup.ini", dir / "user" / "Setup.ini");
    fs::copy_file(dir / "versions" / "User.ini", dir / "user" / "User.ini");
    const QString userFolder = QString::fromStdString((dir / "user").string());
    const AppFolders folders{userFolder, userFolder};

    std::mt19937 random(std::random_device{}());
    const int rounds = 40;
    int pairsWritten = 0;
    for (int round = 0; round < rounds; ++round) {
        int output = -1;
        const pid_t child = StartWriter(dir / "user", output);
        ASSERT_GT(child, 0);
        // A few whole pairs of writes, timed, then a kill at a random moment
        // of the next pair: anywhere from its first read to its last rename.
        const int wanted = std::uniform_int_distribution<int>(2, 4)(random);
        int seen = 0;
        char dot;
        auto first = std::chrono::steady_clock::now();
        while (seen < wanted && ::read(output, &dot, 1) == 1)
            if (++seen == 1) first = std::chrono::steady_clock::now();
        const auto pair = (std::chrono::steady_clock::now() - first) / std::max(1, seen - 1);
        const auto pairMicroseconds = std::chrono::duration_cast<std::chrono::microseconds>(pair).count();
        std::this_thread::sleep_for(std::chrono::microseconds(
            std::uniform_int_distribution<long long>(0, std::max<long long>(1, pairMicroseconds))(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(output);
        ASSERT_EQ(seen, wanted) << "the writer ended by itself (status " << status << ")";
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
        pairsWritten += seen;

        ASSERT_TRUE(IsOneOf(dir / "user" / "Setup.ini", v.setupA, v.setupB)) << "round " << round;
        ASSERT_TRUE(IsOneOf(dir / "user" / "User.ini", v.userX, v.userY)) << "round " << round;
        // Read back as the program reads them.
        const QString folder = setup::readOutputDir(folders);
        EXPECT_TRUE(folder == settingswriter::FolderA() || folder == settingswriter::FolderB());
        EXPECT_EQ(IniFile(folders.setupIni()).readString(QStringLiteral("Setup"), QStringLiteral("SnapshotDir")),
                  QStringLiteral("/pictures"));
        TProfileTable loaded = table;
        TUserProfiles profiles;
        EXPECT_EQ(profiles.Load(loaded, folders.userIni()), UserProfileSlots);
    }
    EXPECT_GE(pairsWritten, 2 * rounds);
}

} // namespace
