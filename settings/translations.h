// The shown texts in the user's language: the program's own translation
// (translations/movaro_LANG.qm in the data folder) and Qt's for its standard
// dialogs, picked by the system locale (LANGUAGE first, then LC_ALL,
// LC_MESSAGES and LANG). English, the texts as written, needs no file.
#pragma once

#include <QString>

// Installs the translators into the application (once; later calls do
// nothing). Returns the language of the program's translation that was
// loaded ("de"), or an empty text when the texts stay English.
QString InstallTranslations();

// The folder the program's translations are read from.
QString TranslationsFolder();
