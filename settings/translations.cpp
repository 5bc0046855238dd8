#include "settings/translations.h"

#include "engine/program_files.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

QString TranslationsFolder() {
    return QString::fromStdString(DataFolderFor(ExecutableFolder())) + QStringLiteral("/translations");
}

QString InstallTranslations() {
    static bool installed = false;
    static QTranslator program, qt;
    static QString language;
    if (installed) return language;
    installed = true;
    // QLocale's system languages follow LANGUAGE, LC_ALL, LC_MESSAGES and
    // LANG; the first one with a file wins ("de_AT" falls back to "de").
    const QLocale locale;
    if (program.load(locale, QStringLiteral("movaro"), QStringLiteral("_"), TranslationsFolder())) {
        QCoreApplication::installTranslator(&program);
        language = program.language().section(QLatin1Char('_'), 0, 0);
        // Qt's own texts (the standard buttons) in the same language.
        if (qt.load(QLocale(program.language()), QStringLiteral("qtbase"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(&qt);
    }
    return language;
}
