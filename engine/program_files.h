// Where the running program and its read-only data are. A portable copy (and
// the build tree) keeps format.dat, data/, Complete.wav and Help.html beside
// the executable; an installed copy keeps programs in bin/ and the data in
// ../share/movaro-converter/ relative to them, under any prefix.
// Standard library only: the engine, the batch run, the settings and
// movaro-cli share the rule.
#pragma once

#include <string>

// The running executable's folder (from /proc/self/exe), no trailing "/";
// the current folder when the link cannot be read.
std::string ExecutableFolder();

// The data folder of an installed copy, relative to its programs' folder.
inline constexpr const char* InstalledDataFolder = "../share/movaro-converter";

// True when the program's data sits beside the executable (its catalog
// format.dat is there): a portable copy or the build tree.
bool DataBesideProgram(const std::string& programFolder);

// The read-only data folder for a programs' folder: the folder itself when
// the data is there, else its ../share/movaro-converter when that holds the
// catalog, else the folder itself (so that a missing file is reported where
// a portable copy would have it). No trailing "/".
std::string DataFolderFor(const std::string& programFolder);
