/*
 * Turns option texts, typed values, presets, targets and ExtOptions lines into the settings from
 * which inputs, outputs and their streams are made. A name is first looked up in a static table,
 * whose entry writes a field or calls a handler; other names go to setGeneric, which tries them on
 * stored library contexts or finds them among private options, and records them. The Apply and
 * Collect methods later replay these records, in order, on the real contexts. The libraries must
 * be loaded before an object is constructed, since the stores are allocated there. The reset
 * methods at the end drop what one input, output or stream has used up.
 */
#include "engine/ff_options.h"

#include "engine/ff_base.h"
#include "engine/ff_log.h"
#include "engine/ff_presets.h"
#include "engine/ff_utils.h"

#include <strings.h>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace {

// Compares with six fixed characters, so the result depends on neither the locale nor the sign of
// char, as std::isspace would.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string trim(const std::string& text) {
    // Both ends move inwards and stop when they meet, so a text of blanks only gives an empty
    // string.
    size_t begin = 0, end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

std::string lower(std::string text) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char above 127 can be.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a `to` that contains `from` is not replaced
    // again. `from` must not be empty: an empty text is found at every position and the loop would
    // not end.
    for (size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size())
        text.replace(pos, from.size(), to);
}

// Lines of a text (CR LF, CR or LF), each trimmed.
std::vector<std::string> trimmedLines(const std::string& text) {
    std::string normalised = text;
    // The pair has to go first. Replacing lone CRs first would turn "a\r\nb" into two line ends
    // and add an empty line.
    replaceAll(normalised, "\r\n", "\n");
    replaceAll(normalised, "\r", "\n");
    std::vector<std::string> lines;
    std::istringstream stream(normalised);
    // Empty lines inside the text are kept and left to the callers to skip; a line end at the very
    // end of the text adds no further line.
    for (std::string line; std::getline(stream, line);) lines.push_back(trim(line));
    return lines;
}

// Strict conversions: the whole text must be the number; the error names
// the value as the run-time library's conversion error does.
bool tryInt64(const std::string& text, int64_t& value) {
    // Takes an optional sign, then decimal digits, or hexadecimal ones after "0x" or "$": "-$10"
    // gives -16. Blanks are not skipped, so callers trim where they allow them. `value` is written
    // only on success.
    const char* begin = text.data();
    const char* end = begin + text.size();
    bool negative = false;
    if (begin != end && (*begin == '+' || *begin == '-')) negative = *begin++ == '-';
    int base = 10;
    // More than two characters are required, so a bare "0x" is not taken as a prefix; it is then
    // read as decimal, stops at the "x" and is refused.
    if (end - begin > 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X')) {
        begin += 2;
        base = 16;
    } else if (begin != end && *begin == '$') {
        ++begin;
        base = 16;
    }
    // Refuses a text with nothing after its sign or prefix ("+", "$") and one with a second sign
    // ("+-5", "$-5").
    if (begin == end || *begin == '+' || *begin == '-') return false;
    // Read without sign, because the magnitude of INT64_MIN, 2^63, does not fit into a signed
    // 64-bit number.
    uint64_t magnitude = 0;
    auto [ptr, ec] = std::from_chars(begin, end, magnitude, base);
    if (ec != std::errc() || ptr != end) return false;
    // The negative range reaches one further than the positive one, hence the two limits.
    if (!negative && magnitude > static_cast<uint64_t>(INT64_MAX)) return false;
    if (negative && magnitude > static_cast<uint64_t>(INT64_MAX) + 1) return false;
    // The negation is done on the unsigned value, where it wraps instead of overflowing: 2^63
    // stays 2^63 and converts to INT64_MIN.
    value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

int64_t toInt64(const std::string& text) {
    int64_t value = 0;
    if (!tryInt64(text, value)) throw FFmpegException("'" + text + "' is not a valid integer value");
    return value;
}

int toInt(const std::string& text) {
    // Read with 64 bits and then checked against the range of int, so "3000000000" is refused
    // instead of being cut to another number.
    int64_t value = 0;
    if (!tryInt64(text, value) || value < INT_MIN || value > INT_MAX)
        throw FFmpegException("'" + text + "' is not a valid integer value");
    return static_cast<int>(value);
}

bool tryDouble(const std::string& text, double& value) {
    // std::from_chars always expects a decimal point, whatever the locale, but accepts no leading
    // plus, so that is skipped by hand.
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+') ++begin;
    if (begin == end) return false;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    // std::from_chars also reads "inf" and "nan"; the isfinite check refuses them. When false is
    // returned, `value` may still hold the leading part of the text: "1.5x" leaves 1.5 there.
    return ec == std::errc() && ptr == end && std::isfinite(value);
}

double toDouble(const std::string& text) {
    double value = 0;
    if (!tryDouble(text, value)) throw FFmpegException("'" + text + "' is not a valid floating point value");
    return value;
}

// strtol with base detection from a position; advances it past the number.
long readLong(const std::string& text, size_t& pos) {
    // A number missing at the end of a map text counts as 0. When no digits are found, the result
    // is 0 as well and `pos` stays where it was. Base 0 means that "0x10" reads as 16 and "010" as
    // 8.
    if (pos >= text.size()) return 0;
    const char* start = text.c_str() + pos;
    char* end = nullptr;
    long value = std::strtol(start, &end, 0);
    pos += static_cast<size_t>(end - start);
    return value;
}

// Option flags of each codec context of the store, by media type (data and
// attachment contexts take every codec option).
constexpr int StoreTypeFlags[5] = {AV_OPT_FLAG_VIDEO_PARAM, AV_OPT_FLAG_AUDIO_PARAM, 0, AV_OPT_FLAG_SUBTITLE_PARAM, 0};

// Rate options that the codec library shares between audio and video; in this
// option vocabulary they are the video stream's ("ab", "abt" ... name the
// audio ones), so they are kept away from the audio context.
bool isVideoRateOption(const std::string& name) {
    return name == "b" || name == "maxrate" || name == "minrate" || name == "bufsize";
}

bool classHasOption(const AVClass* cls, const char* name) {
    // With AV_OPT_SEARCH_FAKE_OBJ the address of the class pointer stands in for an object, so the
    // options of a codec or format can be searched without creating a context of it.
    if (!cls) return false;
    return ff::av_opt_find(&cls, name, nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ) != nullptr;
}

bool codecPrivateOption(const std::string& name) {
    // The iteration state has to start as null. The walk covers each codec of the library,
    // encoders and decoders alike, so a hit does not tell which codec, or which direction, has the
    // option.
    void* opaque = nullptr;
    while (const AVCodec* codec = ff::av_codec_iterate(&opaque))
        if (classHasOption(codec->priv_class, name.c_str())) return true;
    return false;
}

bool formatPrivateOption(const std::string& name) {
    void* opaque = nullptr;
    while (const AVOutputFormat* muxer = ff::av_muxer_iterate(&opaque))
        if (classHasOption(muxer->priv_class, name.c_str())) return true;
    // The demuxer walk needs a fresh null state; what the muxer walk left behind means nothing to
    // it.
    opaque = nullptr;
    while (const AVInputFormat* demuxer = ff::av_demuxer_iterate(&opaque))
        if (classHasOption(demuxer->priv_class, name.c_str())) return true;
    return false;
}

std::string programFolder() {
    // Resolves the link to the running program. The result ends in a slash in every case, so a
    // file name can be appended directly; when the link cannot be read, the current folder is
    // used.
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return "./";
    std::string folder = exe.parent_path().string();
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

} // namespace

// ---------------------------------------------------------------------------
// Life cycle

TFFmpegOptions::TFFmpegOptions() { createGenericStore(); }

TFFmpegOptions::~TFFmpegOptions() = default;

void TFFmpegOptions::Reset() {
    // Assigns just the TOptionState part of the object, which puts its fields back to their
    // initial values.
    static_cast<TOptionState&>(*this) = TOptionState{};
    // The records and the stores belong together: the records tell which options were set in the
    // stores. Both are therefore renewed here, and pointers obtained earlier from CodecDefaults
    // are no longer valid.
    genericOptions_.clear();
    lastOptionError_.clear();
    createGenericStore();
}

void TFFmpegOptions::createGenericStore() {
    // The library functions are called through pointers that can be null. An options object cannot
    // be made before the libraries are loaded: its constructor throws here.
    if (!ff::avcodec_alloc_context3 || !ff::avformat_alloc_context || !ff::sws_alloc_context)
        throw FFmpegException("FFmpeg libraries are not loaded");
    // The index is the AVMediaType value itself: 0 video, 1 audio, 2 data, 3 subtitle, 4
    // attachment. StoreTypeFlags follows the same order.
    for (int type = 0; type < 5; ++type) {
        // Allocated without a codec, so the context holds the generic defaults and no private
        // options; these are searched by name in setGeneric.
        CodecContextPtr context(ff::avcodec_alloc_context3(nullptr));
        if (!context) throw FFmpegException("avcodec_alloc_context3 failed");
        context->codec_type = static_cast<AVMediaType>(type);
        codecStore_[type] = std::move(context);
    }
    formatStore_.reset(ff::avformat_alloc_context());
    if (!formatStore_) throw FFmpegException("avformat_alloc_context failed");
    scalerStore_.reset(ff::sws_alloc_context());
    if (!scalerStore_) throw FFmpegException("sws_alloc_context failed");
    // Gives the store a known scaling method that ScalerFlags returns until an option changes it.
    ff::av_opt_set_int(scalerStore_.get(), "sws_flags", SWS_BICUBIC, 0);
}

void TFFmpegOptions::fail(const std::string& text) const { throw FFmpegException(text); }

// Only the exact text "0" switches off. An empty value, "false" and "00" all count as on. The
// method stores nothing; the caller assigns the result.
bool TFFmpegOptions::setSwitch(const std::string& value) const { return value != "0"; }

// ---------------------------------------------------------------------------
// Dispatcher

namespace {

using O = TFFmpegOptions;
using S = const std::string&;
const char* const CropRemoved = "Removed, use the crop filter instead";
const char* const PadRemoved = "Removed, use the pad filter instead";

} // namespace

// One entry per option the task interprets itself; a name not listed here
// goes to the generic mechanism of the libraries' contexts.
const TFFmpegOptions::TOptionEntry TFFmpegOptions::optionEntries_[] = {
    {"loglevel", 0, [](O&, S, S v) { FFLogger().SetLogLevelText(v); }},
    // Settings stored from the value.
    {"f", ofSkipEmpty, [](O& o, S, S v) { o.FileFormat = v; }},
    {"fs", 0, [](O& o, S, S v) { o.LimitFileSize = toInt64(v); }},
    {"dframes", 0, nullptr, okInteger, &O::DataMaxFrames},
    {"dump", 0, nullptr, okSwitch, &O::DoPacketDump},
    {"hex", 0, nullptr, okSwitch, &O::DoHexDump},
    {"re", 0, nullptr, okSwitch, &O::RateEmulation},
    {"loop_input", 0, nullptr, okSwitch, &O::LoopInput},
    {"loop_output", 0, nullptr, okInteger, &O::LoopOutput},
    {"v", 0, nullptr, okInteger, &O::Verbose},
    {"vsync", 0, nullptr, okInteger, &O::VideoSyncMethod},
    {"async", 0, nullptr, okInteger, &O::AudioSyncMethod},
    {"adrift_threshold", 0, nullptr, okNumber, &O::AudioDriftThreshold},
    {"vglobal", 0, nullptr, okInteger, &O::VideoGlobalHeader},
    {"copyts", 0, nullptr, okSwitch, &O::CopyTs},
    {"copytb", 0, nullptr, okSwitch, &O::CopyTb},
    {"shortest", 0, nullptr, okSwitch, &O::Shortest},
    {"dts_delta_threshold", 0, nullptr, okNumber, &O::DtsDeltaThreshold},
    {"programid", 0, nullptr, okInteger, &O::ProgramId},
    {"xerror", 0, nullptr, okSwitch, &O::ExitOnError},
    {"copyinkf", 0, [](O& o, S, S v) { o.CopyInitialNonKeyframes = o.setSwitch(v) ? 1 : 0; }},
    {"vframes", 0, nullptr, okInteger, &O::VideoMaxFrames},
    {"intra", 0, nullptr, okSwitch, &O::IntraOnly},
    {"vn", 0, nullptr, okSwitch, &O::VideoDisable},
    {"vdt", 0, nullptr, okInteger, &O::VideoDiscard},
    {"me_threshold", 0, nullptr, okInteger, &O::METhreshold},
    {"sameq", 0, nullptr, okSwitch, &O::SameQuality},
    {"passlogfile", 0, [](O& o, S, S v) { o.PassLogFileName = v; }},
    {"deinterlace", 0, [](O& o, S, S v) { o.setDeinterlace(v); }},
    {"psnr", 0, nullptr, okSwitch, &O::DoPSNR},
    {"top", 0, nullptr, okInteger, &O::TopFieldFirst},
    {"dc", 0, nullptr, okInteger, &O::IntraDCPrecision},
    {"vlang", 0, [](O& o, S, S v) { o.VideoLanguage = v; }},
    {"qphist", 0, nullptr, okSwitch, &O::QPHistogram},
    {"force_fps", 0, nullptr, okSwitch, &O::ForceFps},
    {"force_key_frames", 0, [](O& o, S, S v) { o.ForcedKeyFrames = v; }},
    {"aframes", 0, nullptr, okInteger, &O::AudioMaxFrames},
    {"aq", 0, nullptr, okNumber, &O::AudioQScale},
    {"an", 0, nullptr, okSwitch, &O::AudioDisable},
    {"vol", 0, nullptr, okInteger, &O::AudioVolume},
    {"loudness", 0, [](O& o, S, S v) { o.LoudnessTarget = toDouble(v); }},
    {"audio_track", 0,
     [](O& o, S, S v) {
         // "all" becomes the constant AllAudioTracks, other texts must be integers. Zero is
         // refused because tracks count from 1, and so is anything below the constant.
         o.AudioTrack = v == "all" ? O::AllAudioTracks : toInt(v);
         if (o.AudioTrack < O::AllAudioTracks || o.AudioTrack == 0)
             o.fail("audio_track: '" + v + "' is not a track number from 1 or all");
     }},
    {"alang", 0, [](O& o, S, S v) { o.AudioLanguage = v; }},
    {"sn", 0, nullptr, okSwitch, &O::SubtitleDisable},
    {"slang", 0, [](O& o, S, S v) { o.SubtitleLanguage = v; }},
    {"keepsubtitles", 0, nullptr, okSwitch, &O::SubtitleKeep},
    {"burnsubtitles", 0, [](O& o, S, S v) { o.SubtitleBurn = v; }},
    {"vc", 0, nullptr, okInteger, &O::TVChannel},
    {"tvstd", 0, [](O& o, S, S v) { o.TVStandard = v; }},
    {"isync", 0, nullptr, okSwitch, &O::InputSync},
    {"muxdelay", 0, nullptr, okNumber, &O::MuxMaxDelay},
    {"muxpreload", 0, nullptr, okNumber, &O::MuxPreload},
    {"rc_override", 0, [](O& o, S, S v) { o.RcOverride = v; }},
    {"vstats_file", 0, [](O& o, S, S v) { o.VStatsFileName = v; }},
    // Stream, metadata and chapter maps.
    {"map", 0, [](O& o, S, S v) { o.setMap(v); }},
    {"map_meta_data", 0, [](O& o, S, S v) { o.setMetaDataMap(v); }},
    {"map_chapters", 0, [](O& o, S, S v) { o.setChapterMap(v); }},
    // Times.
    {"t", 0, nullptr, okTime, &O::RecordingTime},
    {"ss", 0, nullptr, okTime, &O::StartTime},
    {"itsoffset", 0, nullptr, okTime, &O::InputTsOffset},
    {"timestamp", 0, [](O& o, S n, S v) { o.setRecordingTimestamp(n, v); }},
    {"itsscale", 0, [](O& o, S, S v) { o.setTsScale(v); }},
    {"metadata", 0, [](O& o, S, S v) { o.setMetadata(v); }},
    {"timelimit", 0, [](O& o, S, S) { o.warnTimeLimit(); }},
    {"target", 0, [](O& o, S, S v) { o.setTarget(v); }},
    {"threads", 0, [](O& o, S, S v) { o.setThreads(v); }},
    // Bit rates.
    {"b", 0, [](O& o, S n, S v) { o.setBitrate(n, v); }},
    {"vb", 0, [](O& o, S n, S v) { o.setBitrate(n, v); }},
    {"ab", 0, [](O& o, S n, S v) { o.setBitrate(n, v); }},
    // Frame rate, size, aspect, sample and pixel formats.
    {"r", 0, [](O& o, S, S v) { o.setFrameRate(v); }},
    {"s", 0, [](O& o, S, S v) { o.setFrameSize(v); }},
    {"aspect", 0, [](O& o, S, S v) { o.setFrameAspect(v); }},
    {"pix_fmt", 0, [](O& o, S, S v) { o.setPixelFormat(v); }},
    {"sample_fmt", 0, [](O& o, S, S v) { o.setSampleFormat(v); }},
    {"qscale", 0, [](O& o, S, S v) { o.setQScale(v); }},
    // Codec names.
    {"vcodec", 0, [](O& o, S, S v) { o.setCodecName(AVMEDIA_TYPE_VIDEO, v); }},
    {"acodec", 0, [](O& o, S, S v) { o.setCodecName(AVMEDIA_TYPE_AUDIO, v); }},
    {"scodec", 0, [](O& o, S, S v) { o.setCodecName(AVMEDIA_TYPE_SUBTITLE, v); }},
    {"pass", 0, [](O& o, S, S v) { o.setPass(v); }},
    {"vstats", 0, [](O& o, S, S v) { o.setVStats(v); }},
    {"vhook", 0, [](O& o, S, S v) { o.setVideoHook(v); }},
    // Filter graph.
    {"vfilters", ofSkipEmpty, [](O& o, S, S v) { o.VideoFilters = v; }},
    {"vf", ofSkipEmpty, [](O& o, S, S v) { o.VideoFilters = v; }},
    {"intra_matrix", 0, [](O& o, S, S v) { o.setMatrix(o.IntraMatrix, v); }},
    {"inter_matrix", 0, [](O& o, S, S v) { o.setMatrix(o.InterMatrix, v); }},
    {"vtag", 0, [](O& o, S n, S v) { o.setTag(n, v); }},
    {"atag", 0, [](O& o, S n, S v) { o.setTag(n, v); }},
    {"stag", 0, [](O& o, S n, S v) { o.setTag(n, v); }},
    {"newvideo", 0, [](O& o, S, S) { o.newStream(AVMEDIA_TYPE_VIDEO); }},
    {"newaudio", 0, [](O& o, S, S) { o.newStream(AVMEDIA_TYPE_AUDIO); }},
    {"newsubtitle", 0, [](O& o, S, S) { o.newStream(AVMEDIA_TYPE_SUBTITLE); }},
    {"streamid", 0, [](O& o, S n, S v) { o.setStreamId(n, v); }},
    {"ar", 0, nullptr, okPositive, &O::AudioSampleRate},
    {"ac", 0, nullptr, okPositive, &O::AudioChannels},
    {"absf", 0, [](O& o, S n, S v) { o.setBitstreamFilter(n, v); }},
    {"vbsf", 0, [](O& o, S n, S v) { o.setBitstreamFilter(n, v); }},
    {"sbsf", 0, [](O& o, S n, S v) { o.setBitstreamFilter(n, v); }},
    // Presets.
    {"apre", 0, [](O& o, S n, S v) { o.ApplyPreset(n, v); }},
    {"vpre", 0, [](O& o, S n, S v) { o.ApplyPreset(n, v); }},
    {"spre", 0, [](O& o, S n, S v) { o.ApplyPreset(n, v); }},
    {"fpre", 0, [](O& o, S n, S v) { o.ApplyPreset(n, v); }},
    // Options replaced by filters.
    {"croptop", 0, [](O& o, S, S) { o.fail(CropRemoved); }},
    {"cropbottom", 0, [](O& o, S, S) { o.fail(CropRemoved); }},
    {"cropleft", 0, [](O& o, S, S) { o.fail(CropRemoved); }},
    {"cropright", 0, [](O& o, S, S) { o.fail(CropRemoved); }},
    {"padtop", 0, [](O& o, S, S) { o.fail(PadRemoved); }},
    {"padbottom", 0, [](O& o, S, S) { o.fail(PadRemoved); }},
    {"padleft", 0, [](O& o, S, S) { o.fail(PadRemoved); }},
    {"padright", 0, [](O& o, S, S) { o.fail(PadRemoved); }},
    {"padcolor", 0, [](O& o, S, S) { o.fail(PadRemoved); }},
    // Options of the command-line tool that mean nothing here.
    {"L", ofIgnored, nullptr},
    {"h", ofIgnored, nullptr},
    {"version", ofIgnored, nullptr},
    {"formats", ofIgnored, nullptr},
    {"codecs", ofIgnored, nullptr},
    {"bsfs", ofIgnored, nullptr},
    {"protocols", ofIgnored, nullptr},
    {"filters", ofIgnored, nullptr},
    {"i", ofIgnored, nullptr},
    {"y", ofIgnored, nullptr},
    {"benchmark", ofIgnored, nullptr},
};

const TFFmpegOptions::TOptionTable& TFFmpegOptions::optionTable() {
    // Built once, on first use, and shared by all objects. The map holds pointers into the static
    // entry array, which stay valid for the whole run.
    static const TOptionTable table = [] {
        TOptionTable byName;
        for (const TOptionEntry& entry : optionEntries_) byName.emplace(entry.Name, &entry);
        return byName;
    }();
    return table;
}

void TFFmpegOptions::SetOption(const std::string& name, const std::string& value) {
    // The entry's flags are looked at before its kind: an ignored option never has its value
    // parsed, and an empty value for an ofSkipEmpty option leaves the setting as it was.
    const TOptionTable& table = optionTable();
    auto entry = table.find(name);
    // Everything not in the table belongs to the libraries' contexts.
    if (entry == table.end()) {
        // A generic option that is unknown or whose value is refused throws only when
        // FailOnUnknownOptions is set. Otherwise the call returns normally and the reason stays in
        // lastOptionError_.
        if (!SetGenericOption(name, value) && FailOnUnknownOptions) fail(lastOptionError_);
        return;
    }
    const TOptionEntry& option = *entry->second;
    if (option.Flags & ofIgnored) {
        FFLog(LogSender, llInfo, "Do nothing: option - " + name);
        return;
    }
    if ((option.Flags & ofSkipEmpty) && value.empty()) return;
    // Handler entries run their own code; the other kinds write through the member pointer in
    // Field. The pointer's type has to match the kind, since std::get throws when the variant
    // holds another type.
    switch (option.Kind) {
        case okHandler:
            option.Handler(*this, name, value);
            break;
        case okSwitch:
            this->*std::get<bool TOptionState::*>(option.Field) = setSwitch(value);
            break;
        case okInteger:
        // Both kinds are parsed alike; storeInteger tells them apart.
        case okPositive:
            storeInteger(option, toInt(value));
            break;
        case okNumber:
            storeNumber(option, toDouble(value));
            break;
        case okTime:
            // Entries of this kind are durations. The one option that takes a date, "timestamp",
            // has its own handler.
            this->*std::get<int64_t TOptionState::*>(option.Field) = ParseTime(name, value, true);
            break;
    }
}

const TFFmpegOptions::TOptionEntry& TFFmpegOptions::typedEntry(const std::string& name, TOptionKind kind,
                                                               TOptionKind other) const {
    // Serves the typed setters. Unlike SetOption it does not fall back to the generic options: an
    // unknown name, an entry of another kind and an ignored entry all give the same error. The
    // test for ofIgnored matters for SetTextOption, as those entries have a null handler.
    const TOptionTable& table = optionTable();
    auto entry = table.find(name);
    if (entry == table.end() || (entry->second->Kind != kind && entry->second->Kind != other) ||
        (entry->second->Flags & ofIgnored))
        fail(FormatText("Invalid value type for option \"%s\"", name.c_str()));
    return *entry->second;
}

void TFFmpegOptions::storeInteger(const TOptionEntry& entry, int64_t value) {
    // Values from SetOption have passed toInt already; the check is for SetIntegerOption, which
    // hands over a full 64-bit number.
    if (value < INT_MIN || value > INT_MAX) fail("'" + std::to_string(value) + "' is not a valid integer value");
    // Zero and negative values are passed over without an error: "ar" with 0 keeps the sample rate
    // set before.
    if (entry.Kind == okPositive && value <= 0) return;
    this->*std::get<int TOptionState::*>(entry.Field) = static_cast<int>(value);
}

void TFFmpegOptions::storeNumber(const TOptionEntry& entry, double value) {
    if (!std::isfinite(value)) fail("'" + NumberText(value) + "' is not a valid floating point value");
    this->*std::get<float TOptionState::*>(entry.Field) = static_cast<float>(value);
}

void TFFmpegOptions::SetSwitchOption(const std::string& name, bool on) {
    this->*std::get<bool TOptionState::*>(typedEntry(name, okSwitch, okSwitch).Field) = on;
}

void TFFmpegOptions::SetIntegerOption(const std::string& name, int64_t value) {
    // Accepts both integer kinds, so "ar" can be set here as well as "vframes"; the positive rule
    // still applies in storeInteger.
    storeInteger(typedEntry(name, okInteger, okPositive), value);
}

void TFFmpegOptions::SetNumberOption(const std::string& name, double value) {
    storeNumber(typedEntry(name, okNumber, okNumber), value);
}

void TFFmpegOptions::SetTimeOption(const std::string& name, int64_t microseconds) {
    const TOptionEntry& entry = typedEntry(name, okTime, okTime);
    // The one time a text cannot give either.
    if (microseconds == INT64_MIN)
        fail(FormatText("Invalid duration specification for %s: %s", name.c_str(),
                        std::to_string(microseconds).c_str()));
    this->*std::get<int64_t TOptionState::*>(entry.Field) = microseconds;
}

// No split at "=" takes place here, so the key may itself contain that character, which the text
// form of "metadata" cannot express.
void TFFmpegOptions::SetMetadataOption(const std::string& key, const std::string& value) { storeMetadata(key, value); }

void TFFmpegOptions::SetTextOption(const std::string& name, const std::string& value) {
    // Reaches the same handlers as SetOption, but only those: "vframes", an integer entry, is
    // refused here although SetOption takes its text, and so is a name that belongs to the generic
    // options.
    const TOptionEntry& option = typedEntry(name, okHandler, okHandler);
    if ((option.Flags & ofSkipEmpty) && value.empty()) return;
    option.Handler(*this, name, value);
}

void TFFmpegOptions::warnTimeLimit() const {
    FFLog(LogSender, llWarning, "Warning: -timelimit not implemented on Windows");
}

void TFFmpegOptions::setDeinterlace(const std::string& value) {
    // Three outcomes: "auto" sets only AutoDeinterlace, "0" clears both flags, and other values
    // set only DoDeinterlace. Both are assigned on each call, so the two never end up set together
    // here.
    AutoDeinterlace = value == "auto";
    DoDeinterlace = !AutoDeinterlace && setSwitch(value);
}

void TFFmpegOptions::setRecordingTimestamp(const std::string& name, const std::string& value) {
    // ParseTime returns microseconds since the epoch, and the setting holds whole seconds, rounded
    // to the nearest: 1500000 becomes 2. A result of 0 means no date to setOutputMetadata.
    RecordingTimestamp = std::llround(static_cast<double>(ParseTime(name, value, false)) / 1000000.0);
}

void TFFmpegOptions::setTarget(const std::string& value) {
    std::string target = value;
    // Without a prefix the norm stays "auto" and ApplyTarget works it out from the frame rates,
    // taking "ntsc" when they decide nothing.
    std::string norm = "auto";
    for (const char* prefix : {"pal-", "ntsc-", "film-"}) {
        if (target.rfind(prefix, 0) == 0) {
            // The hyphen belongs to the prefix but not to the norm: "pal-dvd" gives the norm "pal"
            // and the target "dvd". Only one prefix is removed.
            norm = std::string(prefix, std::strlen(prefix) - 1);
            target = target.substr(std::strlen(prefix));
            break;
        }
    }
    ApplyTarget(target, norm, "ntsc");
}

void TFFmpegOptions::setThreads(const std::string& value) {
    ThreadCount = toInt(value);
    if (Verbose >= 0)
        FFLog(LogSender, llVerbose,
              "Warning: if the ffmpeg libraries were not compiled with thread support, it would be using thread "
              "emulation.");
}

void TFFmpegOptions::setFrameRate(const std::string& value) {
    // Parsed into a local first, so a refused text leaves the earlier rate in place.
    AVRational rate{0, 0};
    if (ff::av_parse_video_rate(&rate, value.c_str()) < 0) fail("Incorrect frame rate");
    FrameRate = rate;
}

void TFFmpegOptions::setFrameSize(const std::string& value) {
    // Both sides are read before either is stored, so the setting never mixes a new width with an
    // old height.
    int width = 0, height = 0;
    if (ff::av_parse_video_size(&width, &height, value.c_str()) < 0) fail("Incorrect frame size");
    FrameWidth = width;
    FrameHeight = height;
}

void TFFmpegOptions::setQScale(const std::string& value) {
    double q = toDouble(value);
    if (q <= 0 || q > 255) fail("qscale must be > 0.0 and <= 255");
    VideoQScale = static_cast<float>(q);
}

void TFFmpegOptions::setPass(const std::string& value) {
    int pass = toInt(value);
    if (pass != 1 && pass != 2) fail("pass number can be only 1 or 2");
    DoPass = pass;
}

void TFFmpegOptions::setCodecName(AVMediaType type, const std::string& value) {
    // An empty value changes nothing, neither the name nor the copy flag.
    if (value.empty()) return;
    std::string* codecName = type == AVMEDIA_TYPE_VIDEO   ? &VideoCodecName
                             : type == AVMEDIA_TYPE_AUDIO ? &AudioCodecName
                                                          : &SubtitleCodecName;
    bool* copy = type == AVMEDIA_TYPE_VIDEO   ? &VideoStreamCopy
                 : type == AVMEDIA_TYPE_AUDIO ? &AudioStreamCopy
                                              : &SubtitleStreamCopy;
    // "copy" is not a codec: it clears the name, so that no codec chosen earlier stands beside the
    // copy flag.
    if (value == "copy") {
        codecName->clear();
        *copy = true;
    } else {
        *codecName = value;
    }
}

void TFFmpegOptions::setBitrate(const std::string& name, const std::string& value) {
    // The value goes to the store first, because the library resolves its suffix. The check below
    // reads the result back: "128k" is stored as 128000 and passes, while "128" is stored too but
    // causes the warning.
    if (!SetGenericOption(name, value)) fail(lastOptionError_);
    // Among the names that use this handler only "ab" starts with "a"; "b" and "vb" both set the
    // video context.
    AVCodecContext* context = codecStore_[name[0] == 'a' ? AVMEDIA_TYPE_AUDIO : AVMEDIA_TYPE_VIDEO].get();
    if (context->bit_rate < 1000)
        FFLog(LogSender, llWarning,
              "WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s");
}

void TFFmpegOptions::setFrameAspect(const std::string& value) {
    // Takes two integers with a colon or one number: "16:9" and "1.7778" give about the same
    // ratio. Each unreadable part ends as ratio 0, so one check at the end refuses all bad forms.
    double ratio = 0;
    size_t colon = value.find(':');
    if (colon != std::string::npos) {
        int64_t x = 0, y = 0;
        if (!tryInt64(trim(value.substr(0, colon)), x)) x = 0;
        if (!tryInt64(trim(value.substr(colon + 1)), y)) y = 0;
        // A zero or negative second number gives 0 instead of a division, and is refused below.
        ratio = y > 0 ? static_cast<double>(x) / static_cast<double>(y) : 0;
    } else if (!tryDouble(trim(value), ratio)) {
        // tryDouble may have left the leading part of a refused text in `ratio`, such as 1.5 from
        // "1.5x". Without this line that value would be accepted.
        ratio = 0;
    }
    // A negative ratio is as meaningless as none.
    if (!(ratio > 0)) fail("Incorrect aspect ratio specification.");
    FrameAspectRatio = static_cast<float>(ratio);
}

void TFFmpegOptions::setPixelFormat(const std::string& value) {
    // "list" is a query: it logs the known formats and leaves the setting unchanged.
    if (value == "list") {
        char line[128];
        // For a format below zero the library writes the column headings, which become the first
        // line of the list.
        ff::av_get_pix_fmt_string(line, sizeof line, AV_PIX_FMT_NONE);
        FFLog(LogSender, llInfo, trim(line));
        // Format numbers run without a gap from 0, so the first one without a descriptor ends the
        // list.
        for (int fmt = 0; ff::av_pix_fmt_desc_get(static_cast<AVPixelFormat>(fmt)); ++fmt) {
            ff::av_get_pix_fmt_string(line, sizeof line, static_cast<AVPixelFormat>(fmt));
            FFLog(LogSender, llInfo, trim(line));
        }
        return;
    }
    AVPixelFormat fmt = ff::av_get_pix_fmt(value.c_str());
    if (fmt == AV_PIX_FMT_NONE) fail(FormatText("Unknown pixel format requested: %s", value.c_str()));
    PixelFormat = fmt;
}

void TFFmpegOptions::setSampleFormat(const std::string& value) {
    // Works like the list of setPixelFormat, but ends at the format count from the library's
    // headers.
    if (value == "list") {
        char line[128];
        ff::av_get_sample_fmt_string(line, sizeof line, AV_SAMPLE_FMT_NONE);
        FFLog(LogSender, llInfo, trim(line));
        for (int fmt = 0; fmt < AV_SAMPLE_FMT_NB; ++fmt) {
            ff::av_get_sample_fmt_string(line, sizeof line, static_cast<AVSampleFormat>(fmt));
            FFLog(LogSender, llInfo, trim(line));
        }
        return;
    }
    AVSampleFormat fmt = ff::av_get_sample_fmt(value.c_str());
    if (fmt == AV_SAMPLE_FMT_NONE) fail(FormatText("Invalid sample format \"%s\"", value.c_str()));
    SampleFormat = fmt;
}

void TFFmpegOptions::setMap(const std::string& value) {
    // Reads "file:stream" and an optional second pair that names the stream to synchronise with.
    // "0:1,0:2" maps stream 1 of file 0 and synchronises it with stream 2 of the same file.
    // Between numbers one character is skipped, whichever it is.
    TStreamMap map;
    size_t pos = 0;
    map.FileIndex = static_cast<int>(readLong(value, pos));
    if (pos < value.size()) ++pos;
    map.StreamIndex = static_cast<int>(readLong(value, pos));
    if (pos < value.size()) {
        ++pos;
        map.SyncFileIndex = static_cast<int>(readLong(value, pos));
        if (pos < value.size()) ++pos;
        map.SyncStreamIndex = static_cast<int>(readLong(value, pos));
    } else {
        // Without a second pair the stream is synchronised with itself: "0:1" stores 0 and 1
        // twice.
        map.SyncFileIndex = map.FileIndex;
        map.SyncStreamIndex = map.StreamIndex;
    }
    StreamMaps.push_back(map);
}

void TFFmpegOptions::setMetaDataMap(const std::string& value) {
    // The text holds the output spec, one separator and the input spec, all read with a shared
    // position. "0,s:1:1,g" gives output file 0, stream 1, then input file 1, global.
    size_t pos = 0;
    auto readSpec = [&](TMetaDataSpec& spec) {
        spec.FileIndex = static_cast<int>(readLong(value, pos));
        // A spec without a comma, just a file number, means the global metadata of that file.
        spec.Type = 'g';
        spec.Index = 0;
        if (pos < value.size() && value[pos] == ',') {
            ++pos;
            char type = pos < value.size() ? value[pos] : '\0';
            switch (type) {
                case 'g':
                    ++pos;
                    break;
                case 's':
                case 'c':
                case 'p':
                    ++pos;
                    if (pos < value.size() && value[pos] == ':') ++pos;
                    spec.Index = static_cast<int>(readLong(value, pos));
                    break;
                default:
                    // The length 0 for a missing type keeps a NUL character out of the message.
                    fail(FormatText("Invalid metadata type %s.", std::string(type ? 1 : 0, type).c_str()));
            }
            spec.Type = type;
        }
    };
    TMetaDataMap map;
    readSpec(map.Output);
    if (pos < value.size()) ++pos;
    readSpec(map.Input);
    // A map that names a type on either side turns off the automatic copying of that type. In the
    // example "0,s:1:1,g" both the stream and the global flag are cleared. Type 'p' has no such
    // flag.
    auto names = [&](char type) { return map.Output.Type == type || map.Input.Type == type; };
    if (names('g')) MetadataGlobalAutoCopy = false;
    if (names('s')) MetadataStreamsAutoCopy = false;
    if (names('c')) MetadataChaptersAutoCopy = false;
    MetaDataMaps.push_back(map);
}

void TFFmpegOptions::setChapterMap(const std::string& value) {
    TChapterMap map;
    size_t pos = 0;
    // The output file comes first: "0:1" gives output 0 the chapters of input 1.
    map.OutputFile = static_cast<int>(readLong(value, pos));
    if (pos < value.size()) ++pos;
    map.InputFile = static_cast<int>(readLong(value, pos));
    ChapterMaps.push_back(map);
}

void TFFmpegOptions::setTsScale(const std::string& value) {
    size_t pos = 0;
    // Reads "stream:scale": "1:0.5" sets the scale of stream 1 to 0.5.
    long stream = readLong(value, pos);
    if (pos < value.size()) ++pos;
    if (stream < 0 || stream >= MaxStreams) fail(FormatText("stream index over MAX_STREAMS(%d)", MaxStreams));
    double scale = toDouble(trim(value.substr(std::min(pos, value.size()))));
    InputTsScale[static_cast<int>(stream)] = scale;
}

void TFFmpegOptions::setMetadata(const std::string& value) {
    // Splits at the first "=", so the text may contain others: "title=a=b" has the key "title" and
    // the text "a=b".
    size_t equal = value.find('=');
    if (equal == std::string::npos) fail("Missing =");
    storeMetadata(value.substr(0, equal), value.substr(equal + 1));
}

void TFFmpegOptions::storeMetadata(const std::string& key, const std::string& text) {
    if (key.empty()) fail("wrong parameter of metadata");
    // A key given again gets the new text in its old place, so each key occurs once and the order
    // of first use is kept.
    for (auto& entry : Metadata) {
        if (entry.first == key) {
            entry.second = text;
            return;
        }
    }
    Metadata.emplace_back(key, text);
}

void TFFmpegOptions::setMatrix(std::vector<uint16_t>& matrix, const std::string& value) {
    // Collected apart and moved over at the end, so a syntax error leaves the previous matrix
    // untouched.
    std::vector<uint16_t> coefficients;
    size_t pos = 0;
    // Reads exactly 64 coefficients, each from 1 to 65535. The loop needs no condition: it ends at
    // index 63 or by the exception of fail. Indexes in the messages count from 0.
    for (int i = 0;; ++i) {
        size_t comma = value.find(',', pos);
        std::string item = trim(value.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
        int64_t coefficient = 0;
        if (i == 63) {
            // The last coefficient ends at the next comma, if any.
            if (!tryInt64(item, coefficient) || coefficient < 1 || coefficient > 65535)
                fail(FormatText("Syntax error in matrix \"%s\" at coeff %d", value.c_str(), i));
            coefficients.push_back(static_cast<uint16_t>(coefficient));
            break;
        }
        // The first 63 coefficients need a comma behind them, so a list that is too short fails at
        // its last number. Text after a comma behind the 64th is not looked at.
        if (comma == std::string::npos || !tryInt64(item, coefficient) || coefficient < 1 || coefficient > 65535)
            fail(FormatText("Syntax error in matrix \"%s\" at coeff %d", value.c_str(), i));
        coefficients.push_back(static_cast<uint16_t>(coefficient));
        pos = comma + 1;
    }
    matrix = std::move(coefficients);
}

void TFFmpegOptions::setTag(const std::string& name, const std::string& value) {
    uint32_t* tag = name == "vtag"   ? &VideoCodecTag
                    : name == "atag" ? &AudioCodecTag
                    : name == "stag" ? &SubtitleCodecTag
                                     : nullptr;
    // fail throws, so the pointer is valid in all the code below.
    if (!tag) fail(FormatText("Invalid tag parmeter %s", name.c_str()));
    char* end = nullptr;
    long number = std::strtol(value.c_str(), &end, 0);
    // The text counts as a number only when strtol has used all of it. This is tried before the
    // four characters, so "1234" is the number 1234 and not a four-character tag.
    if (!value.empty() && end && *end == '\0') {
        *tag = static_cast<uint32_t>(number);
        return;
    }
    // Four characters are packed with the first in the lowest byte: "avc1" becomes 0x31637661. The
    // casts to unsigned char keep characters above 127 from spreading their sign into the higher
    // bytes.
    if (value.size() != 4) fail("tag parameter must be 4 chars or int value");
    *tag = static_cast<uint32_t>(static_cast<unsigned char>(value[0])) |
           static_cast<uint32_t>(static_cast<unsigned char>(value[1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(value[2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(value[3])) << 24;
}

void TFFmpegOptions::setStreamId(const std::string& name, const std::string& value) {
    // Both parts must be non-negative integers that fit into an int, without blanks: "0:256" gives
    // stream 0 the id 256. The same index given again replaces its id.
    size_t colon = value.find(':');
    int64_t index = 0, id = 0;
    if (colon == std::string::npos || !tryInt64(value.substr(0, colon), index) ||
        !tryInt64(value.substr(colon + 1), id) || index < 0 || index > INT_MAX || id < 0 || id > INT_MAX)
        fail(FormatText("Invalid value \"%s\" for option \"%s\", required syntax is \"index:value\"", value.c_str(),
                        name.c_str()));
    StreamIds[static_cast<int>(index)] = static_cast<int>(id);
}

void TFFmpegOptions::setBitstreamFilter(const std::string& name, const std::string& value) {
    // A value without a filter name is passed over and not treated as an error.
    if (value.empty() || value[0] == '=') return;
    std::string arguments = value;
    // SplitFirst returns the name and leaves what follows the "=" in `arguments`. The name is
    // checked against the library at once; the arguments are stored as they are, unchecked.
    std::string filterName = SplitFirst(arguments, "=", true);
    if (!ff::av_bsf_get_by_name(filterName.c_str()))
        fail(FormatText("Unknown bitstream filter %s", filterName.c_str()));
    auto& chain = name == "vbsf"   ? VideoBitstreamFilters
                  : name == "absf" ? AudioBitstreamFilters
                                   : SubtitleBitstreamFilters;
    // Repeated options extend the chain, so the filters stand in the order in which they were
    // given.
    chain.push_back({filterName, arguments});
}

void TFFmpegOptions::setVideoHook(const std::string& value) {
    // One "|" anywhere in the value makes it the only separator, which lets arguments contain
    // blanks: "hook|my file" has two arguments, "hook my file" has three.
    const char separator = value.find('|') != std::string::npos ? '|' : ' ';
    std::vector<std::string> arguments;
    std::string item;
    // The separator added at the end closes the last argument, so no extra step is needed after
    // the loop. Empty items between separators are dropped.
    for (char c : value + separator) {
        if (c == separator || (separator == ' ' && isBlank(c))) {
            if (!item.empty()) arguments.push_back(item);
            item.clear();
        } else {
            item += c;
        }
    }
    // The host has to accept the hook before it is recorded; a host without this callback counts
    // as a refusal.
    if (arguments.empty() || !Host.AddVideoHook || !Host.AddVideoHook(arguments))
        fail("Failed to add video hook function: " + value);
    VideoHooks.push_back(std::move(arguments));
}

void TFFmpegOptions::setVStats(const std::string& value) {
    if (!setSwitch(value)) {
        VStatsFileName.clear();
        return;
    }
    // The file lies in the program's folder and carries the local time: at 14:05:09 it is
    // "vstats_140509.log".
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char clock[16];
    std::strftime(clock, sizeof clock, "%H%M%S", &local);
    VStatsFileName = FormatText("%svstats_%s.log", programFolder().c_str(), clock);
}

void TFFmpegOptions::newStream(AVMediaType type) {
    // An additional stream needs an output to belong to, so the option fails until one has been
    // created. Hosts that lack either callback fail in the same way.
    if (!Host.OutputCount || Host.OutputCount() < 1 || !Host.NewStream)
        fail("At least one output file must be specified");
    Host.NewStream(type);
}

int64_t TFFmpegOptions::ParseTime(const std::string& optionName, const std::string& text, bool isDuration) const {
    int64_t microseconds = 0;
    // The result is in microseconds: the duration "00:01:30" gives 90000000. INT64_MIN is refused
    // because it equals AV_NOPTS_VALUE, the libraries' mark for an unknown time.
    if (ff::av_parse_time(&microseconds, text.c_str(), isDuration ? 1 : 0) < 0 || microseconds == INT64_MIN)
        fail(FormatText("Invalid %s specification for %s: %s", isDuration ? "duration" : "date", optionName.c_str(),
                        text.c_str()));
    return microseconds;
}

// ---------------------------------------------------------------------------
// Generic options

bool TFFmpegOptions::SetGenericOption(const std::string& name, const std::string& value) {
    // Both overloads share setGeneric and differ only in the library call that writes into the
    // context it has found.
    return setGeneric(name, value,
                      [&](void* object, const char* key) { return ff::av_opt_set(object, key, value.c_str(), 0); });
}

bool TFFmpegOptions::SetGenericOption(const std::string& name, int64_t value) {
    // The store keeps the value's text too: the contexts made later take it from there.
    return setGeneric(name, std::to_string(value),
                      [&](void* object, const char* key) { return ff::av_opt_set_int(object, key, value, 0); });
}

bool TFFmpegOptions::setGeneric(const std::string& rawName, const std::string& value,
                                const std::function<int(void* object, const char* name)>& put) {
    // Tries the places for an option in a fixed order: codec contexts, format context, scaler
    // context, the form with a type letter, and last the private options of codecs and formats.
    // Each later place is tried only when no earlier one knows the name. The entry records where
    // the value belongs, for the Apply methods.
    const std::string name = trim(rawName);
    if (name.empty()) {
        lastOptionError_ = "Unrecognized option \"\"";
        return false;
    }
    TGenericOption entry;
    entry.Name = name;
    entry.Value = value;
    // Name stays as given and is used for messages and private options. ContextName is the name
    // inside the shared contexts and becomes shorter when a type letter is removed.
    entry.ContextName = name;

    bool known = false;
    int result = 0;
    // The codec contexts, one per media type.
    for (int type = 0; type < 5 && result >= 0; ++type) {
        // Keeps "b" and its relatives from changing the audio bit rate.
        if (isVideoRateOption(name) && type != AVMEDIA_TYPE_VIDEO) continue;
        AVCodecContext* context = codecStore_[type].get();
        // The search only finds options that carry the flag of this media type; a flag of 0 asks
        // for nothing, so the data and attachment contexts find each codec option.
        if (!ff::av_opt_find(context, name.c_str(), nullptr, StoreTypeFlags[type], 0)) continue;
        known = true;
        result = put(context, name.c_str());
        // One name can be taken by several contexts; each gets its bit, and ApplyCodecOptions
        // tests the bit of the context it fills.
        if (result >= 0) entry.CodecTypes |= 1u << type;
    }
    // The format context, then the scaler context.
    if (!known && ff::av_opt_find(formatStore_.get(), name.c_str(), nullptr, 0, 0)) {
        known = true;
        result = put(formatStore_.get(), name.c_str());
        entry.Format = result >= 0;
    }
    if (!known && ff::av_opt_find(scalerStore_.get(), name.c_str(), nullptr, 0, 0)) {
        known = true;
        result = put(scalerStore_.get(), name.c_str());
        entry.Scaler = result >= 0;
    }
    // "a", "v" and "s" name the audio, video and subtitle context.
    if (!known && name.size() > 1 && (name[0] == 'a' || name[0] == 'v' || name[0] == 's')) {
        const int type = name[0] == 'a'   ? AVMEDIA_TYPE_AUDIO
                         : name[0] == 'v' ? AVMEDIA_TYPE_VIDEO
                                          : AVMEDIA_TYPE_SUBTITLE;
        const std::string rest = name.substr(1);
        AVCodecContext* context = codecStore_[type].get();
        if (ff::av_opt_find(context, rest.c_str(), nullptr, StoreTypeFlags[type], 0)) {
            known = true;
            // For "vb" the video context is searched for "b". Only ContextName changes, so
            // messages still show "vb".
            entry.ContextName = rest;
            result = put(context, rest.c_str());
            if (result >= 0) entry.CodecTypes = 1u << type;
        }
    }
    // A value that the shared codec option refuses may still be meant for an
    // encoder's own option of the same name ("profile=baseline" of libx264).
    if (known && result < 0 && entry.CodecTypes == 0 && codecPrivateOption(name)) {
        // Clearing the error lets the entry be recorded. The value is then checked only in
        // ApplyCodecOptions, by the codec that really has this option.
        result = 0;
        entry.ContextName = name;
        entry.Private = true;
    }
    // Private options of the codecs and (de)muxers: checked by name here,
    // their values when a context of that codec or format is created.
    if (!known) {
        // Both flags can be set, because an encoder and a muxer may have options of the same name;
        // the value then goes to each of them.
        entry.Private = codecPrivateOption(name);
        entry.FormatPrivate = formatPrivateOption(name);
        if (!entry.Private && !entry.FormatPrivate) {
            ff::av_log(nullptr, AV_LOG_ERROR, "Unrecognized option \"%s\"\n", name.c_str());
            lastOptionError_ = FormatText("Unrecognized option \"%s\"", name.c_str());
            return false;
        }
    }
    if (result < 0) {
        ff::av_log(nullptr, AV_LOG_ERROR, "Invalid value \"%s\" for option \"%s\"\n", value.c_str(), name.c_str());
        lastOptionError_ = FormatText("Invalid value \"%s\" for option \"%s\"", value.c_str(), name.c_str());
        return false;
    }
    // Reached only by accepted options. An option given again is added, not replaced: the records
    // are applied in this order, so the last value wins.
    genericOptions_.push_back(std::move(entry));

    // Looks at the stores, not at the option just set. Once a debug option is on, each further
    // accepted option sets the log level to debug again.
    int64_t codecDebug = 0, formatDebug = 0;
    ff::av_opt_get_int(codecStore_[AVMEDIA_TYPE_VIDEO].get(), "debug", 0, &codecDebug);
    ff::av_opt_get_int(formatStore_.get(), "fdebug", 0, &formatDebug);
    if (codecDebug || formatDebug) FFLogger().SetLogLevel(llDebug);
    return true;
}

AVCodecContext* TFFmpegOptions::CodecDefaults(AVMediaType type) const {
    // The unknown media type is -1 and must not be used as an index. The returned context still
    // belongs to this object, so callers must not free it.
    if (type < 0 || type >= 5) return nullptr;
    return codecStore_[type].get();
}

void TFFmpegOptions::ApplyCodecOptions(AVCodecContext* ctx, bool encoder) const {
    if (!ctx) return;
    // The context's type has to be set already, from its codec or from copied stream parameters;
    // with an unknown type no option is applied.
    const int type = ctx->codec_type;
    if (type < 0 || type >= 5) return;
    // The added direction flag makes the search pass over options meant only for the other
    // direction: an encoder-only option is skipped for a decoder and causes no error.
    const int flags = StoreTypeFlags[type] | (encoder ? AV_OPT_FLAG_ENCODING_PARAM : AV_OPT_FLAG_DECODING_PARAM);
    // Private data is searched only when the codec has an option class, because without one it is
    // not an option object.
    const bool hasPrivate = ctx->priv_data && ctx->codec && ctx->codec->priv_class;
    auto set = [](void* object, const TGenericOption& option, const std::string& name) {
        if (ff::av_opt_set(object, name.c_str(), option.Value.c_str(), 0) < 0)
            throw FFmpegException(
                FormatText("Invalid value \"%s\" for option \"%s\"", option.Value.c_str(), option.Name.c_str()));
    };
    for (const TGenericOption& option : genericOptions_) {
        // The shared context comes first; the private data is tried only when that does not apply.
        // A value that the library refuses throws, so a bad private value shows up here and not
        // when the option was set.
        if ((option.CodecTypes & (1u << type)) && ff::av_opt_find(ctx, option.ContextName.c_str(), nullptr, flags, 0)) {
            set(ctx, option, option.ContextName);
        } else if (option.Private && hasPrivate &&
                   ff::av_opt_find(ctx->priv_data, option.Name.c_str(), nullptr, 0, 0)) {
            set(ctx->priv_data, option, option.Name);
        }
    }
}

void TFFmpegOptions::ApplyFormatOptions(AVFormatContext* ctx) const {
    if (!ctx) return;
    // A context that has just been allocated for an input has no format yet, so only the general
    // options are applied to it. The private ones reach the demuxer through
    // CollectFormatPrivateOptions, as parameters of the open.
    const AVClass* privateClass = ctx->oformat   ? ctx->oformat->priv_class
                                  : ctx->iformat ? ctx->iformat->priv_class
                                                 : nullptr;
    const bool hasPrivate = ctx->priv_data && privateClass;
    for (const TGenericOption& option : genericOptions_) {
        // Stays null for options of codecs, the scaler or another format, and these are passed
        // over.
        void* object = nullptr;
        if (option.Format)
            object = ctx;
        else if (option.FormatPrivate && hasPrivate &&
                 ff::av_opt_find(ctx->priv_data, option.Name.c_str(), nullptr, 0, 0))
            object = ctx->priv_data;
        if (object && ff::av_opt_set(object, option.ContextName.c_str(), option.Value.c_str(), 0) < 0)
            throw FFmpegException(
                FormatText("Invalid value \"%s\" for option \"%s\"", option.Value.c_str(), option.Name.c_str()));
    }
}

bool TFFmpegOptions::HasFormatOptions() const {
    // openInputContext asks this before it takes over an input that was analysed earlier. Private
    // options of muxers count too, since the record does not tell them from those of demuxers.
    return std::any_of(genericOptions_.begin(), genericOptions_.end(),
                       [](const TGenericOption& option) { return option.Format || option.FormatPrivate; });
}

void TFFmpegOptions::CollectFormatPrivateOptions(AVDictionary** dict) const {
    // The dictionary keeps one value per key, so a later record replaces an earlier one. Private
    // options of muxers are included as well; what a demuxer does not know is left unused by the
    // open.
    for (const TGenericOption& option : genericOptions_)
        if (option.FormatPrivate) ff::av_dict_set(dict, option.Name.c_str(), option.Value.c_str(), 0);
}

void TFFmpegOptions::ApplyScalerOptions(SwsContext* ctx) const {
    if (!ctx) return;
    for (const TGenericOption& option : genericOptions_)
        if (option.Scaler && ff::av_opt_set(ctx, option.ContextName.c_str(), option.Value.c_str(), 0) < 0)
            throw FFmpegException(
                FormatText("Invalid value \"%s\" for option \"%s\"", option.Value.c_str(), option.Name.c_str()));
}

int TFFmpegOptions::ScalerFlags() const {
    // Serves as the result if the store cannot be read.
    int64_t flags = SWS_BICUBIC;
    ff::av_opt_get_int(scalerStore_.get(), "sws_flags", 0, &flags);
    return static_cast<int>(flags);
}

// ---------------------------------------------------------------------------
// Presets

const std::vector<std::pair<std::string, std::string>>& TFFmpegOptions::EmbeddedPresets() {
    return EmbeddedPresetTable();
}

bool TFFmpegOptions::FindEmbeddedPreset(const std::string& name, std::string& text, std::string* tableName) {
    for (const auto& [presetName, presetText] : EmbeddedPresetTable()) {
        // Names are compared without regard to case. `tableName` receives the spelling of the
        // table, and without a match neither output is changed.
        if (strcasecmp(presetName.c_str(), name.c_str()) == 0) {
            text = presetText;
            if (tableName) *tableName = presetName;
            return true;
        }
    }
    return false;
}

void TFFmpegOptions::ApplyPreset(const std::string& kind, const std::string& value) {
    std::string text;
    std::string presetName = value;
    bool found = false;
    // "fpre" names a file and skips the table. The other kinds look for the value itself, then for
    // the codec name with the value, then for a file: with the codec "libx264" and the value
    // "slow" the second search is for "libx264-slow". The codec therefore has to be set before the
    // preset.
    if (kind != "fpre") {
        found = FindEmbeddedPreset(value, text, &presetName);
        const std::string& codecName = kind == "vpre"   ? VideoCodecName
                                       : kind == "apre" ? AudioCodecName
                                                        : SubtitleCodecName;
        if (!found && !codecName.empty()) found = FindEmbeddedPreset(codecName + "-" + value, text, &presetName);
    }
    if (!found) {
        std::error_code error;
        std::ifstream file;
        // The check refuses folders, which a stream could otherwise open; the error code version
        // reports a missing file without throwing. Binary mode is fine because trimmedLines
        // handles all line ends.
        if (!value.empty() && std::filesystem::is_regular_file(value, error)) file.open(value, std::ios::binary);
        if (!file.is_open()) fail(FormatText("Preset \"%s\" not found", value.c_str()));
        std::ostringstream content;
        content << file.rdbuf();
        text = content.str();
    }
    applyPresetText(presetName, text);
}

void TFFmpegOptions::applyPresetText(const std::string& presetName, const std::string& text) {
    // Each line takes effect at once, so the lines before a faulty one stay applied when the
    // exception is thrown.
    for (const std::string& line : trimmedLines(trim(text))) {
        if (line.empty() || line[0] == '#') continue;
        size_t equal = line.find('=');
        std::string name = equal == std::string::npos ? line : trim(line.substr(0, equal));
        std::string value = equal == std::string::npos ? std::string() : trim(line.substr(equal + 1));
        // A line needs both a name and a value; "name=" and a name alone are errors here.
        if (name.empty() || value.empty())
            fail(FormatText("%s: Invalid syntax: \"%s\"", presetName.c_str(), line.c_str()));
        // The lower-case form is used only to recognise the three codec options. Library option
        // names depend on case, so SetGenericOption gets the name as written. Other options of the
        // table, such as "s", are not looked up for a preset.
        const std::string lowered = lower(name);
        if (lowered == "vcodec")
            setCodecName(AVMEDIA_TYPE_VIDEO, value);
        else if (lowered == "acodec")
            setCodecName(AVMEDIA_TYPE_AUDIO, value);
        else if (lowered == "scodec")
            setCodecName(AVMEDIA_TYPE_SUBTITLE, value);
        else if (!SetGenericOption(name, value))
            fail(FormatText("%s\r\n%s: Invalid option or argument: \"%s\", parsed as \"%s\" = \"%s\"",
                            lastOptionError_.c_str(), presetName.c_str(), line.c_str(), name.c_str(), value.c_str()));
    }
}

// ---------------------------------------------------------------------------
// Targets

void TFFmpegOptions::ApplyTarget(const std::string& target, const std::string& norm, const std::string& defaultNorm) {
    enum { PAL, NTSC, FILM } standard;
    if (norm == "pal") {
        standard = PAL;
    } else if (norm == "ntsc") {
        standard = NTSC;
    } else if (norm == "film") {
        standard = FILM;
    } else {
        // The norm is worked out from the frame rate only here, so an explicit norm also works
        // without a valid rate.
        if (FrameRate.den == 0) fail("frame_rate is invalid.");
        auto classify = [](AVRational rate, int& result) {
            if (rate.den == 0) return false;
            // Rounded to thousandths, so that fractions can be compared exactly: 30000/1001 gives
            // 29970 and 24000/1001 gives 23976, both NTSC. 30/1 gives 30000 and decides nothing.
            const long millirate = std::lround(static_cast<double>(rate.num) * 1000.0 / rate.den);
            if (millirate == 25000) {
                result = PAL;
                return true;
            }
            if (millirate == 29970 || millirate == 23976) {
                result = NTSC;
                return true;
            }
            return false;
        };
        // The rate in the settings is asked first, then those of the inputs until one is
        // recognised, and last the default norm. Rates lead to PAL or NTSC only; FILM comes from
        // an explicit norm or the default.
        int decided = -1;
        if (!classify(FrameRate, decided) && Host.InputVideoFrameRates) {
            for (AVRational rate : Host.InputVideoFrameRates())
                if (classify(rate, decided)) break;
        }
        if (decided < 0) decided = defaultNorm == "film" ? FILM : defaultNorm == "ntsc" ? NTSC : PAL;
        standard = static_cast<decltype(standard)>(decided);
        if (Verbose > 0) FFLogFmt(LogSender, llVerbose, "Assuming %s for target.", standard == PAL ? "PAL" : "NTSC");
    }

    // FILM shares sizes and picture group lengths with NTSC and differs only in its frame rate.
    const bool pal = standard == PAL;
    const char* rate = pal ? "25" : standard == NTSC ? "30000/1001" : "24000/1001";
    // Throws on a refused option whatever FailOnUnknownOptions says, so a target cannot lose one
    // of its library options unnoticed.
    auto generic = [this](const char* name, const std::string& value) {
        if (!SetGenericOption(name, value)) fail(lastOptionError_);
    };
    auto defaultAspect = [this](const char* aspect) {
        // Zero means that no aspect has been set. Opening a video input stores its aspect, and
        // that one is kept.
        if (FrameAspectRatio != 0) return;
        FFLogFmt(LogSender, llInfo, "Assuming %s for aspect ratio", aspect);
        SetOption("aspect", aspect);
    };

    if (target == "vcd") {
        SetOption("vcodec", "mpeg1video");
        SetOption("acodec", "mp2");
        SetOption("f", "vcd");
        SetOption("s", pal ? "352x288" : "352x240");
        SetOption("r", rate);
        // Both lengths last about 0.6 seconds: 15 pictures at 25 per second, 18 at 29.97.
        generic("g", pal ? "15" : "18");
        generic("b", "1150000");
        // The same figure for the average, the maximum and the minimum asks for a constant bit
        // rate; the other targets let it vary below a maximum.
        generic("maxrate", "1150000");
        generic("minrate", "1150000");
        generic("bufsize", "327680");
        generic("ab", "224000");
        AudioSampleRate = 44100;
        AudioChannels = 2;
        generic("packetsize", "2324");
        generic("muxrate", "1411200");
        MuxPreload = 0.44f;
        defaultAspect("4:3");
    } else if (target == "svcd") {
        SetOption("vcodec", "mpeg2video");
        SetOption("acodec", "mp2");
        SetOption("f", "svcd");
        SetOption("s", pal ? "480x576" : "480x480");
        SetOption("r", rate);
        generic("g", pal ? "15" : "18");
        generic("b", "2040000");
        generic("maxrate", "2516000");
        generic("minrate", "0");
        generic("bufsize", "1835008");
        // The scan offset of SVCD is an option of the MPEG-2 encoder now,
        // no longer a codec flag.
        generic("scan_offset", "1");
        generic("ab", "224000");
        AudioSampleRate = 44100;
        // Only mono is raised to stereo. Other channel counts stay as they are, while "vcd" and
        // "dv" always set two.
        if (AudioChannels == 1) AudioChannels = 2;
        generic("packetsize", "2324");
        defaultAspect("4:3");
    } else if (target == "dvd") {
        SetOption("vcodec", "mpeg2video");
        SetOption("acodec", "ac3");
        SetOption("f", "dvd");
        SetOption("s", pal ? "720x576" : "720x480");
        SetOption("r", rate);
        generic("g", pal ? "15" : "18");
        generic("b", "6000000");
        generic("maxrate", "9000000");
        generic("minrate", "0");
        generic("bufsize", "1835008");
        generic("ab", "448000");
        AudioSampleRate = 48000;
        if (AudioChannels == 1) AudioChannels = 2;
        generic("packetsize", "2048");
        generic("muxrate", "10080000");
        defaultAspect("16:9");
    } else if (target == "dv" || target == "dv50") {
        SetOption("f", "dv");
        SetOption("s", pal ? "720x576" : "720x480");
        SetOption("r", rate);
        // "dv50" uses 4:2:2 for both norms; plain DV uses 4:2:0 for PAL and 4:1:1 otherwise. No
        // codec is named for these two targets, and the aspect is left alone.
        SetOption("pix_fmt", target == "dv50" ? "yuv422p" : pal ? "yuv420p" : "yuv411p");
        AudioSampleRate = 48000;
        AudioChannels = 2;
    } else {
        // Nothing has been stored up to this point, so an unknown target leaves the settings as
        // they were.
        fail("Unknown target type");
    }
}

// ---------------------------------------------------------------------------
// ExtOptions text

std::vector<std::pair<std::string, std::string>> TFFmpegOptions::ParseExtOptions(const std::string& text) {
    std::string normalised = trim(text);
    // The marker lets a text of one line carry several options. It is matched exactly, upper case
    // included.
    replaceAll(normalised, "<CRLF>", "\n");
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const std::string& line : trimmedLines(normalised)) {
        if (line.empty()) continue;
        std::string value = line;
        // SplitFirst cuts the name off and leaves the rest in `value`, which is why the line is
        // copied first. Names become lower case, values keep theirs. Order and repeated names are
        // kept.
        std::string name = lower(trim(SplitFirst(value, "=", true)));
        // A line such as "=5" has no name and is dropped without an error, unlike in a preset.
        if (name.empty()) continue;
        pairs.emplace_back(name, trim(value));
    }
    return pairs;
}

void TFFmpegOptions::applyExtOptions(const std::string& text, bool output) {
    static const std::set<std::string> perStream = {"newvideo", "newaudio", "newsubtitle", "apre",
                                                    "vpre",     "spre",     "vfilters",    "vf"};
    static const std::set<std::string> streamDefaults = {"acodec", "vcodec", "scodec", "s"};
    for (const auto& [name, value] : ParseExtOptions(text)) {
        // Names that concern a single stream are passed over for inputs and outputs alike, with no
        // message.
        if (perStream.count(name)) continue;
        // For an input these four still act: a codec name, for example, forces the decoder of the
        // file opened next.
        if (output && streamDefaults.count(name)) continue;
        SetOption(name, value);
    }
}

void TFFmpegOptions::ApplyInputExtOptions(const std::string& text) { applyExtOptions(text, false); }

void TFFmpegOptions::ApplyOutputExtOptions(const std::string& text) { applyExtOptions(text, true); }

// ---------------------------------------------------------------------------
// What inputs, outputs and streams consume

void TFFmpegOptions::ResetAfterInput() {
    // addInputFile calls this last, after it has read the values. The codec names chose decoders
    // for that input and must not be taken for the encoders of an output. Size, rate and formats
    // are not cleared: they are the next output's defaults.
    FileFormat.clear();
    ProgramId = 0;
    StartTime = 0;
    TVChannel = 0;
    VideoCodecName.clear();
    AudioCodecName.clear();
    SubtitleCodecName.clear();
    InputTsScale.clear();
}

void TFFmpegOptions::ResetAfterOutput() {
    // OpenOutput gets here only when the output has been created; after a failure the metadata,
    // stream ids and key frame times are still there for another attempt.
    FileFormat.clear();
    Metadata.clear();
    StreamIds.clear();
    ForcedKeyFrames.clear();
}

void TFFmpegOptions::ResetVideoStream() {
    // Size, frame rate and aspect are not touched, so a further video stream starts from them; the
    // pixel format is cleared and has to be chosen again.
    VideoDisable = false;
    VideoCodecName.clear();
    ForcedKeyFrames.clear();
    VideoStreamCopy = false;
    PixelFormat = AV_PIX_FMT_NONE;
    VideoLanguage.clear();
    VideoBitstreamFilters.clear();
}

void TFFmpegOptions::ResetAudioStream() {
    // Sample rate, channel count and sample format stay in place for the next audio stream.
    AudioDisable = false;
    AudioCodecName.clear();
    AudioLanguage.clear();
    AudioStreamCopy = false;
    AudioBitstreamFilters.clear();
}

void TFFmpegOptions::ResetSubtitleStream() {
    // Covers the settings of one subtitle stream; SubtitleKeep and SubtitleBurn stay as they are.
    SubtitleDisable = false;
    SubtitleCodecName.clear();
    SubtitleLanguage.clear();
    SubtitleStreamCopy = false;
    SubtitleBitstreamFilters.clear();
}
