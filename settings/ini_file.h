// Settings files in the plain INI text form: "[Section]" lines and
// "Key=Value" lines. Section and key names compare without regard to case;
// a value is the rest of its line after the first "=", kept as written.
// The file is read on every access and each write replaces it atomically
// (a temporary file in the same folder, then a rename), so another reader
// never sees a half-written file and a crash never leaves one.
#pragma once

#include <QString>
#include <QStringList>

class IniFile {
public:
    explicit IniFile(QString fileName);

    const QString& fileName() const { return fileName_; }

    // Missing file, section or key: the default.
    QString readString(const QString& section, const QString& key, const QString& defaultValue = {}) const;
    // A value that is not a decimal integer (surrounding blanks allowed) or
    // does not fit an int gives the default.
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    // Booleans are stored as 1 / 0; any integer but 0 reads as true.
    bool readBool(const QString& section, const QString& key, bool defaultValue) const;

    bool sectionExists(const QString& section) const;
    bool valueExists(const QString& section, const QString& key) const;
    // Key names of a section in file order (as written in the file).
    QStringList readSection(const QString& section) const;
    QStringList readSections() const;

    // Each write creates the folder and file when needed and returns false
    // (leaving the old file untouched) when the file cannot be read or
    // replaced.
    // Line breaks inside a value would start a new line of the file; they
    // are written as blanks.
    bool writeString(const QString& section, const QString& key, const QString& value);
    bool writeInteger(const QString& section, const QString& key, int value);
    bool writeBool(const QString& section, const QString& key, bool value);
    bool deleteKey(const QString& section, const QString& key);
    bool eraseSection(const QString& section);

private:
    // False when the file exists but cannot be read (a write must then not
    // replace it with a file that lost its other entries).
    bool readLines(QStringList& lines) const;
    QStringList readLines() const;
    bool writeLines(const QStringList& lines) const;

    QString fileName_;
};

// A settings file read once into memory, for work that reads or changes many
// keys: the reads look at the loaded lines, and the writes change them only in
// memory until save() replaces the file in one atomic step. So a change of
// many keys reaches the disk all together or not at all. Same text rules as
// IniFile.
class IniDocument {
public:
    // Reads the file; a missing file gives an empty document. False (and an
    // empty document) when the file exists but cannot be read.
    bool load(const QString& fileName);
    // Replaces the file with the document (the folder is made when missing).
    bool save(const QString& fileName) const;

    QString readString(const QString& section, const QString& key, const QString& defaultValue = {}) const;
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    // A number with a point as decimal separator (the C form, whatever the
    // desktop's locale); anything else gives the default.
    double readFloat(const QString& section, const QString& key, double defaultValue) const;
    bool sectionExists(const QString& section) const;

    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    // The shortest text with up to 15 significant digits, with a point ("29.97").
    void writeFloat(const QString& section, const QString& key, double value);

    const QStringList& lines() const { return lines_; }

private:
    QStringList lines_;
};
