// The choice lists of a profile as the settings panel uses them: splitting a
// list field into items, and the item text under which the panel looks up a
// job's value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Splits a comma-separated list field. Blanks and control characters before an
// item are skipped; an item starting with a double quote runs to the closing
// quote (two quotes inside stand for one; an unclosed quote runs to the end);
// any other item runs up to the next comma, inner and trailing blanks
// included; after an item, blanks up to the comma are skipped; a comma as the
// very last character adds one empty item. An empty text gives no items.
std::vector<std::string> SplitProfileList(std::string_view text);

// Item texts, numbers with a point as decimal separator whatever the locale.
std::string SizeItemText(int width, int height);         // "640*480"
std::string VideoBitrateItemText(int64_t bitsPerSecond); // 1500000 -> "1500 kbps"
std::string AudioBitrateItemText(int64_t bitsPerSecond); // 22050 -> "22.05 kbps"
std::string FrameRateItemText(double framesPerSecond);   // 29.97 -> "29.97 fps"
std::string SampleRateItemText(int64_t hertz);           // "44100 Hz"
std::string ChannelsItemText(int channels);              // "1 Channel Mono", "2 Channels Stereo", "6 Channels", "4"
std::string CodecItemText(const std::string& codecName); // "" -> "Default"

// Shortest decimal text of a number with up to 15 significant digits.
std::string ShortNumberText(double value);
