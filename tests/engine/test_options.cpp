/*
 * Drives TFFmpegOptions the way a command line would: name and value texts go in through
 * SetOption, presets, targets or ExtOptions, and the tests check what was stored, how a refusal is
 * worded and what reaches real FFmpeg contexts. Settings end up in public fields or in the list of
 * generic options, which the Apply methods later hand to format, codec and scaler contexts. Host
 * callbacks stand for the surrounding task, such as its opened inputs and its output count. Table
 * tests that store settings call Reset at the start of a case so that nothing carries over to the
 * next.
 */
#include "engine/ff_load.h"
#include "engine/ff_log.h"
#include "engine/ff_options.h"
#include "tests/common/fixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using ::testing::HasSubstr;

namespace {

// Options of one task with the logger recording every line.
struct OptionsTest : ::testing::Test {
    // Members are destroyed in reverse order, so the options object goes first and the logger
    // last.
    TFFLogger logger;
    std::vector<std::pair<TLogLevel, std::string>> lines;
    std::unique_ptr<TFFmpegOptions> options;

    void SetUp() override {
        // The libraries come first, since the log callback, the options object and the ff:: calls
        // of the tests all work on them.
        fixtures::LoadFFmpeg();
        TFFLogger::InstallLogCallback();
        logger.TriggerEventInMainThread = false;
        logger.OnLog = [this](const void*, uint32_t, TLogLevel level, const std::string& msg) {
            lines.emplace_back(level, msg);
        };
        options = std::make_unique<TFFmpegOptions>();
    }

    // The message of the FFmpegException that the option raises ("" if none).
    std::string Failure(const std::string& name, const std::string& value) {
        // A value that is accepted really is stored. The empty result then fails a comparison with
        // an expected message, and exceptions of other types go on to the test.
        try {
            options->SetOption(name, value);
        } catch (const FFmpegException& e) {
            return e.what();
        }
        return {};
    }

    bool Logged(TLogLevel level, const std::string& text) const {
        // The level must match exactly, the text only as a part of the line.
        return std::any_of(lines.begin(), lines.end(), [&](const auto& line) {
            return line.first == level && line.second.find(text) != std::string::npos;
        });
    }

    // Generic codec options show up in a default context per media type before a real codec
    // context exists: b in the video one, ab in the audio one.
    int64_t StoreBitRate(AVMediaType type) const { return options->CodecDefaults(type)->bit_rate; }
};

std::string Join(const std::vector<int>& values) {
    std::string text;
    // The separator is left out while the text is still empty, so {8, 9} gives "8,9" without a
    // leading comma.
    for (int v : values) text += (text.empty() ? "" : ",") + std::to_string(v);
    return text;
}

// A codec context of an encoder ready to open (small 4:2:0 picture).
CodecContextPtr VideoEncoderContext(const char* name) {
    // Null means that the loaded FFmpeg lacks this encoder.
    const AVCodec* codec = ff::avcodec_find_encoder_by_name(name);
    if (!codec) return nullptr;
    CodecContextPtr ctx(ff::avcodec_alloc_context3(codec));
    ctx->width = 320;
    ctx->height = 240;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick of the time base lasts one frame: 1/25 s at 25 frames per second. Options are
    // applied to the context after this and before it is opened.
    ctx->time_base = AVRational{1, 25};
    ctx->framerate = AVRational{25, 1};
    return ctx;
}

int OpenEncoder(AVCodecContext* ctx) {
    // The guard holds the codec mutex until avcodec_open2 has returned. The codec was already
    // bound to the context by avcodec_alloc_context3, and a negative result is an FFmpeg error
    // code.
    TCodecLock lock(CodecMutex());
    return ff::avcodec_open2(ctx, ctx->codec, nullptr);
}

std::string PrivateText(AVCodecContext* ctx, const char* name) {
    uint8_t* value = nullptr;
    if (ff::av_opt_get(ctx->priv_data, name, 0, &value) < 0) return "<none>";
    std::string text = value ? reinterpret_cast<char*>(value) : "";
    // av_opt_get allocates the string and leaves it to the caller, so it is copied before it is
    // freed.
    ff::av_free(value);
    return text;
}

} // namespace

// ----- value conventions and stored settings --------------------------------

TEST_F(OptionsTest, SwitchesAreOffOnlyForZero) {
    // The empty value counts as on, because a switch on a command line has no value, and so does
    // "no"; "0" is what turns a switch off.
    struct Case {
        const char* name;
        const char* value;
        // A pointer to member lets one loop check switches that live in different fields.
        bool TOptionState::*field;
        bool expected;
    } cases[] = {
        {"vn", "", &TOptionState::VideoDisable, true},
        {"vn", "0", &TOptionState::VideoDisable, false},
        {"vn", "1", &TOptionState::VideoDisable, true},
        {"vn", "no", &TOptionState::VideoDisable, true},
        {"an", "", &TOptionState::AudioDisable, true},
        {"sn", "0", &TOptionState::SubtitleDisable, false},
        {"copyts", "", &TOptionState::CopyTs, true},
        {"shortest", "0", &TOptionState::Shortest, false},
        {"re", "yes", &TOptionState::RateEmulation, true},
        {"deinterlace", "", &TOptionState::DoDeinterlace, true},
        // "auto" is no switch: it deinterlaces only interlaced sources.
        {"deinterlace", "auto", &TOptionState::DoDeinterlace, false},
        {"deinterlace", "auto", &TOptionState::AutoDeinterlace, true},
        {"deinterlace", "1", &TOptionState::AutoDeinterlace, false},
    };
    for (const Case& c : cases) {
        options->Reset();
        // The field starts at the opposite of the expected value, so a case passes only if
        // SetOption writes it. A default that happened to be right would otherwise hide a missing
        // assignment, for example that "1" has to clear AutoDeinterlace.
        options.get()->*c.field = !c.expected;
        options->SetOption(c.name, c.value);
        EXPECT_EQ(options.get()->*c.field, c.expected) << c.name << "=\"" << c.value << "\"";
    }
}

TEST_F(OptionsTest, NumbersAreConvertedStrictly) {
    options->SetOption("fs", "1048576");
    options->SetOption("vframes", "100");
    options->SetOption("muxdelay", "0.25");
    options->SetOption("ar", "22050");
    options->SetOption("ac", "0"); // not above 0: kept
    EXPECT_EQ(options->LimitFileSize, 1048576);
    EXPECT_EQ(options->VideoMaxFrames, 100);
    EXPECT_FLOAT_EQ(options->MuxMaxDelay, 0.25f);
    EXPECT_EQ(options->AudioSampleRate, 22050);
    EXPECT_EQ(options->AudioChannels, 2);

    // Trailing characters, an empty text and a decimal comma raise instead of giving a partial
    // number: "12x" is not taken as 12, and vframes keeps the 100 set above.
    EXPECT_EQ(Failure("vframes", "12x"), "'12x' is not a valid integer value");
    EXPECT_EQ(Failure("ar", ""), "'' is not a valid integer value");
    EXPECT_EQ(Failure("muxdelay", "0,5"), "'0,5' is not a valid floating point value");
    EXPECT_EQ(options->VideoMaxFrames, 100);
}

TEST_F(OptionsTest, ResetRestoresTheDefaults) {
    // The settings go to different stores, namely plain fields, the generic list with its default
    // codec context, and the stream maps, so Reset has to reach all of them.
    options->SetOption("vcodec", "mpeg4");
    options->SetOption("s", "640x480");
    options->SetOption("threads", "4");
    options->SetOption("g", "99");
    options->SetOption("map", "0:1");
    options->Reset();
    EXPECT_TRUE(options->VideoCodecName.empty());
    EXPECT_EQ(options->FrameWidth, 0);
    EXPECT_EQ(options->ThreadCount, 0);
    // The denominator 0 marks a frame rate that has not been set. Code that needs a rate must
    // check it before dividing.
    EXPECT_EQ(options->FrameRate.num, 25);
    EXPECT_EQ(options->FrameRate.den, 0);
    EXPECT_EQ(options->AudioSampleRate, 44100);
    EXPECT_EQ(options->AudioQScale, -99999.0f);
    EXPECT_EQ(options->RecordingTime, TOptionState::NoRecordingLimit);
    EXPECT_EQ(options->IntraDCPrecision, 8);
    EXPECT_EQ(options->AudioVolume, 256);
    EXPECT_TRUE(options->StreamMaps.empty());
    EXPECT_TRUE(options->GenericOptions().empty());
    // The option g had written 99 into this default context, so clearing the generic list alone
    // would not be enough.
    EXPECT_EQ(options->CodecDefaults(AVMEDIA_TYPE_VIDEO)->gop_size, 12); // default of the codec library
    EXPECT_EQ(options->ScalerFlags(), SWS_BICUBIC);
}

TEST_F(OptionsTest, IgnoredAndLogOnlyOptions) {
    // The value is arbitrary: these names must be accepted with it and change nothing that is
    // checked here beyond the log.
    for (const char* name : {"y", "i", "benchmark", "L"}) options->SetOption(name, "x");
    EXPECT_TRUE(Logged(llInfo, "Do nothing: option - y"));
    EXPECT_TRUE(Logged(llInfo, "Do nothing: option - benchmark"));
    options->SetOption("timelimit", "10");
    EXPECT_TRUE(Logged(llWarning, "Warning: -timelimit not implemented on Windows"));
    // This option does both: it stores the count and logs a remark at verbose level.
    options->SetOption("threads", "3");
    EXPECT_EQ(options->ThreadCount, 3);
    EXPECT_TRUE(Logged(llVerbose, "Warning: if the ffmpeg libraries were not compiled with thread support"));
}

TEST_F(OptionsTest, LogLevelOptions) {
    options->SetOption("loglevel", "warning");
    EXPECT_EQ(logger.LogLevel(), llWarning);
    // Debug flags of the video codec or the format raise the logger to debug.
    options->SetOption("debug", "mb_type");
    EXPECT_EQ(logger.LogLevel(), llDebug);
    // Lowered again so that the next check cannot pass on the debug level left by the option
    // before.
    logger.SetLogLevel(llWarning);
    options->SetOption("fdebug", "ts");
    EXPECT_EQ(logger.LogLevel(), llDebug);
    logger.SetLogLevel(llInfo);
}

TEST_F(OptionsTest, RemovedCropAndPadOptions) {
    for (const char* name : {"croptop", "cropbottom", "cropleft", "cropright"})
        EXPECT_EQ(Failure(name, "16"), "Removed, use the crop filter instead") << name;
    // The unusable value shows that the refusal comes before any parsing; otherwise the message
    // would complain about the number.
    for (const char* name : {"padtop", "padbottom", "padleft", "padright", "padcolor"})
        EXPECT_EQ(Failure(name, "not even a number"), "Removed, use the pad filter instead") << name;
}

TEST_F(OptionsTest, ValueChecksAndTheirMessages) {
    // Messages are compared as a whole, so the quotes and the echoed value belong to the contract.
    // Several cases sit at a limit: qscale refuses 0 and 255.5, while 255 is accepted in
    // FrameGeometryAndFormats, and itsscale refuses stream 20, while 19 is accepted in
    // MapsMetadataAndStreamIds. The cases for newvideo and vhook run with no Host callbacks set.
    struct Case {
        const char* name;
        const char* value;
        const char* message;
    } cases[] = {
        {"r", "fast", "Incorrect frame rate"},
        {"s", "huge", "Incorrect frame size"},
        {"aspect", "4:0", "Incorrect aspect ratio specification."},
        {"aspect", "wide", "Incorrect aspect ratio specification."},
        {"aspect", "-4:3", "Incorrect aspect ratio specification."},
        {"pix_fmt", "rgb999", "Unknown pixel format requested: rgb999"},
        {"sample_fmt", "s99", "Invalid sample format \"s99\""},
        {"qscale", "0", "qscale must be > 0.0 and <= 255"},
        {"qscale", "255.5", "qscale must be > 0.0 and <= 255"},
        {"pass", "3", "pass number can be only 1 or 2"},
        {"itsscale", "20:2.0", "stream index over MAX_STREAMS(20)"},
        {"itsscale", "-1:2.0", "stream index over MAX_STREAMS(20)"},
        {"metadata", "title", "Missing ="},
        {"metadata", "=value", "wrong parameter of metadata"},
        {"map_meta_data", "0,x:0", "Invalid metadata type x."},
        {"vtag", "XVID1", "tag parameter must be 4 chars or int value"},
        {"streamid", "one:2", "Invalid value \"one:2\" for option \"streamid\", required syntax is \"index:value\""},
        {"streamid", "3", "Invalid value \"3\" for option \"streamid\", required syntax is \"index:value\""},
        {"vbsf", "no_such_bsf=1", "Unknown bitstream filter no_such_bsf"},
        {"newvideo", "", "At least one output file must be specified"},
        {"vhook", "/no/such/hook.so -x", "Failed to add video hook function: /no/such/hook.so -x"},
        {"ss", "later", "Invalid duration specification for ss: later"},
        {"timestamp", "someday", "Invalid date specification for timestamp: someday"},
        {"nosuchoption", "1", "Unrecognized option \"nosuchoption\""},
    };
    // The cases share one options object without a Reset, so the loop relies on a refused value
    // not disturbing the cases after it.
    for (const Case& c : cases) EXPECT_EQ(Failure(c.name, c.value), c.message) << c.name << "=" << c.value;
}

TEST_F(OptionsTest, FrameGeometryAndFormats) {
    // An aspect may be a ratio or a plain number: "16:9" is divided to about 1.778, while "2.35"
    // is taken as it is.
    options->SetOption("aspect", "16:9");
    EXPECT_FLOAT_EQ(options->FrameAspectRatio, 16.0f / 9.0f);
    options->SetOption("aspect", "2.35");
    EXPECT_FLOAT_EQ(options->FrameAspectRatio, 2.35f);
    // A size may also be given by a name known to FFmpeg; vga stands for 640x480.
    options->SetOption("s", "vga");
    EXPECT_EQ(options->FrameWidth, 640);
    EXPECT_EQ(options->FrameHeight, 480);
    options->SetOption("r", "30000/1001");
    EXPECT_EQ(options->FrameRate.num, 30000);
    EXPECT_EQ(options->FrameRate.den, 1001);
    options->SetOption("pix_fmt", "yuv422p");
    EXPECT_EQ(options->PixelFormat, AV_PIX_FMT_YUV422P);
    options->SetOption("sample_fmt", "fltp");
    EXPECT_EQ(options->SampleFormat, AV_SAMPLE_FMT_FLTP);
    // The upper limit itself is allowed.
    options->SetOption("qscale", "255");
    EXPECT_FLOAT_EQ(options->VideoQScale, 255);

    // Emptied so that the line count below covers the listing alone.
    lines.clear();
    // The word "list" prints the known formats instead of choosing one, so the yuv422p set above
    // has to survive.
    options->SetOption("pix_fmt", "list");
    EXPECT_EQ(options->PixelFormat, AV_PIX_FMT_YUV422P);
    EXPECT_TRUE(Logged(llInfo, "yuv420p"));
    EXPECT_GT(lines.size(), 100u); // header and one line per format
}

TEST_F(OptionsTest, TimesAndDates) {
    // Times are kept in microseconds: 1 minute and 2.5 seconds are 62.5 s, which gives 62500000.
    options->SetOption("t", "00:01:02.5");
    EXPECT_EQ(options->RecordingTime, 62500000);
    options->SetOption("ss", "1.25");
    EXPECT_EQ(options->StartTime, 1250000);
    // A time offset may be negative, so the sign has to pass through the duration parser.
    options->SetOption("itsoffset", "-2");
    EXPECT_EQ(options->InputTsOffset, -2000000);
    // Dates are kept in whole seconds, unlike the durations above. Midnight is 1577836800, and the
    // fraction .6 rounds up to 1577836801.
    options->SetOption("timestamp", "2020-01-01T00:00:00.6Z");
    EXPECT_EQ(options->RecordingTimestamp, 1577836801); // seconds, rounded
    EXPECT_EQ(options->ParseTime("t", "90", true), 90000000);
}

TEST_F(OptionsTest, MapsMetadataAndStreamIds) {
    // Without a sync part the sync indexes repeat the mapped stream, so "0:1" synchronises with
    // file 0, stream 1.
    options->SetOption("map", "0:1");
    // A dot separates file and stream as well: file 1, stream 0 is synchronised with file 0,
    // stream 2.
    options->SetOption("map", "1.0:0.2");
    options->SetOption("map", "0x1:3");
    ASSERT_EQ(options->StreamMaps.size(), 3u);
    EXPECT_EQ(options->StreamMaps[0].SyncFileIndex, 0);
    EXPECT_EQ(options->StreamMaps[0].SyncStreamIndex, 1);
    EXPECT_EQ(options->StreamMaps[1].FileIndex, 1);
    EXPECT_EQ(options->StreamMaps[1].SyncFileIndex, 0);
    EXPECT_EQ(options->StreamMaps[1].SyncStreamIndex, 2);
    EXPECT_EQ(options->StreamMaps[2].FileIndex, 1); // base detection

    // The output comes first: file 0, stream 1, filled from input file 1, chapter 2. Naming a
    // stream and a chapter turns off the automatic copy of these two kinds and leaves the global
    // one on.
    options->SetOption("map_meta_data", "0,s:1:1,c:2");
    ASSERT_EQ(options->MetaDataMaps.size(), 1u);
    const TMetaDataMap& map = options->MetaDataMaps[0];
    EXPECT_EQ(map.Output.Type, 's');
    EXPECT_EQ(map.Output.Index, 1);
    EXPECT_EQ(map.Input.FileIndex, 1);
    EXPECT_EQ(map.Input.Type, 'c');
    EXPECT_EQ(map.Input.Index, 2);
    EXPECT_TRUE(options->MetadataGlobalAutoCopy);
    EXPECT_FALSE(options->MetadataStreamsAutoCopy);
    EXPECT_FALSE(options->MetadataChaptersAutoCopy);
    // Without type letters the map is about global metadata, so now the global automatic copy ends
    // too.
    options->SetOption("map_meta_data", "0:1");
    EXPECT_FALSE(options->MetadataGlobalAutoCopy);

    options->SetOption("map_chapters", "0:2");
    EXPECT_EQ(options->ChapterMaps.at(0).InputFile, 2);

    options->SetOption("metadata", "title=First");
    // The text is split at the first equals sign, which leaves "A=B" as the value. The key is
    // already there, so its entry is replaced and the list ends with two entries, not three.
    options->SetOption("metadata", "title=A=B");
    // An empty value is stored, whereas a text without an equals sign is refused in
    // ValueChecksAndTheirMessages.
    options->SetOption("metadata", "comment=");
    ASSERT_EQ(options->Metadata.size(), 2u);
    EXPECT_EQ(options->Metadata[0].second, "A=B");
    EXPECT_EQ(options->Metadata[1].second, "");

    // Index 19 is the highest one allowed, as the limit of 20 is exclusive.
    options->SetOption("itsscale", "19:0.5");
    EXPECT_DOUBLE_EQ(options->InputTsScale.at(19), 0.5);
    options->SetOption("streamid", "1:4096");
    EXPECT_EQ(options->StreamIds.at(1), 4096);
}

TEST_F(OptionsTest, QuantiserMatrices) {
    std::vector<int> values(64);
    // The values run from 8 to 71 without repeats, so the checks of the first and last element
    // would notice a shifted or reversed matrix.
    for (int i = 0; i < 64; ++i) values[i] = 8 + i;
    options->SetOption("intra_matrix", Join(values));
    ASSERT_EQ(options->IntraMatrix.size(), 64u);
    EXPECT_EQ(options->IntraMatrix.front(), 8);
    EXPECT_EQ(options->IntraMatrix.back(), 71);

    // With 63 numbers the last one has index 62. The message names that index, because the list
    // breaks off there although another coefficient should follow.
    const std::string short63 = Join(std::vector<int>(values.begin(), values.end() - 1));
    EXPECT_EQ(Failure("inter_matrix", short63), "Syntax error in matrix \"" + short63 + "\" at coeff 62");
    // A refused matrix leaves nothing behind, not even the coefficients read before the error.
    EXPECT_TRUE(options->InterMatrix.empty());
    // A coefficient that is not a number, or 0 (a divisor of the encoder), is refused where it stands.
    EXPECT_EQ(Failure("inter_matrix", "16,,16"), "Syntax error in matrix \"16,,16\" at coeff 1");
    EXPECT_EQ(Failure("inter_matrix", "16,16,0,16"), "Syntax error in matrix \"16,16,0,16\" at coeff 2");
}

TEST_F(OptionsTest, CodecNamesTagsAndFilters) {
    // The word "copy" sets a flag of its own and is not stored as a codec name, so both fields
    // have to be looked at.
    options->SetOption("vcodec", "copy");
    EXPECT_TRUE(options->VideoStreamCopy);
    EXPECT_TRUE(options->VideoCodecName.empty());
    options->SetOption("vcodec", "mpeg4"); // another name does not clear the copy flag
    EXPECT_EQ(options->VideoCodecName, "mpeg4");
    EXPECT_TRUE(options->VideoStreamCopy);
    options->SetOption("acodec", "");
    EXPECT_TRUE(options->AudioCodecName.empty());

    // Four characters are packed with the first one in the lowest byte, as MKTAG does; a text that
    // reads as a number, such as 0x55 below, is used directly.
    options->SetOption("vtag", "DIVX");
    EXPECT_EQ(options->VideoCodecTag, MKTAG('D', 'I', 'V', 'X'));
    options->SetOption("atag", "0x55");
    EXPECT_EQ(options->AudioCodecTag, 0x55u);

    options->SetOption("vbsf", "h264_mp4toannexb");
    // A filter entry without a name is skipped silently, with or without arguments, so the audio
    // list stays empty.
    options->SetOption("absf", "=ignored");
    options->SetOption("absf", "");
    ASSERT_EQ(options->VideoBitstreamFilters.size(), 1u);
    EXPECT_EQ(options->VideoBitstreamFilters[0].Name, "h264_mp4toannexb");
    EXPECT_TRUE(options->AudioBitstreamFilters.empty());

    options->SetOption("vf", "scale=320:240");
    // vf and vfilters set the same field, and an empty value leaves the earlier filter in place.
    options->SetOption("vfilters", "");
    EXPECT_EQ(options->VideoFilters, "scale=320:240");

    // Only part of the generated file name is compared. Switching the option off again clears the
    // name.
    options->SetOption("vstats", "1");
    EXPECT_THAT(options->VStatsFileName, HasSubstr("vstats_"));
    options->SetOption("vstats", "0");
    EXPECT_TRUE(options->VStatsFileName.empty());
}

TEST_F(OptionsTest, NewStreamsAndHooksGoThroughTheTask) {
    std::vector<AVMediaType> created;
    std::vector<std::vector<std::string>> hooks;
    // New streams need an output file: in the table of refusals newvideo fails when no output is
    // reported.
    options->Host.OutputCount = [] { return 1; };
    options->Host.NewStream = [&](AVMediaType type) { created.push_back(type); };
    // The result decides whether the hook is kept. False turns the option into a failure, as
    // bad.so shows at the end.
    options->Host.AddVideoHook = [&](const std::vector<std::string>& args) {
        hooks.push_back(args);
        return args[0] == "good.so";
    };
    options->SetOption("newaudio", "");
    options->SetOption("newsubtitle", "");
    EXPECT_EQ(created, (std::vector<AVMediaType>{AVMEDIA_TYPE_AUDIO, AVMEDIA_TYPE_SUBTITLE}));
    // If the value holds a vertical bar, only bars separate the arguments, so "-a b" stays one
    // argument. Without a bar it is split at spaces, and the double space in the next value adds
    // no empty argument.
    options->SetOption("vhook", "good.so|-a b|c");
    EXPECT_EQ(hooks.back(), (std::vector<std::string>{"good.so", "-a b", "c"}));
    options->SetOption("vhook", "good.so  -x 1");
    EXPECT_EQ(hooks.back(), (std::vector<std::string>{"good.so", "-x", "1"}));
    // Both accepted hooks are remembered in the options as well as passed to the callback.
    EXPECT_EQ(options->VideoHooks.size(), 2u);
    EXPECT_EQ(Failure("vhook", "bad.so"), "Failed to add video hook function: bad.so");
}

// ----- generic options -------------------------------------------------------

TEST_F(OptionsTest, AudioBitrateWarnsWhenTooLowAndRefusesText) {
    // The number is stored as given, 128 bits per second. The warning is the only reaction, and
    // nothing is scaled to kilobits.
    options->SetOption("ab", "128");
    EXPECT_EQ(StoreBitRate(AVMEDIA_TYPE_AUDIO), 128);
    EXPECT_TRUE(
        Logged(llWarning, "WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s"));

    // Without this the warning from the first value would still be found below.
    lines.clear();
    options->SetOption("ab", "192000");
    EXPECT_EQ(StoreBitRate(AVMEDIA_TYPE_AUDIO), 192000);
    EXPECT_FALSE(Logged(llWarning, "bitrate parameter is set too low"));

    // A refused text is both logged and thrown, and the rate set before stays.
    EXPECT_EQ(Failure("ab", "fast"), "Invalid value \"fast\" for option \"ab\"");
    EXPECT_TRUE(Logged(llError, "Invalid value \"fast\" for option \"ab\""));
    EXPECT_EQ(StoreBitRate(AVMEDIA_TYPE_AUDIO), 192000);
}

TEST_F(OptionsTest, BitratesReachOnlyTheirOwnStreams) {
    options->SetOption("b", "2000000");
    options->SetOption("ab", "96000");
    options->SetOption("maxrate", "3000000");
    EXPECT_EQ(StoreBitRate(AVMEDIA_TYPE_VIDEO), 2000000);
    EXPECT_EQ(StoreBitRate(AVMEDIA_TYPE_AUDIO), 96000);

    CodecContextPtr video = VideoEncoderContext("mpeg4");
    // The second argument is true for an encoder; a decoder is given false further down.
    options->ApplyCodecOptions(video.get(), true);
    EXPECT_EQ(video->bit_rate, 2000000);
    EXPECT_EQ(video->rc_max_rate, 3000000);

    CodecContextPtr audio(ff::avcodec_alloc_context3(ff::avcodec_find_encoder_by_name("aac")));
    options->ApplyCodecOptions(audio.get(), true);
    EXPECT_EQ(audio->bit_rate, 96000);
    // maxrate is a setting of the video side here, so the audio encoder keeps 0.
    EXPECT_EQ(audio->rc_max_rate, 0);

    options->SetOption("vb", "1500000"); // prefix rule: "b" of the video context
    EXPECT_EQ(StoreBitRate(AVMEDIA_TYPE_VIDEO), 1500000);
    // The entry keeps the name under which the codec context knows the option, without the prefix
    // letter.
    EXPECT_EQ(options->GenericOptions().back().ContextName, "b");
}

TEST_F(OptionsTest, GenericOptionsReachFormatScalerAndPrivateContexts) {
    // Each of these options has another destination: the shared format fields, the private data of
    // the mp4 muxer, the scaler, the shared codec fields and the private data of libx264. None may
    // end up in a context it does not belong to.
    options->SetOption("packetsize", "2048");
    options->SetOption("movflags", "+faststart");
    options->SetOption("sws_flags", "neighbor");
    options->SetOption("g", "48");
    options->SetOption("profile", "baseline"); // libx264's own option, not the shared profile number
    // The flag can be read before a scaler context exists; "neighbor" is the text form of
    // SWS_POINT.
    EXPECT_EQ(options->ScalerFlags(), SWS_POINT);

    AVFormatContext* raw = nullptr;
    ASSERT_GE(ff::avformat_alloc_output_context2(&raw, nullptr, "mp4", nullptr), 0);
    // The smart pointer takes over the context at once, so it is released even if a later
    // assertion leaves the test.
    OutputFormatPtr mp4(raw);
    options->ApplyFormatOptions(mp4.get());
    EXPECT_EQ(mp4->packet_size, 2048u);
    int64_t movflags = 0;
    // movflags is an option of the mp4 muxer itself, so it is read from the private data and not
    // from the format context.
    ff::av_opt_get_int(mp4->priv_data, "movflags", 0, &movflags);
    EXPECT_NE(movflags & 128 /* faststart */, 0);

    AVDictionary* dict = nullptr;
    // The dictionary is for options private to a format: movflags has to be in it, while profile
    // belongs to the encoder and must stay out. The caller frees it.
    options->CollectFormatPrivateOptions(&dict);
    ASSERT_NE(ff::av_dict_get(dict, "movflags", nullptr, 0), nullptr);
    EXPECT_EQ(ff::av_dict_get(dict, "profile", nullptr, 0), nullptr);
    ff::av_dict_free(&dict);

    SwsContextPtr scaler(ff::sws_alloc_context());
    options->ApplyScalerOptions(scaler.get());
    int64_t flags = 0;
    ff::av_opt_get_int(scaler.get(), "sws_flags", 0, &flags);
    EXPECT_EQ(flags, SWS_POINT);

    CodecContextPtr x264 = VideoEncoderContext("libx264");
    ASSERT_TRUE(x264);
    options->ApplyCodecOptions(x264.get(), true);
    EXPECT_EQ(x264->gop_size, 48);
    EXPECT_EQ(PrivateText(x264.get(), "profile"), "baseline");
    // A decoder does not take encoder settings.
    CodecContextPtr decoder(ff::avcodec_alloc_context3(ff::avcodec_find_decoder(AV_CODEC_ID_H264)));
    // The false marks a decoder, so g, which only encoders use, is left out and the default group
    // size remains.
    options->ApplyCodecOptions(decoder.get(), false);
    EXPECT_NE(decoder->gop_size, 48);
}

TEST_F(OptionsTest, PrivateValuesAreCheckedWhenTheContextIsMade) {
    options->SetOption("weightp", "sometimes"); // name known to libx264: accepted for now
    CodecContextPtr x264 = VideoEncoderContext("libx264");
    ASSERT_TRUE(x264);
    try {
        // This is the first moment at which the value meets a real libx264 context, so the error
        // appears here and not in SetOption.
        options->ApplyCodecOptions(x264.get(), true);
        FAIL() << "refused value accepted";
    } catch (const FFmpegException& e) {
        EXPECT_STREQ(e.what(), "Invalid value \"sometimes\" for option \"weightp\"");
    }
    // Encoders without that option are left alone.
    CodecContextPtr mpeg4 = VideoEncoderContext("mpeg4");
    // mpeg4 has no weightp, so the unusable value is never tried on it and nothing is raised.
    EXPECT_NO_THROW(options->ApplyCodecOptions(mpeg4.get(), true));
}

// ----- presets ---------------------------------------------------------------

TEST_F(OptionsTest, VideoPresetByCodecName) {
    options->SetOption("vcodec", "libx264");
    // A short preset name is completed with the video codec name, giving "libx264-default" here,
    // so vcodec has to be set first.
    options->SetOption("vpre", "default");
    const auto& generic = options->GenericOptions();
    // The 25 entries keep the order of the preset text, from coder to weightp.
    ASSERT_EQ(generic.size(), 25u);
    EXPECT_EQ(generic.front().Name, "coder");
    EXPECT_EQ(generic.back().Name, "weightp");

    // The table is searched without regard to case, and fpre never uses it.
    options->Reset();
    // After the Reset no codec name is set, so the preset has to be given by its full name.
    options->SetOption("vpre", "LIBX264-Main");
    EXPECT_EQ(options->GenericOptions().front().Value, "main");
    EXPECT_EQ(Failure("fpre", "libx264-main"), "Preset \"libx264-main\" not found");
    // Without a codec name "default" is a file name.
    EXPECT_EQ(Failure("vpre", "default"), "Preset \"default\" not found");
}

TEST_F(OptionsTest, PresetFiles) {
    fixtures::TempDir dir;
    auto write = [&](const std::string& name, const std::string& text) {
        // Binary mode keeps the line ends exactly as written in the test. The temporary stream is
        // closed at the end of this statement, so the file is complete before an option reads it.
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    };
    // One file with a comment, a blank line, spaces around name and value, and a commented-out
    // setting that would fail if it were read.
    const std::string good = write("good.ffpreset",
                                   "# a comment line\r\n\r\n  vcodec = mpeg4 \r\n"
                                   "qmin=3\r\n#qmax=oops\r\n  bf=2\r\n");
    options->SetOption("vpre", good);
    EXPECT_EQ(options->VideoCodecName, "mpeg4");
    // vcodec has a field of its own and does not count here, which leaves qmin and bf.
    ASSERT_EQ(options->GenericOptions().size(), 2u);
    EXPECT_EQ(options->GenericOptions()[1].Name, "bf");
    EXPECT_EQ(options->GenericOptions()[1].Value, "2");

    struct Case {
        std::string text;
        std::string message; // after the path
    } cases[] = {
        {"qmin=3\nrefs\n", ": Invalid syntax: \"refs\""},
        {"=4\n", ": Invalid syntax: \"=4\""},
        {"qmax=\n", ": Invalid syntax: \"qmax=\""},
        {"frobnicate=1\n", "|Unrecognized option \"frobnicate\"\r\n"},
        {"qmin=lots\n", "|Invalid value \"lots\" for option \"qmin\"\r\n"},
    };
    for (const Case& c : cases) {
        // The same file is rewritten for each case; opening it for writing drops the text of the
        // case before.
        const std::string path = write("case.ffpreset", c.text);
        std::string expected;
        // A leading bar marks an error raised by the option itself. Its message comes first,
        // followed by the path and the parsed line: "frobnicate=1" adds: parsed as "frobnicate" =
        // "1". Without a bar the line has no valid syntax, and the message begins with the path.
        if (c.message[0] == '|') {
            const std::string line = c.text.substr(0, c.text.find('\n'));
            const std::string name = line.substr(0, line.find('='));
            expected = c.message.substr(1) + path + ": Invalid option or argument: \"" + line + "\", parsed as \"" +
                       name + "\" = \"" + line.substr(line.find('=') + 1) + "\"";
        } else {
            expected = path + c.message;
        }
        EXPECT_EQ(Failure("fpre", path), expected) << c.text;
    }
    const std::string missing = (dir / "missing.ffpreset").string();
    EXPECT_EQ(Failure("vpre", missing), "Preset \"" + missing + "\" not found");
    // A directory exists but is no preset file, so it is reported in the same way as a missing
    // one.
    EXPECT_EQ(Failure("apre", dir.path().string()), "Preset \"" + dir.path().string() + "\" not found");
}

// Every embedded preset is understood by this FFmpeg's libx264 wrapper: the
// options are accepted, reach the encoder, and the encoder opens.
TEST_F(OptionsTest, EveryEmbeddedPresetOpensLibx264) {
    // Checked once before the loop, since VideoEncoderContext returns null without this encoder
    // and the body uses the context directly.
    ASSERT_NE(ff::avcodec_find_encoder_by_name("libx264"), nullptr);
    const auto& table = TFFmpegOptions::EmbeddedPresets();
    // The fixed count makes a lost or added preset visible; the loop alone would just run over
    // whatever is there.
    ASSERT_EQ(table.size(), 36u);
    for (const auto& [name, text] : table) {
        SCOPED_TRACE(name);
        options->Reset();
        options->SetOption("vcodec", "libx264");
        // The codec prefix is cut off, so "libx264-main" is requested as "main" and has to be
        // joined with the codec name again.
        ASSERT_NO_THROW(options->SetOption("vpre", name.substr(std::string("libx264-").size())));
        CodecContextPtr ctx = VideoEncoderContext("libx264");
        ASSERT_NO_THROW(options->ApplyCodecOptions(ctx.get(), true));
        // Accepting the options is not enough: only on opening does libx264 see the whole
        // combination, and it answers a bad one with a negative code.
        EXPECT_GE(OpenEncoder(ctx.get()), 0);
    }
}

TEST_F(OptionsTest, EmbeddedPresetsCarryTheirSettings) {
    struct Case {
        const char* preset;
        // Each check sees the context after the options were applied but before it is opened, so
        // the numbers are those of the preset and not values adjusted by the encoder.
        std::function<void(AVCodecContext*)> check;
    } cases[] = {
        {"libx264-default",
         [](AVCodecContext* c) {
             EXPECT_EQ(c->refs, 3);
             EXPECT_EQ(c->max_b_frames, 3);
             EXPECT_EQ(c->me_subpel_quality, 7);
             EXPECT_EQ(c->gop_size, 250);
             EXPECT_EQ(c->keyint_min, 25);
             EXPECT_EQ(c->qmin, 10);
             EXPECT_EQ(c->qmax, 51);
             EXPECT_EQ(c->trellis, 1);
             EXPECT_EQ(PrivateText(c, "partitions"), "i8x8,i4x4,p8x8,b8x8");
             EXPECT_EQ(PrivateText(c, "weightp"), "2");
             EXPECT_EQ(PrivateText(c, "8x8dct"), "true");
             EXPECT_EQ(PrivateText(c, "mixed-refs"), "true");
             EXPECT_EQ(PrivateText(c, "sc_threshold"), "40");
         }},
        {"libx264-slow_firstpass",
         [](AVCodecContext* c) {
             EXPECT_EQ(PrivateText(c, "preset"), "slow");
             // The first-pass variant keeps the slow preset but sets cheaper values of its own, so
             // references, subpixel quality and 8x8dct are below those of libx264-default.
             EXPECT_EQ(c->refs, 1);
             EXPECT_EQ(c->me_subpel_quality, 2);
             EXPECT_EQ(PrivateText(c, "8x8dct"), "false");
         }},
        {"libx264-ipod320",
         [](AVCodecContext* c) {
             EXPECT_EQ(PrivateText(c, "profile"), "baseline");
             // The level is stored as ten times its usual number, so 13 means level 1.3.
             EXPECT_EQ(c->level, 13);
             EXPECT_EQ(c->rc_max_rate, 768000);
             EXPECT_EQ(c->max_b_frames, 0);
         }},
        {"libx264-lossless_slow",
         [](AVCodecContext* c) {
             EXPECT_EQ(PrivateText(c, "preset"), "slow");
             // A quantiser of 0 is what makes x264 encode without loss.
             EXPECT_EQ(PrivateText(c, "qp"), "0");
         }},
        {"libx264-ultrafast", [](AVCodecContext* c) { EXPECT_EQ(PrivateText(c, "preset"), "ultrafast"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        options->Reset();
        // The full table name is passed directly, so no vcodec has to be set after the Reset.
        options->ApplyPreset("vpre", c.preset);
        CodecContextPtr ctx = VideoEncoderContext("libx264");
        options->ApplyCodecOptions(ctx.get(), true);
        c.check(ctx.get());
    }
}

// ----- targets ---------------------------------------------------------------

TEST_F(OptionsTest, PalDvdTarget) {
    // One option fills fields and generic options together, so the checks cover the picture, codec
    // names, container, rates and audio.
    options->SetOption("target", "pal-dvd");
    EXPECT_EQ(options->FrameWidth, 720);
    EXPECT_EQ(options->FrameHeight, 576);
    EXPECT_EQ(options->FrameRate.num, 25);
    EXPECT_EQ(options->FrameRate.den, 1);
    EXPECT_EQ(options->VideoCodecName, "mpeg2video");
    EXPECT_EQ(options->AudioCodecName, "ac3");
    EXPECT_EQ(options->FileFormat, "dvd");
    EXPECT_EQ(StoreBitRate(AVMEDIA_TYPE_AUDIO), 448000);
    EXPECT_EQ(StoreBitRate(AVMEDIA_TYPE_VIDEO), 6000000);
    // The group length depends on the norm: 15 frames for PAL here, 18 for NTSC in
    // DvdAfterNtscInput.
    EXPECT_EQ(options->CodecDefaults(AVMEDIA_TYPE_VIDEO)->gop_size, 15);
    EXPECT_EQ(options->CodecDefaults(AVMEDIA_TYPE_VIDEO)->rc_max_rate, 9000000);
    EXPECT_EQ(options->AudioSampleRate, 48000);
    // No aspect was given before the target, so 16:9 is assumed and logged. TargetTable shows that
    // a given aspect is respected.
    EXPECT_FLOAT_EQ(options->FrameAspectRatio, 16.0f / 9.0f);
    EXPECT_TRUE(Logged(llInfo, "Assuming 16:9 for aspect ratio"));

    // Its settings are ones the real contexts accept.
    AVFormatContext* raw = nullptr;
    ASSERT_GE(ff::avformat_alloc_output_context2(&raw, nullptr, "dvd", nullptr), 0);
    OutputFormatPtr dvd(raw);
    ASSERT_NO_THROW(options->ApplyFormatOptions(dvd.get()));
    EXPECT_EQ(dvd->packet_size, 2048u);
    int64_t muxrate = 0;
    // muxrate is private to the muxer, unlike the packet size above, which is a field of the
    // format context.
    ff::av_opt_get_int(dvd->priv_data, "muxrate", 0, &muxrate);
    EXPECT_EQ(muxrate, 10080000);
}

TEST_F(OptionsTest, TargetTable) {
    struct Case {
        const char* value;
        int width, height;
        // Rates are kept as exact fractions: 30000/1001 is about 29.97 and 24000/1001 about 23.976
        // frames per second.
        AVRational rate;
        const char* format;
        AVPixelFormat pixelFormat;
    } cases[] = {
        {"ntsc-vcd", 352, 240, {30000, 1001}, "vcd", AV_PIX_FMT_NONE},
        {"pal-svcd", 480, 576, {25, 1}, "svcd", AV_PIX_FMT_NONE},
        {"film-dvd", 720, 480, {24000, 1001}, "dvd", AV_PIX_FMT_NONE},
        {"pal-dv", 720, 576, {25, 1}, "dv", AV_PIX_FMT_YUV420P},
        {"ntsc-dv", 720, 480, {30000, 1001}, "dv", AV_PIX_FMT_YUV411P},
        {"pal-dv50", 720, 576, {25, 1}, "dv", AV_PIX_FMT_YUV422P},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        options->Reset();
        // Starts from mono so that the check below proves that the target sets stereo itself; the
        // default is already 2.
        options->SetOption("ac", "1");
        options->SetOption("target", c.value);
        EXPECT_EQ(options->FrameWidth, c.width);
        EXPECT_EQ(options->FrameHeight, c.height);
        EXPECT_EQ(options->FrameRate.num, c.rate.num);
        EXPECT_EQ(options->FrameRate.den, c.rate.den);
        EXPECT_EQ(options->FileFormat, c.format);
        // AV_PIX_FMT_NONE means that the target leaves the choice open. The DV targets fix a
        // format, which differs between PAL, NTSC and the 50 variant.
        EXPECT_EQ(options->PixelFormat, c.pixelFormat);
        EXPECT_EQ(options->AudioChannels, 2);
    }
    options->Reset();
    options->SetOption("aspect", "16:9");
    options->SetOption("target", "pal-vcd");
    EXPECT_FLOAT_EQ(options->FrameAspectRatio, 16.0f / 9.0f); // an aspect already set stays
    EXPECT_FLOAT_EQ(options->MuxPreload, 0.44f);
    EXPECT_EQ(options->CodecDefaults(AVMEDIA_TYPE_VIDEO)->rc_min_rate, 1150000);
    // A known norm prefix does not help if the rest of the name is unknown.
    EXPECT_EQ(Failure("target", "pal-bluray"), "Unknown target type");
}

// The norm follows the opened inputs: opening a video input sets the frame
// rate setting to the stream's rate, an audio-only input leaves it unset.
struct TargetAfterInput : OptionsTest {
    // Keeps the opened inputs alive, because the Host callback reads their streams whenever a
    // target is set.
    std::vector<InputFormatPtr> inputs;

    void Open(const fixtures::fs::path& file) {
        AVFormatContext* raw = nullptr;
        ASSERT_GE(ff::avformat_open_input(&raw, file.c_str(), nullptr, nullptr), 0);
        InputFormatPtr input(raw);
        ASSERT_GE(ff::avformat_find_stream_info(input.get(), nullptr), 0);
        // If there are several video streams, the last one determines the setting.
        for (unsigned i = 0; i < input->nb_streams; ++i)
            if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
                options->FrameRate = input->streams[i]->r_frame_rate;
        inputs.push_back(std::move(input));
        // The callback reads the list when it is called, so inputs opened later are included. The
        // rates come in the order of opening.
        options->Host.InputVideoFrameRates = [this] {
            std::vector<AVRational> rates;
            for (const auto& in : inputs)
                for (unsigned i = 0; i < in->nb_streams; ++i)
                    if (in->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
                        rates.push_back(in->streams[i]->r_frame_rate);
            return rates;
        };
    }
};

TEST_F(TargetAfterInput, DvdAfterNtscInput) {
    Open(fixtures::Media("ntsc.mp4", "-f lavfi -i testsrc=size=160x120:rate=30000/1001:duration=1 -c:v mpeg4"));
    // Without a norm prefix the target has to choose one: 30000/1001 leads to NTSC with 480 lines.
    options->SetOption("target", "dvd");
    EXPECT_EQ(options->FrameWidth, 720);
    EXPECT_EQ(options->FrameHeight, 480);
    EXPECT_EQ(options->FrameRate.num, 30000);
    EXPECT_EQ(options->FrameRate.den, 1001);
    EXPECT_EQ(options->CodecDefaults(AVMEDIA_TYPE_VIDEO)->gop_size, 18);
    EXPECT_TRUE(Logged(llVerbose, "Assuming NTSC for target."));
}

TEST_F(TargetAfterInput, DvdAfterAudioOnlyInput) {
    Open(fixtures::Mp3Audio());
    // The rate is still 25/0, which is no valid rate, so the target is refused instead of falling
    // back to a norm.
    EXPECT_EQ(Failure("target", "dvd"), "frame_rate is invalid.");
}

TEST_F(TargetAfterInput, EarlierInputDecidesAnUnusualRate) {
    Open(fixtures::Media("pal.mp4", "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 -c:v mpeg4"));
    // This input overwrites the frame rate setting with 12, which fits neither norm, so the rates
    // of all inputs are consulted.
    Open(fixtures::Media("odd.mp4", "-f lavfi -i testsrc=size=160x120:rate=12:duration=1 -c:v mpeg4"));
    options->SetOption("target", "vcd");
    EXPECT_EQ(options->FrameHeight, 288); // the PAL input decides
    options->Reset();
    // Reset also cleared the rate, and an unset rate would raise, so the unusual value is put back
    // by hand.
    options->FrameRate = AVRational{12, 1};
    // Without the callback no earlier input can decide.
    options->Host.InputVideoFrameRates = nullptr;
    options->SetOption("target", "vcd"); // nothing decides: the default norm (NTSC)
    EXPECT_EQ(options->FrameHeight, 240);
}

// ----- ExtOptions --------------------------------------------------------------

TEST_F(OptionsTest, ExtOptionsText) {
    // The text mixes the accepted line ends: the literal <CRLF>, a carriage return with line feed,
    // and either one alone. The single carriage return ends the vf line, so the next option is s.
    // Names are lowered, spaces are trimmed, and a line may have no value.
    const std::string text = "  VCodec=mpeg4<CRLF>ab = 128000\r\nvn\r\n\r\nvf=scale=320:240\rs=640x480\nnewaudio\n";
    const auto pairs = TFFmpegOptions::ParseExtOptions(text);
    // The blank line yields no pair, which leaves six.
    ASSERT_EQ(pairs.size(), 6u);
    EXPECT_EQ(pairs[0], (std::pair<std::string, std::string>{"vcodec", "mpeg4"}));
    EXPECT_EQ(pairs[1], (std::pair<std::string, std::string>{"ab", "128000"}));
    EXPECT_EQ(pairs[2], (std::pair<std::string, std::string>{"vn", ""}));
    // Only the first equals sign separates name and value.
    EXPECT_EQ(pairs[3], (std::pair<std::string, std::string>{"vf", "scale=320:240"}));

    // Input: per-stream options are left out, the rest is set.
    options->ApplyInputExtOptions(text);
    EXPECT_EQ(options->VideoCodecName, "mpeg4");
    EXPECT_EQ(StoreBitRate(AVMEDIA_TYPE_AUDIO), 128000);
    EXPECT_TRUE(options->VideoDisable);
    EXPECT_EQ(options->FrameWidth, 640);
    // vf belongs to a single stream, so it is skipped here although it was parsed.
    EXPECT_TRUE(options->VideoFilters.empty());

    // Output: codec names and size are per-stream defaults too.
    options->Reset();
    options->ApplyOutputExtOptions(text);
    EXPECT_TRUE(options->VideoCodecName.empty());
    EXPECT_EQ(options->FrameWidth, 0);
    // vn is still applied for an output, so leaving out per-stream options does not drop
    // everything about video.
    EXPECT_TRUE(options->VideoDisable);

    options->Reset();
    try {
        options->ApplyOutputExtOptions("g=30\ncroptop=2\nqmin=4");
        FAIL() << "no failure";
    } catch (const FFmpegException& e) {
        EXPECT_STREQ(e.what(), "Removed, use the crop filter instead");
    }
    // The lines are applied in order and nothing is rolled back: g=30 came before the refused line
    // and stays.
    EXPECT_EQ(options->CodecDefaults(AVMEDIA_TYPE_VIDEO)->gop_size, 30);
    EXPECT_EQ(options->CodecDefaults(AVMEDIA_TYPE_VIDEO)->qmin, 2); // the line after the failure was not set
}

TEST_F(OptionsTest, WhatInputsAndOutputsConsume) {
    // These settings are meant for one input, except the rate, which has to survive the reset
    // below.
    options->SetOption("f", "mp4");
    options->SetOption("vcodec", "h264");
    options->SetOption("acodec", "copy");
    options->SetOption("programid", "2");
    options->SetOption("ss", "3");
    options->SetOption("r", "30");
    options->SetOption("itsscale", "0:2");
    options->ResetAfterInput();
    EXPECT_TRUE(options->FileFormat.empty());
    EXPECT_TRUE(options->VideoCodecName.empty());
    // The copy flag outlives the input although the codec names are cleared; ResetAudioStream
    // further down is what ends it.
    EXPECT_TRUE(options->AudioStreamCopy);
    EXPECT_EQ(options->ProgramId, 0);
    EXPECT_EQ(options->StartTime, 0);
    EXPECT_TRUE(options->InputTsScale.empty());
    // The frame rate stays, since a target set after the inputs still depends on it.
    EXPECT_EQ(options->FrameRate.num, 30);

    options->SetOption("vcodec", "mpeg4");
    options->SetOption("vn", "");
    options->SetOption("vlang", "eng");
    options->SetOption("pix_fmt", "yuv420p");
    options->SetOption("vbsf", "h264_mp4toannexb");
    // Ends the settings of one video stream, including the switch that disables video, so the next
    // stream starts from the defaults.
    options->ResetVideoStream();
    EXPECT_TRUE(options->VideoCodecName.empty());
    EXPECT_FALSE(options->VideoDisable);
    EXPECT_TRUE(options->VideoLanguage.empty());
    EXPECT_EQ(options->PixelFormat, AV_PIX_FMT_NONE);
    EXPECT_TRUE(options->VideoBitstreamFilters.empty());
    options->ResetAudioStream();
    EXPECT_FALSE(options->AudioStreamCopy);

    options->SetOption("metadata", "title=x");
    options->SetOption("streamid", "0:1");
    // Metadata and stream numbers belong to one output file and must not leak into the next.
    options->ResetAfterOutput();
    EXPECT_TRUE(options->Metadata.empty());
    EXPECT_TRUE(options->StreamIds.empty());
}

// ----- what the presets make x264 do ------------------------------------------

namespace {

// x264's own report of the settings it encodes with (the SEI text of its
// first packet), after encoding one grey frame with the options applied.
std::string X264Settings(const TFFmpegOptions& options) {
    // Failures are returned as texts in angle brackets. They contain none of the expected
    // settings, so a check fails and shows the reason in its message.
    CodecContextPtr ctx = VideoEncoderContext("libx264");
    if (!ctx) return "<no libx264>";
    options.ApplyCodecOptions(ctx.get(), true);
    if (OpenEncoder(ctx.get()) < 0) return "<open failed>";
    FramePtr frame = MakeFrame();
    // Format and size must be set before av_frame_get_buffer, which works out the plane sizes from
    // them.
    frame->format = ctx->pix_fmt;
    frame->width = ctx->width;
    frame->height = ctx->height;
    frame->pts = 0;
    if (ff::av_frame_get_buffer(frame.get(), 0) < 0) return "<no frame>";
    // In 4:2:0 the two chroma planes have half the rows: 240 for luma and 120 for each of the
    // others. The whole line size is filled, padding included, and 128 in all planes is a neutral
    // grey.
    for (int plane = 0; plane < 3; ++plane)
        std::memset(frame->data[plane], 128, frame->linesize[plane] * (plane ? ctx->height / 2 : ctx->height));
    std::string stream;
    PacketPtr packet = MakePacket();
    ff::avcodec_send_frame(ctx.get(), frame.get());
    // The null frame starts draining. Without it the encoder could hold back the single picture
    // while waiting for more.
    ff::avcodec_send_frame(ctx.get(), nullptr);
    // Any negative result ends the loop, including the end of the stream after draining.
    while (ff::avcodec_receive_packet(ctx.get(), packet.get()) >= 0) {
        // The length is passed explicitly because packet data contains zero bytes.
        stream.append(reinterpret_cast<const char*>(packet->data), packet->size);
        ff::av_packet_unref(packet.get());
    }
    size_t start = stream.find("x264 - core");
    if (start == std::string::npos) return "<no settings>";
    // The report ends at a zero byte. The added spaces let a setting at either end match with its
    // separators.
    return " " + stream.substr(start, stream.find('\0', start) - start) + " ";
}

} // namespace

TEST_F(OptionsTest, PresetsReachTheEncoder) {
    // Unlike EmbeddedPresetsCarryTheirSettings, these values are reported by x264 after opening,
    // so they show what the encoder really uses.
    struct Case {
        const char* preset;
        // The spaces around each entry force a whole match: " ref=1 " matches neither "ref=16" nor
        // "mixed_ref=1".
        std::vector<const char*> settings;
    } cases[] = {
        {"libx264-default",
         {" cabac=1 ",    " ref=3 ",        " deblock=1:0:0 ", " analyse=0x3:0x113 ", " me=hex ",
          " subme=7 ",    " mixed_ref=1 ",  " me_range=16 ",   " chroma_me=1 ",       " trellis=1 ",
          " 8x8dct=1 ",   " fast_pskip=1 ", " bframes=3 ",     " b_adapt=1 ",         " direct=1 ",
          " weightb=1 ",  " weightp=2 ",    " keyint=250 ",    " keyint_min=25 ",     " scenecut=40 ",
          " qcomp=0.60 ", " qpmin=10 ",     " qpmax=51 ",      " qpstep=4 ",          " ip_ratio=1.41 "}},
        {"libx264-medium_firstpass", {" ref=1 ", " subme=2 ", " analyse=0x1:0 ", " 8x8dct=0 ", " trellis=0 "}},
        {"libx264-ultrafast", {" cabac=0 ", " subme=0 ", " me=dia ", " bframes=0 "}},
        {"libx264-veryslow", {" me=umh ", " subme=10 ", " ref=16 ", " bframes=8 ", " trellis=2 "}},
        {"libx264-baseline", {" cabac=0 ", " bframes=0 ", " 8x8dct=0 ", " weightp=0 "}},
        {"libx264-main", {" 8x8dct=0 "}},
        {"libx264-ipod640", {" cabac=0 ", " bframes=0 ", " vbv_maxrate=10000 ", " vbv_bufsize=10000 "}},
        {"libx264-lossless_medium", {" qp=0 ", " me=hex "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        options->Reset();
        options->ApplyPreset("vpre", c.preset);
        // Each preset gets a new encoder, so no setting of the previous one can remain in the
        // report.
        const std::string settings = X264Settings(*options);
        for (const char* setting : c.settings) EXPECT_THAT(settings, HasSubstr(setting));
    }
}
