// One running copy per user: the first copy listens on a local socket named
// after the application title and the user; a later copy connects, hands
// over the files it was started with (a file manager's "Open with"), asks
// the first to restore and raise its window, and ends.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `tag` distinguishes test runs from the user's own copy (empty normally).
    explicit SingleInstance(const QString& title, const QString& tag = {}, QObject* parent = nullptr);

    // True when this process is the first copy (it now listens); false when
    // another copy answered: that copy has been given `files` (absolute
    // paths) and asked to come forward.
    bool claim(const QStringList& files = {});

    // The socket name for a title and the current user.
    static QString keyFor(const QString& title, const QString& tag = {});

signals:
    // A later copy's files (sent before its raise request).
    void filesRequested(const QStringList& files);
    void raiseRequested();

private:
    bool askRunningCopy(const QStringList& files = {});
    void onNewConnection();

    QString key_;
    QLocalServer server_;
};
