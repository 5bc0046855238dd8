// The update list of the maker's server and the rules that keep an update
// safe: which addresses may be fetched and where a download may be written
// (its signature is read in update_signature.h). No network, no widgets.
//
// The list is text with lines separated by a line feed: line 1 the newest
// version; then an announcement, which may hold "<link>" followed by a web
// address, up to the marker "<download>"; after the marker and the one
// character that follows it, pairs of lines (a download address, a target
// folder line) until a line "<end>" or the end of the text.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

struct TUpdateList {
    double Version = 1.0;
    // The text after line 1 holds "<download>"; without it nothing is offered.
    bool HasDownload = false;
    QString Announcement;
    // The announcement named a web page to open instead of downloading.
    bool HasLink = false;
    QString Link;
    // The pending downloads: addresses and their target folder lines.
    QStringList Addresses;
    QStringList Folders;
};

// A decimal number with a point; 1.0 when the text is not one.
double ParseUpdateVersion(const QString& text);
TUpdateList ParseUpdateList(const QByteArray& body);

// The list and the downloads go over HTTPS (the certificate is checked);
// plain HTTP only to a literal loopback address (a server on this machine).
// The list's signature decides what is used; the connection keeps what is
// asked for private.
bool IsAllowedUpdateAddress(const QUrl& url);

// Where a download goes: the folder line without its first 8 characters and
// one leading separator ("\" counts as "/"), inside the program's folder,
// and the file name after the address's last "/". Nothing when the folder
// line would leave the program's folder (an absolute path, a ".." part) or
// the address gives no plain file name.
std::optional<QString> UpdateDownloadTarget(const QString& programFolder, const QString& address,
                                            const QString& folderLine);
