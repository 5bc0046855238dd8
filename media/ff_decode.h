// The decoder component: opens one media file at a time, reports the facts of
// the file and its streams (as records and as a description text), and
// decodes the video stream picture by picture into a bitmap. Runs on its
// caller's thread; no Qt.
#pragma once

#include "engine/ff_api.h"
#include "engine/ff_base.h"
#include "engine/ff_bitmap.h"
#include "engine/ff_load.h"
#include "engine/ff_log.h"
#include "engine/ff_raii.h"
#include "engine/ff_utils.h"
#include "engine/format_converter.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

struct TFileStreamInfo {
    int64_t StartTime = -1; // microseconds; -1 when unknown
    int64_t Duration = -1;  // microseconds; -1 when unknown
    int32_t BitRate = -1;   // bit/s; 0 when the demuxer does not know it
    int64_t TimeStamp = -1; // creation time, seconds since 1970-01-01; 0 when none
    int32_t Year = -1;
    int32_t Track = -1;
    std::string Title, Author, Copyright, Comment, Album, Genre;
};

struct TAudioStreamInfo {
    std::string Language;
    std::string CodecName;
    int64_t StartTime = -1; // stream time base
    int64_t StartTimeUs = -1;
    int64_t Duration = -1; // stream time base
    int64_t DurationUs = -1;
    int32_t BitRate = -1;
    int32_t Channels = -1;
    int32_t SampleRate = -1;
    int32_t SampleFormat = -1; // AVSampleFormat
};

struct TVideoStreamInfo {
    std::string Language;
    std::string CodecName;
    int64_t StartTime = -1;
    int64_t StartTimeUs = -1;
    int64_t Duration = -1;
    int64_t DurationUs = -1;
    int32_t BitRate = -1;
    int32_t Height = -1;
    int32_t Width = -1;
    float DisplayAspectRatio = -1.0f; // 0 when the sample aspect ratio is unknown
    // Width over height of one pixel (the stream's, else the codec's); 0:1 when unknown.
    int32_t PixelAspectNum = -1;
    int32_t PixelAspectDen = -1;
    // The display matrix's turn (clockwise, 0/90/180/270) and mirror; Width,
    // Height and the pixel aspect above are those of the coded picture.
    int32_t Rotation = 0;
    bool Mirrored = false;
    int32_t PixelFormat = -1; // AVPixelFormat
    int32_t FrameRateNum = -1;
    int32_t FrameRateDen = -1;
};

// Seek flags, passed to FFmpeg unchanged (AVSEEK_FLAG_*). A set is their sum.
enum TSeekFlag : int { sfBackward = 1, sfByte = 2, sfAny = 4, sfFrame = 8 };
using TSeekFlags = int;

struct TFrameInfo {
    int PixFmt = AV_PIX_FMT_NONE;
    int Width = -1;
    int Height = -1;
    bool KeyFrame = false;
    int PictType = 0;                // 0..7
    int64_t PTS = AV_NOPTS_VALUE;    // microseconds from the stream start
    int64_t PktDTS = AV_NOPTS_VALUE; // of the packet that completed the picture
    int64_t PktPTS = AV_NOPTS_VALUE;
    int PktStreamIndex = -1;
    int64_t PktPos = -1; // byte position where reading for this picture began
};

class TCustomDecoder : public TFFBaseComponent {
public:
    TCustomDecoder();
    ~TCustomDecoder() override;

    // Opens a file (or stream address); formatName forces the demuxer.
    // Throws FFmpegException when a library of the decoder's set is not bound.
    bool OpenFile(const std::string& fileName, const std::string& formatName = {});
    virtual void CloseFile();
    // Closes the file; an input opened here by its plain name and analysed,
    // with nothing read or sought since, goes to the store of analysed inputs
    // (`AnalysedInputs()`) for the conversion of the file that follows.
    void CloseFileKeepingInput();
    // Makes an opened demuxer context the decoder's file without owning it;
    // null detaches.
    virtual void AttachContext(AVFormatContext* context);

    // Return false (with the record cleared) when there is nothing to read.
    bool ReadFileStreamInfo(TFileStreamInfo& info);
    bool ReadAudioStreamInfo(int index, TAudioStreamInfo& info);
    bool ReadAudioStreamInfo(TAudioStreamInfo& info) { return ReadAudioStreamInfo(-1, info); }
    bool ReadVideoStreamInfo(int index, TVideoStreamInfo& info);
    bool ReadVideoStreamInfo(TVideoStreamInfo& info) { return ReadVideoStreamInfo(-1, info); }
    // Multi-line description, every line ended by CR LF; empty with no file.
    std::string DescribeFile();

    const std::string& ForcedFormatName() const { return forcedFormatName_; }
    int64_t FileSize() const { return fileSize_; }
    int StreamCount() const { return streamCount_; }
    int ProgramCount() const { return programCount_; }
    int AudioStreamCount() const { return audioStreamCount_; }
    // Video streams and the first of them leave out attached pictures (cover art).
    int VideoStreamCount() const { return videoStreamCount_; }
    int SubtitleStreamCount() const { return subtitleStreamCount_; }
    int FirstAudioStreamIndex() const { return firstAudioStreamIndex_; }
    int FirstVideoStreamIndex() const { return firstVideoStreamIndex_; }
    int FirstSubtitleStreamIndex() const { return firstSubtitleStreamIndex_; }
    AVFormatContext* Context() const { return context_; }
    bool OwnsContext() const { return owned_ != nullptr; }

    // Blocking I/O of one call (open, read, seek) gives up after this many
    // milliseconds; 0 waits without limit.
    int IOTimeout = 15000;
    // Interrupts the blocking I/O running on another thread; the open or read
    // in progress fails. Cleared by the next OpenFile or Seek.
    void Stop() { stopRequested_ = true; }

protected:
    // Logs the text at the level and keeps it as LastError.
    void report(TLogLevel level, const std::string& text);
    void reportFmt(TLogLevel level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    virtual void refreshStreamFacts();
    // Checks that a stream index names a stream of the type; reports why not.
    bool checkStream(int& index, AVMediaType type);
    bool isImage2() const;

    // Registers the interrupt entry of the calling thread for one call.
    class TIOGuard {
    public:
        explicit TIOGuard(TCustomDecoder& owner);
        bool TimedOut() const;

    private:
        TCustomDecoder& owner_;
        TInterruptScope scope_;
    };
    static bool interrupted(void* self, void*);

    AVFormatContext* context_ = nullptr; // the file read: owned_, or an attached context
    InputFormatPtr owned_;               // set when the file was opened here
    std::string displayName_;            // the name as given, for messages and the description
    std::string forcedFormatName_;
    bool untouched_ = false; // opened and analysed here, nothing read or sought since
    int64_t fileSize_ = -1;
    int streamCount_ = -1, programCount_ = -1;
    int audioStreamCount_ = -1, videoStreamCount_ = -1, subtitleStreamCount_ = -1;
    int firstAudioStreamIndex_ = -1, firstVideoStreamIndex_ = -1, firstSubtitleStreamIndex_ = -1;
    std::atomic<bool> stopRequested_{false};
    std::atomic<int64_t> deadline_{0}; // steady-clock nanoseconds; 0 = none
};

class TFFDecoder : public TCustomDecoder {
public:
    TFFDecoder();
    ~TFFDecoder() override;

    void CloseFile() override;
    void AttachContext(AVFormatContext* context) override;

    // position in microseconds, or bytes with sfByte. Throws FFmpegException
    // on an attached (read-only) context.
    bool Seek(TSeekFlags flags, int64_t position);
    // True when a new picture is ready. -1 keeps the stream selected before,
    // else the first video stream. Throws on an attached context.
    bool DecodeVideoFrame(int streamIndex = -1);
    // The ready picture in the bitmap's own bits per pixel, upright as the
    // stream's display matrix asks (a 90 degree turn swaps width and height).
    bool CopyFrameToBitmap(TBitmap& bitmap);

    bool EndOfStream() const { return endOfStream_; }
    const TFrameInfo& FrameInfo() const { return frameInfo_; }
    // The last decoded picture (null before the first one).
    const AVFrame* Picture() const { return pictureReady_ ? picture_.get() : nullptr; }
    int SeekStreamIndex() const { return seekStreamIndex_; }

protected:
    void refreshStreamFacts() override;

private:
    bool checkOwned();
    bool selectVideoStream(int streamIndex);
    bool openVideoCodec();
    void closeVideoCodec();
    void storePicture();
    void resetPicture();

    int seekStreamIndex_ = -1;
    int64_t seekStartTime_ = 0;
    int videoStreamIndex_ = -1;
    int codecStreamIndex_ = -1; // stream whose decoder is open
    CodecContextPtr videoCodec_;
    bool draining_ = false; // end of file reached, frames still leaving the codec
    bool endOfStream_ = false;
    TFrameInfo frameInfo_;
    bool pictureReady_ = false;
    FramePtr frame_, picture_;
    PacketPtr packet_;
    int64_t lastPacketDts_ = AV_NOPTS_VALUE, lastPacketPts_ = AV_NOPTS_VALUE;
    int lastPacketStream_ = -1;
    std::unique_ptr<TFormatConverter> converter_; // made on first use, after binding
};

// A still of the file's first video stream at `position` (µs from the file's
// start): the decoder seeks to the key picture before it and decodes up to
// the picture showing then (at most a few seconds of pictures). The still is
// a 32-bit bitmap, upright. False without a picture (LastError may say why);
// the file is closed again either way.
bool DecodeStillAt(TFFDecoder& decoder, const std::string& fileName, int64_t position, TBitmap& still);
