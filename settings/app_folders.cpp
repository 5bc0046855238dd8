/*
 * Chooses between the portable layout, with data beside the program, and the installed one, and
 * derives the data and user folders from that.
 */
#include "settings/app_folders.h"

#include "engine/program_files.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdlib>

QString executableFolder() { return QString::fromStdString(ExecutableFolder()); }

QString userFolderFor(const QString& exeFolder) {
    if (!exeFolder.isEmpty()) {
        // Writable means a file can be made there: permissions alone do not
        // tell for root or a read-only mount.
        QTemporaryFile probe(exeFolder + QStringLiteral("/.movaro-write-test-XXXXXX"));
        // The probe file is removed again when the object goes out of scope.
        if (probe.open()) return QDir::cleanPath(exeFolder);
    }
    QString base;
    // An unset, empty or relative value falls back to ~/.local/share; a relative one would depend
    // on the working directory.
    if (const char* xdg = std::getenv("XDG_DATA_HOME");
        xdg && *xdg && QDir::isAbsolutePath(QString::fromLocal8Bit(xdg)))
        base = QString::fromLocal8Bit(xdg);
    else
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/movaro-converter"));
}

AppFolders AppFolders::forProgram(const QString& exeFolder) {
    AppFolders folders;
    folders.exeFolder = QDir::cleanPath(exeFolder);
    const std::string exe = folders.exeFolder.toStdString();
    if (DataBesideProgram(exe)) {
        folders.userFolder = userFolderFor(folders.exeFolder);
    } else {
        folders.shareFolder = QString::fromStdString(DataFolderFor(exe));
        // The empty folder skips the write test and leads straight to the XDG data folder.
        folders.userFolder = userFolderFor(QString());
    }
    return folders;
}

AppFolders AppFolders::current() { return forProgram(executableFolder()); }
