/*
 * Asks for a folder with Qt's directory dialog, turning the empty answer of a cancel into nullopt.
 */
#include "widgets/folder_picker.h"

#include <QDir>
#include <QFileDialog>

std::optional<QString> QtFolderPicker::pickFolder(QWidget* parent, const QString& title, const QString& startFolder) {
    QString chosen = QFileDialog::getExistingDirectory(parent, title, startFolder, QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty()) return std::nullopt;
    return QDir::cleanPath(chosen);
}
