/*
 * Lists the audio streams of an opened file and tells by extension which outputs keep all of them.
 * Both functions only read what they are given.
 */
#include "profiles/sound_track.h"

#include "engine/ff_api.h"
#include "engine/ff_utils.h"

#include <cctype>

bool HoldsAllSoundTracks(const std::string& extension) {
    std::string ext = extension;
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".mkv" || ext == ".mp4" || ext == ".m4v" || ext == ".mov";
}

TSoundTracks ReadSoundTracks(const AVFormatContext* context) {
    TSoundTracks tracks;
    if (!context) return tracks;
    // The index runs over all streams: with video at 0 and audio at 1, the first track has Stream
    // 1, so Stream is not the track's place in the list.
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* st = context->streams[i];
        if (st->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        TSoundTrack track;
        track.Stream = static_cast<int32_t>(i);
        track.Language = MetadataValue(st->metadata, "language");
        if (track.Language == "und") track.Language.clear(); // "undetermined" says nothing
        track.Codec = ff::avcodec_get_name(st->codecpar->codec_id);
        track.Channels = st->codecpar->ch_layout.nb_channels;
        track.Default = (st->disposition & AV_DISPOSITION_DEFAULT) != 0;
        tracks.push_back(std::move(track));
    }
    return tracks;
}
