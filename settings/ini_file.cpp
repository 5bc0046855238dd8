#include "ini_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <optional>

namespace {

// "[Name]" with optional blanks around; returns the name.
std::optional<QString> sectionName(const QString& line) {
    QString trimmed = line.trimmed();
    if (trimmed.size() < 2 || !trimmed.startsWith(u'[') || !trimmed.endsWith(u']')) return std::nullopt;
    return trimmed.mid(1, trimmed.size() - 2).trimmed();
}

bool isComment(const QString& line) {
    QString trimmed = line.trimmed();
    return trimmed.startsWith(u';') || trimmed.startsWith(u'#');
}

// Splits "Key=Value"; the key is trimmed, the value is kept as written.
bool splitEntry(const QString& line, QString& key, QString& value) {
    if (isComment(line)) return false;
    qsizetype eq = line.indexOf(u'=');
    if (eq <= 0) return false;
    key = line.left(eq).trimmed();
    if (key.isEmpty()) return false;
    value = line.mid(eq + 1);
    return true;
}

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Range of lines [begin, end) that belong to a section's body; begin is -1
// when the section does not exist. The first section of that name counts.
struct SectionRange {
    qsizetype header = -1;
    qsizetype begin = -1;
    qsizetype end = -1;
};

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
    if (range.header >= 0) range.end = lines.size();
    return range;
}

qsizetype findKey(const QStringList& lines, const SectionRange& range, const QString& key) {
    if (range.header < 0) return -1;
    QString k, v;
    for (qsizetype i = range.begin; i < range.end; ++i)
        if (splitEntry(lines[i], k, v) && sameName(k, key)) return i;
    return -1;
}

QString oneLine(QString value) {
    value.replace(u'\r', u' ');
    value.replace(u'\n', u' ');
    return value;
}

} // namespace

IniFile::IniFile(QString fileName) : fileName_(std::move(fileName)) {}

QStringList IniFile::readLines() const {
    QStringList lines;
    readLines(lines);
    return lines;
}

bool IniFile::readLines(QStringList& lines) const {
    lines.clear();
    QFile file(fileName_);
    if (!file.exists()) return true;
    if (!file.open(QIODevice::ReadOnly)) return false;
    QString text = QString::fromUtf8(file.readAll());
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    lines = text.split(u'\n');
    for (QString& line : lines)
        if (line.endsWith(u'\r')) line.chop(1);
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return true;
}

bool IniFile::writeLines(const QStringList& lines) const {
    QFileInfo info(fileName_);
    if (!QDir().mkpath(info.absolutePath())) return false;
    QSaveFile file(fileName_);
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
    return file.commit();
}

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const {
    QStringList lines = readLines();
    qsizetype at = findKey(lines, findSection(lines, section), key);
    if (at < 0) return defaultValue;
    QString k, v;
    splitEntry(lines[at], k, v);
    return v;
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const {
    QStringList lines = readLines();
    qsizetype at = findKey(lines, findSection(lines, section), key);
    if (at < 0) return defaultValue;
    QString k, text;
    splitEntry(lines[at], k, text);
    bool ok = false;
    int value = text.trimmed().toInt(&ok, 10);
    return ok ? value : defaultValue;
}

bool IniFile::readBool(const QString& section, const QString& key, bool defaultValue) const {
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool IniFile::sectionExists(const QString& section) const {
    return findSection(readLines(), section).header >= 0;
}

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
        for (const QString& known : sections) seen = seen || sameName(known, *name);
        if (!seen) sections << *name;
    }
    return sections;
}

bool IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    QStringList lines;
    if (!readLines(lines)) return false;
    const QString entry = key + u'=' + oneLine(value);
    SectionRange range = findSection(lines, section);
    if (range.header < 0) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) lines << QString();
        lines << (u'[' + section + u']') << entry;
        return writeLines(lines);
    }
    qsizetype at = findKey(lines, range, key);
    if (at >= 0) {
        // Keep the name as the file spells it.
        QString k, v;
        splitEntry(lines[at], k, v);
        lines[at] = k + u'=' + oneLine(value);
        return writeLines(lines);
    }
    // New key after the section's last non-blank line.
    qsizetype insertAt = range.end;
    while (insertAt > range.begin && lines[insertAt - 1].trimmed().isEmpty()) --insertAt;
    lines.insert(insertAt, entry);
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
    if (at < 0) return true;
    lines.removeAt(at);
    return writeLines(lines);
}

bool IniFile::eraseSection(const QString& section) {
    QStringList lines;
    if (!readLines(lines)) return false;
    SectionRange range = findSection(lines, section);
    if (range.header < 0) return true;
    lines.erase(lines.begin() + range.header, lines.begin() + range.end);
    return writeLines(lines);
}
