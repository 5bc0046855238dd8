#include "media/snapshot_writer.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

class SnapshotWriterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { fixtures::LoadFFmpeg(); }

    // A picture whose colour changes along both axes and between channels,
    // so that swapped channels or turned rows show.
    static TBitmap Picture(int width, int height) {
        TBitmap bitmap(width, height, 24);
        for (int y = 0; y < height; ++y) {
            uint8_t* row = bitmap.ScanLine(y);
            for (int x = 0; x < width; ++x) {
                row[x * 3 + 0] = static_cast<uint8_t>(x * 255 / (width - 1));     // blue
                row[x * 3 + 1] = static_cast<uint8_t>(y * 255 / (height - 1));    // green
                row[x * 3 + 2] = static_cast<uint8_t>(y < height / 2 ? 230 : 20); // red
            }
        }
        return bitmap;
    }
    // The file decoded by the ffmpeg tool as BGR rows, top first.
    static std::string Decoded(const fs::path& file) {
        return fixtures::Capture("ffmpeg -v error -i " + fixtures::Quote(file.string()) +
                                 " -frames:v 1 -f rawvideo -pix_fmt bgr24 -");
    }
    static int LargestDifference(const TBitmap& bitmap, const std::string& decoded) {
        int largest = 0;
        for (int y = 0; y < bitmap.Height(); ++y)
            for (int x = 0; x < bitmap.Width() * 3; ++x) {
                const int a = bitmap.ScanLine(y)[x];
                const int b = static_cast<uint8_t>(decoded[static_cast<size_t>(y) * bitmap.Width() * 3 + x]);
                largest = std::max(largest, std::abs(a - b));
            }
        return largest;
    }

    fixtures::TempDir dir;
};

TEST(SnapshotName, FolderFileCounterAndExtension) {
    EXPECT_EQ(SnapshotFileName("/shots", "/media/clip.avi", 0, skPNG), "/shots/clip_1.PNG");
    EXPECT_EQ(SnapshotFileName("/shots/", "clip.avi", 41, skJPEG), "/shots/clip_42.JPG");
    EXPECT_EQ(SnapshotFileName("/s", "/m/a.b.mkv", 2, skTIFF), "/s/a.b_3.TIFF");
    const char* extensions[] = {".JPG", ".BMP", ".TGA", ".TIFF", ".GIF", ".PNG"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(SnapshotExtension(i), extensions[i]);
}

// Each format is what its extension says, has the picture's size and shows
// the picture: exactly for the lossless ones, closely for JPEG at quality
// 100, roughly for GIF's 256 colours.
TEST_F(SnapshotWriterTest, EachFormatIsReadableWithItsCodecAndShowsThePicture) {
    const TBitmap bitmap = Picture(66, 38); // odd row length: rows are padded in the bitmap
    struct Case {
        int format;
        const char* codec;
        int tolerance;
    } cases[] = {{skJPEG, "mjpeg", 6}, {skBMP, "bmp", 0},  {skTGA, "targa", 0},
                 {skTIFF, "tiff", 0},  {skGIF, "gif", 80}, {skPNG, "png", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codec);
        const fs::path file = dir / ("shot" + SnapshotExtension(c.format));
        std::string error;
        ASSERT_TRUE(WriteSnapshot(bitmap, file.string(), c.format, error)) << error;
        EXPECT_EQ(fixtures::Probe(file, "stream=codec_name,width,height"), std::string(c.codec) + "\n66\n38");
        const std::string decoded = Decoded(file);
        ASSERT_EQ(decoded.size(), 66u * 38 * 3);
        EXPECT_LE(LargestDifference(bitmap, decoded), c.tolerance);
    }
}

// A setting that a reader cannot see in the picture: TIFF's compression tag says LZW (5).
TEST_F(SnapshotWriterTest, TiffIsLzwCompressed) {
    const fs::path file = dir / "shot.TIFF";
    std::string error;
    ASSERT_TRUE(WriteSnapshot(Picture(40, 30), file.string(), skTIFF, error)) << error;
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GE(bytes.size(), 8u);
    ASSERT_EQ(bytes.substr(0, 4), std::string("II*\0", 4));
    auto u16 = [&](size_t at) { return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8; };
    auto u32 = [&](size_t at) { return static_cast<uint32_t>(u16(at)) | static_cast<uint32_t>(u16(at + 2)) << 16; };
    const size_t ifd = u32(4);
    int compression = -1;
    for (int i = 0, n = u16(ifd); i < n; ++i) {
        const size_t entry = ifd + 2 + 12 * i;
        if (u16(entry) == 259) compression = u16(entry + 8);
    }
    EXPECT_EQ(compression, 5);
}

TEST_F(SnapshotWriterTest, FailuresWriteNothing) {
    std::string error;
    EXPECT_FALSE(WriteSnapshot(TBitmap(), (dir / "empty.PNG").string(), skPNG, error));
    EXPECT_FALSE(fs::exists(dir / "empty.PNG"));
    EXPECT_FALSE(WriteSnapshot(Picture(8, 8), (dir / "missing" / "a.PNG").string(), skPNG, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

// A name that is taken, by a file or by a link planted there (even one that
// points nowhere yet), is never written through: the exclusive write fails
// and the next free number is taken, the other file left as it was.
TEST_F(SnapshotWriterTest, TakenNamesAndPlantedLinksAreNeverWrittenThrough) {
    const fs::path victim = dir / "victim.txt";
    const fs::path absent = dir / "absent.txt";
    { std::ofstream(victim) << "keep me"; }
    const fs::path shots = dir / "shots";
    fs::create_directories(shots);
    fs::create_symlink(victim, shots / "clip_2.PNG");
    fs::create_symlink(absent, shots / "clip_3.PNG");
    { std::ofstream(shots / "clip_4.PNG") << "an earlier file"; }
    const TBitmap picture = Picture(16, 12);

    for (const char* taken : {"clip_2.PNG", "clip_3.PNG", "clip_4.PNG"}) {
        SCOPED_TRACE(taken);
        std::string error;
        EXPECT_FALSE(WriteSnapshot(picture, (shots / taken).string(), skPNG, error));
        EXPECT_FALSE(error.empty());
    }

    std::string fileName, error;
    EXPECT_EQ(WriteNextSnapshot(picture, shots.string(), "/media/clip.avi", 1, skPNG, fileName, error), 4) << error;
    EXPECT_EQ(fileName, (shots / "clip_5.PNG").string());
    EXPECT_EQ(fixtures::Probe(shots / "clip_5.PNG", "stream=codec_name,width,height"), "png\n16\n12");
    EXPECT_EQ(fixtures::ReadFile(victim), "keep me");
    EXPECT_FALSE(fs::exists(absent));
    EXPECT_EQ(fixtures::ReadFile(shots / "clip_4.PNG"), "an earlier file");
    EXPECT_TRUE(fs::is_symlink(shots / "clip_2.PNG"));

    // A free designed name is used as it is.
    EXPECT_EQ(WriteNextSnapshot(picture, shots.string(), "/media/other.avi", 0, skBMP, fileName, error), 0);
    EXPECT_EQ(fileName, (shots / "other_1.BMP").string());
    // A folder that is not there fails without trying further numbers.
    EXPECT_EQ(WriteNextSnapshot(picture, (dir / "gone").string(), "clip.avi", 0, skPNG, fileName, error), -1);
    EXPECT_FALSE(fs::exists(dir / "gone"));
}

} // namespace
