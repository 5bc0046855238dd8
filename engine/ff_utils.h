// Small helpers shared by every engine unit: error texts, time and size
// texts, metadata look-up and option text splitting.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

struct AVCodecContext;
struct AVDictionary;

// The "no value" marker of every microsecond time (the smallest Int64).
constexpr int64_t NoTimeValue = INT64_MIN;

// prefix + ": " + the text of an FFmpeg error code or a negated errno value;
// "Error number %d occurred" for a code nobody knows.
std::string ErrorText(const std::string& prefix, int code);
// The text alone.
std::string ErrorCodeText(int code);

// "HH:MM:SS.mmm" of microseconds; "N/A" for NoTimeValue. Hours do not wrap.
std::string DurationText(int64_t microseconds);
// "HH:MM:SS" of microseconds.
std::string DurationTextShort(int64_t microseconds);
// "%d Byte", "%.2f KB", "%.2f MB", "%.2f GB".
std::string SizeText(int64_t bytes);
// -1 when the path does not exist or is a folder.
int64_t FileSize(const std::string& path);

// Seconds since 1970 to a local date-time (days since 1899-12-30) and back.
double UnixToLocalDateTime(int64_t seconds);
int64_t LocalDateTimeToUnix(double dateTime);

// "name(long name)" of the encoder or decoder for the context's codec, or the
// fall-backs for contexts without a codec.
std::string CodecName(const AVCodecContext* context, bool encoder);
std::string MetadataValue(const AVDictionary* metadata, const std::string& key, const std::string& defaultValue = {});
// "Video", "Audio", "Data", "Subtitle", "Attachment", "Unknown".
std::string MediaTypeName(int type);

// The part before the first separator (all of it when there is none); with
// remove, text keeps only what follows the separator (empty when none).
std::string SplitFirst(std::string& text, const std::string& separator, bool remove);

// File names that arrive with the "unicode:utf8:" prefix lose it: Linux names
// are UTF-8 bytes and pass unchanged.
std::string PlainFileName(const std::string& name);

// printf into a string of any length.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatTextV(const char* format, va_list args);

// Shortest text of a number with up to 15 significant digits and a point as
// decimal separator, as option texts write numbers.
std::string NumberText(double value);

// The cores this process may run on: its CPU affinity (taskset, a container's
// cpuset), not every core of the machine as std::thread::hardware_concurrency
// counts them. At least 1.
int UsableCores();

// Rounds to the nearest integer, ties to even (2.5 -> 2, 3.5 -> 4).
int RoundEven(double value);

// Reads the whole text as a finite number with a point (C locale; a leading
// "+" allowed); false, value untouched or partial, otherwise.
bool ReadNumber(const std::string& text, double& value);

// Sets the numeric locale back to "C". The libraries, option texts, settings
// files and strtod read and write numbers with a point; Qt switches the
// process to the desktop's locale when the application object is made, so
// the program calls this right after. Only texts shown to a person are
// formatted for the desktop's locale (QLocale).
void KeepCNumericLocale();

struct AVRational;
struct AVStream;

// How a video stream's display matrix asks its pictures to be shown: turned
// clockwise by Rotation degrees (0, 90, 180 or 270), then mirrored left to
// right when Mirrored. No matrix: neither.
struct TDisplayOrientation {
    int Rotation = 0;
    bool Mirrored = false;
    bool Upright() const { return Rotation == 0 && !Mirrored; }
    // True when width and height trade places.
    bool Turned() const { return Rotation == 90 || Rotation == 270; }
};
TDisplayOrientation StreamOrientation(const AVStream* stream);

// True when a video stream's pictures come at changing intervals (a phone's
// clip of 24, 30 and 60 fps parts): its real base rate, a multiple of every
// rate in it, and its average rate differ by more than 1 %.
bool VariableFrameRate(const AVStream* stream);
// The frame rate that converts a video stream at the rate of its source: the
// real base rate, or the average of a variable-rate stream (its terms within
// what every encoder's time base takes); 0/1 when the stream gives neither.
AVRational SourceFrameRate(const AVStream* stream);
// The filter chain that makes such pictures upright ("transpose=clock",
// "hflip,vflip", ...); empty when they are upright already.
std::string OrientationFilters(const TDisplayOrientation& orientation);
