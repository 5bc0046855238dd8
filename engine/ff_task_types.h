// Per-file and per-stream records of a conversion task (internal to the
// transcoder's units: ffmpeg.cpp, ff_open.cpp, ff_output_streams.cpp,
// ff_setup.cpp, ff_transcode.cpp, ff_stream_out.cpp).
#pragma once

#include "engine/ff_decoder_thread.h"
#include "engine/ff_encoder_thread.h"
#include "engine/ff_loudness.h"
#include "engine/ff_utils.h"
#include "engine/ffmpeg.h"

#include <atomic>
#include <memory>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

// A few picture buffers of one format and size, handed out again once the
// encoder has let go of them, so that no picture is allocated per frame.
class TFrameRing {
public:
    // A writable frame of that format and size; null when none can be had.
    AVFrame* Get(int format, int width, int height);

private:
    std::vector<FramePtr> frames_;
    size_t next_ = 0;
};

struct TCustomFFmpeg::TInputFile {
    InputFormatPtr ctx;
    std::string fileName;
    int64_t tsOffset = 0;          // µs added to every timestamp of the file
    std::map<int, double> tsScale; // "itsscale" per stream index
    int firstStream = 0;           // index of its first record in inputStreams_
    int streamCount = 0;
    int64_t duration = -1; // µs, -1 when unknown
    int64_t joinStart = 0; // µs of the output where a joined input begins
    bool eof = false;
    bool noData = false; // the reader answered "try again"
    int programId = 0;   // the selected program (0: none)
};

struct TCustomFFmpeg::TInputStream {
    int fileIndex = 0;
    int streamIndex = 0; // inside its file
    AVStream* st = nullptr;
    CodecContextPtr dec;              // allocated when the input is opened
    const AVCodec* decoder = nullptr; // forced or found decoder
    bool discard = false;             // switched off ("vn", "an", "sn", program)
    // A still shown with the file (cover art): not a picture stream, so it
    // is never paired with an output stream unless mapped by hand.
    bool attachedPicture = false;
    bool decodingNeeded = false;
    bool decoderOpened = false;
    bool used = false;           // paired with an output stream
    int64_t pts = 0;             // µs of the current frame
    int64_t nextPts = INT64_MIN; // µs expected for the next frame
    int64_t nextDts = INT64_MIN; // µs expected for the next packet
    bool isStart = true;
    bool pastRecordingTime = false;
    // How the display matrix asks pictures to be shown; encoding makes them
    // upright, so the output carries no matrix.
    TDisplayOrientation orientation;
    int decodedPictures = 0;
    bool flushed = false;
    bool multiFrameWarned = false;
    FramePtr frame;           // decoded frame, reused
    TFrameRing hookFrames;    // writable copies for the input hook
    std::vector<int> outputs; // output streams fed by this stream (current pairing)
    // The decoder's own thread (video, when chosen at set-up); declared after
    // dec so that it ends before the decoder is freed.
    std::unique_ptr<TDecoderThread> decoderThread;
    AVRational decoderFrameRate{0, 1}; // the decoder's frame rate once it gave the current picture
};

struct TCustomFFmpeg::TOutputFile {
    OutputFormatPtr ctx;
    std::string fileName;
    std::vector<int> streams; // indices into outputStreams_
    bool headerWritten = false;
    bool trailerWritten = false;
    int64_t packetsWritten = 0; // an output that ends with none holds no media
};

struct TCustomFFmpeg::TOutputStream {
    int fileIndex = 0;
    int index = 0; // inside its file
    AVStream* st = nullptr;
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
    bool copy = false;
    const AVCodec* codec = nullptr;
    CodecContextPtr enc;
    bool encoderOpened = false;
    // A frame reached the encoder. One that never got a frame is not
    // flushed: some encoders (SVT-AV1) wait for ever on the end of an empty
    // stream. Written by the encoder's thread, read after it ended.
    bool encoderFed = false;
    // Source and sync stream (indices into inputStreams_), per joined input.
    std::vector<int> sourceByInput;
    int source = -1;
    int sync = -1;
    // Settings carried from the option state when the stream was made.
    std::vector<TBitstreamFilterEntry> bsfNames;
    std::string filterText;
    std::vector<int64_t> forcedKeyFrames; // µs
    size_t forcedKeyIndex = 0;
    AVRational copyTimeBase{0, 1};
    AVRational packetTimeBase{0, 1}; // time base of the packets before the bitstream filters
    AVRational muxInTimeBase{0, 1};  // ... and after them
    int maxFrames = INT32_MAX;

    int64_t syncOpts = 0;        // next output timestamp in the encoder's time base
    int64_t frameNumber = 0;     // frames written (encoded or copied)
    int64_t lastDts = INT64_MIN; // copy: last written dts, in packetTimeBase
    bool copiedShown = false;    // copy: a packet that is shown has been written
    double endTime = 0.0;        // seconds reached by the stream
    bool started = false;        // something was output
    bool active = true;

    // audio
    SwrContextPtr swr;
    int swrInRate = 0, swrInFormat = -1;
    AVChannelLayout swrInLayout{};
    bool resampleNeeded = false;
    AudioFifoPtr fifo;
    FramePtr audioFrame; // encoder input, reused
    int audioFrameCapacity = 0;
    std::vector<uint8_t*> planes;      // per-plane pointers into converted samples
    std::vector<uint8_t*> inputPlanes; // per-plane pointers into a piece of a decoded frame
    SampleBuffer converted;            // output of the resampler
    SampleBuffer silence;              // zeros put in to fill a gap
    int64_t discardLeft = 0;           // samples still to leave out at the start
    // Loudness normalisation: the measured sound, the normaliser's filters
    // (made on the first frame), their output, and the input time in µs
    // where the normaliser began.
    bool normalize = false;
    TLoudnessMeasurement loudness;
    TAudioGraph loudnessGraph;
    FramePtr normalized;
    int64_t loudnessStart = 0;

    // video
    FilterGraphPtr graph;
    bool deinterlace = false;        // the graph starts with a deinterlacer
    bool deinterlaceFlagged = false; // ... which passes pictures not flagged interlaced
    AVFilterContext* bufferSrc = nullptr;
    AVFilterContext* bufferSink = nullptr;
    AVFilterContext* graphFit = nullptr; // rounds the size the filter text gives to the encoder's steps ...
    bool graphNeedsFit = false;          // ... when that size is not on them
    int graphWidth = 0, graphHeight = 0, graphFormat = -1;
    FramePtr filtered;
    bool toneMap = false;          // HDR pictures to 8-bit BT.709 in the filter graph
    FramePtr lastPicture;          // constant frame rate: the picture held until the next one
    bool lastPictureShown = false; // ... which has been encoded once already
    SwsContextPtr sws;
    int swsWidth = 0, swsHeight = 0, swsFormat = -1;
    TFrameRing scaled;               // scaler output
    TFrameRing hookFrames;           // writable copies for the output hook
    std::atomic<int> lastQuality{0}; // set by the encoder thread, read by progress reports
    char lastPictType = '?';

    // packets
    PacketPtr pkt;
    std::vector<BsfContextPtr> bsfs;
    std::vector<PacketPtr> bsfPkts; // one per filter of the chain

    // two-pass statistics
    FilePtr passLog;
    std::string passLogName;
    std::string statsIn;

    // The encoder's own thread (video); declared after enc so that it ends
    // before the encoder is freed.
    std::unique_ptr<TEncoderThread> encoderThread;
    // The output hook and the preview run on that thread (decided at set-up).
    bool outputStageOnEncoder = false;

    ~TOutputStream() {
        if (enc) enc->stats_in = nullptr; // owned by statsIn
        ff::av_channel_layout_uninit(&swrInLayout);
    }
};
