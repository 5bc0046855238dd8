// The profile and category pictures: every name the program and its catalog
// use has one, each is really drawn and distinct, and a contact sheet of all
// of them is written for looking at (profile_icons_sheet.png in the test
// folder, or the path in MOVARO_ICON_SHEET).
#include "profiles/profile_catalog.h"
#include "profiles/profile_icons.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPainter>
#include <QSet>

#include <cstdlib>

namespace {

// Drawing pixmaps and text in Qt needs an application object, so the suite creates one before its
// first test.
class ProfileIcons : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Qt keeps references to argc and argv for as long as the application lives, so all three
        // are static. The application is not deleted and stays until the process ends.
        static int argc = 1;
        static char name[] = "profiles_icon_tests";
        static char* argv[] = {name, nullptr};
        // Qt allows one application object per process, so one that already exists is used
        // instead.
        if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);
    }
};

// The icon names the program carries.
const char* const ProgramIconNames[] = {
    "3GP",        "AAC",          "AC3",           "AIFF",         "ANDROIDHTC",   "ANDROIDLG",   "ANDROIDMOTO",
    "ANDROIDPAD", "ANDROIDPADHD", "ANDROIDSAM",    "APPLETV",      "APPLETVHD",    "ASF",         "AU",
    "AVI",        "B880",         "BOLDS",         "C7",           "CURVES",       "DV",          "E700",
    "E73",        "E90",          "FACEBOOK",      "FLAC",         "FLV",          "HDASF",       "HDAVI",
    "HDMKV",      "HDMOV",        "HDMP4",         "HDMPEG",       "HDTS",         "HDVOB",       "HDWMV",
    "ICON9810",   "ICON9850",     "ICON9860",      "ICON9900",     "ICONFLYER",    "ICONGALAXY2", "ICONKFIRE",
    "ICONN9",     "ICONN950",     "ICONSENSATION", "ICONX7",       "ICONXARC",     "ICONXOOM",    "IPAD",
    "IPAD2",      "IPAD2HD",      "IPADHD",        "IPADTV",       "IPHONE",       "IPHONE3G",    "IPHONE3GS",
    "IPHONE4",    "IPHONE4HD",    "IPHONE5",       "IPHONE51080P", "IPHONE5HD",    "IPODCLASSIC", "IPODMINI",
    "IPODNANO",   "IPODSHUFFLE",  "IPODTOUCH",     "IPODTOUCH4",   "IPODTOUCH4HD", "M4A",         "MKA",
    "MKV",        "MOV",          "MP3",           "MP4",          "MPG",          "N530",        "N580",
    "N8",         "N900",         "N97",           "N98",          "NTSC",         "OGG",         "PAL",
    "PALYBOOK",   "PEARLFLIP",    "PEARLS",        "PS3",          "PS3HD",        "PSP",         "SECAM",
    "STORMS",     "STYLES",       "SWF",           "T980",         "TOURS",        "VOB",         "WAV",
    "WII",        "WMA",          "WMV",           "X3",           "X6",           "XBOX",        "XBOXHD",
    "YAHOO",      "YOUTUBE",      "YOUTUBEHD"};

// Share of the picture's pixels that are near white (the pictogram and label)
// and of those that are transparent (outside the rounded tile).
struct Coverage {
    // Counted as whole pixels first, then divided into shares from 0 to 1; being doubles, they do
    // not suffer integer division.
    double white = 0, transparent = 0;
};

// A pixel falls into at most one group. Transparency is tested first, so a clear pixel that
// happens to have white colour values does not count as pictogram. The image must not be null,
// since a size of zero would leave nothing to divide by.
Coverage Measure(const QImage& image) {
    Coverage c;
    const int total = image.width() * image.height();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            QColor p = image.pixelColor(x, y);
            if (p.alpha() < 20)
                c.transparent += 1;
            else if (p.red() > 200 && p.green() > 200 && p.blue() > 200)
                c.white += 1;
        }
    c.white /= total;
    c.transparent /= total;
    return c;
}

void ExpectDrawn(const QImage& image, int size, const QString& what) {
    // On failure this leaves the helper before Measure is reached, but the calling test goes on
    // with its next picture.
    ASSERT_FALSE(image.isNull()) << what.toStdString();
    EXPECT_EQ(image.size(), QSize(size, size)) << what.toStdString();
    Coverage c = Measure(image);
    // The limits leave room for small sizes: at 16 by 16 there are 256 pixels, so at least 3 must
    // be white, at most 191 may be, and at most 25 may be transparent.
    EXPECT_GT(c.white, 0.01) << what.toStdString() << " at " << size << ": pictogram missing";
    EXPECT_LT(c.white, 0.75) << what.toStdString() << " at " << size << ": no tile behind the pictogram";
    EXPECT_LT(c.transparent, 0.1) << what.toStdString() << " at " << size;
    // The corner pixel must be fully clear, while the limit above keeps the clear area small;
    // together they describe a filled tile with rounded corners.
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "rounded corner of " << what.toStdString();
}

// Each name is drawn at three sizes, and the raw bytes of the largest picture go into a set, so
// two names that share a picture are found without comparing every pair.
TEST_F(ProfileIcons, EveryProgramIconNameHasADistinctPicture) {
    QSet<QByteArray> pictures;
    for (const char* name : ProgramIconNames) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(HasProfileIcon(name));
        for (int size : {16, 24, 32}) ExpectDrawn(ProfileIconImage(name, size), size, name);
        QImage image = ProfileIconImage(name, 32);
        // This constructor copies the bytes, so the entry in the set stays valid after the image
        // is gone at the end of the round.
        QByteArray bits(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
        EXPECT_FALSE(pictures.contains(bits)) << name << " looks like another icon";
        pictures.insert(bits);
    }
    // At least as many, not exactly: the program may carry further icons, and the contact sheet
    // shows those too.
    EXPECT_GE(ProfileIconNames().size(), int(std::size(ProgramIconNames)));
}

TEST_F(ProfileIcons, ShippedCatalogIconsExist) {
    TProfileTable table;
    // Reads the real catalog from the program folder instead of a built text, so an entry added
    // there with an unknown icon name fails here. The assertion matters because an empty table
    // would pass the loop without checking anything.
    ASSERT_EQ(table.LoadCatalog(fixtures::BinDir() / "format.dat"), csLoaded) << table.ErrorText();
    for (const TFormat& f : table)
        EXPECT_TRUE(HasProfileIcon(QString::fromStdString(f.Icon))) << f.Name << ": " << f.Icon;
}

TEST_F(ProfileIcons, CategoryIconsAreDistinct) {
    QSet<QByteArray> pictures;
    for (int category = 0; category < ProfileCategoryCount; ++category) {
        QString what = QString::fromStdString(CategoryCaption(category));
        for (int size : {16, 20, 32}) ExpectDrawn(CategoryIconImage(category, size), size, what);
        // Compared at 16 pixels, where the least detail is left to tell two categories apart.
        QImage image = CategoryIconImage(category, 16);
        QByteArray bits(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
        EXPECT_FALSE(pictures.contains(bits)) << what.toStdString();
        pictures.insert(bits);
    }
    // Numbers below and above the categories give null pictures, just as CategoryCaption gives an
    // empty text for them.
    EXPECT_TRUE(CategoryIconImage(-1, 16).isNull());
    EXPECT_TRUE(CategoryIconImage(16, 16).isNull());
    EXPECT_TRUE(CategoryIcon(16).isNull());
}

TEST_F(ProfileIcons, UnknownNamesGiveNoPicture) {
    // Names are matched whole and by case: "MP4" is known, but "mp4" and "MP4.svg" are not, and a
    // relative path does not lead to a category picture.
    for (const char* name : {"", "mp4", "NOSUCHICON", "../category/00", "MP4.svg"}) {
        EXPECT_FALSE(HasProfileIcon(name)) << name;
        EXPECT_TRUE(ProfileIcon(name).isNull()) << name;
        EXPECT_TRUE(ProfilePixmap(name, 16).isNull()) << name;
    }
    // A known name is not enough; a size of zero gives a null image too.
    EXPECT_TRUE(ProfileIconImage("MP4", 0).isNull());
}

TEST_F(ProfileIcons, IconsServeEverySize) {
    QIcon icon = ProfileIcon("IPHONE4");
    ASSERT_FALSE(icon.isNull());
    EXPECT_TRUE(icon.availableSizes().contains(QSize(16, 16)));
    EXPECT_TRUE(icon.availableSizes().contains(QSize(32, 32)));
    // No size of 24 is checked in the list above, but QIcon can scale a larger picture down to it.
    // It does not scale up, so the 32 pixel picture matters here.
    EXPECT_EQ(icon.pixmap(24, 24).size(), QSize(24, 24));
    EXPECT_EQ(CategoryPixmap(8, 16).size(), QSize(16, 16));
    EXPECT_EQ(CategoryIcon(8).pixmap(16, 16).size(), QSize(16, 16));
}

// Not a check: the sheet is for a person to look at.
TEST_F(ProfileIcons, WriteContactSheet) {
    const QStringList names = ProfileIconNames();
    const int columns = 10, cellWidth = 118, cellHeight = 62;
    // Rounds the names up to full rows and adds two for the categories: 108 names would need (108
    // + 9) / 10 = 11 rows, 13 with the extra two.
    const int rows = (names.size() + columns - 1) / columns + 2;
    QImage sheet(columns * cellWidth, rows * cellHeight, QImage::Format_ARGB32);
    // A new QImage has undefined content, so the background must be filled before anything is
    // drawn.
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);
    painter.setPen(QColor(40, 61, 81));
    auto cell = [&](int index, const QString& caption, const QImage& i16, const QImage& i24, const QImage& i32) {
        // The index runs row by row: with ten columns, 23 lands in column 3 of row 2. The offsets
        // of 16, 8 and 0 below put the three pictures on one base line, since 16 + 16, 8 + 24 and
        // 0 + 32 all end at 32.
        int x = (index % columns) * cellWidth + 6, y = (index / columns) * cellHeight + 4;
        painter.drawImage(x, y + 16, i16);
        painter.drawImage(x + 22, y + 8, i24);
        painter.drawImage(x + 52, y, i32);
        // The caption starts 4 pixels under that base line and ends inside the cell, whose height
        // is 62.
        painter.drawText(QRect(x, y + 36, cellWidth - 8, 20), Qt::AlignLeft | Qt::AlignVCenter, caption);
    };
    int index = 0;
    for (const QString& name : names)
        cell(index++, name, ProfileIconImage(name, 16), ProfileIconImage(name, 24), ProfileIconImage(name, 32));
    // Moves on to the start of the next row so that the categories do not continue a row of names:
    // 108 becomes 110, while 110 stays as it is.
    index = (index + columns - 1) / columns * columns;
    for (int category = 0; category < ProfileCategoryCount; ++category)
        cell(index++, QString::fromStdString(CategoryCaption(category)), CategoryIconImage(category, 16),
             CategoryIconImage(category, 24), CategoryIconImage(category, 32));
    // The painter has to let go of the image before it is saved, so that the drawing is complete.
    painter.end();
    const char* target = std::getenv("MOVARO_ICON_SHEET");
    // The default is a relative name, so the sheet lands in the folder the test is run from. A
    // path from the environment is in the local encoding and has to be converted.
    QString path = target ? QString::fromLocal8Bit(target) : QStringLiteral("profile_icons_sheet.png");
    EXPECT_TRUE(sheet.save(path)) << path.toStdString();
}

} // namespace
