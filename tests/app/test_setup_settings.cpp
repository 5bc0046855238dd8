// The Preferences settings over a real Setup.ini in a temporary folder:
// defaults of a fresh installation, values written at once and read back by
// the next start, the start day count of the update schedule, the snapshot
// counter and the user folders.
#include "batch/run_display.h"
#include "settings/ini_file.h"
#include "settings/setup_keys.h"
#include "settings/setup_settings.h"
#include "tests/app/qt_print.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

// Test paths are std::filesystem paths while the settings API takes QString. fromStdString reads
// the bytes as UTF-8.
QString q(const fs::path& path) { return QString::fromStdString(path.string()); }

// GoogleTest builds a new fixture object for each test, so a Setup.ini written by one test is not
// seen by the next.
class SetupSettingsTest : public ::testing::Test {
protected:
    // Runs after the members are built, so folders and ini already hold their paths. It creates
    // the two folders but no Setup.ini, which the fresh installation test relies on.
    void SetUp() override {
        fs::create_directories(dir / "exe");
        fs::create_directories(dir / "user");
    }
    // Must stay the first member: folders is initialised from it and ini from folders, in order of
    // declaration.
    fixtures::TempDir dir;
    AppFolders folders{q(dir / "exe"), q(dir / "user")};
    // A second handle on the file that SetupSettings writes. It lets the tests check the raw
    // stored text, not only what the getters return.
    IniFile ini{folders.setupIni()};
};

} // namespace

TEST_F(SetupSettingsTest, AFreshInstallationStartsWithTheDefaults) {
    SetupSettings settings(folders);
    EXPECT_EQ(setup::readOutputDir(folders), q(dir / "user" / "Output"));
    EXPECT_EQ(setup::readDefaultProfile(folders), 0);
    EXPECT_EQ(settings.threadMode(), tmNormal);
    EXPECT_EQ(settings.snapshotFolder(), q(dir / "user" / "Snapshot"));
    EXPECT_EQ(settings.snapshotFormat(), sfJPEG);
    EXPECT_EQ(settings.snapshotCount(), 0);
    EXPECT_EQ(settings.soundFile(), q(dir / "exe" / "Complete.wav"));
    EXPECT_TRUE(settings.sound());
    EXPECT_TRUE(settings.clipAccuracy());
    EXPECT_TRUE(settings.updateCheck());
    EXPECT_EQ(settings.updateInterval(), uiEveryWeek);
    EXPECT_EQ(settings.afterDone(), adNoAction);
    EXPECT_EQ(settings.startDate(), "2010-02-02");
    EXPECT_EQ(settings.startDayCount(), 0);
    EXPECT_EQ(settings.updateListAddress(), "");
    EXPECT_EQ(settings.preferences(), SetupSettings::defaults(folders));
    // Picker keys: ten empty recent places, no last click.
    for (int place = 1; place <= setup::RecentCount; ++place)
        EXPECT_EQ(ini.readInteger(setup::ProfilesSection, setup::recentKey(place), setup::EmptyRecent), -1);
    // With no file the fallback passed in comes back, so this pins the value of NoSubitem itself.
    EXPECT_EQ(ini.readInteger(setup::LastClickSection, setup::SubitemKey, setup::NoSubitem), -1);
    // Stays last, so that it covers the reads above as well as the constructor.
    EXPECT_FALSE(fs::exists(dir / "user" / "Setup.ini")) << "reading writes nothing";
}

TEST_F(SetupSettingsTest, EachChangeIsWrittenAtOnceAndReadByTheNextStart) {
    {
        // The inner scope destroys this object before the next one is built, so the values checked
        // below can only have come through the file.
        SetupSettings settings(folders);
        EXPECT_TRUE(settings.setThreadMode(tmIdle));
        EXPECT_EQ(ini.readString("Setup", "ThreadMode"), "0");
        EXPECT_TRUE(settings.setSnapshotFolder("/media/shots"));
        EXPECT_TRUE(settings.setSnapshotFormat(sfPNG));
        EXPECT_TRUE(settings.setSnapshotCount(41));
        EXPECT_TRUE(settings.setSoundFile("/media/ding.wav"));
        EXPECT_TRUE(settings.setSound(false));
        EXPECT_EQ(ini.readString("Setup", "Sound"), "0");
        EXPECT_TRUE(settings.setClipAccuracy(false));
        EXPECT_TRUE(settings.setUpdateCheck(false));
        EXPECT_TRUE(settings.setUpdateInterval(uiEveryMonth));
        // Differs from the adNoAction expected below, otherwise the test could not tell a
        // forgotten choice from a stored one.
        settings.setAfterDone(adShutDown);
    }
    SetupSettings next(folders);
    TPreferenceValues expected{adNoAction, tmIdle, "/media/shots", sfPNG,       "/media/ding.wav",
                               false,      false,  false,          uiEveryMonth};
    EXPECT_EQ(next.preferences(), expected) << "the after-done choice is not stored";
    EXPECT_EQ(next.snapshotCount(), 41);
    // Enumerations are stored as their numbers: sfPNG as 5, uiEveryMonth as 2. Renumbering them
    // would change the meaning of files already written.
    EXPECT_EQ(ini.readString("Setup", "Snapshot_format"), "5");
    EXPECT_EQ(ini.readString("Setup", "ClipMode"), "0");
    EXPECT_EQ(ini.readString("Setup", "Autoupdate"), "2");
}

TEST_F(SetupSettingsTest, ValuesThatAreNoNumberOrOutOfTheirListReadAsDefaults) {
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before SetupSettings reads it.
    std::ofstream(dir / "user" / "Setup.ini") << "[Setup]\nThreadMode=fast\nSnapshot_format=9\nAutoupdate=-1\n"
                                                 "Snapshot_count=x\nSound=2\nClipMode=0\nUpdate= 0 \n"
                                                 "UpdateList= https://updates.example/up.txt \n";
    SetupSettings settings(folders);
    EXPECT_EQ(settings.threadMode(), tmNormal);
    EXPECT_EQ(settings.snapshotFormat(), sfJPEG);
    EXPECT_EQ(settings.updateInterval(), uiEveryWeek);
    EXPECT_EQ(settings.snapshotCount(), 0);
    EXPECT_TRUE(settings.sound()) << "any integer but 0 is true";
    // ClipMode and Update default to true, so false here proves the file was read. Update also has
    // blanks around its 0, which must not turn it into a non-number.
    EXPECT_FALSE(settings.clipAccuracy());
    EXPECT_FALSE(settings.updateCheck());
    EXPECT_EQ(settings.updateListAddress(), "https://updates.example/up.txt");
}

// Seven distinct days with "Every Week" run the check once, on the seventh,
// and set the count back; starts on the same day count once.
TEST_F(SetupSettingsTest, TheScheduleCountsDistinctStartDays) {
    const QDate first(2024, 3, 1);
    std::vector<int> dueOn;
    int start = 0;
    for (int day = 0; day < 7; ++day) {
        for (int again = 0; again < 3; ++again) { // three starts a day, each a new program run
            // A new object for each start forces the day and the count to be carried over by the
            // file.
            SetupSettings settings(folders);
            // The days lie two apart, so the schedule must count days with a start, not days
            // elapsed; elapsed days would bring the check too early.
            if (settings.countStartDay(first.addDays(day * 2))) dueOn.push_back(start);
            ++start;
        }
    }
    // Starts are numbered from 0: six earlier days of three starts make 18.
    EXPECT_EQ(dueOn, std::vector<int>{18}) << "the first start of the seventh day";
    // The two further starts on the seventh day must leave the count at 0.
    EXPECT_EQ(ini.readString("Setup", "Date_count"), "0");
    EXPECT_EQ(ini.readString("Setup", "Date"), first.addDays(12).toString("yyyy-MM-dd"));

    // The period follows the interval: every day is due each new day, a
    // month after 30 days; a reset after a download starts again.
    struct Case {
        int interval;
        int days;
        int dues;
    } cases[] = {{uiEveryDay, 3, 3}, {uiEveryMonth, 29, 0}, {uiEveryMonth, 30, 1}, {uiEveryWeek, 13, 1}};
    // The cases share one Setup.ini, so each sets its own interval and resets the count first.
    for (const Case& c : cases) {
        SetupSettings settings(folders);
        settings.setUpdateInterval(c.interval);
        settings.resetStartDays(QDate(2025, 1, 1));
        int dues = 0;
        // The reset date itself is day 0, so counting begins on the day after. Each true adds 1:
        // 13 days with the weekly interval are due on day 7, and the remaining 6 fall short of a
        // second.
        for (int day = 1; day <= c.days; ++day) dues += settings.countStartDay(QDate(2025, 1, 1).addDays(day));
        EXPECT_EQ(dues, c.dues) << "interval " << c.interval << ", " << c.days << " days";
    }
}

TEST_F(SetupSettingsTest, SnapshotsCountUpFromTheStoredCounter) {
    SetupSettings settings(folders);
    settings.setSnapshotCount(7);
    std::vector<int> seen;
    // Connected after the counter is set to 7, so that change is not recorded and seen holds just
    // 8 and 9.
    QObject::connect(&settings, &SetupSettings::snapshotCountChanged, [&](int count) { seen.push_back(count); });
    // Returns the number to use for this snapshot and stores the following one, so 7 comes back
    // while 8 is announced.
    EXPECT_EQ(settings.countSnapshot(), 7);
    EXPECT_EQ(settings.countSnapshot(), 8);
    EXPECT_EQ(settings.snapshotCount(), 9);
    EXPECT_EQ(ini.readInteger("Setup", "Snapshot_count", -1), 9);
    EXPECT_EQ(seen, (std::vector<int>{8, 9}));
}

TEST_F(SetupSettingsTest, UserFoldersAreMadeWhenMissing) {
    fs::create_directories(dir / "user" / "Output");
    // A file in an existing folder shows that the call neither empties nor recreates what is
    // there.
    std::ofstream(dir / "user" / "Output" / "keep.mp4") << "x";
    EXPECT_TRUE(ensureUserFolders(folders));
    for (const char* name : {"Output", "Snapshot", "Merge"}) EXPECT_TRUE(fs::is_directory(dir / "user" / name)) << name;
    EXPECT_TRUE(fs::exists(dir / "user" / "Output" / "keep.mp4"));
    // The kernel refuses new folders under /proc even to root, so this failure does not depend on
    // who runs the tests.
    EXPECT_FALSE(ensureUserFolders(AppFolders{"/proc", "/proc/movaro-test"}));
}

TEST_F(SetupSettingsTest, AnUnwritableSettingsFileKeepsTheValueAndSaysSo) {
    SetupSettings settings(AppFolders{q(dir / "exe"), "/proc/movaro-test"});
    EXPECT_FALSE(settings.setThreadMode(tmHighest));
    // tmHighest is not the default, so reading it back shows the object kept the change although
    // the write failed.
    EXPECT_EQ(settings.threadMode(), tmHighest);
}
