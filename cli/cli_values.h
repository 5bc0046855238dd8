// Reading the command-line converter's clip and crop values: times as the
// clip dialog reads typed times, and the crop rectangle.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace cli {

// A typed time as the clip dialog reads it: parts split at ":" (a blank also
// separates), exactly three, each a decimal number that is not negative;
// rnd(h * 3600 s) + rnd(m * 60 s) + rnd(s). Microseconds; empty when invalid.
std::optional<int64_t> ParseClipTime(const std::string& text);

// "START-END"; empty when either time is invalid or END is not after START.
bool ParseClipRange(const std::string& text, int64_t& start, int64_t& end);

// "LEFT,TOP,RIGHT,BOTTOM" (right and bottom are coordinates); false unless
// all four are integers, none negative, with RIGHT > LEFT and BOTTOM > TOP.
bool ParseCropRect(const std::string& text, int& left, int& top, int& right, int& bottom);

// True when the whole text is a decimal integer / number (used to warn about fall-backs).
bool IsInteger(const std::string& text);
bool IsNumber(const std::string& text);

} // namespace cli
