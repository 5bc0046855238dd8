// Adding a folder: the media files of a folder, and of its sub-folders when
// asked, each with the folder it was found in relative to the added one (so
// an output can keep the source tree's shape).
//
// A linked folder is followed only when it leads to a folder inside the
// added tree that the walk has not been in yet: a link out of the tree is
// not followed, and a loop of links ends. No Qt.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct TFoundFile {
    std::filesystem::path Path;
    // The folder it lies in, relative to the added folder ("" for the added
    // folder itself, "a/b" below it).
    std::string SubFolder;
};

// The media files (the Add Folder rule of IsListedMediaName) of `folder`,
// sorted by name, then those of each sub-folder in name order, depth first.
// Hidden entries (a leading ".") are left out, as are folders that cannot be read.
std::vector<TFoundFile> WalkMediaFolder(const std::filesystem::path& folder, bool recursive);
