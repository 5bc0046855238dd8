/*
 * Reads and edits INI text as a list of lines, so comments, blank lines and lines it cannot parse
 * survive a rewrite. The free functions do the work: findSection gives a range of lines, findKey a
 * line inside it, putEntry changes the list, and readFileLines and writeFileLines move it from and
 * to the disk. IniFile loads the file anew for each access and saves at the end of each change.
 * IniDocument keeps the lines between load and save, so load has to come first: save replaces the
 * whole file with what the document holds.
 */
#include "settings/ini_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cmath>
#include <optional>

namespace {

// "[Name]" with optional blanks around; returns the name.
std::optional<QString> sectionName(const QString& line) {
    QString trimmed = line.trimmed();
    if (trimmed.size() < 2 || !trimmed.startsWith(u'[') || !trimmed.endsWith(u']')) return std::nullopt;
    // Blanks inside the brackets go too: " [ Setup ] " gives "Setup". "[]" gives an empty name,
    // which still counts as a header and ends the section above it.
    return trimmed.mid(1, trimmed.size() - 2).trimmed();
}

// Only a mark at the start of the line counts; a ";" further on belongs to the value.
bool isComment(const QString& line) {
    QString trimmed = line.trimmed();
    return trimmed.startsWith(u';') || trimmed.startsWith(u'#');
}

// Splits "Key=Value"; the key is trimmed, the value is kept as written.
bool splitEntry(const QString& line, QString& key, QString& value) {
    if (isComment(line)) return false;
    // The first "=" splits, so "A=b=c" gives the key "A" and the value "b=c".
    qsizetype eq = line.indexOf(u'=');
    if (eq <= 0) return false;
    key = line.left(eq).trimmed();
    // Catches a key of blanks only, as in "  =x", where eq is above 0.
    if (key.isEmpty()) return false;
    value = line.mid(eq + 1);
    return true;
}

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Range of lines [begin, end) that belong to a section's body; begin is -1
// when the section does not exist. The first section of that name counts.
struct SectionRange {
    // The three are set together or stay -1 together. When set, begin is header + 1 and end is the
    // next header or the number of lines.
    qsizetype header = -1;
    qsizetype begin = -1;
    qsizetype end = -1;
};

// Goes through the lines once. Until the name matches, headers are compared with it; after that
// the next header ends the range, even one of the same name. For the lines "[A]", "x=1", "[B]" the
// range of A is header 0, begin 1, end 2.
SectionRange findSection(const QStringList& lines, const QString& section) {
    SectionRange range;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        auto name = sectionName(lines[i]);
        if (!name) continue;
        if (range.header >= 0) {
            range.end = i;
            return range;
        }
        if (sameName(*name, section)) {
            range.header = i;
            range.begin = i + 1;
        }
    }
    // No header follows, so the section runs to the end of the file.
    if (range.header >= 0) range.end = lines.size();
    return range;
}

// The first line with the key wins, for reads and changes alike. Comments are skipped, because
// splitEntry refuses them.
qsizetype findKey(const QStringList& lines, const SectionRange& range, const QString& key) {
    if (range.header < 0) return -1;
    QString k, v;
    for (qsizetype i = range.begin; i < range.end; ++i)
        if (splitEntry(lines[i], k, v) && sameName(k, key)) return i;
    return -1;
}

// Each break character becomes a blank of its own, so a CR LF pair turns into two blanks.
QString oneLine(QString value) {
    value.replace(u'\r', u' ');
    value.replace(u'\n', u' ');
    return value;
}

bool readFileLines(const QString& fileName, QStringList& lines) {
    lines.clear();
    QFile file(fileName);
    // A missing file counts as an empty one, so that a first write can create it.
    if (!file.exists()) return true;
    if (!file.open(QIODevice::ReadOnly)) return false;
    QString text = QString::fromUtf8(file.readAll());
    // A byte order mark left in place would stand before the first "[" and hide that header.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    lines = text.split(u'\n');
    // Files with CR LF line ends are read too; a rewrite ends each line with LF alone.
    for (QString& line : lines)
        if (line.endsWith(u'\r')) line.chop(1);
    // The line break that ends the file leaves an empty last piece: two lines split into three.
    // Without this step each rewrite would add a blank line at the end.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return true;
}

// Writes a temporary file beside the target and renames it over the target.
bool writeFileLines(const QString& fileName, const QStringList& lines) {
    QFileInfo info(fileName);
    // QSaveFile does not create folders, so the path has to exist before open.
    if (!QDir().mkpath(info.absolutePath())) return false;
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) return false;
    QByteArray data;
    for (const QString& line : lines) {
        data += line.toUtf8();
        data += '\n';
    }
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return false;
    }
    // The target changes only here; on a return before this the temporary file is discarded and
    // the old content stays.
    return file.commit();
}

// The value of a key, or nothing when the section or key is missing.
std::optional<QString> findValue(const QStringList& lines, const QString& section, const QString& key) {
    // A missing section needs no test of its own: its header is -1, and findKey answers -1 for
    // that.
    qsizetype at = findKey(lines, findSection(lines, section), key);
    if (at < 0) return std::nullopt;
    QString k, v;
    splitEntry(lines[at], k, v);
    // An entry with nothing after "=" gives an empty string and not nullopt, so readString returns
    // it instead of the default.
    return v;
}

int integerValue(const std::optional<QString>& text, int defaultValue) {
    if (!text) return defaultValue;
    bool ok = false;
    // toInt clears ok for an empty value as well, so "Width=" gives the default here, unlike in
    // readString.
    int value = text->trimmed().toInt(&ok, 10);
    return ok ? value : defaultValue;
}

// Sets a key in the lines: an existing key keeps its place and spelling, a
// new key goes after its section's last non-blank line, a new section at the end.
void putEntry(QStringList& lines, const QString& section, const QString& key, const QString& value) {
    const QString entry = key + u'=' + oneLine(value);
    SectionRange range = findSection(lines, section);
    if (range.header < 0) {
        // A blank line sets the new section off from the text above, unless the list is empty or
        // already ends with one.
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) lines << QString();
        lines << (u'[' + section + u']') << entry;
        return;
    }
    qsizetype at = findKey(lines, range, key);
    if (at >= 0) {
        QString k, v;
        splitEntry(lines[at], k, v);
        // The key comes from the file and not from the argument: writing "Width" over "width=5"
        // keeps the lower case. Blanks around the old key are dropped.
        lines[at] = k + u'=' + oneLine(value);
        return;
    }
    // Stepping back over the blank lines at the section's end keeps the gap before the next header
    // below the new key. The loop stops at begin, so in an empty section the key lands right under
    // the header.
    qsizetype insertAt = range.end;
    while (insertAt > range.begin && lines[insertAt - 1].trimmed().isEmpty()) --insertAt;
    lines.insert(insertAt, entry);
}

} // namespace

IniFile::IniFile(QString fileName) : fileName_(std::move(fileName)) {}

QStringList IniFile::readLines() const {
    QStringList lines;
    // The result is dropped on purpose of the readers: a file that cannot be read looks empty to
    // them and they answer with defaults. The writing methods call the other overload and stop on
    // failure.
    readLines(lines);
    return lines;
}

bool IniFile::readLines(QStringList& lines) const { return readFileLines(fileName_, lines); }

bool IniFile::writeLines(const QStringList& lines) const { return writeFileLines(fileName_, lines); }

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const {
    return findValue(readLines(), section, key).value_or(defaultValue);
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const {
    return integerValue(findValue(readLines(), section, key), defaultValue);
}

bool IniFile::readBool(const QString& section, const QString& key, bool defaultValue) const {
    // The default passes through readInteger as 1 or 0, so text such as "yes", which is no
    // integer, gives the default.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool IniFile::sectionExists(const QString& section) const { return findSection(readLines(), section).header >= 0; }

// An entry with an empty value counts as existing.
bool IniFile::valueExists(const QString& section, const QString& key) const {
    QStringList lines = readLines();
    return findKey(lines, findSection(lines, section), key) >= 0;
}

QStringList IniFile::readSection(const QString& section) const {
    QStringList lines = readLines();
    SectionRange range = findSection(lines, section);
    QStringList keys;
    if (range.header < 0) return keys;
    QString k, v;
    for (qsizetype i = range.begin; i < range.end; ++i) {
        if (!splitEntry(lines[i], k, v)) continue;
        bool seen = false;
        // Names that differ only in case are listed once, in the spelling of the first, which is
        // the line findKey uses.
        for (const QString& known : keys) seen = seen || sameName(known, k);
        if (!seen) keys << k;
    }
    return keys;
}

QStringList IniFile::readSections() const {
    QStringList sections;
    for (const QString& line : readLines()) {
        auto name = sectionName(line);
        if (!name) continue;
        bool seen = false;
        // A repeated header is listed once, since findSection only looks at the first.
        for (const QString& known : sections) seen = seen || sameName(known, *name);
        if (!seen) sections << *name;
    }
    return sections;
}

bool IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    QStringList lines;
    if (!readLines(lines)) return false;
    putEntry(lines, section, key, value);
    return writeLines(lines);
}

bool IniFile::writeInteger(const QString& section, const QString& key, int value) {
    return writeString(section, key, QString::number(value));
}

bool IniFile::writeBool(const QString& section, const QString& key, bool value) {
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::deleteKey(const QString& section, const QString& key) {
    QStringList lines;
    if (!readLines(lines)) return false;
    qsizetype at = findKey(lines, findSection(lines, section), key);
    // A key that is not there counts as deleted; the file is neither rewritten nor created.
    if (at < 0) return true;
    lines.removeAt(at);
    return writeLines(lines);
}

bool IniFile::eraseSection(const QString& section) {
    QStringList lines;
    if (!readLines(lines)) return false;
    SectionRange range = findSection(lines, section);
    if (range.header < 0) return true;
    // Takes the header and all lines up to the next header, comments and blank lines included.
    lines.erase(lines.begin() + range.header, lines.begin() + range.end);
    return writeLines(lines);
}

// Replaces what the document held, unsaved changes too, because readFileLines clears the list
// first.
bool IniDocument::load(const QString& fileName) { return readFileLines(fileName, lines_); }

// The document does not remember the name it was loaded from, so the caller names the target at
// each save.
bool IniDocument::save(const QString& fileName) const { return writeFileLines(fileName, lines_); }

QString IniDocument::readString(const QString& section, const QString& key, const QString& defaultValue) const {
    return findValue(lines_, section, key).value_or(defaultValue);
}

int IniDocument::readInteger(const QString& section, const QString& key, int defaultValue) const {
    return integerValue(findValue(lines_, section, key), defaultValue);
}

double IniDocument::readFloat(const QString& section, const QString& key, double defaultValue) const {
    std::optional<QString> text = findValue(lines_, section, key);
    if (!text) return defaultValue;
    bool ok = false;
    const double value = text->trimmed().toDouble(&ok); // QString::toDouble always reads the C form
    return ok && std::isfinite(value) ? value : defaultValue;
}

bool IniDocument::sectionExists(const QString& section) const { return findSection(lines_, section).header >= 0; }

void IniDocument::writeString(const QString& section, const QString& key, const QString& value) {
    putEntry(lines_, section, key, value);
}

void IniDocument::writeInteger(const QString& section, const QString& key, int value) {
    putEntry(lines_, section, key, QString::number(value));
}

void IniDocument::writeFloat(const QString& section, const QString& key, double value) {
    // The 'g' form drops trailing zeros, so 25.0 becomes "25". Very large and very small numbers
    // get an exponent, which readFloat reads as well.
    putEntry(lines_, section, key, QString::number(value, 'g', 15));
}
