// Files as people have them that do not fit their profile, through the
// probe, the task builder and the encoder, and movaro-cli where it reports.
#include "tests/batch/source_convert.h"
#include "tests/common/fixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

fs::path VideoOnly() {
    return fixtures::Media("faults_video_only.mp4",
                           "-f lavfi -i testsrc=size=176x144:rate=25:duration=2 "
                           "-c:v libx264 -preset ultrafast -pix_fmt yuv420p");
}

// The mean of the pictures' average luma, as the ffmpeg tool measures it.
double MeanLuma(const fs::path& file) {
    std::istringstream lines(fixtures::Capture("ffprobe -v error -f lavfi -i " +
                                               fixtures::Quote("movie=filename='" + file.string() + "',signalstats") +
                                               " -show_entries frame_tags=lavfi.signalstats.YAVG -of csv=p=0"));
    std::vector<double> values;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) values.push_back(std::stod(line));
    return values.empty() ? -1 : std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}

// HDR pictures for 8-bit outputs are tone-mapped to BT.709.
TEST(SourceFaults, HdrSourcesAreToneMappedForEightBitOutputs) {
    struct TSource {
        const char* name;
        const char* reference; // the ffmpeg tool's tone-mapped copy
        const char* transfer;  // as the ffmpeg tool names it
    };
    const TSource sources[] = {{"faults_pq.mkv", "faults_pq_sdr.mkv", "smpte2084"},
                               {"faults_hlg.mkv", "faults_hlg_sdr.mkv", "arib-std-b67"}};
    for (const TSource& s : sources) {
        const std::string transfer = s.transfer;
        const fs::path source =
            fixtures::Media(s.name,
                            "-f lavfi -i testsrc2=size=320x240:rate=25:duration=0.4 -pix_fmt yuv420p10le -c:v libx265 "
                            "-x265-params log-level=error:colorprim=bt2020:transfer=" +
                                transfer + ":colormatrix=bt2020nc -color_primaries bt2020 -color_trc " + transfer +
                                " -colorspace bt2020nc");
        ASSERT_EQ(fixtures::Probe(source, "stream=color_transfer", "v:0"), transfer);
        // The same chain, run by the ffmpeg tool.
        const fs::path reference = fixtures::Media(
            s.reference,
            "-i " + fixtures::Quote(source.string()) +
                " -vf zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=hable:desat=0,"
                "zscale=t=bt709:m=bt709:r=tv,format=yuv420p -c:v libx264 -preset ultrafast -qp 0");
        const double expected = MeanLuma(reference);
        ASSERT_GT(expected, 0);
        for (const char* profile : {"MP4 Video - H.264 (same size as source)", "MP4 Video - MPEG-4"}) {
            SCOPED_TRACE(std::string(s.name) + " " + profile);
            fixtures::TempDir dir;
            const TConverted done = Convert(source, profile, dir.path());
            ASSERT_TRUE(done.Finished) << done.Error;
            EXPECT_NEAR(MeanLuma(done.Options.FileName), expected, expected * 0.05);
            EXPECT_EQ(fixtures::Probe(done.Options.FileName,
                                      "stream=pix_fmt,color_primaries,color_transfer,color_space", "v:0"),
                      "yuv420p\nbt709\nbt709\nbt709");
        }
    }
}

// The value of the first "key=a/b" (or "key=a") ffprobe prints; -1 when none.
double RationalAfter(const std::string& text, const std::string& key) {
    const size_t at = text.find(key);
    if (at == std::string::npos) return -1;
    std::istringstream value(text.substr(at + key.size()));
    double num = 0, den = 1;
    char slash = 0;
    value >> num;
    if (value.peek() == '/') value >> slash >> den;
    return den != 0 ? num / den : -1;
}

// HDR10 and HLG pictures through the 10-bit HEVC and AV1 profiles stay HDR:
// 10-bit pictures with the source's colour tags, and the HDR10 source's
// mastering display and light levels in the stream (its first picture's
// side data, as a player reads them) and in the container.
TEST(SourceFaults, HdrSourcesKeepTheirColourAndLightLevelsInTenBitProfiles) {
    struct TSource {
        const char* name;
        const char* transfer;
        bool hdr10; // mastering display and light levels given
    };
    const TSource sources[] = {{"faults_hdr10.mkv", "smpte2084", true}, {"faults_hlg10.mkv", "arib-std-b67", false}};
    const char* const profiles[] = {"MP4 Video - HEVC 10-bit (same size as source)",
                                    "MKV Video - AV1 (same size as source)"};
    for (const TSource& s : sources) {
        const std::string transfer = s.transfer;
        const std::string light = s.hdr10 ? ":master-display=G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)"
                                            "L(10000000,1):max-cll=1000,400"
                                          : "";
        const fs::path source =
            fixtures::Media(s.name,
                            "-f lavfi -i testsrc2=size=320x240:rate=25:duration=0.4 -pix_fmt yuv420p10le -c:v libx265 "
                            "-x265-params \"log-level=error:colorprim=bt2020:transfer=" +
                                transfer + ":colormatrix=bt2020nc" + light + "\" -color_primaries bt2020 -color_trc " +
                                transfer + " -colorspace bt2020nc -chroma_sample_location topleft");
        for (const char* profile : profiles) {
            SCOPED_TRACE(std::string(s.name) + " " + profile);
            fixtures::TempDir dir;
            const TConverted done = Convert(source, profile, dir.path());
            ASSERT_TRUE(done.Finished) << done.Error;
            const fs::path& out = done.Options.FileName;
            EXPECT_EQ(fixtures::Probe(out, "stream=pix_fmt,color_primaries,color_transfer,color_space", "v:0"),
                      "yuv420p10le\nbt2020nc\n" + transfer + "\nbt2020"); // in ffprobe's order
            if (std::string(profile).find("HEVC") != std::string::npos)   // the AV1 wrapper of these libraries drops it
                EXPECT_EQ(fixtures::Probe(out, "stream=chroma_location", "v:0"), "topleft");
            const std::string frame =
                fixtures::Capture("ffprobe -v error -select_streams v:0 -read_intervals %+#1 -show_frames " +
                                  fixtures::Quote(out.string()));
            const std::string stream = fixtures::Capture("ffprobe -v error -select_streams v:0 -show_streams " +
                                                         fixtures::Quote(out.string()));
            for (const std::string* where : {&frame, &stream}) {
                const bool mastering = where->find("Mastering display metadata") != std::string::npos;
                EXPECT_EQ(mastering, s.hdr10) << *where;
                if (!s.hdr10) continue;
                EXPECT_NEAR(RationalAfter(*where, "max_luminance="), 1000, 1) << *where; // cd/m2, in any fraction
                EXPECT_NE(where->find("max_content=1000"), std::string::npos) << *where;
                EXPECT_NE(where->find("max_average=400"), std::string::npos) << *where;
            }
        }
    }
}

// A source cut short is converted as far as it goes and says where it ended.
TEST(SourceFaults, ASourceCutShortConvertsWhatIsThereAndSaysWhere) {
    // The index at the front says 20 s; the second half of the file is gone.
    const fs::path whole = fixtures::Media("faults_twenty_seconds.mp4",
                                           "-f lavfi -i testsrc=size=160x120:rate=10:duration=20 "
                                           "-f lavfi -i sine=sample_rate=22050:duration=20 -c:v libx264 "
                                           "-preset ultrafast -pix_fmt yuv420p -g 10 -c:a aac -b:a 32k "
                                           "-movflags +faststart");
    fixtures::TempDir dir;
    const fs::path cut = dir / "download.mp4";
    fs::copy_file(whole, cut);
    fs::resize_file(cut, fs::file_size(cut) / 2);

    const TConverted done = Convert(cut, "MP4 Video - MPEG-4", dir.path());
    ASSERT_TRUE(done.Finished) << done.Error;
    const std::regex note("the source ended at ([0-9.]+) s of 20 s");
    double ended = -1;
    for (const std::string& line : done.Log)
        if (std::smatch m; std::regex_search(line, m, note)) ended = std::stod(m[1]);
    ASSERT_GT(ended, 3) << "no note of the early end";
    EXPECT_LT(ended, 17);
    EXPECT_NEAR(fixtures::ProbeDuration(done.Options.FileName), ended, 0.5);

    // movaro-cli converts it and says the same; a whole file gets no note.
    fixtures::InstallCli(dir.path());
    const fixtures::CliResult cli = fixtures::RunCli(
        dir.path(), "convert -o " + fixtures::Quote((dir / "cli").string()) + " -p 'MP4 Video - MPEG-4' " +
                        fixtures::Quote(cut.string()) + " " + fixtures::Quote(whole.string()));
    EXPECT_EQ(cli.status, 0) << cli.err;
    EXPECT_EQ(cli.lines().size(), 2u) << cli.out;
    EXPECT_THAT(cli.err, HasSubstr("download.mp4: the source ended at "));
    EXPECT_THAT(cli.err, ::testing::Not(HasSubstr(whole.filename().string() + ": the source ended")));
}

// A video without sound gets a silent track where the container needs one.
TEST(SourceFaults, AVideoWithoutSoundGetsASilentTrackWhereTheContainerNeedsOne) {
    struct TCase {
        const char* profile;
        const char* audio; // the output's sound codec, empty for none
    };
    const TCase cases[] = {
        {"PSP Video - H.264", "aac"},
        {"PSP Video - MPEG-4", "aac"},
        {"MP4 Video - H.264", ""}, // plays without sound: none is made up
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.profile);
        fixtures::TempDir dir;
        const TConverted done = Convert(VideoOnly(), c.profile, dir.path());
        ASSERT_TRUE(done.Finished) << done.Error;
        const fs::path out = done.Options.FileName;
        EXPECT_EQ(fixtures::Probe(out, "stream=codec_name", "a"), c.audio);
        EXPECT_NEAR(fixtures::ProbeDuration(out), 2.0, 0.2);
        if (std::string(c.audio).empty()) continue;
        EXPECT_EQ(fixtures::Probe(out, "stream=sample_rate,channels", "a"), "48000\n2");
        EXPECT_NEAR(std::stod(fixtures::Probe(out, "stream=duration", "a")), 2.0, 0.2);
        const std::string volume = fixtures::Capture(
            "ffmpeg -nostdin -hide_banner -i " + fixtures::Quote(out.string()) + " -af volumedetect -f null - 2>&1");
        EXPECT_THAT(volume, HasSubstr("max_volume: -91.0 dB")) << "the track is silent";
    }
}

// An audio profile for a file without sound fails with a plain reason.
TEST(SourceFaults, AnAudioProfileForAFileWithoutSoundSaysWhy) {
    const std::string reason = "Output file #0 does not contain any stream\nThe file has no sound track.";
    fixtures::TempDir dir;
    const TConverted done = Convert(VideoOnly(), "MP3 - MPEG Layer-3 Audio", dir.path());
    EXPECT_FALSE(done.Finished);
    EXPECT_EQ(done.Error, reason);

    fixtures::InstallCli(dir.path());
    const fixtures::CliResult cli =
        fixtures::RunCli(dir.path(), "convert -o " + fixtures::Quote((dir / "cli").string()) +
                                         " -p 'MP3 - MPEG Layer-3 Audio' " + fixtures::Quote(VideoOnly().string()));
    EXPECT_EQ(cli.status, 1);
    EXPECT_THAT(cli.err, HasSubstr(reason));
    EXPECT_TRUE(cli.lines().empty()) << cli.out;
}

} // namespace
