// The profile picker menu PROMenu and the profile bar's pictures.
//
// PROMenu is a two-level pop-up menu that paints its own entries: sixteen
// category entries (each the menu action of a submenu) and, in each
// submenu, the profile entries with their icons. Entry names ("R3", "C12",
// "H5", "U40") are the actions' object names and hints; what they mean is
// in profile_picker.h. The sizes, colours and highlight come from there too.
#pragma once

#include "profiles/profile_picker.h"

#include <QImage>
#include <QMenu>
#include <QString>

class QPainter;

class TProfileMenu : public QMenu {
    Q_OBJECT
public:
    // The top-level menu: its sixteen category entries are made at once.
    explicit TProfileMenu(QWidget* parent = nullptr);

    // Profiles are looked up here for their icons.
    void setProfileTable(const TProfileTable* table) { table_ = table; }
    // The last chosen profile: its category entry's name and its position.
    void setLastClick(const QString& root, int subitem);
    const QString& lastRoot() const { return lastRoot_; }
    int lastSubitem() const { return lastSubitem_; }

    // The category entry "R" + n and its submenu (n 0 to 15).
    QAction* CategoryAction(int category) const;
    TProfileMenu* CategoryMenu(int category) const;
    // Replaces the profile entries of a category's submenu. Each entry is
    // painted by this menu and triggers profileChosen.
    void SetEntries(int category, const std::vector<TMenuEntry>& entries);
    // Removes every profile entry.
    void ClearEntries();

    // Pops the menu up at a screen position; with `openRoot` naming a
    // category entry, that entry's submenu opens with it.
    void PopupAt(const QPoint& position, const QString& openRoot = {});

    // The size of an entry and its painting.
    QSize MYMeasureItem(QAction* entry) const;
    void MYDrawItem(QPainter& painter, QAction* entry, bool selected, const QRect& rect) const;

    // The category entry a submenu's entry belongs to (null for others).
    static QAction* ParentEntry(QAction* entry);
    // The position of an entry inside its submenu, -1 when it has none.
    static int EntryPosition(QAction* entry);

signals:
    // A profile entry was chosen.
    void profileChosen(QAction* entry);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // A submenu of the top-level menu.
    TProfileMenu(TProfileMenu* top, int category);
    const TProfileMenu* top() const { return top_ ? top_ : this; }
    void setItemSize(QSize size);

    TProfileMenu* top_ = nullptr;
    int category_ = -1;
    const TProfileTable* table_ = nullptr;
    QString lastRoot_;
    int lastSubitem_ = -1;
    // Popped up while a button was down: the release of that press is not a
    // click in the menu (it would close the category opened with it).
    bool swallowRelease_ = false;
    std::vector<TProfileMenu*> submenus_;
};

// The profile bar's looks.
enum TBarLook { blNormal = 0, blHover = 1, blPressed = 2 };

// The background picture profile_bak: three looks of `size` stacked
// vertically (normal, hover, pressed).
QImage makeProfileBarLooks(QSize size);

// The profile bar as Redraw bar paints it: the look's band of the
// background, the caption in black at 25, 3 and the category's icon at 5, 2.
QImage composeProfileBar(const QImage& looks, TBarLook look, QSize barSize, const QString& caption, int category);
