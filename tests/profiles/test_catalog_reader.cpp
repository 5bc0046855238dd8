/*
 * Checks how TProfileTable turns catalog text into profile entries and how it reports text it
 * cannot read. Entry and Catalog build a text line by line from chosen values; the fixture writes
 * it to a file and loads it, and the test compares the table with what was put in. The position of
 * a line matters more than its tag, so a change to the builder's layout also moves the line
 * numbers that the error tests count on. The last tests cover the boundary between catalog entries
 * and user profiles, which share one table.
 */
#include "profiles/profile_catalog.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// One entry of a catalog text; optional parts are written only when set.
struct Entry {
    // The defaults form a valid entry, so a test changes just the values it is about. Numbers are
    // held as strings so that malformed ones such as "640px" can be written too.
    std::string id = "1", ext = ".mp4", code = "mp4", icon = "MP4", category = "1";
    std::string name = "MP4 Video";
    std::string sizes = "320*240,640*480";
    std::string audioEnclist, videoEnclist; // written when not empty
    // Separate flags are needed because an empty string above means no line at all, while a flag
    // writes the self-closed tag. With both set, the entry gets two lines for the same list.
    bool emptyAudioEnclist = false, emptyVideoEnclist = false;
    std::string width = "640", height = "480", videoBitrate = "1500000", frameRate = "25000";
    std::string sampleRate = "44100", audioBitrate = "128000", channels = "2";
    std::string audioEncoder, videoEncoder, norm, formate; // written when not empty
    bool emptyAudioEncoder = false, emptyVideoEncoder = false;

    // Without optional parts this gives 24 lines: ten up to the channel list, the closing Lists
    // tag, the width, the opening Values tag, six V lines, three fixed numbers and two closing
    // tags. The early-end and bad-value tests depend on that count.
    std::string Text() const {
        std::ostringstream s;
        s << "  <Profile Id=\"" << id << "\" Ext=\"" << ext << "\" Type=\"" << code << "\" Icon=\"" << icon
          << "\" Category=\"" << category << "\">\n";
        s << "    <Name>" << name << "</Name>\n";
        s << "    <Lists>\n";
        s << "      <Description>A test profile</Description>\n";
        s << "      <SizeList>" << sizes << "</SizeList>\n";
        s << "      <FrameRateList>25 fps,29.97 fps</FrameRateList>\n";
        s << "      <VideoBitrateList>1500 kbps</VideoBitrateList>\n";
        s << "      <AudioBitrateList>128 kbps</AudioBitrateList>\n";
        s << "      <SampleRateList>44100 Hz</SampleRateList>\n";
        s << "      <ChannelList>2 Channels Stereo</ChannelList>\n";
        if (!audioEnclist.empty()) s << "      <AudioEnclist>" << audioEnclist << "</AudioEnclist>\n";
        if (emptyAudioEnclist) s << "      <AudioEnclist/>\n";
        if (!videoEnclist.empty()) s << "      <VideoEnclist>" << videoEnclist << "</VideoEnclist>\n";
        if (emptyVideoEnclist) s << "      <VideoEnclist/>\n";
        s << "    </Lists>\n";
        s << "    <Width>" << width << "</Width>\n";
        s << "    <Values>\n";
        // All six values carry the same tag, so the reader can tell them apart only by their
        // order: height, video bitrate, frame rate, sample rate, audio bitrate, channels.
        // Reordering this list breaks the field checks.
        for (const std::string* v : {&height, &videoBitrate, &frameRate, &sampleRate, &audioBitrate, &channels})
            s << "      <V>" << *v << "</V>\n";
        // Three different numbers, so that two swapped fields would be noticed.
        s << "      <Interpolation>1</Interpolation>\n      <ResizeStyle>2</ResizeStyle>\n      <Zoom>3</Zoom>\n";
        if (!audioEncoder.empty()) s << "      <AudioEncoder>" << audioEncoder << "</AudioEncoder>\n";
        if (emptyAudioEncoder) s << "      <AudioEncoder/>\n";
        if (!videoEncoder.empty()) s << "      <VideoEncoder>" << videoEncoder << "</VideoEncoder>\n";
        if (emptyVideoEncoder) s << "      <VideoEncoder/>\n";
        if (!norm.empty()) s << "      <Norm>" << norm << "</Norm>\n";
        if (!formate.empty()) s << "      <Formate>" << formate << "</Formate>\n";
        s << "    </Values>\n";
        s << "  </Profile>\n";
        return s.str();
    }
};

// The XML line fills the first line, whose content the reader does not look at, and no opening
// Product tag is needed. Two default entries make 1 + 2 * 24 + 1 = 50 lines.
std::string Catalog(const std::vector<Entry>& entries) {
    std::string text = "<?xml version=\"1.0\"?>\n";
    for (const Entry& e : entries) text += e.Text();
    return text + "</Product>\n";
}

// Writes the text as format.dat into a fresh folder and loads it from there.
class CatalogReader : public ::testing::Test {
protected:
    TCatalogStatus Load(const std::string& text) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before LoadCatalog opens it. Binary mode keeps the line endings exactly as the
        // test wrote them, and a second call replaces the earlier file.
        std::ofstream(dir / "format.dat", std::ios::binary) << text;
        return table.LoadCatalog(dir / "format.dat");
    }
    // GoogleTest builds a new fixture for each test, so the folder starts without a format.dat;
    // MissingOrUnreadableFile relies on that.
    fixtures::TempDir dir;
    TProfileTable table;
};

// The values set here all differ from the defaults of Entry, so a field that is skipped or read
// from the wrong line shows up as a mismatch.
TEST_F(CatalogReader, ReadsEveryFieldOfAnEntry) {
    Entry e;
    e.id = "7";
    e.ext = ".avi";
    e.code = "mpg2";
    e.icon = "AVI";
    e.category = "3";
    e.name = "AVI - Audio-Video Interleaved";
    // The quotes have to survive: quoted values are picked apart in the entry's header line, not
    // in its list lines.
    e.sizes = "\"Keep Original\",720*576";
    e.audioEnclist = "mp3,ac3";
    e.videoEnclist = "xvid,divx";
    e.width = "-1";
    e.height = "-1";
    e.videoBitrate = "2000000";
    e.frameRate = "29970";
    e.sampleRate = "48000";
    e.audioBitrate = "22050";
    e.channels = "6";
    e.audioEncoder = "mp3";
    e.videoEncoder = "xvid";
    e.norm = "2";
    e.formate = "4";
    // This must stop the test on failure, because a failed load empties the table and table[0]
    // would then throw std::out_of_range.
    ASSERT_EQ(Load(Catalog({e})), csLoaded) << table.ErrorText();
    ASSERT_EQ(table.Count(), 1);
    EXPECT_EQ(table.LastCatalogIndex(), 0);
    const TFormat& f = table[0];
    EXPECT_EQ(f.Id, 7);
    EXPECT_EQ(f.Extension, ".avi");
    EXPECT_EQ(f.ProfileCode, "mpg2");
    EXPECT_EQ(f.Icon, "AVI");
    EXPECT_EQ(f.categoryid, 3);
    EXPECT_EQ(f.Name, "AVI - Audio-Video Interleaved");
    EXPECT_EQ(f.Description, "A test profile");
    EXPECT_EQ(f.SizeList, "\"Keep Original\",720*576");
    EXPECT_EQ(f.FrameRateList, "25 fps,29.97 fps");
    EXPECT_EQ(f.VideoBitrateList, "1500 kbps");
    EXPECT_EQ(f.AudioBitrateList, "128 kbps");
    EXPECT_EQ(f.SampleRateList, "44100 Hz");
    EXPECT_EQ(f.ChannelList, "2 Channels Stereo");
    EXPECT_EQ(f.AudioEnclist, "mp3,ac3");
    EXPECT_EQ(f.VideoEnclist, "xvid,divx");
    EXPECT_EQ(f.Width, -1);
    EXPECT_EQ(f.Height, -1);
    EXPECT_EQ(f.Video_Bitrate, 2000000);
    EXPECT_DOUBLE_EQ(f.Frame_Rate, 29.97);
    EXPECT_EQ(f.Sample_Rate, 48000);
    EXPECT_EQ(f.Audio_Bitrate, 22050);
    EXPECT_EQ(f.Channels, 6);
    EXPECT_EQ(f.Interpolation, 1);
    EXPECT_EQ(f.ResizeStyle, 2);
    EXPECT_EQ(f.Zoom, 3);
    EXPECT_EQ(f.AudioEncoder, "mp3");
    EXPECT_EQ(f.VideoEncoder, "xvid");
    EXPECT_EQ(f.Norm, 2);
    EXPECT_EQ(f.Formate, 4);
}

TEST_F(CatalogReader, SecondLineProductEndGivesAnEmptyCatalog) {
    // The first line is passed over unread, and the closing tag is already accepted where the
    // first entry could begin.
    ASSERT_EQ(Load("first line\n</Product>\n"), csLoaded);
    EXPECT_TRUE(table.Empty());
    // The last catalog index is the number of entries minus one, so no entries gives -1 rather
    // than 0.
    EXPECT_EQ(table.LastCatalogIndex(), -1);
    // The stored default then designates nothing.
    EXPECT_EQ(DefaultProfileIndex(table, 0), -1);
}

// An optional line may be missing, filled, self-closed, or filled and then self-closed. Four
// entries in one catalog also show that a miscount in one of them does not spill into the next.
TEST_F(CatalogReader, OptionalLinesInEveryCombination) {
    // No list lines at all: the reader goes straight to the ignored line.
    Entry none;
    none.name = "none";
    // A list line followed by its empty form: the first is used, the second skipped.
    Entry both;
    both.name = "both";
    both.audioEnclist = "aac,mp3";
    both.emptyAudioEnclist = true;
    both.videoEnclist = "x264";
    both.emptyVideoEnclist = true;
    both.audioEncoder = "aac";
    both.emptyAudioEncoder = true;
    both.videoEncoder = "x264";
    both.emptyVideoEncoder = true;
    // Only the empty forms.
    Entry empty;
    empty.name = "empty";
    empty.emptyAudioEnclist = true;
    empty.emptyVideoEnclist = true;
    empty.emptyAudioEncoder = true;
    empty.emptyVideoEncoder = true;
    // Only the video list and only the norm.
    Entry videoOnly;
    videoOnly.name = "video only";
    videoOnly.videoEnclist = "mpeg4";
    videoOnly.norm = "1";
    ASSERT_EQ(Load(Catalog({none, both, empty, videoOnly})), csLoaded) << table.ErrorText();
    ASSERT_EQ(table.Count(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(table[i].Name);
        // If the reader skipped one line too many or too few among the optional ones, Height would
        // take its value from a neighbouring line or fail on a tag.
        EXPECT_EQ(table[i].Height, 480); // the fixed part after the lists is in step
        EXPECT_EQ(table[i].Zoom, 3);
    }
    EXPECT_EQ(table[0].AudioEnclist, "");
    EXPECT_EQ(table[0].VideoEnclist, "");
    EXPECT_EQ(table[1].AudioEnclist, "aac,mp3");
    EXPECT_EQ(table[1].VideoEnclist, "x264");
    EXPECT_EQ(table[1].AudioEncoder, "aac");
    EXPECT_EQ(table[1].VideoEncoder, "x264");
    EXPECT_EQ(table[2].AudioEnclist, "");
    EXPECT_EQ(table[2].VideoEncoder, "");
    EXPECT_EQ(table[3].VideoEnclist, "mpeg4");
    EXPECT_EQ(table[3].AudioEnclist, "");
    EXPECT_EQ(table[3].Norm, 1);
    EXPECT_EQ(table[3].Formate, 0);
    // A missing Norm line leaves the field at 0, as the Formate check above shows for its own
    // line.
    EXPECT_EQ(table[0].Norm, 0);
}

// The file holds whole numbers and the table holds frames per second: 23976 is divided by 1000 to
// give 23.976. A decimal point in the file is an error, as NonIntegerValuesStopReading shows.
TEST_F(CatalogReader, FrameRateIsStoredInThousandths) {
    struct Case {
        const char* value;
        double rate;
    } cases[] = {{"25000", 25.0}, {"23976", 23.976}, {"29970", 29.97}, {"0", 0.0}, {"59940", 59.94}};
    std::vector<Entry> entries;
    for (const Case& c : cases) {
        Entry e;
        e.frameRate = c.value;
        entries.push_back(e);
    }
    ASSERT_EQ(Load(Catalog(entries)), csLoaded);
    // Case i matches table entry i because the entries share the default category, so sorting
    // leaves them in file order.
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_DOUBLE_EQ(table[int(i)].Frame_Rate, cases[i].rate);
}

// The sort has to be stable: a1, c1 and g1 share category 1 and keep their order although other
// categories stand between them in the file.
TEST_F(CatalogReader, SortsByCategoryKeepingFileOrder) {
    auto entry = [](const char* name, const char* category) {
        Entry e;
        e.name = name;
        e.category = category;
        return e;
    };
    ASSERT_EQ(Load(Catalog({entry("a1", "1"), entry("b2", "2"), entry("c1", "1"), entry("d14", "14"), entry("e3", "3"),
                            entry("f2", "2"), entry("g1", "1")})),
              csLoaded);
    std::vector<std::string> names;
    for (const TFormat& f : table) names.push_back(f.Name);
    // Category 14 comes after 3, so the comparison is by number; as text, "14" would come before
    // "2".
    EXPECT_EQ(names, (std::vector<std::string>{"a1", "c1", "g1", "b2", "f2", "e3", "d14"}));
    EXPECT_EQ(table.LastCatalogIndex(), 6);
}

// Attribute names, stray words and blanks between the quotes do not count. The pairs give 12, an
// empty value, .webm, web and 5 in that order, and the sixth value is dropped.
TEST_F(CatalogReader, HeaderTakesTheFirstFiveQuotedValues) {
    std::string text =
        "first\n"
        "<x a=\"12\" junk \"\" b = \".webm\"\"web\" zz  \"5\" extra=\"ignored\">\n"
        "<Name>W</Name>\n";
    Entry e;
    std::string entryText = e.Text();
    // Finds the end of the Name line and keeps what follows it, since this text already supplies
    // its own header and name.
    text += entryText.substr(entryText.find('\n', entryText.find("<Name>")) + 1); // rest of an entry
    text += "</Product>\n";
    ASSERT_EQ(Load(text), csLoaded) << table.ErrorText();
    EXPECT_EQ(table[0].Id, 12);
    EXPECT_EQ(table[0].Extension, ""); // the empty pair is the second value
    EXPECT_EQ(table[0].ProfileCode, ".webm");
    EXPECT_EQ(table[0].Icon, "web");
    EXPECT_EQ(table[0].categoryid, 5);
}

// The same two entries are read with CRLF endings, then with LF endings and an unterminated last
// line.
TEST_F(CatalogReader, LineEndingsAndIndentation) {
    Entry a, b;
    a.name = "crlf";
    b.name = "plain";
    std::string text = Catalog({a, b});
    std::string crlf;
    // Both branches must be std::string for the conditional to have one type.
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    ASSERT_EQ(Load(crlf), csLoaded) << table.ErrorText();
    ASSERT_EQ(table.Count(), 2);
    // A carriage return left on the line would be harmful mainly to comparisons and numbers, so
    // both a name and a width are checked.
    EXPECT_EQ(table[0].Name, "crlf");
    EXPECT_EQ(table[1].Width, 640);
    // No final line ending after "</Product>".
    text.pop_back();
    ASSERT_EQ(Load(text), csLoaded);
    EXPECT_EQ(table.Count(), 2);
}

TEST_F(CatalogReader, NonIntegerValuesStopReading) {
    struct Case {
        const char* field;
        // A lambda without captures converts to this plain function pointer, so each row can spoil
        // a different field of the entry.
        void (*set)(Entry&);
        const char* message;
    } cases[] = {
        {"width", [](Entry& e) { e.width = "640px"; }, "'640px' is not a valid integer value"},
        {"frame rate", [](Entry& e) { e.frameRate = "29.97"; }, "'29.97' is not a valid integer value"},
        {"empty", [](Entry& e) { e.videoBitrate = ""; }, "'' is not a valid integer value"},
        {"overflow", [](Entry& e) { e.videoBitrate = "3000000000"; }, "'3000000000' is not a valid integer value"},
        {"category", [](Entry& e) { e.category = "one"; }, "'one' is not a valid integer value"},
        {"norm", [](Entry& e) { e.norm = "PAL"; }, "'PAL' is not a valid integer value"},
    };
    // One table serves all cases, so each failed load must also clear whatever the load before it
    // left behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        Entry good, bad;
        c.set(bad);
        EXPECT_EQ(Load(Catalog({good, bad})), csBadData);
        EXPECT_EQ(table.ErrorText(), c.message);
        // The XML line and the 24 lines of the good entry come first, so even the header of the
        // bad entry is the 26th line.
        EXPECT_GT(table.ErrorLine(), 20); // in the second entry
        EXPECT_TRUE(table.Empty()) << "a failed read leaves no half table";
        EXPECT_EQ(table.LastCatalogIndex(), -1);
        // For bad data the user sees the reader's own message, while an unreadable file gets a
        // fixed sentence that does not use the error text.
        EXPECT_EQ(CatalogFailureMessage(csBadData, table.ErrorText()), c.message);
    }
    // Signs and surrounding blanks are fine.
    Entry signs;
    signs.width = " -1 ";
    signs.height = "+480";
    ASSERT_EQ(Load(Catalog({signs})), csLoaded) << table.ErrorText();
    EXPECT_EQ(table[0].Width, -1);
    EXPECT_EQ(table[0].Height, 480);
}

TEST_F(CatalogReader, FileEndingEarlyIsAnIndexError) {
    // Fifty lines in all, so keep runs from 0, an empty file, up to 48.
    std::string full = Catalog({Entry(), Entry()});
    std::vector<std::string> lines;
    std::istringstream in(full);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Cut the file after every possible line: each cut must fail cleanly
    // with the index of the first missing line, never read past the end.
    for (size_t keep = 0; keep + 1 < lines.size(); ++keep) {
        std::string text;
        for (size_t i = 0; i < keep; ++i) text += lines[i] + "\n";
        SCOPED_TRACE(keep);
        ASSERT_EQ(Load(text), csBadData);
        // Indexes start at zero, so the number of lines kept is also the index of the first
        // missing one: with three lines kept, 0 to 2 exist and the message names 3.
        EXPECT_EQ(table.ErrorText(), "List index out of bounds (" + std::to_string(keep) + ")");
        EXPECT_TRUE(table.Empty());
    }
}

TEST_F(CatalogReader, MissingOrUnreadableFile) {
    // Nothing has been written to the folder yet, so the file does not exist.
    EXPECT_EQ(table.LoadCatalog(dir / "format.dat"), csUnreadable);
    EXPECT_EQ(table.LoadCatalog(dir.path()), csUnreadable) << "a folder is not a catalog";
    EXPECT_EQ(CatalogFailureMessage(csUnreadable, table.ErrorText()), "Can not find required files, please reinstall!");
    // A failed load after a good one empties the table.
    ASSERT_EQ(Load(Catalog({Entry()})), csLoaded);
    EXPECT_EQ(table.LoadCatalog(dir / "missing.dat"), csUnreadable);
    EXPECT_TRUE(table.Empty());
}

TEST(ProfileTable, UserProfilesFollowTheCatalog) {
    TProfileTable table;
    // Loads straight from memory, so neither a folder nor the fixture is needed.
    ASSERT_EQ(table.LoadCatalogText(Catalog({Entry(), Entry()})), csLoaded);
    // The reference is taken before Append on purpose: its address is compared with that of entry
    // 0 afterwards, which would fail if the table moved its entries while growing.
    TFormat& first = table[0];
    TFormat user = table[1];
    user.Name = "Mine";
    user.categoryid = pcApplication;
    EXPECT_EQ(table.Append(user), 2);
    EXPECT_EQ(&first, &table[0]) << "appending keeps references to entries";
    // The boundary stays at 1 after the append, so index 2 exists in the table but does not count
    // as a catalog entry.
    EXPECT_EQ(table.LastCatalogIndex(), 1);
    EXPECT_TRUE(table.IsCatalogIndex(1));
    EXPECT_FALSE(table.IsCatalogIndex(2));
    EXPECT_EQ(table[2].Name, "Mine");
    EXPECT_THROW(table[3], std::out_of_range);
    EXPECT_THROW(table[-1], std::out_of_range);

    struct Case {
        int stored, defaultIndex, storedIndex;
    } cases[] = {{0, 0, 0}, {2, 2, 2}, {3, 0, -1}, {-1, 0, -1}, {1000, 0, -1}};
    // The two lookups differ for an index outside the table: with three entries, a stored 3
    // becomes 0 as the default profile but -1 as the stored one. Index 2, a user profile, is valid
    // for both.
    for (const Case& c : cases) {
        EXPECT_EQ(DefaultProfileIndex(table, c.stored), c.defaultIndex) << c.stored;
        EXPECT_EQ(StoredProfileIndex(table, c.stored), c.storedIndex) << c.stored;
    }
}

// Numbers outside the categories, tried with 16 and -1, give an empty caption instead of an error.
TEST(ProfileTable, CategoryCaptions) {
    EXPECT_EQ(CategoryCaption(pcRecent), "Recent");
    EXPECT_EQ(CategoryCaption(pcCommonVideo), "Common Video");
    EXPECT_EQ(CategoryCaption(pcAppleTV), "Apple TV");
    EXPECT_EQ(CategoryCaption(pcGameHardware), "Game Hardware");
    EXPECT_EQ(CategoryCaption(pcUserDefined), "User Defined");
    EXPECT_EQ(CategoryCaption(16), "");
    EXPECT_EQ(CategoryCaption(-1), "");
}

} // namespace
