// One running copy per user: the first copy listens on a local socket named
// after the application title and the user; a later copy connects, asks the
// first to restore and raise its window, and ends.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `tag` distinguishes test runs from the user's own copy (empty normally).
    explicit SingleInstance(const QString& title, const QString& tag = {}, QObject* parent = nullptr);

    // True when this process is the first copy (it now listens); false when
    // another copy answered: that copy has been asked to come forward.
    bool claim();

    // The socket name for a title and the current user.
    static QString keyFor(const QString& title, const QString& tag = {});

signals:
    void raiseRequested();

private:
    bool askRunningCopy();
    void onNewConnection();

    QString key_;
    QLocalServer server_;
};
