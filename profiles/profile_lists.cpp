/*
 * Splits a profile's choice list into items and turns a job's values into the texts looked up
 * among those items. The two halves must agree to the character, because a changed separator or
 * unit would leave a value with no matching item. All functions are pure and keep no state.
 */
#include "profiles/profile_lists.h"

#include <charconv>

namespace {

// Covers 1 to 32, so a zero byte and the bytes of non-ASCII UTF-8 characters count as item text.
bool IsBlankOrControl(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u >= 1 && u <= ' ';
}

} // namespace

// The text 'a, "b,c" ,' gives "a", "b,c" and an empty item; "a,,b" also has an empty item in the
// middle.
std::vector<std::string> SplitProfileList(std::string_view text) {
    std::vector<std::string> items;
    size_t p = 0;
    const size_t n = text.size();
    auto skipBlanks = [&] {
        while (p < n && IsBlankOrControl(text[p])) ++p;
    };
    skipBlanks();
    while (p < n) {
        std::string item;
        if (text[p] == '"') {
            ++p;
            while (p < n) {
                if (text[p] == '"') {
                    if (p + 1 < n && text[p + 1] == '"') {
                        item += '"';
                        p += 2;
                        continue;
                    }
                    ++p; // closing quote
                    break;
                }
                item += text[p++];
            }
        } else {
            size_t start = p;
            while (p < n && text[p] != ',') ++p;
            item.assign(text.substr(start, p - start));
        }
        items.push_back(std::move(item));
        skipBlanks();
        if (p < n && text[p] == ',') {
            // Tested before blanks are skipped, so "a," gives two items but "a, " only one.
            if (p + 1 == n) items.emplace_back();
            ++p;
            skipBlanks();
        }
    }
    return items;
}

std::string ShortNumberText(double value) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    if (ec != std::errc()) return {};
    return std::string(buf, end);
}

std::string SizeItemText(int width, int height) { return std::to_string(width) + "*" + std::to_string(height); }

// Whole kilobits only: 1999 gives "1 kbps".
std::string VideoBitrateItemText(int64_t bitsPerSecond) { return std::to_string(bitsPerSecond / 1000) + " kbps"; }

// Divides as floating point, so a fraction survives, unlike the video text.
std::string AudioBitrateItemText(int64_t bitsPerSecond) {
    return ShortNumberText(static_cast<double>(bitsPerSecond) / 1000.0) + " kbps";
}

std::string FrameRateItemText(double framesPerSecond) { return ShortNumberText(framesPerSecond) + " fps"; }

std::string SampleRateItemText(int64_t hertz) { return std::to_string(hertz) + " Hz"; }

std::string ChannelsItemText(int channels) {
    switch (channels) {
        case 1:
            return "1 Channel Mono";
        case 2:
            return "2 Channels Stereo";
        case 6:
            return "6 Channels";
        default:
            return std::to_string(channels);
    }
}

std::string CodecItemText(const std::string& codecName) {
    return codecName.empty() ? std::string("Default") : codecName;
}
