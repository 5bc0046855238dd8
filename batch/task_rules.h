// The rules the task builder applies to one job, each as a plain function
// over plain values: number texts, the container rules, the picture geometry
// (crop, fit into the output frame with even bars, aspect text) and the
// collision-free output file name. No Qt, no widgets; only the container rule
// for 3GP audio asks the bound codec library which encoders exist.
#pragma once

#include "engine/ff_encode.h"
#include "engine/ff_utils.h"

#include <cstdint>
#include <functional>
#include <string>

namespace taskrules {

// The shortest general form of a number with up to 15 significant digits and
// a point as separator, whatever the process locale: 25, 29.97, 1.33333333333333.
std::string DecimalText(double value);

using ::RoundEven;

// True when the extension (".mp3", "WAV", ...) names an audio-only file whose
// picture streams (cover art) are to be ignored.
bool IsAudioFileExtension(const std::string& extension);

// What the container rules look at besides the options being built.
struct TContainerFacts {
    std::string ProfileName;  // searched for "PSP" and "PS3"
    std::string ProfileCode;  // "PS3 ", "mpg1", "MPG2", ...
    std::string VideoEncoder; // the job's names after normalisation
    std::string AudioEncoder;
    int Height = 0; // the job's output height
    // The profile's video codec list (VideoEnclist), when the profile is
    // known: Matroska forces H.264 only for a list that is empty or names
    // x264. Unknown, the job's own codec stands for it.
    bool ProfileKnown = false;
    std::string ProfileVideoCodecs;
};

// True when a Matroska output is encoded with libx264 whatever the job
// names: the profile's codec list is empty or names x264 (or h264); a
// profile that offers other codecs only (HEVC, AV1, FFV1) keeps its codec.
bool MatroskaForcesX264(const TContainerFacts& facts);

// Applies the first matching container rule for options.FileExt (compared
// exactly, after it was lower-cased). amrNbAvailable tells whether an AMR-NB
// encoder exists; without one 3GP audio that would take the muxer's AMR
// default is encoded as AAC.
void ApplyContainerRules(TOutputOptions& options, const TContainerFacts& facts, bool amrNbAvailable);

// The pixel format the encoder is held to, whatever the source's depth and
// chroma: "yuv420p" (8-bit 4:2:0, what players and devices decode) for the
// H.264 and MPEG-4 encoders; empty for the others.
std::string DevicePixelFormat(const std::string& videoCodec);

// What a job asks of its encoders beyond the codecs (the profile's catalog
// tags): picture format, level, codec profile, codec tag and sample format.
struct TEncoderSettings {
    std::string PixelFormat;  // "yuv420p10le"
    std::string Level;        // "4.2"
    std::string VideoProfile; // "high", "main10"
    std::string VideoTag;     // "hvc1"
    std::string SampleFormat; // "s32"
};

// The option lines that give the encoders those settings, each only where
// the encoder has it: the picture format when the video encoder takes it
// (else DevicePixelFormat's), level and profile for libx264 ("vlevel=42",
// "vprofile=100": the video context's shared codec options, which it reads), the level for libx265
// ("x265-params=log-level=error:level-idc=5.1"; x265 writes Main or Main 10
// as the pixel format is, and keeps its notes off the console),
// the sample format when the audio encoder takes it. The codec tag goes to
// `videoTag` when it fits the encoder (hvc1 and hev1 only for HEVC).
std::vector<std::string> EncoderSettingLines(const std::string& videoCodec, const std::string& audioCodec,
                                             const TEncoderSettings& settings, std::string& videoTag);

// True when this FFmpeg has an encoder for the 3GP muxer's default audio.
bool AmrNbEncoderAvailable();

struct TGeometry {
    int SourceWidth = 0, SourceHeight = 0; // source picture, pixels
    double SourcePixelAspect = 1.0;        // width over height of one source pixel
    int Width = 0, Height = 0;             // output picture; both 0: no video
    std::string Aspect;                    // "Auto", "4:3", ... or empty
    std::string FileExt;                   // the options' extension after the container rules
    std::string FrameSize;                 // the options' "WxH", empty when not given
    bool HasCrop = false;
    int CropLeft = 0, CropTop = 0, CropRight = 0, CropBottom = 0; // source pixels; right/bottom are coordinates
};

struct TGeometryResult {
    std::string VideoFilters; // "crop=...,scale=...,pad=...:black", or empty
    std::string FrameSize;    // the frame fitted into when it had to lose an odd line ("720x404"), or empty
    bool DisableVideo = false;
    std::string AspectRatio; // empty: none
};

// Crop filter, fitting (scale and pad with even, equal bars, into a frame of
// even sides: the padding works in whole chroma samples) and the aspect
// text, all in output pixels. A crop whose rectangle is empty or inverted is
// ignored, and nothing is fitted without a frame size to fit into. The source
// is fitted by its display shape (pixels times the pixel aspect); a picture
// that is not fitted keeps that shape through the aspect text.
TGeometryResult ComputeGeometry(const TGeometry& job);

// The output folder: the given one when it exists, else userFolder/Output
// when that exists, else userFolder itself. No trailing separator added.
std::string ResolveOutputFolder(const std::string& folder, const std::string& userFolder);

// folder + base + "_(new)" + ext, or "_(new_n)" with the first n = 1, 2, ...
// whose name is neither an existing file nor taken (taken may be empty).
std::string ChooseOutputFileName(const std::string& folder, const std::string& base, const std::string& ext,
                                 const std::function<bool(const std::string&)>& taken);

// For a name that ChooseOutputFileName gave ("BASE_(new)EXT" or
// "BASE_(new_N)EXT" in a folder): the name it gives for the same folder, base
// and extension now.
std::string RechooseOutputFileName(const std::string& name, const std::string& ext,
                                   const std::function<bool(const std::string&)>& taken);

// Adds "/" to a folder name that does not end with one.
std::string WithTrailingSeparator(std::string folder);

} // namespace taskrules
