// Which addresses from outside the program (an update list, the settings)
// may be handed to the desktop's opener: web pages over http or https and
// mail addresses of the usual form, nothing else (no local files, no
// program options, no other schemes).
#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// An http or https address with a host.
bool IsWebAddress(const QUrl& url);
// `text` as a web address when it is one (read strictly), else nothing.
std::optional<QUrl> WebAddress(const QString& text);
// "mailto:" and `address` when it is name@domain.example in plain letters,
// digits and the usual marks (no spaces, no "?" headers, no leading "-").
std::optional<QUrl> MailAddress(const QString& address);
