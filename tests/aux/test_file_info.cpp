// The information dialog's fields, read from real generated media with the
// decoder, and the dialog itself from the main window's commands.
#include "app/main_window.h"
#include "aux/file_info.h"
#include "aux/info_dialog.h"
#include "tests/common/window_fixture.h"

#include "tests/app/qt_print.h"
#include "tests/aux/call_print.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeView>

#include <cstdio>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {

using fixtures::q;

// The size text of the decoder's description, computed here from the bytes.
QString sizeText(const fs::path& file) {
    // The comparisons are strict, so a file of exactly 1024 bytes reads "1024 Byte" and one of
    // 1048576 bytes reads "1024.00 KB". A file of 1536 bytes gives 1536 / 1024, written "1.50 KB".
    const double bytes = static_cast<double>(fs::file_size(file));
    char text[32];
    if (bytes > 1048576)
        std::snprintf(text, sizeof text, "%.2f MB", bytes / 1048576);
    else if (bytes > 1024)
        std::snprintf(text, sizeof text, "%.2f KB", bytes / 1024);
    else
        std::snprintf(text, sizeof text, "%d Byte", static_cast<int>(bytes));
    return QString::fromLatin1(text);
}

// The duration as the description writes it (milliseconds truncated).
QString durationText(const fs::path& file) {
    // The cast cuts off the fraction, so the small addend rescues a product that rounding left
    // just under a whole number: 1000.9999999999 becomes 1001 instead of 1000.
    const long long ms = static_cast<long long>(fixtures::ProbeDuration(file) * 1000 + 1e-6);
    // For example, 3723004 ms splits into 1 hour, 62 % 60 = 2 minutes, 3723 % 60 = 3 seconds and 4
    // ms, written "01:02:03.004".
    return QString::asprintf("%02lld:%02lld:%02lld.%03lld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
}

// Runs `inspect` once `dialog` is up as the modal window (the dialog lets
// pending events run before it shows, so a plain queued call would be early).
void whenModal(QWidget* dialog, std::function<void()> inspect) {
    // The dialog is the timer's parent, so a timer whose dialog never came up is deleted together
    // with the dialog.
    auto* poll = new QTimer(dialog);
    // The captures are copies because whenModal returns before the first tick. What `inspect`
    // itself refers to must stay alive until the caller's modal call has returned.
    QObject::connect(poll, &QTimer::timeout, dialog, [=] {
        if (QApplication::activeModalWidget() != dialog) return;
        // Stopping comes before `inspect`, which may close the dialog or let events run: a second
        // tick would repeat the inspection. The timer is deleted later because its own signal is
        // still being handled here.
        poll->stop();
        poll->deleteLater();
        inspect();
    });
    poll->start(5);
}

// `decoder` is declared after `dir`, so it is destroyed first, while the temporary folder still
// exists.
class FileInfoTest : public ::testing::Test {
protected:
    // Runs once, before the first test of this fixture, so the tests can use `decoder` without
    // loading the libraries themselves.
    static void SetUpTestSuite() { fixtures::LoadFFmpeg(); }

    // A copy of a generated file under a folder and name of our own.
    fs::path copyAs(const fs::path& source, const std::string& name) {
        // An existing folder is accepted here, which lets several copies share it. The copy below
        // throws if its target exists, so a name can be used once per test.
        fs::create_directories(dir / "media folder");
        const fs::path target = dir / "media folder" / name;
        fs::copy_file(source, target);
        return target;
    }

    fixtures::TempDir dir;
    TFFDecoder decoder;
};

} // namespace

// The span limits how far from the start of the label the scan may reach. "Audio: " is 7
// characters long, so a span of 10 leaves three, "pcm", and a span of 7 leaves nothing. If neither
// the stop character nor the span's end is met, the result runs to the end of the text.
TEST(FileInfoText, LabelScanStopsAtTheCharacterOrTheSpan) {
    const QString text = "File Name: /a/b.wav\r\nBit Rate: 1411 kb/s\r\nStream #0: Audio: pcm_s16le, 44100 Hz\r\n";
    struct Case {
        const char* label;
        char stop;
        int span;
        const char* expected;
    } cases[] = {
        {"Bit Rate: ", '\r', 51, "1411 kb/s"},
        {"Audio: ", ',', 51, "pcm_s16le"},
        {"Audio: ", ',', 10, "pcm"}, // the span counts from the label's first character
        {"Audio: ", ',', 7, ""},     // the span ends inside the label
        {"Video: ", ',', 51, ""},    // no such label
        {"44100 Hz", '\r', 51, ""},  // the stop character is the next one
        {"Hz", 'x', 51, "\r\n"},     // not met: the text's end
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextAfterLabel(text, c.label, QLatin1Char(c.stop), c.span), c.expected) << c.label << " " << c.span;
}

// The pattern keeps at most two decimals and drops trailing zeros and a leading zero: 24000 / 1001
// = 23.976 gives "23.98" and 1 / 2 gives ".5". Zero leaves no digits before " fps", -1 / -1 counts
// as 1, and a zero denominator gives "N/A" instead of a division.
TEST(FileInfoText, FrameRatesUseTheHashPattern) {
    struct Case {
        int num, den;
        const char* expected;
    } cases[] = {
        {25, 1, "25 fps"},
        {30000, 1001, "29.97 fps"},
        {24000, 1001, "23.98 fps"},
        {1, 2, ".5 fps"},
        {25, 2, "12.5 fps"},
        {-1, -1, "1 fps"},
        {0, 1, " fps"},
        {25, 0, "N/A"},
    };
    for (const Case& c : cases) EXPECT_EQ(FrameRateText(c.num, c.den), c.expected) << c.num << "/" << c.den;
}

// Loads four files in turn with the same decoder and compares them field by field. The codec text
// of the MP4 files ends inside the tag because "Video: " uses 7 of the 51 characters, which leaves
// 44.
TEST_F(FileInfoTest, FieldsOfAudioVideoAndSingleStreamFiles) {
    // The name holds a space and a comma on purpose: it must come back whole, although a comma
    // also ends a codec name in the description.
    const fs::path wav = copyAs(fixtures::Media("stereo.wav",
                                                "-f lavfi -i sine=frequency=440:duration=1 -ac 2 "
                                                "-ar 44100 -c:a pcm_s16le"),
                                "take 1, stereo.wav");
    const fs::path h264 = copyAs(fixtures::Media("raw.h264",
                                                 "-f lavfi -i testsrc=size=160x120:rate=25 -t 1 "
                                                 "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -f h264"),
                                 "raw.h264");
    // The rate 30000/1001 is a true fraction, which checks the rounding to "29.97 fps" on a real
    // file.
    const fs::path ntsc = copyAs(fixtures::Media("ntsc.mp4",
                                                 "-f lavfi -i testsrc=size=176x144:rate=30000/1001 -t 1 "
                                                 "-c:v libx264 -preset ultrafast -pix_fmt yuv420p"),
                                 "ntsc.mp4");
    const fs::path clip = copyAs(fixtures::Mp4H264Aac(), "clip.mp4");
    const QString folder = q(dir / "media folder") + "/";
    // The codec scan covers 51 characters from "Video: ": longer names are cut.
    const QString mp4Codec = "h264 (Constrained Baseline) (avc1 / 0x316376";
    // Up to 15 significant digits keep the fraction of the stream's rate, so 1411200 bit/s would
    // read "1411.2". The overall rate of the MP4 files further down uses a whole-number division
    // instead.
    const QString clipAudioRate =
        QString::number(std::stod(fixtures::Probe(clip, "stream=bit_rate", "a:0")) / 1000, 'g', 15) + " kbps";

    // The values follow the member order of TFileInfoFields. The empty braces in sixth place stand
    // for the creation time, which the loop checks by itself. The expected bit rates of the two
    // MP4 files are filled in after the table, through their indexes 2 and 3, so a new row must
    // not move them.
    struct Case {
        fs::path file;
        TFileInfoFields expected; // all but the creation time
    } cases[] = {
        // PCM stereo at 44.1 kHz: 1411 kb/s in the description, 1411.2 from the stream record.
        {wav,
         {"take 1, stereo.wav",
          folder,
          "00:00:01.000",
          "1411 kbps",
          sizeText(wav),
          {},
          "",
          "-1 X -1 pixels",
          "1 fps",
          "pcm_s16le ([1][0][0][0] / 0x0001)",
          "1411.2 kbps",
          "44100 Hz",
          "2"}},
        // A raw stream: no duration, no bit rate, no audio.
        {h264,
         {"raw.h264",
          folder,
          "N/A",
          "N/A",
          sizeText(h264),
          {},
          "h264 (Constrained Baseline)",
          "160 X 120 pixels",
          "25 fps",
          "",
          "",
          "",
          ""}},
        {ntsc,
         {"ntsc.mp4",
          folder,
          durationText(ntsc),
          "",
          sizeText(ntsc),
          {},
          mp4Codec,
          "176 X 144 pixels",
          "29.97 fps",
          "",
          "",
          "",
          ""}},
        {clip,
         {"clip.mp4",
          folder,
          durationText(clip),
          "",
          sizeText(clip),
          {},
          mp4Codec,
          "320 X 240 pixels",
          "25 fps",
          "aac (LC) (mp4a / 0x6134706D)",
          clipAudioRate,
          "44100 Hz",
          "2"}},
    };
    // The overall bit rate of the MP4 files: the muxer's, in whole kb/s.
    for (Case* c : {&cases[2], &cases[3]})
        c->expected.BitRate = QString::number(std::stoll(fixtures::Probe(c->file, "format=bit_rate")) / 1000) + " kbps";

    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        // A fresh record for each file: a field that the loader does not set cannot pass with the
        // previous file's value.
        TFileInfoFields f;
        ASSERT_TRUE(LoadFileInfo(decoder, q(c.file), f)) << decoder.LastError();
        EXPECT_NE(decoder.Context(), nullptr); // stays open for the dialog
        const TFileInfoFields& e = c.expected;
        EXPECT_EQ(f.FileName, e.FileName);
        EXPECT_EQ(f.Folder, e.Folder);
        EXPECT_EQ(f.Duration, e.Duration);
        EXPECT_EQ(f.BitRate, e.BitRate);
        EXPECT_EQ(f.FileSize, e.FileSize);
        EXPECT_EQ(f.VideoCodec, e.VideoCodec);
        EXPECT_EQ(f.PictureSize, e.PictureSize);
        EXPECT_EQ(f.FrameRate, e.FrameRate);
        EXPECT_EQ(f.AudioCodec, e.AudioCodec);
        EXPECT_EQ(f.AudioBitRate, e.AudioBitRate);
        EXPECT_EQ(f.SampleRate, e.SampleRate);
        EXPECT_EQ(f.AudioChannels, e.AudioChannels);
        // Made moments ago: today's date and time in local time.
        EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d,\\d\\d:\\d\\d:\\d\\d$").match(f.Created).hasMatch())
            << f.Created.toStdString();
        // The file is the copy made by copyAs, so its time belongs to this run, whenever its
        // source was generated. An hour's tolerance leaves room for a slow machine. A text that
        // does not parse is caught by the pattern above, since secsTo gives 0 for an invalid date.
        const QDateTime created = QDateTime::fromString(f.Created, "yyyy-MM-dd,hh:mm:ss");
        EXPECT_LT(std::abs(created.secsTo(QDateTime::currentDateTime())), 3600) << f.Created.toStdString();
        // A successful load leaves the file open, so closing it is up to the caller.
        decoder.CloseFile();
    }
}

// The three folder names add up to 300 characters, yet each stays below the 255 that common file
// systems allow for one name.
TEST_F(FileInfoTest, ALongPathKeepsItsWholeFolder) {
    // Paths here may be far longer than 256 characters.
    const fs::path folder = dir / std::string(120, 'a') / std::string(120, 'b') / std::string(60, 'c');
    fs::create_directories(folder);
    const fs::path wav = folder / "long.wav";
    fs::copy_file(fixtures::WavAudio(), wav);
    // Makes sure the path really is long; otherwise the checks below would pass without testing
    // anything.
    ASSERT_GT(wav.string().size(), 300u);
    TFileInfoFields f;
    ASSERT_TRUE(LoadFileInfo(decoder, q(wav), f)) << decoder.LastError();
    EXPECT_EQ(f.Folder, q(folder) + "/");
    EXPECT_EQ(f.FileName, "long.wav");
}

TEST_F(FileInfoTest, AFileTheDecoderCannotOpenLeavesItClosed) {
    const fs::path text = dir / "notes.txt";
    std::ofstream(text) << "not a media file\n";
    // A valid file is opened first, so the first failing load has to close it and not merely leave
    // a closed decoder closed. The other two paths then start from a closed decoder.
    ASSERT_TRUE(decoder.OpenFile(fixtures::Mp3Audio().string()));
    for (const QString& path : {q(text), q(dir / "missing.mp4"), QString()}) {
        TFileInfoFields f;
        EXPECT_FALSE(LoadFileInfo(decoder, path, f)) << path.toStdString();
        EXPECT_EQ(decoder.Context(), nullptr);
        EXPECT_TRUE(f.FileName.isEmpty());
    }
    EXPECT_EQ(CreationTimeText(q(dir / "missing.mp4")), "");
}

TEST_F(FileInfoTest, DialogShowsTheFieldsModallyOpensTheFolderAndClosesTheFile) {
    const fs::path wav = copyAs(fixtures::WavAudio(), "mono.wav");
    // Declared before the dialog, so that it outlives the dialog that uses it.
    RecordingDesktopServices desktop;
    TForm_info dialog(desktop);
    EXPECT_EQ(dialog.windowTitle(), "Information");
    EXPECT_GE(dialog.width(), 482); // the designed size is the least
    EXPECT_GE(dialog.height(), 550);

    QStringList shown;
    bool modal = false, fileOpen = false;
    // This has to be set up before ShowModal, which returns only after the dialog has closed. The
    // values are collected while it is open and compared afterwards.
    whenModal(&dialog, [&] {
        modal = dialog.isVisible() && dialog.isModal();
        fileOpen = decoder.Context() != nullptr;
        // The order here is the order of the expected list below. edit6 is left out because its
        // text changes from run to run; it is checked for not being empty.
        for (QLineEdit* e : {dialog.Edit1, dialog.edit4, dialog.Edit2, dialog.Edit3, dialog.edit5, dialog.edit7,
                             dialog.edit8, dialog.edit9, dialog.edit10, dialog.edit11, dialog.edit12, dialog.edit13}) {
            EXPECT_TRUE(e->isReadOnly()) << e->objectName().toStdString();
            shown << e->objectName() + "=" + e->text();
        }
        EXPECT_FALSE(dialog.edit6->text().isEmpty());
        // The folder button comes first, since OK ends the dialog. The test expects the dialog to
        // stay open after the folder was opened.
        dialog.bsSkinButton1->click();
        dialog.ButtonOK->click();
    });
    EXPECT_EQ(dialog.ShowModal(decoder, q(wav)), QDialog::Accepted);
    EXPECT_TRUE(modal);
    EXPECT_TRUE(fileOpen);
    // Mono at 22050 Hz with 16-bit samples makes 22050 x 16 = 352800 bit/s, hence "352.8 kbps" for
    // the stream. The overall rate is taken from the container and cut to whole kb/s.
    const QString folder = q(dir / "media folder") + "/";
    EXPECT_EQ(
        shown,
        (QStringList{"Edit1=mono.wav", "edit4=" + folder, "Edit2=00:00:01.000",
                     "Edit3=" + QString::number(std::stoll(fixtures::Probe(wav, "format=bit_rate")) / 1000) + " kbps",
                     "edit5=" + sizeText(wav), "edit7=", "edit8=-1 X -1 pixels", "edit9=1 fps",
                     "edit10=pcm_s16le ([1][0][0][0] / 0x0001)", "edit11=352.8 kbps", "edit12=22050 Hz", "edit13=1"}));
    EXPECT_EQ(desktop.calls(), (std::vector<RecordingDesktopServices::Call>{{"openFolder", folder}}));
    EXPECT_EQ(decoder.Context(), nullptr); // closing the dialog closed the file

    // Cancel closes it the same way.
    whenModal(&dialog, [&] { dialog.ButtonCancel->click(); });
    // The same dialog object is shown a second time, so a closed dialog must be usable again.
    EXPECT_EQ(dialog.ShowModal(decoder, q(wav)), QDialog::Rejected);
    EXPECT_EQ(decoder.Context(), nullptr);

    // An unreadable file: nothing is shown.
    const fs::path bad = dir / "media folder" / "broken.mp4";
    // The temporary stream is destroyed at the end of this statement, so the bytes are on disk
    // before the decoder tries to open the file.
    std::ofstream(bad) << "garbage";
    bool appeared = false;
    QTimer probe;
    // A timer of 0 ms fires whenever the event loop is otherwise idle, and `|=` keeps a single
    // sighting, so a dialog that showed briefly would be noticed as well.
    QObject::connect(&probe, &QTimer::timeout, [&] { appeared |= dialog.isVisible(); });
    probe.start(0);
    EXPECT_EQ(dialog.ShowModal(decoder, q(bad)), QDialog::Rejected);
    probe.stop();
    EXPECT_FALSE(appeared);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(decoder.Context(), nullptr);
}

namespace {

// The main window over temporary folders, with its dialogs as the program
// creates them.
class InformationCommandTest : public fixtures::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // A failed ASSERT in the base class returns only from that function. Without this check
        // the next line could use a window that was not made.
        if (HasFatalFailure()) return;
        // The main window is the parent and deletes the dialog; the raw pointer needs no delete.
        form->Form_info = new TForm_info(desktop, form.get());
    }
    void addAndSelect(const std::vector<fs::path>& paths) {
        AddFiles(paths);
        if (HasFatalFailure()) return;
        Select(jobs().Job(0));
        // Called directly, so the test does not depend on the list being painted at this moment.
        form->Tree1AfterPaint();
    }
    // Searches the popup as it is filled at the time of the call, so the popup has to be prepared
    // first. Returns null if no entry has this caption, which the caller must check.
    QAction* popupItem(const QString& caption) {
        for (QAction* a : form->TreePopupMenu->actions())
            if (a->text() == caption) return a;
        return nullptr;
    }
};

} // namespace

TEST_F(InformationCommandTest, MenuAndPopupShowTheSelectedFile) {
    fixtures::LoadFFmpeg();
    const fs::path clip = fixtures::Mp4H264Aac();
    addAndSelect({clip});
    ASSERT_TRUE(form->Information1->isEnabled());
    ASSERT_EQ(form->PreviewFile, q(clip));

    QStringList seen;
    // To be called before each trigger: triggering the command blocks in the modal dialog until
    // this inspection clicks OK.
    auto inspectAndClose = [&] {
        whenModal(form->Form_info, [&] {
            seen << form->Form_info->Edit1->text() + "|" + form->Form_info->edit8->text();
            form->Form_info->ButtonOK->click();
        });
    };
    inspectAndClose();
    form->Information1->trigger();

    // The list's popup on the selected job.
    const QRect row = form->Tree1->visualRect(form->Tree1Model->IndexOf(form->Session().Jobs().Job(0)));
    // The centre of the row lies on the job, so the popup is prepared for that job and not for the
    // empty part of the list.
    form->Tree1GetPopupMenu(row.center());
    QAction* information = popupItem("Information");
    ASSERT_NE(information, nullptr);
    ASSERT_TRUE(information->isEnabled());
    inspectAndClose();
    information->trigger();

    const QString name = QString::fromStdString(clip.filename().string());
    // One entry per command, so a command that opened nothing, or opened the dialog for another
    // file, would show here.
    EXPECT_EQ(seen, (QStringList{name + "|320 X 240 pixels", name + "|320 X 240 pixels"}));
    EXPECT_EQ(form->ProbeDecoder->Context(), nullptr);
    EXPECT_TRUE(message.shown().empty());
}
