// Where the program finds its files: read-only data beside the executable
// (format.dat, LibAV/, Complete.wav ...) and the user folder that holds the
// settings files and the default Output, Snapshot and Merge folders.
#pragma once

#include <QString>

// Folder of the running executable (from /proc/self/exe), no trailing "/".
QString executableFolder();

// The user folder for an executable folder: the executable's folder when it
// is writable (portable use), else ${XDG_DATA_HOME:-~/.local/share}/movaro-converter.
QString userFolderFor(const QString& exeFolder);

struct AppFolders {
    QString exeFolder;  // read-only data
    QString userFolder; // settings and default output folders

    // The running program's folders.
    static AppFolders current();

    QString setupIni() const { return userFolder + QStringLiteral("/Setup.ini"); }
    QString userIni() const { return userFolder + QStringLiteral("/User.ini"); }
    QString libAVFolder() const { return exeFolder + QStringLiteral("/LibAV"); }
    QString formatDat() const { return exeFolder + QStringLiteral("/format.dat"); }
};

// The application title: window caption and the single-instance key.
inline const QString ApplicationTitle = QStringLiteral("Movaro Video Converter Lumeq");
