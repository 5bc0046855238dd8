/*
 * Writes the options of a conversion as text lines of the form prefix.field=value, leaving out
 * each listed field that still has its default. The two dump functions compare their struct with a
 * freshly made one, field by field through DUMP_FIELD; Add does the comparison, ValueText picks
 * the text by the field's type, and OneLine keeps the result on a single line.
 */
#include "batch/option_dump.h"

#include "batch/task_rules.h"

#include <cstdio>

namespace {

std::string ValueText(const std::string& value) { return value; }
std::string ValueText(bool value) { return value ? "1" : "0"; }
std::string ValueText(int value) { return std::to_string(value); }
// The overload is chosen by the field's declared type. Without this one a 64-bit field would not
// compile, as the conversions to bool, int, float and double are equally good.
std::string ValueText(int64_t value) { return std::to_string(value); }
std::string ValueText(float value) { return taskrules::DecimalText(value); }
std::string ValueText(double value) { return taskrules::DecimalText(value); }

// Multi-line texts (name=value lists) stay on one line with their line ends shown as "\n".
std::string OneLine(std::string text) {
    // One character becomes two, so the position moves on by two to continue after the inserted
    // text. A CR LF pair turns into the four characters \r\n. Backslashes already in the text are
    // left as they are.
    for (size_t pos = 0; (pos = text.find_first_of("\r\n", pos)) != std::string::npos;) {
        text.replace(pos, 1, text[pos] == '\n' ? "\\n" : "\\r");
        pos += 2;
    }
    return text;
}

// Both values must have the same type, since Value is deduced from each of them.
template <typename Value>
void Add(std::vector<std::string>& lines, const std::string& prefix, const char* field, const Value& value,
         const Value& reset) {
    // Equality is exact, also for floating-point fields. A field explicitly set to its default
    // cannot be told from an untouched one. Otherwise prefix "out", field GOPSize and value 12
    // give "out.GOPSize=12".
    if (value == reset) return;
    lines.push_back(prefix + "." + field + "=" + OneLine(ValueText(value)));
}

} // namespace

// Relies on locals called lines, prefix, options and reset. The argument is both the member
// accessed and the printed name, so Metadata.Title reads the nested member and prints
// "Metadata.Title".
#define DUMP_FIELD(name) Add(lines, prefix, #name, options.name, reset.name)

std::vector<std::string> DumpInputOptions(const TInputOptions& options, const std::string& prefix) {
    std::vector<std::string> lines;
    // Supplies the defaults from the struct itself, so a changed default needs no change here.
    const TInputOptions reset{};
    DUMP_FIELD(FileName);
    DUMP_FIELD(FileFormat);
    DUMP_FIELD(StartTime);
    DUMP_FIELD(ProgramID);
    DUMP_FIELD(ExtOptions);
    DUMP_FIELD(Tag);
    DUMP_FIELD(Tag2);
    return lines;
}

std::vector<std::string> DumpOutputOptions(const TOutputOptions& options, const std::string& prefix) {
    std::vector<std::string> lines;
    // The lines come out in the order of the calls below, whatever the order in the struct. A
    // field added to the struct stays out of the dump until it gets a call here.
    const TOutputOptions reset{};
    DUMP_FIELD(FileName);
    DUMP_FIELD(FileExt);
    DUMP_FIELD(FileFormat);
    DUMP_FIELD(PacketSize);
    DUMP_FIELD(MuxRate);
    DUMP_FIELD(MuxDelay);
    DUMP_FIELD(MuxPreload);
    DUMP_FIELD(AudioCodec);
    DUMP_FIELD(AudioPreset);
    DUMP_FIELD(DisableAudio);
    DUMP_FIELD(AudioVolume);
    DUMP_FIELD(AudioChannels);
    DUMP_FIELD(AudioSampleRate);
    DUMP_FIELD(AudioBitrate);
    DUMP_FIELD(AudioBitrateTolerance);
    DUMP_FIELD(AudioLanguage);
    DUMP_FIELD(AudioSync);
    DUMP_FIELD(AudioTag);
    DUMP_FIELD(VideoCodec);
    DUMP_FIELD(VideoPreset);
    DUMP_FIELD(DisableVideo);
    DUMP_FIELD(FrameRate);
    DUMP_FIELD(FrameSize);
    DUMP_FIELD(AspectRatio);
    DUMP_FIELD(GOPSize);
    DUMP_FIELD(VideoBitrate);
    DUMP_FIELD(VideoMaxRate);
    DUMP_FIELD(VideoMinRate);
    DUMP_FIELD(VideoBitrateTolerance);
    DUMP_FIELD(VideoBufSize);
    DUMP_FIELD(VideoSync);
    DUMP_FIELD(VideoTag);
    DUMP_FIELD(VideoFilters);
    DUMP_FIELD(VideoLanguage);
    DUMP_FIELD(SubtitleCodec);
    DUMP_FIELD(SubtitlePreset);
    DUMP_FIELD(DisableSubtitle);
    DUMP_FIELD(SubtitleLanguage);
    DUMP_FIELD(InputSync);
    DUMP_FIELD(CopyTimestamps);
    DUMP_FIELD(StartTime);
    DUMP_FIELD(RecordingTime);
    DUMP_FIELD(Metadata.TimeStamp);
    DUMP_FIELD(Metadata.Year);
    DUMP_FIELD(Metadata.Track);
    DUMP_FIELD(Metadata.Title);
    DUMP_FIELD(Metadata.Author);
    DUMP_FIELD(Metadata.Copyright);
    DUMP_FIELD(Metadata.Comment);
    DUMP_FIELD(Metadata.Album);
    DUMP_FIELD(Metadata.Genre);
    DUMP_FIELD(TargetType);
    DUMP_FIELD(TargetNorm);
    DUMP_FIELD(TargetDefaultNorm);
    DUMP_FIELD(AudioHook);
    DUMP_FIELD(VideoInputHook);
    DUMP_FIELD(VideoOutputHook);
    DUMP_FIELD(HookBitsPixel);
    DUMP_FIELD(Join);
    DUMP_FIELD(CopyJoin);
    DUMP_FIELD(ExtOptions);
    DUMP_FIELD(Tag);
    DUMP_FIELD(Tag2);
    return lines;
}

#undef DUMP_FIELD
