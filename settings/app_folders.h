// Where the program finds its files: the executable's folder (its LibAV/ of
// a portable copy, the updater), the read-only data (format.dat, data/,
// Complete.wav, Help.html) beside the executable or, for an installed copy,
// in ../share/movaro-converter/, and the user folder that holds the settings
// files and the default Output, Snapshot and Merge folders.
#pragma once

#include <QString>

// Folder of the running executable (from /proc/self/exe), no trailing "/".
QString executableFolder();

// The user folder for an executable folder: the executable's folder when it
// is writable (portable use), else ${XDG_DATA_HOME:-~/.local/share}/movaro-converter.
QString userFolderFor(const QString& exeFolder);

struct AppFolders {
    QString exeFolder;  // the executable's folder
    QString userFolder; // settings and default output folders
    // Read-only data; empty: the executable's folder (a portable copy).
    QString shareFolder = {};

    // The folders of a program in exeFolder: portable (settings beside the
    // executable) only when the data sits beside it and that folder is
    // writable; an installed copy keeps its settings in the XDG data folder,
    // even when its programs' folder is writable (~/.local/bin).
    static AppFolders forProgram(const QString& exeFolder);
    // The running program's folders.
    static AppFolders current();

    QString dataFolder() const { return shareFolder.isEmpty() ? exeFolder : shareFolder; }
    // An installed copy: its data is not beside the executable.
    bool installed() const { return !shareFolder.isEmpty(); }
    QString setupIni() const { return userFolder + QStringLiteral("/Setup.ini"); }
    QString userIni() const { return userFolder + QStringLiteral("/User.ini"); }
    QString libAVFolder() const { return exeFolder + QStringLiteral("/LibAV"); }
    QString formatDat() const { return dataFolder() + QStringLiteral("/format.dat"); }
    QString oldFilmFile() const { return dataFolder() + QStringLiteral("/data/oldfilm.dat"); }
};

// The application title: window caption and the single-instance key.
inline const QString ApplicationTitle = QStringLiteral("Movaro Video Converter Lumeq");
