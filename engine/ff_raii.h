// Owners of every FFmpeg handle: the deleters call the bound free functions,
// so no code path frees by hand and early returns are safe.
#pragma once

#include "ff_api.h"

#include <memory>

namespace ffraii {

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
struct AvFreeDeleter {
    void operator()(void* p) const { ff::av_free(p); }
};

} // namespace ffraii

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
using AvBufferPtr = std::unique_ptr<void, ffraii::AvFreeDeleter>;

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

inline FramePtr MakeFrame() { return FramePtr(ff::av_frame_alloc()); }
inline PacketPtr MakePacket() { return PacketPtr(ff::av_packet_alloc()); }
