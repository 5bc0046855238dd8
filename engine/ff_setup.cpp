// Start of transcoding: output check, stream pairing, codec parameters,
// filter graphs, two-pass logs, codec opening, metadata, chapters, headers.
#include "engine/ff_task_types.h"

#include "engine/ff_load.h"
#include "engine/ff_log.h"
#include "engine/ff_utils.h"
#include "engine/hdr_metadata.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

std::string typeName(AVMediaType type) { return MediaTypeName(type); }

// Sound stated at fewer samples a second is refused: each sample would
// become thousands.
constexpr int MinimumSampleRate = 1000;
// ... and at more: the resampler's filters grow with the ratio of the rates
// (a header of 2 GHz would take gigabytes).
constexpr int MaximumSampleRate = 1536000;

// True when the encoder is not asked for interlaced coding.
bool progressiveCoding(const AVCodecContext* enc) {
    return !(enc->flags & (AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME));
}

// True when a filter chain begins with "scale=W:H" in plain pixels: it sets
// the picture size itself, whatever size it is given.
bool startsWithFixedScale(const std::string& chain) {
    // Only the first filter counts. "scale=1280:720,hue=s=0" passes, while "scale=-1:720" and
    // "scale=1280:720:flags=lanczos" do not, since each side must be digits alone. A chain that
    // does not pass merely gets the graph's own scaler in front of it.
    const std::string first = chain.substr(0, chain.find_first_of(",;"));
    const std::string prefix = "scale=";
    if (first.compare(0, prefix.size(), prefix) != 0) return false;
    const std::string size = first.substr(prefix.size());
    const size_t colon = size.find(':');
    // At most five digits keeps std::stoi within range, and a size of zero is refused because the
    // scale filter gives it another meaning.
    auto digits = [](const std::string& text) {
        return !text.empty() && text.size() < 6 && text.find_first_not_of("0123456789") == std::string::npos &&
               std::stoi(text) > 0;
    };
    return colon != std::string::npos && digits(size.substr(0, colon)) && digits(size.substr(colon + 1));
}

// Compares only how the chroma planes are subsampled, not the bit depth: 8-bit and 10-bit 4:2:0
// match, 4:2:0 and 4:2:2 do not. RGB, grey and unknown formats never match.
bool sameChromaPlanes(AVPixelFormat a, int b) {
    const AVPixFmtDescriptor* da = ff::av_pix_fmt_desc_get(a);
    const AVPixFmtDescriptor* db = ff::av_pix_fmt_desc_get(static_cast<AVPixelFormat>(b));
    return da && db && da->nb_components >= 3 && db->nb_components >= 3 && !(da->flags & AV_PIX_FMT_FLAG_RGB) &&
           !(db->flags & AV_PIX_FMT_FLAG_RGB) && da->log2_chroma_w == db->log2_chroma_w &&
           da->log2_chroma_h == db->log2_chroma_h;
}

// Tells whether a copied stream may keep its codec tag. It may when the container has no tag
// table, when the table maps the tag to this codec, or when the table has no tag for the codec at
// all. Otherwise setupCopyStream clears the tag and the muxer picks its own.
bool formatAcceptsTag(const AVOutputFormat* format, AVCodecID id, unsigned tag) {
    if (!format->codec_tag) return true;
    if (ff::av_codec_get_id(format->codec_tag, tag) == id) return true;
    unsigned found = 0;
    return !ff::av_codec_get_tag2(format->codec_tag, id, &found);
}

// The steps a coded picture's sides come in: those of the pixel format's
// chroma planes (two for 4:2:0 and for the width of 4:2:2), and four for
// the H.263 family, whose macroblock rows need it.
void pictureSizeSteps(AVCodecID codec, AVPixelFormat format, int& stepW, int& stepH) {
    stepW = stepH = 1;
    if (const AVPixFmtDescriptor* desc = ff::av_pix_fmt_desc_get(format)) {
        stepW = 1 << desc->log2_chroma_w;
        stepH = 1 << desc->log2_chroma_h;
    }
    if (codec == AV_CODEC_ID_H263 || codec == AV_CODEC_ID_H263P || codec == AV_CODEC_ID_RV20) {
        stepW = std::max(stepW, 4);
        stepH = std::max(stepH, 4);
    }
}

// A time base that keeps the pictures' own times of a variable-rate source:
// its stream's, else the ticks of its base rate, as long as an encoder takes
// it (MPEG-4 allows terms up to 65535); 0/1 when neither does.
AVRational variableRateTimeBase(const AVStream* st) {
    // A time base of 1/1000 is kept as it is. One of 1/90000 is too fine, so a base rate of
    // 30000/1001 gives 1001/30000 instead.
    if (st->time_base.num > 0 && st->time_base.den > 0 && st->time_base.den <= 65535) return st->time_base;
    const AVRational rate = st->r_frame_rate;
    if (rate.num > 0 && rate.den > 0 && rate.num <= 65535) return AVRational{rate.den, rate.num};
    return AVRational{0, 1};
}

// PQ and HLG pictures: light levels an 8-bit BT.709 picture cannot hold.
bool highDynamicRange(const AVCodecParameters* par) {
    return par->color_trc == AVCOL_TRC_SMPTE2084 || par->color_trc == AVCOL_TRC_ARIB_STD_B67;
}

// Judges by the depth of the first component. An unknown format counts as not 8-bit, so it never
// leads to tone mapping.
bool eightBitFormat(AVPixelFormat format) {
    const AVPixFmtDescriptor* desc = ff::av_pix_fmt_desc_get(format);
    return desc && desc->nb_components > 0 && desc->comp[0].depth <= 8;
}

// HDR to 8-bit BT.709: to linear light (the source's own transfer, matrix,
// primaries and range; BT.2020 where a tag is missing), tone-mapped with
// Hable's curve at the primaries of BT.709, then BT.709 in the encoder's
// pixel format, which zscale converts to with the BT.709 matrix.
std::string toneMapFilters(const AVCodecParameters* par, AVPixelFormat out) {
    // The transfer needs no such fallback, because highDynamicRange lets only pictures tagged PQ
    // or HLG come this far.
    const int matrix = par->color_space == AVCOL_SPC_UNSPECIFIED ? AVCOL_SPC_BT2020_NCL : par->color_space;
    const int primaries = par->color_primaries == AVCOL_PRI_UNSPECIFIED ? AVCOL_PRI_BT2020 : par->color_primaries;
    // Only an explicit full-range tag counts as full range; a missing tag is read as limited.
    const int range = par->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
    // The graph builder splits this text at commas and then at the first "=" of each part, so no
    // argument here may contain a comma.
    return FormatText(
        "zscale=tin=%d:min=%d:pin=%d:rin=%d:t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,"
        "tonemap=tonemap=hable:desat=0,zscale=t=bt709:m=bt709:r=tv,format=%s",
        int(par->color_trc), matrix, primaries, range, ff::av_get_pix_fmt_name(out));
}

} // namespace

// Runs once all output streams exist and leaves each output with its header written. The order
// matters: pairing gives each output stream its source, the setup steps read that source's decoder
// context, the codecs open with what those steps chose, and the headers come last because they fix
// the streams. Each check that can refuse the job before the headers does so while the outputs are
// still unwritten.
void TCustomFFmpeg::transcodeInit() {
    const TFFmpegOptions& o = options_;
    outputStartTime_ = o.StartTime;
    recordingTime_ = o.RecordingTime;
    // A recording limit replaces the total duration worked out earlier.
    if (recordingTime_ != TFFmpegOptions::NoRecordingLimit) totalDuration_ = recordingTime_;

    // 1. output check and the stream maps
    int totalStreams = 0;
    for (size_t i = 0; i < outputs_.size(); ++i) {
        AVFormatContext* oc = outputs_[i]->ctx.get();
        // Muxers flagged as needing no streams may stay empty; for the others the message also
        // tells which kind of track the inputs lack.
        if (oc->nb_streams == 0 && !(oc->oformat->flags & AVFMT_NOSTREAMS))
            fail(FormatText("Output file #%d does not contain any stream", int(i)) + missingTrackText(oc->oformat));
        totalStreams += static_cast<int>(oc->nb_streams);
    }
    // Maps are all or nothing: with none the pairing is automatic, otherwise there is one for each
    // output stream, counted over all outputs.
    if (!o.StreamMaps.empty() && static_cast<int>(o.StreamMaps.size()) != totalStreams)
        fail("Number of stream maps must match number of output streams");
    for (const TStreamMap& map : o.StreamMaps) {
        // Checks the file number before the stream number, as inputs_ is indexed with it.
        auto exists = [&](int file, int stream) {
            return file >= 0 && file < InputCount() && stream >= 0 && stream < inputs_[file]->streamCount;
        };
        if (!exists(map.FileIndex, map.StreamIndex))
            fail(FormatText("Could not find input stream #%d.%d", map.FileIndex, map.StreamIndex));
        if (!exists(map.SyncFileIndex, map.SyncStreamIndex))
            fail(FormatText("Could not find sync stream #%d.%d", map.SyncFileIndex, map.SyncStreamIndex));
    }

    // 2. pairing, and the subtitle track to burn in
    pairStreams();
    // Comes before the video setup, which asks burnsSubtitles() when it chooses between a filter
    // graph and a plain scaler.
    prepareSubtitleBurn();

    // 3. codec parameters of each output stream
    for (auto& ost : outputStreams_) {
        if (ost->copy)
            setupCopyStream(*ost);
        else
            setupEncodedStream(*ost);
        TInputStream& ist = *inputStreams_[ost->source];
        if (o.MetadataStreamsAutoCopy) {
            // Tags that are already set stay, so a language given in the options wins over the
            // source's.
            ff::av_dict_copy(&ost->st->metadata, ist.st->metadata, AV_DICT_DONT_OVERWRITE);
            // Setting a tag to null removes it. The source's encoder name would be wrong for a
            // stream coded again, but still holds for a copied one.
            if (!ost->copy) ff::av_dict_set(&ost->st->metadata, "encoder", nullptr, 0);
        }
        ost->pkt = MakePacket();
        if (!ost->pkt) fail("Could not allocate packet");
    }

    // 5. encoders, 6. decoders; text subtitle encoders take their styles
    // from the header their decoder makes when it opens, so those open first.
    for (auto& ist : inputStreams_)
        if (ist->decodingNeeded && ist->st->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE) openDecoder(*ist);
    // Copies the subtitle header out of the decoders just opened; the remaining decoders are
    // opened afterwards.
    openEncoders();
    openDecoders();
    // Needs opened encoders, since it starts from the stream parameters and packet time base that
    // openEncoders fills in. Copied streams got theirs in setupCopyStream.
    for (auto& ost : outputStreams_) initBitstreamFilters(*ost);

    // The sound to normalise is measured before anything is written.
    measureLoudness();
    // New streams can only be added before the header is written. These have no TOutputStream
    // record, so the per-stream steps above and below do not see them.
    addCoverStreams();

    // 7. metadata and chapters, 8. headers, 9. the mapping
    copyMetadataAndChapters();
    // Opened before the headers, so an unwritable statistics file stops the job before an output
    // is begun.
    if (!o.VStatsFileName.empty()) {
        vstatsFile_.reset(std::fopen(o.VStatsFileName.c_str(), "w"));
        if (!vstatsFile_) fail("fopen fail: " + o.VStatsFileName);
    }
    for (auto& ost : outputStreams_) ost->outputStageOnEncoder = outputStageOnEncoderThread(*ost);
    writeHeaders();
    // Covers are ordinary packets to the muxer and so can only follow the header.
    writeCovers();
    if (o.Verbose >= 0) logStreamMapping();
}

// A song's cover (the first input's attached picture) goes into a sound file
// whose container holds one: MP3 (ID3), M4A (its cover atom), FLAC, MKA (an
// attachment). The picture is copied as it is, from the input's header.
void TCustomFFmpeg::addCoverStreams() {
    // A join has several first candidates and no single song, so it gets no cover.
    if (inputs_.empty() || joinMode_) return;
    const TInputStream* cover = nullptr;
    for (const auto& ist : inputStreams_)
        if (ist->fileIndex == 0 && ist->attachedPicture && ist->st->attached_pic.size > 0) {
            cover = ist.get();
            break;
        }
    if (!cover) return;
    const AVCodecID codec = cover->st->codecpar->codec_id;
    for (size_t i = 0; i < outputs_.size(); ++i) {
        TOutputFile& of = *outputs_[i];
        AVFormatContext* oc = of.ctx.get();
        const std::string muxer = oc->oformat->name;
        const bool mp4 = muxer == "ipod" || muxer == "mp4" || muxer == "mov";
        if (!mp4 && muxer != "mp3" && muxer != "flac" && muxer != "matroska") continue;
        // MPEG-4 files hold JPEG and PNG covers only.
        if (mp4 && codec != AV_CODEC_ID_MJPEG && codec != AV_CODEC_ID_PNG) continue;
        // One video stream among the output's own is enough to leave the cover out.
        bool pictures = false;
        for (int k : of.streams) pictures = pictures || outputStreams_[k]->type == AVMEDIA_TYPE_VIDEO;
        if (pictures) continue; // a film's cover is not a song's
        if (muxer == "matroska") {
            addCoverAttachment(oc, *cover);
            continue;
        }
        AVStream* st = ff::avformat_new_stream(oc, nullptr);
        if (!st) fail("Could not alloc stream");
        if (ff::avcodec_parameters_copy(st->codecpar, cover->st->codecpar) < 0) fail("Could not copy codec parameters");
        // Zero lets the muxer choose the tag for its own container instead of taking over the
        // input's.
        st->codecpar->codec_tag = 0;
        st->disposition = AV_DISPOSITION_ATTACHED_PIC;
        st->time_base = cover->st->time_base;
        ff::av_dict_copy(&st->metadata, cover->st->metadata, 0);
        // Only the address of the input's packet is kept, so the input has to stay open until
        // writeCovers has run.
        covers_.push_back({static_cast<int>(i), st->index, &cover->st->attached_pic});
    }
}

// Matroska keeps a cover as an attached file (which players and the
// libraries' reader show as the cover), not as a track of one picture.
void TCustomFFmpeg::addCoverAttachment(AVFormatContext* oc, const TInputStream& cover) {
    const AVPacket& picture = cover.st->attached_pic;
    static const struct {
        AVCodecID codec;
        const char* mime;
        const char* name;
    } kinds[] = {{AV_CODEC_ID_PNG, "image/png", "cover.png"},
                 {AV_CODEC_ID_MJPEG, "image/jpeg", "cover.jpg"},
                 {AV_CODEC_ID_BMP, "image/bmp", "cover.bmp"},
                 {AV_CODEC_ID_WEBP, "image/webp", "cover.webp"}};
    const char* mime = nullptr;
    const char* name = nullptr;
    for (const auto& kind : kinds)
        if (kind.codec == cover.st->codecpar->codec_id) mime = kind.mime, name = kind.name;
    // Leaves before a stream is made, so an unsuited picture adds nothing to the output.
    if (!mime) return; // a kind of picture a reader would not take for a cover
    AVStream* st = ff::avformat_new_stream(oc, nullptr);
    if (!st) fail("Could not alloc stream");
    st->codecpar->codec_type = AVMEDIA_TYPE_ATTACHMENT;
    st->codecpar->codec_id = cover.st->codecpar->codec_id;
    // The picture travels as the stream's extradata and is written with the header, which is why
    // no entry goes into covers_. FFmpeg expects zeroed padding behind extradata, and the codec
    // parameters own and free the block.
    st->codecpar->extradata =
        static_cast<uint8_t*>(ff::av_mallocz(size_t(picture.size) + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!st->codecpar->extradata) fail("av_malloc failed");
    std::memcpy(st->codecpar->extradata, picture.data, size_t(picture.size));
    // The stored size is that of the picture alone, without the padding.
    st->codecpar->extradata_size = picture.size;
    // The Matroska muxer refuses an attachment that has no file name tag.
    ff::av_dict_set(&st->metadata, "filename", name, 0);
    ff::av_dict_set(&st->metadata, "mimetype", mime, 0);
}

// Sends each cover noted by addCoverStreams as a single key packet at time 0. One packet is reused
// for all of them.
void TCustomFFmpeg::writeCovers() {
    PacketPtr pkt = MakePacket();
    if (!pkt) fail("Could not allocate packet");
    for (const TCover& cover : covers_) {
        TOutputFile& of = *outputs_[cover.file];
        // Takes a new reference, so the input's own packet stays intact and can serve several
        // outputs.
        if (ff::av_packet_ref(pkt.get(), cover.picture) < 0) fail("Could not copy the cover");
        pkt->stream_index = cover.stream;
        pkt->pts = pkt->dts = 0;
        pkt->flags |= AV_PKT_FLAG_KEY;
        int ret;
        {
            std::lock_guard lock(muxMutex_);
            // The muxer takes over the packet's reference, even on failure; the unref below then
            // only makes sure that the packet is blank for the next round.
            ret = ff::av_interleaved_write_frame(of.ctx.get(), pkt.get());
        }
        ff::av_packet_unref(pkt.get());
        if (ret < 0) fail(::ErrorText("Could not write the cover", ret));
    }
}

// Why an output made no stream, as a second line: the kind of track its
// muxer makes that the inputs do not have.
std::string TCustomFFmpeg::missingTrackText(const AVOutputFormat* format) const {
    // Streams marked as discarded count as absent, since no output could use them.
    auto inputsHave = [&](AVMediaType type) {
        for (const auto& ist : inputStreams_)
            if (!ist->discard && ist->st->codecpar->codec_type == type) return true;
        return false;
    };
    // Sound is asked about first, so when both kinds are missing only the sound track is named.
    // Nothing is added when the inputs have what the muxer takes by default.
    if (format->audio_codec != AV_CODEC_ID_NONE && !inputsHave(AVMEDIA_TYPE_AUDIO))
        return "\nThe file has no sound track.";
    if (format->video_codec != AV_CODEC_ID_NONE && !inputsHave(AVMEDIA_TYPE_VIDEO))
        return "\nThe file has no video track.";
    return {};
}

// Gives each output stream its source and its sync stream, from the maps when there are any and
// otherwise by choosing. In join mode an output has one source per input file, held in
// sourceByInput, and source is the first of them. Indexes count all streams of all inputs in one
// row.
void TCustomFFmpeg::pairStreams() {
    const TFFmpegOptions& o = options_;
    const int passes = joinMode_ ? InputCount() : 1;
    // One slot per input in join mode, else a single one; -1 means not paired yet.
    for (auto& ost : outputStreams_) ost->sourceByInput.assign(passes, -1);

    if (!o.StreamMaps.empty()) {
        for (size_t k = 0; k < outputStreams_.size(); ++k) {
            TOutputStream& ost = *outputStreams_[k];
            // The k-th map belongs to the k-th output stream. transcodeInit has already checked
            // the counts and the index ranges.
            const TStreamMap& map = o.StreamMaps[k];
            // The map's stream number counts within its file. With the second file's streams
            // starting at 2, map 1.1 means input stream 3.
            int ist = inputs_[map.FileIndex]->firstStream + map.StreamIndex;
            int sync = inputs_[map.SyncFileIndex]->firstStream + map.SyncStreamIndex;
            AVMediaType itype = inputStreams_[ist]->st->codecpar->codec_type;
            if (itype != ost.type)
                fail(FormatText("Codec type mismatch for mapping #%d.%d (%s) -> #%d.%d (%s)", map.FileIndex,
                                map.StreamIndex, typeName(itype).c_str(), ost.fileIndex, ost.index,
                                typeName(ost.type).c_str()));
            // An explicit map gives the same source for every pass.
            for (int n = 0; n < passes; ++n) ost.sourceByInput[n] = ist;
            ost.sync = sync;
            inputStreams_[ist]->used = true;
        }
    } else {
        for (int n = 0; n < passes; ++n) {
            for (auto& ostPtr : outputStreams_) {
                TOutputStream& ost = *ostPtr;
                // Among the candidates, the richest stream wins; ties keep the first.
                auto score = [](const TInputStream& ist) -> int64_t {
                    const AVCodecParameters* par = ist.st->codecpar;
                    // Video is rated by its pixel count and other streams by their channel count.
                    int64_t s = par->codec_type == AVMEDIA_TYPE_VIDEO ? int64_t(par->width) * par->height
                                                                      : par->ch_layout.nb_channels;
                    // The factor keeps the default mark a mere tie-breaker: two stereo tracks
                    // score 2048 and 2049, but a 5.1 track scores 6144. The sum is 64-bit because
                    // a 3840x2160 picture already gives about 8.5 billion.
                    return s * 1024 + (ist.st->disposition & AV_DISPOSITION_DEFAULT ? 1 : 0);
                };
                // A source index of zero or more settles the matter, and the search below is
                // skipped.
                const int chosen = chosenAudioSource(ost);
                int best = chosen;
                for (size_t j = 0; chosen < 0 && j < inputStreams_.size(); ++j) {
                    const TInputStream& ist = *inputStreams_[j];
                    // Streams already taken are passed over, so two outputs of one type get
                    // different sources while there are enough of them.
                    if (ist.discard || ist.attachedPicture || ist.used || ist.st->codecpar->codec_type != ost.type)
                        continue;
                    // Each pass of a join looks only at the streams of its own input.
                    if (joinMode_ && ist.fileIndex != n) continue;
                    if (best < 0 || score(ist) > score(*inputStreams_[best])) best = static_cast<int>(j);
                }
                // Second try, now allowing streams that are already in use: two output files with
                // sound can share the only sound track. The last fitting stream wins here, not the
                // richest. It is not tried in a join, nor when a program was selected on some
                // input.
                if (best < 0 && !joinMode_) {
                    bool programSelected = false;
                    for (const auto& in : inputs_) programSelected = programSelected || in->programId != 0;
                    if (!programSelected)
                        for (size_t j = 0; j < inputStreams_.size(); ++j) {
                            const TInputStream& ist = *inputStreams_[j];
                            if (!ist.discard && !ist.attachedPicture && ist.st->codecpar->codec_type == ost.type)
                                best = static_cast<int>(j);
                        }
                }
                if (best < 0) {
                    AVFormatContext* oc = outputs_[ost.fileIndex]->ctx.get();
                    // The output's layout goes to the log first, so the failure can be matched to
                    // a stream.
                    ff::av_dump_format(oc, ost.fileIndex, outputs_[ost.fileIndex]->fileName.c_str(), 1);
                    fail(FormatText("Could not find input stream matching output stream #%d.%d (%s)", ost.fileIndex,
                                    ost.index, typeName(ost.type).c_str()));
                }
                inputStreams_[best]->used = true;
                ost.sourceByInput[n] = best;
                ost.sync = best;
            }
        }
    }
    for (auto& ost : outputStreams_) {
        ost->source = ost->sourceByInput[0];
        // Without a map the sync stream is the source itself. A join always uses the source of its
        // first input.
        if (ost->sync < 0 || joinMode_) ost->sync = ost->source;
        // The subtraction yields the record's index, which works only because ost is a reference
        // to the element inside the vector.
        inputStreams_[ost->source]->outputs.push_back(static_cast<int>(&ost - &outputStreams_[0]));
    }
}

// Prepares a stream whose packets pass through undecoded: the source's parameters are copied, then
// the codec tag, time base and aspect are adapted to the output. Options that need decoded frames
// are refused first.
void TCustomFFmpeg::setupCopyStream(TOutputStream& ost) {
    const TFFmpegOptions& o = options_;
    TInputStream& ist = *inputStreams_[ost.source];
    const AVCodecParameters* in = ist.st->codecpar;
    AVFormatContext* oc = outputs_[ost.fileIndex]->ctx.get();

    // Copies are refused when the frames would need decoding.
    if (ost.type == AVMEDIA_TYPE_AUDIO) {
        // A volume of 256 is the neutral value, at which nothing has to be decoded.
        if (o.AudioVolume != 256) fail("-acodec copy and -vol are incompatible (frames are not decoded)");
        if (HasAudioHook()) fail("-acodec copy and AudioHook are incompatible (frames are not decoded)");
    } else if (ost.type == AVMEDIA_TYPE_VIDEO) {
        if (HasVideoInputHook() || HasVideoOutputHook())
            fail("-vcodec copy and VideoHook are incompatible (frames are not decoded)");
        if (!o.VideoHooks.empty()) fail("-vcodec copy and -vhook are incompatible (frames are not decoded)");
        // A direct join has no pictures to show: its preview stays empty.
        if (PreviewFlags.load() != 0 && !DirectJoin)
            fail("-vcodec copy and PostHooks are incompatible (frames are not decoded)");
    }
    // The limit is 2^28 bytes, tested before the parameters and their extradata are copied.
    if (in->extradata_size < 0 || in->extradata_size > (1 << 28)) fail("icodec.extradata_size is invalid (too large)");

    // Non-zero only when NewVideoStream was given an aspect for the copy; it is used further down
    // ahead of the source's.
    AVRational keepSar = ost.st->sample_aspect_ratio;
    if (ff::avcodec_parameters_copy(ost.st->codecpar, in) < 0) fail("Could not copy codec parameters");
    if (!formatAcceptsTag(oc->oformat, in->codec_id, in->codec_tag)) ost.st->codecpar->codec_tag = 0;

    // Time base: the codec's frame duration when it is coarser than a fine
    // stream time base, else the stream's own.
    AVRational stTb = ist.st->time_base;
    AVRational codecTb = ist.dec ? ist.dec->time_base : AVRational{0, 1};
    int ticks = ist.dec && ist.dec->ticks_per_frame > 0 ? ist.dec->ticks_per_frame : 1;
    // Without a usable codec time base the frame duration comes from the stream's rate, the
    // average one first. The duration is then a whole picture, hence one tick.
    if (ost.type == AVMEDIA_TYPE_VIDEO && (codecTb.num == 0 || codecTb.den == 0)) {
        AVRational rate = ist.st->avg_frame_rate.num ? ist.st->avg_frame_rate : ist.st->r_frame_rate;
        if (rate.num > 0 && rate.den > 0) {
            codecTb = AVRational{rate.den, rate.num};
            ticks = 1;
        }
    }
    ost.copyTimeBase = stTb;
    // A direct join keeps the stream's own time base: its joins fall between frame ticks.
    if (!o.CopyTb && !DirectJoin && codecTb.num > 0 && codecTb.den > 0 && ost.type == AVMEDIA_TYPE_VIDEO) {
        // The duration of one picture: a codec time base of 1/50 with two ticks per frame gives
        // 1/25.
        AVRational frameTb = ff::av_mul_q(codecTb, AVRational{ticks, 1});
        // Both tests must hold. A 1/90000 stream at 25 pictures a second changes to 1/25, while a
        // 1/1000 stream keeps its own because it is not finer than a millisecond.
        if (av_q2d(frameTb) > av_q2d(stTb) && av_q2d(stTb) < 1.0 / 1000) ost.copyTimeBase = frameTb;
    }
    ost.packetTimeBase = ost.copyTimeBase;
    // This is a wish: the muxer may settle on another time base when it writes the header.
    ost.st->time_base = ost.copyTimeBase;

    if (ost.type == AVMEDIA_TYPE_AUDIO) {
        AVCodecParameters* par = ost.st->codecpar;
        // Zero leaves the block size open instead of passing on the source's value.
        if ((par->block_align == 1 && par->codec_id == AV_CODEC_ID_MP3) || par->codec_id == AV_CODEC_ID_AC3)
            par->block_align = 0;
    } else if (ost.type == AVMEDIA_TYPE_VIDEO) {
        // The aspect asked for comes first, then the input stream's, then the one in its codec
        // parameters.
        AVRational sar =
            keepSar.num ? keepSar
                        : (ist.st->sample_aspect_ratio.num ? ist.st->sample_aspect_ratio : in->sample_aspect_ratio);
        ost.st->sample_aspect_ratio = sar;
        // Written in both places, since FFmpeg refuses to write a header when the stream and its
        // codec parameters clearly disagree about the aspect.
        ost.st->codecpar->sample_aspect_ratio = sar;
        ost.st->avg_frame_rate = ist.st->avg_frame_rate;
        ost.st->r_frame_rate = ist.st->r_frame_rate;
    }
}

// Finishes an encoder context with what only the paired source can tell: channel layout, picture
// size and format, colours. The context is not opened here; openEncoders does that once all
// streams are prepared.
void TCustomFFmpeg::setupEncodedStream(TOutputStream& ost) {
    const TFFmpegOptions& o = options_;
    TInputStream& ist = *inputStreams_[ost.source];
    AVCodecContext* enc = ost.enc.get();
    // Marks the sources of all passes, not only the first, because openDecoders opens just the
    // marked streams.
    for (int source : ost.sourceByInput) inputStreams_[source]->decodingNeeded = true;

    if (ost.type == AVMEDIA_TYPE_AUDIO) {
        const AVCodecContext* dec = ist.dec.get();
        // The input's channel layout is kept when the channel count stays.
        if (dec && dec->ch_layout.nb_channels == enc->ch_layout.nb_channels &&
            dec->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC) {
            // An encoder without a layout list takes any layout.
            bool supported = !ost.codec || !ost.codec->ch_layouts;
            if (!supported)
                for (const AVChannelLayout* l = ost.codec->ch_layouts; l->nb_channels; ++l)
                    supported = supported || ff::av_channel_layout_compare(l, &dec->ch_layout) == 0;
            if (supported) ff::av_channel_layout_copy(&enc->ch_layout, &dec->ch_layout);
        }
        if (ost.codec && ost.codec->ch_layouts) {
            bool supported = false;
            for (const AVChannelLayout* l = ost.codec->ch_layouts; l->nb_channels; ++l)
                supported = supported || ff::av_channel_layout_compare(l, &enc->ch_layout) == 0;
            if (!supported) {
                // The first listed layout with the right channel count is taken. If none has it,
                // the first of the list is used and the channel count changes: six channels asked
                // of an encoder listing mono and stereo become mono.
                const AVChannelLayout* pick = ost.codec->ch_layouts;
                for (const AVChannelLayout* l = ost.codec->ch_layouts; l->nb_channels; ++l)
                    if (l->nb_channels == enc->ch_layout.nb_channels) {
                        pick = l;
                        break;
                    }
                ff::av_channel_layout_copy(&enc->ch_layout, pick);
            }
        }
        // In a join the sources can differ in rate and layout, so each one is tested against the
        // final encoder settings.
        for (int source : ost.sourceByInput)
            if (const AVCodecContext* sourceDec = inputStreams_[source]->dec.get()) checkAudioSource(ost, *sourceDec);
        // Made only after the layout is settled, because the queue's channel count is fixed. Its
        // 1024 samples are a start; openEncoders enlarges it once the encoder's frame size is
        // known.
        ost.fifo.reset(ff::av_audio_fifo_alloc(enc->sample_fmt, enc->ch_layout.nb_channels, 1024));
        if (!ost.fifo) fail("av_fifo_alloc fail");
        // A sync method above 1 asks for the resampler even at equal rates.
        ost.resampleNeeded = (dec && enc->sample_rate != dec->sample_rate) || o.AudioSyncMethod > 1;
        ost.audioFrame = MakeFrame();
        if (!ost.audioFrame) fail("av_fifo_alloc fail");
    } else if (ost.type == AVMEDIA_TYPE_VIDEO) {
        setupEncodedVideo(ost, ist);
    } else if (ost.type == AVMEDIA_TYPE_SUBTITLE) {
        if (ist.dec) {
            // Subtitle encoders get the size of the area the subtitles were made for.
            enc->width = ist.dec->width;
            enc->height = ist.dec->height;
        }
        // One buffer of 1 MiB, a member of the task and so shared by its subtitle streams.
        subtitleBuffer_.resize(1 << 20);
    }
}

// Sound at a stated rate the resampler cannot follow with bounded memory, or
// in a shape it does not take, is refused before anything is written.
void TCustomFFmpeg::checkAudioSource(const TOutputStream& ost, const AVCodecContext& dec) {
    const AVCodecContext* enc = ost.enc.get();
    const int channels = dec.ch_layout.nb_channels, rate = dec.sample_rate;
    std::string reason;
    // A rate of zero passes, since it means unknown rather than slow. 800 Hz is refused, 8000 Hz
    // is not.
    if (rate > 0 && rate < MinimumSampleRate)
        reason =
            FormatText("The sound's header gives %d Hz; sound below %d Hz is not converted", rate, MinimumSampleRate);
    else if (rate > MaximumSampleRate)
        reason =
            FormatText("The sound's header gives %d Hz; sound above %d Hz is not converted", rate, MaximumSampleRate);
    else if (channels > 0 && rate > 0 && dec.sample_fmt != AV_SAMPLE_FMT_NONE &&
             !makeResampler(*enc, dec.ch_layout, dec.sample_fmt, rate))
        // The resampler the first decoded frame would need, tried now.
        reason = FormatText("The sound's header gives %d channels at %d Hz, which the resampler does not take",
                            channels, rate);
    // The first text names the conversion that was wanted, the second the reason found above.
    if (!reason.empty())
        fail(FormatText("Can not resample %d channels @ %d Hz to %d channels @ %d Hz", channels, rate,
                        enc->ch_layout.nb_channels, enc->sample_rate),
             reason);
}

// The size asked for, rounded down to the steps the encoder takes.
void TCustomFFmpeg::fitEncoderSize(TOutputStream& ost, int width, int height) {
    AVCodecContext* enc = ost.enc.get();
    int stepW, stepH;
    // The steps depend on the pixel format, so the format has to be final before the size is
    // fitted.
    pictureSizeSteps(enc->codec_id, enc->pix_fmt, stepW, stepH);
    // With 4:2:0 a width of 853 becomes 853 / 2 * 2 = 852. The maximum keeps a tiny picture at one
    // whole step instead of zero.
    enc->width = std::max(stepW, width / stepW * stepW);
    enc->height = std::max(stepH, height / stepH * stepH);
    noteSizeRounded(ost, width, height);
}

// A picture size rounded down from width x height to the encoder's: logged,
// and the pixels' aspect changed so that the picture's display shape stays.
void TCustomFFmpeg::noteSizeRounded(TOutputStream& ost, int width, int height) {
    AVCodecContext* enc = ost.enc.get();
    if (enc->width == width && enc->height == height) return;
    const char* format = ff::av_get_pix_fmt_name(enc->pix_fmt);
    FFLogFmt(this, llWarning, "Output stream #%d.%d: picture size %dx%d rounded down to %dx%d for %s %s", ost.fileIndex,
             ost.index, width, height, enc->width, enc->height, ost.codec ? ost.codec->name : "the encoder",
             format ? format : "");
    // An unset aspect stays unset here; setupEncodedVideo works it out later from the source's
    // size and the final one.
    const AVRational sar = enc->sample_aspect_ratio;
    // Scales the aspect by the ratio of the old to the new shape: square pixels at 853x480 cut to
    // 852x480 become 853/852. The products are 64-bit because three factors can exceed 32 bits.
    if (sar.num > 0 && sar.den > 0)
        ff::av_reduce(&enc->sample_aspect_ratio.num, &enc->sample_aspect_ratio.den,
                      int64_t(sar.num) * width * enc->height, int64_t(sar.den) * height * enc->width, 1 << 16);
}

// An encoded video stream: its pixel format and size, the scaler or filter
// graph from the decoded pictures to them, its aspect and two-pass log.
void TCustomFFmpeg::setupEncodedVideo(TOutputStream& ost, TInputStream& ist) {
    const TFFmpegOptions& o = options_;
    AVCodecContext* enc = ost.enc.get();
    const AVCodecContext* dec = ist.dec.get();
    // Without a decoder context the size is zero and the format unknown, which ends in the failure
    // below.
    int inW = dec ? dec->width : 0, inH = dec ? dec->height : 0;
    int inFmt = dec ? dec->pix_fmt : AV_PIX_FMT_NONE;
    // Analysing the file gives a picture format only when a picture decoded.
    if (inFmt == AV_PIX_FMT_NONE)
        fail("Video pixel format is unknown, stream cannot be encoded",
             "The video stream holds no picture that can be decoded");
    // Pictures are turned upright before anything else.
    const bool turned = ist.orientation.Turned();
    // A quarter turn exchanges the sides: 1920x1080 stored becomes 1080x1920 upright.
    const int uprightW = turned ? inH : inW, uprightH = turned ? inW : inH;
    // If either side is missing both are taken from the source; a single given side is not kept.
    if (enc->width <= 0 || enc->height <= 0) {
        enc->width = uprightW;
        enc->height = uprightH;
    }
    // Reached with no format only for encoders that list none, since setVideoEncoderShape has
    // already picked from a list. The source's format is then used.
    if (enc->pix_fmt == AV_PIX_FMT_NONE) {
        enc->pix_fmt = static_cast<AVPixelFormat>(inFmt);
        if (ost.codec && ost.codec->pix_fmts) {
            bool supported = false;
            for (const AVPixelFormat* p = ost.codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p)
                supported = supported || *p == enc->pix_fmt;
            if (!supported) enc->pix_fmt = ost.codec->pix_fmts[0];
        }
    }
    if (enc->pix_fmt == AV_PIX_FMT_NONE) fail("Video pixel format is unknown, stream cannot be encoded");
    // Tone mapping needs both a PQ or HLG source and an 8-bit encoder format. With more bits the
    // light levels are kept and keepHdrMetadata passes them on.
    ost.toneMap = highDynamicRange(ist.st->codecpar) && eightBitFormat(enc->pix_fmt);
    if (ost.toneMap) {
        // The tags describe what the tone-mapping filters deliver, not the source, so they replace
        // even values set by the options.
        enc->color_primaries = AVCOL_PRI_BT709;
        enc->color_trc = AVCOL_TRC_BT709;
        enc->colorspace = AVCOL_SPC_BT709;
        enc->color_range = AVCOL_RANGE_MPEG;
    } else {
        // The pictures keep their colours, so the stream keeps their tags
        // (the encoders write them from here, not from the pictures).
        const AVCodecParameters* par = ist.st->codecpar;
        // Only fields still unspecified are filled, so tags set through the codec options stay.
        if (enc->color_primaries == AVCOL_PRI_UNSPECIFIED) enc->color_primaries = par->color_primaries;
        if (enc->color_trc == AVCOL_TRC_UNSPECIFIED) enc->color_trc = par->color_trc;
        if (enc->colorspace == AVCOL_SPC_UNSPECIFIED) enc->colorspace = par->color_space;
        if (enc->color_range == AVCOL_RANGE_UNSPECIFIED) enc->color_range = par->color_range;
    }
    // Where the chroma samples sit only means the same when the output keeps the source's chroma planes.
    if (enc->chroma_sample_location == AVCHROMA_LOC_UNSPECIFIED && sameChromaPlanes(enc->pix_fmt, inFmt))
        enc->chroma_sample_location = ist.st->codecpar->chroma_location;
    // A variable-rate source converted at its average rate into an output
    // that takes changing intervals keeps its pictures' own times; on the
    // average's ticks those of its faster parts would be dropped.
    if (VariableFrameRate(ist.st) && !constantFrameRate(ost) &&
        av_cmp_q(enc->framerate, SourceFrameRate(ist.st)) == 0) {
        const AVRational timeBase = variableRateTimeBase(ist.st);
        // A result of 0/1 means no fitting time base was found; the encoder then keeps one tick
        // per picture.
        if (timeBase.num > 0) enc->time_base = timeBase;
    }
    // A filter text gives its own size; the graph ends by fitting it.
    if (ost.filterText.empty()) fitEncoderSize(ost, enc->width, enc->height);
    ost.filtered = MakeFrame();
    ost.lastPicture = MakeFrame();
    if (!ost.filtered || !ost.lastPicture) fail("Cannot allocate temp picture, check pix fmt");
    // The container's aspect comes before the one the decoder read.
    AVRational sar = ist.st->sample_aspect_ratio.num ? ist.st->sample_aspect_ratio
                                                     : (dec ? dec->sample_aspect_ratio : AVRational{0, 1});
    // Interlaced sources are deinterlaced for progressive coding when asked
    // to, or always; an interlaced source the stream does not announce is
    // caught by its first interlaced picture (outputDecodedFrame).
    const AVFieldOrder fieldOrder = ist.st->codecpar->field_order;
    const bool interlacedSource = fieldOrder == AV_FIELD_TT || fieldOrder == AV_FIELD_BB || fieldOrder == AV_FIELD_TB ||
                                  fieldOrder == AV_FIELD_BT;
    // An explicit request always deinterlaces. The automatic mode also needs a source announced as
    // interlaced and an encoder that is not set to interlaced coding.
    ost.deinterlace = o.DoDeinterlace || (o.AutoDeinterlace && interlacedSource && progressiveCoding(enc));
    // In automatic mode yadif is told to touch only pictures flagged as interlaced.
    ost.deinterlaceFlagged = !o.DoDeinterlace;
    // Three ways lead to the encoder: a filter graph when a filter is needed at all, a plain
    // scaler when only size or format differ, and neither when the decoded picture already fits.
    if (!ost.filterText.empty() || ost.deinterlace || !ist.orientation.Upright() || ost.toneMap || burnsSubtitles()) {
        configureVideoGraph(ost, inW, inH, inFmt, sar);
        int stepW, stepH;
        pictureSizeSteps(enc->codec_id, enc->pix_fmt, stepW, stepH);
        // The size is known only after the graph is configured, because the filter text may change
        // it in ways that are not parsed here.
        const int givenW = ff::av_buffersink_get_w(ost.bufferSink), givenH = ff::av_buffersink_get_h(ost.bufferSink);
        // A text ending in 853x480 for a 4:2:0 encoder leaves a remainder of 1 in the width. The
        // graph is then built again with graphNeedsFit set, which gives 852x480.
        if (givenW % stepW || givenH % stepH) {
            // The filters give a size the encoder refuses: once more, ending in a fitting scaler.
            ost.graphNeedsFit = true;
            configureVideoGraph(ost, inW, inH, inFmt, sar);
        }
        // The encoder follows the graph's final size, so it is read from the rebuilt graph and
        // compared with the size first given.
        enc->width = ff::av_buffersink_get_w(ost.bufferSink);
        enc->height = ff::av_buffersink_get_h(ost.bufferSink);
        noteSizeRounded(ost, givenW, givenH);
    } else if (enc->width != inW || enc->height != inH || enc->pix_fmt != inFmt) {
        if (!ost.scaled.Get(enc->pix_fmt, enc->width, enc->height)) fail("Cannot allocate temp picture, check pix fmt");
        ost.sws.reset(ff::sws_getContext(inW, inH, static_cast<AVPixelFormat>(inFmt), enc->width, enc->height,
                                         enc->pix_fmt, o.ScalerFlags(), nullptr, nullptr, nullptr));
        if (!ost.sws) fail("Cannot get resampling context");
        // The extra options are applied to a scaler that has already been made with the basic
        // flags.
        o.ApplyScalerOptions(ost.sws.get());
        // Keeps the picture size and format this scaler was made for next to the scaler.
        ost.swsWidth = inW;
        ost.swsHeight = inH;
        ost.swsFormat = inFmt;
    }
    if (!enc->sample_aspect_ratio.num && sar.num) {
        // Keep the picture's display shape when no aspect was asked for.
        const AVRational uprightSar = turned ? AVRational{sar.den, sar.num} : sar;
        // Example: 1440x1080 with 4:3 pixels scaled to 1280x720 gives 4 * 1440 * 720 over 3 * 1080
        // * 1280, which is 1/1, so the picture stays 16:9. For a turned source the pixel aspect is
        // inverted first, as its sides have changed places.
        ff::av_reduce(&enc->sample_aspect_ratio.num, &enc->sample_aspect_ratio.den,
                      int64_t(uprightSar.num) * uprightW * enc->height, int64_t(uprightSar.den) * uprightH * enc->width,
                      255);
    }
    // The stream repeats the encoder's aspect, so both agree when the header is written.
    ost.st->sample_aspect_ratio = enc->sample_aspect_ratio;
    if (o.DoPass) openPassLog(ost);
}

// Builds the graph from scratch in the order deinterlace, tone map, turn upright, scale, filter
// text, burnt-in text, fit, sink. The arguments describe the decoded picture as stored, before
// turning. It may be called again for the same stream, which replaces the graph.
void TCustomFFmpeg::configureVideoGraph(TOutputStream& ost, int width, int height, int pixFmt, AVRational sar) {
    const TFFmpegOptions& o = options_;
    AVCodecContext* enc = ost.enc.get();
    // Both pointers lead into the old graph, which the next line frees, so they are cleared first.
    ost.bufferSrc = ost.bufferSink = nullptr;
    ost.graph.reset(ff::avfilter_graph_alloc());
    if (!ost.graph) fail("Error opening filters!");
    AVFilterGraph* graph = ost.graph.get();
    const int flags = o.ScalerFlags();
    // Scalers that FFmpeg inserts by itself take these flags. The graph frees the string, so it
    // must come from av_strdup.
    graph->scale_sws_opts = ff::av_strdup(FormatText("flags=0x%X", flags).c_str());
    if (filtersOnOneThread(ost, width, height)) graph->nb_threads = 1;
    auto check = [&](int ret) {
        if (ret < 0) {
            std::string reason = ErrorCodeText(ret);
            fail(reason.empty() ? std::string("Error opening filters!") : "Error opening filters: " + reason);
        }
    };
    // An unknown aspect is handed to the buffer source as square pixels.
    if (sar.num <= 0 || sar.den <= 0) sar = AVRational{1, 1};
    // The source counts time in microseconds, so pictures have to enter the graph with timestamps
    // in that unit.
    std::string srcArgs = FormatText("video_size=%dx%d:pix_fmt=%d:time_base=1/%d:pixel_aspect=%d/%d", width, height,
                                     pixFmt, AV_TIME_BASE, sar.num, sar.den);
    check(ff::avfilter_graph_create_filter(&ost.bufferSrc, ff::avfilter_get_by_name("buffer"), "src", srcArgs.c_str(),
                                           nullptr, graph));
    check(ff::avfilter_graph_create_filter(&ost.bufferSink, ff::avfilter_get_by_name("buffersink"), "out", nullptr,
                                           nullptr, graph));
    AVPixelFormat formats[] = {enc->pix_fmt, AV_PIX_FMT_NONE};
    // The sink accepts the encoder's format alone, which makes the graph convert to it at the end
    // if needed. Only one element is passed; the terminator in the array is not part of the size.
    check(ff::av_opt_set_bin(ost.bufferSink, "pix_fmts", reinterpret_cast<const uint8_t*>(formats),
                             sizeof(AVPixelFormat), AV_OPT_SEARCH_CHILDREN));

    // From here on last is the filter whose output is still open, and each step links to it and
    // then takes its place.
    AVFilterContext* last = ost.bufferSrc;
    if (ost.deinterlace) {
        // One picture per picture; in auto mode only those flagged interlaced.
        AVFilterContext* yadif = nullptr;
        check(ff::avfilter_graph_create_filter(&yadif, ff::avfilter_get_by_name("yadif"), "deinterlace",
                                               ost.deinterlaceFlagged ? "deint=interlaced" : nullptr, nullptr, graph));
        check(ff::avfilter_link(last, 0, yadif, 0));
        last = yadif;
    }
    // A chain of filters "name=arguments,..." after the last one, each
    // named by the chain's purpose and its place.
    auto append = [&](std::string chain, const std::string& purpose) {
        for (int step = 0; !chain.empty(); ++step) {
            // "transpose=1,hflip" for the purpose "upright" makes upright0, a transpose with the
            // argument 1, and upright1, an hflip without arguments. An empty chain adds nothing.
            std::string arguments = SplitFirst(chain, ",", true);
            const std::string name = SplitFirst(arguments, "=", true);
            const std::string instance = purpose + std::to_string(step);
            AVFilterContext* filter = nullptr;
            check(ff::avfilter_graph_create_filter(&filter, ff::avfilter_get_by_name(name.c_str()), instance.c_str(),
                                                   arguments.empty() ? nullptr : arguments.c_str(), nullptr, graph));
            check(ff::avfilter_link(last, 0, filter, 0));
            last = filter;
        }
    };
    const TInputStream& ist = *inputStreams_[ost.source];
    // Runs on the source's own pixels, before any scaling, since its first step reads the source's
    // transfer and matrix.
    if (ost.toneMap) append(toneMapFilters(ist.st->codecpar, enc->pix_fmt), "tonemap");
    // Turned and mirrored as the source's display matrix asks.
    const TDisplayOrientation& orientation = ist.orientation;
    append(OrientationFilters(orientation), "upright");
    // After a quarter turn the comparison with the encoder's size below must use the upright
    // sides.
    if (orientation.Turned()) std::swap(width, height);
    // Scaled to the encoder's size before the filters, unless they begin by
    // scaling to a size of their own: the picture would be resampled twice.
    if (enc->width > 0 && enc->height > 0 && (enc->width != width || enc->height != height) &&
        !startsWithFixedScale(ost.filterText)) {
        AVFilterContext* scale = nullptr;
        std::string args = FormatText("%d:%d:flags=%d", enc->width, enc->height, flags);
        check(ff::avfilter_graph_create_filter(&scale, ff::avfilter_get_by_name("scale"), "scale", args.c_str(),
                                               nullptr, graph));
        check(ff::avfilter_link(last, 0, scale, 0));
        last = scale;
    }
    // The old pointer, if any, led into the graph that was freed above.
    ost.graphFit = nullptr;
    if (!ost.filterText.empty()) {
        // This side is built backwards from the sink: end is the filter that the text's output has
        // to feed.
        AVFilterContext* end = ost.bufferSink;
        if (ost.graphNeedsFit) {
            // The size the filters give, rounded down to what the encoder takes.
            int stepW, stepH;
            pictureSizeSteps(enc->codec_id, enc->pix_fmt, stepW, stepH);
            // For steps of 2 this reads max(2,trunc(iw/2)*2), so 853 becomes 852. The commas need
            // no escaping because the arguments go straight to the filter and not through the
            // graph parser.
            const std::string fitArgs = FormatText("w=max(%d,trunc(iw/%d)*%d):h=max(%d,trunc(ih/%d)*%d):flags=%d",
                                                   stepW, stepW, stepW, stepH, stepH, stepH, flags);
            check(ff::avfilter_graph_create_filter(&ost.graphFit, ff::avfilter_get_by_name("scale"), "fit",
                                                   fitArgs.c_str(), nullptr, graph));
            check(ff::avfilter_link(ost.graphFit, 0, ost.bufferSink, 0));
            end = ost.graphFit;
        }
        end = burnTextFilters(graph, end); // on the filtered picture, at the output's size
        FilterInOutPtr outputs(ff::avfilter_inout_alloc());
        FilterInOutPtr inputs(ff::avfilter_inout_alloc());
        if (!outputs || !inputs) fail("Error opening filters!");
        // The names are seen from the existing graph: its open output is the text's "in", its open
        // input the text's "out". They are duplicated because avfilter_inout_free frees them.
        outputs->name = ff::av_strdup("in");
        outputs->filter_ctx = last;
        outputs->pad_idx = 0;
        outputs->next = nullptr;
        inputs->name = ff::av_strdup("out");
        inputs->filter_ctx = end;
        inputs->pad_idx = 0;
        inputs->next = nullptr;
        // The parser takes the lists and hands back what it left unused.
        AVFilterInOut* in = inputs.release();
        AVFilterInOut* out = outputs.release();
        int ret = ff::avfilter_graph_parse_ptr(graph, ost.filterText.c_str(), &in, &out, nullptr);
        // The owners take back whatever is left before the result is checked, so the lists are
        // freed on failure too.
        inputs.reset(in);
        outputs.reset(out);
        check(ret);
    } else {
        check(ff::avfilter_link(last, 0, burnTextFilters(graph, ost.bufferSink), 0));
    }
    // Links, sizes and formats are settled here; only after this can the sink's size be read.
    check(ff::avfilter_graph_config(graph, nullptr));
    if (orientation.Turned()) std::swap(width, height); // the decoded picture's size again
    // Records the decoded size and format that this graph was built for.
    ost.graphWidth = width;
    ost.graphHeight = height;
    ost.graphFormat = pixFmt;
}

// Pass 1 opens the log for writing and keeps it open in the record; pass 2 reads the whole log
// into memory and hands it to the encoder.
void TCustomFFmpeg::openPassLog(TOutputStream& ost) {
    const TFFmpegOptions& o = options_;
    std::string prefix = o.PassLogFileName.empty() ? "ffmpeg2pass" : o.PassLogFileName;
    // The number counts the streams of all outputs, which gives each stream its own log, such as
    // ffmpeg2pass-0.log. Both passes must therefore have the streams in the same order to find the
    // same file.
    int globalIndex = 0;
    for (size_t i = 0; i < outputStreams_.size(); ++i)
        if (outputStreams_[i].get() == &ost) globalIndex = static_cast<int>(i);
    ost.passLogName = FormatText("%s-%d.log", prefix.c_str(), globalIndex);
    if (ost.passLogName.size() > 1023) ost.passLogName.resize(1023);
    if (o.DoPass == 1) {
        ost.passLog.reset(std::fopen(ost.passLogName.c_str(), "wb"));
        if (!ost.passLog) fail(FormatText("Cannot write log file %s for pass-1 encoding", ost.passLogName.c_str()));
    } else {
        // Binary mode, so that the text reaches the encoder exactly as pass 1 wrote it.
        FilePtr file(std::fopen(ost.passLogName.c_str(), "rb"));
        std::FILE* f = file.get();
        if (!f)
            fail(FormatText("Cannot read file: Error reading log file \"%s\" for pass-2 encoding",
                            ost.passLogName.c_str()));
        std::string text;
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        // The error state has to be read before the file is closed.
        bool bad = std::ferror(f);
        file.reset();
        if (bad)
            fail(FormatText("Cannot read file: Error reading log file \"%s\" for pass-2 encoding",
                            ost.passLogName.c_str()));
        // The encoder gets only a pointer into statsIn, so the string must neither change nor go
        // away while the encoder is in use.
        ost.statsIn = std::move(text);
        ost.enc->stats_in = ost.statsIn.data();
    }
}

// An HDR source coded again at more than 8 bits keeps the light levels it
// was graded for: x265 and SVT-AV1 write them into the stream when given as
// their parameters, the muxers into the container from the stream's side data.
void TCustomFFmpeg::keepHdrMetadata(TOutputStream& ost, const TInputStream& ist, const AVCodec* codec) {
    AVCodecContext* enc = ost.enc.get();
    if (ost.type != AVMEDIA_TYPE_VIDEO || ost.toneMap || !highDynamicRange(ist.st->codecpar) ||
        eightBitFormat(enc->pix_fmt))
        return;
    const THdrMetadata hdr = ReadHdrMetadata(ist.st, inputs_[ist.fileIndex]->ctx->url);
    // Without any light levels in the source nothing is set, neither in the encoder nor on the
    // stream.
    if (!hdr.Any()) return;
    const std::string name = codec->name;
    const char* option = name == "libx265" ? "x265-params" : name == "libsvtav1" ? "svtav1-params" : nullptr;
    // Other encoders have no such option here; for them only the side data on the stream is added.
    if (option && enc->priv_data) {
        std::string params = name == "libx265" ? X265HdrParams(hdr) : SvtAv1HdrParams(hdr);
        uint8_t* current = nullptr;
        // Parameters already set are kept and come first, joined with a colon, because setting the
        // option replaces its whole text. av_opt_get returns a copy that has to be freed.
        if (ff::av_opt_get(enc->priv_data, option, 0, &current) >= 0 && current && *current)
            params = std::string(reinterpret_cast<const char*>(current)) + ":" + params;
        ff::av_free(current);
        // A refusal is only logged, as the picture can still be encoded without the values.
        if (ff::av_opt_set(enc->priv_data, option, params.c_str(), 0) < 0)
            FFLog(this, llWarning, std::string("The HDR light levels could not be given to ") + name);
    }
    // Done whether or not the encoder took the values, since the container carries them
    // separately.
    AddHdrSideData(ost.st, hdr);
}

// Opens the encoder of each stream that is not copied and then fills the output stream from it.
// The parameters are taken after opening because the encoder may adjust them and make its
// extradata at that moment.
void TCustomFFmpeg::openEncoders() {
    for (auto& ostPtr : outputStreams_) {
        TOutputStream& ost = *ostPtr;
        if (ost.copy) continue;
        AVCodecContext* enc = ost.enc.get();
        const std::string type = typeName(ost.type);
        // The second look by id serves streams for which no encoder was found when they were made.
        const AVCodec* codec = ost.codec ? ost.codec : ff::avcodec_find_encoder(enc->codec_id);
        if (!codec)
            fail(FormatText("Encoder (codec id %d) not found for output stream #%d.%d (%s)", int(enc->codec_id),
                            ost.fileIndex, ost.index, type.c_str()));
        TInputStream& ist = *inputStreams_[ost.source];
        // Private options have to be set before the encoder opens and reads them.
        keepHdrMetadata(ost, ist, codec);
        if (ist.dec && ist.dec->subtitle_header && ist.dec->subtitle_header_size > 0) {
            // One extra zero byte ends the header as a text; the size noted below does not count
            // it.
            enc->subtitle_header = static_cast<uint8_t*>(ff::av_mallocz(ist.dec->subtitle_header_size + 1));
            if (!enc->subtitle_header) fail("av_malloc failed");
            std::memcpy(enc->subtitle_header, ist.dec->subtitle_header, ist.dec->subtitle_header_size);
            enc->subtitle_header_size = ist.dec->subtitle_header_size;
        }
        int ret;
        {
            // The same mutex guards openDecoder, so codecs are opened one at a time.
            TCodecLock lock(CodecMutex());
            ret = ff::avcodec_open2(enc, codec, nullptr);
        }
        if (ret < 0)
            fail(
                FormatText("Error while opening encoder for output stream #%d.%d (%s) - maybe incorrect parameters "
                           "such as bit_rate, rate, width or height. Please check error log message to find out "
                           "more detail information.",
                           ost.fileIndex, ost.index, type.c_str()));
        ost.encoderOpened = true;
        // Stores the encoder really used, which matters when it was found only by its id.
        ost.codec = codec;
        extraSize_ += enc->extradata_size;
        if (ff::avcodec_parameters_from_context(ost.st->codecpar, enc) < 0) fail("Could not copy codec parameters");
        ost.st->time_base = enc->time_base;
        // Packets leave the encoder in this unit, and initBitstreamFilters starts from it.
        ost.packetTimeBase = enc->time_base;
        if (ost.type == AVMEDIA_TYPE_VIDEO) {
            ost.st->avg_frame_rate = enc->framerate;
            ost.st->r_frame_rate = enc->framerate;
        }
        // The frame size is known only after opening. A size of 1152 enlarges the queue to 2304
        // samples, while 0, meaning any size, leaves it as it was.
        if (ost.type == AVMEDIA_TYPE_AUDIO && enc->frame_size > 0 &&
            ff::av_audio_fifo_realloc(ost.fifo.get(), std::max(1024, enc->frame_size * 2)) < 0)
            fail("av_fifo_alloc fail");
    }
}

// Resets the clock of every input stream, even of those that are not decoded, and opens the
// decoders still missing. Subtitle decoders opened earlier for their headers are passed over by
// their flag.
void TCustomFFmpeg::openDecoders() {
    for (auto& istPtr : inputStreams_) {
        TInputStream& ist = *istPtr;
        ist.pts = 0;
        ist.nextPts = NoTimeValue;
        ist.nextDts = NoTimeValue;
        ist.isStart = true;
        if (ist.decodingNeeded && !ist.decoderOpened) openDecoder(ist);
    }
}

// Opens one decoder, preferring one already chosen for the stream to FFmpeg's default for the
// codec. Called early for subtitles and from openDecoders for the rest.
void TCustomFFmpeg::openDecoder(TInputStream& ist) {
    const std::string type = typeName(ist.st->codecpar->codec_type);
    const AVCodec* codec = ist.decoder ? ist.decoder : ff::avcodec_find_decoder(ist.st->codecpar->codec_id);
    if (!codec || !ist.dec)
        fail(FormatText("Decoder (codec id %d) not found for input stream #%d.%d (%s)", int(ist.st->codecpar->codec_id),
                        ist.fileIndex, ist.streamIndex, type.c_str()));
    int ret;
    {
        TCodecLock lock(CodecMutex());
        ret = ff::avcodec_open2(ist.dec.get(), codec, nullptr);
    }
    if (ret < 0)
        fail(FormatText("Error while opening decoder for input stream #%d.%d (%s)", ist.fileIndex, ist.streamIndex,
                        type.c_str()));
    // Set only after success, and read by openDecoders so that no decoder is opened twice.
    ist.decoderOpened = true;
    // Decoding ahead needs pictures the decoder no longer writes to once
    // it has handed them out, as a frame-threaded decoder guarantees;
    // others (slice threads, one thread) may still conceal errors in a
    // picture they have given.
    if (SeparateDecoderThread && ist.dec->codec_type == AVMEDIA_TYPE_VIDEO &&
        (ist.dec->active_thread_type & FF_THREAD_FRAME))
        ist.decoderThread = std::make_unique<TDecoderThread>(ist.dec.get());
}

// Chains the filters in the order given: the first takes the stream's parameters and time base,
// each later one the output of the filter before it, and the last one's output becomes the
// stream's. It must run before the header is written, which stores those parameters.
void TCustomFFmpeg::initBitstreamFilters(TOutputStream& ost) {
    // With no filters, packets reach the muxer in the unit they were made in.
    ost.muxInTimeBase = ost.packetTimeBase;
    if (ost.bsfNames.empty()) return;
    AVCodecParameters* par = ost.st->codecpar;
    AVRational tb = ost.packetTimeBase;
    for (const TBitstreamFilterEntry& entry : ost.bsfNames) {
        const AVBitStreamFilter* filter = ff::av_bsf_get_by_name(entry.Name.c_str());
        if (!filter) fail(FormatText("Unknown bitstream filter %s", entry.Name.c_str()));
        AVBSFContext* raw = nullptr;
        if (ff::av_bsf_alloc(filter, &raw) < 0) fail(FormatText("Unknown bitstream filter %s", entry.Name.c_str()));
        // Owned at once, so the filter is freed if a later step fails.
        BsfContextPtr bsf(raw);
        // The input side has to be complete before av_bsf_init, which derives the output side from
        // it.
        ff::avcodec_parameters_copy(bsf->par_in, par);
        bsf->time_base_in = tb;
        if (!entry.Arguments.empty() && filter->priv_class && bsf->priv_data) {
            // "name=key=value:key=value" or a bare value for the first option.
            // Only filters with an option class have private options.
            std::string args = entry.Arguments;
            while (!args.empty()) {
                std::string item = SplitFirst(args, ":", true);
                std::string key = SplitFirst(item, "=", true);
                if (item.empty()) continue;
                ff::av_opt_set(bsf->priv_data, key.c_str(), item.c_str(), 0);
            }
        }
        int ret = ff::av_bsf_init(bsf.get());
        if (ret < 0)
            fail(::ErrorText(FormatText("%s failed for stream %d, codec %s", entry.Name.c_str(), ost.index,
                                        ost.copy ? "copy" : ost.codec->name),
                             ret));
        // These point into the filter just made. They stay valid after the move below, which hands
        // over the owner and not the context.
        par = bsf->par_out;
        tb = bsf->time_base_out;
        ost.bsfs.push_back(std::move(bsf));
        // One packet per filter, at the same position in its own list.
        ost.bsfPkts.push_back(MakePacket());
        if (!ost.bsfPkts.back()) fail("Could not allocate packet");
    }
    ff::avcodec_parameters_copy(ost.st->codecpar, par);
    // Differs from packetTimeBase when a filter changes the unit: packets enter the chain in the
    // one and leave it in the other.
    ost.muxInTimeBase = tb;
    ost.st->time_base = tb;
}

// Fills the outputs' tags and chapters before the headers are written. Explicit metadata maps go
// first and later copies never overwrite, so a mapped value wins over the automatic one.
void TCustomFFmpeg::copyMetadataAndChapters() {
    const TFFmpegOptions& o = options_;
    // Returns the address of the dictionary pointer, because copying into an empty dictionary
    // allocates it and has to store the new pointer in its place.
    auto metadataOf = [&](AVFormatContext* ctx, const TMetaDataSpec& spec, const char* fileKind) -> AVDictionary** {
        auto invalid = [&](const char* kind, int index) {
            fail(FormatText("Invalid %s index %d while processing metadata maps", kind, index));
        };
        // The letters choose the file's own tags, a stream, a chapter or a program. The index is
        // checked against the given file for the last three and ignored for the first.
        switch (spec.Type) {
            case 'g':
                return &ctx->metadata;
            case 's':
                if (spec.Index < 0 || spec.Index >= int(ctx->nb_streams)) invalid("stream", spec.Index);
                return &ctx->streams[spec.Index]->metadata;
            case 'c':
                if (spec.Index < 0 || spec.Index >= int(ctx->nb_chapters)) invalid("chapter", spec.Index);
                return &ctx->chapters[spec.Index]->metadata;
            case 'p':
                if (spec.Index < 0 || spec.Index >= int(ctx->nb_programs)) invalid("program", spec.Index);
                return &ctx->programs[spec.Index]->metadata;
            default:
                invalid(fileKind, spec.Index);
        }
        return nullptr;
    };
    for (const TMetaDataMap& map : o.MetaDataMaps) {
        if (map.Output.FileIndex < 0 || map.Output.FileIndex >= OutputCount())
            fail(FormatText("Invalid %s index %d while processing metadata maps", "output file", map.Output.FileIndex));
        if (map.Input.FileIndex < 0 || map.Input.FileIndex >= InputCount())
            fail(FormatText("Invalid %s index %d while processing metadata maps", "input file", map.Input.FileIndex));
        AVDictionary** dst = metadataOf(outputs_[map.Output.FileIndex]->ctx.get(), map.Output, "output file");
        AVDictionary** src = metadataOf(inputs_[map.Input.FileIndex]->ctx.get(), map.Input, "input file");
        ff::av_dict_copy(dst, *src, AV_DICT_DONT_OVERWRITE);
    }
    // Only the first input's tags are copied, and they go to each output.
    if (o.MetadataGlobalAutoCopy && !inputs_.empty())
        for (auto& out : outputs_)
            ff::av_dict_copy(&out->ctx->metadata, inputs_[0]->ctx->metadata, AV_DICT_DONT_OVERWRITE);
    // Comes after all copying, so that the name of the source's encoder is not carried over.
    for (auto& out : outputs_) ff::av_dict_set(&out->ctx->metadata, "encoder", nullptr, 0);

    auto copyChapters = [&](int inIndex, int outIndex) {
        AVFormatContext* is = inputs_[inIndex]->ctx.get();
        AVFormatContext* os = outputs_[outIndex]->ctx.get();
        // The shift in microseconds from input to output time. With a start at 60 s and no input
        // offset it is -60000000, so a chapter at 90 s begins at 30 s in the output.
        int64_t offset = inputs_[inIndex]->tsOffset - outputStartTime_;
        for (unsigned i = 0; i < is->nb_chapters; ++i) {
            const AVChapter* in = is->chapters[i];
            int64_t start = in->start + ff::av_rescale_q(offset, AV_TIME_BASE_Q, in->time_base);
            int64_t end = in->end + ff::av_rescale_q(offset, AV_TIME_BASE_Q, in->time_base);
            // Chapters that end before the output starts are left out.
            if (end < 0) continue;
            if (recordingTime_ != TFFmpegOptions::NoRecordingLimit) {
                int64_t limit = ff::av_rescale_q(recordingTime_, AV_TIME_BASE_Q, in->time_base);
                // Leaving the loop here counts on the chapters being sorted by start. One that
                // begins earlier but runs past the limit is cut at it.
                if (start > limit) break;
                end = std::min(end, limit);
            }
            ChapterPtr chapter(static_cast<AVChapter*>(ff::av_mallocz(sizeof(AVChapter))));
            if (!chapter) fail("av_malloc failed");
            chapter->id = in->id;
            chapter->time_base = in->time_base;
            // A chapter already running at the start begins at 0: one from -10 s to 20 s becomes 0
            // to 20 s.
            chapter->start = std::max<int64_t>(0, start);
            chapter->end = end;
            if (o.MetadataChaptersAutoCopy) ff::av_dict_copy(&chapter->metadata, in->metadata, 0);
            // The array must come from FFmpeg's allocator because the output context frees it. If
            // it cannot grow, the old array stays in place and the chapter is still owned here.
            auto** grown =
                static_cast<AVChapter**>(ff::av_realloc(os->chapters, sizeof(AVChapter*) * (os->nb_chapters + 1)));
            if (!grown) fail("av_malloc failed");
            os->chapters = grown;
            // From here the output context owns the chapter.
            os->chapters[os->nb_chapters++] = chapter.release();
        }
    };
    // Explicit chapter maps replace the automatic copy altogether. Titles are still copied only
    // when the automatic option is on.
    if (!o.ChapterMaps.empty()) {
        for (const TChapterMap& map : o.ChapterMaps) {
            if (map.InputFile < 0 || map.InputFile >= InputCount())
                fail(FormatText("Invalid input file index %d in chapter mapping.", map.InputFile));
            if (map.OutputFile < 0 || map.OutputFile >= OutputCount())
                fail(FormatText("Invalid output file index %d in chapter mapping.", map.OutputFile));
            copyChapters(map.InputFile, map.OutputFile);
        }
    } else if (o.MetadataChaptersAutoCopy) {
        for (int i = 0; i < InputCount(); ++i) {
            // The first input that has chapters supplies them for all outputs; the others are not
            // merged in.
            if (inputs_[i]->ctx->nb_chapters == 0) continue;
            for (int k = 0; k < OutputCount(); ++k) copyChapters(i, k);
            break;
        }
    }
}

// Fixes the streams of each output: parameters, tags, chapters and cover streams must be complete,
// as the muxer writes them now and may also change the streams' time bases.
void TCustomFFmpeg::writeHeaders() {
    for (size_t i = 0; i < outputs_.size(); ++i) {
        TOutputFile& of = *outputs_[i];
        AVFormatContext* oc = of.ctx.get();
        int ret = ff::avformat_write_header(oc, nullptr);
        if (ret < 0)
            fail(FormatText("Could not write header for output file #%d (incorrect codec parameters ?)", int(i)));
        // Marked file by file, so when a later output fails it is known which ones had been begun.
        of.headerWritten = true;
        // An RTP receiver needs the session description to make sense of the packets, so it goes
        // to the log. A description that cannot be made is passed over silently.
        if (std::strcmp(oc->oformat->name, "rtp") == 0) {
            char sdp[16384];
            AVFormatContext* list[] = {oc};
            if (ff::av_sdp_create(list, 1, sdp, sizeof sdp) == 0) FFLogFmt(this, llInfo, "SDP:\r\n%s", sdp);
        }
    }
}

// Lists each output stream with its source as file.stream pairs, such as "Stream #0.1 -> #0.0". In
// a join only the first input's source is shown.
void TCustomFFmpeg::logStreamMapping() {
    FFLog(this, llInfo, "Stream mapping:");
    for (const auto& ost : outputStreams_) {
        const TInputStream& ist = *inputStreams_[ost->source];
        std::string line = FormatText("  Stream #%d.%d -> #%d.%d (%s)", ist.fileIndex, ist.streamIndex, ost->fileIndex,
                                      ost->index, typeName(ost->type).c_str());
        // The sync stream is named only when a map set one other than the source.
        if (ost->sync != ost->source) {
            const TInputStream& sync = *inputStreams_[ost->sync];
            line += FormatText(" [sync #%d.%d (%s)]", sync.fileIndex, sync.streamIndex,
                               typeName(sync.st->codecpar->codec_type).c_str());
        }
        FFLog(this, llInfo, line);
    }
}
