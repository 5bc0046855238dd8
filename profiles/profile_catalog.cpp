/*
 * Reads the line-oriented profile catalog into a table ordered by category. Text is split into
 * lines, a cursor walks them entry by entry in a fixed tag order, and the first bad value or
 * missing line throws, which abandons the whole parse. Only a complete parse is sorted and moved
 * into the table; a failed one empties the table and keeps the error text and line. Indexes are
 * positions after sorting, so the last catalog index is recorded before user profiles are appended
 * behind it.
 */
#include "profiles/profile_catalog.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace {

// The reader stops by throwing this; the table turns it into its error text.
struct TCatalogReadError {
    std::string text;
    // 0-based, like the cursor's position; LoadCatalogText adds 1 for the line number it reports.
    size_t lineIndex;
};

// The cast matters where char is signed: bytes from 0x80 up would be negative there, count as
// blank and be trimmed from the text.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Decimal 32-bit integer, blanks around it allowed.
int32_t IntegerValue(const std::string& text, size_t lineIndex) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && IsBlank(text[first])) ++first;
    while (last > first && IsBlank(text[last - 1])) --last;
    const char* begin = text.data() + first;
    const char* end = text.data() + last;
    // With the blanks trimmed, " +25 " reaches from_chars as "25".
    if (begin != end && *begin == '+') ++begin; // from_chars takes only "-"
    int32_t value = 0;
    auto [ptr, ec] = std::from_chars(begin, end, value, 10);
    // Three cases fail: nothing left after trimming, a number outside 32 bits, and trailing
    // characters as in "12x", where ptr stops before end. The message quotes the text untrimmed.
    if (begin == end || ec != std::errc() || ptr != end)
        throw TCatalogReadError{"'" + text + "' is not a valid integer value", lineIndex};
    return value;
}

// The text between the first ">" and the next "<" after it; empty when
// either is missing.
std::string LineValue(const std::string& line) {
    size_t open = line.find('>');
    if (open == std::string::npos) return {};
    size_t close = line.find('<', open + 1);
    if (close == std::string::npos) return {};
    // For "<Name>MP4</Name>" open is 5 and close is 9, so 3 characters are taken from position 6.
    return line.substr(open + 1, close - open - 1);
}

// The first `count` texts enclosed in double quotes; missing ones are empty.
std::vector<std::string> QuotedValues(const std::string& line, size_t count) {
    std::vector<std::string> values;
    size_t pos = 0;
    while (values.size() < count) {
        size_t open = line.find('"', pos);
        if (open == std::string::npos) break;
        size_t close = line.find('"', open + 1);
        if (close == std::string::npos) break;
        values.push_back(line.substr(open + 1, close - open - 1));
        // Continues behind the closing quote; otherwise it would be taken as the opening quote of
        // the next value.
        pos = close + 1;
    }
    // Pads to exactly count entries, so ReadEntry can index values[0] to values[4] without
    // checking. A missing number then fails in IntegerValue as an empty text.
    values.resize(count);
    return values;
}

// Forward-only position in the catalog's lines. Every access goes through Current(), so running
// off the end at any step throws the same error with the index of the missing line. It holds a
// reference, so the vector must outlive the cursor.
class TLineCursor {
public:
    explicit TLineCursor(const std::vector<std::string>& lines) : lines_(lines) {}

    const std::string& Current() const {
        if (pos_ >= lines_.size())
            throw TCatalogReadError{"List index out of bounds (" + std::to_string(pos_) + ")", pos_};
        return lines_[pos_];
    }
    bool CurrentContains(const char* tag) const { return Current().find(tag) != std::string::npos; }
    // Consumes the current line and returns it.
    const std::string& Take() {
        const std::string& line = Current();
        ++pos_;
        return line;
    }
    void Skip(int count = 1) {
        for (int i = 0; i < count; ++i) Take();
    }
    size_t Position() const { return pos_; }
    std::string TakeValue() { return LineValue(Take()); }
    int32_t TakeInteger() {
        // Saved before TakeValue() moves on, so that an error names the line the value came from
        // and not the one after it.
        size_t index = pos_;
        return IntegerValue(TakeValue(), index);
    }

private:
    const std::vector<std::string>& lines_;
    size_t pos_ = 0;
};

// Consumes one entry, from its header line to its closing lines. Mandatory lines are taken by
// position without looking at their tags, so a line added or missing among them shifts every field
// that follows. Only the optional tags are tested by name.
TFormat ReadEntry(TLineCursor& cursor) {
    TFormat f;
    // Header: the first five quoted values, whatever is written around them.
    size_t headerIndex = cursor.Position();
    std::vector<std::string> values = QuotedValues(cursor.Take(), 5);
    f.Id = IntegerValue(values[0], headerIndex);
    f.Extension = values[1];
    f.ProfileCode = values[2];
    f.Icon = values[3];
    f.categoryid = IntegerValue(values[4], headerIndex);
    f.Name = cursor.TakeValue();
    cursor.Skip();
    f.Description = cursor.TakeValue();
    f.SizeList = cursor.TakeValue();
    f.FrameRateList = cursor.TakeValue();
    f.VideoBitrateList = cursor.TakeValue();
    f.AudioBitrateList = cursor.TakeValue();
    f.SampleRateList = cursor.TakeValue();
    f.ChannelList = cursor.TakeValue();
    // An optional list comes as a filled tag, as an empty "<AudioEnclist/>" or not at all. The two
    // tests run in turn and consume a line only on a match, so an absent tag leaves the cursor
    // where it is. The codec tags below work the same way.
    if (cursor.CurrentContains("<AudioEnclist>")) f.AudioEnclist = cursor.TakeValue();
    if (cursor.CurrentContains("<AudioEnclist/>")) cursor.Skip();
    if (cursor.CurrentContains("<VideoEnclist>")) f.VideoEnclist = cursor.TakeValue();
    if (cursor.CurrentContains("<VideoEnclist/>")) cursor.Skip();
    cursor.Skip();
    f.Width = cursor.TakeInteger();
    cursor.Skip();
    f.Height = cursor.TakeInteger();
    f.Video_Bitrate = cursor.TakeInteger();
    // The file holds thousandths of a frame per second: 29970 becomes 29.97. The divisor is a
    // double because integer division would drop the fraction.
    f.Frame_Rate = cursor.TakeInteger() / 1000.0;
    f.Sample_Rate = cursor.TakeInteger();
    f.Audio_Bitrate = cursor.TakeInteger();
    f.Channels = cursor.TakeInteger();
    f.Interpolation = cursor.TakeInteger();
    f.ResizeStyle = cursor.TakeInteger();
    f.Zoom = cursor.TakeInteger();
    if (cursor.CurrentContains("<AudioEncoder>")) f.AudioEncoder = cursor.TakeValue();
    if (cursor.CurrentContains("<AudioEncoder/>")) cursor.Skip();
    if (cursor.CurrentContains("<VideoEncoder>")) f.VideoEncoder = cursor.TakeValue();
    if (cursor.CurrentContains("<VideoEncoder/>")) cursor.Skip();
    if (cursor.CurrentContains("<Norm>")) f.Norm = cursor.TakeInteger();
    if (cursor.CurrentContains("<Formate>")) f.Formate = cursor.TakeInteger();
    // Tags of later catalogs, each optional, in this order.
    if (cursor.CurrentContains("<PixelFormat>")) f.PixelFormat = cursor.TakeValue();
    if (cursor.CurrentContains("<Level>")) f.Level = cursor.TakeValue();
    if (cursor.CurrentContains("<VideoProfile>")) f.VideoProfile = cursor.TakeValue();
    if (cursor.CurrentContains("<VideoTag>")) f.VideoTag = cursor.TakeValue();
    if (cursor.CurrentContains("<TargetSize>")) f.TargetSize = cursor.TakeInteger();
    if (cursor.CurrentContains("<SampleFormat>")) f.SampleFormat = cursor.TakeValue();
    if (cursor.CurrentContains("<Since>")) f.Since = cursor.TakeInteger();
    // Passes the entry's last two lines unexamined, leaving the cursor on the next header or on
    // "</Product>". An optional tag that is unknown or out of order is not matched above and would
    // use up one of these two, putting the next entry out of step.
    cursor.Skip(2);
    return f;
}

} // namespace

// Reads entries until a line contains "</Product>"; lines after it are ignored. Without that line
// the cursor runs past the end and the parse fails, as it does for an empty vector, which gives
// index 0.
bool ParseCatalogLines(const std::vector<std::string>& lines, std::vector<TFormat>& formats, std::string& errorText,
                       int& errorLineIndex) {
    formats.clear();
    TLineCursor cursor(lines);
    try {
        cursor.Skip(); // the first line is not examined
        while (!cursor.CurrentContains("</Product>")) formats.push_back(ReadEntry(cursor));
    } catch (const TCatalogReadError& error) {
        // Drops the entries read before the error, so the caller gets all of them or none.
        formats.clear();
        errorText = error.text;
        errorLineIndex = static_cast<int>(error.lineIndex);
        return false;
    }
    errorText.clear();
    errorLineIndex = -1;
    return true;
}

std::vector<std::string> SplitTextLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '\n' || c == '\r') {
            lines.emplace_back(text.substr(start, i - start));
            // Steps over the "\n" of a "\r\n" pair so the pair ends one line. "a\r\n\nb" gives
            // "a", "" and "b".
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = i + 1;
        }
        ++i;
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

int CatalogVersionOf(const std::string& firstLine) {
    const std::string key = "catalog=\"";
    const size_t pos = firstLine.find(key);
    if (pos == std::string::npos) return 1;
    int version = 0;
    const char* begin = firstLine.data() + pos + key.size();
    const char* end = firstLine.data() + firstLine.size();
    auto [ptr, ec] = std::from_chars(begin, end, version, 10);
    // from_chars stops at the closing quote, so catalog="2" gives 2. Zero, a negative number, an
    // overflow or no digits fall back to 1.
    return ec == std::errc() && ptr != begin && version > 0 ? version : 1;
}

void SortByCategory(std::vector<TFormat>& formats) {
    // The sort must be stable: equal categories would otherwise land in an unspecified order, and
    // profiles are designated by their index.
    std::stable_sort(formats.begin(), formats.end(),
                     [](const TFormat& a, const TFormat& b) { return a.categoryid < b.categoryid; });
}

std::string CategoryCaption(int category) {
    // The position in the array is the category number, so the order must match TProfileCategory:
    // 13 gives "Game Hardware". A missing caption would leave a null pointer at the end, which
    // must not be turned into a string.
    static const char* const captions[ProfileCategoryCount] = {
        "Recent", "Common Video",  "Common Audio", "TV Video",    "HD Video", "Online Video",
        "iPad",   "iPod",          "iPhone",       "Apple TV",    "Android",  "BlackBerry",
        "Nokia",  "Game Hardware", "Application",  "User Defined"};
    if (category < 0 || category >= ProfileCategoryCount) return {};
    return captions[category];
}

std::string CatalogFailureMessage(TCatalogStatus status, const std::string& errorText) {
    switch (status) {
        case csLoaded:
            return {};
        case csUnreadable:
            return "Can not find required files, please reinstall!";
        case csBadData:
            return errorText;
    }
    return {};
}

// Puts the table into its one failed state. With the last catalog index at -1, IsCatalogIndex() is
// false for every index and IndexOfId() finds nothing. User profiles appended earlier are dropped
// too.
void TProfileTable::fail(std::string text, int line) {
    formats_.clear();
    lastCatalogIndex_ = -1;
    catalogVersion_ = 1;
    errorText_ = std::move(text);
    errorLine_ = line;
}

TCatalogStatus TProfileTable::LoadCatalog(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        fail(path.string() + ": " + (ec ? ec.message() : std::string("not a readable file")), 0);
        return csUnreadable;
    }
    // Binary mode leaves the line endings as they are; SplitTextLines handles each kind.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fail(path.string() + ": " + std::strerror(errno), 0);
        return csUnreadable;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        fail(path.string() + ": read error", 0);
        return csUnreadable;
    }
    return LoadCatalogText(text);
}

TCatalogStatus TProfileTable::LoadCatalogText(std::string_view text) {
    // Parsed into a local vector, so formats_ is not touched until the outcome is known.
    std::vector<TFormat> formats;
    std::string errorText;
    int errorLineIndex = -1;
    const std::vector<std::string> lines = SplitTextLines(text);
    if (!ParseCatalogLines(lines, formats, errorText, errorLineIndex)) {
        fail(std::move(errorText), errorLineIndex + 1);
        return csBadData;
    }
    catalogVersion_ = lines.empty() ? 1 : CatalogVersionOf(lines.front());
    SortByCategory(formats);
    // Replaces every entry, user profiles included, so references into the table do not survive a
    // load.
    formats_.assign(std::make_move_iterator(formats.begin()), std::make_move_iterator(formats.end()));
    // 40 entries give 39; a catalog without entries gives -1, the same as a failed load.
    lastCatalogIndex_ = static_cast<int>(formats_.size()) - 1;
    errorText_.clear();
    errorLine_ = 0;
    return csLoaded;
}

// The index is checked while still signed, since -1 cast to size_t would be a huge position.
// Changing categoryid through the reference does not move the entry; sorting happens only on load.
TFormat& TProfileTable::operator[](int index) {
    if (!IsValidIndex(index)) throw std::out_of_range("profile index " + std::to_string(index));
    return formats_[static_cast<size_t>(index)];
}

const TFormat& TProfileTable::operator[](int index) const {
    if (!IsValidIndex(index)) throw std::out_of_range("profile index " + std::to_string(index));
    return formats_[static_cast<size_t>(index)];
}

int TProfileTable::IndexOfId(int32_t id) const {
    // Stops at the last catalog index, so a user profile carrying the same Id is not returned.
    // With duplicate Ids the first in category order wins.
    for (int index = 0; index <= lastCatalogIndex_; ++index)
        if (formats_[static_cast<size_t>(index)].Id == id) return index;
    return -1;
}

// Leaves lastCatalogIndex_ alone, which is what marks the new entry as a user profile: behind 40
// catalog profiles the first one gets index 40.
int TProfileTable::Append(TFormat format) {
    formats_.push_back(std::move(format));
    return Count() - 1;
}

// With 40 profiles a stored 52 gives 0 here, while StoredProfileIndex gives -1.
int DefaultProfileIndex(const TProfileTable& table, int storedValue) {
    if (table.IsValidIndex(storedValue)) return storedValue;
    return table.Empty() ? -1 : 0;
}

int StoredProfileIndex(const TProfileTable& table, int storedValue) {
    return table.IsValidIndex(storedValue) ? storedValue : -1;
}
