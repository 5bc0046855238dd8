// The INI reader on arbitrary file contents: reads of every kind, and a write
// that must keep the other entries of the file.
#include "settings/ini_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

const QString& Folder() {
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/movaro-fuzz-ini-XXXXXX"));
    static const QString path = dir.path();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString fileName = Folder() + QStringLiteral("/Setup.ini");
    {
        QFile file(fileName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }

    IniFile ini(fileName);
    const QStringList sections = ini.readSections();
    for (const QString& section : sections) {
        for (const QString& key : ini.readSection(section)) {
            (void)ini.readString(section, key);
            (void)ini.readInteger(section, key, -7);
            (void)ini.readBool(section, key, false);
            if (!ini.valueExists(section, key)) std::abort();
        }
    }
    (void)ini.readInteger(QStringLiteral("Setup"), QStringLiteral("ClipMode"), 0);

    IniDocument document;
    if (!document.load(fileName)) std::abort();
    for (const QString& section : sections) {
        for (const QString& key : ini.readSection(section)) (void)document.readFloat(section, key, 1.5);
    }

    // A write keeps every section that was there and reads back as written.
    if (!ini.writeString(QStringLiteral("Fuzz"), QStringLiteral("Key"), QStringLiteral("a=b\r\nc"))) std::abort();
    if (ini.readString(QStringLiteral("Fuzz"), QStringLiteral("Key")) != QStringLiteral("a=b  c")) std::abort();
    for (const QString& section : sections) {
        if (!ini.sectionExists(section)) std::abort();
    }
    if (!ini.deleteKey(QStringLiteral("Fuzz"), QStringLiteral("Key"))) std::abort();
    return 0;
}
