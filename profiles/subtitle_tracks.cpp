/*
 * Finds subtitle tracks inside a video, beside it or in a named subtitle file, and converts track
 * lists and the user's choice to text and back. All three sources yield the same TSubtitleTrack,
 * so labels and stored lists treat them alike. The text formats are written and parsed here as
 * pairs, and a change to one side needs the same change to the other.
 */
#include "profiles/subtitle_tracks.h"

#include "engine/ff_api.h"
#include "engine/ff_raii.h"
#include "engine/ff_subtitles.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// A codec without a descriptor counts as text.
bool bitmapCodec(AVCodecID id) {
    const AVCodecDescriptor* descriptor = ff::avcodec_descriptor_get(id);
    return descriptor && (descriptor->props & AV_CODEC_PROP_BITMAP_SUB);
}

// Changes only A to Z, so the result does not depend on the locale and UTF-8 bytes pass through
// unchanged.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return text;
}

// The codec a side-car file's extension names.
std::string codecOfExtension(const std::string& ext) {
    if (ext == ".srt") return "subrip";
    if (ext == ".ass" || ext == ".ssa") return "ass";
    if (ext == ".vtt") return "webvtt";
    return {};
}

} // namespace

// Stream is the index among all streams of the file, not among the subtitles. A null context gives
// an empty list.
std::vector<TSubtitleTrack> SubtitleStreamsOf(const AVFormatContext* ctx, const std::string& file) {
    std::vector<TSubtitleTrack> tracks;
    if (!ctx) return tracks;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream* st = ctx->streams[i];
        if (st->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE) continue;
        TSubtitleTrack track;
        track.File = file;
        track.Stream = static_cast<int>(i);
        track.Codec = ff::avcodec_get_name(st->codecpar->codec_id);
        if (const AVDictionaryEntry* language = ff::av_dict_get(st->metadata, "language", nullptr, 0))
            track.Language = language->value;
        track.Bitmap = bitmapCodec(st->codecpar->codec_id);
        tracks.push_back(std::move(track));
    }
    return tracks;
}

std::vector<TSubtitleTrack> SubtitleFilesBeside(const std::string& video) {
    std::vector<TSubtitleTrack> tracks;
    const fs::path path(video);
    const std::string stem = path.stem().string();
    std::error_code error;
    // A bare file name has no parent path, so the current directory is searched. A folder that
    // cannot be opened gives an empty list instead of an exception.
    fs::directory_iterator it(path.parent_path().empty() ? fs::path(".") : path.parent_path(), error);
    if (error) return tracks;
    for (const fs::directory_entry& entry : it) {
        const fs::path name = entry.path().filename();
        const std::string codec = codecOfExtension(lower(name.extension().string()));
        if (codec.empty() || !entry.is_regular_file(error)) continue;
        // "movie.srt" or "movie.LANG.srt": the base name, then at most one part.
        const std::string base = name.stem().string();
        std::string language;
        if (base != stem) {
            // For "movie.mkv", the base "movie.en" gives the language "en". "movie2.en" fails
            // because the character after the stem is not a dot, "movie." has nothing after the
            // dot, and "movie.en.forced" is dropped by the check for a second dot.
            if (base.size() <= stem.size() + 1 || base.compare(0, stem.size(), stem) != 0 || base[stem.size()] != '.')
                continue;
            language = base.substr(stem.size() + 1);
            if (language.find('.') != std::string::npos) continue;
        }
        TSubtitleTrack track;
        track.File = entry.path().string();
        track.Codec = codec;
        track.Language = language;
        tracks.push_back(std::move(track));
    }
    // Directory order is unspecified; sorting by path gives the tracks a repeatable order.
    std::sort(tracks.begin(), tracks.end(), [](const auto& a, const auto& b) { return a.File < b.File; });
    return tracks;
}

// An empty result comes with a message in error, whether the file could not be opened or holds no
// subtitle stream.
std::vector<TSubtitleTrack> SubtitleFileTracks(const std::string& file, std::string& error) {
    std::vector<TSubtitleTrack> tracks;
    const InputFormatPtr ctx = OpenSubtitleFile(file, error);
    if (!ctx) return tracks;
    tracks = SubtitleStreamsOf(ctx.get(), file);
    if (tracks.empty()) error = file + ": the file holds no subtitles";
    const std::string base = fs::path(file).stem().string();
    const size_t dot = base.rfind('.');
    // The file's own language tag wins; otherwise the part after the last dot of the base name is
    // used, "en" for "movie.en.srt".
    for (TSubtitleTrack& track : tracks)
        if (track.Language.empty() && dot != std::string::npos) track.Language = base.substr(dot + 1);
    return tracks;
}

// One line a track: stream, bitmap flag, codec, language, file (the rest of
// the line, so a file name may hold the separator).
std::string SubtitleTracksText(const std::vector<TSubtitleTrack>& tracks) {
    std::string text;
    for (const TSubtitleTrack& t : tracks) {
        // A line break in the name would split the record in two, so such a track is left out.
        if (t.File.find('\n') != std::string::npos) continue;
        text += std::to_string(t.Stream) + "|" + (t.Bitmap ? "b" : "t") + "|" + t.Codec + "|" + t.Language + "|" +
                t.File + "\n";
    }
    return text;
}

// Cuts at the first four bars only: "3|t|subrip|eng|a|b.mkv" gives stream 3 and the file
// "a|b.mkv". A malformed line is skipped and the rest are still read.
std::vector<TSubtitleTrack> ParseSubtitleTracks(const std::string& text) {
    std::vector<TSubtitleTrack> tracks;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::string fields[4];
        size_t at = 0;
        bool ok = true;
        for (std::string& field : fields) {
            const size_t bar = line.find('|', at);
            if (bar == std::string::npos) {
                ok = false;
                break;
            }
            field = line.substr(at, bar - at);
            at = bar + 1;
        }
        // With one to five digits guaranteed, std::stoi below can neither throw nor overflow.
        if (!ok || fields[0].empty() || fields[0].size() > 5 ||
            fields[0].find_first_not_of("0123456789") != std::string::npos || (fields[1] != "b" && fields[1] != "t"))
            continue;
        TSubtitleTrack track;
        track.Stream = std::stoi(fields[0]);
        track.Bitmap = fields[1] == "b";
        track.Codec = fields[2];
        track.Language = fields[3];
        track.File = line.substr(at);
        tracks.push_back(std::move(track));
    }
    return tracks;
}

// A track reads like "2: eng, subrip (movie.mkv)", with the folder left out; n is whatever number
// the caller gives.
std::string SubtitleTrackLabel(const TSubtitleTrack& track, int n) {
    const std::string language = track.Language.empty() ? "unknown language" : track.Language;
    return std::to_string(n) + ": " + language + ", " + track.Codec +
           (track.File.empty() ? std::string() : " (" + fs::path(track.File).filename().string() + ")");
}

// Any value that is neither SubtitlesKeep nor positive is written as "none".
std::string SubtitleChoiceText(int32_t choice) {
    if (choice == SubtitlesKeep) return "keep";
    if (choice > 0) return "burn:" + std::to_string(choice);
    return "none";
}

// Reads what SubtitleChoiceText writes: "burn:12" gives 12. "burn:", "burn:0", "burn:-1" and
// numbers of more than four digits are refused, and choice is then left untouched.
bool ParseSubtitleChoice(const std::string& text, int32_t& choice) {
    if (text == "none" || text == "keep") {
        choice = text == "none" ? SubtitlesNone : SubtitlesKeep;
        return true;
    }
    const std::string prefix = "burn:";
    if (text.compare(0, prefix.size(), prefix) != 0) return false;
    const std::string number = text.substr(prefix.size());
    if (number.empty() || number.size() > 4 || number.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int n = std::stoi(number);
    if (n < 1) return false;
    choice = n;
    return true;
}
