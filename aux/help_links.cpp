/*
 * Reads the maker's addresses from the settings and opens them, or the help file, through the
 * desktop services. The commands for the settings' addresses pass what they read to openWebPage()
 * or openMail(), where the text must first yield a URL of the right kind; only that URL reaches
 * the desktop. The help file is opened by its path instead.
 */
#include "aux/help_links.h"

#include "engine/ff_log.h"
#include "settings/ini_file.h"
#include "widgets/web_address.h"

namespace helplinks {

namespace {

// Opens the ini file anew for each read, so a changed key counts from the next call. Spaces around
// the address are dropped before it is shown or checked.
QString readAddress(const AppFolders& folders, const QString& key, const QString& defaultValue) {
    return IniFile(folders.setupIni()).readString(Section, key, defaultValue).trimmed();
}

} // namespace

QString readHomePage(const AppFolders& folders) { return readAddress(folders, HomePageKey, DefaultHomePage); }

QString readProductPage(const AppFolders& folders) { return readAddress(folders, ProductPageKey, DefaultProductPage); }

QString readSupportMail(const AppFolders& folders) { return readAddress(folders, SupportMailKey, DefaultSupportMail); }

QString helpFile(const AppFolders& folders) { return folders.dataFolder() + QLatin1Char('/') + HelpFileName; }

bool openWebPage(const QString& address, DesktopServices& desktop) {
    const std::optional<QUrl> url = WebAddress(address);
    if (url) return desktop.openUrl(*url);
    // The temporary from toUtf8() lives until the whole call ends, so the pointer stays valid
    // while the line is formatted.
    FFLogFmt(nullptr, llWarning, "help: \"%s\" is no web page and is not opened", address.toUtf8().constData());
    return false;
}

bool openMail(const QString& address, DesktopServices& desktop) {
    const std::optional<QUrl> url = MailAddress(address);
    if (url) return desktop.openUrl(*url);
    FFLogFmt(nullptr, llWarning, "help: \"%s\" is no mail address and is not opened", address.toUtf8().constData());
    return false;
}

bool openHomePage(const AppFolders& folders, DesktopServices& desktop) {
    return openWebPage(readHomePage(folders), desktop);
}

bool openProductPage(const AppFolders& folders, DesktopServices& desktop) {
    return openWebPage(readProductPage(folders), desktop);
}

bool openHelp(const AppFolders& folders, DesktopServices& desktop) { return desktop.openFile(helpFile(folders)); }

bool openSupportMail(const AppFolders& folders, DesktopServices& desktop) {
    return openMail(readSupportMail(folders), desktop);
}

} // namespace helplinks
