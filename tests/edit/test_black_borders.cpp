// Black-bar detection: the picture area of single frames, the union over
// frames, whole generated files (letterbox, pillarbox, both, a fade from
// black, none, a dark scene), and movaro-cli's --crop auto on a real
// conversion, checked on the output's pixels.
#include "effects/black_borders.h"
#include "media/ff_decode.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace fs = std::filesystem;
using namespace crop;

namespace {

void Fill(TBitmap& frame, const TIntRect& r, uint8_t b, uint8_t g, uint8_t red) {
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x) {
            uint8_t* p = frame.ScanLine(y) + x * 3;
            p[0] = b, p[1] = g, p[2] = red;
        }
}

// ffmpeg arguments for a 2 s clip; `filter` makes the bars.
std::string Clip(const std::string& source, const std::string& filter, const std::string& codec) {
    return "-f lavfi -i " + source + " -vf " + fixtures::Quote(filter) + " " + codec;
}
const std::string H264 = "-c:v libx264 -preset ultrafast -pix_fmt yuv420p";
const std::string Lossless = "-c:v ffv1";

} // namespace

TEST(BlackBorders, PictureAreaOfOneFrame) {
    TBitmap frame(64, 48, 24);
    frame.FillBlack();
    EXPECT_EQ(PictureArea(frame), TIntRect{}); // all black
    Fill(frame, {10, 6, 50, 40}, 120, 130, 140);
    Fill(frame, {0, 0, 64, 3}, 30, 30, 30);   // dark noise in the bar stays bar
    Fill(frame, {60, 44, 61, 45}, 0, 0, 200); // one red pixel in the corner: red's luma is 60
    EXPECT_EQ(PictureArea(frame), (TIntRect{10, 6, 61, 45}));

    TBitmap wide(8, 2, 32);
    wide.FillBlack();
    wide.ScanLine(1)[5 * 4 + 1] = 255; // green
    EXPECT_EQ(PictureArea(wide), (TIntRect{5, 1, 6, 2}));
}

// A row or column is bar only while it is black in every frame; black
// frames say nothing; a frame of another size is left out.
TEST(BlackBorders, ScanJoinsTheFramesPictureAreas) {
    TBorderScan scan;
    TBitmap frame(64, 48, 24);
    frame.FillBlack();
    scan.Add(frame);
    EXPECT_EQ(scan.PictureFrames(), 0);
    Fill(frame, {10, 8, 40, 30}, 200, 200, 200);
    scan.Add(frame);
    frame.FillBlack();
    Fill(frame, {20, 6, 54, 20}, 200, 200, 200);
    scan.Add(frame);
    TBitmap other(32, 32, 24);
    Fill(other, {0, 0, 32, 32}, 255, 255, 255);
    scan.Add(other);
    EXPECT_EQ(scan.Frames(), 3);
    EXPECT_EQ(scan.PictureFrames(), 2);
    EXPECT_EQ(scan.Area(), (TIntRect{10, 6, 54, 30}));
}

TEST(BlackBorders, FilesOfEveryKindOfBars) {
    fixtures::LoadFFmpeg();
    const std::string testsrc = "testsrc=size=320x180:rate=25:duration=2";
    struct {
        const char* name;
        std::string arguments;
        bool found;
        TIntRect keep; // with found: the picture inside the bars
        int tolerance; // pixels of bar the result may keep at each edge (compression)
    } cases[] = {
        {"letterbox.mkv", Clip(testsrc, "pad=320:240:0:30:black", Lossless), true, {0, 30, 320, 210}, 0},
        {"letterbox.mp4", Clip(testsrc, "pad=320:240:0:30:black", H264), true, {0, 30, 320, 210}, 4},
        {"pillarbox.mp4",
         Clip("testsrc=size=240x240:rate=25:duration=2", "pad=320:240:40:0:black", H264),
         true,
         {40, 0, 280, 240},
         4},
        {"windowbox.mkv",
         Clip("testsrc=size=256x160:rate=25:duration=2", "pad=320:240:32:40:black", Lossless),
         true,
         {32, 40, 288, 200},
         0},
        // The first second fades in from black: the darker frames change nothing.
        {"fade.mp4", Clip(testsrc, "fade=in:0:25,pad=320:240:0:30:black", H264), true, {0, 30, 320, 210}, 4},
        {"nobars.mp4", Clip("testsrc=size=320x240:rate=25:duration=2", "null", H264), false, {}, 0},
        // Night: a small light in the dark is no picture inside bars.
        {"night.mp4",
         Clip("color=black:size=320x240:rate=25:duration=2", "drawbox=x=150:y=110:w=20:h=20:color=white:t=fill", H264),
         false,
         {},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = fixtures::Media(c.name, c.arguments);
        TFFDecoder decoder;
        TBlackBorders borders;
        std::string error;
        ASSERT_TRUE(DetectBlackBorders(decoder, file.string(), borders, error)) << error;
        EXPECT_EQ(borders.Width, 320);
        EXPECT_EQ(borders.Height, 240);
        EXPECT_GE(borders.SampledFrames, 6);
        EXPECT_EQ(borders.Found, c.found);
        if (!c.found) {
            EXPECT_EQ(borders.Keep, (TIntRect{0, 0, 320, 240}));
            continue;
        }
        // Never into the picture, and at most a few pixels of bar kept.
        EXPECT_LE(borders.Keep.Left, c.keep.Left);
        EXPECT_LE(borders.Keep.Top, c.keep.Top);
        EXPECT_GE(borders.Keep.Right, c.keep.Right);
        EXPECT_GE(borders.Keep.Bottom, c.keep.Bottom);
        EXPECT_GE(borders.Keep.Left, c.keep.Left - c.tolerance);
        EXPECT_GE(borders.Keep.Top, c.keep.Top - c.tolerance);
        EXPECT_LE(borders.Keep.Right, c.keep.Right + c.tolerance);
        EXPECT_LE(borders.Keep.Bottom, c.keep.Bottom + c.tolerance);
    }

    TFFDecoder decoder;
    TBlackBorders borders;
    std::string error;
    EXPECT_FALSE(DetectBlackBorders(decoder, fixtures::Mp3Audio().string(), borders, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(DetectBlackBorders(decoder, "/nonexistent/clip.mp4", borders, error));
}

// movaro-cli convert --crop auto: a letterboxed 320x240 clip converted to
// 320x180 fills the whole output frame (the bars are gone, none added),
// where the uncropped conversion has black bars at the sides.
TEST(BlackBorders, CliCropAutoRemovesTheBarsFromTheOutput) {
    fixtures::TempDir dir;
    fixtures::InstallCli(dir.path());
    const fs::path clip =
        fixtures::Media("orange_letterbox.mp4",
                        "-f lavfi -i color=orange:size=320x180:rate=25:duration=1 -vf pad=320:240:0:30:black " + H264);
    // Converts with the options; the output's middle row as RGB bytes.
    auto convert = [&](const std::string& options, const std::string& folder, std::string& messages) {
        fs::create_directories(dir / folder);
        const std::string command = fixtures::Quote((dir / "movaro-cli").string()) + " convert -p 1" +
                                    " --size 320x180 " + options + " -o " + fixtures::Quote((dir / folder).string()) +
                                    " " + fixtures::Quote(clip.string()) + " 2>" +
                                    fixtures::Quote((dir / "err.txt").string());
        const std::string out = fixtures::Capture(command);
        std::ifstream err(dir / "err.txt");
        messages.assign(std::istreambuf_iterator<char>(err), {});
        const std::string output = out.substr(0, out.find('\n'));
        EXPECT_TRUE(fs::exists(output)) << messages;
        EXPECT_EQ(fixtures::Probe(output, "stream=width,height", "v:0"), "320\n180");
        const fs::path raw = dir / (folder + ".rgb");
        fixtures::Run("ffmpeg -nostdin -y -loglevel error -i " + fixtures::Quote(output) +
                      " -frames:v 1 -vf crop=320:2:0:90 -f rawvideo -pix_fmt rgb24 " + fixtures::Quote(raw.string()));
        std::ifstream in(raw, std::ios::binary);
        const std::string rows(std::istreambuf_iterator<char>(in), {});
        return rows.substr(0, 320 * 3); // the first of the two rows (4:2:0 crops in pairs)
    };
    auto brightest = [](const std::string& row, int x) {
        const auto* p = reinterpret_cast<const unsigned char*>(row.data()) + x * 3;
        return std::max({p[0], p[1], p[2]});
    };

    std::string messages;
    const std::string cropped = convert("--crop auto", "cropped", messages);
    EXPECT_NE(messages.find("black bars found, cropping to 0,"), std::string::npos) << messages;
    ASSERT_EQ(cropped.size(), 320u * 3);
    const std::string plain = convert("", "plain", messages);
    ASSERT_EQ(plain.size(), 320u * 3);
    // The orange picture reaches (nearly) the frame's left and right edges
    // only when cropped; uncropped, 40-pixel bars make up the 16:9 frame.
    for (int x : {10, 309}) {
        EXPECT_GT(brightest(cropped, x), 40) << x;
        EXPECT_LT(brightest(plain, x), 20) << x;
    }
}
