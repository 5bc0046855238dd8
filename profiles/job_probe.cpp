#include "profiles/job_probe.h"

#include "profiles/subtitle_tracks.h"

#include "engine/ff_utils.h"
#include "engine/main_thread.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <sys/stat.h>

std::string NotRegularFileReason(const std::string& path) {
    struct stat info {};
    // What cannot be looked at (an address, a missing file) is the decoder's to report.
    if (::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return {};
    const char* kind = S_ISDIR(info.st_mode)                            ? "a folder"
                       : S_ISFIFO(info.st_mode)                         ? "a pipe"
                       : S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) ? "a device"
                       : S_ISSOCK(info.st_mode)                         ? "a socket"
                                                                        : "not a file";
    return path + ": not a regular file (" + std::string(kind) + "), skipped";
}

bool ProbeFile(TFFDecoder& decoder, const std::string& path, TProbedFile& probed, std::string& error, bool keepInput) {
    // Opening a pipe waits for a writer and a device may never answer: only
    // regular files are opened.
    if (std::string reason = NotRegularFileReason(path); !reason.empty()) {
        error = std::move(reason);
        return false;
    }
    bool ok = false;
    try {
        if (decoder.OpenFile(path)) {
            probed = TProbedFile{};
            probed.Path = path;
            probed.Description = decoder.DescribeFile();
            TFileStreamInfo fileInfo;
            if (decoder.ReadFileStreamInfo(fileInfo)) probed.Duration = fileInfo.Duration;
            probed.HasAudio = decoder.AudioStreamCount() > 0;
            probed.HasVideo = decoder.VideoStreamCount() > 0;
            probed.SoundTracks = ReadSoundTracks(decoder.Context());
            TVideoStreamInfo videoInfo;
            if (probed.HasVideo && decoder.ReadVideoStreamInfo(videoInfo)) {
                probed.Width = std::max(0, videoInfo.Width);
                probed.Height = std::max(0, videoInfo.Height);
                if (videoInfo.PixelAspectNum > 0 && videoInfo.PixelAspectDen > 0) {
                    probed.PixelAspectNum = videoInfo.PixelAspectNum;
                    probed.PixelAspectDen = videoInfo.PixelAspectDen;
                }
                probed.Rotation = videoInfo.Rotation;
                if (videoInfo.FrameRateNum > 0 && videoInfo.FrameRateDen > 0)
                    probed.FrameRate = static_cast<double>(videoInfo.FrameRateNum) / videoInfo.FrameRateDen;
                if (probed.Rotation == 90 || probed.Rotation == 270) { // the upright picture
                    std::swap(probed.Width, probed.Height);
                    std::swap(probed.PixelAspectNum, probed.PixelAspectDen);
                }
            }
            probed.SubtitleTracks = SubtitleTracksText(SubtitleStreamsOf(decoder.Context(), {}));
            probed.SubtitleTracks += SubtitleTracksText(SubtitleFilesBeside(path));
            ok = true;
        } else {
            error = decoder.LastError();
        }
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (ok && keepInput)
        decoder.CloseFileKeepingInput();
    else
        decoder.CloseFile();
    return ok;
}

struct TProbePool::TState {
    std::mutex mutex;
    TProbePool* owner = nullptr; // null once the pool is gone
    int threadCount = 2;
    std::vector<std::thread> threads;
    int running = 0; // workers still taking files
    std::deque<std::pair<size_t, std::string>> pending;
    std::map<size_t, TProbeResult> done; // probed, waiting for their turn
    std::set<TFFDecoder*> decoders;      // the probes running now
    std::condition_variable workerEnded; // `running` went down
    size_t given = 0;                    // files given so far
    size_t delivered = 0;                // index of the next result to deliver
};

// On the main thread: the results next in line as one batch, then, once all
// are delivered, the end of the files given.
void TProbePool::deliver(const std::shared_ptr<TState>& s) {
    std::vector<TProbeResult> batch;
    TProbePool* pool;
    bool idle = false;
    bool more = false;
    {
        std::lock_guard lock(s->mutex);
        pool = s->owner;
        if (!pool) return;
        for (auto it = s->done.find(s->delivered); it != s->done.end(); it = s->done.find(s->delivered)) {
            if (batch.size() == MaxBatch) {
                more = true;
                break;
            }
            batch.push_back(std::move(it->second));
            s->done.erase(it);
            s->delivered++;
        }
        if (batch.empty()) return;
        idle = s->delivered == s->given;
    }
    // The rest in an event of its own: the window paints between them.
    if (more) {
        std::weak_ptr<TState> weak = s;
        PostToMainThread([weak] {
            if (std::shared_ptr<TState> state = weak.lock()) deliver(state);
        });
    }
    if (pool->OnResults) pool->OnResults(batch);
    if (idle && pool->OnIdle) pool->OnIdle();
}

TProbePool::TProbePool(int threads) : state_(std::make_shared<TState>()) {
    state_->threadCount = threads > 0 ? threads : std::max(2, UsableCores());
}

TProbePool::~TProbePool() {
    std::vector<std::thread> threads;
    bool ended;
    {
        std::unique_lock lock(state_->mutex);
        state_->owner = nullptr;
        state_->pending.clear();
        for (TFFDecoder* decoder : state_->decoders) decoder->Stop();
        threads.swap(state_->threads);
        // A stopped probe ends at its next read. One held in the system
        // (a file that became a pipe after it was looked at) must not hold
        // up the program's end: its thread is let go, and it keeps the state
        // it uses alive on its own.
        ended = state_->workerEnded.wait_for(lock, std::chrono::seconds(ExitWaitSeconds),
                                             [&] { return state_->running == 0; });
    }
    for (std::thread& thread : threads) ended ? thread.join() : thread.detach();
}

void TProbePool::Probe(std::vector<std::string> paths) {
    if (paths.empty()) return;
    std::lock_guard lock(state_->mutex);
    state_->owner = this;
    for (std::string& path : paths) state_->pending.emplace_back(state_->given++, std::move(path));
    // Workers that have ended are collected before new ones start.
    if (state_->running == 0) {
        for (std::thread& thread : state_->threads) thread.join();
        state_->threads.clear();
    }
    const int wanted = std::min<int>(state_->threadCount, static_cast<int>(state_->pending.size()));
    while (state_->running < wanted) {
        state_->running++;
        state_->threads.emplace_back([state = state_] {
            TFFDecoder decoder;
            for (;;) {
                std::pair<size_t, std::string> item;
                {
                    std::lock_guard lock(state->mutex);
                    if (state->pending.empty() || !state->owner) {
                        state->running--;
                        state->workerEnded.notify_all();
                        return;
                    }
                    item = std::move(state->pending.front());
                    state->pending.pop_front();
                    state->decoders.insert(&decoder);
                }
                TProbeResult result;
                result.Index = item.first;
                result.Path = item.second;
                result.Ok = ProbeFile(decoder, result.Path, result.File, result.Error);
                {
                    std::lock_guard lock(state->mutex);
                    state->decoders.erase(&decoder);
                    // A probe that was running when the pool was cancelled goes nowhere.
                    if (result.Index >= state->delivered) state->done.emplace(result.Index, std::move(result));
                }
                // One event per probe; each delivers whatever is next in line.
                std::weak_ptr<TState> weak = state;
                PostToMainThread([weak] {
                    if (std::shared_ptr<TState> s = weak.lock()) deliver(s);
                });
            }
        });
    }
}

void TProbePool::Cancel() {
    bool wasBusy;
    {
        std::lock_guard lock(state_->mutex);
        state_->pending.clear();
        state_->done.clear();
        for (TFFDecoder* decoder : state_->decoders) decoder->Stop();
        // Must be read before delivered moves. With 10 files given and 4 delivered, delivered
        // jumps to 10; a running probe with index 6 is then below it and gets dropped, while the
        // next Probe numbers its files from 10.
        wasBusy = state_->delivered != state_->given;
        // Probes still running are delivered to nobody.
        state_->delivered = state_->given;
    }
    if (wasBusy && OnIdle) OnIdle();
}

bool TProbePool::Busy() const {
    std::lock_guard lock(state_->mutex);
    return state_->delivered != state_->given;
}
