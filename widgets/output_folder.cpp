/*
 * Shows the last output file in the file manager while it exists; otherwise creates the output
 * folder with its parents and opens it, refusing an empty path.
 */
#include "widgets/output_folder.h"

#include <QDir>
#include <QFileInfo>

bool openFolderCreating(const QString& folder, DesktopServices& desktop) {
    if (folder.isEmpty()) return false;
    QDir().mkpath(folder);
    return desktop.openFolder(folder);
}

bool openOutputLocation(const QString& lastOutputFile, const QString& outputFolder, DesktopServices& desktop) {
    if (!lastOutputFile.isEmpty() && QFileInfo(lastOutputFile).isFile())
        return desktop.showInFileManager(lastOutputFile);
    return openFolderCreating(outputFolder, desktop);
}
