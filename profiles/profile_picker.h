// The profile picker without widgets: the recent list and what choosing a
// profile changes, the entries of the two-level menu (names, captions and
// the profile each designates) and the sizes and looks of an entry.
//
// Menu entries carry their meaning in their name: a letter and a number.
// "R" + n is the category entry n (0 "Recent" to 15 "User Defined"); "C" + i
// a profile entry built at start-up, "H" + i an entry of the "Recent"
// submenu and "U" + i a user profile entry added after a save, each for
// index i of the profile table.
#pragma once

#include "profiles/profile_catalog.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

constexpr int RecentProfileCount = 10;
// Profile indexes, most recent first; -1 is an empty place.
using TRecentList = std::array<int, RecentProfileCount>;
TRecentList EmptyRecentList();

// The recent list after profile `chosen` was chosen: every entry moves down
// one place, an entry equal to `chosen` becomes -1 (its old place is
// emptied), the tenth entry is dropped and `chosen` comes first.
TRecentList PushRecent(const TRecentList& recent, int chosen);

// What the picker keeps between runs ([ProFiles] and [LastClick] of Setup.ini).
struct TPickerState {
    int DefaultProfile = 0; // the profile new files get
    TRecentList Recent = EmptyRecentList();
    std::string LastRoot; // name of the category entry of the last choice, "R1"
    int LastSubitem = -1; // position of the last choice inside that category
    bool operator==(const TPickerState&) const = default;
};

// Profile `chosen` was picked from entry position `position` of the category
// entry `parentName`, and at least one job took it. The last click is
// remembered; when the profile is not the default already it becomes the
// default and goes to the front of the recent list. Returns true when the
// default and the recent list changed (the "Recent" submenu is then rebuilt;
// a choice from that submenu is remembered at its new place, the first).
bool ChooseProfile(TPickerState& state, int chosen, const std::string& parentName, int position);

struct TMenuEntry {
    std::string Name;    // "R3", "C12", "H5", "U40"; also the entry's hint
    std::string Caption; // the category's caption or the profile's name
    int Profile = -1;    // profile-table index of a profile entry; -1 for a category
};

// "R" + category.
std::string CategoryEntryName(int category);
// The sixteen category entries, "R0" "Recent" to "R15" "User Defined".
std::vector<TMenuEntry> CategoryEntries();
// The "Recent" submenu: an "H" entry for each place that designates a
// profile of the table, in list order. Empty places and stale indexes (past
// the table, for example after user profiles were dropped) give no entry.
std::vector<TMenuEntry> RecentEntries(const TProfileTable& table, const TRecentList& recent);
// The submenu of category 1 to 15 at start-up: a "C" entry for every profile
// of the table in that category, in table order (the catalog's first, then
// the user profiles in the order of their sections).
std::vector<TMenuEntry> StartupCategoryEntries(const TProfileTable& table, int category);
// The submenu of a category after a user profile was saved into it: the
// catalog's profiles of the category ("C" entries) as at start-up, then a "U"
// entry for each saved section that holds a profile of that category, newest
// first. `sectionProfiles` gives the table index of the profile of each
// section, "Save_1" first (-1 for an empty slot), so the profiles saved
// during this run and those loaded at start-up are each found.
std::vector<TMenuEntry> SavedCategoryEntries(const TProfileTable& table, int category,
                                             const std::vector<int>& sectionProfiles);

// The letter and the number of an entry name; false for anything else.
bool ParseEntryName(std::string_view name, char& letter, int& number);
// The category number of an "R" name, or -1.
int CategoryOfEntryName(std::string_view name);

// The caption as drawn: without "&" characters.
std::string DrawnCaption(std::string_view caption);
// Length in characters (UTF-8 code points).
int CaptionLength(std::string_view caption);

// The size of an entry: a category entry is 130 x 20; a profile entry is 45
// high and 266 wide when its caption is longer than 24 characters, else 180.
struct TEntrySize {
    int Width;
    int Height;
};
TEntrySize MeasureEntry(bool categoryEntry, std::string_view caption);
// A profile caption longer than 34 characters is word-wrapped.
bool WrapsCaption(std::string_view caption);

// How an entry is painted.
enum TEntryLook {
    elNormal,      // white background, text RGB(40, 61, 81)
    elSelected,    // RGB(199, 211, 216) background, the same text colour
    elHighlighted, // RGB(40, 118, 212) background, white text
};
// A category entry is highlighted while selected. A profile entry is
// selected while the pointer is on it; otherwise it is highlighted when it is
// the last chosen profile (its category entry is the last click's root and
// its position the last click's subitem).
TEntryLook EntryLook(bool categoryEntry, bool selected, std::string_view parentName, int position,
                     const std::string& lastRoot, int lastSubitem);
