// The About box: the program's version, the maker's support mail and
// product page as links that light up under the mouse.
#pragma once

#include "settings/app_folders.h"
#include "widgets/desktop_services.h"
#include "widgets/qor_image.h"

#include <QColor>
#include <QDialog>

class QLabel;
class QPushButton;

// A text label shown as a link: underlined, hand cursor, its own colour.
class TLinkLabel : public TQorImage {
    Q_OBJECT
public:
    explicit TLinkLabel(QWidget* parent = nullptr);
    void setColor(const QColor& color);
    QColor color() const { return color_; }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QColor color_;
};

class TForm_About : public QDialog {
    Q_OBJECT
public:
    static constexpr int FormWidth = 375;
    static constexpr int FormHeight = 240;
    static inline const QColor LinkColor = QColor(115, 137, 202);
    static inline const QColor LinkHoverColor = QColor(185, 207, 252);

    TForm_About(AppFolders folders, DesktopServices& desktop, QWidget* parent = nullptr);

    // The "About" command: the addresses as the settings hold them now, the
    // box centred on the screen and shown modally.
    int ShowModal();
    // Reads the two addresses into the links.
    void LoadAddresses();
    // Centres the box on the screen (halves rounded toward zero).
    void CentreOnScreen();

    void Label1MouseEnter();
    void Label1MouseLeave();
    void Label1Click();
    void Label2MouseEnter();
    void Label2MouseLeave();
    void Label2Click();

    QLabel* Background = nullptr;
    QLabel* Label4 = nullptr;     // "Version"
    QLabel* ver = nullptr;        // the program's version
    TLinkLabel* Label1 = nullptr; // support mail
    TLinkLabel* Label2 = nullptr; // product page
    QPushButton* ButtonOK = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    AppFolders folders_;
    DesktopServices& desktop_;
};

// The About box's background picture.
QImage makeAboutImage(QSize size);
