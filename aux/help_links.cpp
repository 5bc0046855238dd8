/*
 * Takes an address from the setup file at the moment a command needs it, with nothing kept between
 * calls, and hands it to the desktop service. The help page is found from the executable's folder
 * instead. The open functions return the service's result unchanged.
 */
#include "help_links.h"

#include "ini_file.h"

namespace helplinks {

namespace {

QString readAddress(const AppFolders& folders, const QString& key, const QString& defaultValue) {
    // Trimmed so that blanks around the value, from the file or the default, do not end up in the
    // URL.
    return IniFile(folders.setupIni()).readString(Section, key, defaultValue).trimmed();
}

} // namespace

QString readHomePage(const AppFolders& folders) { return readAddress(folders, HomePageKey, DefaultHomePage); }

QString readProductPage(const AppFolders& folders) { return readAddress(folders, ProductPageKey, DefaultProductPage); }

QString readSupportMail(const AppFolders& folders) { return readAddress(folders, SupportMailKey, DefaultSupportMail); }

QString helpFile(const AppFolders& folders) { return folders.exeFolder + QLatin1Char('/') + HelpFileName; }

// The address is joined on as it stands. QUrl stores a scheme in lower case, so the result reads
// "mailto:".
QUrl mailtoUrl(const QString& address) { return QUrl(QStringLiteral("MAILTO:") + address); }

bool openHomePage(const AppFolders& folders, DesktopServices& desktop) {
    return desktop.openUrl(QUrl(readHomePage(folders)));
}

bool openProductPage(const AppFolders& folders, DesktopServices& desktop) {
    return desktop.openUrl(QUrl(readProductPage(folders)));
}

bool openHelp(const AppFolders& folders, DesktopServices& desktop) { return desktop.openFile(helpFile(folders)); }

bool openSupportMail(const AppFolders& folders, DesktopServices& desktop) {
    return desktop.openUrl(mailtoUrl(readSupportMail(folders)));
}

} // namespace helplinks
