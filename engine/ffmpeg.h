// One conversion task: inputs, outputs, stream set-up and the packet loop.
//
// The task is configured in the option vocabulary of the classic ffmpeg
// command line (SetOption), then its inputs are opened and its outputs created
// on the caller's thread (OpenInput, OpenOutput). Run() performs the start of
// transcoding and the decode/filter/encode loop on the calling thread (the
// encoder component calls it from its worker thread), and always ends with
// the terminate call-out. A task runs once.
//
// Call-outs for the encoder component (all on the thread that runs the task):
// OnBeforeFindStreamInfo, OnAudioHook, OnVideoInputHook, OnVideoOutputHook,
// OnPreview, OnProgress, OnTerminate; the virtual Do... methods behind them can
// be overridden instead.
#pragma once

#include "engine/ff_api.h"
#include "engine/ff_base.h"
#include "engine/ff_options.h"
#include "engine/ff_raii.h"
#include "engine/ff_subtitles.h"
#include "engine/frame_hook.h"
#include "engine/pause_gate.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TCustomFFmpeg;
struct TLoudnessMeasurement;

// Values of one progress report (output time and totals in microseconds).
struct TTranscodeProgress {
    int FileIndex = -1;   // input being read; -1 in the final report
    int FrameNumber = -1; // -1 without encoded video
    int FPS = -1;
    float Quality = -1.0f;
    float BitRate = 0.0f;    // kbit/s
    int64_t CurrentSize = 0; // bytes written
    int64_t CurrentDuration = 0;
    int64_t TotalDuration = -1;
    bool Final = false;
    // A report of the measuring pass (loudness) that comes before the
    // conversion: CurrentDuration is the time of the source measured so far.
    bool Measuring = false;
    // The task measured its sound first (also in the conversion's reports).
    bool MeasuredFirst = false;
    std::string Text; // the progress line
};

// Preview flags of a task.
enum : int { pfPreviewWindow = 1, pfPreviewBitmap = 2 };

class TCustomFFmpeg {
public:
    // maxFiles sizes the input and output tables (1 to 512).
    explicit TCustomFFmpeg(int maxFiles = 20);
    virtual ~TCustomFFmpeg();
    TCustomFFmpeg(const TCustomFFmpeg&) = delete;
    TCustomFFmpeg& operator=(const TCustomFFmpeg&) = delete;

    // --- configuration (caller's thread) ---
    TFFmpegOptions& Options() { return options_; }
    const TFFmpegOptions& Options() const { return options_; }
    // Interprets one option; raises FFmpegException on a bad name or value.
    void SetOption(const std::string& name, const std::string& value);

    // Opens one input with the current option state. False with LastError.
    bool OpenInput(const std::string& fileName);
    // Creates one output; its index, or -1 with LastError.
    int OpenOutput(const std::string& fileName, bool join = false);
    // For an output whose container needs a sound track beside its pictures
    // (the PSP's MP4), when the inputs have pictures and no sound: opens the
    // libraries' silence as a further input, as long as the longest input,
    // at that rate and channel count (defaults 48000 Hz stereo). Called
    // before the output's settings; true when it added one.
    bool AddSilenceIfSoundIsNeeded(const std::string& fileName, const std::string& formatName, int sampleRate,
                                   int channels);
    // Add a stream of that type to an output (raise FFmpegException).
    void NewVideoStream(int outputIndex);
    void NewAudioStream(int outputIndex);
    void NewSubtitleStream(int outputIndex);
    // Joining several inputs into the only output: total duration becomes the
    // sum of the inputs' durations.
    void PrepareJoin();
    // Finds an encoder or decoder by name for a media type. No name: true with
    // *codec null. An unknown, mismatching or refused experimental codec:
    // false with LastError.
    bool FindCodec(const std::string& name, bool encoder, AVMediaType type, const AVCodec** codec);

    int InputCount() const { return static_cast<int>(inputs_.size()); }
    int OutputCount() const { return static_cast<int>(outputs_.size()); }
    int MaxFiles() const { return maxFiles_; }
    AVFormatContext* InputContext(int index) const;
    AVFormatContext* OutputContext(int index) const;

    // --- running ---
    // Set-up at start and the packet loop on the calling thread. The result is
    // Finished(); failures end in ErrorOccurred()/ErrorText(). Runs once.
    bool Run();
    // Asks a running task to stop (any thread): the loop ends at its next
    // check, blocking reads and opens are interrupted, a pause is lifted.
    void Stop();
    void Pause() { pauseGate_.Pause(); }
    void Resume() { pauseGate_.Resume(); }
    bool Paused() const { return pauseGate_.Paused(); }
    // True while the task's thread is held at the pause gate.
    bool HeldAtPause() const { return pauseGate_.Waiting() > 0; }
    bool StopRequested() const { return stopRequested_.load(); }
    bool Running() const { return running_.load(); }
    bool Finished() const { return finished_.load(); }
    bool Terminated() const { return terminated_.load(); }
    bool ErrorOccurred() const { return errorOccurred_; }
    const std::string& ErrorText() const { return errorText_; }
    const std::string& LastError() const { return lastError_; }
    void SetLastError(std::string text) { lastError_ = std::move(text); }
    bool JoinMode() const { return joinMode_; }
    // After the run: where an input that ended before its stated length
    // ended ("the source ended at 9.9 s of 20 s"), empty when none did.
    const std::string& SourceEndNote() const { return sourceEndNote_; }

    // I/O time-out in milliseconds for opens and probes (0: none).
    int IOTimeout = 10000;
    // Microseconds between progress reports (the encoder component's
    // ProgressInterval() is the same in milliseconds).
    int64_t ProgressIntervalUs = 500000;
    // Preview flags (pfPreviewWindow, pfPreviewBitmap); may change while running.
    std::atomic<int> PreviewFlags{0};
    // Video encoders run on threads of their own, a few pictures behind
    // decoding and scaling (off: on the task's thread, one after the other).
    bool SeparateEncoderThread = true;
    // One picture waits while the one before it encodes; more would only
    // hold more pictures in memory.
    static constexpr size_t EncoderQueueDepth = 1;
    // Video decoders run on threads of their own, DecoderThreadLag packets
    // ahead of the task's thread, which filters and hands over the pictures
    // meanwhile (off: the task's thread decodes each packet itself). On by
    // default on a machine with more than one usable core.
    bool SeparateDecoderThread;
    // Two packets in flight keep the decoder busy while the task's thread
    // is held up by the encoder; more only hold more pictures.
    static constexpr size_t DecoderThreadLag = 2;
    // Task index handed to call-outs by the owner.
    int TaskIndex = 0;
    // With joined inputs whose streams are all copied: the inputs are joined
    // packet by packet (ff_copy_join.cpp) instead of through the packet loop,
    // each one's timestamps moved to begin where the one before it ended.
    bool DirectJoin = false;

    // Expected total duration of the output in µs, -1 when unknown.
    int64_t TotalDuration() const { return totalDuration_; }

    // Statistics counters (bytes written per kind, frames duplicated/dropped).
    int64_t VideoSize() const { return videoSize_; }
    int64_t AudioSize() const { return audioSize_; }
    int64_t ExtraSize() const { return extraSize_; }
    int64_t SubtitleSize() const { return subtitleSize_; }
    int DupFrames() const { return dupFrames_; }
    int DropFrames() const { return dropFrames_; }
    // Frames encoded by an output stream (0 for an unknown index).
    int64_t OutputFrameCount(int outputIndex, int streamIndex) const;

    // --- call-outs ---
    // An input was opened and its streams are about to be probed.
    std::function<void(TCustomFFmpeg& task, AVFormatContext* context)> OnBeforeFindStreamInfo;
    // Decoded audio of a re-encoded stream, before volume and resampling; the
    // samples may be changed in place. pts in µs.
    std::function<void(TCustomFFmpeg& task, AVFrame* frame, int64_t pts)> OnAudioHook;
    // Decoded picture of a re-encoded stream (before filters), writable.
    // Returns false to switch the hook off for the rest of the task.
    std::function<bool(TCustomFFmpeg& task, AVFrame* frame, int frameNumber, int64_t pts)> OnVideoInputHook;
    // Picture about to be encoded (a writable copy in the encoder's format, once
    // per output frame including duplicates). Returns false to switch it off.
    std::function<bool(TCustomFFmpeg& task, AVFrame* frame, int frameNumber, int64_t pts)> OnVideoOutputHook;
    // Throttled picture for a preview, when PreviewFlags is not 0.
    std::function<void(TCustomFFmpeg& task, const AVFrame* frame, int frameNumber, int64_t pts)> OnPreview;
    std::function<void(TCustomFFmpeg& task, const TTranscodeProgress& progress)> OnProgress;
    // The task has ended, whatever the reason (exactly once per Run).
    std::function<void(TCustomFFmpeg& task)> OnTerminate;

    // True when a decoded picture will be needed by a hook or a preview (used
    // by the copy refusals).
    bool HasVideoInputHook() const { return static_cast<bool>(OnVideoInputHook) && videoInputHookOn_; }
    bool HasVideoOutputHook() const { return static_cast<bool>(OnVideoOutputHook) && videoOutputHookOn_.load(); }
    bool HasAudioHook() const { return static_cast<bool>(OnAudioHook); }

protected:
    // Override points behind the call-outs.
    virtual void DoAudioHook(AVFrame* frame, int64_t pts);
    virtual bool DoVideoInputHook(AVFrame* frame, int frameNumber, int64_t pts);
    virtual bool DoVideoOutputHook(AVFrame* frame, int frameNumber, int64_t pts);
    virtual void DoPreview(const AVFrame* frame, int frameNumber, int64_t pts);
    // True when the output hook reads the picture from OutputHookSource() and
    // writes every pixel of the frame it is given: the picture is then not
    // copied into that frame first.
    virtual bool OutputHookFillsFrame() const { return false; }
    // The picture the output hook's frame stands for, during that call.
    const AVFrame* OutputHookSource() const { return outputHookSource_; }
    virtual void DoProgress(bool final);
    virtual void DoTerminate();

public:
    struct TInputFile;
    struct TInputStream;
    struct TOutputFile;
    struct TOutputStream;

private:
    // opening inputs and creating outputs, on the caller's thread (ff_open.cpp)
    struct TInputDecoders {
        const AVCodec* video = nullptr;
        const AVCodec* audio = nullptr;
        const AVCodec* subtitle = nullptr;
    };
    struct TStreamTypes {
        bool video = false, audio = false, subtitle = false;
    };
    bool openInputContext(const std::string& fileName, TInputDecoders& decoders, InputFormatPtr& ctx, bool& analysed);
    void collectInputParameters(Dictionary& params) const;
    bool selectProgram(AVFormatContext* ctx, int& programId);
    bool probeInputStreams(AVFormatContext* ctx, const std::string& fileName);
    int64_t seekInputStart(AVFormatContext* ctx, const std::string& fileName);
    std::unique_ptr<TInputStream> makeInputStream(AVStream* st, unsigned index, const TInputDecoders& decoders);
    void takeInputVideoSettings(TInputStream& ist, unsigned index);
    void addInputFile(InputFormatPtr ctx, const std::string& fileName, int programId, int64_t timestamp,
                      std::vector<std::unique_ptr<TInputStream>>& streams);
    const AVOutputFormat* chooseOutputFormat(const std::string& fileName);
    TStreamTypes outputStreamTypes(const AVOutputFormat* format) const;
    bool addOutputStreams(int index, const TStreamTypes& types);
    // The output's sound streams: one, or one per track of the first input
    // ("audio_track all"; ff_audio_tracks.cpp).
    void addAudioStreams(int outputIndex);
    void removeOutput(int index);
    void setOutputMetadata(AVFormatContext* oc) const;
    bool openOutputFile(AVFormatContext* oc, const std::string& fileName);
    bool setMuxingParameters(AVFormatContext* oc);

    // the streams of an output (ff_output_streams.cpp)
    struct TNewStreamSettings;
    void addOutputStream(int outputIndex, const TNewStreamSettings& settings,
                         const std::function<void(TOutputStream&)>& setupCopy,
                         const std::function<void(TOutputStream&, AVFormatContext*)>& setupEncoder);

    // set-up at start (ff_setup.cpp)
    void transcodeInit();
    void pairStreams();
    // The input stream an output sound stream takes by "audio_track"; -1
    // for the designed choice (ff_audio_tracks.cpp).
    int chosenAudioSource(TOutputStream& ost);
    // Loudness normalisation (ff_loudness_pass.cpp): the measuring pass over
    // each re-encoded sound track, the normaliser and its end.
    void measureLoudness();
    bool measureStream(const TInputStream& ist, TLoudnessMeasurement& result);
    void reportMeasuring(int64_t position);
    void normalizeAudio(TInputStream& ist, TOutputStream& ost, AVFrame* frame);
    void drainNormalized(TInputStream& ist, TOutputStream& ost, bool end);
    std::string missingTrackText(const AVOutputFormat* format) const;
    void setupCopyStream(TOutputStream& ost);
    void setupEncodedStream(TOutputStream& ost);
    void setupEncodedVideo(TOutputStream& ost, TInputStream& ist);
    void fitEncoderSize(TOutputStream& ost, int width, int height);
    void noteSizeRounded(TOutputStream& ost, int width, int height);
    void configureVideoGraph(TOutputStream& ost, int width, int height, int pixFmt, AVRational sar);
    void openPassLog(TOutputStream& ost);
    void openEncoders();
    void keepHdrMetadata(TOutputStream& ost, const TInputStream& ist, const AVCodec* codec);
    void openDecoders();
    void openDecoder(TInputStream& ist);
    void copyMetadataAndChapters();
    void writeHeaders();
    // A song's cover into sound outputs whose container holds one (the muxer set-up).
    void addCoverStreams();
    void addCoverAttachment(AVFormatContext* oc, const TInputStream& cover);
    void writeCovers();
    struct TCover {
        int file = 0;                      // output file
        int stream = 0;                    // its stream in that file
        const AVPacket* picture = nullptr; // the input's attached picture
    };
    std::vector<TCover> covers_;
    void logStreamMapping();
    void initBitstreamFilters(TOutputStream& ost);

    // packet loop: read, decode, flush, close (ff_transcode.cpp)
    enum TReadResult { rrPacket, rrRetry, rrEnd };
    void transcodeLoop();
    // DirectJoin's loop, the start of an input's streams (µs) and one packet's copy.
    struct TJoinedStream {
        int64_t offset = AV_NOPTS_VALUE;    // added to this input's timestamps (packet time base)
        int64_t sourceDts = AV_NOPTS_VALUE; // the next decoding time in this input, when it states none
        int64_t nextDts = AV_NOPTS_VALUE;   // where the output's decoding times go on
        int64_t shownEnd = 0;               // µs: the end of what the output shows so far
    };
    void copyJoinLoop();
    int64_t joinedInputStart(int fileIndex) const;
    void copyJoinedPacket(TOutputStream& ost, const TInputStream& ist, AVPacket* pkt, int64_t shiftUs,
                          TJoinedStream& joined);
    int laggingInputFile(bool& limitReached) const;
    bool pollInputsWithoutData(bool limitReached);
    bool fileSizeLimitReached() const;
    TReadResult readInputPacket(TInputFile& in, int fileIndex, AVPacket* pkt);
    void dumpPacket(const TInputFile& in, const AVPacket* pkt);
    TInputStream* packetStream(const TInputFile& in, AVPacket* pkt);
    void fixTimestampDiscontinuity(TInputFile& in, const TInputStream& ist, AVPacket* pkt);
    bool pastRecordingTime(TInputStream& ist, const AVPacket* pkt);
    void reportProgressWhenDue();
    void transcodeFinish(); // flush, trailers, final report (writes are not interrupted by a stop)
    void noteEarlyInputEnds();
    void switchJoinInput();
    void processPacket(TInputStream& ist, AVPacket* pkt);
    void decodeAndOutput(TInputStream& ist, AVPacket* pkt);
    void decodeOnThread(TInputStream& ist, AVPacket* pkt);
    void decodeError(const TInputStream& ist);
    void flushInputStream(TInputStream& ist);
    void finishOutputs();
    void closeDecoders();
    void closeAll();
    bool inputStreamUsed(const TInputStream& ist) const;

    // per-stream output: decoded frames to the encoders, copies and
    // subtitles, packets to the muxer (ff_stream_out.cpp)
    void outputDecodedFrame(TInputStream& ist, AVFrame* frame);
    void emulateRate(int64_t ptsUs) const;
    void outputDecodedPicture(TInputStream& ist, AVFrame* frame, int64_t ptsUs);
    AVFrame* runInputHooks(TInputStream& ist, AVFrame* frame, int64_t ptsUs);
    void filterPicture(TInputStream& ist, TOutputStream& ost, AVFrame* picture, int64_t ptsUs);
    void outputDecodedAudio(TInputStream& ist, AVFrame* frame, int64_t ptsUs);
    void audioOut(TInputStream& ist, TOutputStream& ost, AVFrame* frame);
    void prepareResampler(const TInputStream& ist, TOutputStream& ost, AVFrame* frame);
    // A resampler from the layout, format and rate to the encoder's; null
    // when the library refuses them.
    static SwrContextPtr makeResampler(const AVCodecContext& enc, const AVChannelLayout& layout, AVSampleFormat format,
                                       int rate);
    void measureAudioDrift(const TInputStream& ist, TOutputStream& ost, int64_t& discard, int64_t& silence);
    int resampleAudio(TOutputStream& ost, uint8_t* const* input, int count, uint8_t**& data);
    void queueSilence(TOutputStream& ost, int64_t silence);
    void queueAudio(TOutputStream& ost, uint8_t** data, int count);
    void checkAudioSource(const TOutputStream& ost, const AVCodecContext& dec);
    void encodeAudioFromFifo(TOutputStream& ost, bool flush);
    void videoOut(TInputStream& ist, TOutputStream& ost, AVFrame* picture, int64_t ptsUs);
    void holdPicture(TInputStream& ist, TOutputStream& ost, AVFrame* picture, int64_t ptsUs);
    void showHeldPicture(const TInputStream& ist, TOutputStream& ost, int64_t until, bool atLeastOnce);
    int64_t videoOutputCount(TOutputStream& ost, int64_t ptsUs);
    AVFrame* scaleForEncoder(const TInputStream& ist, TOutputStream& ost, AVFrame* picture);
    bool constantFrameRate(const TOutputStream& ost) const;
    bool outputHasVideo(int fileIndex) const;
    bool placesByPosition(int fileIndex) const;
    int64_t positionalLead(const TOutputStream& ost) const;
    void encodePicture(TOutputStream& ost, AVFrame* source, int64_t count);
    void fillVideoEnd(TInputStream& ist);
    AVFrame* outputStage(TOutputStream& ost, AVFrame* picture, int64_t number, int64_t outPtsUs);
    void sendVideoFrame(TOutputStream& ost, AVFrame* frame);
    bool useEncoderThread(const TOutputStream& ost) const;
    static bool encoderThreads(const TOutputStream& ost, int kinds);
    bool outputStageOnEncoderThread(const TOutputStream& ost) const;
    bool filtersOnOneThread(const TOutputStream& ost, int width, int height) const;
    void encodeVideoFrame(TOutputStream& ost, AVFrame* frame);
    void drainEncoderThreads();
    void finishEncoderThreads(bool discard);
    void receivePackets(TOutputStream& ost);
    void writeVstats(TOutputStream& ost, const AVPacket* pkt);
    void copyPacket(TInputStream& ist, TOutputStream& ost, const AVPacket* pkt);
    // A copied packet (`size` bytes of the source's) counted and written.
    void writeCopiedPacket(TOutputStream& ost, int size, AVPacket* opkt);
    void outputSubtitle(TInputStream& ist, AVSubtitle& sub);
    // Subtitles kept and burnt in (ff_subtitles.cpp): one stream per kept
    // text track; the cue's times in the output (false: outside the clip);
    // the burnt track's set-up, its filters in front of `next` and its
    // bitmaps drawn on a filtered picture.
    void addKeptSubtitleStreams(int outputIndex);
    bool subtitleCueWindow(const AVSubtitle& sub, int64_t& start, int64_t& end) const;
    void prepareSubtitleBurn();
    bool burnsSubtitles() const;
    AVFilterContext* burnTextFilters(AVFilterGraph* graph, AVFilterContext* next);
    void burnBitmapSubtitles(AVFrame* frame, int64_t ptsUs);
    void writePacket(TOutputStream& ost, AVPacket* pkt);
    void muxPacket(TOutputStream& ost, AVPacket* pkt);
    void flushEncoders(bool final);
    void retireUnfedEncoder(TOutputStream& ost);

    // I/O time-out around a blocking open/read of the set-up.
    class TIOScope;
    static bool ioInterruptCheck(void* self, void* unused);
    static bool stopInterruptCheck(void* self, void* unused);
    [[noreturn]] void fail(const std::string& text);
    // Fails with the text; the reason in plain words is logged after it.
    [[noreturn]] void fail(const std::string& text, const std::string& reason);
    void failLogged(const std::string& text);

    TFFmpegOptions options_;
    int maxFiles_;

    std::vector<std::unique_ptr<TInputFile>> inputs_;
    std::vector<std::unique_ptr<TInputStream>> inputStreams_;
    std::vector<std::unique_ptr<TOutputFile>> outputs_;
    std::vector<std::unique_ptr<TOutputStream>> outputStreams_;

    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> running_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> terminated_{false};
    std::atomic<bool> started_{false};
    // Set once the loop has ended: flushing and the trailer must complete
    // even after a stop request, so the stop no longer interrupts I/O.
    std::atomic<bool> finishing_{false};
    bool joinMode_ = false;
    bool joinRequested_ = false;
    int joinInput_ = 0; // the input being read in join mode
    bool errorOccurred_ = false;
    std::string errorText_;
    std::string lastError_;
    std::string sourceEndNote_;

    std::atomic<int64_t> ioStartTime_{INT64_MIN};
    std::atomic<bool> ioTimeoutLogged_{false};
    TPauseGate pauseGate_;

    int64_t totalDuration_ = -1;
    int64_t outputStartTime_ = 0; // "ss" left for the output
    int64_t recordingTime_ = INT64_MAX;

    // Written to by the encoder threads too.
    std::atomic<int64_t> videoSize_{0}, audioSize_{0}, extraSize_{0}, subtitleSize_{0};
    mutable std::mutex muxMutex_; // the muxers, the streams' end times and the files' packet counts
    int dupFrames_ = 0, dropFrames_ = 0;
    bool dupOrDropSinceReport_ = false;
    int64_t loopStartTime_ = 0;
    int64_t lastReportTime_ = 0;
    bool loudnessMeasured_ = false; // a sound track is normalised from the measuring pass
    int64_t lastPreviewTime_ = 0;   // of the thread that runs the output stage
    int currentFileIndex_ = -1;
    bool videoInputHookOn_ = true;
    std::atomic<bool> videoOutputHookOn_{true}; // cleared on the thread that runs the output stage
    const AVFrame* outputHookSource_ = nullptr;
    FilePtr vstatsFile_;
    std::vector<uint8_t> subtitleBuffer_;
    // The burnt subtitle track: a text file and its subtitle ordinal for the
    // filter, or the bitmaps; µs from the pictures' times to the track's.
    std::string burnTextFile_;
    int burnTextIndex_ = 0;
    std::unique_ptr<TBitmapSubtitleOverlay> burnBitmaps_;
    int64_t burnOffset_ = 0;
    // Frame-hook modules of "vhook", run on every decoded picture.
    TFrameHookList frameHooks_;
};
