// The Setup.ini keys of batches of many files ([Setup]): folders added
// with their sub-folders, where outputs go (the source tree's shape kept,
// or beside each source) and the pattern of their names. Each is read
// where it is needed and written when it changes; the designed behaviour
// is the default of every one.
#pragma once

#include "settings/app_folders.h"

#include <QString>

namespace setup {

inline const QString RecursiveKey = QStringLiteral("Recursive");
inline const QString KeepStructureKey = QStringLiteral("KeepStructure");
inline const QString OutputBesideKey = QStringLiteral("OutputBeside");
inline const QString NamePatternKey = QStringLiteral("NamePattern");
// The designed name: the source's base name followed by "_(new)".
inline const QString DefaultNamePattern = QStringLiteral("{name}_(new)");

struct TFolderChoices {
    bool Recursive = false;     // Add Folder and dropped folders take sub-folders too
    bool KeepStructure = false; // OUTPUT/<folder relative to the added one>/NAME
    bool OutputBeside = false;  // each output in its source's folder
    QString NamePattern = DefaultNamePattern;
    bool operator==(const TFolderChoices&) const = default;
};

// The stored choices; a missing or empty pattern reads as the designed one.
TFolderChoices readFolderChoices(const AppFolders& folders);
// Writes every key; false when the file could not be written.
bool writeFolderChoices(const AppFolders& folders, const TFolderChoices& choices);

} // namespace setup
