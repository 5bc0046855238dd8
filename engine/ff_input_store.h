// Inputs a probe has opened and analysed, kept for the conversion of the same
// file that follows, so that the file is opened and its streams analysed once
// (the analysis decodes the first pictures: on a 1080p H.264 file it takes as
// long as the encoders' set-up). movaro-cli probes its files and converts them
// straight away and keeps them; the window probes long before it converts and
// keeps none.
#pragma once

#include "engine/ff_raii.h"

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

class TAnalysedInputs {
public:
    // The most inputs kept at once (each holds a file descriptor and the
    // packets its analysis read); inputs beyond it are closed, not kept.
    static constexpr size_t Capacity = 16;

    TAnalysedInputs() = default;
    TAnalysedInputs(const TAnalysedInputs&) = delete;
    TAnalysedInputs& operator=(const TAnalysedInputs&) = delete;

    // Takes over an input that was opened by its plain file name, without a
    // forced format or demuxer options, analysed by avformat_find_stream_info
    // and not read or sought since. Closes it instead when the store is full
    // or the name is no regular file.
    void Keep(const std::string& fileName, InputFormatPtr context);
    // The input kept for this name when the file is still the one analysed
    // (same device, inode, size and times); null otherwise. A changed file's
    // entry is closed.
    InputFormatPtr Take(const std::string& fileName);
    size_t Count() const;
    void Clear();

private:
    struct TFileIdentity {
        unsigned long long device = 0, inode = 0;
        long long size = -1, modifiedNs = 0, changedNs = 0;
        bool operator==(const TFileIdentity&) const = default;
    };
    struct TEntry {
        std::string fileName;
        TFileIdentity identity;
        InputFormatPtr context;
    };
    static bool identify(const std::string& fileName, TFileIdentity& identity);

    mutable std::mutex mutex_;
    std::vector<TEntry> entries_;
};

// The process's store.
TAnalysedInputs& AnalysedInputs();
