// Reading the command-line converter's clip and crop values: times as the
// clip dialog reads typed times, and the crop rectangle.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace cli {

// "START-END", each time as the clip dialog reads typed times
// (clip::ParseClipTime of clip_range.h); empty when either time is invalid or END is not after START.
bool ParseClipRange(const std::string& text, int64_t& start, int64_t& end);

// "LEFT,TOP,RIGHT,BOTTOM" (right and bottom are coordinates); false unless
// all four are integers, none negative, with RIGHT > LEFT and BOTTOM > TOP.
bool ParseCropRect(const std::string& text, int& left, int& top, int& right, int& bottom);

// True when the whole text is a decimal integer / number (used to warn about fall-backs).
bool IsInteger(const std::string& text);
bool IsNumber(const std::string& text);
// The whole text's decimal integer / number (in any locale); none when it is not one.
std::optional<int64_t> IntegerValue(const std::string& text);
std::optional<double> NumberValue(const std::string& text);

} // namespace cli
