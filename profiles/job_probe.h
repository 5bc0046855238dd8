// Probing files for new jobs, shared by the window and the command line.
#pragma once

#include "media/ff_decode.h"
#include "profiles/job_record.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Why `path` is not probed: it is a pipe, a device, a socket or a folder
// (empty for a regular file, a link to one, or anything stat cannot look at).
std::string NotRegularFileReason(const std::string& path);

// Opens the file with the probe decoder and reads what a new job needs (the
// description, duration, streams and picture size); the decoder is closed
// again either way. Anything but a regular file is refused before it is
// opened. False with the decoder's reason in `error`. With
// `keepInput` a probed file's opened input goes to the store of analysed
// inputs, for a conversion that follows straight away.
bool ProbeFile(TFFDecoder& decoder, const std::string& path, TProbedFile& probed, std::string& error,
               bool keepInput = false);

// One file's probe.
struct TProbeResult {
    size_t Index = 0; // position among the files given, counted over every Probe call
    std::string Path;
    bool Ok = false;
    TProbedFile File;  // when Ok
    std::string Error; // when not
};

// Probes files on worker threads, several at once, each with a decoder of its
// own, so that adding ten thousand files never holds up the window. The
// results are posted to the main thread (main_thread.h) and arrive there in
// the order the files were given, whatever order the probes finish in: in
// batches of those that are in line when the main thread takes them (at most
// MaxBatch), so that the list takes many jobs in one insertion and each
// batch is still short work for the main thread.
class TProbePool {
public:
    // threads: how many files are probed at once; 0 uses one per core (at least 2).
    explicit TProbePool(int threads = 0);
    // How long the pool's end waits for abandoned probes before it lets their threads go.
    static constexpr int ExitWaitSeconds = 3;

    // Drops the files not yet probed, abandons the probes running and waits
    // for them (at most ExitWaitSeconds).
    ~TProbePool();
    TProbePool(const TProbePool&) = delete;
    TProbePool& operator=(const TProbePool&) = delete;

    // Queues the files after any still waiting and starts probing.
    void Probe(std::vector<std::string> paths);
    // Drops what is not delivered yet; OnIdle follows.
    void Cancel();
    // Files given and not yet delivered.
    bool Busy() const;

    static constexpr size_t MaxBatch = 64;
    // On the main thread, in order: every file's result once, a batch at a time.
    std::function<void(const std::vector<TProbeResult>&)> OnResults;
    // On the main thread, once every file given has been delivered.
    std::function<void()> OnIdle;

private:
    struct TState;
    static void deliver(const std::shared_ptr<TState>& state);
    std::shared_ptr<TState> state_;
};
