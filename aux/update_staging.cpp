/*
 * Moves checked update files into the program's folder without passing through a symbolic link
 * below it. A target path is first split as text, then its folders are opened one at a time from
 * the program's folder down, each relative to the one before, and last its own entry is examined.
 * CheckUpdateTarget does this without making anything; install repeats it, makes missing folders
 * and keeps them open for the renames. An UpdateStaging must be created before files can be added
 * or installed, and discard, also run by the destructor, ends its use. Failures come back as false
 * or -1 with the reason in `why`.
 */
#include "aux/update_staging.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

namespace {

// A new file gets the usual permissions of a program's data.
constexpr mode_t NewFileMode = 0644;
// The process's umask still narrows this mode, because mkdirat applies it; NewFileMode is set by
// fchmodat, which ignores the umask.
constexpr mode_t NewFolderMode = 0755;

// Sole owner of one file descriptor, with -1 for none. Declaring the moves rules out copies, so no
// descriptor is closed twice.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    // Swapping hands the old descriptor to `other`, whose destructor closes it. When a temporary
    // is assigned, that happens at the end of the statement.
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// Returns false so that a failing check can store its reason and leave in one statement.
bool refuse(QString* why, const QString& reason) {
    if (why) *why = reason;
    return false;
}

// Reads errno, so it belongs right after the failed call, before a clean-up call can overwrite it.
QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// The path's parts below the program's folder: its folders, then its name.
std::optional<QStringList> partsBelow(const QString& programFolder, const QString& target) {
    const QString base = QDir::cleanPath(programFolder);
    // The slash belongs to the comparison: with the base "/opt/app", the target "/opt/app2/x" must
    // not pass as being inside.
    if (!target.startsWith(base + QLatin1Char('/'))) return std::nullopt;
    const QStringList parts = target.mid(base.size() + 1).split(QLatin1Char('/'));
    // Refuses "a//b" and "../x" alike. A target that ends right after the base's slash gives one
    // empty part and is refused too, so an accepted list has at least a file name.
    for (const QString& part : parts)
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) return std::nullopt;
    return parts;
}

// Missing comes up only when folders may not be made.
enum class FolderState { Open, Missing, Refused };

// Opens the folders of `parts` (all but the last) from the program's folder
// down, following no link; with `make`, missing folders are made.
FolderState openFolders(const QString& programFolder, const QStringList& parts, bool make, Descriptor& folder,
                        QString* why) {
    // The program's folder itself may be reached through a link; the rule against links starts
    // with the folders below it.
    folder = Descriptor(::open(QFile::encodeName(programFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) {
        refuse(why, programFolder + QStringLiteral(": ") + systemError());
        return FolderState::Refused;
    }
    QString path = programFolder;
    // Stops before the last part, which is the file's name: "a/b/c.txt" opens "a" and then "b",
    // and "c.txt" alone opens nothing further.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const QByteArray name = QFile::encodeName(parts[i]);
        path += QLatin1Char('/') + parts[i];
        // O_NOFOLLOW looks at the last component of a path only, which is why each folder is
        // opened by its single name relative to its parent.
        const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int next = ::openat(folder.get(), name.constData(), flags);
        if (next < 0 && errno == ENOENT) {
            if (!make) return FolderState::Missing;
            // EEXIST is no failure: something took the name since the first try, and the openat
            // below decides whether it is a real folder.
            if (::mkdirat(folder.get(), name.constData(), NewFolderMode) != 0 && errno != EEXIST) {
                refuse(why, path + QStringLiteral(": ") + systemError());
                return FolderState::Refused;
            }
            next = ::openat(folder.get(), name.constData(), flags);
        }
        if (next < 0) {
            // A link may be reported as either error when both O_DIRECTORY and O_NOFOLLOW are
            // given, and a plain file as ENOTDIR, so one text covers them.
            const bool link = errno == ELOOP || errno == ENOTDIR;
            refuse(why, path + (link ? QStringLiteral(" is a symbolic link or no folder")
                                     : QStringLiteral(": ") + systemError()));
            return FolderState::Refused;
        }
        folder = Descriptor(next);
    }
    return FolderState::Open;
}

// The target's entry in its folder: absent, or a regular file (its mode).
bool checkEntry(int folder, const QString& name, const QString& target, std::optional<mode_t>& mode, QString* why) {
    struct stat entry {};
    mode.reset();
    // A missing entry is a pass with `mode` left empty, which tells install that the file is new.
    if (::fstatat(folder, QFile::encodeName(name).constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT || refuse(why, target + QStringLiteral(": ") + systemError());
    if (S_ISLNK(entry.st_mode)) return refuse(why, target + QStringLiteral(" is a symbolic link"));
    if (!S_ISREG(entry.st_mode)) return refuse(why, target + QStringLiteral(" is no regular file"));
    // Keeps the permission bits and drops the file type: 0100755 becomes 0755.
    mode = entry.st_mode & 07777;
    return true;
}

} // namespace

// The answer holds for this moment only, so install asks again before it moves anything.
bool CheckUpdateTarget(const QString& programFolder, const QString& target, QString* why) {
    const std::optional<QStringList> parts = partsBelow(programFolder, target);
    if (!parts) return refuse(why, target + QStringLiteral(" is not inside ") + programFolder);
    Descriptor folder;
    switch (openFolders(QDir::cleanPath(programFolder), *parts, false, folder, why)) {
        case FolderState::Refused:
            return false;
        case FolderState::Missing:
            return true; // made at install, without links
        case FolderState::Open:
            break;
    }
    std::optional<mode_t> mode;
    return checkEntry(folder.get(), parts->last(), target, mode, why);
}

UpdateStaging::~UpdateStaging() { discard(); }

bool UpdateStaging::create(const QString& programFolder, QString* why) {
    discard();
    programFolder_ = QDir::cleanPath(programFolder);
    // mkdtemp writes the chosen letters into this buffer, so the folder's real name is read back
    // from it afterwards.
    QByteArray pattern = QFile::encodeName(programFolder_ + QStringLiteral("/.update-XXXXXX"));
    if (!::mkdtemp(pattern.data())) return refuse(why, programFolder_ + QStringLiteral(": ") + systemError());
    folder_ = QFile::decodeName(pattern);
    folderFd_ = ::open(pattern.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd_ < 0) {
        // The reason is put together before rmdir can change errno and before folder_ is emptied.
        const QString reason = folder_ + QStringLiteral(": ") + systemError();
        ::rmdir(pattern.constData());
        folder_.clear();
        return refuse(why, reason);
    }
    return true;
}

// The file's name is the index in decimal, "3" for download 3, and that is what Move::staged has
// to carry. The caller owns the descriptor and closes it.
int UpdateStaging::createFile(int index, QString* why) {
    const QString name = QString::number(index);
    const int fd = folderFd_ < 0 ? -1
                                 : ::openat(folderFd_, QFile::encodeName(name).constData(),
                                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        refuse(why, folder_ + QLatin1Char('/') + name + QStringLiteral(": ") + systemError());
        return -1;
    }
    staged_.push_back(name);
    return fd;
}

bool UpdateStaging::writeFile(const QString& name, const QByteArray& data, QString* why) {
    if (folderFd_ < 0) return refuse(why, QStringLiteral("no staging folder"));
    Descriptor fd(::openat(folderFd_, QFile::encodeName(name).constData(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) return refuse(why, folder_ + QLatin1Char('/') + name + QStringLiteral(": ") + systemError());
    // Noted before the write, so that discard also deletes a file whose writing failed halfway.
    staged_.push_back(name);
    // A short write counts as a failure. The fsync puts the data on disk before install can give
    // the file its final name.
    if (::write(fd.get(), data.constData(), data.size()) != data.size() || ::fsync(fd.get()) != 0)
        return refuse(why, folder_ + QLatin1Char('/') + name + QStringLiteral(": ") + systemError());
    return true;
}

// Works in three rounds: check all targets, prepare all of them, rename. A failure in the first
// two leaves every target file as it was.
bool UpdateStaging::install(const std::vector<Move>& moves, QString* why) {
    if (folderFd_ < 0) return refuse(why, QStringLiteral("no staging folder"));
    struct stat staging {};
    if (::fstat(folderFd_, &staging) != 0) return refuse(why, folder_ + QStringLiteral(": ") + systemError());
    // Nothing is made in the program's folder before every target passes;
    // then each target's folder is opened (made where missing) and checked
    // again, and only then does anything move.
    for (const Move& move : moves)
        if (!CheckUpdateTarget(programFolder_, move.target, why)) return false;
    // Holds the checked folder open, so that the rename goes to that very folder even if its path
    // leads elsewhere by then.
    struct Ready {
        Descriptor folder;
        QString name;
    };
    std::vector<Ready> ready;
    for (const Move& move : moves) {
        const std::optional<QStringList> parts = partsBelow(programFolder_, move.target);
        if (!parts) return refuse(why, move.target + QStringLiteral(" is not inside ") + programFolder_);
        Descriptor folder;
        if (openFolders(programFolder_, *parts, true, folder, why) != FolderState::Open) return false;
        std::optional<mode_t> mode;
        if (!checkEntry(folder.get(), parts->last(), move.target, mode, why)) return false;
        struct stat info {};
        // A rename cannot cross file systems; finding that out here keeps it from failing after
        // other files have moved.
        if (::fstat(folder.get(), &info) != 0 || info.st_dev != staging.st_dev)
            return refuse(why, move.target + QStringLiteral(" is on another file system"));
        const QByteArray staged = QFile::encodeName(move.staged);
        // Staged files are made with mode 0600, so each gets its final permissions before the
        // rename: the old file's, or NewFileMode for a new one.
        if (::fchmodat(folderFd_, staged.constData(), mode.value_or(NewFileMode), 0) != 0)
            return refuse(why, move.staged + QStringLiteral(": ") + systemError());
        ready.push_back({std::move(folder), parts->last()});
    }
    // Then one rename each: a link planted meanwhile is replaced, never followed.
    for (std::size_t i = 0; i < moves.size(); ++i) {
        // ready[i] belongs to moves[i], since the loop above either adds one entry for each move
        // or returns.
        if (::renameat(folderFd_, QFile::encodeName(moves[i].staged).constData(), ready[i].folder.get(),
                       QFile::encodeName(ready[i].name).constData()) != 0)
            return refuse(why, moves[i].target + QStringLiteral(": ") + systemError());
    }
    return true;
}

void UpdateStaging::discard() {
    if (folderFd_ < 0) return;
    // Files that install has moved no longer have a name here; their unlinkat fails and the result
    // is ignored.
    for (const QString& name : staged_) ::unlinkat(folderFd_, QFile::encodeName(name).constData(), 0);
    staged_.clear();
    ::close(folderFd_);
    folderFd_ = -1;
    ::rmdir(QFile::encodeName(folder_).constData());
    folder_.clear();
}
