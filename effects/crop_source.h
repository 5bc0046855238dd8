// The crop dialog's own decoder and picture: opening the job's file, the
// first picture, and the preview playback that loops the video. No widgets.
#pragma once

#include "engine/ff_bitmap.h"
#include "media/ff_decode.h"

#include <string>

namespace crop {

class TCropSource {
public:
    // Binds the decoder's libraries from the folder (the LibAV folder beside
    // the program, else the system's). False with LastError.
    bool LoadLibraries(const std::string& folder);

    // Opens the file, decodes its first picture into Picture and one more
    // picture. False (the dialog closes) when the file cannot be opened, has
    // no video, or has fewer than two decodable pictures; Picture may hold
    // the first picture even then.
    bool Open(const std::string& path);
    void Close();

    enum TTick {
        tkPicture, // a new picture: the band's crop and the right view follow
        tkRewound, // the end was reached and playback went back to the start
        tkFailed,  // nothing decodes any more, even from the start
    };
    // One step of the preview: the next picture into Picture, then one more
    // decoded; at the end of the file back to the start.
    TTick Tick();

    const TBitmap& Picture() const { return picture_; }
    TFFDecoder& Decoder() { return decoder_; }
    const TFFDecoder& Decoder() const { return decoder_; }
    const std::string& LastError() const { return lastError_; }

private:
    TFFDecoder decoder_;
    TBitmap picture_{0, 0, 24};
    std::string lastError_;
};

} // namespace crop
