// make_icons: draws the program's SVG icon as square PNG files for the
// desktop's icon theme (hicolor/SIZExSIZE/apps/).
//
//     make_icons ICON.svg OUTPUT_FOLDER NAME SIZE...
//
// writes OUTPUT_FOLDER/SIZExSIZE/apps/NAME.png for every size.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

namespace {

// Creates the size's folder and any missing parents first, because image.save does not create
// folders; either failure returns false.
bool writeIcon(QSvgRenderer& svg, const QString& folder, const QString& name, int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so areas the SVG leaves unpainted would otherwise
    // show garbage.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter, QRectF(0, 0, size, size));
    painter.end();
    // Both %1 marks take the same number: size 48 gives "/48x48/apps".
    const QString sized = folder + QStringLiteral("/%1x%1/apps").arg(size);
    return QDir().mkpath(sized) && image.save(sized + QLatin1Char('/') + name + QStringLiteral(".png"), "PNG");
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: make_icons ICON.svg OUTPUT_FOLDER NAME SIZE...\n");
        return 2;
    }
    // Must precede QGuiApplication, which picks its platform plugin on construction; "offscreen"
    // lets the tool run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid()) {
        std::fprintf(stderr, "make_icons: cannot read %s\n", argv[1]);
        return 1;
    }
    for (int i = 4; i < argc; ++i) {
        const int size = QString::fromLatin1(argv[i]).toInt();
        // toInt gives 0 for text that is no number, so such an argument fails here too. Icons
        // already written stay.
        if (size <= 0 || !writeIcon(svg, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), size)) {
            std::fprintf(stderr, "make_icons: cannot write the %s px icon\n", argv[i]);
            return 1;
        }
    }
    return 0;
}
