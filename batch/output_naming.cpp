/*
 * Turns a naming pattern and one job's fields into an output path that is free to use, and makes
 * the sub-folders below a root. FieldsOf gathers the values, and ExpandPattern lets PatternProblem
 * check the pattern before it fills them in. Each value passes through SafeField, so only a "/"
 * written in the pattern itself separates folders. ChooseFreeName then numbers the resulting stem
 * until its name is free. MakeFolders works on its own from a relative path, which StaysInside
 * checks first. No state is kept between calls.
 */
#include "batch/output_naming.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace naming {

namespace {

// Empty parts are kept: "a//b" gives "a", "", "b", and "a/" ends in "". Even an empty path gives
// one empty part, so back() on the result is valid.
std::vector<std::string> Split(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1)
        parts.push_back(path.substr(start, slash - start));
    parts.push_back(path.substr(start));
    return parts;
}

// lstat looks at the name itself, so a link whose target is gone still counts as existing.
bool Exists(const std::string& name) {
    struct stat info {};
    return ::lstat(name.c_str(), &info) == 0;
}

// Empty when the file cannot be examined, so {date} then expands to nothing.
std::string ModificationDay(const std::string& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return {};
    struct tm day {};
    if (!::localtime_r(&info.st_mtime, &day)) return {};
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &day);
    return text;
}

// The field's value for {key}; false for no such field.
bool FieldValue(const std::string& key, const TNameFields& fields, std::string& value) {
    if (key == "name")
        value = fields.Name;
    else if (key == "ext")
        value = fields.Ext;
    else if (key == "profile")
        value = fields.Profile;
    else if (key == "width")
        value = std::to_string(fields.Width);
    else if (key == "height")
        value = std::to_string(fields.Height);
    else if (key == "date")
        value = fields.Date;
    else if (key == "n")
        value = std::to_string(fields.Position);
    else
        return false;
    return true;
}

} // namespace

TNameFields FieldsOf(const TTree& job, int position) {
    TNameFields fields;
    // A job's own OutputName goes before the source's name, but {ext} below comes from FilePath in
    // either case. Only the last extension is dropped: "clip.tar.gz" gives "clip.tar".
    const fs::path source(job.OutputName.empty() ? job.FilePath : job.OutputName);
    fields.Name = source.stem().string();
    const std::string ext = fs::path(job.FilePath).extension().string();
    // substr(1) drops the dot; on an empty string it would throw, hence the test.
    fields.Ext = ext.empty() ? ext : ext.substr(1);
    fields.Profile = job.ProfileName;
    fields.Width = job.Width;
    fields.Height = job.Height;
    fields.Date = ModificationDay(job.FilePath);
    fields.Position = position;
    return fields;
}

std::string SafeField(const std::string& text) {
    std::string safe;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '/') {
            safe += '_';
        } else if (text.compare(i, 2, "..") == 0) {
            safe += '_';
            ++i;
        } else {
            safe += text[i];
        }
    }
    return safe;
}

std::string EnglishText(const char*, const char* english) { return english; }

// The calls spell translate("naming", ...) so that lupdate finds the texts.
std::string PatternProblem(const std::string& pattern, const TTranslate& translate) {
    if (pattern.empty()) return translate("naming", "the pattern is empty");
    if (pattern.front() == '/')
        return translate("naming", "an absolute path is not allowed: names stay inside the output folder");
    for (size_t open = pattern.find('{'); open != std::string::npos; open = pattern.find('{', open + 1)) {
        const size_t close = pattern.find('}', open);
        if (close == std::string::npos) return translate("naming", "a '{' is not closed");
        std::string value;
        const std::string key = pattern.substr(open + 1, close - open - 1);
        // Only the key matters here, so default fields do and the value is thrown away.
        if (!FieldValue(key, {}, value)) {
            std::string text = translate(
                "naming", "unknown field {%1}: use {name}, {ext}, {profile}, {width}, {height}, {date} or {n}");
            if (const size_t at = text.find("%1"); at != std::string::npos) text.replace(at, 2, key);
            return text;
        }
    }
    // This sees only the pattern's literal parts; a ".." that arises once fields are filled in is
    // handled in ExpandPattern.
    const std::vector<std::string> parts = Split(pattern);
    for (const std::string& part : parts)
        if (part == "..") return translate("naming", "'..' is not allowed: names stay inside the output folder");
    if (parts.back().empty()) return translate("naming", "the pattern ends with '/': it needs a file name");
    return {};
}

bool ExpandPattern(const std::string& pattern, const TNameFields& fields, std::string& stem, std::string& error) {
    error = PatternProblem(pattern);
    if (!error.empty()) return false;
    std::string text;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const size_t close = pattern[i] == '{' ? pattern.find('}', i) : std::string::npos;
        std::string value;
        // A value goes straight to the output and is not scanned again, so a source named "{ext}"
        // keeps its braces as plain text.
        if (close != std::string::npos && FieldValue(pattern.substr(i + 1, close - i - 1), fields, value)) {
            text += SafeField(value);
            i = close;
        } else {
            text += pattern[i];
        }
    }
    // Folders a field left empty drop out; a part that came to read "." or
    // ".." (a literal dot beside a field), or an empty file name, is "_".
    stem.clear();
    // With an empty profile, "{profile}/{name}" reads "/clip" here; dropping the empty first part
    // gives "clip", not an absolute path.
    std::vector<std::string> parts = Split(text);
    for (size_t k = 0; k < parts.size(); ++k) {
        std::string& part = parts[k];
        const bool last = k + 1 == parts.size();
        if (part.empty() && !last) continue;
        if (part.empty() || part == "." || part == "..") part = "_";
        stem += (stem.empty() ? "" : "/") + part;
    }
    return true;
}

std::string NumberedStem(const std::string& stem, int n) {
    const size_t slash = stem.rfind('/');
    const size_t mark = stem.rfind("_(");
    // The "_(" must lie in the file name, not in a folder, and its first parenthesis after that
    // must be the closing one at the end. So "clip_(a)(b)" is not numbered inside but becomes
    // "clip_(a)(b)_(1)".
    const bool marked = !stem.empty() && stem.back() == ')' && mark != std::string::npos &&
                        (slash == std::string::npos || mark > slash) &&
                        stem.find_first_of("()", mark + 2) == stem.size() - 1;
    if (marked) return stem.substr(0, stem.size() - 1) + "_" + std::to_string(n) + ")";
    return stem + "_(" + std::to_string(n) + ")";
}

std::string ChooseFreeName(const std::string& folder, const std::string& stem, const std::string& ext,
                           const std::function<bool(const std::string&)>& taken) {
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    auto free = [&](const std::string& name) { return !Exists(name) && !(taken && taken(name)); };
    std::string candidate = prefix + stem + ext;
    // Each try numbers the original stem, not the last candidate: "clip_(new)", "clip_(new_1)",
    // "clip_(new_2)", never "clip_(new_1_2)".
    for (int n = 1; !free(candidate); ++n) candidate = prefix + NumberedStem(stem, n) + ext;
    return candidate;
}

bool StaysInside(const std::string& relative) {
    if (relative.empty()) return true;
    if (relative.front() == '/') return false;
    // Whole parts are compared, so a folder called "a..b" passes.
    for (const std::string& part : Split(relative))
        if (part == "..") return false;
    return true;
}

bool MakeFolders(const std::string& root, const std::string& relative, std::string& error) {
    if (!StaysInside(relative)) {
        error = relative + ": a folder outside " + root;
        return false;
    }
    // The walk goes down by descriptor: each part is made and opened relative to the folder
    // already open, so renaming a parent meanwhile cannot lead it elsewhere. Only the root may
    // itself be a link.
    int folder = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        error = root + ": " + std::strerror(errno);
        return false;
    }
    std::string made = root;
    for (const std::string& part : Split(relative)) {
        if (part.empty() || part == ".") continue;
        made += "/" + part;
        // EEXIST is no failure yet, since the part may be a folder from earlier; the openat below
        // settles whether it is one.
        if (::mkdirat(folder, part.c_str(), 0777) != 0 && errno != EEXIST) {
            error = made + ": " + std::strerror(errno);
            ::close(folder);
            return false;
        }
        // O_NOFOLLOW: a link put in place of the folder is refused, not entered.
        const int next = ::openat(folder, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(folder);
        if (next < 0) {
            error = made + (errno == ELOOP || errno == ENOTDIR ? ": not a folder (a link or a file)"
                                                               : std::string(": ") + std::strerror(errno));
            return false;
        }
        // The parent is closed by now, so one descriptor is held at a time, and the last is closed
        // after the loop.
        folder = next;
    }
    ::close(folder);
    return true;
}

// Making an entry in a folder needs both write and search permission on it; a missing folder gives
// false.
bool FolderWritable(const std::string& folder) { return ::access(folder.c_str(), W_OK | X_OK) == 0; }

} // namespace naming
