// The output folder line and the snapshot folder button: which folder or
// file the desktop is asked to show.
#pragma once

#include "widgets/desktop_services.h"

#include <QString>

// Opens a folder with the desktop, creating it first when it does not exist
// yet (a fresh installation has no Output or Snapshot folder).
bool openFolderCreating(const QString& folder, DesktopServices& desktop);

// "Open": with no conversion output yet, or when that file is gone, the
// output folder opens; otherwise the file is shown in the file manager.
bool openOutputLocation(const QString& lastOutputFile, const QString& outputFolder, DesktopServices& desktop);
