// The main window's icon in the system tray while a conversion runs in the
// background: eleven progress images (0 to 10, 10 a finished run), a hint
// and the tray menu. The real icon needs a desktop with a tray; tests use
// RecordingTrayIcon.
#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>

class QMenu;
class QSystemTrayIcon;

class TrayIcon {
public:
    virtual ~TrayIcon() = default;
    // False on a desktop without a tray: the window is minimised instead.
    virtual bool available() const = 0;
    virtual void setVisible(bool visible) = 0;
    virtual bool visible() const = 0;
    // Progress image 0 to 10.
    virtual void setImage(int index) = 0;
    virtual int image() const = 0;
    virtual void setHint(const QString& hint) = 0;
    virtual QString hint() const = 0;
};

// The icon in the desktop's tray. Clicks arrive as the callbacks below.
class QtTrayIcon : public QObject, public TrayIcon {
    Q_OBJECT
public:
    QtTrayIcon(QMenu* menu, QObject* parent = nullptr);

    bool available() const override;
    void setVisible(bool visible) override;
    bool visible() const override;
    void setImage(int index) override;
    int image() const override { return image_; }
    void setHint(const QString& hint) override;
    QString hint() const override;

    // A click (the menu pops up) and a double click (the window comes back).
    std::function<void()> onClick;
    std::function<void()> onDoubleClick;

private:
    QSystemTrayIcon* icon_;
    QMenu* menu_;
    int image_ = 0;
};

class RecordingTrayIcon : public TrayIcon {
public:
    bool available() const override { return trayAvailable; }
    void setVisible(bool visible) override { visible_ = visible; }
    bool visible() const override { return visible_; }
    void setImage(int index) override { image_ = index; }
    int image() const override { return image_; }
    void setHint(const QString& hint) override { hint_ = hint; }
    QString hint() const override { return hint_; }

    bool trayAvailable = true;

private:
    bool visible_ = false;
    int image_ = 0;
    QString hint_;
};

// The progress image `index` (0 to 10) of the tray icon.
QImage TrayProgressImage(int index, int size = 32);
