/*
 * Opens a media file through the FFmpeg libraries, reports facts about its container and streams
 * as structures or as text, and decodes its video one picture at a time into a bitmap.
 * TCustomDecoder holds the demuxer context, either opened here and owned or attached from
 * elsewhere, and caches the stream counts and first indexes whenever that context changes.
 * TFFDecoder adds the codec, the position and the current picture; it seeks and decodes only on a
 * context it owns. A picture goes from DecodeVideoFrame through storePicture to CopyFrameToBitmap,
 * so a decode must succeed before a copy. DecodeStillAt runs that whole chain for a single still.
 */
#include "media/ff_decode.h"

#include "engine/ff_input_store.h"
#include "engine/ff_utils.h"

#include <sys/stat.h>

#include <strings.h>
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

// Nanoseconds, the unit deadline_ is kept in. A steady clock does not jump when the system time is
// set, so a changed clock can neither cut a read short nor stretch its limit.
int64_t steadyNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Metadata keys of the various containers and tag formats, shown under one
// common name; exact, case-sensitive, first match wins.
const char* const metadataKeyTable[][2] = {
    {"LEAD_PERFORMER", "performer"},
    {"TPE3", "performer"},
    {"TP3", "performer"},
    {"PART_NUMBER", "track"},
    {"TRACKNUMBER", "track"},
    {"WM/TrackNumber", "track"},
    {"WM/Track", "track"},
    {"IPRT", "track"},
    {"TRCK", "track"},
    {"TRK", "track"},
    {"ALBUMARTIST", "album_artist"},
    {"WM/AlbumArtist", "album_artist"},
    {"TPE2", "album_artist"},
    {"TP2", "album_artist"},
    {"DISCNUMBER", "disc"},
    {"WM/PartOfSet", "disc"},
    {"TPOS", "disc"},
    {"Author", "artist"},
    {"Author", "artist"},
    {"IART", "artist"},
    {"TPE1", "artist"},
    {"TP1", "artist"},
    {"X-CreationTime", "date"},
    {"CreationTime", "date"},
    {"ICRD", "date"},
    {"TDRL", "date"},
    {"TDRC", "date"},
    {"SourceFilename", "filename"},
    {"WM/OriginalFilename", "filename"},
    {"X-Language", "language"},
    {"WM/Language", "language"},
    {"ILNG", "language"},
    {"TLAN", "language"},
    {"X-Disposition", "disposition"},
    {"X-Replaces", "replaces"},
    {"X-Depends", "depends"},
    {"X-Uses", "uses"},
    {"X-UsesFont", "usesfont"},
    {"WM/AlbumTitle", "album"},
    {"IPRD", "album"},
    {"TALB", "album"},
    {"TAL", "album"},
    {"Description", "comment"},
    {"ICMT", "comment"},
    {"WM/Composer", "composer"},
    {"TCOM", "composer"},
    {"WM/EncodedBy", "encoded_by"},
    {"ITCH", "encoded_by"},
    {"TENC", "encoded_by"},
    {"TEN", "encoded_by"},
    {"WM/EncodingSettings", "encoder"},
    {"WM/Tool", "encoder"},
    {"ISFT", "encoder"},
    {"TSSE", "encoder"},
    {"WM/Genre", "genre"},
    {"IGNR", "genre"},
    {"TCON", "genre"},
    {"TCO", "genre"},
    {"WM/Publisher", "publisher"},
    {"TPUB", "publisher"},
    {"WM/MediaStationCallSign", "service_provider"},
    {"WM/MediaStationName", "service_name"},
    {"ICOP", "copyright"},
    {"TCOP", "copyright"},
    {"INAM", "title"},
    {"strn", "title"},
    {"TIT2", "title"},
    {"TT2", "title"},
    {"TDEN", "creation_time"},
    {"TSOA", "album-sort"},
    {"TSOP", "artist-sort"},
    {"TSOT", "title-sort"},
};
// A row added to or removed from the table must change this number too, or the build stops.
static_assert(std::size(metadataKeyTable) == 72);

// A key without a row comes back unchanged, so unknown tags still show up in the description. The
// function serves that text only; ReadFileStreamInfo looks its fields up without it.
std::string translateKey(const char* key) {
    for (const auto& pair : metadataKeyTable)
        if (std::strcmp(pair[0], key) == 0) return pair[1];
    return key;
}

// The exact-key value of a dictionary entry (first match), or empty.
std::string exactValue(const AVDictionary* metadata, const char* key) {
    if (!metadata) return {};
    const AVDictionaryEntry* entry = ff::av_dict_get(metadata, key, nullptr, AV_DICT_MATCH_CASE);
    return entry && entry->value ? entry->value : std::string();
}

// Adds a "Metadata:" heading and one line per entry, indented by the prefix. The language entry is
// left out because streamLine already shows it in brackets behind the stream number.
void appendMetadata(std::vector<std::string>& lines, const AVDictionary* metadata, const std::string& prefix) {
    if (!metadata) return;
    int count = ff::av_dict_count(metadata);
    if (count == 0) return;
    const AVDictionaryEntry* entry = nullptr;
    // A dictionary that holds nothing but the language would leave a heading with no lines below
    // it, so it is skipped as a whole.
    if (count == 1) {
        entry = ff::av_dict_get(metadata, "", nullptr, AV_DICT_IGNORE_SUFFIX);
        if (entry && std::strcmp(entry->key, "language") == 0) return;
        // The loop below continues after the entry it is given. Left at the sole entry, it would
        // find nothing more and that entry would be lost.
        entry = nullptr;
    }
    lines.push_back(prefix + "Metadata:");
    // An empty key with AV_DICT_IGNORE_SUFFIX matches any entry, and passing the previous one back
    // steps through the dictionary.
    while ((entry = ff::av_dict_get(metadata, "", entry, AV_DICT_IGNORE_SUFFIX))) {
        if (std::strcmp(entry->key, "language") == 0) continue;
        std::string value = entry->value ? entry->value : "";
        // A value of several lines keeps the description one entry per line:
        // the following lines are continued under the same key column.
        std::string head = FormatText("%s  %-16s: ", prefix.c_str(), translateKey(entry->key).c_str());
        size_t start = 0;
        bool first = true;
        while (true) {
            size_t end = value.find_first_of("\r\n", start);
            std::string part = value.substr(start, end == std::string::npos ? std::string::npos : end - start);
            // The key column is blanked for the following lines. With an empty prefix and the key
            // "title" the head is 2 + 16 + 2 = 20 characters, so a continuation starts with 18
            // spaces and ": ".
            lines.push_back((first ? head : std::string(head.size() - 2, ' ') + ": ") + part);
            first = false;
            if (end == std::string::npos) break;
            start = end + 1;
            // A "\r\n" pair counts as one break: in "a\r\nb" the break is found at 1, start moves
            // to 2 and then to 3, and no empty line appears between "a" and "b".
            if (value[end] == '\r' && start < value.size() && value[start] == '\n') ++start;
            // A break at the very end of the value adds no empty line, while an empty line in the
            // middle, as in "a\n\nb", is kept.
            if (start >= value.size()) break;
        }
    }
}

// ", 25 fps", ", 29.97 tbr", ", 90k tbn"
void appendRate(std::string& line, AVRational rate, const char* name) {
    // A rate with a zero part is unknown and adds nothing; the test also keeps the division below
    // from a zero denominator.
    if (rate.num == 0 || rate.den == 0) return;
    double v = static_cast<double>(rate.num) / rate.den;
    // Hundredths decide the form. 30000/1001 gives 2997, not a multiple of 100, and prints
    // "29.97"; 25 gives 2500 and prints "25"; 90000 gives 9000000, a multiple of 100000, and
    // prints "90k".
    long long v100 = std::llround(v * 100);
    if (v100 % 100 != 0)
        line += FormatText(", %3.2f %s", v, name);
    else if (v100 % 100000 != 0)
        line += FormatText(", %1.0f %s", v, name);
    else
        line += FormatText(", %1.0fk %s", v / 1000, name);
}

std::string secondsText(int64_t us) {
    const char* sign = us < 0 ? "-" : "";
    // The magnitude is built from us + 1 so that the smallest 64-bit value does not overflow on
    // negation. For -1500000 this is 1499999 + 1 = 1500000, printed as "-1.500000".
    uint64_t v = us < 0 ? static_cast<uint64_t>(-(us + 1)) + 1 : static_cast<uint64_t>(us);
    return FormatText("%s%" PRIu64 ".%.6" PRIu64, sign, v / 1000000, v % 1000000);
}

// The info structures carry 32-bit rates. A rate of 3000000000 is reported as 2147483647 instead
// of being cut to an unrelated number.
int32_t clampBitRate(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// A number at the start of a tag value ("2009-05-01", "3/12").
int32_t leadingNumber(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    int64_t v = 0;
    bool any = false;
    // The bound on v ends the loop after nine significant digits at the latest, so the result is
    // at most 999999999 and the cast to 32 bits loses nothing. Text that does not start with a
    // digit gives 0.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && v < 100000000; ++i) {
        v = v * 10 + (text[i] - '0');
        any = true;
    }
    return any ? static_cast<int32_t>(v) : 0;
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// True for whatever exists under the name and is not a directory, so devices and pipes count as
// well. An address such as a stream URL fails the stat and is passed to the demuxer as it stands.
bool isLocalFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

const char* const FileNotLoaded = "file not loaded.";
const char* const ReadOnlyHandle = "file cannot be seeked, handle is readonly.";
const char* const EndOfStreamText = "stream eof reached.";

// Seeking by zero from the current place only asks for the position. A context without an
// AVIOContext, as some demuxers have, gives -1.
int64_t ioPosition(AVIOContext* pb) { return pb ? ff::avio_seek(pb, 0, SEEK_CUR) : -1; }

} // namespace

// ---------------------------------------------------------------- TCustomDecoder

TCustomDecoder::TCustomDecoder() : TFFBaseComponent(LibSetDecoder) {}

TCustomDecoder::~TCustomDecoder() = default;

// lastError_ takes the latest text whatever its level, so after a plain end of stream it holds
// that notice and not an earlier error.
void TCustomDecoder::report(TLogLevel level, const std::string& text) {
    lastError_ = text;
    FFLog(this, level, text);
}

void TCustomDecoder::reportFmt(TLogLevel level, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string text = FormatTextV(fmt, args);
    va_end(args);
    report(level, text);
}

// FFmpeg polls this during blocking input and gives up with AVERROR_EXIT once it returns true.
// That happens on a stop request or after the deadline set by TIOGuard; a deadline of 0 means no
// time limit.
bool TCustomDecoder::interrupted(void* self, void*) {
    auto* decoder = static_cast<TCustomDecoder*>(self);
    if (decoder->stopRequested_) return true;
    int64_t deadline = decoder->deadline_;
    return deadline != 0 && steadyNow() > deadline;
}

TCustomDecoder::TIOGuard::TIOGuard(TCustomDecoder& owner)
    : owner_(owner), scope_(&TCustomDecoder::interrupted, &owner) {
    // IOTimeout counts milliseconds: 5000 becomes 5000000000 ns, which is why the value is widened
    // before the multiplication. The limit covers the guard's whole scope, not each read, and zero
    // or less turns it off.
    owner.deadline_ = owner.IOTimeout > 0 ? steadyNow() + static_cast<int64_t>(owner.IOTimeout) * 1000000 : 0;
}

// A stop and a timeout both come back from the library as AVERROR_EXIT; OpenFile asks here to tell
// them apart.
bool TCustomDecoder::TIOGuard::TimedOut() const {
    int64_t deadline = owner_.deadline_;
    return deadline != 0 && steadyNow() > deadline;
}

// Throws when a needed library is not loaded; the other failures return false with the reason in
// lastError_. The file open before is closed as soon as the libraries are known to be there, so a
// failed open leaves the decoder empty and not on the old file.
bool TCustomDecoder::OpenFile(const std::string& fileName, const std::string& formatName) {
    TFFLoader& loader = FFLoader();
    if (!loader.LibrarySetLoaded(1u << libAVCodec)) throw FFmpegException("LibAVCodec not loaded.");
    if (!loader.LibrarySetLoaded(1u << libAVFormat)) throw FFmpegException("LibAVFormat not loaded.");
    if (!loader.LibrarySetLoaded(1u << libAVUtil)) throw FFmpegException("LibAVUtil not loaded.");
    if (!loader.LibrarySetLoaded(1u << libSWScale)) throw FFmpegException("LibSwScale not loaded.");

    CloseFile();
    // A stop asked for during earlier work would otherwise make the interrupt callback end this
    // open at once.
    stopRequested_ = false;

    const AVInputFormat* inputFormat = nullptr;
    if (!formatName.empty()) {
        inputFormat = ff::av_find_input_format(formatName.c_str());
        if (!inputFormat) {
            lastError_ = "Unknown input format: " + formatName;
            return false;
        }
    }

    const std::string name = PlainFileName(fileName);
    if (isDirectory(name)) {
        report(llError, ErrorText(name, AVERROR(EISDIR)));
        return false;
    }
    // A local file is opened through the file protocol by name, so that a
    // colon in it is never taken for a protocol prefix.
    const std::string url = isLocalFile(name) ? "file:" + name : name;

    AVFormatContext* context = ff::avformat_alloc_context();
    if (!context) {
        report(llError, ErrorText(name, AVERROR(ENOMEM)));
        return false;
    }
    // With this flag av_read_frame may answer AVERROR(EAGAIN) instead of waiting, a case
    // DecodeVideoFrame handles on its own.
    context->flags |= AVFMT_FLAG_NONBLOCK;
    // The callback has to be in place before avformat_open_input, which already reads from the
    // source.
    context->interrupt_callback = InterruptCallbackRecord();

    TIOGuard guard(*this);
    int ret = ff::avformat_open_input(&context, url.c_str(), inputFormat, nullptr); // frees the context on failure
    if (ret < 0) {
        if (ret == AVERROR_EXIT && guard.TimedOut()) ret = AVERROR(ETIMEDOUT);
        report(llError, ErrorText(name, ret));
        return false;
    }
    // Ownership is taken only after the open succeeded: on failure the library has freed the
    // context itself, and holding it here would free it twice.
    owned_.reset(context);
    context_ = context;
    displayName_ = name;

    ret = ff::avformat_find_stream_info(context_, nullptr);
    if (ret < 0) {
        // The text is built from the local name and stored after CloseFile, which clears
        // displayName_.
        std::string text = name + ": could not find codec parameters";
        CloseFile();
        lastError_ = text;
        return false;
    }
    refreshStreamFacts();
    forcedFormatName_ = formatName;
    // Set until the first Seek or DecodeVideoFrame. While it holds, the context still stands where
    // the analysis left it and CloseFileKeepingInput may pass it on.
    untouched_ = true;
    return true;
}

// Hands the analysed context to the store instead of freeing it, so long as nothing was sought or
// decoded and no input format was forced. An attached context is not handed over, because owned_
// is empty then.
void TCustomDecoder::CloseFileKeepingInput() {
    if (owned_ && untouched_ && forcedFormatName_.empty()) // the store takes regular files only
        AnalysedInputs().Keep(displayName_, std::move(owned_));
    CloseFile();
}

// May be called with nothing open. An owned context is freed, an attached one is merely forgotten.
// refreshStreamFacts comes last because it must see the null context_ to put the cached facts back
// to -1.
void TCustomDecoder::CloseFile() {
    forcedFormatName_.clear();
    untouched_ = false;
    owned_.reset();
    context_ = nullptr;
    displayName_.clear();
    refreshStreamFacts();
}

// Borrows a context: owned_ stays empty, so the facts and the description can be read while
// checkOwned refuses seeking and decoding. The caller must keep the context alive until it is
// detached or replaced. Passing null just closes.
void TCustomDecoder::AttachContext(AVFormatContext* context) {
    if (context == context_) return; // already held (attached or opened here)
    CloseFile();
    if (!context) return;
    context_ = context;
    displayName_ = PlainFileName(context->url ? context->url : "");
    // OpenFile adds this prefix to local files. "file:/a/b.mkv" becomes "/a/b.mkv" again, which
    // the size lookup on disk in refreshStreamFacts needs.
    if (displayName_.rfind("file:", 0) == 0) displayName_.erase(0, 5);
    refreshStreamFacts();
}

// Recomputes the cached facts from context_ and displayName_, so both must be set before the call.
// A count of -1 means no file is loaded, 0 that the file has no such stream.
void TCustomDecoder::refreshStreamFacts() {
    fileSize_ = -1;
    streamCount_ = programCount_ = -1;
    audioStreamCount_ = videoStreamCount_ = subtitleStreamCount_ = -1;
    firstAudioStreamIndex_ = firstVideoStreamIndex_ = firstSubtitleStreamIndex_ = -1;
    if (!context_) return;

    // avio_size returns a negative error when the size is unknown. Only a positive answer is taken
    // directly; otherwise the size on disk counts, and failing that the result is 0.
    int64_t demuxerSize = context_->pb ? ff::avio_size(context_->pb) : 0;
    if (demuxerSize > 0)
        fileSize_ = demuxerSize;
    else if (int64_t onDisk = ::FileSize(displayName_); onDisk >= 0)
        fileSize_ = onDisk;
    else
        fileSize_ = std::max<int64_t>(demuxerSize, 0); // a stream address: the demuxer's value (unknown is 0)

    streamCount_ = static_cast<int>(context_->nb_streams);
    programCount_ = static_cast<int>(context_->nb_programs);
    audioStreamCount_ = videoStreamCount_ = subtitleStreamCount_ = 0;
    for (int i = 0; i < streamCount_; ++i) {
        switch (context_->streams[i]->codecpar->codec_type) {
            case AVMEDIA_TYPE_VIDEO:
                // A still shown with the file (a song's or a film's cover) is
                // not its video.
                if (context_->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC) break;
                // The count is tested before it grows, so only the first such stream sets the
                // index. Covers never become the default video stream, yet checkStream still
                // accepts one when its index is given explicitly.
                if (videoStreamCount_++ == 0) firstVideoStreamIndex_ = i;
                break;
            case AVMEDIA_TYPE_AUDIO:
                if (audioStreamCount_++ == 0) firstAudioStreamIndex_ = i;
                break;
            case AVMEDIA_TYPE_SUBTITLE:
                if (subtitleStreamCount_++ == 0) firstSubtitleStreamIndex_ = i;
                break;
            default:
                break;
        }
    }
}

// Matches the demuxer named exactly "image2", apart from case; single-image demuxers with other
// names, such as "png_pipe", do not count. Seek refuses this format and DecodeVideoFrame decodes
// it once.
bool TCustomDecoder::isImage2() const {
    return context_ && context_->iformat && context_->iformat->name &&
           strcasecmp(context_->iformat->name, "image2") == 0;
}

bool TCustomDecoder::ReadFileStreamInfo(TFileStreamInfo& info) {
    // Cleared before the check, so a failed call leaves default values and nothing of an earlier
    // file.
    info = TFileStreamInfo{};
    if (!context_) {
        report(llWarning, FileNotLoaded);
        return false;
    }
    // The library marks an unknown time with AV_NOPTS_VALUE; callers of this structure get -1
    // instead. Known values are in microseconds.
    info.StartTime = context_->start_time == AV_NOPTS_VALUE ? -1 : context_->start_time;
    info.Duration = context_->duration == AV_NOPTS_VALUE ? -1 : context_->duration;
    info.BitRate = clampBitRate(std::max<int64_t>(context_->bit_rate, 0));
    const AVDictionary* m = context_->metadata;
    // The creation time, year and track fields of old demuxers live in the
    // metadata now.
    info.TimeStamp = 0;
    if (std::string created = MetadataValue(m, "creation_time"); !created.empty()) {
        int64_t us = 0;
        if (ff::av_parse_time(&us, created.c_str(), 0) == 0 && us > 0) info.TimeStamp = us / 1000000;
    }
    std::string date = MetadataValue(m, "date");
    // "2009-05-01" gives 2009. The "year" tag is read only when "date" is absent or empty, not
    // when the date has no leading number.
    info.Year = leadingNumber(date.empty() ? MetadataValue(m, "year") : date);
    info.Track = leadingNumber(MetadataValue(m, "track"));
    info.Title = exactValue(m, "title");
    info.Author = exactValue(m, "author");
    if (info.Author.empty()) info.Author = exactValue(m, "artist"); // the current demuxers' name for it
    info.Copyright = exactValue(m, "copyright");
    info.Comment = exactValue(m, "comment");
    info.Album = exactValue(m, "album");
    info.Genre = exactValue(m, "genre");
    return true;
}

// Turns -1 into the first stream of the wanted type and writes it back through the reference, so
// callers may index the stream array after a true result. Other negative numbers, numbers past the
// end and streams of another type are refused with a message.
bool TCustomDecoder::checkStream(int& index, AVMediaType type) {
    const bool audio = type == AVMEDIA_TYPE_AUDIO;
    if (!context_) {
        report(llWarning, FileNotLoaded);
        return false;
    }
    if (index == -1) {
        index = audio ? firstAudioStreamIndex_ : firstVideoStreamIndex_;
        if (index < 0) {
            report(llError, audio ? "no audio stream." : "no video stream.");
            return false;
        }
        return true;
    }
    if (index < 0 || index >= streamCount_) {
        reportFmt(llError, "stream index #%d is invalid.", index);
        return false;
    }
    if (context_->streams[index]->codecpar->codec_type != type) {
        reportFmt(llError, audio ? "stream #%d is not audio stream." : "stream #%d is not video stream.", index);
        return false;
    }
    return true;
}

namespace {
// A zero denominator is replaced by the numerator, and by 1 when that is zero.
void repairTimeBase(AVStream* st) {
    // The repair is written into the stream itself and so holds for later rescaling too. 1/0
    // becomes 1/1 and 0/0 becomes 0/1.
    if (st->time_base.den == 0) st->time_base.den = st->time_base.num != 0 ? st->time_base.num : 1;
}

// CodecName wants a codec context, so a temporary one is filled from the stream's parameters. It
// is never opened and is freed on return; a failure gives an empty name.
std::string streamCodecName(const AVStream* st) {
    CodecContextPtr context(ff::avcodec_alloc_context3(nullptr));
    if (!context || ff::avcodec_parameters_to_context(context.get(), st->codecpar) < 0) return {};
    return CodecName(context.get(), false);
}

template <typename Info>
void fillCommon(Info& info, AVStream* st) {
    repairTimeBase(st);
    info.Language = MetadataValue(st->metadata, "language");
    info.CodecName = streamCodecName(st);
    // StartTime and Duration stay in the stream's own units, with AV_NOPTS_VALUE for unknown,
    // while the fields ending in Us are microseconds with -1 for unknown. A duration of 900000 at
    // 1/90000 gives 10000000.
    info.StartTime = st->start_time;
    info.StartTimeUs =
        st->start_time == AV_NOPTS_VALUE ? -1 : ff::av_rescale_q(st->start_time, st->time_base, AV_TIME_BASE_Q);
    info.Duration = st->duration;
    info.DurationUs =
        st->duration == AV_NOPTS_VALUE ? -1 : ff::av_rescale_q(st->duration, st->time_base, AV_TIME_BASE_Q);
    info.BitRate = clampBitRate(st->codecpar->bit_rate);
}
} // namespace

bool TCustomDecoder::ReadAudioStreamInfo(int index, TAudioStreamInfo& info) {
    info = TAudioStreamInfo{};
    if (!checkStream(index, AVMEDIA_TYPE_AUDIO)) return false;
    AVStream* st = context_->streams[index];
    fillCommon(info, st);
    info.Channels = st->codecpar->ch_layout.nb_channels;
    info.SampleRate = st->codecpar->sample_rate;
    info.SampleFormat = st->codecpar->format;
    return true;
}

bool TCustomDecoder::ReadVideoStreamInfo(int index, TVideoStreamInfo& info) {
    info = TVideoStreamInfo{};
    if (!checkStream(index, AVMEDIA_TYPE_VIDEO)) return false;
    AVStream* st = context_->streams[index];
    fillCommon(info, st);
    const AVCodecParameters* par = st->codecpar;
    info.Height = par->height;
    info.Width = par->width;
    // For 720x576 with a pixel aspect of 16:15 the result is 16 / 15 * 720 / 576 = 1.333. An
    // unknown aspect or a zero height gives 0 instead of a division by zero.
    AVRational sar = par->sample_aspect_ratio;
    if (sar.num == 0 || sar.den == 0 || par->height == 0)
        info.DisplayAspectRatio = 0.0f;
    else
        info.DisplayAspectRatio = static_cast<float>(static_cast<double>(sar.num) / sar.den * par->width / par->height);
    // The container's pixel aspect goes before the codec's. An unusable one is reported as 0/1, so
    // the denominator is never zero.
    const AVRational pixelAspect = st->sample_aspect_ratio.num > 0 ? st->sample_aspect_ratio : par->sample_aspect_ratio;
    info.PixelAspectNum = pixelAspect.num > 0 && pixelAspect.den > 0 ? pixelAspect.num : 0;
    info.PixelAspectDen = pixelAspect.num > 0 && pixelAspect.den > 0 ? pixelAspect.den : 1;
    const TDisplayOrientation orientation = StreamOrientation(st);
    info.Rotation = orientation.Rotation;
    info.Mirrored = orientation.Mirrored;
    info.PixelFormat = par->format;
    // The average rate is used when both its parts are set, else r_frame_rate. That one can be
    // zero as well, so a reader has to test the denominator before dividing.
    AVRational rate =
        (st->avg_frame_rate.num != 0 && st->avg_frame_rate.den != 0) ? st->avg_frame_rate : st->r_frame_rate;
    info.FrameRateNum = rate.num;
    info.FrameRateDen = rate.den;
    return true;
}

namespace {
std::string streamLine(const AVFormatContext* ctx, int index) {
    AVStream* st = ctx->streams[index];
    std::string line = FormatText("Stream #%d", index);
    if (ctx->iformat && (ctx->iformat->flags & AVFMT_SHOW_IDS)) line += FormatText("[0x%x]", st->id);
    if (std::string language = MetadataValue(st->metadata, "language"); !language.empty()) line += "(" + language + ")";
    // The gcd is zero only for 0/0 and is replaced by 1 to keep the divisions valid. A time base
    // of 2/50 is shown as 1/25.
    int g = static_cast<int>(ff::av_gcd(st->time_base.num, st->time_base.den));
    if (g == 0) g = 1;
    line += FormatText(", %d/%d", st->time_base.num / g, st->time_base.den / g);

    char description[256] = {};
    CodecContextPtr codec(ff::avcodec_alloc_context3(nullptr));
    if (codec && ff::avcodec_parameters_to_context(codec.get(), st->codecpar) >= 0)
        ff::avcodec_string(description, sizeof description, codec.get(), 0);
    std::string text = description;
    // The library writes the media type in lower case; the description
    // starts with the program's own word for it ("Video: ", "Audio: ").
    if (size_t colon = text.find(':'); colon != std::string::npos && colon < 16)
        text = MediaTypeName(st->codecpar->codec_type) + text.substr(colon);
    line += ": " + text;

    const AVCodecParameters* par = st->codecpar;
    // The codec's own aspect is already part of the avcodec_string text, so a PAR is added only
    // where the container sets a different one. At 720x576 with 16:15, 11520:8640 reduces to a DAR
    // of 4:3.
    if (st->sample_aspect_ratio.num != 0 && av_cmp_q(st->sample_aspect_ratio, par->sample_aspect_ratio) != 0) {
        AVRational dar;
        ff::av_reduce(&dar.num, &dar.den, static_cast<int64_t>(par->width) * st->sample_aspect_ratio.num,
                      static_cast<int64_t>(par->height) * st->sample_aspect_ratio.den, 1024 * 1024);
        line += FormatText(", PAR %d:%d DAR %d:%d", st->sample_aspect_ratio.num, st->sample_aspect_ratio.den, dar.num,
                           dar.den);
    }
    if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
        appendRate(line, st->avg_frame_rate, "fps");
        appendRate(line, st->r_frame_rate, "tbr");
        appendRate(line, av_inv_q(st->time_base), "tbn");
        // The decoder's time base of the stream, as the demuxer set it up
        // while reading the stream parameters.
        appendRate(line, av_inv_q(ff::av_stream_get_codec_timebase(st)), "tbc");
    }
    if (st->start_time != AV_NOPTS_VALUE && st->time_base.den != 0)
        line += ", StartTime: " + secondsText(ff::av_rescale_q(st->start_time, st->time_base, AV_TIME_BASE_Q));
    if (st->duration != AV_NOPTS_VALUE && st->time_base.den != 0)
        line += ", Duration: " + DurationText(ff::av_rescale_q(st->duration, st->time_base, AV_TIME_BASE_Q));
    else
        line += ", Duration: N/A";
    return line;
}

void appendStream(std::vector<std::string>& lines, const AVFormatContext* ctx, int index) {
    lines.push_back(streamLine(ctx, index));
    appendMetadata(lines, ctx->streams[index]->metadata, "  ");
}
} // namespace

// Collects lines in a fixed order: file facts, metadata, chapters, programs with their streams,
// then the remaining streams. Without a file the result is empty and a warning is reported.
std::string TCustomDecoder::DescribeFile() {
    if (!context_) {
        report(llWarning, FileNotLoaded);
        return {};
    }
    std::vector<std::string> lines;
    lines.push_back("File Name: " + displayName_);
    const AVInputFormat* iformat = context_->iformat;
    lines.push_back(std::string("Format Name: ") + (iformat && iformat->name ? iformat->name : ""));
    if (iformat && iformat->long_name && *iformat->long_name)
        lines.push_back(std::string("Format Long Name: ") + iformat->long_name);
    lines.push_back("File Size: " + SizeText(fileSize_));
    if (context_->duration != AV_NOPTS_VALUE && context_->duration >= 0)
        lines.push_back("Duration: " + DurationText(context_->duration));
    else
        lines.push_back("Duration: N/A");
    if (context_->start_time != AV_NOPTS_VALUE && context_->start_time >= 0)
        lines.push_back("StartTime: " + secondsText(context_->start_time));
    if (context_->bit_rate >= 1)
        lines.push_back(FormatText("Bit Rate: %" PRId64 " kb/s", context_->bit_rate / 1000));
    else
        lines.push_back("Bit Rate: N/A");
    TFileStreamInfo info;
    ReadFileStreamInfo(info);
    if (info.TimeStamp > 0) {
        time_t t = static_cast<time_t>(info.TimeStamp);
        struct tm local {};
        // The stamp is seconds since the epoch and is shown in the machine's time zone, so the
        // same file can read differently elsewhere.
        localtime_r(&t, &local);
        char text[64];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
        lines.push_back(std::string("Time Stamp: ") + text);
    }
    appendMetadata(lines, context_->metadata, "");

    for (unsigned i = 0; i < context_->nb_chapters; ++i) {
        const AVChapter* ch = context_->chapters[i];
        double tb = av_q2d(ch->time_base);
        lines.push_back(FormatText("Chapter #%u: start %.2f, end %.2f", i, ch->start * tb, ch->end * tb));
        appendMetadata(lines, ch->metadata, "  ");
    }

    // Marks streams already shown under a program so that the last loop adds just the others. A
    // stream that belongs to two programs is shown under both.
    std::vector<bool> listed(context_->nb_streams, false);
    for (unsigned p = 0; p < context_->nb_programs; ++p) {
        const AVProgram* program = context_->programs[p];
        // Current demuxers name these "service_provider" and "service_name".
        std::string provider = MetadataValue(program->metadata, "provider_name",
                                             MetadataValue(program->metadata, "service_provider", "N/A"));
        std::string name =
            MetadataValue(program->metadata, "name", MetadataValue(program->metadata, "service_name", "N/A"));
        lines.push_back(FormatText("Program %d %s@%s", program->id, provider.c_str(), name.c_str()));
        appendMetadata(lines, program->metadata, "  ");
        for (unsigned k = 0; k < program->nb_stream_indexes; ++k) {
            unsigned index = program->stream_index[k];
            // The index comes from the program's table; one past the stream array would read
            // outside both that array and the listed flags.
            if (index >= context_->nb_streams) continue;
            appendStream(lines, context_, static_cast<int>(index));
            listed[index] = true;
        }
    }
    for (unsigned i = 0; i < context_->nb_streams; ++i)
        if (!listed[i]) appendStream(lines, context_, static_cast<int>(i));

    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// ---------------------------------------------------------------- TFFDecoder

TFFDecoder::TFFDecoder() = default;

// Closes here and not only in the base class, so that the codec is released under CodecMutex while
// this class's members still exist.
TFFDecoder::~TFFDecoder() { TFFDecoder::CloseFile(); }

void TFFDecoder::resetPicture() {
    frameInfo_ = TFrameInfo{};
    pictureReady_ = false;
    if (picture_) ff::av_frame_unref(picture_.get());
}

// Releases the codec under the mutex that openVideoCodec also holds while opening one. With
// codecStreamIndex_ at -1 the next decode opens a codec afresh.
void TFFDecoder::closeVideoCodec() {
    if (videoCodec_) {
        TCodecLock lock(CodecMutex());
        videoCodec_.reset();
    }
    codecStreamIndex_ = -1;
    draining_ = false;
}

void TFFDecoder::CloseFile() {
    resetPicture();
    seekStreamIndex_ = -1;
    seekStartTime_ = 0;
    // Forgotten so that the next file starts with its own first video stream and not with the
    // index chosen for this one.
    videoStreamIndex_ = -1;
    endOfStream_ = false;
    closeVideoCodec();
    if (packet_) ff::av_packet_unref(packet_.get());
    TCustomDecoder::CloseFile();
}

void TFFDecoder::AttachContext(AVFormatContext* context) {
    // Repeated ahead of the base class's same test because CloseFile would free an owned context,
    // and the base would then attach a dangling pointer.
    if (context == context_) return;
    TFFDecoder::CloseFile();
    TCustomDecoder::AttachContext(context);
}

void TFFDecoder::refreshStreamFacts() {
    TCustomDecoder::refreshStreamFacts();
    seekStreamIndex_ = -1;
    seekStartTime_ = 0;
    if (!context_) return;
    // Seeking follows the first video stream, else the first audio stream. Without either the
    // index stays -1 and Seek works in the container's microseconds.
    seekStreamIndex_ = firstVideoStreamIndex_ >= 0 ? firstVideoStreamIndex_ : firstAudioStreamIndex_;
    int64_t start = seekStreamIndex_ >= 0 ? context_->streams[seekStreamIndex_]->start_time : context_->start_time;
    seekStartTime_ = start == AV_NOPTS_VALUE ? 0 : start;
}

// No file is an ordinary failure and returns false, but an attached context throws, because moving
// its read position would disturb its owner. Seek and DecodeVideoFrame therefore can throw.
bool TFFDecoder::checkOwned() {
    if (!context_) {
        report(llWarning, FileNotLoaded);
        return false;
    }
    if (!owned_) {
        report(llWarning, ReadOnlyHandle);
        throw FFmpegException(ReadOnlyHandle);
    }
    return true;
}

// The position is in microseconds from the start of the stream, or in bytes with sfByte. A
// successful call leaves no current picture, so decode before copying again.
bool TFFDecoder::Seek(TSeekFlags flags, int64_t position) {
    if (!checkOwned()) return false;
    untouched_ = false;
    if (isImage2()) {
        report(llInfo, "\"image2\" format cannot to be seeked.");
        return false;
    }
    stopRequested_ = false;
    TIOGuard guard(*this);
    AVIOContext* pb = context_->pb;
    if (pb) FFLogFmt(this, llDebug, "current position %" PRId64 " bytes", ioPosition(pb));

    const bool byBytes = flags & sfByte;
    int64_t target = std::max<int64_t>(position, 0);
    int streamIndex = -1;
    if (!byBytes && seekStreamIndex_ >= 0) {
        AVStream* st = context_->streams[seekStreamIndex_];
        if (st->time_base.den == 0) st->time_base.den = st->time_base.num != 0 ? st->time_base.num : 1;
        // 2500000 us at a time base of 1/90000 becomes 225000 ticks; with a stream start of 126000
        // the target is 351000. storePicture subtracts the start again, so positions and picture
        // times agree.
        target = ff::av_rescale_q(target, AV_TIME_BASE_Q, st->time_base);
        if (seekStartTime_ > 0) target += seekStartTime_;
        streamIndex = seekStreamIndex_;
    }

    // Drops the pictures the codec still holds from the old position. The flush also lets a codec
    // accept packets again after the end-of-file drain.
    if (videoCodec_) ff::avcodec_flush_buffers(videoCodec_.get());
    draining_ = false;
    endOfStream_ = false;
    resetPicture();

    const int ffFlags = flags & 0x0F;
    int ret;
    if (position > 0) {
        ret = ff::av_seek_frame(context_, streamIndex, target, ffFlags);
    } else {
        // At the start the backward flag is tried first, so a key picture at or before the target
        // can be found. If that fails, the second try goes without the flag and with the position
        // as given.
        ret = ff::av_seek_frame(context_, streamIndex, target, ffFlags | sfBackward);
        if (ret < 0) ret = ff::av_seek_frame(context_, streamIndex, position, ffFlags & ~sfBackward);
    }
    if (ret < 0) {
        if (byBytes)
            reportFmt(llError, "could not seek to position %" PRId64 " bytes", position);
        else
            reportFmt(llError, "could not seek to position %0.3f seconds", position / 1000000.0);
        return false;
    }
    if (pb) {
        FFLogFmt(this, llDebug, "seek to position %" PRId64 " bytes", ioPosition(pb));
        if (ff::avio_feof(pb)) {
            report(llInfo, EndOfStreamText);
            // A seek that ends at the end of the file counts as failed, and DecodeVideoFrame
            // refuses to go on until another seek clears this flag.
            endOfStream_ = true;
            return false;
        }
    }
    return true;
}

bool TFFDecoder::selectVideoStream(int streamIndex) {
    if (!checkOwned()) return false;
    int index = streamIndex;
    if (index == -1) {
        // -1 keeps the stream chosen by an earlier call and falls back to the first video stream
        // only when none was chosen.
        index = videoStreamIndex_ >= 0 ? videoStreamIndex_ : firstVideoStreamIndex_;
        if (index < 0) {
            report(llError, "no video stream.");
            return false;
        }
    } else if (!checkStream(index, AVMEDIA_TYPE_VIDEO)) {
        return false;
    }
    if (index != videoStreamIndex_) {
        // A picture of the previous stream must not be taken for one of the new stream. The codec
        // is left alone here; openVideoCodec notices the change through codecStreamIndex_.
        videoStreamIndex_ = index;
        resetPicture();
    }
    return true;
}

bool TFFDecoder::openVideoCodec() {
    AVStream* st = context_->streams[videoStreamIndex_];
    const AVCodecParameters* par = st->codecpar;
    if (par->width == 0 || par->height == 0) {
        report(llError, "frame size of codec is invalid.");
        return false;
    }
    if (videoCodec_ && codecStreamIndex_ == videoStreamIndex_) return true;
    closeVideoCodec();
    const AVCodec* codec = ff::avcodec_find_decoder(par->codec_id);
    if (!codec) {
        reportFmt(llError, "Unsupported codec (id=%d) for input file stream #%d", par->codec_id, videoStreamIndex_);
        return false;
    }
    CodecContextPtr context(ff::avcodec_alloc_context3(codec));
    bool ok = context && ff::avcodec_parameters_to_context(context.get(), par) >= 0;
    if (ok) {
        context->pkt_timebase = st->time_base;
        context->thread_count = 0; // one per core
        // The lock spans only the opening. The failure path below takes it anew to free the
        // context, since the mutex covers release as well.
        TCodecLock lock(CodecMutex());
        ok = ff::avcodec_open2(context.get(), codec, nullptr) >= 0;
    }
    if (!ok) {
        if (context) {
            TCodecLock lock(CodecMutex());
            context.reset();
        }
        reportFmt(llError, "Error while opening codec for input file stream #%d", videoStreamIndex_);
        return false;
    }
    // The members change only after a successful open, so a failure leaves no half-open codec
    // behind.
    videoCodec_ = std::move(context);
    codecStreamIndex_ = videoStreamIndex_;
    draining_ = false;
    // The frames and the packet are made once and reused; closing a file drops their contents, not
    // the objects.
    if (!frame_) frame_ = MakeFrame();
    if (!picture_) picture_ = MakeFrame();
    if (!packet_) packet_ = MakePacket();
    if (!frame_ || !picture_ || !packet_) throw FFmpegException("Not enough space / Out of memory");
    return true;
}

void TFFDecoder::storePicture() {
    AVFrame* frame = frame_.get();
    AVStream* st = context_->streams[videoStreamIndex_];
    frameInfo_.PixFmt = frame->format;
    frameInfo_.Width = frame->width;
    frameInfo_.Height = frame->height;
    frameInfo_.KeyFrame = frame->key_frame == 1;
    frameInfo_.PictType = (frame->pict_type >= 0 && frame->pict_type <= 7) ? frame->pict_type : 0;

    // The decode time stamp of the packet that completed the picture when
    // known, else the presentation time carried through the codec's
    // reordering, else the presentation time of the last packet.
    int64_t stamp = frame->pkt_dts;
    if (stamp == AV_NOPTS_VALUE) stamp = frame->reordered_opaque;
    if (stamp == AV_NOPTS_VALUE) stamp = lastPacketPts_;
    if (stamp == AV_NOPTS_VALUE) {
        frameInfo_.PTS = AV_NOPTS_VALUE;
    } else {
        // Makes the time relative to the stream's start: a stamp of 351000 with a start of 126000
        // at 1/90000 gives 225000 ticks, or 2500000 us.
        if (st->start_time != AV_NOPTS_VALUE) stamp -= st->start_time;
        frameInfo_.PTS = ff::av_rescale_q(stamp, st->time_base, AV_TIME_BASE_Q);
        FFLogFmt(this, llDebug, "decode PTS: %0.3f", frameInfo_.PTS / 1000000.0);
    }
    // These describe the packet read last, which with a reordering codec need not be the one this
    // picture came from.
    frameInfo_.PktDTS = lastPacketDts_;
    frameInfo_.PktPTS = lastPacketPts_;
    frameInfo_.PktStreamIndex = lastPacketStream_;

    // The decoded picture is kept by reference: the codec's buffer stays ours
    // until the next picture replaces it.
    ff::av_frame_unref(picture_.get());
    // Moving leaves frame_ empty for the next receive. The target had to be released first, as
    // av_frame_move_ref overwrites it without freeing.
    ff::av_frame_move_ref(picture_.get(), frame);
    pictureReady_ = true;
}

// Reads and decodes until one picture of the chosen stream is ready. False means a bad stream, a
// codec that cannot be opened, a read error, no data for now, or the end of the stream; lastError_
// tells which.
bool TFFDecoder::DecodeVideoFrame(int streamIndex) {
    if (!selectVideoStream(streamIndex)) return false;
    untouched_ = false;
    if (pictureReady_ && isImage2()) return true; // a still image is decoded once
    if (endOfStream_) {
        report(llInfo, EndOfStreamText);
        return false;
    }
    if (!openVideoCodec()) return false;

    TIOGuard guard(*this);
    AVIOContext* pb = context_->pb;
    const int64_t startPosition = ioPosition(pb);
    AVCodecContext* codec = videoCodec_.get();
    AVPacket* packet = packet_.get();

    while (true) {
        // Pictures already inside the codec come out first.
        int ret = ff::avcodec_receive_frame(codec, frame_.get());
        if (ret >= 0) {
            FFLogFmt(this, llDebug, "pkt.st_idx=%d, dts=%" PRId64 ", pts=%" PRId64 ", flags=%d, pict_type=%d",
                     lastPacketStream_, lastPacketDts_, lastPacketPts_, frame_->flags, frame_->pict_type);
            storePicture();
            frameInfo_.PktPos = startPosition;
            return true;
        }
        // While draining no more input can follow, so any failure ends the stream; otherwise an
        // error there would send the loop back to reading for ever.
        if (ret == AVERROR_EOF || draining_) {
            // Everything the file held has been delivered.
            draining_ = false;
            endOfStream_ = true;
            report(llInfo, EndOfStreamText);
            return false;
        }
        if (ret != AVERROR(EAGAIN)) FFLog(this, llDebug, ErrorText("decoding", ret));

        ret = ff::av_read_frame(context_, packet);
        if (ret < 0) {
            if (ret == AVERROR(EAGAIN)) {
                // Nothing is marked as ended here, so the caller can simply call again later.
                report(llInfo, "no data, please try again.");
                return false;
            }
            // Some failed reads at the end of the input carry another code; with the AVIOContext
            // at its end they are treated as the end of the file as well.
            if (ret != AVERROR_EOF && !(pb && ff::avio_feof(pb))) {
                reportFmt(llInfo, "unknown error #%d.", ret);
                return false;
            }
            // End of file: let the codec give up the pictures it still holds.
            ff::avcodec_send_packet(codec, nullptr);
            draining_ = true;
            // Pictures from the drain have no packet of their own. Clearing the stamps keeps
            // storePicture from giving them the time of the last packet read.
            lastPacketDts_ = lastPacketPts_ = AV_NOPTS_VALUE;
            continue;
        }
        if (packet->stream_index != videoStreamIndex_) {
            ff::av_packet_unref(packet);
            continue;
        }
        lastPacketDts_ = packet->dts;
        lastPacketPts_ = packet->pts;
        lastPacketStream_ = packet->stream_index;
        // The codec passes this value along with the picture through its reordering, and
        // storePicture falls back to it when the picture has no decode time stamp.
        codec->reordered_opaque = packet->pts;
        ret = ff::avcodec_send_packet(codec, packet);
        ff::av_packet_unref(packet);
        // A damaged packet is only logged; the loop goes on with the next one.
        if (ret < 0 && ret != AVERROR(EAGAIN)) FFLog(this, llDebug, ErrorText("decoding", ret));
    }
}

// Converts the current picture to the bitmap's own depth, so the caller sets that depth
// beforehand. The picture stays in place and can be copied again.
bool TFFDecoder::CopyFrameToBitmap(TBitmap& bitmap) {
    if (!pictureReady_) {
        report(llError, "picture not ready, please decode first");
        return false;
    }
    if (!converter_) converter_ = std::make_unique<TFormatConverter>();
    converter_->SetBitsPixel(bitmap.BitsPixel());
    const TDisplayOrientation orientation = StreamOrientation(context_->streams[videoStreamIndex_]);
    if (!converter_->ToRGB(picture_.get(), true)) {
        // A failed conversion still leaves a black bitmap of the size the picture would have had:
        // a turned 1920x1080 picture gives 1080x1920.
        if (orientation.Turned())
            bitmap.SetSize(frameInfo_.Height, frameInfo_.Width);
        else
            bitmap.SetSize(frameInfo_.Width, frameInfo_.Height);
        bitmap.FillBlack();
        report(llError, converter_->LastError());
        return false;
    }
    if (orientation.Upright())
        bitmap.Assign(converter_->Bitmap());
    else
        bitmap.Assign(OrientedBitmap(converter_->Bitmap(), orientation.Rotation, orientation.Mirrored));
    return true;
}

// Closes whatever the decoder held and leaves it closed on every outcome. Exceptions from opening,
// seeking or decoding turn into false, so the caller has one result to test.
bool DecodeStillAt(TFFDecoder& decoder, const std::string& fileName, int64_t position, TBitmap& still) {
    decoder.CloseFile();
    bool shown = false;
    try {
        if (decoder.OpenFile(fileName) && decoder.VideoStreamCount() > 0) {
            if (position > 0) decoder.Seek(sfBackward, position);
            // Pictures up to the one on show at the position; a file whose
            // key pictures are far apart shows the last one decoded.
            constexpr int MostPictures = 300;
            // The backward seek lands on a key picture at or before the position, and decoding
            // runs forward from there. With a key picture at 8 s, 25 fps and a position of 10 s,
            // the loop stops at the 51st picture. The bound limits the work to 300 pictures.
            for (int i = 0; i < MostPictures && decoder.DecodeVideoFrame(); ++i) {
                shown = true;
                const int64_t pts = decoder.FrameInfo().PTS;
                // A picture without a time cannot be compared with the position, so it is accepted
                // at once.
                if (pts == AV_NOPTS_VALUE || pts >= position) break;
            }
            if (shown) {
                // Must come before the copy, because CopyFrameToBitmap converts to the depth the
                // bitmap has at that moment.
                still.SetBitsPixel(32);
                shown = decoder.CopyFrameToBitmap(still) && still.Width() > 0;
            }
        }
    } catch (const std::exception&) {
        shown = false;
    }
    decoder.CloseFile();
    return shown;
}
