// Where an output goes and what it is called: the naming pattern with its
// fields ({name}_(new) by default), the next free name when one is taken,
// and the sub-folders a pattern or a kept folder structure asks for. Every
// name stays inside the folder it is made for: a pattern with ".." or an
// absolute path is refused, a field's "/" or ".." becomes "_", and the
// folders are made without following a link. No Qt.
#pragma once

#include "profiles/job_record.h"

#include <functional>
#include <string>

namespace naming {

// The designed name: the source's base name followed by "_(new)".
inline constexpr const char* DefaultPattern = "{name}_(new)";

// The fields a pattern may use, for one job.
struct TNameFields {
    std::string Name;    // {name}: the source's base name
    std::string Ext;     // {ext}: the source's extension without its dot
    std::string Profile; // {profile}: the profile's name
    int Width = 0;       // {width}, {height}: the output picture (0 without one)
    int Height = 0;
    std::string Date; // {date}: the source's modification day, YYYY-MM-DD (local time)
    int Position = 0; // {n}: the job's position in the list, from 1
};

// The fields of a job at `position` (its source file's date read now).
TNameFields FieldsOf(const TTree& job, int position);

// A text for a person in the reader's language: a view gives Qt's
// translation (context, English text); without one the text stays English.
using TTranslate = std::function<std::string(const char* context, const char* english)>;
std::string EnglishText(const char* context, const char* english);

// Empty when the pattern may be used; else why not (an unknown field, a
// brace left open, "..", an absolute path, no file name at its end), through
// `translate` (its texts are in the context "naming").
std::string PatternProblem(const std::string& pattern, const TTranslate& translate = EnglishText);

// A field's text as it goes into a name: "/" and ".." become "_".
std::string SafeField(const std::string& text);

// The output's name without extension, relative to its folder: the pattern
// with its fields filled in ("clip_(new)", "MP4/clip"). A "/" of the pattern
// makes sub-folders. False (with PatternProblem's reason) for a refused pattern.
bool ExpandPattern(const std::string& pattern, const TNameFields& fields, std::string& stem, std::string& error);

// The n-th name tried after `stem` was taken: a name that ends in "_(...)"
// is numbered inside it ("clip_(new)" gives "clip_(new_1)", as designed),
// any other gets "_(n)" ("clip" gives "clip_(1)").
std::string NumberedStem(const std::string& stem, int n);

// folder/stem + ext, or the first numbered stem whose name is neither an
// existing file nor taken (taken may be empty). Existing files are never
// overwritten by naming.
std::string ChooseFreeName(const std::string& folder, const std::string& stem, const std::string& ext,
                           const std::function<bool(const std::string&)>& taken);

// True for a folder path relative to some folder that stays inside it: not
// absolute, no ".." part ("" is the folder itself).
bool StaysInside(const std::string& relative);

// Makes the folders of `relative` below `root` (which exists) where they
// are missing. A part that is a link, or not a folder, is refused: nothing
// is written through a link the program did not make. False with the reason.
bool MakeFolders(const std::string& root, const std::string& relative, std::string& error);

// True when files can be made in the folder now.
bool FolderWritable(const std::string& folder);

} // namespace naming
