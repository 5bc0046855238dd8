/*
 * Picks the uninstaller's language and carries its questions, notices and page opening over to
 * Qt's message boxes and desktop services. The translation has to be installed before the window
 * is built, because TForm1 fetches its tr() texts once, in its constructor.
 */
#include "uninstall/uninstall_services.h"

#include "uninstall/uninstall_list.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

void InstallUninstallTranslation(const QString& programFile) {
    // Static because installTranslator() takes no ownership and the application goes on using both
    // objects after this function returns.
    static QTranslator program, qt;
    uninstall::Installation installation;
    if (!uninstall::installationOf(QFile::encodeName(programFile).toStdString(), installation)) return;
    QStringList folders = {QString::fromStdString(installation.programDir()) + QStringLiteral("/translations")};
    if (installation.ownsShare)
        folders << QString::fromStdString(installation.prefix) + QStringLiteral("/share/movaro-converter/translations");
    for (const QString& folder : folders) {
        if (!program.load(QLocale(), QStringLiteral("movaro"), QStringLiteral("_"), folder)) continue;
        QCoreApplication::installTranslator(&program);
        // Asks for the language of the file just loaded, not the system locale, so the standard
        // buttons follow the messages.
        if (qt.load(QLocale(program.language()), QStringLiteral("qtbase"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(&qt);
        return;
    }
}

// Yes is the default button, so Enter confirms; closing the box counts as No.
bool QtUninstallMessages::question(const QString& title, const QString& text) {
    return QMessageBox::question(parent_, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
           QMessageBox::Yes;
}

void QtUninstallMessages::information(const QString& title, const QString& text) {
    QMessageBox::information(parent_, title, text);
}

void QtUninstallMessages::plain(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), text, QMessageBox::Ok, parent_);
    box.exec();
}

void QtUninstallPage::open(const QUrl& url) { QDesktopServices::openUrl(url); }
