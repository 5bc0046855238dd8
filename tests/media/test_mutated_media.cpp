// Damaged media: truncated, bit-flipped, partly zeroed and shuffled copies of
// small files in every container the catalog writes, each put through what the program does with a
// file (probe, still picture, playback start: movaro_media_check) and through
// a conversion by movaro-cli with the codec threading it ships. Each run is a
// child process with a deadline and a memory cap; it must end with a reported
// error or a valid output, never a crash, a sanitizer's report or a hang.
#include "tests/common/fixtures.h"
#include "tests/media/damaged_media.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using damage::ChildResult;

namespace {

// Generous: sanitizer builds on a busy machine. A healthy run takes seconds.
constexpr auto Deadline = 240s;
// Peak resident memory of one child (AddressSanitizer's shadow included).
constexpr long MemoryCapKiB = 3L * 1024 * 1024;

ChildResult RunWatched(const std::vector<std::string>& command, const fs::path& folder) {
    return damage::RunWatched(command, folder, Deadline, MemoryCapKiB);
}

// A source file of one container: ffmpeg's arguments for a short clip, and
// the profile that converts it (by name; else the first that writes the
// container). A name tells a row from the other of its container.
struct Container {
    const char* Ext;
    const char* Arguments;
    const char* Name = nullptr;
    const char* Profile = nullptr;
    bool DamagedAsMade = false; // also put through as it was made
};

#define VIDEO "-f lavfi -i testsrc=size=160x120:rate=25:duration=0.6 "
#define AUDIO "-f lavfi -i sine=frequency=440:sample_rate=22050:duration=0.6 "
#define AUDIO48 "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=0.6 "

// Every extension the catalog's profiles write.
const Container Containers[] = {
    {"mp4", VIDEO AUDIO "-c:v libx264 -preset ultrafast -c:a aac -shortest"},
    {"m4v", VIDEO AUDIO "-c:v libx264 -preset ultrafast -c:a aac -shortest"},
    {"mov", VIDEO AUDIO "-c:v mpeg4 -c:a aac -shortest"},
    {"3gp",
     "-f lavfi -i testsrc=size=176x144:rate=15:duration=0.6 " AUDIO "-c:v h263 -c:a aac -ar 8000 -ac 1 -shortest"},
    {"3g2",
     "-f lavfi -i testsrc=size=176x144:rate=15:duration=0.6 " AUDIO "-c:v h263 -c:a aac -ar 8000 -ac 1 -shortest"},
    {"avi", VIDEO AUDIO "-c:v mpeg4 -c:a libmp3lame -shortest"},
    {"asf", VIDEO AUDIO "-c:v wmv2 -c:a wmav2 -shortest"},
    {"wmv", VIDEO AUDIO "-c:v wmv2 -c:a wmav2 -shortest"},
    {"flv", VIDEO AUDIO "-c:v flv -c:a libmp3lame -shortest"},
    {"swf", VIDEO AUDIO "-c:v flv -c:a libmp3lame -shortest"},
    {"mkv", VIDEO AUDIO "-c:v libx264 -preset ultrafast -c:a ac3 -shortest"},
    {"webm", VIDEO AUDIO "-c:v libvpx -b:v 100k -c:a libvorbis -shortest"},
    // Not one picture decodes (every byte of every video packet is noise):
    // the AV1 encoder never gets a frame, and must still end.
    {"webm", VIDEO AUDIO "-c:v libvpx -b:v 100k -c:a libvorbis -bsf:v noise=amount=1 -shortest", "webm_no_picture_av1",
     "WebM Video - AV1 (same size as source)", true},
    {"ogv", VIDEO AUDIO "-c:v libtheora -c:a libvorbis -shortest"},
    {"mpg", VIDEO AUDIO "-c:v mpeg1video -c:a mp2 -shortest"},
    {"vob", VIDEO AUDIO48 "-c:v mpeg2video -c:a ac3 -shortest -f vob"},
    {"ts", VIDEO AUDIO "-c:v mpeg2video -c:a mp2 -shortest"},
    {"dv", "-f lavfi -i testsrc=size=720x576:rate=25:duration=0.2 " AUDIO48 "-target pal-dv -shortest"},
    {"mp3", AUDIO "-c:a libmp3lame"},
    {"mp2", AUDIO "-c:a mp2"},
    {"wav", AUDIO},
    {"aiff", AUDIO},
    {"au", AUDIO},
    {"flac", AUDIO},
    {"ogg", AUDIO "-c:a libvorbis"},
    {"aac", AUDIO "-c:a aac"},
    {"ac3", AUDIO48 "-c:a ac3"},
    {"m4a", AUDIO "-c:a aac"},
    {"wma", AUDIO "-c:a wmav2"},
    {"mka", AUDIO "-c:a libvorbis"},
};

// The test's name shows the row's name, or its extension.
std::string RowName(const Container& container) { return container.Name ? container.Name : container.Ext; }
void PrintTo(const Container& container, std::ostream* out) { *out << RowName(container); }

class MutatedMedia : public ::testing::TestWithParam<Container> {
protected:
    static void SetUpTestSuite() {
        cliFolder_ = new fixtures::TempDir;
        fixtures::InstallCli(cliFolder_->path());
        profiles_ = new std::map<std::string, int>(damage::FirstProfiles(cliFolder_->path()));
        named_ = new std::map<std::string, int>(damage::ProfilesByName(cliFolder_->path()));
    }
    static void TearDownTestSuite() {
        delete named_;
        delete profiles_;
        delete cliFolder_;
    }

    static fixtures::TempDir* cliFolder_;
    static std::map<std::string, int>* profiles_;
    static std::map<std::string, int>* named_;
};
fixtures::TempDir* MutatedMedia::cliFolder_ = nullptr;
std::map<std::string, int>* MutatedMedia::profiles_ = nullptr;
std::map<std::string, int>* MutatedMedia::named_ = nullptr;

TEST_P(MutatedMedia, EndsWithAReportedErrorOrAValidOutput) {
    const Container& container = GetParam();
    const std::string ext = container.Ext;
    const auto profile = container.Profile ? named_->find(container.Profile) : profiles_->find(ext);
    ASSERT_NE(profile, container.Profile ? named_->end() : profiles_->end())
        << "no profile " << (container.Profile ? container.Profile : "writes ." + ext);
    const std::string row = RowName(container);
    const fs::path source = fixtures::Media("damage-source-" + row + "." + ext, container.Arguments);
    const std::string bytes = fixtures::ReadFile(source);
    ASSERT_GT(bytes.size(), 100u) << source;
    const std::string helper = damage::MediaCheckProgram().string();
    const std::string cli = (cliFolder_->path() / "movaro-cli").string();

    uint32_t seed = 0x4d4f5641; // same damage on every run
    for (char c : ext) seed = seed * 31 + static_cast<unsigned char>(c);
    for (int kind = container.DamagedAsMade ? -1 : 0; kind < damage::KindCount; ++kind) {
        std::string what = "as made";
        const std::string damaged =
            kind < 0 ? bytes : damage::Damaged(bytes, static_cast<damage::Kind>(kind), seed + kind, &what);
        SCOPED_TRACE(row + " " + what);
        fixtures::TempDir work;
        const fs::path file = work / (std::string("damaged.") + ext);
        std::ofstream(file, std::ios::binary) << damaged;

        // Probe, still picture and playback: every stage ends and says how.
        const ChildResult read = RunWatched({helper, file.string()}, work.path());
        EXPECT_TRUE(read.EndedWith({0}) && read.out.find("done\n") != std::string::npos) << read.Describe();

        // Conversion: an output that a reader accepts, or a reason.
        const fs::path output = work / "out";
        const ChildResult convert = RunWatched(
            {cli, "convert", "-p", std::to_string(profile->second), "-o", output.string(), file.string()}, work.path());
        ASSERT_TRUE(convert.EndedWith({0, 1})) << convert.Describe();
        if (convert.status == 0) {
            std::string written = convert.out.substr(0, convert.out.find('\n'));
            ASSERT_TRUE(fs::exists(written)) << convert.Describe();
            EXPECT_EQ(fixtures::Run("ffprobe -v error -i " + fixtures::Quote(written) + " > /dev/null 2>&1"), 0)
                << "the output does not read back: " << written << "\n"
                << convert.Describe();
        } else {
            EXPECT_FALSE(convert.err.empty()) << "a failure without a reason\n" << convert.Describe();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Containers, MutatedMedia, ::testing::ValuesIn(Containers),
                         [](const ::testing::TestParamInfo<Container>& info) { return RowName(info.param); });

} // namespace
