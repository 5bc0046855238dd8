/*
 * Parses the text of an update list and applies the address and folder rules to its entries. The
 * parser only splits the text and judges nothing, so an address still has to pass
 * IsAllowedUpdateAddress and a folder line UpdateDownloadTarget. All functions here are stateless
 * and report bad input through their return value.
 */
#include "aux/update_list.h"

#include <QDir>
#include <QHostAddress>
#include <QLocale>

#include <cmath>

namespace {

const QString DownloadMarker = QStringLiteral("<download>");
const QString LinkMarker = QStringLiteral("<link>");
const QString EndMarker = QStringLiteral("<end>");

} // namespace

double ParseUpdateVersion(const QString& text) {
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    // The finite test turns "inf" and "nan" into 1.0 as well.
    return ok && std::isfinite(value) ? value : 1.0;
}

TUpdateList ParseUpdateList(const QByteArray& body) {
    TUpdateList list;
    const QString text = QString::fromUtf8(body);
    const qsizetype lineEnd = text.indexOf(u'\n');
    list.Version = ParseUpdateVersion(lineEnd < 0 ? text : text.left(lineEnd));
    const QString rest = lineEnd < 0 ? QString() : text.mid(lineEnd + 1);

    const qsizetype download = rest.indexOf(DownloadMarker);
    if (download < 0) return list;
    list.HasDownload = true;

    // The announcement's last character stays with it; a link runs up to it.
    list.Announcement = rest.left(download);
    if (const qsizetype link = list.Announcement.indexOf(LinkMarker); link >= 0) {
        const qsizetype start = link + LinkMarker.size();
        list.HasLink = true;
        list.Link = list.Announcement.mid(start, std::max<qsizetype>(0, list.Announcement.size() - 1 - start));
        list.Announcement = list.Announcement.left(link) + list.Announcement.right(1);
    }

    // Lines as a line list reads them: a final line feed ends the last line.
    QStringList lines = rest.mid(download + DownloadMarker.size() + 1).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    // An address without a folder line after it is dropped.
    for (qsizetype i = 0; i + 1 < lines.size(); i += 2) {
        if (lines[i] == EndMarker || lines[i + 1] == EndMarker) break;
        list.Addresses << lines[i];
        list.Folders << lines[i + 1];
    }
    return list;
}

bool IsAllowedUpdateAddress(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) return true;
    if (scheme != QLatin1String("http")) return false;
    const QHostAddress host(url.host());
    return !host.isNull() && host.isLoopback();
}

std::optional<QString> UpdateDownloadTarget(const QString& programFolder, const QString& address,
                                            const QString& folderLine) {
    // "12345678\lang\de" becomes "lang/de/"; a line of 8 characters or fewer means the program's
    // folder itself.
    QString folder = folderLine.mid(8);
    folder.replace(u'\\', u'/');
    if (folder.startsWith(u'/')) folder.remove(0, 1);
    if (!folder.isEmpty() && !folder.endsWith(u'/')) folder += u'/';
    if (folder.startsWith(u'/')) return std::nullopt;
    for (const QString& part : folder.split(u'/'))
        if (part == QLatin1String("..")) return std::nullopt;

    const QString name = address.mid(address.lastIndexOf(u'/') + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(u'\\') ||
        name.contains(QChar(0)))
        return std::nullopt;

    const QString base = QDir::cleanPath(programFolder);
    const QString target = QDir::cleanPath(base + u'/' + folder + name);
    // The slash in the prefix keeps "/opt/app2" from counting as inside "/opt/app".
    if (!target.startsWith(base + u'/')) return std::nullopt;
    return target;
}
