/*
 * Builds the picker's menu entries, reads their names back and updates the remembered choice. A
 * choice flows from an entry's name and position into ChooseProfile, which alters the caller's
 * TPickerState; EntryLook later compares entries with that state to mark the last choice. Nothing
 * is stored here, so the caller rebuilds the entries when the state or the table changes.
 */
#include "profiles/profile_picker.h"

#include <charconv>

TRecentList EmptyRecentList() {
    TRecentList list;
    list.fill(-1);
    return list;
}

// Gaps are not closed: choosing 7 with 5, 3, 7 at the front gives 7, 5, 3, -1. Since the old place
// is emptied, an index does not appear twice through repeated choices.
TRecentList PushRecent(const TRecentList& recent, int chosen) {
    TRecentList next;
    next[0] = chosen;
    for (int k = 1; k < RecentProfileCount; ++k) next[k] = recent[k - 1] == chosen ? -1 : recent[k - 1];
    return next;
}

// The click is recorded before the early return, so the state can change even when the result is
// false.
bool ChooseProfile(TPickerState& state, int chosen, const std::string& parentName, int position) {
    state.LastRoot = parentName;
    state.LastSubitem = position;
    if (chosen == state.DefaultProfile) return false;
    state.DefaultProfile = chosen;
    state.Recent = PushRecent(state.Recent, chosen);
    // The "Recent" submenu is rebuilt with the chosen profile on top.
    if (parentName == CategoryEntryName(pcRecent)) state.LastSubitem = 0;
    return true;
}

std::string CategoryEntryName(int category) { return "R" + std::to_string(category); }

std::vector<TMenuEntry> CategoryEntries() {
    std::vector<TMenuEntry> entries;
    for (int n = 0; n < ProfileCategoryCount; ++n) entries.push_back({CategoryEntryName(n), CategoryCaption(n), -1});
    return entries;
}

// Skipped places shift later entries up, so an entry's position in the menu can be lower than its
// place in the recent list.
std::vector<TMenuEntry> RecentEntries(const TProfileTable& table, const TRecentList& recent) {
    std::vector<TMenuEntry> entries;
    for (int i : recent)
        if (table.IsValidIndex(i)) entries.push_back({"H" + std::to_string(i), table[i].Name, i});
    return entries;
}

std::vector<TMenuEntry> StartupCategoryEntries(const TProfileTable& table, int category) {
    std::vector<TMenuEntry> entries;
    for (int i = 0; i < table.Count(); ++i)
        if (table[i].categoryid == category) entries.push_back({"C" + std::to_string(i), table[i].Name, i});
    return entries;
}

// Catalog profiles come from the table and user profiles from the section order. The second loop
// passes over catalog indexes, which would otherwise appear twice, and checks validity before it
// reads the table, because an empty slot holds -1.
std::vector<TMenuEntry> SavedCategoryEntries(const TProfileTable& table, int category,
                                             const std::vector<int>& sectionProfiles) {
    std::vector<TMenuEntry> entries;
    for (int i = 0; i <= table.LastCatalogIndex() && i < table.Count(); ++i)
        if (table[i].categoryid == category) entries.push_back({"C" + std::to_string(i), table[i].Name, i});
    for (int i : sectionProfiles)
        if (!table.IsCatalogIndex(i) && table.IsValidIndex(i) && table[i].categoryid == category)
            entries.push_back({"U" + std::to_string(i), table[i].Name, i});
    return entries;
}

// The outputs are written only on success. "C12" gives 'C' and 12, while "C", "C12x", "C-1" and a
// number too large for an int are refused.
bool ParseEntryName(std::string_view name, char& letter, int& number) {
    if (name.size() < 2) return false;
    const char first = name[0];
    if (first != 'R' && first != 'C' && first != 'H' && first != 'U') return false;
    int value = 0;
    const char* begin = name.data() + 1;
    const char* end = name.data() + name.size();
    auto [ptr, ec] = std::from_chars(begin, end, value, 10);
    if (ec != std::errc() || ptr != end || value < 0) return false;
    letter = first;
    number = value;
    return true;
}

int CategoryOfEntryName(std::string_view name) {
    char letter = 0;
    int number = -1;
    if (!ParseEntryName(name, letter, number) || letter != 'R' || number >= ProfileCategoryCount) return -1;
    return number;
}

std::string DrawnCaption(std::string_view caption) {
    std::string drawn;
    drawn.reserve(caption.size());
    for (char c : caption)
        if (c != '&') drawn += c;
    return drawn;
}

// Counts each byte that starts a character: "é" is two bytes in UTF-8 but adds one, so accented
// captions are not measured as longer than they are.
int CaptionLength(std::string_view caption) {
    int count = 0;
    for (char c : caption)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count; // not a continuation byte
    return count;
}

TEntrySize MeasureEntry(bool categoryEntry, std::string_view caption) {
    if (categoryEntry) return {130, 20};
    return {CaptionLength(caption) > 24 ? 266 : 180, 45};
}

bool WrapsCaption(std::string_view caption) { return CaptionLength(caption) > 34; }

// The order of the tests is the precedence: the pointer wins over the last choice. The check for
// an empty root keeps a fresh state, with root "" and subitem -1, from matching an entry that has
// no parent name and position -1.
TEntryLook EntryLook(bool categoryEntry, bool selected, std::string_view parentName, int position,
                     const std::string& lastRoot, int lastSubitem) {
    if (categoryEntry) return selected ? elHighlighted : elNormal;
    if (selected) return elSelected;
    if (!lastRoot.empty() && parentName == lastRoot && position == lastSubitem) return elHighlighted;
    return elNormal;
}
