/*
 * Decodes one media file and times its pictures and sound. A read thread opens the file and sorts
 * its packets into three queues, from which a video thread, a subtitle thread and SDL's audio
 * callback take them. Pictures pass through a filter graph into a two-slot ring, each with a
 * target time that follows the sound's clock, and RefreshStep, run by the player's play thread,
 * shows the one that is due. A seek is recorded by the caller and carried out on the read thread,
 * which puts flush markers into the queues to make the decoders drop their old state. The flag
 * abort_ ends the threads.
 */
#include "media/play_engine.h"

#include "engine/ff_load.h"
#include "engine/ff_log.h"
#include "engine/ff_utils.h"
#include "engine/sdl_load.h"
#include "media/ff_player.h"

#include <sys/stat.h>

#include <strings.h>
#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Bytes over all three queues together. Above this the read thread rests even when one of the
// queues is short.
constexpr int64_t MaxQueueSize = 15 * 1024 * 1024;
constexpr int64_t MinAudioQueueSize = 327680;
constexpr int MinFrames = 5;
// Charged for each entry on top of its data, so empty packets and flush markers count towards the
// queue size too.
constexpr int PacketNodeSize = 72;
// Bytes of decoded 16-bit sound: room for 72,000 stereo frames of 4 bytes.
constexpr int AudioBufferSize = 288000;
constexpr int SilenceBytes = 1024;
// Counts single samples with the channels interleaved, so stereo gets 65,536 frames of history.
constexpr int VizSampleCount = 131072;
// From this difference on, in seconds, the two clocks are taken as unrelated and the picture delay
// is left alone.
constexpr double NoSyncThreshold = 10.0;
constexpr double SyncThreshold = 0.01;
constexpr double MaxFrameTimerLag = 0.1;
constexpr int64_t MaxAudioHold = 2000000; // microseconds
constexpr double LateThreshold = 0.1;
constexpr double FarBehind = 0.5;
// At this limit about one picture in ten still gets through.
constexpr double MaxSkipFactor = 10.0;
constexpr int64_t OpenTimeoutUs = 10000000;

void sleepMs(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// A name with "://" counts as an address without a look at the disk; any other must exist. The
// caller puts "file:" before a local name, so that a colon in it is not read as a protocol.
bool isLocalFile(const std::string& name) {
    if (name.find("://") != std::string::npos) return false;
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0;
}

} // namespace

// Fixed-point arithmetic with 10 fraction bits, giving video-range values. 16896 is 16 * 1024 +
// 512, the offset of 16 plus a half for rounding: black gives y = 16, white (224655 + 16896) >> 10
// = 235, and both give cb = cr = 128.
void SubtitleRGBToYCbCr(int r, int g, int b, uint8_t& y, uint8_t& cb, uint8_t& cr) {
    y = static_cast<uint8_t>((263 * r + 517 * g + 101 * b + 16896) >> 10);
    cb = static_cast<uint8_t>(((-152 * r - 298 * g + 450 * b + 511) >> 10) + 128);
    cr = static_cast<uint8_t>(((450 * r - 377 * g - 74 * b + 511) >> 10) + 128);
}

// ---- Packet queue ----

bool TPacketQueue::append(TEntry entry, int size) {
    {
        std::lock_guard lock(mutex_);
        // A refused entry is destroyed with the parameter, which frees its packet.
        if (abort_) return false;
        entries_.push_back(std::move(entry));
        size_ += size + PacketNodeSize;
    }
    cond_.notify_one();
    return true;
}

// The reader uses one packet over and over, so the queue takes a reference of its own; the caller
// still has to unref the original, whether this succeeds or not.
bool TPacketQueue::Put(const AVPacket* packet) {
    PacketPtr copy = MakePacket();
    if (!copy || ff::av_packet_ref(copy.get(), packet) < 0) return false;
    // Read before the move in the next line, which leaves copy null.
    const int size = copy->size;
    return append({std::move(copy), false}, size);
}

// The marker has no packet, so consumers must test Flush before they touch Packet.
bool TPacketQueue::PutFlush() { return append({nullptr, true}, 0); }

// A packet without data is the end-of-file sign: the video decoder answers it by handing out what
// it still holds.
bool TPacketQueue::PutEmpty(int streamIndex) {
    PacketPtr empty = MakePacket();
    if (!empty) return false;
    empty->stream_index = streamIndex;
    return append({std::move(empty), false}, 0);
}

// Returns 1 with an entry, 0 when the queue is empty and block is false, and -1 after Abort, even
// if entries are left.
int TPacketQueue::Get(TEntry& entry, bool block) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (abort_) return -1;
        if (!entries_.empty()) {
            entry = std::move(entries_.front());
            entries_.pop_front();
            // Must mirror what append added: a packet of 1000 bytes went in as 1072 and comes out
            // as 1072.
            size_ -= (entry.Packet ? entry.Packet->size : 0) + PacketNodeSize;
            return 1;
        }
        if (!block) return 0;
        cond_.wait(lock);
    }
}

void TPacketQueue::Flush() {
    // The entries are swapped out and freed after the lock is released, so a long queue does not
    // hold up the other side.
    std::deque<TEntry> old;
    {
        std::lock_guard lock(mutex_);
        old.swap(entries_);
        size_ = 0;
    }
}

void TPacketQueue::Abort() {
    {
        std::lock_guard lock(mutex_);
        abort_ = true;
    }
    // Wakes each waiting consumer, not just one, since all of them have to leave.
    cond_.notify_all();
}

int TPacketQueue::Count() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(entries_.size());
}

int64_t TPacketQueue::Size() const {
    std::lock_guard lock(mutex_);
    return size_;
}

// ---- Playback ----

TPlayback::TPlayback(TCustomPlayer& player, std::string fileName, bool startPaused, TPlayerSurface* surface)
    : player_(player), fileName_(std::move(fileName)), surface_(surface) {
    paused_ = startPaused;
    // Differs from paused_ on a paused start, so the first pass of the read loop sees a change and
    // passes the pause on to the input.
    lastPaused_ = false;
    // On a paused start two pictures are still decoded and queued before psPause is reported; the
    // count goes down with each.
    pausedStart_ = startPaused ? 2 : 0;
    audioFrame_ = MakeFrame();
    for (TVideoPicture& vp : pictq_) vp.Overlay = MakeFrame();
    frameTimer_ = now();
    stoppedAt_ = frameTimer_.load();
}

// Teardown does nothing the second time, so it does not matter whether the player has already
// called it.
TPlayback::~TPlayback() {
    Teardown();
    ff::av_channel_layout_uninit(&swrLayout_);
}

// Seconds on libav's relative clock. Target times, the frame timer and the picture clock's drift
// are all on this scale, so they can be subtracted from one another.
double TPlayback::now() const { return static_cast<double>(ff::av_gettime_relative()) / 1000000.0; }

bool TPlayback::Start(std::string& error) {
    // Set before the thread starts, because interrupted() measures the time limit for opening from
    // here.
    openStartedAt_ = ff::av_gettime_relative();
    readThread_ = std::thread([this] { readThread(); });
    std::unique_lock lock(startMutex_);
    startCond_.wait(lock, [this] { return startState_ != 0; });
    if (startState_ < 0) {
        error = startError_;
        return false;
    }
    return true;
}

void TPlayback::reportStartup(bool ok, std::string error) {
    {
        std::lock_guard lock(startMutex_);
        startState_ = ok ? 1 : -1;
        startError_ = std::move(error);
    }
    startCond_.notify_all();
}

void TPlayback::StartRefresh() {
    refreshThread_ = std::thread([this] { refreshThread(); });
}

// Takes effect when libav next asks interrupted(), so a blocked open returns shortly after, not
// during this call.
void TPlayback::CancelOpen() { openCancelled_ = true; }

void TPlayback::Teardown() {
    // A second caller waits here until the first has finished, and then finds tornDown_ set.
    std::lock_guard guard(teardownMutex_);
    if (tornDown_) return;
    tornDown_ = true;
    abort_ = true;
    audioq_.Abort();
    videoq_.Abort();
    subtitleq_.Abort();
    { std::lock_guard lock(pictqMutex_); }
    // The mutex was taken and released just above. A waiter that tested abort_ before it was set
    // is asleep by then and gets this call; without the lock it could miss it and sleep on.
    pictqCond_.notify_all();
    { std::lock_guard lock(subpqMutex_); }
    subpqCond_.notify_all();
    // The read thread closes the streams on its way out, and with them the sound device and the
    // video and subtitle threads. After both joins no engine thread uses the pictures freed below.
    if (readThread_.joinable()) readThread_.join();
    if (refreshThread_.joinable()) refreshThread_.join();
    for (TVideoPicture& vp : pictq_) {
        if (vp.Overlay) ff::av_frame_unref(vp.Overlay.get());
        vp.Allocated = false;
    }
    {
        std::lock_guard lock(shownMutex_);
        shown_.reset();
    }
    for (TSubPicture& sp : subpq_) sp.Sub.Reset();
    subpqSize_ = 0;
    displayScaler_.reset();
}

// libav polls this during blocking calls and gives up when it returns true. Cancelling and the 10
// s limit apply while the file is being opened; later just abort_ counts. The exchange keeps the
// message to one line, although the question is asked many times.
bool TPlayback::interrupted(void* self, void*) {
    auto* p = static_cast<TPlayback*>(self);
    if (p->abort_) return true;
    if (p->opening_) {
        if (p->openCancelled_) {
            if (!p->interruptLogged_.exchange(true)) FFLog(&p->player_, llInfo, "connecting/reading canceled");
            return true;
        }
        if (ff::av_gettime_relative() - p->openStartedAt_ > OpenTimeoutUs) {
            if (!p->interruptLogged_.exchange(true)) FFLog(&p->player_, llInfo, "connecting/reading timeout");
            return true;
        }
    }
    return false;
}

// ---- Read thread ----

bool TPlayback::openInput(std::string& error) {
    const std::string name = PlainFileName(fileName_);
    AVFormatContext* ic = ff::avformat_alloc_context();
    if (!ic) {
        error = "av_mallocz() failed.";
        return false;
    }
    // Set before the input is opened, so that a slow connection can already be interrupted.
    ic->interrupt_callback = InterruptCallbackRecord();
    Dictionary options;
    if (player_.FrameWidth > 0 && player_.FrameHeight > 0)
        options.Set("video_size", FormatText("%dx%d", player_.FrameWidth, player_.FrameHeight).c_str());
    const std::string url = isLocalFile(name) ? "file:" + name : name;
    int ret = ff::avformat_open_input(&ic, url.c_str(), nullptr, options.Address()); // frees ic on failure
    if (ret < 0) {
        error = ErrorText(name, ret);
        return false;
    }
    // From here on context_ owns the record, so the error returns below need not free it.
    context_.reset(ic);
    // Runs directly on the read thread while Open waits in Start: the owner's changes to the
    // context have to be in place before the streams are probed.
    if (player_.OnBeforeFindStreamInfo && !player_.destroying_) player_.OnBeforeFindStreamInfo(&player_, ic);
    ret = ff::avformat_find_stream_info(ic, nullptr);
    if (ret < 0) {
        error = name + ": could not find codec parameters";
        return false;
    }
    // Probing may have read a short file to its end. Left standing, these marks would be taken for
    // the end of the file at the first real read.
    if (ic->pb) {
        ic->pb->eof_reached = 0;
        ic->pb->error = 0;
    }
    const char* format = ic->iformat && ic->iformat->name ? ic->iformat->name : "";
    // A single picture file: "image2", or one of the per-codec picture
    // demuxers ("png_pipe", "jpeg_pipe", ...) that current FFmpeg picks for it.
    const size_t formatLength = std::strlen(format);
    // For "png_pipe", 8 characters long, the comparison starts at index 3 and sees "_pipe".
    stillImage_ =
        strcasecmp(format, "image2") == 0 || (formatLength > 5 && strcasecmp(format + formatLength - 5, "_pipe") == 0);
    capture_ = strcasecmp(format, "vfwcap") == 0 || strcasecmp(format, "vfwcapture") == 0;
    // -1 stands for unknown, here and for the duration; users of the start time test for a value
    // above 0 before they subtract it.
    startTime_ = ic->start_time != AV_NOPTS_VALUE ? ic->start_time : -1;
    duration_ = ic->duration != AV_NOPTS_VALUE ? ic->duration : -1;

    // All streams are switched off first, and openStream switches on the ones it opens, so packets
    // of the others need not be delivered.
    for (unsigned i = 0; i < ic->nb_streams; ++i) ic->streams[i]->discard = AVDISCARD_ALL;
    int video = -1, audio = -1, subtitle = -1;
    if (!player_.DisableVideo) video = ff::av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video < 0) video = -1;
    // Passing the video index makes libav prefer sound that belongs to the same programme as the
    // picture.
    if (!player_.DisableAudio) audio = ff::av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, -1, video, nullptr, 0);
    if (audio < 0) audio = -1;
    if (!player_.DisableVideo)
        subtitle = ff::av_find_best_stream(ic, AVMEDIA_TYPE_SUBTITLE, -1, audio >= 0 ? audio : video, nullptr, 0);
    if (subtitle < 0) subtitle = -1;
    // Sound comes before video: the video thread starts inside openStream and should find
    // audioStream_ already decided.
    if (audio >= 0) openStream(audio);
    if (video >= 0) openStream(video);
    if (subtitle >= 0) openStream(subtitle);
    // Sound or pictures alone are enough to play; a subtitle stream by itself is not. A stream
    // that failed to open has been logged and is left out.
    if (audioStream_ < 0 && videoStream_ < 0) {
        error = name + ": could not open codecs, no stream to play.";
        return false;
    }
    return true;
}

bool TPlayback::openAudioOutput(AVCodecContext* codec) {
    audioRate_ = codec->sample_rate;
    const int channels = codec->ch_layout.nb_channels;
    audioChannels_ = channels == 1 ? 1 : 2; // more than two are mixed down, none is taken as two
    SDL_AudioSpec wanted{}, obtained{};
    wanted.freq = audioRate_;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(audioChannels_);
    wanted.silence = 0;
    wanted.samples = 1024;
    wanted.callback = &TPlayback::audioCallbackEntry;
    wanted.userdata = this;
    // The last argument, 0, allows no changes: SDL converts to the real device's format itself, so
    // the callback can rely on what was wanted, and obtained needs no look.
    audioDevice_ = sdl::SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (audioDevice_ == 0) {
        FFLog(&player_, llError, std::string("SDL_OpenAudio() failed: ") + sdl::SDL_GetError());
        return false;
    }
    return true;
}

// Opens the decoder for one stream and starts whatever consumes it: the sound device, the video
// thread or the subtitle thread. The stream's index member is set on success alone, and the rest
// of the engine asks that member whether the stream exists.
bool TPlayback::openStream(int index) {
    AVFormatContext* ic = context_.get();
    if (index < 0 || index >= static_cast<int>(ic->nb_streams)) return false;
    AVStream* st = ic->streams[index];
    const AVCodec* codec = ff::avcodec_find_decoder(st->codecpar->codec_id);
    CodecContextPtr ctx(codec ? ff::avcodec_alloc_context3(codec) : nullptr);
    if (!ctx || ff::avcodec_parameters_to_context(ctx.get(), st->codecpar) < 0) {
        FFLog(&player_, llError, "avcodec_open() failed.");
        return false;
    }
    ctx->pkt_timebase = st->time_base;
    // Zero lets FFmpeg choose the number of decoding threads.
    ctx->thread_count = 0;
    int ret;
    {
        TCodecLock lock(CodecMutex());
        ret = ff::avcodec_open2(ctx.get(), codec, nullptr);
    }
    if (ret < 0) {
        FFLog(&player_, llError, "avcodec_open() failed.");
        return false;
    }
    st->discard = AVDISCARD_DEFAULT;
    switch (ctx->codec_type) {
        case AVMEDIA_TYPE_AUDIO: {
            audioCodec_ = std::move(ctx);
            audioSt_ = st;
            // Both buffers are sized before the device can run, because the callback writes into
            // them without growing them.
            audioBuf_.assign(AudioBufferSize, 0);
            vizSamples_.assign(VizSampleCount, 0); // whether it is shown is known only later
            if (!openAudioOutput(audioCodec_.get())) {
                TCodecLock lock(CodecMutex());
                audioCodec_.reset();
                audioSt_ = nullptr;
                st->discard = AVDISCARD_ALL;
                return false;
            }
            audioDuration_ =
                st->duration != AV_NOPTS_VALUE ? ff::av_rescale_q(st->duration, st->time_base, AV_TIME_BASE_Q) : -1;
            audioStream_ = index;
            // The device opens paused. It is released last, when the fields the callback reads are
            // filled in.
            sdl::SDL_PauseAudioDevice(audioDevice_, 0);
            break;
        }
        case AVMEDIA_TYPE_VIDEO: {
            videoCodec_ = std::move(ctx);
            videoSt_ = st;
            // The time one picture lasts: 25/1 gives 0.04 s and 30000/1001 about 0.033 s. Without
            // a guessed rate the stream's time base stands in, and a result of zero or less, or
            // above 10 s, is replaced by 0.04.
            const AVRational rate = ff::av_guess_frame_rate(ic, st, nullptr);
            frameDelay_ = rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : av_q2d(st->time_base);
            if (frameDelay_ <= 0 || frameDelay_ > 10) frameDelay_ = 0.04;
            const AVRational codecRate = videoCodec_->framerate;
            if (st->r_frame_rate.num > 0 && codecRate.num > 0 && av_cmp_q(st->r_frame_rate, codecRate) != 0)
                FFLogFmt(&player_, llInfo,
                         "Seems stream %d codec frame rate differs from container frame rate: %2.2f (%d/%d) -> %2.2f "
                         "(%d/%d)",
                         index, av_q2d(codecRate), codecRate.num, codecRate.den, av_q2d(st->r_frame_rate),
                         st->r_frame_rate.num, st->r_frame_rate.den);
            // A 1920 x 1080 stream that is to be shown turned counts as 1080 x 1920, which matches
            // what the filter graph puts out.
            const bool turned = StreamOrientation(st).Turned();
            videoWidth_ = turned ? videoCodec_->height : videoCodec_->width;
            videoHeight_ = turned ? videoCodec_->width : videoCodec_->height;
            videoStream_ = index;
            // Started after the members above are set, since the thread reads them without a lock.
            videoThread_ = std::thread([this] { videoThread(); });
            break;
        }
        case AVMEDIA_TYPE_SUBTITLE:
            subtitleCodec_ = std::move(ctx);
            subtitleSt_ = st;
            subtitleStream_ = index;
            subtitleThread_ = std::thread([this] { subtitleThread(); });
            break;
        default:
            st->discard = AVDISCARD_ALL;
            TCodecLock lock(CodecMutex());
            ctx.reset();
            return false;
    }
    return true;
}

// Follows one order for each kind of stream: abort the queue, end the consumer, and free the
// decoder after that, as the consumer uses it up to its last step.
void TPlayback::closeStream(int index) {
    AVFormatContext* ic = context_.get();
    if (!ic || index < 0 || index >= static_cast<int>(ic->nb_streams)) return;
    AVStream* st = ic->streams[index];
    if (index == audioStream_) {
        audioq_.Abort();
        if (audioDevice_) sdl::SDL_CloseAudioDevice(audioDevice_); // waits for the callback to return
        audioDevice_ = 0;
        resampler_.reset();
        audioq_.Flush();
        audioDuration_ = -1;
        TCodecLock lock(CodecMutex());
        audioCodec_.reset();
        audioSt_ = nullptr;
        audioStream_ = -1;
    } else if (index == videoStream_) {
        videoq_.Abort();
        { std::lock_guard lock(pictqMutex_); }
        pictqCond_.notify_all();
        if (videoThread_.joinable()) videoThread_.join();
        videoq_.Flush();
        graph_.reset();
        TCodecLock lock(CodecMutex());
        videoCodec_.reset();
        videoSt_ = nullptr;
        videoStream_ = -1;
    } else if (index == subtitleStream_) {
        // Tells the thread to leave and also tells retireSubtitles to empty the ring, which may
        // still hold subtitles that were decoded but not shown.
        subtitleClosed_ = true;
        subtitleq_.Abort();
        { std::lock_guard lock(subpqMutex_); }
        subpqCond_.notify_all();
        if (subtitleThread_.joinable()) subtitleThread_.join();
        subtitleq_.Flush();
        TCodecLock lock(CodecMutex());
        subtitleCodec_.reset();
        subtitleSt_ = nullptr;
        subtitleStream_ = -1;
    }
    st->discard = AVDISCARD_ALL;
}

void TPlayback::closeStreams() {
    if (audioStream_ >= 0) closeStream(audioStream_);
    if (videoStream_ >= 0) closeStream(videoStream_);
    if (subtitleStream_ >= 0) closeStream(subtitleStream_);
}

// Notes the request and leaves the work to the read thread, which alone touches the input. One
// request can be pending; another is refused until it has been served.
bool TPlayback::RequestSeek(int64_t target, int64_t relative, int flags, bool pausedNow) {
    std::lock_guard lock(seekMutex_);
    if (seekPending_) return false;
    // Lets the video and subtitle threads run although the player is paused, until the first
    // picture from the new place is queued.
    pausedAtSeek_ = pausedNow;
    seekTarget_ = target;
    seekRelative_ = relative;
    // Keeps the low four bits, the range of libav's own seek flags.
    seekFlags_ = flags & 0xF;
    // Lowered under the lock that performSeek needs to see the request, so its answer cannot come
    // before the signals are down.
    player_.seekDone_.Reset();
    player_.videoAcknowledged_.Reset();
    seekPending_ = true;
    return true;
}

void TPlayback::performSeek() {
    int64_t target, relative;
    int flags;
    {
        std::lock_guard lock(seekMutex_);
        if (!seekPending_) return;
        target = seekTarget_;
        relative = seekRelative_;
        flags = seekFlags_;
    }
    AVFormatContext* ic = context_.get();
    const int64_t minimum = relative > 0 ? target - relative + 2 : INT64_MIN;
    const int64_t maximum = relative < 0 ? target - relative - 2 : INT64_MAX;
    // Up to three attempts: with a range, without one, and with the backward bit turned round. The
    // last helps when there is no entry point on the asked side of the target, as near either end
    // of a file.
    int ret = ff::avformat_seek_file(ic, -1, minimum, target, maximum, flags);
    if (ret < 0) ret = ff::av_seek_frame(ic, -1, target, flags);
    if (ret < 0) ret = ff::av_seek_frame(ic, -1, target, flags ^ AVSEEK_FLAG_BACKWARD);
    if (ret < 0) {
        FFLogFmt(&player_, llError, "%s: error while seeking", PlainFileName(fileName_).c_str());
        // The old place simply plays on. Waiting callers are released, and a paused video thread
        // gets no leave to decode.
        pausedAtSeek_ = false;
        player_.videoAcknowledged_.Set();
    } else {
        // All set before the flush markers go in: the decoding threads
        // may reach them at once.
        const double time = (flags & AVSEEK_FLAG_BYTE) ? NAN : static_cast<double>(target) / AV_TIME_BASE;
        // The video thread takes this as its limit when the flush marker reaches it, and passes
        // over pictures before it. A byte seek has no time, so NAN switches the limit off.
        seekTime_ = time;
        endPlayedOut_ = false;
        endOfFile_ = false;
        // Until the first new picture is decoded, RefreshStep throws away what is still in the
        // picture ring.
        justSought_ = videoStream_ >= 0;
        positionMayStepBack_ = true;
        if (videoStream_ >= 0 && !std::isnan(time)) {
            // The picture clock shows the new place at once, also while
            // paused, until the first picture from there is shown.
            videoCurrentPts_ = time;
            videoDrift_ = time - now();
        }
        if (audioStream_ >= 0) restartAudio(time);
        if (subtitleStream_ >= 0) {
            // Emptied first and marked after, so that packets read at the new place come behind
            // the marker.
            subtitleq_.Flush();
            subtitleq_.PutFlush();
        }
        if (videoStream_ >= 0) {
            videoq_.Flush();
            videoq_.PutFlush();
        }
    }
    {
        // Lowered before seekDone_ is raised: a caller that wakes and seeks again at once would
        // otherwise be refused.
        std::lock_guard lock(seekMutex_);
        seekPending_ = false;
    }
    // Also after a failed seek, so that a caller waiting for it goes on.
    player_.seekDone_.Set();
}

void TPlayback::restartAudio(double time) {
    // With the callback held, nothing of the old place is left to play:
    // the queue, the decoder and the decoded sound not yet played. The
    // sound's clock shows the new place at once, also while paused, when
    // nothing is decoded to set it.
    if (audioDevice_) sdl::SDL_LockAudioDevice(audioDevice_);
    audioq_.Flush();
    audioq_.PutFlush();
    // The callback is held, so the decoder can be emptied from this thread here.
    if (audioCodec_) ff::avcodec_flush_buffers(audioCodec_.get());
    audioBufSize_ = 0;
    audioBufIndex_ = 0;
    // Sound before this time is decoded but not played; NAN, after a byte seek, plays it from the
    // first block.
    audioSkipUntil_ = time;
    {
        std::lock_guard lock(audioClockMutex_);
        // With nothing buffered AudioClock returns audioClock_ itself, which is exactly the sought
        // time.
        audioBufferedBytes_ = 0;
        if (!std::isnan(time)) audioClock_ = time;
    }
    if (audioDevice_) sdl::SDL_UnlockAudioDevice(audioDevice_);
}

// This thread owns the input from opening to freeing it: reading, seeking, and closing the streams
// all happen here, so the context needs no lock among the three.
void TPlayback::readThread() {
    TInterruptScope scope(&TPlayback::interrupted, this);
    std::string error;
    if (!openInput(error)) {
        // Everything is closed before the failure is reported, so Open sees a finished clean-up
        // when Start returns.
        closeStreams();
        context_.reset();
        reportStartup(false, error);
        return;
    }
    // Ends the time limit for opening; from here on a slow read may take as long as it needs.
    opening_ = false;
    reportStartup(true, {});

    AVFormatContext* ic = context_.get();
    PacketPtr packet = MakePacket();
    const std::string name = PlainFileName(fileName_);
    auto pause = [this](int ms) {
        // Sleeps in steps of 10 ms, so that an abort is noticed soon.
        for (int waited = 0; waited < ms && !abort_; waited += 10) sleepMs(10);
    };
    while (!abort_) {
        const bool paused = paused_;
        // The input is told of a change once. A network source can then stop sending, while an
        // input that cannot pause answers ENOSYS, which Resume looks at.
        if (paused != lastPaused_) {
            lastPaused_ = paused;
            if (paused)
                readPauseReturn_ = ff::av_read_pause(ic);
            else
                ff::av_read_play(ic);
        }
        // Comes before the check for full queues, because in a paused player the queues stay full
        // and a seek would never be reached.
        performSeek();

        // Reading rests when the sum passes 15 MiB, or when each open stream has enough: more than
        // 327,680 bytes of sound and more than 5 packets of pictures and of subtitles. A stream
        // that is not open counts as having enough.
        const int64_t total = audioq_.Size() + videoq_.Size() + subtitleq_.Size();
        if (total > MaxQueueSize || ((audioStream_ < 0 || audioq_.Size() > MinAudioQueueSize) &&
                                     (videoStream_ < 0 || videoq_.Count() > MinFrames) &&
                                     (subtitleStream_ < 0 || subtitleq_.Count() > MinFrames))) {
            sleepMs(10);
            continue;
        }
        if (endOfFile_) {
            // Sent again on each pass. The first empty packet starts the draining; the later ones
            // keep the video thread awake, so that it goes on reporting the position up to the
            // end.
            if (videoStream_ >= 0) videoq_.PutEmpty(videoStream_);
            sleepMs(10);
            if (audioq_.Count() == 0 && videoq_.Count() == 0 && subtitleq_.Count() == 0 &&
                (videoStream_ < 0 || videoDrained_))
                endPlayedOut_ = true;
            continue;
        }
        // Lets Stop tell a read that hangs from a thread that is merely busy.
        readBlocked_ = true;
        int ret = ff::av_read_frame(ic, packet.get());
        readBlocked_ = false;
        if (ret < 0) {
            if (abort_) break;
            AVIOContext* pb = ic->pb;
            // No data at the moment, which is not an error: the marks are cleared and the read is
            // tried again after 100 ms.
            if (ret == AVERROR(EAGAIN)) {
                if (pb) pb->eof_reached = 0, pb->error = 0;
            } else if (ret == AVERROR_EOF || (pb && ff::avio_feof(pb))) {
                endOfFile_ = true;
                if (!endLogged_ && !stillImage_) FFLogFmt(&player_, llInfo, "reach end of file: %s", name.c_str());
                endLogged_ = true;
            } else if (pb && pb->error == AVERROR(EAGAIN)) {
                pb->eof_reached = 0;
                pb->error = 0;
            } else if (!errorLogged_) {
                FFLogFmt(&player_, llError, "error #%d while reading file: %s", ret, name.c_str());
                errorLogged_ = true;
            }
            // An error that stays on the input ends the reading; other failures are tried again
            // after a short rest.
            if (pb && pb->error) break;
            pause(endOfFile_ ? 10 : 100);
            continue;
        }
        // The queues take references of their own, so the packet is released here in either case,
        // also when it belongs to none of the three streams.
        if (packet->stream_index == audioStream_)
            audioq_.Put(packet.get());
        else if (packet->stream_index == videoStream_)
            videoq_.Put(packet.get());
        else if (packet->stream_index == subtitleStream_)
            subtitleq_.Put(packet.get());
        ff::av_packet_unref(packet.get());
    }

    // The streams go first because their threads use the input, then the player's decoder lets go
    // of the context, and the context is freed last.
    closeStreams();
    {
        std::lock_guard lock(player_.decoderMutex_);
        if (player_.decoder_.Context() == ic) player_.decoder_.AttachContext(nullptr);
    }
    context_.reset();
}

// ---- Video thread ----

bool TPlayback::configureFilters(const AVFrame* frame) {
    // The graph is kept as long as size, pixel format and pixel shape stay the same; a stream that
    // changes one of them halfway gets a new graph.
    if (graph_ && graphWidth_ == frame->width && graphHeight_ == frame->height && graphFormat_ == frame->format &&
        av_cmp_q(graphSar_, frame->sample_aspect_ratio) == 0)
        return true;
    graph_.reset();
    filterSrc_ = filterSink_ = nullptr;
    FilterGraphPtr graph(ff::avfilter_graph_alloc());
    if (!graph) return false;
    graph->scale_sws_opts = ff::av_strdup(FormatText("flags=%d", SWS_BICUBIC).c_str());
    const AVRational tb = videoSt_->time_base;
    // 0/1 is libav's way to say that the pixel shape is unknown.
    const AVRational sar = frame->sample_aspect_ratio.num > 0 ? frame->sample_aspect_ratio : AVRational{0, 1};
    const std::string args = FormatText("video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", frame->width,
                                        frame->height, frame->format, tb.num, tb.den, sar.num, std::max(sar.den, 1));
    AVFilterContext* src = nullptr;
    if (ff::avfilter_graph_create_filter(&src, ff::avfilter_get_by_name("buffer"), "ffplay_input", args.c_str(),
                                         nullptr, graph.get()) < 0)
        return false;
    AVFilterContext* sink =
        ff::avfilter_graph_alloc_filter(graph.get(), ff::avfilter_get_by_name("buffersink"), "ffsink");
    if (!sink) return false;
    // One format for all later steps: blendSubtitle counts on planar 4:2:0, with the two colour
    // planes at half width and half height.
    const AVPixelFormat formats[] = {AV_PIX_FMT_YUV420P};
    if (ff::av_opt_set_bin(sink, "pix_fmts", reinterpret_cast<const uint8_t*>(formats), sizeof formats,
                           AV_OPT_SEARCH_CHILDREN) < 0 ||
        ff::avfilter_init_str(sink, nullptr) < 0)
        return false;
    // Pictures are shown upright, as the stream's display matrix asks.
    const std::string chain = OrientationFilters(StreamOrientation(videoSt_));
    if (chain.empty()) {
        if (ff::avfilter_link(src, 0, sink, 0) < 0) return false;
    } else {
        FilterInOutPtr outputs(ff::avfilter_inout_alloc());
        FilterInOutPtr inputs(ff::avfilter_inout_alloc());
        if (!outputs || !inputs) return false;
        // The names are seen from the parsed chain: its open input "in" is fed by the source
        // filter, and its open end "out" leads to the sink.
        outputs->name = ff::av_strdup("in");
        outputs->filter_ctx = src;
        inputs->name = ff::av_strdup("out");
        inputs->filter_ctx = sink;
        // The parser takes the lists and hands back what it left unused.
        AVFilterInOut* in = inputs.release();
        AVFilterInOut* out = outputs.release();
        int ret = ff::avfilter_graph_parse_ptr(graph.get(), chain.c_str(), &in, &out, nullptr);
        inputs.reset(in);
        outputs.reset(out);
        if (ret < 0) return false;
    }
    if (ff::avfilter_graph_config(graph.get(), nullptr) < 0) return false;
    // Stored after the last step that can fail. A graph left half built is freed on return, graph_
    // stays null, and the next picture tries again.
    graph_ = std::move(graph);
    filterSrc_ = src;
    filterSink_ = sink;
    graphWidth_ = frame->width;
    graphHeight_ = frame->height;
    graphFormat_ = frame->format;
    graphSar_ = frame->sample_aspect_ratio;
    return true;
}

// Returns 1 with a picture, or -1 on abort. It first takes what the decoder has ready and feeds it
// another packet when nothing comes out; skipped pictures are swallowed here, so the caller does
// not see them.
int TPlayback::decodeVideo(AVFrame* frame) {
    AVCodecContext* ctx = videoCodec_.get();
    const double tb = av_q2d(videoSt_->time_base);
    for (;;) {
        int ret = ff::avcodec_receive_frame(ctx, frame);
        if (ret >= 0) {
            const int64_t best = frame->best_effort_timestamp;
            double pts = best == AV_NOPTS_VALUE ? decodeClock_ : static_cast<double>(best) * tb;
            // Predicts the next picture's time, for one that carries none. At 0.04 s a picture,
            // repeat_pict 1 stretches the step to 0.06 s.
            decodeClock_ = pts + frameDelay_ * (1.0 + frame->repeat_pict * 0.5);
            frame->pts = best != AV_NOPTS_VALUE ? best : (tb > 0 ? std::llround(pts / tb) : 0);
            if (best == AV_NOPTS_VALUE) skipUntil_ = NAN; // no time of its own to compare
            if (beforeSeekTarget(frame, pts)) continue;
            noteFirstAfterFlush();
            // Pictures that come out behind the sound thin the decoding: the
            // skip factor grows, and well behind, pictures nothing refers to
            // are not decoded at all, until the pictures catch up (when the
            // queue is full the factor shrinks again).
            if (audioStream_ >= 0 && !paused_ && videoStarted_ && !firstAfterFlush_) {
                const double late = AudioClock() - pts;
                // Growing by 5 percent a picture, the factor takes about 15 late pictures to go
                // from 1 to 2.
                if (late > LateThreshold) skipFactor_ = std::min(MaxSkipFactor, skipFactor_ * 1.05);
                ctx->skip_frame = late > FarBehind ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
            }
            // Lets one picture in skipFactor_ through. At 1.5 the counter goes 1 (dropped), 2
            // (shown, 0.5 left), 1.5 (shown, 0 left), so two of three are shown. The first picture
            // after a seek passes whatever the count.
            skipCounter_ += 1;
            const double skip = skipFactor_;
            if (skipCounter_ >= skip || firstAfterFlush_) {
                skipCounter_ -= std::max(1.0, skip);
                if (skipCounter_ < 0) skipCounter_ = 0;
                return 1;
            }
            ff::av_frame_unref(frame);
            continue;
        }
        if (ret == AVERROR_EOF && !std::isnan(skipUntil_) && passedOver_ && passedOver_->buf[0]) {
            // The stream ended before the sought time: its last picture is the one to show.
            skipUntil_ = NAN;
            ff::av_frame_move_ref(frame, passedOver_.get());
            noteFirstAfterFlush();
            return 1;
        }
        if (ret == AVERROR_EOF && !videoDrained_) {
            videoDrained_ = true;
            // A file with fewer than two pictures cannot count pausedStart_ down, so the pause is
            // reported here instead. The exchange makes sure it is reported once.
            std::lock_guard lock(stateMutex_);
            if (pausedStart_.exchange(0) > 0) player_.queueState(psPause);
        }
        TPacketQueue::TEntry entry;
        // Waits for a packet; the one negative answer is an abort.
        if (videoq_.Get(entry, true) < 0) return -1;
        if (entry.Flush) {
            ff::avcodec_flush_buffers(ctx);
            ctx->skip_frame = AVDISCARD_DEFAULT;
            videoDrained_ = false;
            drainSent_ = false;
            {
                std::unique_lock lock(pictqMutex_);
                // The old pictures must have left the ring before the timing is reset. RefreshStep
                // drops them while justSought_ is set, which holds until a picture from after the
                // marker turns up.
                pictqCond_.wait(lock, [this] { return pictqSize_ == 0 || abort_; });
            }
            if (abort_) return -1;
            // NAN makes queuePicture start the frame timer anew with the next picture.
            frameLastPts_ = NAN;
            frameLastDelay_ = 0;
            frameTimer_ = now();
            skipFactor_ = 1.0;
            skipCounter_ = 0;
            skipUntil_ = seekTime_;
            // A picture kept from an earlier seek must not be shown as the last one of this place.
            if (passedOver_) ff::av_frame_unref(passedOver_.get());
            flushArrived_ = true;
            continue;
        }
        AVPacket* packet = entry.Packet.get();
        if (!packet->data) {
            // End of file: the decoder hands out the pictures it still holds.
            if (!drainSent_ && !videoDrained_) {
                // A null packet puts the decoder into draining. drainSent_ keeps that to one time,
                // although empty packets keep coming.
                ff::avcodec_send_packet(ctx, nullptr);
                drainSent_ = true;
            }
            if (!endReported_) reportPosition();
            continue;
        }
        if (drainSent_) continue; // nothing more is taken until a seek flushes the decoder
        ret = ff::avcodec_send_packet(ctx, packet);
        if (ret < 0 && ret != AVERROR(EAGAIN)) FFLog(&player_, llDebug, ErrorText("video decoding", ret));
    }
}

// Acts once after a flush marker. Clearing justSought_ lets RefreshStep show pictures again, and
// firstAfterFlush_ takes this one past the skip counter.
void TPlayback::noteFirstAfterFlush() {
    if (!flushArrived_) return;
    flushArrived_ = false;
    justSought_ = false;
    firstAfterFlush_ = true;
}

bool TPlayback::beforeSeekTarget(AVFrame* frame, double pts) {
    if (std::isnan(skipUntil_)) return false;
    // The picture on show at the sought time is the first whose time is
    // nearer to it than half a picture's time.
    if (pts + frameDelay_ / 2 < skipUntil_) {
        // At 25 pictures a second and a target of 10.0 s, the picture at 9.96 gives 9.98 and is
        // passed over, while the one at 10.00 is kept. The newest one passed over is saved for the
        // case that the stream ends before the target.
        if (!passedOver_) passedOver_ = MakeFrame();
        ff::av_frame_unref(passedOver_.get());
        ff::av_frame_move_ref(passedOver_.get(), frame);
        return true;
    }
    skipUntil_ = NAN;
    if (passedOver_) ff::av_frame_unref(passedOver_.get());
    return false;
}

void TPlayback::reportPausedStartPicture() {
    std::lock_guard lock(stateMutex_);
    // Starts at 2 and reports the pause with the second queued picture. The lock keeps a Resume
    // from slipping in between the count and the report.
    if (pausedStart_ > 0 && --pausedStart_ == 0) player_.queueState(psPause);
}

void TPlayback::videoThread() {
    FramePtr frame = MakeFrame();
    FramePtr filtered = MakeFrame();
    const AVRational streamTb = videoSt_->time_base;
    bool graphFailed = false;
    // While paused, this loop goes on just for a seek's first picture or for the pictures of a
    // paused start; otherwise it sleeps in steps of 10 ms.
    while (!abort_) {
        while (paused_ && !pausedAtSeek_ && pausedStart_ == 0 && !abort_) sleepMs(10);
        if (abort_) break;
        const int ret = decodeVideo(frame.get());
        if (ret < 0) break;
        if (ret == 0) continue;
        const bool first = firstAfterFlush_;
        firstAfterFlush_ = false;
        // Pictures that come out of draining belong to an end that may already have been reported.
        // Others show that playing goes on, and clear endReported_ so the next end is reported
        // too.
        const bool fromDrain = drainSent_;
        // Read now, because the filter graph takes over the contents of the frame below.
        const int64_t pos = frame->pkt_pos;
        if (!configureFilters(frame.get())) {
            if (!graphFailed) FFLog(&player_, llError, "Could not set up the video filters");
            graphFailed = true;
            ff::av_frame_unref(frame.get());
            continue;
        }
        graphFailed = false;
        if (ff::av_buffersrc_add_frame_flags(filterSrc_, frame.get(), 0) < 0) {
            ff::av_frame_unref(frame.get());
            continue;
        }
        // One picture in can give none or several out, so the sink is asked until it has no more.
        while (!abort_ && ff::av_buffersink_get_frame(filterSink_, filtered.get()) >= 0) {
            const AVRational sinkTb = ff::av_buffersink_get_time_base(filterSink_);
            int64_t pts = filtered->pts;
            // The graph may count time in other units than the stream, and the seconds below are
            // worked out in the stream's.
            if (pts != AV_NOPTS_VALUE && av_cmp_q(sinkTb, streamTb) != 0) {
                const int64_t rescaled = ff::av_rescale_q(pts, sinkTb, streamTb);
                FFLogFmt(&player_, llDebug, "video_thread(): tb:%d/%d pts:%" PRId64 " -> tb:%d/%d pts:%" PRId64 "\n",
                         sinkTb.num, sinkTb.den, pts, streamTb.num, streamTb.den, rescaled);
                pts = rescaled;
            }
            const double time = pts == AV_NOPTS_VALUE ? 0.0 : static_cast<double>(pts) * av_q2d(streamTb);
            if (!queuePicture(filtered.get(), time, pos)) break;
            // Raised once the picture is in the ring; this is what a waiting Seek and a Pause look
            // for.
            player_.videoAcknowledged_.Set();
            if (!fromDrain) endReported_ = false;
            // The picture the seek was waiting for is in, so a paused player rests again.
            if (first) pausedAtSeek_ = false;
            reportPausedStartPicture();
        }
        ff::av_frame_unref(filtered.get());
    }
}

// Waits for a free slot, fills it and works out when it is to be shown. Returns false on abort
// alone; the frame's contents have moved into the slot on success.
bool TPlayback::queuePicture(AVFrame* frame, double pts, int64_t pos) {
    std::unique_lock lock(pictqMutex_);
    // A full ring with no refresh outstanding means that decoding is ahead, so fewer pictures need
    // skipping. The floor of 0.95 lets all of them through.
    if (pictqSize_ >= 2 && !refreshPending_) skipFactor_ = std::max(0.95, skipFactor_ * 0.95);
    pictqCond_.wait(lock, [this] { return pictqSize_ < 2 || abort_; });
    if (abort_) return false;
    TVideoPicture& vp = pictq_[pictqWindex_];
    // A slot of the wrong size is handed to the play thread: HandleAllocate stores the size and
    // raises Allocated. The wait gives up the lock meanwhile, without which that thread could not
    // answer.
    if (!vp.Allocated || vp.Width != frame->width || vp.Height != frame->height) {
        vp.Allocated = false;
        allocWidth_ = frame->width;
        allocHeight_ = frame->height;
        lock.unlock();
        player_.pushEvent({TCustomPlayer::evAllocate, 0, 0});
        lock.lock();
        pictqCond_.wait(lock, [&] { return vp.Allocated || abort_; });
        if (abort_) return false;
    }
    lock.unlock();

    // The slot at the write index is not read until it is counted below.
    ff::av_frame_unref(vp.Overlay.get());
    ff::av_frame_move_ref(vp.Overlay.get(), frame);
    // Called without the ring's lock, so a slow handler does not keep the display from the other
    // slot.
    if (player_.VideoHook && player_.OnVideoHook && !player_.destroying_) player_.videoHook(vp.Overlay.get(), pts);

    // The picture's target time on the frame timer, kept in step with the
    // sound. The timer starts with the first picture (of the file or after
    // a seek); started while paused, it stands still from then on. Timed
    // under the queue's lock, which a resume holds while it moves the timer.
    lock.lock();
    if (std::isnan(frameLastPts_)) {
        frameTimer_ = now();
        if (paused_) stoppedAt_ = frameTimer_.load();
    }
    // The step from the previous picture. After a jump in time, backwards or of 10 s and more, the
    // last good step is used again.
    double delay = pts - frameLastPts_;
    if (std::isnan(frameLastPts_) || delay <= 0 || delay >= 10.0)
        delay = frameLastDelay_;
    else
        frameLastDelay_ = delay;
    frameLastPts_ = pts;
    if (audioStream_ >= 0) {
        // The sound leads. At a delay of 0.04 s the threshold is 0.04: pictures 0.05 s behind get
        // a delay of 0 and are due at once, pictures 0.05 s ahead get 0.08, and smaller
        // differences are left alone.
        const double diff = VideoClock() - AudioClock();
        if (std::fabs(diff) < NoSyncThreshold) {
            const double threshold = std::max(SyncThreshold, delay);
            if (diff <= -threshold)
                delay = 0;
            else if (diff >= threshold)
                delay = 2 * delay;
        }
    }
    // The frame timer never lags far behind the wall clock: after pictures
    // came late (a slow start, a busy machine) the ones that follow would
    // otherwise all be due at once and run ahead of the sound.
    double target = frameTimer_ + delay;
    const double wallClock = now();
    if (target < wallClock - MaxFrameTimerLag) target = wallClock;
    frameTimer_ = target;
    vp.Pts = pts;
    vp.Target = target;
    vp.Pos = pos;
    pictqWindex_ = (pictqWindex_ + 1) % 2;
    // The slot becomes visible to RefreshStep through this count, so its fields are filled in
    // before.
    ++pictqSize_;
    return true;
}

void TPlayback::HandleAllocate() {
    // Opens the display area for the picture size, then lets the video
    // thread fill the slot.
    surfaceSize(surfaceWidth_, surfaceHeight_);
    {
        std::lock_guard lock(pictqMutex_);
        // The write index cannot move meanwhile: the video thread alone advances it, and it is
        // waiting for this answer.
        TVideoPicture& vp = pictq_[pictqWindex_];
        vp.Width = allocWidth_;
        vp.Height = allocHeight_;
        vp.Allocated = true;
    }
    pictqCond_.notify_all();
}

// ---- Subtitles ----

void TPlayback::subtitleThread() {
    AVCodecContext* ctx = subtitleCodec_.get();
    const double tb = av_q2d(subtitleSt_->time_base);
    for (;;) {
        while (paused_ && !pausedAtSeek_ && !abort_ && !subtitleClosed_) sleepMs(10);
        TPacketQueue::TEntry entry;
        if (subtitleq_.Get(entry, true) < 0) break;
        if (entry.Flush) {
            ff::avcodec_flush_buffers(ctx);
            continue;
        }
        {
            std::unique_lock lock(subpqMutex_);
            // Waits for a free slot before decoding. Closing the stream ends the wait too, as the
            // display may have stopped taking subtitles out.
            subpqCond_.wait(
                lock, [this] { return subpqSize_ < static_cast<int>(subpq_.size()) || abort_ || subtitleClosed_; });
            if (abort_ || subtitleClosed_) break;
        }
        AVPacket* packet = entry.Packet.get();
        if (!packet->data) continue;
        // The slot at the write index lies outside the counted ones, so it can be filled without
        // the lock.
        TSubPicture& sp = subpq_[subpqWindex_];
        int got = 0;
        sp.Sub.Reset();
        if (ff::avcodec_decode_subtitle2(ctx, sp.Sub.Get(), &got, packet) < 0 || !got) continue;
        // Format 0 is the bitmap kind; text subtitles are dropped here.
        if (sp.Sub->format != 0) {
            sp.Sub.Reset();
            continue;
        }
        sp.Pts = packet->pts != AV_NOPTS_VALUE ? static_cast<double>(packet->pts) * tb : 0.0;
        for (unsigned r = 0; r < sp.Sub->num_rects; ++r) {
            AVSubtitleRect* rect = sp.Sub->rects[r];
            auto* palette = reinterpret_cast<uint32_t*>(rect->data[1]);
            if (!palette) continue;
            // The colours are converted once here instead of for each pixel at blending. Opaque
            // white, 0xFFFFFFFF, becomes 0xFFEB8080.
            for (int i = 0; i < rect->nb_colors; ++i) {
                const uint32_t argb = palette[i];
                uint8_t y, cb, cr;
                SubtitleRGBToYCbCr((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, y, cb, cr);
                // Stored as A, Y, Cb, Cr in the entry's place.
                palette[i] = (argb & 0xFF000000u) | (uint32_t(y) << 16) | (uint32_t(cb) << 8) | cr;
            }
        }
        {
            std::lock_guard lock(subpqMutex_);
            subpqWindex_ = (subpqWindex_ + 1) % static_cast<int>(subpq_.size());
            ++subpqSize_;
        }
    }
}

void TPlayback::retireSubtitles() {
    if (subtitleStream_ < 0 && !subtitleClosed_) return;
    std::lock_guard lock(subpqMutex_);
    // The stream is closed and its thread gone or leaving, so everything still waiting is thrown
    // away.
    if (subtitleClosed_) {
        while (subpqSize_ > 0) {
            subpq_[subpqRindex_].Sub.Reset();
            subpqRindex_ = (subpqRindex_ + 1) % static_cast<int>(subpq_.size());
            --subpqSize_;
        }
        subpqCond_.notify_all();
        return;
    }
    const double current = videoCurrentPts_;
    while (subpqSize_ > 0) {
        TSubPicture& sp = subpq_[subpqRindex_];
        // Display times are milliseconds from the subtitle's own time: one at 10.0 s with an end
        // of 3000 goes once the picture clock passes 13.0. It goes earlier if the next one has
        // already begun.
        bool retire = current > sp.Pts + sp.Sub->end_display_time / 1000.0;
        if (!retire && subpqSize_ > 1) {
            const TSubPicture& next = subpq_[(subpqRindex_ + 1) % subpq_.size()];
            retire = current > next.Pts + next.Sub->start_display_time / 1000.0;
        }
        if (!retire) break;
        sp.Sub.Reset();
        subpqRindex_ = (subpqRindex_ + 1) % static_cast<int>(subpq_.size());
        --subpqSize_;
        // A place is free again, which the subtitle thread may be waiting for.
        subpqCond_.notify_all();
    }
}

// Expects a writable planar 4:2:0 picture and palettes already turned into A, Y, Cb, Cr by the
// subtitle thread. Brightness is blended pixel by pixel, colour once for each block of 2 x 2
// pixels.
void TPlayback::blendSubtitle(AVFrame* picture, const AVSubtitle& sub) {
    const int pw = picture->width, ph = picture->height;
    for (unsigned r = 0; r < sub.num_rects; ++r) {
        const AVSubtitleRect* rect = sub.rects[r];
        if (rect->type != SUBTITLE_BITMAP || !rect->data[0] || !rect->data[1]) continue;
        // A rectangle that sticks out is moved inside, not cut: 100 wide at x = 600 in a picture
        // 640 wide lands at 540. Only one larger than the picture loses its rest.
        const int w = std::clamp(rect->w, 0, pw);
        const int h = std::clamp(rect->h, 0, ph);
        const int x0 = std::clamp(rect->x, 0, pw - w);
        const int y0 = std::clamp(rect->y, 0, ph - h);
        if (w == 0 || h == 0) continue;
        const auto* palette = reinterpret_cast<const uint32_t*>(rect->data[1]);
        auto entry = [&](int x, int y) -> uint32_t { // rectangle coordinates
            return palette[rect->data[0][y * rect->linesize[0] + x]];
        };
        auto blend = [](int a, int oldValue, int newValue, int s) {
            // newValue may be a sum of 1, 2 or 4 pixels; s is the matching shift that brings the
            // old value to the same scale. With s = 0, alpha 128, old 100 and new 200 the result
            // is 38300 / 255 = 150.
            return ((oldValue << s) * (255 - a) + newValue * a) / (255 << s);
        };
        for (int y = 0; y < h; ++y) {
            uint8_t* row = picture->data[0] + (y0 + y) * picture->linesize[0] + x0;
            for (int x = 0; x < w; ++x) {
                const uint32_t c = entry(x, y);
                row[x] = static_cast<uint8_t>(blend(c >> 24, row[x], (c >> 16) & 0xFF, 0));
            }
        }
        // Takes in blocks that are covered in part: rows 3 and 4 touch the colour rows 1 and 2.
        for (int cy = y0 / 2; cy <= (y0 + h - 1) / 2; ++cy) {
            for (int cx = x0 / 2; cx <= (x0 + w - 1) / 2; ++cx) {
                int alpha = 0, sumCb = 0, sumCr = 0, covered = 0;
                for (int dy = 0; dy < 2; ++dy) {
                    const int py = cy * 2 + dy;
                    if (py < y0 || py >= y0 + h) continue;
                    for (int dx = 0; dx < 2; ++dx) {
                        const int px = cx * 2 + dx;
                        if (px < x0 || px >= x0 + w) continue;
                        const uint32_t c = entry(px - x0, py - y0);
                        alpha += c >> 24;
                        sumCb += (c >> 8) & 0xFF;
                        sumCr += c & 0xFF;
                        ++covered;
                    }
                }
                if (covered == 0) continue;
                // A rectangle cuts a block by whole rows or columns, so 1, 2 or 4 pixels are
                // covered, not 3. The alpha sum is divided by 4 in each case: two opaque pixels
                // give 510 >> 2 = 127, about half strength at the edge.
                const int s = covered == 4 ? 2 : covered >= 2 ? 1 : 0;
                const int a = alpha >> 2;
                uint8_t* cb = picture->data[1] + cy * picture->linesize[1] + cx;
                uint8_t* cr = picture->data[2] + cy * picture->linesize[2] + cx;
                *cb = static_cast<uint8_t>(blend(a, *cb, sumCb, s));
                *cr = static_cast<uint8_t>(blend(a, *cr, sumCr, s));
            }
        }
    }
}

// ---- Audio ----

void TPlayback::audioCallbackEntry(void* self, Uint8* stream, int length) {
    static_cast<TPlayback*>(self)->audioCallback(stream, length);
}

// Fills audioBuf_ with one block and returns its size in bytes, or -1 when there is nothing to
// play now. It runs inside SDL's callback and therefore does not wait for packets; the callback
// plays silence instead.
int TPlayback::decodeAudio() {
    AVCodecContext* ctx = audioCodec_.get();
    AVFrame* frame = audioFrame_.get();
    // At the start the sound waits (in silence) for the first picture, so
    // that both begin together however long the first picture takes; a
    // video stream that shows nothing holds it back for 2 s at most.
    if (videoStream_ >= 0 && !videoStarted_ && !videoDrained_) {
        const int64_t t = ff::av_gettime_relative();
        if (audioHoldStart_ == 0) audioHoldStart_ = t;
        if (t - audioHoldStart_ < MaxAudioHold) return -1;
    }
    for (;;) {
        // Checked on each round, so a pause takes hold between two blocks.
        if (paused_ || abort_) return -1;
        int ret = ff::avcodec_receive_frame(ctx, frame);
        if (ret >= 0) {
            // After a seek the sound starts at the sought time: blocks
            // before it are dropped, the one across it is cut there.
            int cut = 0;
            const bool firstAfterSeek = !std::isnan(audioSkipUntil_);
            if (firstAfterSeek && !soundFromSeekTarget(frame, cut)) {
                ff::av_frame_unref(frame);
                continue;
            }
            AVChannelLayout outLayout{};
            ff::av_channel_layout_default(&outLayout, audioChannels_);
            // The converter is built for one input format, rate and channel layout, and made anew
            // when the decoder changes any of them.
            if (!resampler_ || swrFormat_ != frame->format || swrRate_ != frame->sample_rate ||
                ff::av_channel_layout_compare(&swrLayout_, &frame->ch_layout) != 0) {
                resampler_.reset();
                SwrContext* swr = nullptr;
                const int made =
                    ff::swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, audioRate_, &frame->ch_layout,
                                            static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
                SwrContextPtr resampler(swr);
                if (made < 0 || ff::swr_init(swr) < 0) {
                    const char* from = ff::av_get_sample_fmt_name(static_cast<AVSampleFormat>(frame->format));
                    FFLogFmt(&player_, llError, "Cannot convert %s sample format to %s sample format",
                             from ? from : "?", "s16");
                    ff::av_frame_unref(frame);
                    ff::av_channel_layout_uninit(&outLayout);
                    return -1;
                }
                resampler_ = std::move(resampler);
                swrFormat_ = frame->format;
                swrRate_ = frame->sample_rate;
                // A channel layout may own memory, so the old copy is released before the new one
                // is stored.
                ff::av_channel_layout_uninit(&swrLayout_);
                ff::av_channel_layout_copy(&swrLayout_, &frame->ch_layout);
            }
            ff::av_channel_layout_uninit(&outLayout);
            const int bytesPerFrame = 2 * audioChannels_;
            const int capacity = AudioBufferSize / bytesPerFrame;
            uint8_t* out = audioBuf_.data();
            const int samples = ff::swr_convert(resampler_.get(), &out, capacity,
                                                const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
            ff::av_frame_unref(frame);
            if (samples < 0) {
                FFLog(&player_, llError, "av_audio_convert() failed");
                return -1;
            }
            // With 1024 samples and a cut of 300, the last 724 are kept and moved to the front. A
            // cut of the whole block leaves nothing, and the loop takes the next one.
            const int kept = samples - std::min(samples, cut);
            if (kept == 0) continue;
            if (kept < samples)
                std::memmove(audioBuf_.data(), audioBuf_.data() + (samples - kept) * bytesPerFrame,
                             static_cast<size_t>(kept) * bytesPerFrame);
            const int size = kept * bytesPerFrame;
            {
                // audioClock_ is the time at the end of the decoded block. It moves on by the
                // block's length, 4096 bytes of 48 kHz stereo being about 0.021 s; the first block
                // after a seek sets it from its own time instead.
                std::lock_guard lock(audioClockMutex_);
                if (firstAfterSeek && !std::isnan(blockEnd_))
                    audioClock_ = blockEnd_;
                else
                    audioClock_ += static_cast<double>(size) / (audioRate_ * bytesPerFrame);
            }
            return size;
        }
        if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) {
            FFLog(&player_, llInfo, "avcodec_decode_audio2() failed");
        }
        TPacketQueue::TEntry entry;
        // An empty queue and an aborted one both end here with -1; the callback tells them apart
        // by abort_.
        if (audioq_.Get(entry, false) <= 0) return -1;
        if (entry.Flush) {
            ff::avcodec_flush_buffers(ctx);
            continue;
        }
        AVPacket* packet = entry.Packet.get();
        if (!packet->data) continue;
        // The packet's time corrects the running clock. While sound before a seek target is being
        // dropped this is left out, or the clock would step back from the sought place.
        if (packet->pts != AV_NOPTS_VALUE && std::isnan(audioSkipUntil_)) {
            std::lock_guard lock(audioClockMutex_);
            audioClock_ = av_q2d(audioSt_->time_base) * static_cast<double>(packet->pts);
        }
        ret = ff::avcodec_send_packet(ctx, packet);
        if (ret < 0 && ret != AVERROR(EAGAIN)) FFLog(&player_, llInfo, "avcodec_decode_audio2() failed");
    }
}

// Returns false for a block that ends before the sought time. For one that lies across it, cut
// gets the samples to drop: target 10.0 and a start of 9.99 give 0.01 * 48000 = 480. The count is
// in output samples, because it is applied after the conversion.
bool TPlayback::soundFromSeekTarget(const AVFrame* frame, int& cut) {
    cut = 0;
    blockEnd_ = NAN;
    const int64_t best = frame->best_effort_timestamp;
    if (best == AV_NOPTS_VALUE || frame->sample_rate <= 0) {
        audioSkipUntil_ = NAN; // no time to tell: played from here
        return true;
    }
    const double start = static_cast<double>(best) * av_q2d(audioSt_->time_base);
    const double end = start + static_cast<double>(frame->nb_samples) / frame->sample_rate;
    if (end <= audioSkipUntil_) return false;
    if (start < audioSkipUntil_) cut = static_cast<int>(std::lround((audioSkipUntil_ - start) * audioRate_));
    blockEnd_ = end;
    audioSkipUntil_ = NAN;
    return true;
}

void TPlayback::audioCallback(Uint8* stream, int length) {
    // Kept for the visualisation, which works out from it how much has been played since.
    audioCallbackTime_ = ff::av_gettime_relative();
    const int bytesPerFrame = 2 * audioChannels_;
    // SDL wants the buffer filled completely, so blocks are taken until length is used up; what is
    // left of a block stays for the next call.
    while (length > 0) {
        if (audioBufIndex_ >= audioBufSize_) {
            const int size = decodeAudio();
            if (size < 0) {
                if (abort_) {
                    // Closing: nothing more to play.
                    std::memset(stream, 0, static_cast<size_t>(length));
                    return;
                }
                // Nothing to play: a short block of silence stands in, after which the decoder is
                // asked again.
                audioBufSize_ = std::min(SilenceBytes, static_cast<int>(audioBuf_.size()));
                std::memset(audioBuf_.data(), 0, static_cast<size_t>(audioBufSize_));
            } else {
                audioBufSize_ = size;
                if (visualisation_ && !vizSamples_.empty()) {
                    std::lock_guard lock(vizMutex_);
                    const auto* samples = reinterpret_cast<const int16_t*>(audioBuf_.data());
                    const int count = size / 2;
                    for (int i = 0; i < count; ++i) {
                        vizSamples_[vizIndex_] = samples[i];
                        vizIndex_ = (vizIndex_ + 1) % VizSampleCount;
                    }
                }
            }
            audioBufIndex_ = 0;
        }
        const int chunk = std::min(audioBufSize_ - audioBufIndex_, length);
        const uint8_t* source = audioBuf_.data() + audioBufIndex_;
        const int volume = player_.audioVolume_;
        if (player_.mute_ || volume <= 0)
            std::memset(stream, 0, static_cast<size_t>(chunk));
        else if (volume >= SDL_MIX_MAXVOLUME)
            std::memcpy(stream, source, static_cast<size_t>(chunk));
        else {
            // SDL adds the scaled sound to what is already in the buffer, so the buffer has to be
            // silent first.
            std::memset(stream, 0, static_cast<size_t>(chunk));
            sdl::SDL_MixAudioFormat(stream, source, AUDIO_S16SYS, static_cast<Uint32>(chunk), volume);
        }
        length -= chunk;
        stream += chunk;
        audioBufIndex_ += chunk;
        // Updated after each piece, because AudioClock takes the part not yet handed to SDL off
        // the block's end time.
        std::lock_guard lock(audioClockMutex_);
        audioBufferedBytes_ = audioBufSize_ - audioBufIndex_;
    }
    (void)bytesPerFrame;
}

// With the block ending at 5.0 s and 19,200 bytes left at 192,000 a second, the sound stands at
// 4.9 s.
double TPlayback::AudioClock() const {
    std::lock_guard lock(audioClockMutex_);
    const double bytesPerSecond = static_cast<double>(audioRate_) * 2 * audioChannels_;
    return audioClock_ - (bytesPerSecond > 0 ? audioBufferedBytes_ / bytesPerSecond : 0.0);
}

// The drift is the picture's time less the moment it was shown: 5.0 shown at 100.0 gives -95, and
// at 100.02 the clock reads 5.02. A drift of 0 means that no picture has set it yet, so the file's
// start time is returned.
double TPlayback::VideoClock() const {
    if (paused_) return videoCurrentPts_;
    const double drift = videoDrift_;
    if (drift != 0) return drift + now();
    return startTime_ > 0 ? static_cast<double>(startTime_) / 1000000.0 : 0.0;
}

void TPlayback::Pause() {
    std::lock_guard lock(stateMutex_);
    // Noted before paused_ is raised; Resume needs it to tell how long the player stood.
    stoppedAt_ = now();
    paused_ = true;
    player_.queueState(psPause);
}

void TPlayback::Resume() {
    std::lock_guard lock(stateMutex_);
    // A paused start still showing its first pictures reports no pause now.
    pausedStart_ = 0;
    {
        std::lock_guard queueLock(pictqMutex_);
        const double t = now();
        // After a pause of 3 s the frame timer and the targets of the queued pictures all move 3 s
        // on. Without that they would be overdue together and be shown in a burst.
        const double stood = std::max(0.0, t - stoppedAt_);
        frameTimer_ = frameTimer_ + stood;
        for (int i = 0, k = pictqRindex_; i < pictqSize_; ++i, k = (k + 1) % 2) pictq_[k].Target += stood;
        if (readPauseReturn_ != AVERROR(ENOSYS)) videoCurrentPts_ = videoDrift_ + t;
        videoDrift_ = videoCurrentPts_ - t;
    }
    // Lowered after the times are moved, so the decoding threads start up again on the corrected
    // timer.
    paused_ = false;
    player_.queueState(psResume);
}

// ---- Refresh and display ----

void TPlayback::refreshThread() {
    while (!abort_) {
        // The flag is lowered at the end of RefreshStep, so a slow display finds one refresh
        // waiting in the queue, not a pile of them.
        if (!refreshPending_.exchange(true)) player_.pushEvent({TCustomPlayer::evRefresh, 0, 0});
        sleepMs(visualisation_ && videoStream_ < 0 ? 20 : 5);
    }
}

// Runs on the play thread. With redraw it paints the picture on show again; without, it shows the
// next one if its time has come. It then reports the position, and lowering refreshPending_ allows
// the next refresh event.
void TPlayback::RefreshStep(bool redraw) {
    if (videoStream_ >= 0) {
        bool dropped = false;
        bool shownNow = false;
        if (redraw) {
            Display();
        } else {
            for (;;) {
                std::unique_lock lock(pictqMutex_);
                if (pictqSize_ == 0) break;
                TVideoPicture& vp = pictq_[pictqRindex_];
                if (justSought_) {
                    // A picture of the place left by a seek: dropped at
                    // once, and the clock stays at the sought place.
                    skipFactor_ = skipFactor_ * 1.05;
                    ff::av_frame_unref(vp.Overlay.get());
                    pictqRindex_ = (pictqRindex_ + 1) % 2;
                    --pictqSize_;
                    dropped = true;
                    lock.unlock();
                    pictqCond_.notify_all();
                    continue;
                }
                const double t = now();
                // Not due yet: the refresh thread asks again about 5 ms later.
                if (t < vp.Target) {
                    lock.unlock();
                    refreshPending_ = false;
                    return;
                }
                videoCurrentPts_ = vp.Pts;
                videoDrift_ = vp.Pts - t;
                videoCurrentPos_ = vp.Pos;
                {
                    std::lock_guard shownLock(shownMutex_);
                    // Moved out of the ring, so the slot is free for the video thread while
                    // redraws and CurrentFrame still have the picture.
                    if (!shown_) shown_ = MakeFrame();
                    ff::av_frame_unref(shown_.get());
                    ff::av_frame_move_ref(shown_.get(), vp.Overlay.get());
                    shownPts_ = vp.Pts;
                    shownBlended_ = false;
                }
                // Releases the sound, which has been waiting for the first picture.
                videoStarted_ = true;
                pictqRindex_ = (pictqRindex_ + 1) % 2;
                --pictqSize_;
                lock.unlock();
                pictqCond_.notify_all();
                // Comes before Display, so that an outdated subtitle is not blended into this
                // picture.
                retireSubtitles();
                Display();
                shownNow = true;
                break;
            }
        }
        if (!dropped) reportPosition();
        // Cleared after the report, so the first position after a seek may lie before the last
        // one.
        if (shownNow) positionMayStepBack_ = false;
    } else if (audioStream_ >= 0) {
        Display();
        reportPosition();
    }
    refreshPending_ = false;
}

void TPlayback::surfaceSize(int& width, int& height) const {
    // The size chosen by the owner or the host wins, then the video's own, then 640 x 480. A
    // choice counts only with both dimensions set.
    const int sw = player_.ScreenWidth, sh = player_.ScreenHeight;
    if (sw > 0 && sh > 0) {
        width = sw;
        height = sh;
    } else if (videoWidth_ > 0 && videoHeight_ > 0) {
        width = videoWidth_;
        height = videoHeight_;
    } else {
        width = 640;
        height = 480;
    }
}

void TPlayback::SurfaceResized(int width, int height) {
    if (width > 0 && height > 0) {
        surfaceWidth_ = width;
        surfaceHeight_ = height;
    } else {
        surfaceSize(surfaceWidth_, surfaceHeight_);
    }
}

void TPlayback::Display() {
    if (!surface_) return;
    if (surfaceWidth_ <= 0 || surfaceHeight_ <= 0) surfaceSize(surfaceWidth_, surfaceHeight_);
    if (videoStream_ >= 0)
        displayVideo();
    else if (visualisation_ && audioStream_ >= 0)
        displayVisualisation();
}

void TPlayback::present(TDisplayFrame& frame) {
    // NAN tells the surface that there is no sound to go by.
    frame.AudioClock = audioStream_ >= 0 ? AudioClock() : NAN;
    surface_->Present(frame);
}

void TPlayback::displayVideo() {
    // Held to the end, so that the picture cannot be replaced while it is being scaled.
    std::lock_guard lock(shownMutex_);
    if (!shown_ || !shown_->data[0]) return;
    AVFrame* picture = shown_.get();
    // Subtitles due at the picture's time are blended in once.
    if (!shownBlended_ && subtitleStream_ >= 0) {
        std::lock_guard subLock(subpqMutex_);
        if (subpqSize_ > 0) {
            const TSubPicture& sp = subpq_[subpqRindex_];
            // CurrentFrame may hold a second reference to the same pixels, so the picture is made
            // writable before it is changed. The subtitle stays in it, and shownBlended_ keeps a
            // redraw from blending it twice.
            if (shownPts_ >= sp.Pts + sp.Sub->start_display_time / 1000.0 && ff::av_frame_make_writable(picture) >= 0) {
                blendSubtitle(picture, *sp.Sub);
                shownBlended_ = true;
            }
        }
    }
    const int sw = surfaceWidth_, sh = surfaceHeight_;
    // Above 0 it is the ratio to use, below 0 the picture fills the surface, and 0 takes the
    // picture's own shape.
    const float forced = player_.aspectRatio_;
    double ratio;
    if (forced > 0)
        ratio = forced;
    else if (forced < 0 && sw > 0 && sh > 0)
        ratio = static_cast<double>(sw) / sh;
    else {
        // Pixels need not be square: 720 x 576 at 16:15 is shown at 768 / 576 = 1.33.
        double sar = picture->sample_aspect_ratio.num > 0 && picture->sample_aspect_ratio.den > 0
                         ? av_q2d(picture->sample_aspect_ratio)
                         : 1.0;
        if (sar <= 0) sar = 1.0;
        ratio = picture->width * sar / picture->height;
    }
    // Full height is tried first. On 1280 x 720 a ratio of 2.35 would need a width of 1692, so the
    // width becomes 1280 and the height 544, with 88 rows free above. Clearing the lowest bit
    // keeps the numbers even.
    int height = sh;
    int width = static_cast<int>(std::lrint(height * ratio)) & ~1;
    if (width > sw) {
        width = sw;
        height = static_cast<int>(std::lrint(width / ratio)) & ~1;
    }
    width = std::max(width, 2);
    height = std::max(height, 2);
    TDisplayFrame& frame = displayFrame_;
    frame.SurfaceWidth = sw;
    frame.SurfaceHeight = sh;
    frame.X = (sw - width) / 2;
    frame.Y = (sh - height) / 2;
    frame.Width = width;
    frame.Height = height;
    frame.Stride = width * 4;
    // The 64 extra bytes leave room behind the last row for a scaler that writes in wide steps.
    frame.Pixels.resize(static_cast<size_t>(frame.Stride) * height + 64);
    // A cached context that no longer fits is freed by the call itself.
    displayScaler_.reset(ff::sws_getCachedContext(displayScaler_.release(), picture->width, picture->height,
                                                  static_cast<AVPixelFormat>(picture->format), width, height,
                                                  AV_PIX_FMT_BGR0, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!displayScaler_) return;
    uint8_t* dst[4] = {frame.Pixels.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {frame.Stride, 0, 0, 0};
    ff::sws_scale(displayScaler_.get(), picture->data, picture->linesize, 0, picture->height, dst, dstStride);
    frame.Time = shownPts_;
    present(frame);
}

void TPlayback::displayVisualisation() {
    const int w = surfaceWidth_, h = surfaceHeight_;
    if (w <= 0 || h <= 0 || vizSamples_.empty()) return;
    const int channels = std::max(1, audioChannels_);
    // Room for one frame for each column, plus some to spare.
    std::vector<int16_t> window(static_cast<size_t>(w + 1000 + 16) * channels);
    {
        std::lock_guard lock(vizMutex_);
        int start = vizStart_;
        // While paused the last start is used again, so the picture stands still.
        if (!paused_) {
            int bufferedFrames;
            {
                std::lock_guard clockLock(audioClockMutex_);
                bufferedFrames = audioBufferedBytes_ / (2 * channels);
            }
            // Goes back from the newest sample to about the one being heard, and two widths
            // further. With 512 frames buffered, 10 ms gone at 48 kHz and a width of 640, that is
            // 512 - 480 + 1280 = 1312 frames.
            const int64_t elapsed = ff::av_gettime_relative() - audioCallbackTime_;
            int delay = bufferedFrames - static_cast<int>(elapsed * audioRate_ / 1000000) + 2 * w;
            delay = std::max(delay, w);
            start = vizIndex_ - delay * channels;
            // The remainder of a negative number is negative in C++, so the length is added once
            // more: -10 becomes 131,062.
            start = ((start % VizSampleCount) + VizSampleCount) % VizSampleCount;
            // A trigger that steadies the picture.
            auto at = [&](int index) {
                return static_cast<int>(vizSamples_[((index % VizSampleCount) + VizSampleCount) % VizSampleCount]);
            };
            int best = start, bestScore = INT_MIN;
            // Searches back over 1000 samples for places where the wave crosses zero, and takes
            // the one with the steepest fall. Starting at a like point each time keeps the wave
            // from jumping about.
            for (int i = 0; i < 1000; i += channels) {
                const int pos = start - i;
                const int a = at(pos + 4 * channels), b = at(pos + 5 * channels);
                if ((a < 0) == (b < 0)) continue;
                const int score = at(pos) - at(pos + 9 * channels);
                if (score > bestScore) {
                    bestScore = score;
                    best = pos;
                }
            }
            start = ((best % VizSampleCount) + VizSampleCount) % VizSampleCount;
            vizStart_ = start;
        }
        // Copied under the lock, so the drawing below does not hold up the audio callback.
        for (size_t i = 0; i < window.size(); ++i) window[i] = vizSamples_[(start + i) % VizSampleCount];
    }
    TDisplayFrame& frame = displayFrame_;
    frame.SurfaceWidth = w;
    frame.SurfaceHeight = h;
    frame.X = frame.Y = 0;
    frame.Width = w;
    frame.Height = h;
    frame.Stride = w * 4;
    frame.Pixels.assign(static_cast<size_t>(frame.Stride) * h, 0);
    auto white = [&](int x, int y) {
        if (x < 0 || x >= w || y < 0 || y >= h) return;
        uint32_t* p = reinterpret_cast<uint32_t*>(frame.Pixels.data() + static_cast<size_t>(y) * frame.Stride) + x;
        *p = 0xFFFFFFFFu;
    };
    const int band = h / channels;
    for (int c = 0; c < channels; ++c) {
        const int centre = c * band + band / 2;
        for (int x = 0; x < w; ++x) {
            const int sample = window[static_cast<size_t>(x) * channels + c];
            // The loudest sample reaches 9/20 of the band: in a band of 240 rows that is 107 from
            // the centre, so channels do not run into each other.
            const int length = (sample * (band * 9 / 20)) >> 15;
            if (length < 0)
                for (int y = centre + length; y < centre; ++y) white(x, y);
            else
                for (int y = centre; y < centre + length; ++y) white(x, y);
        }
    }
    for (int c = 1; c < channels; ++c)
        for (int x = 0; x < w; ++x) white(x, c * band);
    frame.Time = NAN;
    present(frame);
}

void TPlayback::reportPosition() {
    if (stillImage_) return;
    // The play thread and, at the end of the file, the video thread both come here.
    std::lock_guard lock(positionMutex_);
    const int64_t start = startTime_ > 0 ? startTime_ : 0;
    int64_t position;
    if (videoStream_ >= 0) {
        position = std::llround(VideoClock() * 1000000.0) - start;
    } else if (audioStream_ >= 0) {
        position = std::llround(AudioClock() * 1000000.0) - start;
        const int64_t audioDuration = audioDuration_;
        // Sound that ends before the file does would leave the position short of the end, so it
        // goes to the full duration.
        if (audioDuration > 0 && position >= audioDuration && duration_ > position) position = duration_;
    } else {
        return;
    }
    player_.currentPosition_ = position;
    // The picture clock runs on from the picture on screen; when the next
    // picture comes late it steps back to that picture's time. The reported
    // position holds instead, so a slider never moves backwards while
    // playing on; after a seek it may.
    const int64_t last = player_.lastReported_;
    // With 5,040,000 reported last, a position of 5,020,000 is held at 5,040,000. A step back of a
    // second or more is taken as real.
    if (videoStream_ >= 0 && !positionMayStepBack_ && last != NoTimeValue && position < last &&
        position > last - 1000000)
        position = last;
    if (duration_ > 0 && position >= duration_) {
        position = duration_;
        // The end must be reported even when the last report was less than 10 ms before it.
        // Setting the last value to 0 makes the test below pass.
        if (player_.lastReported_ != duration_) player_.lastReported_ = 0;
    }
    // Changes of up to 10 ms are not worth an event.
    if (player_.lastReported_ == NoTimeValue || std::llabs(position - player_.lastReported_) > 10000) {
        if (player_.OnPosition) player_.queuePosition(position);
        player_.lastReported_ = position;
    }
    if (endPlayedOut_ && !capture_ && !endReported_) {
        if (videoStream_ >= 0) endReported_ = true;
        player_.queueState(psEnd);
    }
}

// The clone is a new reference to the same pixels, cheap to make under the lock and valid after
// it. It is null as long as no picture has been shown.
FramePtr TPlayback::CurrentPicture(double& time) const {
    std::lock_guard lock(shownMutex_);
    time = shownPts_;
    if (!shown_ || !shown_->data[0]) return nullptr;
    return FramePtr(ff::av_frame_clone(shown_.get()));
}
