// Uninstall: removes an installation of Movaro Video Converter as listed in
// Uninstall.txt (beside this program or in the installed data folder), and
// the desktop's entries for it.
#include "uninstall/uninstall_services.h"
#include "uninstall/uninstall_window.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Movaro Video Converter Lumeq Uninstall"));
    QApplication::setQuitOnLastWindowClosed(true);
    InstallUninstallTranslation(QCoreApplication::applicationFilePath());

    QtUninstallMessages messages;
    QtUninstallPage page;
    TForm1 form(QCoreApplication::applicationFilePath(), messages, page);
    if (form.stopFlag()) return form.declined() ? 0 : 1;
    messages.setParent(&form);
    form.show();
    return app.exec();
}
