// The crop dialog's geometry without widgets: the picture in the 280x209
// view, band to picture pixels (ties to even), the edits' distance rules,
// activation (whole picture or the stored band, clamped), Default, what OK
// stores, and what the task builder makes of a stored crop.
#include "batch/task_builder.h"
#include "effects/crop_geometry.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

using namespace crop;

namespace {

TTree NotCropped() { return TTree{}; }

TCropEditor Activated(int width, int height, const TTree& job = NotCropped()) {
    TCropEditor editor;
    editor.Activate(width, height, job);
    return editor;
}

} // namespace

// 720x576 fits the view by its height: 261x209 in the middle, about 2.76
// picture pixels per view pixel both ways, so a band edge moved by one view
// pixel moves the crop by about 3 picture pixels.
TEST(CropGeometry, A720x576PictureFitsTheViewByItsHeight) {
    TCropEditor editor = Activated(720, 576);
    EXPECT_EQ(editor.BitmapRect(), (TIntRect{9, 0, 270, 209}));
    EXPECT_DOUBLE_EQ(editor.ScaleX(), 720.0 / 261);
    EXPECT_DOUBLE_EQ(editor.ScaleY(), 576.0 / 209);
    EXPECT_NEAR(editor.ScaleX(), 2.76, 0.01);
    EXPECT_NEAR(editor.ScaleY(), 2.76, 0.01);
    EXPECT_EQ(editor.Maximum(ceLeft), 720);
    EXPECT_EQ(editor.Maximum(ceRight), 720);
    EXPECT_EQ(editor.Maximum(ceTop), 576);
    EXPECT_EQ(editor.Maximum(ceBottom), 576);

    EXPECT_EQ(editor.BandMoved(), (TCropValues{0, 720, 0, 576}));
    editor.SetBand(TBandRect{10, 1, 269, 208});
    EXPECT_EQ(editor.BandMoved(), (TCropValues{3, 717, 3, 573}));
    EXPECT_EQ(editor.SizeX(), 714);
    EXPECT_EQ(editor.SizeY(), 570);

    // Smaller pictures are scaled up to fill the view the same way.
    EXPECT_EQ(FitPicture(160, 120, 280, 209), (TIntRect{0, 0, 279, 209}));
    EXPECT_EQ(FitPicture(1920, 800, 280, 209), (TIntRect{0, 46, 280, 163}));
}

// Band edges are rounded to view pixels, kept on the picture, and scaled to
// picture pixels rounding halves to even.
TEST(CropGeometry, BandToPicturePixelsRoundsHalvesToEven) {
    TCropEditor editor = Activated(700, 400); // 280x160 at (0, 24): 2.5 both ways
    ASSERT_EQ(editor.BitmapRect(), (TIntRect{0, 24, 280, 184}));
    struct {
        TBandRect band;
        TCropValues crop;
    } cases[] = {
        {{1, 25, 279, 183}, {2, 698, 2, 398}},         // 2.5 -> 2, 697.5 -> 698
        {{3, 27, 277, 181}, {8, 692, 8, 392}},         // 7.5 -> 8, 692.5 -> 692
        {{1.5, 24.5, 278.5, 183.5}, {5, 695, 0, 400}}, // view edges 2, 24, 278, 184
        {{-6, 10, 300, 200}, {0, 700, 0, 400}},        // beyond the picture
    };
    for (const auto& c : cases) {
        editor.SetBand(c.band);
        EXPECT_EQ(editor.BandMoved(), c.crop) << c.band.Left << "," << c.band.Top;
        EXPECT_EQ(editor.Edits(), c.crop);
        EXPECT_EQ(editor.LastBandCrop(), c.crop);
    }
}

// An edit that comes within 10 pixels of its opposite edit moves 20 pixels
// away from it; edits stay between 0 and their maximum.
TEST(CropGeometry, EditsKeepTheirDistance) {
    struct {
        TCropEdit edit;
        int value;
        TCropValues expected; // from 0, 720, 0, 576
    } cases[] = {
        {ceLeft, 709, {709, 720, 0, 576}}, {ceLeft, 710, {700, 720, 0, 576}}, {ceLeft, 715, {700, 720, 0, 576}},
        {ceRight, 10, {0, 20, 0, 576}},    {ceRight, 11, {0, 11, 0, 576}},    {ceTop, 570, {0, 720, 556, 576}},
        {ceBottom, 5, {0, 720, 0, 20}},    {ceBottom, 900, {0, 720, 0, 576}}, // above the maximum
    };
    for (const auto& c : cases) {
        TCropEditor editor = Activated(720, 576);
        editor.BandMoved();
        editor.EditChanged(c.edit, c.value);
        EXPECT_EQ(editor.Edits(), c.expected) << "edit " << c.edit << " = " << c.value;
    }
    // Near the start the moved value stops at 0.
    TCropEditor editor = Activated(720, 576);
    editor.BandMoved();
    editor.EditChanged(ceRight, 15);
    editor.EditChanged(ceLeft, 8);
    EXPECT_EQ(editor.Edits().Left, 0);
}

// A changed edit puts the band on the edits' rectangle; the next band move
// gives the edits back within one view pixel.
TEST(CropGeometry, EditsPlaceTheBand) {
    TCropEditor editor = Activated(720, 576);
    editor.BandMoved();
    editor.EditChanged(ceLeft, 100);
    editor.EditChanged(ceBottom, 400);
    EXPECT_DOUBLE_EQ(editor.Band().Left, 100 / editor.ScaleX() + 9);
    EXPECT_DOUBLE_EQ(editor.Band().Right, 720 / editor.ScaleX() + 9);
    EXPECT_DOUBLE_EQ(editor.Band().Bottom, 400 / editor.ScaleY());
    const TCropValues crop = editor.BandMoved();
    EXPECT_NEAR(crop.Left, 100, 2);
    EXPECT_NEAR(crop.Bottom, 400, 2);
}

// Activation: a job never cropped gets the band on the whole picture; a
// cropped one gets its stored band back, clamped to the picture.
TEST(CropGeometry, ActivationRestoresAndClampsTheBand) {
    TCropEditor fresh = Activated(720, 576);
    EXPECT_EQ(fresh.Band(), (TBandRect{9, 0, 270, 209}));

    TTree job;
    job.CropViewLeft = 100, job.CropViewRight = 600, job.CropViewTop = 50, job.CropViewBottom = 500;
    job.CropFrameLeft = 45, job.CropFrameTop = 18, job.CropFrameRight = 226, job.CropFrameBottom = 181;
    EXPECT_EQ(Activated(720, 576, job).Band(), (TBandRect{45, 18, 226, 181}));

    job.CropFrameLeft = 2, job.CropFrameTop = -4, job.CropFrameRight = 279, job.CropFrameBottom = 240;
    EXPECT_EQ(Activated(720, 576, job).Band(), (TBandRect{9, 0, 270, 209}));

    // Only a band crop with width and height counts as an earlier crop.
    job.CropViewTop = job.CropViewBottom = 0;
    EXPECT_EQ(Activated(720, 576, job).Band(), (TBandRect{9, 0, 270, 209}));
}

// OK on a job never cropped stores the whole picture; with the preview off,
// Default moves the band but OK stores the edits as they were.
TEST(CropGeometry, OkStoresTheEditsAndTheBand) {
    TCropEditor editor = Activated(720, 576);
    editor.BandMoved();
    TTree whole;
    editor.StoreInto(whole);
    EXPECT_EQ(whole.CropLeft, 0);
    EXPECT_EQ(whole.CropTop, 0);
    EXPECT_EQ(whole.CropRight, 720);
    EXPECT_EQ(whole.CropBottom, 576);
    EXPECT_EQ(whole.CropViewRight, 720);
    EXPECT_EQ(whole.CropFrameLeft, 9);
    EXPECT_EQ(whole.CropFrameRight, 270);
    EXPECT_DOUBLE_EQ(whole.CropScaleX, 720.0 / 261);
    EXPECT_DOUBLE_EQ(whole.CropScaleY, 576.0 / 209);

    editor.SetBand(TBandRect{50.4, 20.6, 200.5, 150});
    const TCropValues moved = editor.BandMoved();
    editor.Default();
    EXPECT_EQ(editor.Band(), (TBandRect{9, 0, 270, 209}));
    EXPECT_EQ(editor.Edits(), moved);
    TTree job;
    editor.StoreInto(job);
    EXPECT_EQ((TCropValues{job.CropLeft, job.CropRight, job.CropTop, job.CropBottom}), moved);
    EXPECT_EQ((TCropValues{job.CropViewLeft, job.CropViewRight, job.CropViewTop, job.CropViewBottom}), moved);
    EXPECT_EQ(job.CropFrameLeft, 9);
    EXPECT_EQ(job.CropFrameBottom, 209);
}

// Auto's band: moved outwards to whole view pixels, so the crop taken from
// it keeps all of the given part, with at most one view pixel more.
TEST(CropGeometry, PlacedBandNeverCutsThePart) {
    const TIntRect parts[] = {{0, 72, 720, 504}, {90, 0, 630, 576}, {13, 37, 701, 533}, {0, 0, 720, 576}};
    for (const TIntRect& part : parts) {
        TCropEditor editor = Activated(720, 576);
        editor.PlaceBand(part);
        const TCropValues crop = editor.BandMoved();
        EXPECT_LE(crop.Left, part.Left);
        EXPECT_LE(crop.Top, part.Top);
        EXPECT_GE(crop.Right, part.Right);
        EXPECT_GE(crop.Bottom, part.Bottom);
        EXPECT_GE(crop.Left, part.Left - 3);
        EXPECT_GE(crop.Top, part.Top - 3);
        EXPECT_LE(crop.Right, part.Right + 3);
        EXPECT_LE(crop.Bottom, part.Bottom + 3);
    }
}

TEST(CropGeometry, CroppedPartAndNodeLines) {
    TBitmap picture(4, 3, 24);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) picture.ScanLine(y)[x * 3] = static_cast<uint8_t>(10 * y + x);
    TBitmap part = CropBitmap(picture, TIntRect{1, 1, 4, 3});
    ASSERT_EQ(part.Width(), 3);
    ASSERT_EQ(part.Height(), 2);
    EXPECT_EQ(part.ScanLine(0)[0], 11);
    EXPECT_EQ(part.ScanLine(1)[2 * 3], 23);
    TBitmap empty = CropBitmap(picture, TIntRect{3, 1, 3, 0});
    EXPECT_EQ(empty.Width(), 1);
    EXPECT_EQ(empty.Height(), 1);

    TTree job;
    job.CropLeft = 12, job.CropRight = 700, job.CropTop = 4, job.CropBottom = 570;
    EXPECT_EQ(CropNodeLines(job), (std::vector<std::string>{"Left = 12", "Right   = 700", "Top = 4", "Bottom = 570",
                                                            "Cropped area size = 688 X 566"}));
}

// A job opened without a crop and confirmed: the whole picture and HasCrop;
// the task builder adds no crop filter for it but still fits the picture.
TEST(CropGeometry, WholePictureCropGetsNoCropFilterButIsFitted) {
    fixtures::LoadFFmpeg();
    fixtures::TempDir dir;
    TTree job;
    job.JobId = 1;
    job.FilePath = job.OutputName = (dir / "in.mpg").string();
    job.ProfileName = "MP4";
    job.State = "Ready";
    job.Volume = -1;
    job.HasVideo = true;
    job.SourceWidth = 720, job.SourceHeight = 576;
    job.Width = 640, job.Height = 480;
    job.OutputExt = ".mp4";
    job.Aspect = "Auto";
    TCropEditor editor = Activated(720, 576, job);
    editor.BandMoved();
    editor.StoreInto(job);
    job.HasCrop = true; // the main window's part of OK

    TFFEncoder encoder;
    TTaskBuilder builder(encoder);
    builder.UserFolder = builder.OutputFolder = dir.path().string();
    builder.CurrentJob = &job;
    TOutputOptions options;
    ASSERT_TRUE(builder.BuildOutputOptions(options));
    EXPECT_EQ(options.VideoFilters, "scale=600:480,pad=640:480:20:0:black");
}
