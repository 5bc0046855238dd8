// The profile picker's rules, the user profiles in User.ini and the profile
// settings dialog's rules, without windows: a small catalog text, real INI
// files in a temporary folder.
#include "profiles/job_record.h"
#include "profiles/profile_picker.h"
#include "profiles/profile_settings.h"
#include "profiles/user_profiles.h"
#include "settings/ini_file.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <QFile>

#include <fstream>
#include <random>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

QString q(const fs::path& p) { return QString::fromStdString(p.string()); }

// Binary mode keeps the bytes as they are, so comparing two reads shows a change in line ends too.
// A file that cannot be opened reads as an empty string.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One profile of the test catalog. A width of 0 makes it audio only, since catalogText then writes
// the height as 0 as well.
struct CatalogEntry {
    int category;
    std::string name;
    int width = 640;
    std::string icon = "MP4";
    std::string ext = ".mp4";
};

// A catalog file text with the entries (in file order; the table sorts them by category).
std::string catalogText(const std::vector<CatalogEntry>& entries) {
    std::ostringstream s;
    s << "<Product>\n";
    int id = 1;
    for (const CatalogEntry& e : entries) {
        // Ids follow the file order, not the table order. The V values carry no names, so their
        // order matters: the first is the video bitrate and the second the frame rate in
        // thousandths, 29970 for 29.97 fps.
        s << "<Profile Id=\"" << id++ << "\" Ext=\"" << e.ext << "\" Type=\"t\" Icon=\"" << e.icon << "\" Category=\""
          << e.category << "\">\n"
          << "<Name>" << e.name << "</Name>\n<Lists>\n<Description>d</Description>\n"
          << "<SizeList>320*240,640*480</SizeList>\n<FrameRateList>25 fps,29.97 fps</FrameRateList>\n"
          << "<VideoBitrateList>1000 kbps,1500 kbps</VideoBitrateList>\n<AudioBitrateList>128 kbps,22.05 "
             "kbps</AudioBitrateList>\n"
          << "<SampleRateList>44100 Hz,48000 Hz</SampleRateList>\n<ChannelList>1 Channel Mono,2 Channels Stereo,6 "
             "Channels</ChannelList>\n"
          << "<AudioEnclist>aac,mp3</AudioEnclist>\n<VideoEnclist>x264,mpeg4</VideoEnclist>\n</Lists>\n"
          << "<Width>" << e.width << "</Width>\n<Values>\n<Height>" << (e.width == 0 ? 0 : 480) << "</Height>\n"
          << "<V>1500000</V>\n<V>29970</V>\n<V>44100</V>\n<V>128000</V>\n<V>2</V>\n<V>1</V>\n<V>2</V>\n<V>3</V>\n"
          << "<AudioEncoder>aac</AudioEncoder>\n<VideoEncoder>x264</VideoEncoder>\n<Norm>1</Norm>\n<Formate>4</"
             "Formate>\n"
          << "</Values>\n</Profile>\n";
    }
    s << "</Product>\n";
    return s.str();
}

// Index 0 "MP4" (1), 1 "AVI" (1), 2 "MP3 Audio" (2, audio only), 3 "Editing" (14).
TProfileTable smallCatalog() {
    // The entries are given out of order on purpose. Sorting by category moves "Editing" from
    // first to index 3, while "MP4" and "AVI" share category 1 and keep their file order. Many
    // tests rely on these four indexes, and on 4 being the first free one.
    TProfileTable table;
    // EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a value.
    EXPECT_EQ(table.LoadCatalogText(catalogText(
                  {{14, "Editing"}, {1, "MP4"}, {2, "MP3 Audio", 0, "MP3", ".mp3"}, {1, "AVI", 640, "AVI", ".avi"}})),
              csLoaded);
    return table;
}

// Builds a job by hand, without a probe. It starts with no profile (-1) and the original volume
// (-1), and ApplyProfile then fills in the target values.
TTree videoJob(const TProfileTable& table, int profile) {
    TTree job;
    job.HasVideo = job.HasAudio = true;
    job.SourceWidth = 320;
    job.SourceHeight = 240;
    job.Duration = 10 * 1000000LL;
    job.ProfileIndex = -1;
    job.Volume = -1;
    EXPECT_TRUE(ApplyProfile(job, table, profile));
    return job;
}

// Joins name and caption, as in "C0 MP4", so one comparison covers the order, the index in the
// name and the text.
std::vector<std::string> names(const std::vector<TMenuEntry>& entries) {
    std::vector<std::string> out;
    for (const TMenuEntry& e : entries) out.push_back(e.Name + " " + e.Caption);
    return out;
}

} // namespace

// ---- Recent list and choosing ----

TEST(RecentProfiles, ChosenProfileMovesToTheFrontAndLeavesItsOldPlaceEmpty) {
    // Places move down by one and 9 goes in front. Its old copy, moved from place 2 to 3, is
    // blanked instead of closed up, and the 8 in the last place drops out.
    const TRecentList before{5, 7, 9, -1, 3, -1, -1, -1, -1, 8};
    EXPECT_EQ(PushRecent(before, 9), (TRecentList{9, 5, 7, -1, -1, 3, -1, -1, -1, -1}));

    TPickerState state;
    state.DefaultProfile = 5;
    state.Recent = before;
    // The result tells whether the default changed; the last click is stored either way.
    EXPECT_TRUE(ChooseProfile(state, 9, "R1", 4));
    EXPECT_EQ(state.Recent, (TRecentList{9, 5, 7, -1, -1, 3, -1, -1, -1, -1}));
    EXPECT_EQ(state.DefaultProfile, 9);
    EXPECT_EQ(state.LastRoot, "R1");
    EXPECT_EQ(state.LastSubitem, 4);

    // The default again: the last click moves, the list and the default stay.
    EXPECT_FALSE(ChooseProfile(state, 9, "R0", 0));
    EXPECT_EQ(state.Recent[0], 9);
    EXPECT_EQ(state.Recent[1], 5);
    EXPECT_EQ(state.LastRoot, "R0");

    // A choice from the "Recent" submenu is remembered at its new place, the top.
    EXPECT_TRUE(ChooseProfile(state, 7, "R0", 2));
    // Again a shift by one: 9 and 5 move down, the old 7 leaves -1 at place 3, and 3 goes on to
    // place 6. The click came in as subitem 2 but is stored as 0, where the profile now stands.
    EXPECT_EQ(state.Recent, (TRecentList{7, 9, 5, -1, -1, -1, 3, -1, -1, -1}));
    EXPECT_EQ(state.LastSubitem, 0);
}

TEST(RecentProfiles, NeverHoldsAProfileTwice) {
    // The fixed seed makes a failure repeat at the same step.
    std::mt19937 random(12345);
    TPickerState state;
    std::vector<int> history;
    for (int step = 0; step < 2000; ++step) {
        // Fourteen profiles for ten places, so both repeated choices and profiles dropping off the
        // end occur.
        const int chosen = static_cast<int>(random() % 14);
        // Choosing the current default again returns false and must stay out of the history, which
        // would otherwise run ahead of the list.
        if (ChooseProfile(state, chosen, "R1", 0)) history.push_back(chosen);
        std::set<int> seen;
        for (int i : state.Recent) {
            if (i == -1) continue;
            ASSERT_TRUE(seen.insert(i).second) << "step " << step;
        }
        if (!history.empty()) ASSERT_EQ(state.Recent[0], state.DefaultProfile);
    }
    // The newest choice is first, and every listed profile was chosen within the last ten changes.
    for (int i : state.Recent)
        if (i != -1) EXPECT_NE(std::find(history.end() - RecentProfileCount, history.end(), i), history.end());
}

// ---- Menu entries ----

TEST(ProfileMenuModel, CategoriesRecentAndCategorySubmenus) {
    const std::vector<TMenuEntry> categories = CategoryEntries();
    ASSERT_EQ(categories.size(), 16u);
    EXPECT_EQ(names(categories).front(), "R0 Recent");
    EXPECT_EQ(names(categories)[14], "R14 Application");
    EXPECT_EQ(names(categories).back(), "R15 User Defined");

    const TProfileTable table = smallCatalog();
    // The number after C is the index in the table, not the position in the submenu, so a click
    // leads straight to the profile.
    EXPECT_EQ(names(StartupCategoryEntries(table, 1)), (std::vector<std::string>{"C0 MP4", "C1 AVI"}));
    EXPECT_EQ(names(StartupCategoryEntries(table, 14)), (std::vector<std::string>{"C3 Editing"}));
    EXPECT_TRUE(StartupCategoryEntries(table, 15).empty());
    // Empty places and indexes past the table give no entry.
    EXPECT_EQ(names(RecentEntries(table, {2, -1, 40, 0, -7, -1, -1, -1, -1, 3})),
              (std::vector<std::string>{"H2 MP3 Audio", "H0 MP4", "H3 Editing"}));
    EXPECT_TRUE(RecentEntries(table, EmptyRecentList()).empty());

    // An entry name is one known letter and a number, and it is the link from a clicked entry back
    // to its data.
    char letter = 0;
    int number = 0;
    EXPECT_TRUE(ParseEntryName("U40", letter, number));
    EXPECT_EQ(letter, 'U');
    EXPECT_EQ(number, 40);
    // In turn: nothing at all, no number, an unknown letter, a negative number, text after the
    // number, and a number too large for an int.
    for (const char* bad : {"", "R", "X3", "C-1", "H1a", "C99999999999"})
        EXPECT_FALSE(ParseEntryName(bad, letter, number)) << bad;
    EXPECT_EQ(CategoryOfEntryName("R15"), 15);
    // The number must be a real category, 0 to 15, besides following the letter R.
    EXPECT_EQ(CategoryOfEntryName("R16"), -1);
    EXPECT_EQ(CategoryOfEntryName("C3"), -1);
}

TEST(ProfileMenuModel, EntrySizesWrapAndLooks) {
    // Lengths on both sides of each limit: up to 24 characters the entry is 180 wide, from 25 on
    // it is 266, and wrapping starts at 35.
    const std::string c24(24, 'x'), c25(25, 'x'), c34(34, 'x'), c35(35, 'x');
    struct Case {
        std::string caption;
        int width;
        bool wraps;
    } cases[] = {{"MP4", 180, false}, {c24, 180, false}, {c25, 266, false}, {c34, 266, false}, {c35, 266, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(MeasureEntry(false, c.caption).Width, c.width) << c.caption.size();
        EXPECT_EQ(MeasureEntry(false, c.caption).Height, 45);
        EXPECT_EQ(WrapsCaption(c.caption), c.wraps) << c.caption.size();
    }
    // With true as the first argument the size is fixed, whatever the caption's length.
    EXPECT_EQ(MeasureEntry(true, c35).Width, 130);
    EXPECT_EQ(MeasureEntry(true, c35).Height, 20);
    // Characters, not bytes: 25 two-byte letters are 25 characters.
    std::string accented;
    // These 24 letters take 48 bytes, so a byte count would give the wide entry of 266.
    for (int i = 0; i < 24; ++i) accented += "\xC3\xA9";
    EXPECT_EQ(MeasureEntry(false, accented).Width, 180);
    // Ampersands are dropped, doubled ones too, which leaves two blanks between the names.
    EXPECT_EQ(DrawnCaption("&Tom && Jerry"), "Tom  Jerry");

    // With the first flag true, the second flag alone decides between these two looks. Otherwise
    // the entry's root and subitem are compared with the last click.
    EXPECT_EQ(EntryLook(true, true, "", -1, "R1", 2), elHighlighted);
    EXPECT_EQ(EntryLook(true, false, "", -1, "R1", 2), elNormal);
    EXPECT_EQ(EntryLook(false, false, "R1", 2, "R1", 2), elHighlighted); // the last chosen profile
    EXPECT_EQ(EntryLook(false, true, "R1", 2, "R1", 2), elSelected);
    // Both parts of the last click must match: here the subitem differs, and in the next line the
    // root.
    EXPECT_EQ(EntryLook(false, false, "R1", 3, "R1", 2), elNormal);
    EXPECT_EQ(EntryLook(false, false, "R2", 2, "R1", 2), elNormal);
    // Before a first click the stored subitem is -1, and an entry whose subitem is also -1 must
    // not light up.
    EXPECT_EQ(EntryLook(false, false, "R0", -1, "", -1), elNormal);
}

// ---- User profiles ----

class UserProfilesTest : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so store, table and folder start fresh. Members
    // are initialised in the order they are declared: file needs dir, and userIni needs file.
    TUserProfiles store;
    TProfileTable table = smallCatalog();
    fixtures::TempDir dir;
    fs::path file = dir / "User.ini";
    QString userIni = q(file);

    // Saves and returns the new profile's index in the table, or -1 if Save did not set one.
    int save(const TTree& job, const std::string& name, int category) {
        int index = -1;
        EXPECT_EQ(store.Save(table, userIni, job, name, category, index), ssSaved);
        return index;
    }
    // Reads the file again on each call, so the tests see what was written and not what the store
    // remembers. Slots count from 1, as in the section names.
    TUserProfileSection section(int slot) {
        IniDocument ini;
        EXPECT_TRUE(ini.load(userIni));
        return ReadUserSection(ini, slot);
    }
};

TEST_F(UserProfilesTest, SavingWritesTheNewestFirstAndAppendsToTheTable) {
    EXPECT_EQ(store.Load(table, userIni), 0); // no file, no user profiles
    TTree job = videoJob(table, 1);
    job.Width = 320;
    job.Height = 240;
    job.VideoBitrate = 1000000;
    job.AudioBitrate = 22050;
    job.VideoEncoder = "mpeg4";
    const int index = save(job, "My phone", pcApplication);
    // The catalog fills indexes 0 to 3, so the first saved profile is appended as 4.
    EXPECT_EQ(index, 4);
    ASSERT_EQ(table.Count(), 5);
    const TFormat& saved = table[index];
    // A copy of the profile the job had, with the job's values.
    EXPECT_EQ(saved.Extension, ".avi");
    EXPECT_EQ(saved.Icon, "AVI");
    EXPECT_EQ(saved.SizeList, "320*240,640*480");
    EXPECT_EQ(saved.Name, "My phone");
    EXPECT_EQ(saved.categoryid, 14);
    EXPECT_EQ(saved.Width, 320);
    EXPECT_EQ(saved.Audio_Bitrate, 22050);
    EXPECT_EQ(saved.VideoEncoder, "mpeg4");
    EXPECT_EQ(saved.Formate, 4);

    const TUserProfileSection first = section(1);
    // Index names the profile the job was based on, 1 for "AVI", and not the new entry 4. Loading
    // uses it to find the extension, icon and lists, which the section does not supply.
    EXPECT_EQ(first.Index, 1);
    EXPECT_EQ(first.Name, "My phone");
    EXPECT_EQ(first.categoryid, 14);
    EXPECT_EQ(first.Width, 320);
    EXPECT_EQ(first.Video_Bitrate, 1000000);
    EXPECT_EQ(first.Audio_Bitrate, 22050);
    EXPECT_DOUBLE_EQ(first.Frame_Rate, 29.97);
    EXPECT_EQ(first.Norm, 1);
    // The shift wrote the nineteen empty slots below it.
    for (int slot = 2; slot <= 20; ++slot) EXPECT_EQ(section(slot).Index, -1) << slot;
    EXPECT_EQ(readText(file).find("Save_21"), std::string::npos);
    // The map counts from 0: its first place belongs to Save_1 and holds that profile's table
    // index.
    EXPECT_EQ(store.SectionProfiles()[0], 4);

    // The settings dialog's save files the profile under "User Defined".
    EXPECT_EQ(save(job, "Mine too", pcUserDefined), 5);
    // The new profile took the first section and pushed "My phone" down to the second.
    EXPECT_EQ(section(1).categoryid, 15);
    EXPECT_EQ(section(2).categoryid, 14);
    EXPECT_EQ(table[5].categoryid, 15);
}

TEST_F(UserProfilesTest, TheTwentyFirstSaveDropsTheOldestAndFrameRatesSurviveTheShift) {
    TTree job = videoJob(table, 0);
    ASSERT_DOUBLE_EQ(job.FrameRate, 29.97);
    // One save more than the twenty sections hold. Profile n ends in section 22 - n, so 21 is in
    // the first, 2 in the twentieth, and 1 has no place left.
    for (int n = 1; n <= 21; ++n) {
        job.FrameRate = n == 1 ? 29.97 : 23.976;
        save(job, "Profile " + std::to_string(n), pcApplication);
    }
    EXPECT_EQ(section(1).Name, "Profile 21");
    EXPECT_EQ(section(20).Name, "Profile 2"); // "Profile 1" was the twentieth section and is gone
    const std::string text = readText(file);
    // The line end is part of the search text, since "Profile 1" alone would also match "Profile
    // 10" to "Profile 19".
    EXPECT_EQ(text.find("Profile 1\n"), std::string::npos);
    EXPECT_EQ(text.find("Save_21"), std::string::npos);
    EXPECT_DOUBLE_EQ(section(19).Frame_Rate, 23.976);

    // 29.97 carried through nineteen shifts is still 29.97 in the file.
    TUserProfiles fresh;
    TProfileTable restarted = smallCatalog();
    // The second half starts with no file, so its saves are not mixed with the sections written
    // above.
    std::filesystem::remove(file);
    int index = -1;
    job.FrameRate = 29.97;
    ASSERT_EQ(fresh.Save(restarted, userIni, job, "NTSC", pcApplication, index), ssSaved);
    // "NTSC" starts in Save_1, and 18 more saves move it to Save_19. Each shift reads the rate and
    // writes it again, so a rounding error would build up here.
    for (int n = 0; n < 18; ++n) ASSERT_EQ(fresh.Save(restarted, userIni, job, "other", pcApplication, index), ssSaved);
    EXPECT_EQ(section(19).Name, "NTSC");
    // Exact equality on purpose: EXPECT_DOUBLE_EQ would let a drift in the last digits pass.
    EXPECT_EQ(section(19).Frame_Rate, 29.97);
    EXPECT_NE(readText(file).find("Frame_Rate=29.97\n"), std::string::npos);
    // The section map follows: the oldest kept profile is the first saved one.
    EXPECT_EQ(fresh.SectionProfiles()[18], smallCatalog().Count());
    EXPECT_EQ(fresh.SectionProfiles()[19], -1);
}

TEST_F(UserProfilesTest, AfterARestartTheSectionOrderDecidesTheIndexes) {
    TTree job = videoJob(table, 0);
    const int first = save(job, "A", pcApplication);
    const int second = save(job, "B", pcUserDefined);
    EXPECT_EQ(table[first].Name, "A");
    EXPECT_EQ(table[second].Name, "B");
    // The table grows at its end while the file puts the newest first, so the two orders are
    // opposite until the next start.
    EXPECT_EQ(second, first + 1);
    // In this run the rebuilt submenus find each section's own entry.
    EXPECT_EQ(store.SectionProfiles()[0], second);
    EXPECT_EQ(store.SectionProfiles()[1], first);
    // Entries for user profiles carry U and the table index here, whereas the startup lists below
    // use C for them too.
    EXPECT_EQ(names(SavedCategoryEntries(table, 14, store.SectionProfiles())),
              (std::vector<std::string>{"C3 Editing", "U4 A"}));
    EXPECT_EQ(names(SavedCategoryEntries(table, 15, store.SectionProfiles())), (std::vector<std::string>{"U5 B"}));

    // What Setup.ini keeps for them: their indexes after a restart.
    EXPECT_EQ(store.StoredIndex(table, 1), 1);
    EXPECT_EQ(store.StoredIndex(table, second), first);
    EXPECT_EQ(store.StoredIndex(table, first), second);
    EXPECT_EQ(store.StoredIndex(table, 99), -1);
    TPickerState picked;
    picked.DefaultProfile = first;
    picked.Recent = {first, 2, second, 77, -1, -1, -1, -1, -1, -1};
    // Writing the present indexes would make the default point to "B" after a restart. The result
    // is a separate state and picked keeps its own values. The 77 passes through unchanged,
    // although StoredIndex gives -1 for an index past the table.
    const TPickerState stored = StoredPickerState(picked, table, store);
    EXPECT_EQ(stored.DefaultProfile, second);
    EXPECT_EQ(stored.Recent, (TRecentList{second, 2, first, 77, -1, -1, -1, -1, -1, -1}));

    // Restart: the last saved comes first.
    TProfileTable restarted = smallCatalog();
    TUserProfiles loaded;
    // Loading appends the sections from the first to the last, which is why "B" now comes before
    // "A".
    EXPECT_EQ(loaded.Load(restarted, userIni), 2);
    ASSERT_EQ(restarted.Count(), 6);
    EXPECT_EQ(restarted[4].Name, "B");
    EXPECT_EQ(restarted[4].categoryid, 15);
    EXPECT_EQ(restarted[5].Name, "A");
    EXPECT_EQ(restarted[5].Extension, ".mp4");
    // The boundary stays at the last catalog profile, so user entries can still be told from
    // catalog ones.
    EXPECT_EQ(restarted.LastCatalogIndex(), 3);
    EXPECT_EQ(names(StartupCategoryEntries(restarted, 14)), (std::vector<std::string>{"C3 Editing", "C5 A"}));
    EXPECT_EQ(names(StartupCategoryEntries(restarted, 15)), (std::vector<std::string>{"C4 B"}));
    // Saving in the new run: "A" moves to the third section and keeps its entry.
    int index = -1;
    ASSERT_EQ(loaded.Save(restarted, userIni, videoJob(restarted, 1), "C", pcApplication, index), ssSaved);
    // The sections are now C, B and A, with the table indexes 6, 4 and 5. A saved profile's index
    // holds for the whole run; just its section moves.
    EXPECT_EQ(index, 6);
    EXPECT_EQ(names(SavedCategoryEntries(restarted, 14, loaded.SectionProfiles())),
              (std::vector<std::string>{"C3 Editing", "U6 C", "U5 A"}));
}

TEST_F(UserProfilesTest, AProfileBasedOnAUserProfileLoadsWithoutItsBasesLists) {
    const int mine = save(videoJob(table, 0), "Mine", pcApplication);
    TTree job = videoJob(table, mine);
    job.Width = 320;
    save(job, "Based on mine", pcUserDefined);
    // The base is itself a user profile at index 4, past the catalog's last index of 3.
    EXPECT_EQ(section(1).Index, mine);

    TProfileTable restarted = smallCatalog();
    TUserProfiles loaded;
    ASSERT_EQ(loaded.Load(restarted, userIni), 2);
    // Save_1 is loaded first and itself becomes entry 4, the index it names as its base. No
    // catalog profile is found there, so what the section holds, such as name, width and encoder,
    // is set, while extension, code, icon and lists stay empty.
    const TFormat& based = restarted[4];
    EXPECT_EQ(based.Name, "Based on mine");
    EXPECT_EQ(based.categoryid, 15);
    EXPECT_EQ(based.Width, 320);
    EXPECT_EQ(based.AudioEncoder, "aac");
    EXPECT_TRUE(based.Extension.empty());
    EXPECT_TRUE(based.ProfileCode.empty());
    EXPECT_TRUE(based.Icon.empty());
    EXPECT_TRUE(based.SizeList.empty());
    EXPECT_TRUE(based.AudioBitrateList.empty());
    // It is still listed under its category.
    EXPECT_EQ(names(StartupCategoryEntries(restarted, 15)), (std::vector<std::string>{"C4 Based on mine"}));
}

// "Normalize loudness" is kept with the profile: saved, shifted with the
// others, loaded again and given to a job; a section without the key (a file
// of an earlier version) leaves the loudness as it is.
TEST_F(UserProfilesTest, TheLoudnessTargetTravelsWithTheProfile) {
    TTree job = videoJob(table, 0);
    job.Loudness = LoudnessPhonesAndWeb;
    save(job, "Web", pcApplication);
    job.Loudness = 0;
    save(job, "As it is", pcApplication);
    EXPECT_EQ(section(1).Loudness, 0);
    EXPECT_EQ(section(2).Loudness, -16);
    EXPECT_NE(readText(file).find("Loudness=-16\n"), std::string::npos);

    TUserProfiles loaded;
    TProfileTable restarted = smallCatalog();
    ASSERT_EQ(loaded.Load(restarted, userIni), 2);
    const int web = loaded.SectionProfiles()[1];
    EXPECT_EQ(restarted[web].Name, "Web");
    EXPECT_EQ(restarted[web].Loudness, -16);
    TTree other = videoJob(restarted, 0);
    ASSERT_TRUE(ApplyProfile(other, restarted, web));
    EXPECT_EQ(other.Loudness, -16);
    // A catalog profile has no target: choosing one leaves the sound as it is.
    ASSERT_TRUE(ApplyProfile(other, restarted, 0));
    EXPECT_EQ(other.Loudness, 0);

    std::ofstream(file) << "[Save_1]\nIndex=0\nName=Older\ncategoryid=14\n";
    TProfileTable older = smallCatalog();
    ASSERT_EQ(loaded.Load(older, userIni), 1);
    EXPECT_EQ(older[loaded.SectionProfiles()[0]].Loudness, 0);
}

TEST_F(UserProfilesTest, StaleIndexesAndMissingKeys) {
    // Save_4 is left out altogether, so the sections have gaps as well as bad values.
    std::ofstream(file) << "[Save_1]\nIndex=99999\nName=Past the table\ncategoryid=15\nWidth=640\n"
                           "[Save_2]\nIndex=-7\nName=Negative\ncategoryid=15\n"
                           "[Save_3]\nName=No index\n"
                           "[Save_5]\nIndex=2\nName=Audio\ncategoryid=14\nFrame_Rate=abc\n";
    // Save_1 and Save_5 count. A negative or missing Index marks a section as empty, even when it
    // has a name.
    EXPECT_EQ(store.Load(table, userIni), 2);
    ASSERT_EQ(table.Count(), 6);
    // An index past the table designates no catalog profile: the entry starts empty.
    EXPECT_EQ(table[4].Name, "Past the table");
    EXPECT_TRUE(table[4].Extension.empty());
    EXPECT_EQ(table[4].Height, -1); // a missing key reads as -1
    EXPECT_EQ(table[5].Name, "Audio");
    // Index 2 is a catalog profile, so the extension comes from "MP3 Audio".
    EXPECT_EQ(table[5].Extension, ".mp3");
    // A number that cannot be read is treated like a missing one, and a missing text, as in the
    // next check, gives an empty string.
    EXPECT_EQ(table[5].Frame_Rate, -1.0);
    EXPECT_EQ(table[5].AudioEncoder, "");
    // Places follow the section numbers, gaps included: Save_5 is at place 4 although it was the
    // second profile loaded.
    EXPECT_EQ(store.SectionProfiles(),
              (std::vector<int>{4, -1, -1, -1, 5, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}));

    // A job without a profile (or with a stale one) saves nothing.
    const std::string before = readText(file);
    TTree none = videoJob(table, 0);
    // No profile, the first index past the six entries, and one far beyond.
    for (int stale : {-1, 6, 1000}) {
        none.ProfileIndex = stale;
        // Starts at 0, a valid index, so the -1 expected below must have been set by Save.
        int index = 0;
        EXPECT_EQ(store.Save(table, userIni, none, "x", pcApplication, index), ssNoProfile);
        EXPECT_EQ(index, -1);
    }
    EXPECT_EQ(readText(file), before);
    EXPECT_EQ(table.Count(), 6);
}

TEST_F(UserProfilesTest, TheSaveReplacesTheFileInOneStep) {
    TTree job = videoJob(table, 0);
    save(job, "First", pcApplication);
    // A hard link keeps the old file: a replacement leaves it as it was,
    // writing into the file would change it too.
    const fs::path old = dir / "old.ini";
    // Both names lie in the same folder, since a hard link cannot cross file systems.
    fs::create_hard_link(file, old);
    const std::string before = readText(file);
    save(job, "Second", pcApplication);
    EXPECT_EQ(readText(old), before);
    EXPECT_NE(readText(file), before);
    EXPECT_EQ(section(2).Name, "First");

    // A file that cannot be written (/proc refuses new files even to root):
    // nothing changes, not even the table or the section map.
    const int count = table.Count();
    // A copy, so that a change made by the failing save would show in the comparison.
    const std::vector<int> sections = store.SectionProfiles();
    int index = 0;
    EXPECT_EQ(store.Save(table, QStringLiteral("/proc/movaro-test/User.ini"), job, "Third", pcApplication, index),
              ssWriteFailed);
    EXPECT_EQ(index, -1);
    // Table and map must follow a successful write; otherwise the menus would offer a profile that
    // is gone after a restart.
    EXPECT_EQ(table.Count(), count);
    EXPECT_EQ(store.SectionProfiles(), sections);
}

// ---- The settings dialog's rules ----

// The codec boxes offer only the encoders the bound libraries have; a list
// whose every encoder is missing stays, so the conversion can name it.
TEST(ProfileSettingsRules, CodecBoxesOfferOnlyBoundEncoders) {
    fixtures::LoadFFmpeg();
    struct Case {
        const char* list;
        TCodecKind kind;
        std::vector<std::string> offered;
    } cases[] = {
        {"x264,nosuchvideo,Default", TCodecKind::Video, {"x264", "Default"}},
        {"nosuchvideo", TCodecKind::Video, {"nosuchvideo"}},
        {"", TCodecKind::Video, {"Default"}},
        {"aac,nosuchsound,mp3", TCodecKind::Audio, {"aac", "mp3"}},
    };
    for (const Case& c : cases) EXPECT_EQ(CodecItems(c.list, c.kind), c.offered) << c.list;
    TProfileTable table = smallCatalog();
    table[0].VideoEnclist = "nosuchvideo,x264";
    TTree job = videoJob(table, 0);
    EXPECT_EQ(SettingsBoxesContent(job, table[0], false).Boxes[pbVideoEncoder].Items, std::vector<std::string>{"x264"});
    EXPECT_EQ(ShowJobContent(job, table[0]).Boxes[pbVideoEncoder].Items, std::vector<std::string>{"x264"});
}

TEST(ProfileSettingsRules, DefaultCancelAndBoxes) {
    TProfileTable table = smallCatalog();
    TTree job = videoJob(table, 0);
    job.Aspect = "16:9";
    job.Volume = 200;
    // Taken before the edits below, so it holds the profile's values together with the changed
    // aspect ratio and volume.
    const TJobSettingsCopy copy = CopyJobSettings(job);
    job.Width = 320;
    job.Height = 240;
    job.VideoBitrate = 1000000;
    job.FrameRate = 25;
    job.Channels = 6;
    job.AudioEncoder = "mp3";

    // The last argument chooses between the dialog (true) and the panel (false); in this test they
    // differ in how the channel count is looked up.
    TPanelContent dialog = SettingsBoxesContent(job, table[0], true);
    TPanelContent panel = SettingsBoxesContent(job, table[0], false);
    EXPECT_EQ(dialog.Boxes[pbVideoSize].Text(), "320*240");
    EXPECT_EQ(dialog.Boxes[pbVideoQuality].Text(), "1000 kbps");
    EXPECT_EQ(dialog.Boxes[pbVideoFrameRate].Text(), "25 fps");
    EXPECT_EQ(dialog.Boxes[pbAudioEncoder].Text(), "mp3");
    EXPECT_EQ(dialog.Boxes[pbAspectRatio].Text(), "16:9");
    EXPECT_EQ(dialog.Boxes[pbAudioVolume].Text(), "200");
    // Six channels: the dialog looks for "6", the panel for "6 Channels".
    EXPECT_EQ(dialog.Boxes[pbChannels].Selected, -1);
    EXPECT_EQ(panel.Boxes[pbChannels].Text(), "6 Channels");
    // The offered items are the same, so the missing selection comes from the search text and not
    // from the list.
    EXPECT_EQ(dialog.Boxes[pbChannels].Items, panel.Boxes[pbChannels].Items);

    // Goes back to the profile, not to the copy: aspect ratio and volume become "Auto" and -1, and
    // the size estimate is worked out again.
    ResetJobToProfile(job, table[0]);
    EXPECT_EQ(job.Width, 640);
    EXPECT_EQ(job.VideoBitrate, 1500000);
    EXPECT_DOUBLE_EQ(job.FrameRate, 29.97);
    EXPECT_EQ(job.Channels, 2);
    EXPECT_EQ(job.AudioEncoder, "aac");
    EXPECT_EQ(job.Aspect, "Auto");
    EXPECT_EQ(job.Volume, -1);
    EXPECT_EQ(job.EstimatedSize, "2.04 MB"); // 10 s at (128 + 1500) / 8 kB/s
    dialog = SettingsBoxesContent(job, table[0], true);
    EXPECT_EQ(dialog.Boxes[pbAspectRatio].Text(), "Auto");
    EXPECT_EQ(dialog.Boxes[pbAudioVolume].Text(), "Keep original volume");
    EXPECT_EQ(dialog.Boxes[pbChannels].Text(), "2 Channels Stereo");

    // Cancelling brings back what the job had when the copy was made, including the 16:9 and 200
    // that the reset had cleared.
    RestoreJobSettings(job, copy);
    EXPECT_EQ(job.Aspect, "16:9");
    EXPECT_EQ(job.Volume, 200);
    EXPECT_EQ(job.Width, 640);

    // A profile without codec lists offers "Default"; an audio-only profile no video choices.
    TFormat bare = table[2];
    bare.AudioEnclist.clear();
    job.AudioEncoder.clear();
    panel = SettingsBoxesContent(job, bare, false);
    EXPECT_EQ(panel.Boxes[pbAudioEncoder].Items, std::vector<std::string>{"Default"});
    EXPECT_EQ(panel.Boxes[pbAudioEncoder].Selected, 0);
    // Filling the boxes also writes to the job: its empty encoder name becomes the text shown, so
    // the call is not a pure read.
    EXPECT_EQ(job.AudioEncoder, "Default");
    EXPECT_TRUE(panel.Boxes[pbVideoSize].Items.empty());
    EXPECT_TRUE(panel.Boxes[pbVideoEncoder].Items.empty());

    // "Save as" only for catalog profiles.
    TUserProfiles store;
    fixtures::TempDir dir;
    int mine = -1;
    // The profile saved here lands at index 4, just past the catalog, which gives the check below
    // a user profile to refuse.
    ASSERT_EQ(store.Save(table, q(dir / "User.ini"), job, "Mine", pcUserDefined, mine), ssSaved);
    EXPECT_TRUE(CanSaveFromSettingsDialog(table, job));
    job.ProfileIndex = mine;
    EXPECT_FALSE(CanSaveFromSettingsDialog(table, job));
    job.ProfileIndex = -1;
    EXPECT_FALSE(CanSaveFromSettingsDialog(table, job));
}

// A job that keeps the source's picture size shows as the list's "Keep
// Original" where its profile keeps the source's size (as the panel shows
// such a profile) or no item has that size; a size of its own that is not
// listed shows nothing.
TEST(ProfileSettingsRules, AKeptSourceSizeShowsAsKeepOriginal) {
    const TProfileTable table = smallCatalog();
    TFormat profile = table[0];
    profile.SizeList = "\"Keep Original\",320*240,640*360";
    const struct {
        int32_t profileWidth, sourceWidth, sourceHeight, width, height;
        const char* shown;
    } cases[] = {
        {-1, 320, 240, -1, -1, "Keep Original"}, {-1, 320, 240, 320, 240, "Keep Original"},
        {-1, 320, 240, 640, 360, "640*360"},     {640, 400, 300, 400, 300, "Keep Original"},
        {640, 320, 240, 320, 240, "320*240"},    {640, 320, 240, 640, 360, "640*360"},
        {640, 320, 240, 400, 300, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.profileWidth) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
        profile.Width = c.profileWidth;
        TTree job = videoJob(table, 0);
        job.SourceWidth = c.sourceWidth;
        job.SourceHeight = c.sourceHeight;
        job.Width = c.width;
        job.Height = c.height;
        for (bool dialogNames : {true, false})
            EXPECT_EQ(SettingsBoxesContent(job, profile, dialogNames).Boxes[pbVideoSize].Text(), c.shown);
    }
}
