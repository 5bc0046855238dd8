/*
 * Turns command-line text into integers, numbers, clip ranges and crop rectangles. One strict
 * integer reader serves both the optional-returning functions and the crop parser, which first
 * cuts its text at commas. The range and rectangle parsers write to the caller's variables only
 * after their checks pass, so a refusal leaves those untouched.
 */
#include "cli/cli_values.h"

#include "effects/clip_range.h"
#include "engine/ff_utils.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace cli {

namespace {

bool ReadInteger(const std::string& text, int64_t& value) {
    if (text.empty()) return false;
    const char* begin = text.data();
    // from_chars accepts a leading minus but no plus.
    if (*begin == '+') ++begin;
    auto result = std::from_chars(begin, text.data() + text.size(), value);
    // Both tests count: "12x" reads as 12 but stops before the x, and a value too big for int64_t
    // sets ec.
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

std::vector<std::string> Split(const std::string& text, const std::string& separators) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t pos = text.find_first_of(separators, start);
        // For the last part pos is npos, and substr cuts the huge count at the text's end. Empty
        // parts stay, so "1,2,3,4," gives five.
        parts.push_back(text.substr(start, pos - start));
        if (pos == std::string::npos) return parts;
        start = pos + 1;
    }
}

} // namespace

bool IsInteger(const std::string& text) { return IntegerValue(text).has_value(); }

bool IsNumber(const std::string& text) { return NumberValue(text).has_value(); }

std::optional<int64_t> IntegerValue(const std::string& text) {
    int64_t value;
    return ReadInteger(text, value) ? std::optional<int64_t>(value) : std::nullopt;
}

std::optional<double> NumberValue(const std::string& text) {
    double value;
    return ReadNumber(text, value) ? std::optional<double>(value) : std::nullopt;
}

bool ParseClipRange(const std::string& text, int64_t& start, int64_t& end) {
    const size_t dash = text.find('-');
    if (dash == std::string::npos) return false;
    auto first = clip::ParseClipTime(text.substr(0, dash));
    auto last = clip::ParseClipTime(text.substr(dash + 1));
    if (!first || !last || *last <= *first) return false;
    start = *first;
    end = *last;
    return true;
}

bool ParseCropRect(const std::string& text, int& left, int& top, int& right, int& bottom) {
    const std::vector<std::string> parts = Split(text, ",");
    if (parts.size() != 4) return false;
    int64_t values[4];
    // The upper bound keeps the casts to int below in range.
    for (int i = 0; i < 4; ++i)
        if (!ReadInteger(parts[i], values[i]) || values[i] < 0 || values[i] > 100000) return false;
    if (values[2] <= values[0] || values[3] <= values[1]) return false;
    left = static_cast<int>(values[0]);
    top = static_cast<int>(values[1]);
    right = static_cast<int>(values[2]);
    bottom = static_cast<int>(values[3]);
    return true;
}

} // namespace cli
