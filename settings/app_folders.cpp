/*
 * Finds the executable's folder through the /proc link and then tries to create a file in it to
 * choose the user folder. current() runs the two steps in that order because the second works on
 * the result of the first.
 */
#include "app_folders.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdlib>
#include <filesystem>

QString executableFolder() {
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return QDir::currentPath();
    return QString::fromStdString(exe.parent_path().string());
}

QString userFolderFor(const QString& exeFolder) {
    if (!exeFolder.isEmpty()) {
        // Writable means a file can be made there: permissions alone do not
        // tell for root or a read-only mount.
        QTemporaryFile probe(exeFolder + QStringLiteral("/.movaro-write-test-XXXXXX"));
        // The temporary file is removed when probe goes out of scope, so a successful test leaves
        // nothing behind.
        if (probe.open()) return QDir::cleanPath(exeFolder);
    }
    QString base;
    // A relative path is passed over like an unset or empty variable.
    if (const char* xdg = std::getenv("XDG_DATA_HOME");
        xdg && *xdg && QDir::isAbsolutePath(QString::fromLocal8Bit(xdg)))
        base = QString::fromLocal8Bit(xdg);
    else
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/movaro-converter"));
}

AppFolders AppFolders::current() {
    AppFolders folders;
    folders.exeFolder = executableFolder();
    folders.userFolder = userFolderFor(folders.exeFolder);
    return folders;
}
