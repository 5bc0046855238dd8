// The maker's addresses that the Help menu and the About box open, kept as
// Setup.ini keys (with the maker's addresses as defaults), and the help file
// shipped with the program (AppFolders::dataFolder).
#pragma once

#include "settings/app_folders.h"
#include "widgets/desktop_services.h"

#include <QString>
#include <QUrl>

namespace helplinks {

// [Setup] keys.
inline const QString Section = QStringLiteral("Setup");
inline const QString HomePageKey = QStringLiteral("HomePage");
inline const QString ProductPageKey = QStringLiteral("ProductPage");
inline const QString SupportMailKey = QStringLiteral("SupportMail");

inline const QString DefaultHomePage = QStringLiteral("https://www.tessiro.com/");
inline const QString DefaultProductPage = QStringLiteral("https://www.tessiro.com/movaro/");
inline const QString DefaultSupportMail = QStringLiteral("support@tessiro.com");

// The help file's name in the data folder.
inline const QString HelpFileName = QStringLiteral("Help.html");

QString readHomePage(const AppFolders& folders);
QString readProductPage(const AppFolders& folders);
QString readSupportMail(const AppFolders& folders);

// Where the help file sits: the executable's folder.
QString helpFile(const AppFolders& folders);

// The Help menu's and the About box's commands; each hands its address or
// file to the desktop's default handler and leaves any failure to it. An
// address from the settings is opened only when it is a web page (http or
// https) or, for the mail, a mail address of the usual form; otherwise
// nothing is opened (false, and a warning in the log).
bool openWebPage(const QString& address, DesktopServices& desktop);
bool openMail(const QString& address, DesktopServices& desktop);
bool openHomePage(const AppFolders& folders, DesktopServices& desktop);
bool openProductPage(const AppFolders& folders, DesktopServices& desktop);
bool openHelp(const AppFolders& folders, DesktopServices& desktop);
bool openSupportMail(const AppFolders& folders, DesktopServices& desktop);

} // namespace helplinks
