// The profile table and the reader of the shipped catalog file format.dat.
//
// A profile is designated everywhere by its index in the table: the catalog's
// profiles first, sorted by category (stable, so one category keeps its file
// order), then the user's own profiles appended behind them. Entries are never
// removed while the program runs, and the table keeps them in a deque so a
// reference to one entry stays valid when user profiles are appended.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// One output profile. Fields an entry of the catalog does not give stay 0 or empty.
struct TFormat {
    int32_t Id = 0;               // first header attribute; kept, not used otherwise
    std::string Extension;        // output extension with its dot, ".mp4"
    std::string ProfileCode;      // type code tested by the task builder ("mpg1", "PS3 ", ...)
    std::string Icon;             // icon name drawn beside the profile in the picker
    int32_t categoryid = 0;       // category number, 1 to 15 (0 is the "Recent" menu)
    std::string Name;             // shown in menus, the profile bar and the job list
    std::string Description;      // read, never shown
    std::string SizeList;         // "640*480,720*576" (an item may contain "Keep Original")
    std::string FrameRateList;    // "25 fps,29.97 fps"
    std::string VideoBitrateList; // "1500 kbps,2000 kbps"
    std::string AudioBitrateList; // "128 kbps,22.05 kbps"
    std::string SampleRateList;   // "44100 Hz,48000 Hz"
    std::string ChannelList;      // "1 Channel Mono,2 Channels Stereo,6 Channels"
    std::string AudioEnclist;     // audio codec choices; empty means only "Default"
    std::string VideoEnclist;     // video codec choices; empty means only "Default"
    int32_t Width = 0;            // 0 = audio-only profile, -1 = keep the source's size
    int32_t Height = 0;
    int64_t Video_Bitrate = 0; // bits per second
    double Frame_Rate = 0;     // frames per second
    int64_t Sample_Rate = 0;   // Hz
    int64_t Audio_Bitrate = 0; // bits per second
    int32_t Channels = 0;
    int32_t Interpolation = 0;
    int32_t ResizeStyle = 0;
    int32_t Zoom = 0;
    std::string AudioEncoder; // default audio codec name; empty is shown as "Default"
    std::string VideoEncoder; // default video codec name; empty is shown as "Default"
    int32_t Norm = 0;         // 0 auto, 1 PAL, 2 NTSC
    int32_t Formate = 0;
    double Loudness = 0; // LUFS the sound is normalised to; 0 none (catalog profiles; user profiles keep a job's)
    // Optional tags after <Formate>; a catalog without them reads as before.
    std::string PixelFormat;  // picture format the encoder writes ("yuv420p10le"); empty: the encoder's choice
    std::string Level;        // codec level ("4.1", "5.1"); empty: the encoder's choice
    std::string VideoProfile; // codec profile ("high", "main10"); empty: the encoder's choice
    std::string VideoTag;     // codec tag the container writes ("hvc1"); empty: the muxer's choice
    int64_t TargetSize = 0;   // bytes the output is to fit; 0 none
    std::string SampleFormat; // sample format the audio encoder takes ("s32" for 24-bit FLAC); empty: its choice
    int32_t Since = 1;        // catalog version that added the profile
};

// Category numbers of the picker menu.
enum TProfileCategory : int32_t {
    pcRecent = 0,
    pcCommonVideo = 1,
    pcCommonAudio = 2,
    pcTVVideo = 3,
    pcHDVideo = 4,
    pcOnlineVideo = 5,
    pcIPad = 6,
    pcIPod = 7,
    pcIPhone = 8,
    pcAppleTV = 9,
    pcAndroid = 10,
    pcBlackBerry = 11,
    pcNokia = 12,
    pcGameHardware = 13,
    pcApplication = 14,
    pcUserDefined = 15,
    ProfileCategoryCount = 16,
};

// "Recent", "Common Video", ... "User Defined"; empty for a number outside 0..15.
std::string CategoryCaption(int category);

enum TCatalogStatus {
    csLoaded,     // the table holds the sorted catalog
    csUnreadable, // the file is missing or cannot be read
    csBadData,    // a value is not an integer or the file ends early; see ErrorText()
};

// What start-up shows for a failed load: "Can not find required files,
// please reinstall!" for csUnreadable, the reader's error text for csBadData.
std::string CatalogFailureMessage(TCatalogStatus status, const std::string& errorText);

class TProfileTable {
public:
    // Reads the catalog at path into the table, replacing everything it held,
    // sorts it by category and records the last catalog index. On any failure
    // the table is left empty (last catalog index -1).
    TCatalogStatus LoadCatalog(const std::filesystem::path& path);
    // The same on the text of a catalog file.
    TCatalogStatus LoadCatalogText(std::string_view text);

    // After csBadData: "'%s' is not a valid integer value" or
    // "List index out of bounds (%d)" (the 0-based index of the missing line).
    // After csUnreadable: the system's reason. Empty after csLoaded.
    const std::string& ErrorText() const { return errorText_; }
    // 1-based line of the file where reading stopped; 0 when it did not.
    int ErrorLine() const { return errorLine_; }

    int Count() const { return static_cast<int>(formats_.size()); }
    bool Empty() const { return formats_.empty(); }
    bool IsValidIndex(int index) const { return index >= 0 && index < Count(); }
    // Index of the last catalog profile (catalog count - 1); user profiles
    // follow it. An index at or below it designates a catalog profile.
    int LastCatalogIndex() const { return lastCatalogIndex_; }
    bool IsCatalogIndex(int index) const { return index >= 0 && index <= lastCatalogIndex_; }

    // Checked access: an invalid index throws std::out_of_range.
    TFormat& operator[](int index);
    const TFormat& operator[](int index) const;
    TFormat& At(int index) { return (*this)[index]; }
    const TFormat& At(int index) const { return (*this)[index]; }

    // The catalog's version (the "catalog" attribute of its first line, 1
    // when it has none). A newer catalog only appends profiles, each with
    // the version that added it (TFormat::Since).
    int CatalogVersion() const { return catalogVersion_; }
    // The index of the catalog profile with this Id, or -1.
    int IndexOfId(int32_t id) const;

    // Appends a user profile behind everything; returns its index.
    int Append(TFormat format);

    auto begin() const { return formats_.begin(); }
    auto end() const { return formats_.end(); }

private:
    void fail(std::string text, int line);

    std::deque<TFormat> formats_;
    int lastCatalogIndex_ = -1;
    int catalogVersion_ = 1;
    std::string errorText_;
    int errorLine_ = 0;
};

// Parses the catalog's lines into unsorted records. Returns false with the
// error text and the 0-based line index where reading stopped.
bool ParseCatalogLines(const std::vector<std::string>& lines, std::vector<TFormat>& formats, std::string& errorText,
                       int& errorLineIndex);

// Splits a file's text into lines as a text list does: "\r\n", "\n" and "\r"
// end a line; a final line without an ending counts, a final ending adds none.
std::vector<std::string> SplitTextLines(std::string_view text);

// The version a catalog's first line names (catalog="2"); 1 when it names none.
int CatalogVersionOf(const std::string& firstLine);

// Sorts by categoryid, ascending; profiles of one category keep their order.
void SortByCategory(std::vector<TFormat>& formats);

// The stored default profile ([ProFiles] Default) made safe to use: the value
// itself when it designates a profile, else 0 (the catalog's first profile),
// or -1 when the table is empty. A stored index can point past the table when
// the catalog shrank or user profiles were dropped since it was written.
int DefaultProfileIndex(const TProfileTable& table, int storedValue);
// A stored recent or base index: the value when it designates a profile, else -1.
int StoredProfileIndex(const TProfileTable& table, int storedValue);
