// What the uninstaller asks of the desktop: its message boxes and opening the
// maker's page in the browser. Tests replace both so that nothing waits for a
// click and no browser starts.
#pragma once

#include <QString>
#include <QUrl>

class QWidget;

class UninstallMessages {
public:
    virtual ~UninstallMessages() = default;
    // A question with Yes and No; true for Yes.
    virtual bool question(const QString& title, const QString& text) = 0;
    virtual void information(const QString& title, const QString& text) = 0;
    // A message without an icon, titled with the application's title.
    virtual void plain(const QString& text) = 0;
};

class UninstallPage {
public:
    virtual ~UninstallPage() = default;
    // Opens the address with the desktop's default handler.
    virtual void open(const QUrl& url) = 0;
};

// Installs the shown texts in the user's language (LANGUAGE, LC_MESSAGES,
// LANG): movaro_LANG.qm of the installation's translations (beside the
// uninstaller, else, installed under bin/, in share/movaro-converter/), and
// Qt's own for the message boxes' buttons. Without a file the texts stay English.
void InstallUninstallTranslation(const QString& programFile);

// Modal QMessageBox over the given window (or none).
class QtUninstallMessages : public UninstallMessages {
public:
    void setParent(QWidget* parent) { parent_ = parent; }
    bool question(const QString& title, const QString& text) override;
    void information(const QString& title, const QString& text) override;
    void plain(const QString& text) override;

private:
    QWidget* parent_ = nullptr;
};

// QDesktopServices::openUrl.
class QtUninstallPage : public UninstallPage {
public:
    void open(const QUrl& url) override;
};
