// The light levels an HDR10 picture is graded for (the mastering display's
// primaries and luminance, the content's brightest and average frame), kept
// when a 10-bit HEVC or AV1 encode of an HDR source writes them again: the
// encoders of these libraries take them only as their own parameters, and
// the containers as stream side data.
#pragma once

#include "engine/ff_api.h"

#include <string>

struct THdrMetadata {
    bool HasMastering = false;
    AVMasteringDisplayMetadata Mastering{};
    bool HasLightLevel = false;
    AVContentLightMetadata LightLevel{};
    bool Any() const { return HasMastering || HasLightLevel; }
};

// The stream's own metadata (its container's side data); where it has none,
// that of its first picture (HEVC's SEI messages, AV1's metadata), decoded
// from a separate opening of `url` so the task's own reading is untouched.
THdrMetadata ReadHdrMetadata(const AVStream* st, const std::string& url);

// x265's parameters: "master-display=G(x,y)B(x,y)R(x,y)WP(x,y)L(max,min):max-cll=c,f"
// (chromaticities in 1/50000, luminance in 1/10000 cd/m2).
std::string X265HdrParams(const THdrMetadata& hdr);
// SVT-AV1's: "mastering-display=G(x,y)B(x,y)R(x,y)WP(x,y)L(max,min):content-light=c,f" (plain numbers).
std::string SvtAv1HdrParams(const THdrMetadata& hdr);
// The output stream's side data, which the MP4, MOV and Matroska muxers write.
void AddHdrSideData(AVStream* st, const THdrMetadata& hdr);
