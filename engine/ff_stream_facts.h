// What a join by stream copy needs to know of a file and of an output: the
// coding facts of a file's picture and sound streams (read with libavformat,
// no decoding), and the codec an encoder name or a container stands for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One stream's coding facts; Present false when the file has no such stream.
struct TStreamFacts {
    bool Present = false;
    std::string Codec; // the codec's short name: "h264", "aac"
    int Profile = -99; // the codec's profile number (FF_PROFILE_UNKNOWN when none)
    std::string ProfileName;
    std::vector<uint8_t> Extradata; // the stream header (avcC, AudioSpecificConfig, ...)
    // Pictures.
    int Width = 0, Height = 0;
    int SarNum = 1, SarDen = 1; // 1:1 when the file does not say
    double FrameRate = 0;       // pictures a second (the stream's average), 0 unknown
    std::string PixelFormat;    // "yuv420p"
    bool Interlaced = false;
    // Sound.
    int SampleRate = 0;
    int Channels = 0;
    std::string ChannelLayout; // "stereo", "5.1(side)"
};

struct TFileStreamFacts {
    std::string Format; // the demuxer's name
    int VideoStreams = 0, AudioStreams = 0;
    // The streams a join pairs: the largest picture and the sound with the
    // most channels (the default one on a tie, else the first).
    TStreamFacts Video, Audio;
};

// Opens the file and reads its streams' facts; false with `error`.
bool ReadStreamFacts(const std::string& file, TFileStreamFacts& facts, std::string& error);

// The codec an encoder name gives ("libx264" -> "h264"), with the picture
// formats that encoder takes (empty: it names none); false for no such encoder.
bool EncoderCodec(const std::string& encoder, std::string& codec, std::vector<std::string>& pixelFormats);
// The codecs a container writes by default for an output file name
// ("a.mkv"), "" for none; false when no muxer takes the name.
bool ContainerDefaultCodecs(const std::string& fileName, const std::string& formatName, std::string& video,
                            std::string& audio);
