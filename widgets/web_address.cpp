/*
 * Checks addresses by their form alone and returns a URL only for those that pass.
 */
#include "widgets/web_address.h"

#include <QRegularExpression>

bool IsWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

std::optional<QUrl> WebAddress(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!IsWebAddress(url)) return std::nullopt;
    return url;
}

std::optional<QUrl> MailAddress(const QString& address) {
    static const QRegularExpression usual(
        QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._%+-]*@[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-"
                       "Za-z0-9-]*[A-Za-z0-9])?)+$"));
    if (!usual.match(address).hasMatch()) return std::nullopt;
    return QUrl(QStringLiteral("mailto:") + address, QUrl::StrictMode);
}
