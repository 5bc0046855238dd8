// The catalog shipped beside the executable, checked against the FFmpeg the
// program binds: every profile must be usable as it stands.
#include "batch/task_rules.h"
#include "engine/ff_api.h"
#include "profiles/codec_names.h"
#include "profiles/profile_catalog.h"
#include "profiles/profile_lists.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <regex>
#include <set>

namespace {

namespace fs = std::filesystem;
using taskrules::AmrNbEncoderAvailable;
using taskrules::ApplyContainerRules;
using taskrules::MatroskaForcesX264;
using taskrules::TContainerFacts;

// Loads format.dat once for the whole suite and holds its profiles against what FFmpeg can really
// do. The suite setup loads FFmpeg and fills the shared static table and status, and the setup of
// each test then stops that test if the load failed. Profiles are read straight from the table,
// while FactsOf turns one into the input of the container rules and Muxer applies those rules to
// find its output format. The first tests check order, names, codecs and lists as data. The last
// one builds ffmpeg command lines from the same profiles, encodes short clips and probes the
// results.
class ShippedCatalog : public ::testing::Test {
protected:
    // FFmpeg is loaded first because the tests call it through ff::. The load status is only
    // stored here; SetUp judges it, so a bad catalog is reported by each test with its error text
    // and line.
    static void SetUpTestSuite() {
        fixtures::LoadFFmpeg();
        table_ = new TProfileTable;
        status_ = table_->LoadCatalog(fixtures::BinDir() / "format.dat");
    }
    // The suite owns the table. Clearing the pointer after the delete leaves nothing dangling if
    // the suite is set up again in the same process.
    static void TearDownTestSuite() {
        delete table_;
        table_ = nullptr;
    }
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use
        // table()[0] without checking again.
        ASSERT_EQ(status_, csLoaded) << table_->ErrorText() << " at line " << table_->ErrorLine();
        ASSERT_FALSE(table_->Empty());
    }
    // Dereferences without a check, so it is valid only between suite setup and teardown.
    static const TProfileTable& table() { return *table_; }

    // What the task builder's container rules know of a profile.
    static TContainerFacts FactsOf(const TFormat& f) {
        TContainerFacts facts;
        facts.ProfileName = f.Name;
        facts.ProfileCode = f.ProfileCode;
        // The rules get the normalized catalog name, not the FFmpeg encoder name that
        // VideoEncoderFor returns.
        facts.VideoEncoder = NormalizeVideoEncoderName(f.VideoEncoder);
        facts.AudioEncoder = NormalizeAudioEncoderName(f.AudioEncoder);
        facts.Height = f.Height;
        return facts;
    }
    // The muxer a profile writes with, as the task builder's container rules
    // choose it: a forced format ("psp") or the extension they leave.
    static const AVOutputFormat* Muxer(const TFormat& f) {
        // Only the extension is filled in, so the format found here does not depend on codec
        // settings. The last argument is fixed to true, where the encoding test passes
        // AmrNbEncoderAvailable(), which keeps the choice independent of that encoder.
        TOutputOptions options;
        options.FileExt = f.Extension;
        ApplyContainerRules(options, FactsOf(f), true);
        if (!options.FileFormat.empty()) return ff::av_guess_format(options.FileFormat.c_str(), nullptr, nullptr);
        // Built from options.FileExt, not f.Extension, because the rules may have replaced it. The
        // file need not exist: FFmpeg matches the extension only and returns null when no muxer
        // claims it, which callers must check.
        std::string file = "output" + options.FileExt;
        return ff::av_guess_format(nullptr, file.c_str(), nullptr);
    }

    static TProfileTable* table_;
    static TCatalogStatus status_;
};
TProfileTable* ShippedCatalog::table_ = nullptr;
// Starts as a failure value, so SetUp cannot pass before LoadCatalog has reported its own result.
TCatalogStatus ShippedCatalog::status_ = csUnreadable;

// Width 0 marks a profile without video. A width of -1 means the source's size and still counts as
// video.
bool IsAudioOnly(const TFormat& f) { return f.Width == 0; }

TEST_F(ShippedCatalog, EveryCategoryHasProfilesInOrder) {
    std::map<int, int> counts;
    int previous = 0;
    for (const TFormat& f : table()) {
        EXPECT_GE(f.categoryid, pcCommonVideo) << f.Name;
        EXPECT_LE(f.categoryid, pcApplication) << f.Name;
        // Equal neighbours are allowed, so categories 1, 1, 2 pass while 1, 2, 1 fails at the
        // third profile.
        EXPECT_GE(f.categoryid, previous) << "sorted by category: " << f.Name;
        previous = f.categoryid;
        ++counts[f.categoryid];
    }
    // Indexing the map creates a zero for a category that had no profile, so a missing category
    // fails here instead of being passed over.
    for (int category = pcCommonVideo; category <= pcApplication; ++category)
        EXPECT_GE(counts[category], 2) << CategoryCaption(category);
    // Only the catalog was loaded, so its last entry must also be the last entry of the table.
    EXPECT_EQ(table().LastCatalogIndex(), table().Count() - 1);

    std::set<std::string> names;
    // insert reports false in second when the name is already in the set, so the later of two
    // equal names is the one reported.
    for (const TFormat& f : table()) EXPECT_TRUE(names.insert(f.Name).second) << "two profiles named " << f.Name;
}

TEST_F(ShippedCatalog, FirstProfileIsACommonMp4) {
    const TFormat& f = table()[0];
    EXPECT_EQ(f.categoryid, pcCommonVideo);
    EXPECT_EQ(f.Extension, ".mp4");
    // Compared after mapping, so the catalog may spell the codec in its own way as long as it
    // leads to this encoder.
    EXPECT_EQ(VideoEncoderFor(f.VideoEncoder), "libx264");
    EXPECT_EQ(AudioEncoderFor(f.AudioEncoder), "aac");
    EXPECT_NE(f.Width, 0);
}

TEST_F(ShippedCatalog, AudioOnlyFormatsArePresent) {
    std::set<std::string> extensions;
    // Only audio profiles are collected; a video profile with one of these extensions would not
    // satisfy the list below.
    for (const TFormat& f : table())
        if (IsAudioOnly(f)) extensions.insert(f.Extension);
    for (const char* ext : {".mp3", ".aac", ".m4a", ".wav", ".flac", ".ogg", ".wma", ".ac3", ".aiff", ".au", ".mka"})
        EXPECT_TRUE(extensions.count(ext)) << ext;
}

TEST_F(ShippedCatalog, EveryExtensionHasAMuxer) {
    for (const TFormat& f : table()) {
        SCOPED_TRACE(f.Name);
        // Searching backwards from position 0 can match only at the start: ".mp4" gives 0 and
        // "mp4" gives npos. The dot matters because Muxer appends the extension directly to
        // "output".
        ASSERT_EQ(f.Extension.rfind('.', 0), 0u) << f.Extension;
        const AVOutputFormat* muxer = Muxer(f);
        ASSERT_NE(muxer, nullptr) << f.Extension;
        // The muxer must have a default codec for the profile's main stream, which is what a
        // profile naming no codec falls back on.
        if (IsAudioOnly(f)) {
            EXPECT_NE(muxer->audio_codec, AV_CODEC_ID_NONE) << muxer->name;
        } else {
            EXPECT_NE(muxer->video_codec, AV_CODEC_ID_NONE) << muxer->name;
        }
    }
}

// Every codec a profile offers (its lists and its defaults) must map to an
// encoder of the right kind that its container accepts.
TEST_F(ShippedCatalog, EveryCodecMapsToAnEncoderTheContainerTakes) {
    // Gathers encoder names over the whole catalog for the closing loop, which would expose a test
    // that passed because it looked at too little.
    std::set<std::string> checked;
    for (const TFormat& f : table()) {
        SCOPED_TRACE(f.Name);
        const AVOutputFormat* muxer = Muxer(f);
        ASSERT_NE(muxer, nullptr);
        // A failed ASSERT inside the lambda returns from the lambda only, so the remaining codecs
        // and profiles are still checked.
        auto check = [&](const std::string& name, AVMediaType type) {
            std::string encoderName = type == AVMEDIA_TYPE_VIDEO ? VideoEncoderFor(name) : AudioEncoderFor(name);
            const AVCodec* encoder = nullptr;
            if (encoderName.empty()) {
                // "Default": the container's own codec.
                AVCodecID id = type == AVMEDIA_TYPE_VIDEO ? muxer->video_codec : muxer->audio_codec;
                encoder = ff::avcodec_find_encoder(id);
                ASSERT_NE(encoder, nullptr) << "no encoder for the default codec of " << muxer->name;
            } else {
                encoder = ff::avcodec_find_encoder_by_name(encoderName.c_str());
                ASSERT_NE(encoder, nullptr) << name << " -> " << encoderName;
            }
            EXPECT_EQ(encoder->type, type) << name;
            // FFmpeg answers 1 for yes, 0 for no and a negative value when the muxer gives no
            // information. Only a clear no fails.
            int accepted = ff::avformat_query_codec(muxer, encoder->id, FF_COMPLIANCE_NORMAL);
            EXPECT_NE(accepted, 0) << muxer->name << " does not take " << encoder->name;
            // Records the name of the encoder found, so a codec reached as the container's default
            // counts like one named in a list.
            checked.insert(encoder->name);
        };
        if (!IsAudioOnly(f)) {
            check(f.VideoEncoder, AVMEDIA_TYPE_VIDEO);
            for (const std::string& item : SplitProfileList(f.VideoEnclist)) check(item, AVMEDIA_TYPE_VIDEO);
        }
        check(f.AudioEncoder, AVMEDIA_TYPE_AUDIO);
        for (const std::string& item : SplitProfileList(f.AudioEnclist)) check(item, AVMEDIA_TYPE_AUDIO);
    }
    // The mapping was really exercised.
    for (const char* name : {"libx264", "libxvid", "mpeg4", "libmp3lame", "aac", "ac3", "mp2", "wmav2", "flac"})
        EXPECT_TRUE(checked.count(name)) << name;
}

// Each list splits into items of the panel's forms, and the profile's own
// values are among them, so the panel can show them.
TEST_F(ShippedCatalog, ListsHoldTheProfilesOwnValues) {
    const std::regex sizeItem(R"(\d+\*\d+|.*Keep Original.*)");
    // Accepts "25 fps" and "29.97 fps" but not "25. fps": a decimal point needs digits on both
    // sides.
    const std::regex fpsItem(R"(\d+(\.\d+)? fps)");
    const std::regex kbpsItem(R"(\d+(\.\d+)? kbps)");
    const std::regex hzItem(R"(\d+ Hz)");
    const std::regex channelItem(R"(1 Channel Mono|2 Channels Stereo|6 Channels|\d+)");
    // Compares whole strings exactly, so a difference in spacing or number format counts as
    // missing.
    auto contains = [](const std::vector<std::string>& items, const std::string& item) {
        return std::find(items.begin(), items.end(), item) != items.end();
    };
    auto checkForm = [](const std::vector<std::string>& items, const std::regex& form, const char* what) {
        // Checked separately because the loop below would pass an empty list without testing
        // anything.
        EXPECT_FALSE(items.empty()) << what;
        for (const std::string& item : items) EXPECT_TRUE(std::regex_match(item, form)) << what << " [" << item << "]";
    };
    for (const TFormat& f : table()) {
        SCOPED_TRACE(f.Name);
        std::vector<std::string> audioBitrates = SplitProfileList(f.AudioBitrateList);
        std::vector<std::string> sampleRates = SplitProfileList(f.SampleRateList);
        std::vector<std::string> channels = SplitProfileList(f.ChannelList);
        std::vector<std::string> audioCodecs = SplitProfileList(f.AudioEnclist);
        checkForm(audioBitrates, kbpsItem, "audio bit rates");
        checkForm(sampleRates, hzItem, "sample rates");
        checkForm(channels, channelItem, "channels");
        // Lists hold display text while profiles hold numbers, so each number goes through its
        // item text function before the lookup.
        EXPECT_TRUE(contains(audioBitrates, AudioBitrateItemText(f.Audio_Bitrate))) << f.Audio_Bitrate;
        EXPECT_TRUE(contains(sampleRates, SampleRateItemText(f.Sample_Rate))) << f.Sample_Rate;
        EXPECT_TRUE(contains(channels, ChannelsItemText(f.Channels))) << f.Channels;
        EXPECT_TRUE(contains(audioCodecs, CodecItemText(f.AudioEncoder))) << f.AudioEncoder;
        EXPECT_GT(f.Audio_Bitrate, 0);
        EXPECT_GT(f.Sample_Rate, 0);
        EXPECT_GT(f.Channels, 0);

        // Audio profiles must have zero height and video bit rate, and the video lists are not
        // examined for them.
        if (IsAudioOnly(f)) {
            EXPECT_EQ(f.Height, 0);
            EXPECT_EQ(f.Video_Bitrate, 0);
            continue;
        }
        std::vector<std::string> sizes = SplitProfileList(f.SizeList);
        std::vector<std::string> frameRates = SplitProfileList(f.FrameRateList);
        std::vector<std::string> videoBitrates = SplitProfileList(f.VideoBitrateList);
        std::vector<std::string> videoCodecs = SplitProfileList(f.VideoEnclist);
        checkForm(sizes, sizeItem, "sizes");
        checkForm(frameRates, fpsItem, "frame rates");
        checkForm(videoBitrates, kbpsItem, "video bit rates");
        EXPECT_TRUE(contains(videoBitrates, VideoBitrateItemText(f.Video_Bitrate))) << f.Video_Bitrate;
        EXPECT_TRUE(contains(videoCodecs, CodecItemText(f.VideoEncoder))) << f.VideoEncoder;
        EXPECT_GT(f.Video_Bitrate, 0);
        if (f.Width == -1) {
            // Same size as the source: the panel finds no "-1*-1" and shows
            // its first item, which must be the keep item. Such profiles keep
            // the source's frame rate too (0 = not given).
            EXPECT_EQ(f.Height, -1);
            ASSERT_FALSE(sizes.empty());
            EXPECT_NE(sizes[0].find("Keep Original"), std::string::npos);
            if (f.Frame_Rate != 0) EXPECT_TRUE(contains(frameRates, FrameRateItemText(f.Frame_Rate)));
        } else {
            EXPECT_GT(f.Width, 0);
            EXPECT_GT(f.Height, 0);
            EXPECT_EQ(f.Width % 2, 0) << "4:2:0 encoders need even sizes";
            EXPECT_EQ(f.Height % 2, 0);
            EXPECT_TRUE(contains(sizes, SizeItemText(f.Width, f.Height))) << f.Width << "x" << f.Height;
            // Unlike the branch above, a frame rate of 0 is not excused here: a profile with a
            // fixed size must name a rate from its list.
            EXPECT_TRUE(contains(frameRates, FrameRateItemText(f.Frame_Rate))) << f.Frame_Rate;
        }
    }
}

// Container rules of the task builder that the catalog must agree with.
TEST_F(ShippedCatalog, ContainerRulesAgree) {
    for (const TFormat& f : table()) {
        SCOPED_TRACE(f.Name);
        if (f.Extension == ".flv" || f.Extension == ".swf") {
            for (const std::string& item : SplitProfileList(f.SampleRateList))
                EXPECT_TRUE(item == "11025 Hz" || item == "22050 Hz" || item == "44100 Hz") << item;
        }
        if (f.Extension == ".vob") {
            EXPECT_TRUE(f.Height == 480 || f.Height == 576) << f.Height;
            EXPECT_EQ(f.Norm, f.Height == 480 ? 2 : 1);
            EXPECT_EQ(f.Sample_Rate, 48000);
        }
        if (f.Extension == ".mpg") {
            EXPECT_TRUE(f.ProfileCode == "mpg1" || f.ProfileCode == "mpg2") << f.ProfileCode;
            const char* forced = f.ProfileCode == "mpg1" ? "mpeg1video" : "mpeg2video";
            EXPECT_EQ(VideoEncoderFor(f.VideoEncoder), forced);
        }
        if (f.Extension == ".mkv") {
            TContainerFacts facts = FactsOf(f);
            facts.ProfileKnown = true;
            facts.ProfileVideoCodecs = f.VideoEnclist;
            // Matroska forces H.264 where the profile offers it; HEVC, AV1 and FFV1 profiles offer only others.
            if (MatroskaForcesX264(facts))
                EXPECT_EQ(VideoEncoderFor(f.VideoEncoder), "libx264") << "forced for Matroska";
            else
                EXPECT_NE(VideoEncoderFor(f.VideoEncoder), "libx264");
        }
        if (f.Extension == ".wma") EXPECT_EQ(AudioEncoderFor(f.AudioEncoder), "wmav2") << "forced for WMA";
        if (f.Name.find("PS3") != std::string::npos) EXPECT_EQ(f.ProfileCode, "PS3 ");
    }
    // A few of the rules' results written out, so that a change of the rules
    // themselves shows here too.
    TFormat psp;
    psp.Name = "PSP Video";
    psp.Extension = ".mp4";
    EXPECT_STREQ(Muxer(psp)->name, "psp");
    TFormat wmv;
    wmv.Extension = ".wmv";
    TOutputOptions options;
    options.FileExt = wmv.Extension;
    ApplyContainerRules(options, FactsOf(wmv), true);
    EXPECT_EQ(options.VideoCodec, "wmv2");
    EXPECT_EQ(options.AudioCodec, "wmav2");
    TFormat mpg;
    mpg.Extension = ".mpg";
    mpg.ProfileCode = "MPG1";
    options = TOutputOptions{};
    options.FileExt = mpg.Extension;
    ApplyContainerRules(options, FactsOf(mpg), true);
    EXPECT_EQ(options.VideoCodec, "mpeg1video");
}

// Independent check with the ffmpeg tool: each profile's own settings, with
// its codec names mapped and the container rules the task builder applies,
// make a playable file of the expected streams.
TEST_F(ShippedCatalog, DefaultsEncodeWithTheFfmpegTool) {
    fixtures::TempDir dir;
    std::set<std::string> done;
    int index = 0;
    for (const TFormat& f : table()) {
        SCOPED_TRACE(f.Name);
        const bool hasVideo = !IsAudioOnly(f);
        // The picture size matters only to encoders with fixed sizes; the
        // others encode a small picture to keep the check quick.
        const std::string mappedVideo = VideoEncoderFor(f.VideoEncoder);
        const bool fixedSize = mappedVideo == "dvvideo" || mappedVideo == "h263" || f.Extension == ".vob";
        // True when the small 160x120 picture is used. A 1280x720 libx264 profile encodes at
        // 160x120, while a 720x576 .vob profile keeps its own size.
        const bool keep = f.Width == -1 || !fixedSize;
        const int width = keep ? 160 : f.Width, height = keep ? 120 : f.Height;
        // The generated source needs some rate, so 25 stands in when the profile gives none. The
        // -r option further down is still left out in that case.
        const double rate = f.Frame_Rate > 0 ? f.Frame_Rate : 25;
        std::string videoCodec = VideoEncoderFor(f.VideoEncoder);
        std::string videoTag = MapVideoEncoder(NormalizeVideoEncoderName(f.VideoEncoder)).Tag;
        std::string audioCodec = AudioEncoderFor(f.AudioEncoder);
        int64_t sampleRate = f.Sample_Rate, audioBitrate = f.Audio_Bitrate;
        int channels = f.Channels;
        // The task builder's own container rules, on the settings this check encodes with.
        TOutputOptions options;
        // The settings go in before the rules run and are read back afterwards, because the rules
        // may change any of them. The command must use the values read back.
        options.FileExt = f.Extension;
        options.VideoCodec = videoCodec;
        options.AudioCodec = audioCodec;
        options.AudioSampleRate = static_cast<int>(sampleRate);
        options.AudioBitrate = static_cast<int>(audioBitrate);
        options.AudioChannels = channels;
        if (hasVideo) options.FrameSize = std::to_string(width) + "x" + std::to_string(height);
        // Here the real availability is passed, because the tool has to encode with whatever the
        // rules select.
        ApplyContainerRules(options, FactsOf(f), AmrNbEncoderAvailable());
        videoCodec = options.VideoCodec;
        audioCodec = options.AudioCodec;
        sampleRate = options.AudioSampleRate;
        audioBitrate = options.AudioBitrate;
        channels = options.AudioChannels;
        const std::string format = options.FileFormat;
        std::string target;
        if (options.TargetType == 3) target = options.TargetNorm == 1 ? "pal-dvd" : "ntsc-dvd";
        // Both inputs are generated by lavfi, so no sample media is needed. At 25 fps, 0.12
        // seconds comes to three frames.
        std::string args =
            "-f lavfi -i sine=frequency=440:sample_rate=" + std::to_string(sampleRate) + ":duration=0.12";
        if (hasVideo)
            args = "-f lavfi -i testsrc2=size=" + std::to_string(width) + "x" + std::to_string(height) +
                   ":rate=" + ShortNumberText(rate) + ":duration=0.12 " + args;
        args += " -shortest -map_metadata -1";
        if (!target.empty()) args += " -target " + target;
        if (hasVideo) {
            if (!videoCodec.empty()) args += " -c:v " + videoCodec;
            if (!videoTag.empty()) args += " -vtag " + videoTag;
            if (!keep) args += " -s " + std::to_string(width) + "x" + std::to_string(height);
            // Left out with a -target, since the DVD presets set the frame rate themselves.
            if (f.Frame_Rate > 0 && target.empty()) args += " -r " + ShortNumberText(f.Frame_Rate);
            args += " -b:v " + std::to_string(f.Video_Bitrate);
            if (videoCodec == "libx264") args += " -preset ultrafast"; // speed of the check only
        } else {
            args += " -vn";
        }
        if (!audioCodec.empty()) args += " -c:a " + audioCodec;
        args += " -b:a " + std::to_string(audioBitrate) + " -ar " + std::to_string(sampleRate) + " -ac " +
                std::to_string(channels);
        if (!format.empty()) args += " -f " + format;
        // Profiles that differ only in bit rates, or in frame rates where the
        // encoder takes any rate, encode alike.
        std::string key = std::regex_replace(args, std::regex(" -b:[va] [0-9]+"), "");
        if (videoCodec != "mpeg1video" && videoCodec != "mpeg2video" && videoCodec != "dvvideo")
            key = std::regex_replace(key, std::regex("rate=[0-9.]+|-r [0-9.]+"), "");
        // The extension is added because args does not contain the output name, and two containers
        // could otherwise share a key.
        if (!done.insert(f.Extension + key).second) continue;
        // The index advances only for profiles that are really encoded, which keeps file names
        // unique. The extension is the one the rules left.
        fs::path out = dir / ("profile" + std::to_string(index++) + options.FileExt);
        // With -nostdin the tool does not read the test's own input, and -y stops it from asking
        // before overwriting.
        std::string command =
            "ffmpeg -nostdin -y -hide_banner -loglevel error " + args + " " + fixtures::Quote(out.string());
        ASSERT_EQ(fixtures::Run(command), 0) << command;
        std::string streams = fixtures::Probe(out, "stream=codec_type,width,height");
        EXPECT_NE(streams.find("audio"), std::string::npos) << command;
        if (hasVideo) {
            // The probe is expected to print type, width and height on successive lines, so a
            // small picture must appear as "video", "160", "120".
            std::string size = "video\n" + std::to_string(width) + "\n" + std::to_string(height);
            EXPECT_NE(streams.find(size), std::string::npos) << command << "\n" << streams;
        }
    }
}

// The catalog only grows: its version names the newest profiles, the
// profiles of the first version keep their Ids (1 to 143, in file order),
// every later profile has a new Id and comes after every older one of its
// category, so the places inside a submenu stay.
TEST_F(ShippedCatalog, LaterProfilesAreAppendedWithNewIds) {
    EXPECT_EQ(table().CatalogVersion(), 2);
    std::set<int32_t> ids;
    std::map<int, int> newestSince; // category -> the highest version seen so far
    int first = 0;
    for (const TFormat& f : table()) {
        SCOPED_TRACE(f.Name);
        EXPECT_TRUE(ids.insert(f.Id).second) << "two profiles with Id " << f.Id;
        EXPECT_GE(f.Since, 1);
        EXPECT_LE(f.Since, table().CatalogVersion());
        EXPECT_GE(f.Since, newestSince[f.categoryid]) << "an older profile behind a newer one";
        newestSince[f.categoryid] = f.Since;
        if (f.Since == 1) {
            ++first;
            EXPECT_LE(f.Id, 143);
        } else {
            EXPECT_GT(f.Id, 143);
        }
    }
    EXPECT_EQ(first, 143);
    for (int category = pcCommonVideo; category <= pcApplication; ++category)
        if (category != pcTVVideo && category != pcIPod && category != pcBlackBerry && category != pcNokia)
            EXPECT_EQ(newestSince[category], 2) << CategoryCaption(category) << " has today's profiles";
}

// What the later catalog tags promise is something the encoders can do:
// a pixel format the default encoder takes, a sample format its audio
// encoder takes, a level and profile of H.264 or HEVC, hvc1 only on HEVC.
TEST_F(ShippedCatalog, LaterTagsFitTheirEncoders) {
    for (const TFormat& f : table()) {
        SCOPED_TRACE(f.Name);
        const std::string video = VideoEncoderFor(f.VideoEncoder);
        if (!f.PixelFormat.empty()) {
            const AVCodec* codec = ff::avcodec_find_encoder_by_name(video.c_str());
            ASSERT_NE(codec, nullptr) << video;
            const AVPixelFormat format = ff::av_get_pix_fmt(f.PixelFormat.c_str());
            ASSERT_NE(format, AV_PIX_FMT_NONE) << f.PixelFormat;
            bool taken = !codec->pix_fmts;
            for (const AVPixelFormat* p = codec->pix_fmts; p && *p != AV_PIX_FMT_NONE; ++p)
                taken = taken || *p == format;
            EXPECT_TRUE(taken) << video << " does not take " << f.PixelFormat;
        }
        if (!f.SampleFormat.empty()) {
            const AVCodec* codec = ff::avcodec_find_encoder_by_name(AudioEncoderFor(f.AudioEncoder).c_str());
            ASSERT_NE(codec, nullptr);
            const AVSampleFormat format = ff::av_get_sample_fmt(f.SampleFormat.c_str());
            bool taken = false;
            for (const AVSampleFormat* p = codec->sample_fmts; p && *p != AV_SAMPLE_FMT_NONE; ++p)
                taken = taken || *p == format;
            EXPECT_TRUE(taken) << codec->name << " does not take " << f.SampleFormat;
        }
        if (!f.Level.empty() || !f.VideoProfile.empty()) EXPECT_TRUE(video == "libx264" || video == "libx265") << video;
        if (!f.Level.empty()) EXPECT_TRUE(std::regex_match(f.Level, std::regex(R"([1-6]\.[0-3])"))) << f.Level;
        if (!f.VideoTag.empty()) {
            EXPECT_EQ(f.VideoTag, "hvc1");
            EXPECT_EQ(video, "libx265");
            EXPECT_TRUE(f.Extension == ".mp4" || f.Extension == ".mov") << f.Extension;
        }
        if (f.TargetSize > 0) EXPECT_GE(f.TargetSize, 1000 * 1000) << "a target of a megabyte or more";
    }
}

} // namespace
