// movaro-cli --audio-track as a user runs it: the values it takes and the
// errors of those it refuses (with their exit status), and real
// conversions of a file with two sound tracks whose outputs are counted and
// read with ffprobe.
#include "tests/common/fixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

// Checks --audio-track through the installed movaro-cli, with two tables of cases that share one
// fixture. The fixture puts the program and an empty output folder into a temporary directory, and
// its helpers quote paths and run command lines there. One test uses dry runs to compare exit
// status and messages; the other converts for real and reads the resulting streams back.
class CliTracks : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures::InstallCli(dir.path());
        fs::create_directory(dir / "out");
    }
    fixtures::CliResult Cli(const std::string& arguments) { return fixtures::RunCli(dir.path(), arguments); }
    std::string Q(const fs::path& path) { return fixtures::Quote(path.string()); }

    fixtures::TempDir dir;
};

TEST_F(CliTracks, ValuesTakenAndRefused) {
    const std::string tracks = Q(fixtures::TwoSoundTracks());
    // The -an option leaves out sound, which gives the case where even track 1 does not exist.
    const std::string silent = Q(fixtures::Media("tracks_silent.mp4",
                                                 "-f lavfi -i testsrc=size=160x120:duration=1 "
                                                 "-an -c:v libx264 -preset ultrafast"));
    // The inner quotes keep the profile name one argument, and the trailing space lets the cases
    // append options directly.
    const std::string mkv = "-p 'MKV Video - Matroska (same size as source)' ";
    struct TCase {
        std::string arguments;
        int status;
        std::string text; // in the dry run's task lines (status 0), else in the error
    } cases[] = {
        {mkv + "--audio-track 2 " + tracks, 0, "audio_track=2"},
        {mkv + "--audio-track=all " + tracks, 0, "audio_track=all"},
        {"-p 'MP4 Video - H.264' --audio-track ALL " + tracks, 0, "audio_track=all"},
        {mkv + "--audio-track 0 " + tracks, 2, "--audio-track: '0' is not a track number from 1 or all"},
        {mkv + "--audio-track second " + tracks, 2, "--audio-track: 'second' is not a track number from 1 or all"},
        {mkv + tracks + " --audio-track", 2, "option '--audio-track' needs a value"},
        {"-p 'AVI Video - Xvid' --audio-track all " + tracks, 2,
         "--audio-track all: only MKV, MP4 and MOV outputs keep all tracks; 'AVI Video - Xvid' makes .avi files"},
        {"--merge --audio-track 1 " + tracks + " " + tracks, 2, "--audio-track does not apply to --merge"},
        {mkv + "--audio-track 3 " + tracks, 1, "--audio-track 3: the file has 2 sound tracks"},
        {mkv + "--audio-track 1 " + silent, 1, "--audio-track 1: the file has no sound track"},
    };
    // Status 2 marks a command line refused for its own values, such as track 0; status 1 marks a
    // valid value the file cannot satisfy, such as track 3 of 2.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.arguments);
        const fixtures::CliResult result = Cli("convert --dry-run -o " + Q(dir / "out") + " " + c.arguments);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_THAT(c.status == 0 ? result.out : result.err, HasSubstr(c.text));
        // The help hint is expected only for command line errors, not when the file lacks the
        // track.
        if (c.status == 2) EXPECT_THAT(result.err, HasSubstr("Try 'movaro-cli --help'."));
    }
}

TEST_F(CliTracks, ConvertsTheChosenTrackOrAllOfThem) {
    const std::string tracks = Q(fixtures::TwoSoundTracks());
    struct TCase {
        const char* profile;
        const char* choice;
        const char* output;    // its name in the output folder
        const char* languages; // of its sound streams, one a line
    } cases[] = {
        {"MKV Video - Matroska (same size as source)", "2", "chosen.mkv", "ger"},
        {"MKV Video - Matroska (same size as source)", "all", "all.mkv", "eng\nger"},
        {"MP4 Video - H.264 (same size as source)", "all", "all.mp4", "eng\nger"},
        {"MOV Video - QuickTime", "all", "all.mov", "eng\nger"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.output);
        // The stem goes to --name and the profile supplies the extension: "chosen" with the MKV
        // profile must give chosen.mkv. Distinct stems keep the cases apart in the shared output
        // folder.
        const fs::path stem = fs::path(c.output).stem();
        const fixtures::CliResult result =
            Cli("convert -o " + Q(dir / "out") + " -p " + fixtures::Quote(c.profile) + " --audio-track " + c.choice +
                " --name " + stem.string() + " " + tracks);
        ASSERT_EQ(result.status, 0) << result.err;
        const fs::path output = dir / "out" / c.output;
        ASSERT_TRUE(fs::exists(output));
        // One language a line checks number, order and choice together: "2" must leave only "ger",
        // while "all" must give "eng" and then "ger".
        EXPECT_EQ(fixtures::Probe(output, "stream_tags=language", "a"), c.languages);
        // An exact match, so a second video stream would fail as well as a lost one.
        EXPECT_EQ(fixtures::Probe(output, "stream=codec_type", "v"), "video") << "the picture stays";
    }
}

} // namespace
