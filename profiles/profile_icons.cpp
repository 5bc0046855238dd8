/*
 * Turns SVG resources into icons, pixmaps and images for profiles, by icon name, and for
 * categories, by number. The public functions check the name or number first, build a resource
 * path and hand it to one shared renderer. Icons are rendered at several sizes and cached by path,
 * while pixmaps and images are rendered anew on each call. Failures come back as null objects.
 */
#include "profiles/profile_icons.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace {

// Sizes an icon is pre-rendered at; QIcon scales from the nearest one.
constexpr int IconSizes[] = {16, 20, 24, 32, 40, 48, 64};

QString ProfileIconPath(const QString& iconName) {
    return QStringLiteral(":/profile_icons/profile/") + iconName + QStringLiteral(".svg");
}

QString CategoryIconPath(int category) {
    // Pads the number to two digits: category 5 reads "05.svg".
    return QStringLiteral(":/profile_icons/category/%1.svg").arg(category, 2, 10, QLatin1Char('0'));
}

bool ValidName(const QString& iconName) {
    // A name is a plain file name inside the resource folder.
    return !iconName.isEmpty() && !iconName.contains(QLatin1Char('/')) && !iconName.contains(QLatin1Char('.'));
}

QImage Render(const QString& path, int size) {
    // A null image is the failure signal that BuildIcon tests for and the public functions pass
    // on.
    if (size <= 0 || !QFile::exists(path)) return {};
    QSvgRenderer renderer(path);
    if (!renderer.isValid()) return {};
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so without this the areas the drawing leaves free
    // would show garbage.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, size, size));
    return image;
}

QIcon BuildIcon(const QString& path) {
    QIcon icon;
    for (int size : IconSizes) {
        QImage image = Render(path, size);
        // One failed size gives up the whole icon, so an icon holds either all sizes or none.
        if (image.isNull()) return {};
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

// Icons are built once per name on first use (GUI thread only).
QIcon CachedIcon(const QString& path) {
    static QHash<QString, QIcon> cache;
    auto it = cache.constFind(path);
    if (it != cache.constEnd()) return *it;
    QIcon icon = BuildIcon(path);
    // A null icon is stored as well, so a path that failed once is not tried again while the
    // program runs.
    cache.insert(path, icon);
    return icon;
}

} // namespace

bool HasProfileIcon(const QString& iconName) { return ValidName(iconName) && QFile::exists(ProfileIconPath(iconName)); }

QStringList ProfileIconNames() {
    QStringList names;
    const QStringList files = QDir(QStringLiteral(":/profile_icons/profile")).entryList(QDir::Files, QDir::Name);
    for (const QString& file : files)
        if (file.endsWith(QLatin1String(".svg"))) names << file.chopped(4);
    return names;
}

QIcon ProfileIcon(const QString& iconName) {
    if (!HasProfileIcon(iconName)) return {};
    return CachedIcon(ProfileIconPath(iconName));
}

QPixmap ProfilePixmap(const QString& iconName, int size) {
    if (!HasProfileIcon(iconName)) return {};
    // fromImage turns a null image into a null pixmap, so a size of 0 or less needs no check here.
    return QPixmap::fromImage(Render(ProfileIconPath(iconName), size));
}

// Stays with QImage and uses neither QPixmap nor the icon cache, which are tied to the GUI thread.
QImage ProfileIconImage(const QString& iconName, int size) {
    if (!HasProfileIcon(iconName)) return {};
    return Render(ProfileIconPath(iconName), size);
}

QIcon CategoryIcon(int category) {
    // The range matches the category numbers 0 to 15 and must grow with them, here and in the two
    // functions below.
    if (category < 0 || category > 15) return {};
    return CachedIcon(CategoryIconPath(category));
}

QPixmap CategoryPixmap(int category, int size) {
    if (category < 0 || category > 15) return {};
    return QPixmap::fromImage(Render(CategoryIconPath(category), size));
}

QImage CategoryIconImage(int category, int size) {
    if (category < 0 || category > 15) return {};
    return Render(CategoryIconPath(category), size);
}
