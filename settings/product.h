// The product's own facts shared by the About box, the update check and the
// installer files.
#pragma once

#include <QString>

// The version the About box shows and the update check compares against.
inline const QString ProductVersion = QStringLiteral("3.1");

// The application id: the installed desktop entry, icon and metainfo are
// named by it.
inline const QString ApplicationId = QStringLiteral("com.tessiro.MovaroConverter");
