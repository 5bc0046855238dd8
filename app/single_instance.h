// One running copy per user: the first copy listens on a local socket named
// after the application title and the user; a later copy connects, hands
// over the files it was started with (a file manager's "Open with"), asks
// the first to restore and raise its window, and ends.
//
// The socket lives in the user's private runtime folder (XDG_RUNTIME_DIR),
// else in a folder of the program's own that only the user may enter. Both
// ends check who is on the other side: a later copy talks only to a socket
// file and a listening process of its own user, and the running copy serves
// only connections of its own user. A message line has a bounded size.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

#include <sys/types.h>

class QLocalSocket;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // What a user id is checked for.
    enum class Party {
        SocketOwner, // the owner of the socket file, before connecting
        Server,      // the process listening on the socket, once connected
        Client,      // a process that connected to this copy
    };
    // True when the user id may take part; the default accepts this
    // process's own user only. Tests replace it to play another user.
    using UserCheck = std::function<bool(Party party, uid_t uid)>;

    // Longest line either end accepts (an "open" line holds one path).
    static constexpr qsizetype MaxLineBytes = 16 * 1024;
    // Most bytes one connection may send in all.
    static constexpr qint64 MaxConnectionBytes = 8 * 1024 * 1024;

    // `tag` distinguishes test runs from the user's own copy (empty normally).
    explicit SingleInstance(const QString& title, const QString& tag = {}, QObject* parent = nullptr);

    void setUserCheck(UserCheck check);

    // True when this process is the first copy (it now listens, or no
    // private folder could be had and it runs on its own); false when
    // another copy answered: that copy has been given `files` (absolute
    // paths) and asked to come forward.
    bool claim(const QStringList& files = {});

    // The socket name for a title and the current user.
    static QString keyFor(const QString& title, const QString& tag = {});
    // The folder that holds the socket: XDG_RUNTIME_DIR when it is an
    // absolute folder of this user that nobody else may enter; else a folder
    // "movaro-converter" made (mode 0700) inside it when it is this user's,
    // else one inside the cache folder (XDG_CACHE_HOME, else ~/.cache).
    // Empty when none of them can be had.
    static QString channelFolder();
    // The socket's full path (empty without a channel folder).
    QString socketPath() const { return path_; }

signals:
    // A later copy's files (sent before its raise request).
    void filesRequested(const QStringList& files);
    // A later copy asks to come forward, with the desktop's activation token
    // it was started with (empty without one); on Wayland the window comes
    // forward only with it.
    void raiseRequested(const QString& activationToken);

private:
    bool askRunningCopy(const QStringList& files = {});
    bool trusted(Party party, uid_t uid) const { return check_(party, uid); }
    bool peerTrusted(Party party, QLocalSocket& socket) const;
    void onNewConnection();

    QString path_;
    UserCheck check_;
    QLocalServer server_;
};
