/*
 * Decodes a file for a looping preview, keeping one converted picture for display. Open must
 * succeed before Tick is useful. Both decode pictures in pairs and show the first of each, so
 * decoding stays one picture ahead of the display.
 */
#include "effects/crop_source.h"

#include "engine/ff_base.h"

namespace crop {

namespace {
// Rewinds tried before playback gives up on a file that stopped decoding.
constexpr int MaxRewindAttempts = 4;
} // namespace

bool TCropSource::LoadLibraries(const std::string& folder) {
    if (decoder_.LibrariesLoaded() || decoder_.LoadLibraries(folder)) return true;
    lastError_ = decoder_.LastError();
    return false;
}

bool TCropSource::Open(const std::string& path) {
    lastError_.clear();
    try {
        if (!decoder_.OpenFile(path)) {
            lastError_ = decoder_.LastError();
            return false;
        }
        if (decoder_.VideoStreamCount() <= 0) {
            lastError_ = "the file has no video";
            return false;
        }
        if (decoder_.DecodeVideoFrame()) decoder_.CopyFrameToBitmap(picture_);
        // Decoding a second picture here shows that playback can go on past the first.
        if (!decoder_.DecodeVideoFrame()) {
            lastError_ = decoder_.LastError();
            return false;
        }
        return !picture_.Empty();
    } catch (const FFmpegException& e) {
        lastError_ = e.what();
        return false;
    }
}

void TCropSource::Close() { decoder_.CloseFile(); }

TCropSource::TTick TCropSource::Tick() {
    try {
        // After Open's pair this is picture 3, then 5, so every second picture is shown.
        decoder_.DecodeVideoFrame();
        decoder_.CopyFrameToBitmap(picture_);
        if (decoder_.DecodeVideoFrame()) return tkPicture;
        // The end of the file: from the start again until a picture comes.
        for (int attempt = 0; attempt < MaxRewindAttempts; ++attempt) {
            // The first attempt seeks only at the end of the stream, so a mere decoding failure
            // gets one plain retry; later attempts always seek.
            if (decoder_.EndOfStream() || attempt > 0) decoder_.Seek(sfBackward, 0);
            if (decoder_.DecodeVideoFrame()) return tkRewound;
        }
        lastError_ = decoder_.LastError();
    } catch (const FFmpegException& e) {
        lastError_ = e.what();
    }
    return tkFailed;
}

} // namespace crop
