// Where an update's downloads wait until every one of them has been checked,
// and how they then take their places in the program's folder. No network,
// no widgets.
//
// The staging folder is a private folder (mode 0700) of its own inside the
// program's folder, so that each file moves to its target by one rename.
// Nothing is ever written through a symbolic link: the folders from the
// program's folder down to a target are opened without following links
// (missing ones are made), a target that is a link or no regular file is
// refused, and every staged file is created anew.
#pragma once

#include <QString>

#include <sys/types.h>

#include <vector>

// Whether `target` (a path below `programFolder`, as UpdateDownloadTarget
// gives it) can be written: every folder of it that exists is a real folder
// and the target, when it exists, a regular file. The reason in `why`.
bool CheckUpdateTarget(const QString& programFolder, const QString& target, QString* why);

class UpdateStaging {
public:
    UpdateStaging() = default;
    UpdateStaging(const UpdateStaging&) = delete;
    UpdateStaging& operator=(const UpdateStaging&) = delete;
    // Deletes whatever is still staged, and the folder.
    ~UpdateStaging();

    // Makes the staging folder in the program's folder.
    bool create(const QString& programFolder, QString* why);
    bool isOpen() const { return folderFd_ >= 0; }
    QString folder() const { return folder_; }

    // A new staged file for download `index`; its descriptor, or -1.
    int createFile(int index, QString* why);
    // A staged file made from `data` in one go (Update.dat).
    bool writeFile(const QString& name, const QByteArray& data, QString* why);

    struct Move {
        QString staged; // the staged file's name
        QString target; // a path below the program's folder
    };
    // Moves the staged files to their targets (a rename each), but only
    // after every target has passed its check and its folder exists; a
    // target that was a file keeps that file's permissions.
    bool install(const std::vector<Move>& moves, QString* why);

    // Deletes the staged files and the folder.
    void discard();

private:
    QString programFolder_;
    QString folder_;
    int folderFd_ = -1;
    std::vector<QString> staged_;
};
