// Owners of every FFmpeg handle: the deleters call the bound free functions,
// so no code path frees by hand and early returns are safe.
#pragma once

#include "engine/ff_api.h"

#include <cstdio>
#include <memory>

namespace ffraii {

// A context made but not opened yet (an open takes it over).
struct UnopenedFormatDeleter {
    void operator()(AVFormatContext* p) const { ff::avformat_free_context(p); }
};
struct InputFormatDeleter {
    void operator()(AVFormatContext* p) const { ff::avformat_close_input(&p); }
};
// An output context owns its I/O context when the muxer needs a file.
struct OutputFormatDeleter {
    void operator()(AVFormatContext* p) const {
        if (p->oformat && !(p->oformat->flags & AVFMT_NOFILE) && p->pb) ff::avio_closep(&p->pb);
        ff::avformat_free_context(p);
    }
};
struct CodecContextDeleter {
    void operator()(AVCodecContext* p) const { ff::avcodec_free_context(&p); }
};
struct CodecParametersDeleter {
    void operator()(AVCodecParameters* p) const { ff::avcodec_parameters_free(&p); }
};
struct FrameDeleter {
    void operator()(AVFrame* p) const { ff::av_frame_free(&p); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { ff::av_packet_free(&p); }
};
struct FilterGraphDeleter {
    void operator()(AVFilterGraph* p) const { ff::avfilter_graph_free(&p); }
};
struct FilterInOutDeleter {
    void operator()(AVFilterInOut* p) const { ff::avfilter_inout_free(&p); }
};
struct SwsDeleter {
    void operator()(SwsContext* p) const { ff::sws_freeContext(p); }
};
struct SwrDeleter {
    void operator()(SwrContext* p) const { ff::swr_free(&p); }
};
struct AudioFifoDeleter {
    void operator()(AVAudioFifo* p) const { ff::av_audio_fifo_free(p); }
};
struct BsfDeleter {
    void operator()(AVBSFContext* p) const { ff::av_bsf_free(&p); }
};
struct ParserDeleter {
    void operator()(AVCodecParserContext* p) const { ff::av_parser_close(p); }
};
struct BufferRefDeleter {
    void operator()(AVBufferRef* p) const { ff::av_buffer_unref(&p); }
};
struct AvFreeDeleter {
    void operator()(void* p) const { ff::av_free(p); }
};
// A chapter not yet handed to a context: its metadata and itself.
struct ChapterDeleter {
    void operator()(AVChapter* p) const {
        ff::av_dict_free(&p->metadata);
        ff::av_free(p);
    }
};
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace ffraii

using UnopenedFormatPtr = std::unique_ptr<AVFormatContext, ffraii::UnopenedFormatDeleter>;
using InputFormatPtr = std::unique_ptr<AVFormatContext, ffraii::InputFormatDeleter>;
using OutputFormatPtr = std::unique_ptr<AVFormatContext, ffraii::OutputFormatDeleter>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, ffraii::CodecContextDeleter>;
using CodecParametersPtr = std::unique_ptr<AVCodecParameters, ffraii::CodecParametersDeleter>;
using FramePtr = std::unique_ptr<AVFrame, ffraii::FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, ffraii::PacketDeleter>;
using FilterGraphPtr = std::unique_ptr<AVFilterGraph, ffraii::FilterGraphDeleter>;
using FilterInOutPtr = std::unique_ptr<AVFilterInOut, ffraii::FilterInOutDeleter>;
using SwsContextPtr = std::unique_ptr<SwsContext, ffraii::SwsDeleter>;
using SwrContextPtr = std::unique_ptr<SwrContext, ffraii::SwrDeleter>;
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, ffraii::AudioFifoDeleter>;
using BsfContextPtr = std::unique_ptr<AVBSFContext, ffraii::BsfDeleter>;
using ParserContextPtr = std::unique_ptr<AVCodecParserContext, ffraii::ParserDeleter>;
using BufferRefPtr = std::unique_ptr<AVBufferRef, ffraii::BufferRefDeleter>;
using AvBufferPtr = std::unique_ptr<void, ffraii::AvFreeDeleter>;
using ChapterPtr = std::unique_ptr<AVChapter, ffraii::ChapterDeleter>;
using FilePtr = std::unique_ptr<std::FILE, ffraii::FileCloser>;

// An owned dictionary (options handed to open calls).
class Dictionary {
public:
    Dictionary() = default;
    ~Dictionary() { ff::av_dict_free(&dict_); }
    Dictionary(const Dictionary&) = delete;
    Dictionary& operator=(const Dictionary&) = delete;
    void Set(const char* key, const char* value) { ff::av_dict_set(&dict_, key, value, 0); }
    AVDictionary** Address() { return &dict_; }
    AVDictionary* Get() const { return dict_; }

private:
    AVDictionary* dict_ = nullptr;
};

// A decoded subtitle: its rectangles are freed on Reset and destruction, so
// the record can be decoded into again and again.
class Subtitle {
public:
    Subtitle() = default;
    ~Subtitle() { Reset(); }
    Subtitle(const Subtitle&) = delete;
    Subtitle& operator=(const Subtitle&) = delete;
    void Reset() {
        if (sub_.rects || sub_.num_rects) ff::avsubtitle_free(&sub_);
        sub_ = AVSubtitle{};
    }
    AVSubtitle* Get() { return &sub_; }
    AVSubtitle* operator->() { return &sub_; }
    const AVSubtitle* operator->() const { return &sub_; }
    const AVSubtitle& operator*() const { return sub_; }

private:
    AVSubtitle sub_{};
};

// Audio samples of one format and channel count, allocated on first use and
// grown when more are asked for; the memory is kept for the next use.
class SampleBuffer {
public:
    SampleBuffer() = default;
    ~SampleBuffer() { release(); }
    SampleBuffer(const SampleBuffer&) = delete;
    SampleBuffer& operator=(const SampleBuffer&) = delete;

    // Room for at least `samples`; false when the memory cannot be had.
    bool Reserve(int channels, int samples, AVSampleFormat format) {
        if (planes_ && channels == channels_ && format == format_ && samples <= capacity_) return true;
        release();
        const int planeCount = ff::av_sample_fmt_is_planar(format) ? channels : 1;
        planes_ = static_cast<uint8_t**>(ff::av_calloc(planeCount, sizeof(uint8_t*)));
        if (!planes_ || ff::av_samples_alloc(planes_, nullptr, channels, samples, format, 0) < 0) {
            release();
            return false;
        }
        channels_ = channels;
        format_ = format;
        capacity_ = samples;
        return true;
    }
    uint8_t** Planes() const { return planes_; }
    int Capacity() const { return capacity_; }

private:
    void release() {
        if (planes_) {
            ff::av_freep(&planes_[0]);
            ff::av_freep(&planes_);
        }
        capacity_ = 0;
    }
    uint8_t** planes_ = nullptr;
    int capacity_ = 0, channels_ = 0;
    AVSampleFormat format_ = AV_SAMPLE_FMT_NONE;
};

inline FramePtr MakeFrame() { return FramePtr(ff::av_frame_alloc()); }
inline PacketPtr MakePacket() { return PacketPtr(ff::av_packet_alloc()); }
