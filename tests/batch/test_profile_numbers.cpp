// Stored profile numbers over a catalog update: the files of the previous
// catalog (Setup.ini's default and recent profiles, User.ini's sections,
// Queue.json's jobs) designate the same profiles after the start that reads
// them with today's catalog, once, and a start cut short between the files
// maps none of them twice.
#include "batch/job_queue.h"
#include "batch/profile_numbers.h"
#include "profiles/user_profiles.h"
#include "settings/ini_file.h"
#include "settings/profile_keys.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace fs = std::filesystem;

namespace {

QString q(const fs::path& path) { return QString::fromStdString(path.string()); }

// The previous catalog: today's without the profiles later versions added
// (they are appended to the file, each block naming its version).
std::string PreviousCatalogText() {
    std::string text = fixtures::ReadFile(fixtures::BinDir() / "format.dat");
    text = std::regex_replace(text, std::regex("catalog=\"[0-9]+\""), "catalog=\"1\"",
                              std::regex_constants::format_first_only);
    const std::regex later(
        R"(  <Profile [^\n]*\n(?:(?!  </Profile>)[^\n]*\n)*?      <Since>[0-9]+</Since>\n    </Values>\n  </Profile>\n)");
    return std::regex_replace(text, later, "");
}

int IndexOf(const TProfileTable& table, const std::string& name) {
    for (int i = 0; i <= table.LastCatalogIndex(); ++i)
        if (table[i].Name == name) return i;
    ADD_FAILURE() << "no profile " << name;
    return -1;
}

std::string NameOf(const TProfileTable& table, int index) {
    return table.IsValidIndex(index) ? table[index].Name : "(" + std::to_string(index) + ")";
}

class ProfileNumbers : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(previous.LoadCatalogText(PreviousCatalogText()), csLoaded) << previous.ErrorText();
        ASSERT_EQ(today.LoadCatalog(fixtures::BinDir() / "format.dat"), csLoaded) << today.ErrorText();
        ASSERT_EQ(previous.CatalogVersion(), 1);
        ASSERT_GT(today.CatalogVersion(), 1);
        ASSERT_LT(previous.Count(), today.Count());
        // Profiles of categories behind the first ones: their numbers shift.
        defaultName = "PSP Video - H.264";
        recentNames = {"iTunes Audio - AAC", "MP3 - MPEG Layer-3 Audio", "MP4 Video - H.264 (same size as source)",
                       "Nokia N8 Video - H.264"};
        userBases = {"HD MKV Video - H.264 1080p", "Wii Video - Motion JPEG"};
        jobNames = {"WAV - Waveform Audio", "Xbox 360 HD Video - H.264 720p", "Apple TV Video - H.264"};
        writePreviousFiles();
    }

    // The files as the previous program left them: no catalog versions.
    void writePreviousFiles() {
        IniDocument setup;
        setup.writeInteger(profilekeys::ProfilesSection, profilekeys::DefaultKey, IndexOf(previous, defaultName));
        for (size_t i = 0; i < recentNames.size(); ++i)
            setup.writeInteger(profilekeys::ProfilesSection, profilekeys::recentKey(int(i)),
                               IndexOf(previous, recentNames[i]));
        // The fifth recent place: the first user profile.
        setup.writeInteger(profilekeys::ProfilesSection, profilekeys::recentKey(4), previous.LastCatalogIndex() + 1);
        setup.writeString(profilekeys::LastClickSection, profilekeys::RootKey, QStringLiteral("R13"));
        setup.writeInteger(profilekeys::LastClickSection, profilekeys::SubitemKey, 2);
        ASSERT_TRUE(setup.save(q(dir.path() / "Setup.ini")));

        IniDocument user;
        for (int slot = 1; slot <= 2; ++slot) {
            TUserProfileSection section;
            section.Index = IndexOf(previous, userBases[slot - 1]);
            section.Name = "Mine " + std::to_string(slot);
            section.categoryid = pcApplication;
            WriteUserSection(user, slot, section);
        }
        TUserProfileSection onAUserProfile; // based on the first user profile
        onAUserProfile.Index = previous.LastCatalogIndex() + 1;
        onAUserProfile.Name = "Mine 3";
        onAUserProfile.categoryid = pcUserDefined;
        WriteUserSection(user, 3, onAUserProfile);
        ASSERT_TRUE(user.save(q(dir.path() / "User.ini")));

        TJobList jobs;
        int32_t id = 1;
        for (const std::string& name : jobNames) {
            TTree job;
            job.JobId = id++;
            job.ProfileIndex = IndexOf(previous, name);
            job.ProfileName = name;
            jobs.Append(job);
        }
        TTree onUser;
        onUser.JobId = id++;
        onUser.ProfileIndex = previous.LastCatalogIndex() + 2; // the second user profile
        jobs.Append(onUser);
        TTree none;
        none.JobId = id++;
        none.ProfileIndex = -1;
        jobs.Append(none);
        TQueueState state;
        state.JobIdCounter = id;
        std::string error;
        ASSERT_TRUE(WriteQueueFile(q(dir.path() / QueueFileName), SerializeQueue(jobs, state), error)) << error;
    }

    // What each stored number designates in `table`, file by file.
    void expectSameProfiles(const TProfileTable& catalog) {
        IniDocument setup;
        ASSERT_TRUE(setup.load(q(dir.path() / "Setup.ini")));
        EXPECT_EQ(NameOf(catalog, setup.readInteger(profilekeys::ProfilesSection, profilekeys::DefaultKey, -9)),
                  defaultName);
        for (size_t i = 0; i < recentNames.size(); ++i)
            EXPECT_EQ(
                NameOf(catalog, setup.readInteger(profilekeys::ProfilesSection, profilekeys::recentKey(int(i)), -9)),
                recentNames[i]);
        EXPECT_EQ(setup.readInteger(profilekeys::ProfilesSection, profilekeys::recentKey(4), -9),
                  catalog.LastCatalogIndex() + 1)
            << "the first user profile";
        EXPECT_EQ(setup.readString(profilekeys::LastClickSection, profilekeys::RootKey), QStringLiteral("R13"));
        EXPECT_EQ(setup.readInteger(profilekeys::LastClickSection, profilekeys::SubitemKey, -9), 2);

        // The user profiles load as copies of the same catalog profiles.
        TProfileTable table = catalog;
        TUserProfiles users;
        ASSERT_EQ(users.Load(table, q(dir.path() / "User.ini")), 3);
        for (int slot = 0; slot < 2; ++slot) {
            const TFormat& loaded = table[users.SectionProfiles()[slot]];
            const TFormat& base = catalog[IndexOf(catalog, userBases[slot])];
            EXPECT_EQ(loaded.Name, "Mine " + std::to_string(slot + 1));
            EXPECT_EQ(loaded.Icon, base.Icon) << userBases[slot];
            EXPECT_EQ(loaded.SizeList, base.SizeList) << userBases[slot];
            EXPECT_EQ(loaded.VideoEnclist, base.VideoEnclist) << userBases[slot];
        }
        IniDocument user;
        ASSERT_TRUE(user.load(q(dir.path() / "User.ini")));
        EXPECT_EQ(ReadUserSection(user, 3).Index, catalog.LastCatalogIndex() + 1) << "based on the first user profile";

        TJobList jobs;
        const TQueueRestore restored = RestoreQueue(q(dir.path() / QueueFileName), jobs);
        ASSERT_EQ(restored.Kind, TQueueRestore::rkRestored) << restored.Error;
        ASSERT_EQ(jobs.Count(), 5);
        for (size_t i = 0; i < jobNames.size(); ++i)
            EXPECT_EQ(NameOf(catalog, jobs.Job(int(i))->Data.ProfileIndex), jobNames[i]);
        EXPECT_EQ(jobs.Job(3)->Data.ProfileIndex, catalog.LastCatalogIndex() + 2) << "the second user profile";
        EXPECT_EQ(jobs.Job(4)->Data.ProfileIndex, -1);
    }

    fixtures::TempDir dir;
    TProfileTable previous, today;
    std::string defaultName;
    std::vector<std::string> recentNames, userBases, jobNames;
};

TEST_F(ProfileNumbers, TheFilesOfThePreviousCatalogKeepTheirProfilesOnce) {
    expectSameProfiles(previous);
    const TRenumberResult result = RenumberStoredProfiles(today, q(dir.path()));
    EXPECT_TRUE(result.Errors.empty()) << result.Errors.front();
    EXPECT_TRUE(result.Renumbered);
    expectSameProfiles(today);

    // Each file names the version its numbers refer to; the next start maps nothing.
    IniDocument setup;
    ASSERT_TRUE(setup.load(q(dir.path() / "Setup.ini")));
    EXPECT_EQ(setup.readInteger(profilekeys::ProfilesSection, profilekeys::CatalogVersionKey, 0),
              today.CatalogVersion());
    const std::string files[] = {"Setup.ini", "User.ini", QueueFileName};
    std::vector<std::string> before;
    for (const std::string& file : files) before.push_back(fixtures::ReadFile(dir.path() / file));
    EXPECT_FALSE(RenumberStoredProfiles(today, q(dir.path())).Renumbered);
    for (size_t i = 0; i < std::size(files); ++i)
        EXPECT_EQ(fixtures::ReadFile(dir.path() / files[i]), before[i]) << files[i];
}

// A start that ended after User.ini and Queue.json were mapped, before
// Setup.ini was: the next one maps Setup.ini only.
TEST_F(ProfileNumbers, AStartCutShortMapsNoFileTwice) {
    const std::string oldSetup = fixtures::ReadFile(dir.path() / "Setup.ini");
    ASSERT_TRUE(RenumberStoredProfiles(today, q(dir.path())).Renumbered);
    std::ofstream(dir.path() / "Setup.ini", std::ios::binary) << oldSetup;
    ASSERT_TRUE(RenumberStoredProfiles(today, q(dir.path())).Renumbered);
    expectSameProfiles(today);
}

// A new user folder has nothing to map and gets nothing written; files
// that today's program writes name today's version and stay as they are.
TEST_F(ProfileNumbers, TodaysFilesAndAnEmptyFolderStayAsTheyAre) {
    fixtures::TempDir empty;
    EXPECT_FALSE(RenumberStoredProfiles(today, q(empty.path())).Renumbered);
    EXPECT_TRUE(fs::is_empty(empty.path()));

    IniDocument setup;
    setup.writeInteger(profilekeys::ProfilesSection, profilekeys::DefaultKey, 30);
    setup.writeInteger(profilekeys::ProfilesSection, profilekeys::CatalogVersionKey, today.CatalogVersion());
    ASSERT_TRUE(setup.save(q(empty.path() / "Setup.ini")));
    IniDocument user;
    TUserProfileSection section;
    section.Index = 30;
    WriteUserSection(user, 1, section);
    WriteUserCatalogVersion(user, today.CatalogVersion());
    ASSERT_TRUE(user.save(q(empty.path() / "User.ini")));
    const std::string setupText = fixtures::ReadFile(empty.path() / "Setup.ini");
    const std::string userText = fixtures::ReadFile(empty.path() / "User.ini");
    EXPECT_FALSE(RenumberStoredProfiles(today, q(empty.path())).Renumbered);
    EXPECT_EQ(fixtures::ReadFile(empty.path() / "Setup.ini"), setupText);
    EXPECT_EQ(fixtures::ReadFile(empty.path() / "User.ini"), userText);
}

} // namespace
