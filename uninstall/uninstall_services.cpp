#include "uninstall/uninstall_services.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>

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
