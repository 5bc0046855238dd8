/*
 * Turns error codes, times, sizes, numbers and stream properties into texts or plain values for
 * the engine. The helpers keep no state of their own, but the printf-based ones take their decimal
 * point from the process-wide numeric locale, which KeepCNumericLocale must have set first.
 * Library calls go through function pointers in ff::, and CodecName and MetadataValue test for a
 * missing pointer and fall back. Some helpers build on each other: StreamOrientation yields the
 * value that OrientationFilters turns into a filter chain, SourceFrameRate relies on the checks of
 * VariableFrameRate, and FileSize strips its path through PlainFileName.
 */
#include "engine/ff_utils.h"

#include <clocale>

#include "engine/ff_api.h"

#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

namespace {

// One code as the libraries return it, so errno values are stored negated, and its fixed wording.
// ErrorCodeText scans the table from the top and the first match wins.
struct TErrorEntry {
    int code;
    const char* text;
};

// FFmpeg's own error tags, and the errno values whose wording the program
// keeps; other errno values use the C library's description.
const TErrorEntry errorTable[] = {
    {AVERROR_BSF_NOT_FOUND, "Bitstream filter not found"},
    {AVERROR_DECODER_NOT_FOUND, "Decoder not found"},
    {AVERROR_DEMUXER_NOT_FOUND, "Demuxer not found"},
    {AVERROR_ENCODER_NOT_FOUND, "Encoder not found"},
    {AVERROR_EOF, "End of file"},
    {AVERROR_FILTER_NOT_FOUND, "Filter not found"},
    {AVERROR_MUXER_NOT_FOUND, "Muxer not found"},
    {AVERROR_PATCHWELCOME, "Not yet implemented in FFmpeg"},
    {AVERROR_OPTION_NOT_FOUND, "Option not found"},
    {AVERROR_PROTOCOL_NOT_FOUND, "Protocol not found"},
    {AVERROR_STREAM_NOT_FOUND, "Stream not found"},
    {AVERROR_INVALIDDATA, "Invalid data found when processing input"},
    {AVERROR_BUG, "Internal bug, should not have happened"},
    {AVERROR_BUG2, "Internal bug, should not have happened"},
    {AVERROR_BUFFER_TOO_SMALL, "Buffer too small"},
    {AVERROR_EXIT, "Immediate exit requested"},
    {AVERROR_EXTERNAL, "Generic error in an external library"},
    {AVERROR_UNKNOWN, "Unknown error occurred"},
    {AVERROR_EXPERIMENTAL, "Experimental feature"},
    {AVERROR_INPUT_CHANGED, "Input changed"},
    {AVERROR_OUTPUT_CHANGED, "Output changed"},
    {AVERROR_HTTP_BAD_REQUEST, "Server returned 400 Bad Request"},
    {AVERROR_HTTP_UNAUTHORIZED, "Server returned 401 Unauthorized (authorization failed)"},
    {AVERROR_HTTP_FORBIDDEN, "Server returned 403 Forbidden (access denied)"},
    {AVERROR_HTTP_NOT_FOUND, "Server returned 404 Not Found"},
    {AVERROR_HTTP_OTHER_4XX, "Server returned 4XX Client Error, but not one of 40{0,1,3,4}"},
    {AVERROR_HTTP_SERVER_ERROR, "Server returned 5XX Server Error reply"},
    {-1, "Operation not permitted"},
    {AVERROR(ENOENT), "No such file or directory"},
    {AVERROR(EINVAL), "Invalid argument / Invalid data found when processing input"},
    {AVERROR(ENOMEM), "Not enough space / Out of memory"},
    {AVERROR(EAGAIN), "Resource temporarily unavailable / Try again"},
    {AVERROR(EIO), "I/O error"},
    {AVERROR(EACCES), "Permission denied"},
    {AVERROR(EEXIST), "File exists"},
    {AVERROR(EISDIR), "Is a directory"},
    {AVERROR(ENOSPC), "No space left on device"},
    {AVERROR(ENOSYS), "Function not implemented"},
    {AVERROR(EPIPE), "Broken pipe"},
    {AVERROR(ERANGE), "Result too large"},
    {AVERROR(EDOM), "Domain error"},
    {AVERROR(EILSEQ), "Illegal byte sequence"},
};

} // namespace

std::string ErrorCodeText(int code) {
    for (const TErrorEntry& entry : errorTable)
        if (entry.code == code) return entry.text;
    // Only small negative codes can be negated errno values; FFmpeg's tags lie far below -4096.
    // The C library returns null for a number it does not know, which then falls through to the
    // numbered text.
    if (code < 0 && code > -4096) {
        if (const char* text = strerrordesc_np(-code)) return text;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "Error number %d occurred", code);
    return buf;
}

std::string ErrorText(const std::string& prefix, int code) { return prefix + ": " + ErrorCodeText(code); }

std::string DurationText(int64_t us) {
    if (us == NoTimeValue) return "N/A";
    const char* sign = us < 0 ? "-" : "";
    // Adding 1 before the negation keeps it within int64_t for every negative value. For -1500000
    // this gives 1499999 + 1 = 1500000, shown as "-00:00:01.500".
    uint64_t v = us < 0 ? static_cast<uint64_t>(-(us + 1)) + 1 : static_cast<uint64_t>(us);
    uint64_t ms = v / 1000;
    char buf[64];
    // Hours are not reduced, while minutes and seconds wrap at 60. 3723004567 µs is 3723004 ms and
    // becomes "01:02:03.004"; the rest below a millisecond is cut off, not rounded.
    std::snprintf(buf, sizeof buf, "%s%.2llu:%.2llu:%.2llu.%.3llu", sign, (unsigned long long)(ms / 3600000),
                  (unsigned long long)(ms / 60000 % 60), (unsigned long long)(ms / 1000 % 60),
                  (unsigned long long)(ms % 1000));
    return buf;
}

std::string DurationTextShort(int64_t us) {
    if (us == NoTimeValue) return "N/A";
    const char* sign = us < 0 ? "-" : "";
    uint64_t v = us < 0 ? static_cast<uint64_t>(-(us + 1)) + 1 : static_cast<uint64_t>(us);
    // Whole seconds are cut off, not rounded: 59999999 µs still reads "00:00:59".
    uint64_t s = v / 1000000;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s%.2llu:%.2llu:%.2llu", sign, (unsigned long long)(s / 3600),
                  (unsigned long long)(s / 60 % 60), (unsigned long long)(s % 60));
    return buf;
}

std::string SizeText(int64_t bytes) {
    char buf[64];
    // Each limit belongs to the smaller unit: 1024 gives "1024 Byte", 1025 gives "1.00 KB" and
    // exactly 1 MiB gives "1024.00 KB". Negative counts also land in this branch.
    if (bytes <= 1024)
        std::snprintf(buf, sizeof buf, "%lld Byte", static_cast<long long>(bytes));
    else if (bytes <= 0x100000)
        std::snprintf(buf, sizeof buf, "%.2f KB", bytes / 1024.0);
    else if (bytes <= 0x40000000)
        std::snprintf(buf, sizeof buf, "%.2f MB", bytes / (1024.0 * 1024.0));
    else
        std::snprintf(buf, sizeof buf, "%.2f GB", bytes / (1024.0 * 1024.0 * 1024.0));
    return buf;
}

int64_t FileSize(const std::string& path) {
    struct stat st {};
    // The prefix has to go before stat sees the path. Any stat failure, not just a missing file,
    // ends in -1, so 0 always means an existing empty file.
    if (::stat(PlainFileName(path).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
    return static_cast<int64_t>(st.st_size);
}

namespace {
constexpr double UnixEpochDays = 25569.0; // 1970-01-01 as days since 1899-12-30

// Seconds east of UTC at that instant, daylight saving included, so the result depends on the
// moment asked for and not only on the zone.
long localOffsetSeconds(time_t at) {
    struct tm local {};
    localtime_r(&at, &local);
    return local.tm_gmtoff;
}
} // namespace

double UnixToLocalDateTime(int64_t seconds) {
    time_t t = static_cast<time_t>(seconds);
    // Shifting the seconds by the offset before dividing makes the day fraction local time: second
    // 0 in a zone one hour ahead gives 25569 + 3600 / 86400, about 25569.0417.
    return UnixEpochDays + static_cast<double>(seconds + localOffsetSeconds(t)) / 86400.0;
}

int64_t LocalDateTimeToUnix(double dateTime) {
    double localSeconds = (dateTime - UnixEpochDays) * 86400.0;
    // A day fraction in a double is rarely exact, so rounding instead of truncating recovers the
    // intended second. The guess reads the local clock as if it were UTC.
    int64_t guess = static_cast<int64_t>(std::llround(localSeconds));
    // The offset belongs to the UTC instant; one correction step settles it.
    int64_t utc = guess - localOffsetSeconds(static_cast<time_t>(guess));
    // Take a zone moving from +1 h to +2 h at 01:00 UTC and local time 01:30. The guess of 01:30
    // UTC finds +2 h and yields 23:30 of the day before; the offset there is +1 h, which gives the
    // right 00:30 UTC.
    return guess - localOffsetSeconds(static_cast<time_t>(utc));
}

// Tries the library's codec for the id first, then the special MPEG-TS id, then the codec attached
// to the context, and last the container's tag, so a non-null context always yields some text.
std::string CodecName(const AVCodecContext* context, bool encoder) {
    if (!context) return {};
    const AVCodec* codec = nullptr;
    if (context->codec_id != AV_CODEC_ID_NONE && ff::avcodec_find_encoder)
        codec = encoder ? ff::avcodec_find_encoder(context->codec_id) : ff::avcodec_find_decoder(context->codec_id);
    auto trim = [](std::string s) {
        size_t b = s.find_first_not_of(" \t\r\n");
        size_t e = s.find_last_not_of(" \t\r\n");
        // Text of nothing but white space becomes empty, which lets the callers below treat a
        // blank name like a missing one.
        return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    };
    if (codec) {
        std::string longName = codec->long_name ? trim(codec->long_name) : std::string();
        if (!longName.empty()) return std::string(codec->name) + "(" + longName + ")";
        return codec->name;
    }
    if (context->codec_id == AV_CODEC_ID_MPEG2TS) return "mpeg2ts";
    if (context->codec && context->codec->name) {
        std::string name = trim(context->codec->name);
        if (!name.empty()) return name;
    }
    unsigned tag = context->codec_tag;
    char buf[64];
    // The tag holds its first character in the lowest byte: 0x31637661 splits into 'a', 'v', 'c',
    // '1' and prints as "avc1 / 0x31637661". One unprintable byte is enough to show the number
    // alone.
    unsigned char c[4] = {static_cast<unsigned char>(tag & 0xFF), static_cast<unsigned char>((tag >> 8) & 0xFF),
                          static_cast<unsigned char>((tag >> 16) & 0xFF), static_cast<unsigned char>(tag >> 24)};
    bool printable = true;
    for (unsigned char ch : c) printable = printable && ch >= 32 && ch <= 126;
    if (printable)
        std::snprintf(buf, sizeof buf, "%c%c%c%c / 0x%04X", c[0], c[1], c[2], c[3], tag);
    else
        std::snprintf(buf, sizeof buf, "0x%04x", tag);
    return buf;
}

std::string MetadataValue(const AVDictionary* metadata, const std::string& key, const std::string& defaultValue) {
    if (!metadata || !ff::av_dict_get) return defaultValue;
    // With flags 0 the key must match as a whole but in any letter case. A key that exists with an
    // empty value returns that empty value, not the default.
    const AVDictionaryEntry* entry = ff::av_dict_get(metadata, key.c_str(), nullptr, 0);
    return entry && entry->value ? entry->value : defaultValue;
}

std::string MediaTypeName(int type) {
    switch (type) {
        case AVMEDIA_TYPE_VIDEO:
            return "Video";
        case AVMEDIA_TYPE_AUDIO:
            return "Audio";
        case AVMEDIA_TYPE_DATA:
            return "Data";
        case AVMEDIA_TYPE_SUBTITLE:
            return "Subtitle";
        case AVMEDIA_TYPE_ATTACHMENT:
            return "Attachment";
        default:
            return "Unknown";
    }
}

std::string SplitFirst(std::string& text, const std::string& separator, bool remove) {
    // An empty separator would be found at position 0 and never shorten the text, so a caller
    // looping with remove would not end; it counts as not found instead.
    size_t pos = separator.empty() ? std::string::npos : text.find(separator);
    if (pos == std::string::npos) {
        std::string head = text;
        if (remove) text.clear();
        return head;
    }
    std::string head = text.substr(0, pos);
    // The separator goes with the head: "a:b:c" split at ":" returns "a" and leaves "b:c". For
    // "a:" the text ends up empty, just as it does when there is no separator.
    if (remove) text.erase(0, pos + separator.size());
    return head;
}

std::string PlainFileName(const std::string& name) {
    static const std::string prefix = "unicode:utf8:";
    // The prefix has 13 characters, so a name of 14 or more has something left after it; the bare
    // prefix is returned unchanged.
    if (name.size() >= 14 && name.compare(0, prefix.size(), prefix) == 0) return name.substr(prefix.size());
    return name;
}

std::string NumberText(double value) {
    char buf[64];
    // Fifteen digits hide binary noise, so 0.1 prints as "0.1" and not 0.10000000000000001. Very
    // large or small values switch to exponent form, such as "1e+15".
    std::snprintf(buf, sizeof buf, "%.15g", value);
    return buf;
}

std::string FormatTextV(const char* format, va_list args) {
    char small[1024];
    va_list copy;
    // Formatting uses up an argument list, and a long text needs a second pass; the first pass
    // therefore works on a copy and leaves args for the other.
    va_copy(copy, args);
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return {};
    // n excludes the terminating zero, so up to 1023 characters fit the local buffer. A longer
    // text gets n + 1 bytes for the second pass, and the resize then drops the zero.
    if (static_cast<size_t>(n) < sizeof small) return std::string(small, n);
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), format, args);
    big.resize(n);
    return big;
}

std::string FormatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatTextV(format, args);
    va_end(args);
    return text;
}

int UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Process id 0 means the calling thread. The call can fail, for instance where the kernel's
    // mask is larger than cpu_set_t; the fall-back may itself report 0, hence the lower bound of
    // 1.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return count;
    }
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// Changes the locale of the whole process, so call it while no other thread is formatting or
// parsing numbers.
void KeepCNumericLocale() { std::setlocale(LC_NUMERIC, "C"); }

TDisplayOrientation StreamOrientation(const AVStream* stream) {
    TDisplayOrientation result;
    if (!stream) return result;
    size_t size = 0;
    const uint8_t* data = ff::av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    // Data too short for nine 32-bit values is ignored and the stream counts as upright. The copy
    // below also avoids reading the bytes through a possibly misaligned pointer.
    if (!data || size < 9 * sizeof(int32_t)) return result;
    int32_t matrix[9];
    std::memcpy(matrix, data, sizeof matrix);
    // A negative determinant of the 2x2 part is a mirror image after the
    // turn; taking the mirror out of the first column leaves the turn alone.
    const double determinant = double(matrix[0]) * matrix[4] - double(matrix[1]) * matrix[3];
    if (determinant < 0) {
        result.Mirrored = true;
        matrix[0] = -matrix[0];
        matrix[3] = -matrix[3];
        matrix[6] = -matrix[6];
    }
    // The library gives the counter-clockwise angle of the turn.
    const double angle = ff::av_display_rotation_get(matrix);
    if (std::isnan(angle)) return TDisplayOrientation{};
    // Negating makes the angle clockwise, and rounding snaps it to the nearest quarter turn. An
    // angle of 90 gives -1, and since % keeps the sign, adding 4 turns that into 3 quarters, or
    // 270 degrees.
    const long quarters = std::lround(-angle / 90.0);
    result.Rotation = static_cast<int>(((quarters % 4) + 4) % 4) * 90;
    return result;
}

bool VariableFrameRate(const AVStream* stream) {
    if (!stream) return false;
    const AVRational rate = stream->r_frame_rate, average = stream->avg_frame_rate;
    // Missing rates count as constant, and the check also keeps zero out of the divisions below.
    if (rate.num <= 0 || rate.den <= 0 || average.num <= 0 || average.den <= 0) return false;
    // 30000/1001 against 30 differs by 0.1 % and stays constant; a base rate of 60 with an average
    // of 30 gives a ratio of 2 and counts as variable.
    return std::fabs(av_q2d(rate) / av_q2d(average) - 1.0) > 0.01;
}

AVRational SourceFrameRate(const AVStream* stream) {
    if (!stream || stream->r_frame_rate.num <= 0 || stream->r_frame_rate.den <= 0) return AVRational{0, 1};
    // The average needs no check of its own here, because VariableFrameRate returns true only when
    // both rates are positive.
    if (VariableFrameRate(stream)) return ff::av_d2q(av_q2d(stream->avg_frame_rate), 65535);
    return stream->r_frame_rate;
}

std::string OrientationFilters(const TDisplayOrientation& orientation) {
    std::string chain;
    switch (orientation.Rotation) {
        case 90:
            chain = "transpose=clock";
            break;
        case 180:
            chain = "hflip,vflip";
            break;
        case 270:
            chain = "transpose=cclock";
            break;
        default:
            break;
    }
    // The mirror must follow the turn, as TDisplayOrientation defines it: 270 with Mirrored gives
    // "transpose=cclock,hflip". Swapping the two would turn the picture the wrong way.
    if (orientation.Mirrored) chain += chain.empty() ? "hflip" : ",hflip";
    return chain;
}

// Differs from std::round, which takes 2.5 to 3. The value must fit an int, as the cast does not
// check it.
int RoundEven(double value) {
    // The default rounding mode rounds halves to even.
    return static_cast<int>(std::nearbyint(value));
}

bool ReadNumber(const std::string& text, double& value) {
    if (text.empty()) return false;
    const char* begin = text.data();
    // from_chars does not accept a leading plus sign, so it is skipped by hand.
    if (*begin == '+') ++begin;
    auto result = std::from_chars(begin, text.data() + text.size(), value);
    // The end check rejects trailing text: "1,5" stops at the comma and fails with value already
    // set to 1. from_chars also accepts "inf" and "nan", which the last test turns away.
    return result.ec == std::errc() && result.ptr == text.data() + text.size() && std::isfinite(value);
}
