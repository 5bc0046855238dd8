// The option state of one conversion task.
//
// A task is configured in the vocabulary of the ffmpeg command-line tool:
// named options. Every way of configuring a task ends in the option table:
// user-typed text (ExtOptions, presets) through SetOption(name, text), the
// typed fields of the option records through the typed doors (one per kind
// of value), which check the value by the same rule and update the fields
// below. Names that are not the transcoder's own go to the
// generic store (SetGenericOption): the AVOption interface of a set of codec,
// format and scaler contexts that hold the accepted values until the task
// creates its real contexts and copies them in (Apply*Options).
//
// As in the command-line tool, options set before an input is opened
// configure that input, options set before an output is created configure
// that output and its streams. The task (TCustomFFmpeg) reads the public
// fields while it opens inputs and creates outputs and streams, and resets
// what it consumed through the Reset* helpers.
//
// Every failure throws FFmpegException with the user-facing text.
#pragma once

#include "engine/ff_api.h"
#include "engine/ff_raii.h"

#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

// What the options need from the task that owns them. Unassigned members
// behave as "nothing opened yet" / "cannot".
struct TOptionHost {
    // Frame rates (real frame rate) of the video streams of the inputs opened
    // so far, in input and stream order. Used by "target" to detect the norm.
    std::function<std::vector<AVRational>()> InputVideoFrameRates;
    // Number of outputs created so far ("newvideo", "newaudio", "newsubtitle").
    std::function<int()> OutputCount;
    // Adds a stream of the type to the most recent output with the current
    // option state; throws FFmpegException on failure.
    std::function<void(AVMediaType type)> NewStream;
    // Loads a frame-hook module: arguments[0] is the module path, the rest its
    // arguments. False when the module cannot be loaded.
    std::function<bool(const std::vector<std::string>& arguments)> AddVideoHook;
};

// "map": input file and stream, and the stream the output synchronises to.
struct TStreamMap {
    int FileIndex = 0;
    int StreamIndex = 0;
    int SyncFileIndex = 0;
    int SyncStreamIndex = 0;
};

// One side of a "map_meta_data" entry: type 'g' (global), 's' (stream),
// 'c' (chapter) or 'p' (program); Index for s, c, p.
struct TMetaDataSpec {
    int FileIndex = 0;
    char Type = 'g';
    int Index = 0;
};

struct TMetaDataMap {
    TMetaDataSpec Output;
    TMetaDataSpec Input;
};

// "map_chapters": chapters of an input copied into an output.
struct TChapterMap {
    int OutputFile = 0;
    int InputFile = 0;
};

// A bitstream filter of a chain ("vbsf", "absf", "sbsf"): its name and the
// text after "=" (empty when none).
struct TBitstreamFilterEntry {
    std::string Name;
    std::string Arguments;
};

// A generic option accepted by SetGenericOption, with where it was accepted
// so that it can be copied into the contexts created later.
struct TGenericOption {
    std::string Name; // as given (trimmed)
    std::string Value;
    std::string
        ContextName; // name inside the context (Name without its "a"/"v"/"s" prefix when the prefix rule applied)
    unsigned CodecTypes = 0;    // bit (1 << AVMediaType) for each codec context that took it
    bool Format = false;        // taken by the format context
    bool Scaler = false;        // taken by the scaler context
    bool Private = false;       // known as a private option of a codec
    bool FormatPrivate = false; // known as a private option of a muxer or demuxer
};

// The option state of a task with its defaults (public: the task reads it
// during set-up). NoRecordingLimit / NoFrameLimit mean "unlimited".
struct TOptionState {
    static constexpr int64_t NoRecordingLimit = INT64_MAX;
    static constexpr int NoFrameLimit = INT_MAX;

    std::string FileFormat;                           // "f": container of the next file; empty = guess
    int FrameWidth = 0;                               // "s"
    int FrameHeight = 0;                              // "s"
    float FrameAspectRatio = 0;                       // "aspect": display aspect, 0 = not set
    AVPixelFormat PixelFormat = AV_PIX_FMT_NONE;      // "pix_fmt"
    AVSampleFormat SampleFormat = AV_SAMPLE_FMT_NONE; // "sample_fmt"
    int VideoMaxFrames = NoFrameLimit;                // "vframes"
    int AudioMaxFrames = NoFrameLimit;                // "aframes"
    int DataMaxFrames = NoFrameLimit;                 // "dframes"
    AVRational FrameRate{25, 0};                      // "r": den 0 = no rate given
    float VideoQScale = 0;                            // "qscale": 0 = not set
    std::vector<uint16_t> IntraMatrix;                // "intra_matrix": 64 values, empty = none
    std::vector<uint16_t> InterMatrix;                // "inter_matrix"
    std::string RcOverride;                           // "rc_override": empty = none
    int VideoDiscard = 0;                             // "vdt"
    std::string VideoCodecName;                       // "vcodec" (empty = none)
    bool VideoStreamCopy = false;                     // "vcodec copy"
    uint32_t VideoCodecTag = 0;                       // "vtag"
    std::string VideoLanguage;                        // "vlang"
    bool SameQuality = false;                         // "sameq"
    bool DoDeinterlace = false;                       // "deinterlace" (any value but "0" and "auto")
    // "deinterlace auto": only pictures of an interlaced source (its field
    // order, or the picture's own flag) going into progressive coding.
    bool AutoDeinterlace = false;
    bool IntraOnly = false;       // "intra"
    bool DoPSNR = false;          // "psnr"
    bool QPHistogram = false;     // "qphist"
    int TopFieldFirst = -1;       // "top": -1 auto
    int IntraDCPrecision = 8;     // "dc"
    int METhreshold = 0;          // "me_threshold"
    bool LoopInput = false;       // "loop_input"
    int LoopOutput = -1;          // "loop_output"
    std::string VideoFilters;     // "vf", "vfilters"
    int AudioSampleRate = 44100;  // "ar"
    int AudioChannels = 2;        // "ac"
    float AudioQScale = -99999;   // "aq": -99999 = none
    std::string AudioCodecName;   // "acodec"
    bool AudioStreamCopy = false; // "acodec copy"
    uint32_t AudioCodecTag = 0;   // "atag"
    std::string AudioLanguage;    // "alang"
    int AudioVolume = 256;        // "vol": 256 = unchanged
    double LoudnessTarget = 0;    // "loudness": LUFS, 0 = as it is
    // "audio_track": which sound tracks of the first input the output gets:
    // 0 the richest (as designed), N the N-th (from 1), AllAudioTracks every one.
    int AudioTrack = 0;
    static constexpr int AllAudioTracks = -1;                    // "audio_track all"
    std::string SubtitleCodecName;                               // "scodec"
    bool SubtitleStreamCopy = false;                             // "scodec copy"
    uint32_t SubtitleCodecTag = 0;                               // "stag"
    std::string SubtitleLanguage;                                // "slang"
    bool SubtitleKeep = false;                                   // "keepsubtitles": every text track (ff_subtitles.h)
    std::string SubtitleBurn;                                    // "burnsubtitles": STREAM:FILE burnt in
    bool VideoDisable = false;                                   // "vn"
    bool AudioDisable = false;                                   // "an"
    bool SubtitleDisable = false;                                // "sn"
    float MuxPreload = 0.5f;                                     // "muxpreload", seconds
    float MuxMaxDelay = 0.7f;                                    // "muxdelay", seconds
    int64_t RecordingTime = NoRecordingLimit;                    // "t", µs (also the expected total duration)
    int64_t StartTime = 0;                                       // "ss", µs
    int64_t InputTsOffset = 0;                                   // "itsoffset", µs
    int64_t RecordingTimestamp = 0;                              // "timestamp", seconds since 1970
    int64_t LimitFileSize = 0;                                   // "fs", bytes, 0 = none
    std::map<int, double> InputTsScale;                          // "itsscale": stream index -> scale, next input
    std::vector<std::pair<std::string, std::string>> Metadata;   // "metadata" of the next output
    std::vector<TStreamMap> StreamMaps;                          // "map"
    std::vector<TMetaDataMap> MetaDataMaps;                      // "map_meta_data"
    std::vector<TChapterMap> ChapterMaps;                        // "map_chapters"
    bool MetadataGlobalAutoCopy = true;                          // cleared by "map_meta_data" naming g
    bool MetadataStreamsAutoCopy = true;                         // ... naming s
    bool MetadataChaptersAutoCopy = true;                        // ... naming c
    std::map<int, int> StreamIds;                                // "streamid": output stream index -> id
    std::string ForcedKeyFrames;                                 // "force_key_frames"
    bool ForceFps = false;                                       // "force_fps"
    int VideoSyncMethod = -1;                                    // "vsync": -1 auto
    int AudioSyncMethod = 0;                                     // "async"
    float AudioDriftThreshold = 0.1f;                            // "adrift_threshold", seconds
    float DtsDeltaThreshold = 10;                                // "dts_delta_threshold", seconds
    bool CopyTs = false;                                         // "copyts"
    bool CopyTb = false;                                         // "copytb"
    bool Shortest = false;                                       // "shortest"
    int CopyInitialNonKeyframes = 0;                             // "copyinkf"
    int VideoGlobalHeader = 0;                                   // "vglobal"
    int ProgramId = 0;                                           // "programid" of the next input
    bool InputSync = false;                                      // "isync"
    bool RateEmulation = false;                                  // "re"
    bool ExitOnError = false;                                    // "xerror"
    bool DoPacketDump = false;                                   // "dump"
    bool DoHexDump = false;                                      // "hex"
    int DoPass = 0;                                              // "pass": 0, 1 or 2
    std::string PassLogFileName;                                 // "passlogfile"
    std::string VStatsFileName;                                  // "vstats", "vstats_file": empty = none
    int Verbose = 1;                                             // "v"
    int ThreadCount = 0;                                         // "threads": 0 = automatic
    std::vector<TBitstreamFilterEntry> VideoBitstreamFilters;    // "vbsf"
    std::vector<TBitstreamFilterEntry> AudioBitstreamFilters;    // "absf"
    std::vector<TBitstreamFilterEntry> SubtitleBitstreamFilters; // "sbsf"
    std::vector<std::vector<std::string>> VideoHooks;            // "vhook": module path and arguments of each
    int TVChannel = 0;                                           // "vc"
    std::string TVStandard;                                      // "tvstd"
};

class TFFmpegOptions : public TOptionState {
public:
    static constexpr int MaxStreams = 20; // "itsscale" stream limit

    // Needs the FFmpeg libraries bound (the generic store allocates contexts);
    // throws FFmpegException otherwise.
    TFFmpegOptions();
    ~TFFmpegOptions();
    TFFmpegOptions(const TFFmpegOptions&) = delete;
    TFFmpegOptions& operator=(const TFFmpegOptions&) = delete;

    // Back to the defaults of a new task: every field below, the generic
    // store (fresh contexts) and the accepted-options list. Host, LogSender
    // and FailOnUnknownOptions are kept.
    void Reset();

    // ----- entry points ---------------------------------------------------

    // Interprets one option (name compared exactly; values are text): the
    // door of user-typed options (ExtOptions, presets). A name the table
    // does not know goes to the generic mechanism.
    void SetOption(const std::string& name, const std::string& value);
    // The typed doors, for the typed fields of the option records: one per
    // kind of value, each through the named option's own rule (its range,
    // its errors) without a text to read. The name must be an option of the
    // table of that kind; anything else throws as a refused value does.
    void SetSwitchOption(const std::string& name, bool on);            // "an", "vn", "sn", "isync", "copyts", ...
    void SetIntegerOption(const std::string& name, int64_t value);     // "vol", "ac", "ar", "async", "vsync", ...
    void SetNumberOption(const std::string& name, double value);       // "muxdelay", "muxpreload", ...
    void SetTimeOption(const std::string& name, int64_t microseconds); // "ss", "t", "itsoffset"
    void SetMetadataOption(const std::string& key, const std::string& value); // "metadata" KEY=VALUE
    // A text field of a record ("f", "alang", "r", "aspect", "vcodec", "vpre", "s", "vf", ...):
    // the option's own rule, never the generic mechanism.
    void SetTextOption(const std::string& name, const std::string& value);
    // The generic mechanism over the AVOption interface. False (with
    // LastOptionError set) for a name nobody knows or a refused value. The
    // integer form is the door of the records' typed fields ("g", "vb", "ab", ...).
    bool SetGenericOption(const std::string& name, const std::string& value);
    bool SetGenericOption(const std::string& name, int64_t value);
    // kind is "apre", "vpre", "spre" or "fpre".
    void ApplyPreset(const std::string& kind, const std::string& value);
    // target "vcd", "svcd", "dvd", "dv", "dv50"; norm "pal", "ntsc", "film"
    // or anything else (detect); defaultNorm decides when detection fails.
    void ApplyTarget(const std::string& target, const std::string& norm, const std::string& defaultNorm);
    // A duration or a date (seconds since 1970 in µs) of an option value.
    int64_t ParseTime(const std::string& optionName, const std::string& text, bool isDuration) const;

    // The ExtOptions text of an input / output record: name=value lines.
    // Input: every pair but "newvideo", "newaudio", "newsubtitle", "apre",
    // "vpre", "spre", "vfilters", "vf" goes to SetOption. Output: the same, and
    // "acodec", "vcodec", "scodec", "s" are also left out (per-stream defaults).
    void ApplyInputExtOptions(const std::string& text);
    void ApplyOutputExtOptions(const std::string& text);
    // The pairs of an ExtOptions text in order: trimmed, line breaks (and
    // every "<CRLF>") as line feeds, split at the first "=", names lower-cased.
    static std::vector<std::pair<std::string, std::string>> ParseExtOptions(const std::string& text);

    // The embedded preset table (36 libx264 presets).
    static const std::vector<std::pair<std::string, std::string>>& EmbeddedPresets();
    // Text of an embedded preset, name without regard to case; false if none.
    // tableName (optional) receives the name as the table writes it.
    static bool FindEmbeddedPreset(const std::string& name, std::string& text, std::string* tableName = nullptr);

    // ----- generic store --------------------------------------------------

    // Copies the accepted generic options, in the order they were accepted,
    // into a codec context created for its codec (after
    // avcodec_alloc_context3(codec), before avcodec_open2): each one the
    // store's context of ctx->codec_type took and that fits an encoder or a
    // decoder, else the codec's private option of that name. "b", "maxrate",
    // "minrate" and "bufsize" are video settings ("ab" ... for audio). Throws
    // "Invalid value ..." when the context refuses a value.
    void ApplyCodecOptions(AVCodecContext* ctx, bool encoder) const;
    // Generic format options into a format context; private options of its
    // (de)muxer too when the context already has priv_data (output contexts).
    void ApplyFormatOptions(AVFormatContext* ctx) const;
    // Private (de)muxer options as a dictionary, for avformat_open_input /
    // avformat_write_header (input contexts get priv_data only when opened).
    void CollectFormatPrivateOptions(AVDictionary** dict) const;
    // Accepted scaler options into a scaler context.
    void ApplyScalerOptions(SwsContext* ctx) const;
    // The current scaler flags ("sws_flags", 4 = bicubic by default).
    int ScalerFlags() const;

    // The store's contexts (read-only use: defaults and accepted values).
    AVCodecContext* CodecDefaults(AVMediaType type) const;
    AVFormatContext* FormatDefaults() const { return formatStore_.get(); }
    SwsContext* ScalerDefaults() const { return scalerStore_.get(); }
    const std::vector<TGenericOption>& GenericOptions() const { return genericOptions_; }
    // A generic option that a demuxer or muxer context takes.
    bool HasFormatOptions() const;
    const std::string& LastOptionError() const { return lastOptionError_; }

    // ----- what opening an input / creating an output consumes ------------

    // After an input is opened: format name, program id, start time, TV
    // channel, forced decoder names, per-stream timestamp scales.
    void ResetAfterInput();
    // After an output is created: format name, global metadata, stream ids,
    // forced key frames.
    void ResetAfterOutput();
    // After a stream of that type is created.
    // Each also empties that type's bitstream filter chain (the stream took it).
    void ResetVideoStream();    // "vn", codec name, key frames, copy, pixel format, language
    void ResetAudioStream();    // "an", codec name, language, copy
    void ResetSubtitleStream(); // "sn", codec name, language, copy

    // ----- the task's link ------------------------------------------------

    TOptionHost Host;
    const void* LogSender = this; // sender of the log lines
    bool FailOnUnknownOptions = true;

private:
    // How the dispatcher treats a name of the option table.
    enum TOptionFlag : unsigned {
        ofIgnored = 1,   // accepted and only logged ("Do nothing")
        ofSkipEmpty = 2, // an empty value leaves the setting as it is
    };
    using TOptionHandler = void (*)(TFFmpegOptions& options, const std::string& name, const std::string& value);
    // The kind of value an option stores; all but okHandler name their field.
    enum TOptionKind : unsigned char {
        okHandler,  // a rule of its own (Handler) over the text
        okSwitch,   // a bool field: any text but "0" is on
        okInteger,  // an int field
        okPositive, // an int field that only a value above 0 changes
        okNumber,   // a float field
        okTime,     // a duration in µs
    };
    using TOptionField = std::variant<std::monostate, bool TOptionState::*, int TOptionState::*, float TOptionState::*,
                                      int64_t TOptionState::*>;
    struct TOptionEntry {
        const char* Name;
        unsigned Flags;
        TOptionHandler Handler; // okHandler only
        TOptionKind Kind = okHandler;
        TOptionField Field = {};
    };
    // The options the task interprets itself, and the same by name.
    static const TOptionEntry optionEntries_[];
    using TOptionTable = std::unordered_map<std::string, const TOptionEntry*>;
    static const TOptionTable& optionTable();
    // The table's entry of the name for a typed door; throws unless it is of one of the kinds.
    const TOptionEntry& typedEntry(const std::string& name, TOptionKind kind, TOptionKind other) const;
    // The checked typed value into the entry's field.
    void storeInteger(const TOptionEntry& entry, int64_t value);
    void storeNumber(const TOptionEntry& entry, double value);
    // The generic mechanism with the value put into each context by `put`.
    bool setGeneric(const std::string& rawName, const std::string& value,
                    const std::function<int(void* object, const char* name)>& put);

    void createGenericStore();
    [[noreturn]] void fail(const std::string& text) const;
    bool setSwitch(const std::string& value) const;
    void setCodecName(AVMediaType type, const std::string& value);
    void setBitrate(const std::string& name, const std::string& value);
    void setFrameAspect(const std::string& value);
    void setPixelFormat(const std::string& value);
    void setSampleFormat(const std::string& value);
    void setMap(const std::string& value);
    void setMetaDataMap(const std::string& value);
    void setChapterMap(const std::string& value);
    void setTsScale(const std::string& value);
    void setMetadata(const std::string& value);
    void storeMetadata(const std::string& key, const std::string& text);
    void setMatrix(std::vector<uint16_t>& matrix, const std::string& value);
    void setTag(const std::string& name, const std::string& value);
    void setStreamId(const std::string& name, const std::string& value);
    void setBitstreamFilter(const std::string& name, const std::string& value);
    void setVideoHook(const std::string& value);
    void setVStats(const std::string& value);
    void warnTimeLimit() const;
    void setDeinterlace(const std::string& value);
    void setRecordingTimestamp(const std::string& name, const std::string& value);
    void setTarget(const std::string& value);
    void setThreads(const std::string& value);
    void setFrameRate(const std::string& value);
    void setFrameSize(const std::string& value);
    void setQScale(const std::string& value);
    void setPass(const std::string& value);
    void newStream(AVMediaType type);
    void applyPresetText(const std::string& presetName, const std::string& text);
    void applyExtOptions(const std::string& text, bool output);

    std::array<CodecContextPtr, 5> codecStore_; // by AVMediaType: video, audio, data, subtitle, attachment
    OutputFormatPtr formatStore_;
    SwsContextPtr scalerStore_;
    std::vector<TGenericOption> genericOptions_;
    std::string lastOptionError_;
};
