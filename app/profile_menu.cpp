/*
 * Runs and paints a two-level popup menu, categories on top and profile entries in their submenus,
 * and draws the images of a bar that shows a category's icon and a caption. The top menu creates
 * its submenus once; SetEntries refills them, PopupAt opens the menu, and a pick in a submenu
 * comes out as the top menu's profileChosen signal. The last click, the profile table and the
 * pending mouse release are kept in the top menu, where the submenus look them up. Entries carry
 * their identity in the object name, which the painting code reads back.
 */
#include "app/profile_menu.h"

#include "profiles/profile_icons.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor NormalBack(255, 255, 255);
const QColor SelectedBack(199, 211, 216);
const QColor HighlightBack(40, 118, 212);
const QColor EntryText(40, 61, 81);
const QColor HighlightText(255, 255, 255);

// The size is in pixels, not points, so the text keeps fitting the fixed pixel offsets used when
// drawing.
QFont entryFont(bool bold) {
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    font.setBold(bold);
    return font;
}

QString text(const std::string& s) { return QString::fromStdString(s); }

// The menu's own frame and item size; the entries are painted by the menu.
QString menuStyleSheet(QSize item) {
    // Padding and margin are zero so that an entry's rectangle is the measured size, which the
    // offsets in MYDrawItem count on.
    return QStringLiteral(
               "QMenu { background: #ffffff; border: 1px solid #9aa7b6; padding: 0px; }"
               "QMenu::item { padding: 0px; margin: 0px; border: none; width: %1px; height: %2px; }")
        .arg(item.width())
        .arg(item.height());
}

} // namespace

TProfileMenu::TProfileMenu(QWidget* parent) : QMenu(parent) {
    const TEntrySize size = MeasureEntry(true, {});
    setItemSize(QSize(size.Width, size.Height));
    for (const TMenuEntry& entry : CategoryEntries()) {
        // The number is taken before push_back, so the first submenu gets 0 and each category
        // number equals its place in submenus_. CategoryMenu relies on this.
        auto* sub = new TProfileMenu(this, static_cast<int>(submenus_.size()));
        QAction* action = sub->menuAction();
        action->setText(text(entry.Caption));
        action->setObjectName(text(entry.Name));
        action->setToolTip(text(entry.Name));
        addAction(action);
        submenus_.push_back(sub);
    }
}

TProfileMenu::TProfileMenu(TProfileMenu* top, int category) : QMenu(top), top_(top), category_(category) {
    const TEntrySize size = MeasureEntry(false, {});
    setItemSize(QSize(size.Width, size.Height));
    // Listeners connect once to the top menu and need not know the submenus.
    connect(this, &QMenu::triggered, top, [top](QAction* entry) { emit top->profileChosen(entry); });
}

void TProfileMenu::setItemSize(QSize size) { setStyleSheet(menuStyleSheet(size)); }

// Only the top menu stores the click, but the submenus paint from it, so they are repainted too.
void TProfileMenu::setLastClick(const QString& root, int subitem) {
    lastRoot_ = root;
    lastSubitem_ = subitem;
    update();
    for (TProfileMenu* sub : submenus_) sub->update();
}

QAction* TProfileMenu::CategoryAction(int category) const {
    TProfileMenu* sub = CategoryMenu(category);
    return sub ? sub->menuAction() : nullptr;
}

TProfileMenu* TProfileMenu::CategoryMenu(int category) const {
    if (category < 0 || category >= static_cast<int>(submenus_.size())) return nullptr;
    return submenus_[category];
}

// Replaces the entries of one category; a category out of range is ignored. The old actions are
// deleted, so pointers to them must not be kept across this call. The new ones get the submenu as
// parent, which ParentEntry depends on.
void TProfileMenu::SetEntries(int category, const std::vector<TMenuEntry>& entries) {
    TProfileMenu* sub = CategoryMenu(category);
    if (!sub) return;
    const QList<QAction*> old = sub->actions();
    for (QAction* action : old) {
        sub->removeAction(action);
        delete action;
    }
    // Starts from the width of an empty caption, so short captions or an empty list do not make
    // the submenu narrower than that.
    int width = MeasureEntry(false, {}).Width;
    for (const TMenuEntry& entry : entries) {
        auto* action = new QAction(text(entry.Caption), sub);
        action->setObjectName(text(entry.Name));
        action->setToolTip(text(entry.Name));
        sub->addAction(action);
        width = std::max(width, MeasureEntry(false, entry.Caption).Width);
    }
    // Entries of one submenu share its width, as menu entries do.
    sub->setItemSize(QSize(width, MeasureEntry(false, {}).Height));
}

void TProfileMenu::ClearEntries() {
    for (int n = 0; n < static_cast<int>(submenus_.size()); ++n) SetEntries(n, {});
}

void TProfileMenu::PopupAt(const QPoint& position, const QString& openRoot) {
    // A button still down here belongs to the click that opens the menu. Its release will reach
    // the menu later and must not count as a click of its own; see mouseReleaseEvent.
    swallowRelease_ = QGuiApplication::mouseButtons() != Qt::NoButton;
    popup(position);
    if (openRoot.isEmpty()) return;
    // An unknown root, or a category without entries, leaves just the top menu open.
    for (TProfileMenu* sub : submenus_) {
        if (sub->menuAction()->objectName() != openRoot) continue;
        // Opens the submenu at once, beside its entry.
        if (!sub->actions().isEmpty()) setActiveAction(sub->menuAction());
        return;
    }
}

// Gives the category entry above a profile entry, and null for anything else. A submenu's own menu
// action also has that submenu as its parent, so without the comparison with menuAction() a
// category would be reported as its own parent.
QAction* TProfileMenu::ParentEntry(QAction* entry) {
    if (!entry) return nullptr;
    auto* sub = qobject_cast<TProfileMenu*>(entry->parent());
    if (!sub || !sub->top_ || entry == sub->menuAction()) return nullptr;
    return sub->menuAction();
}

// The cast is sound because ParentEntry has already found the parent to be a profile menu.
// Category entries and null give -1.
int TProfileMenu::EntryPosition(QAction* entry) {
    if (!ParentEntry(entry)) return -1;
    return static_cast<int>(static_cast<QMenu*>(entry->parent())->actions().indexOf(entry));
}

QSize TProfileMenu::MYMeasureItem(QAction* entry) const {
    const bool category = !ParentEntry(entry);
    const TEntrySize size = MeasureEntry(category, entry ? entry->text().toStdString() : std::string());
    return {size.Width, size.Height};
}

void TProfileMenu::MYDrawItem(QPainter& painter, QAction* entry, bool selected, const QRect& rect) const {
    if (!entry) return;
    painter.save();
    const bool category = !top_;
    // In a submenu, menuAction() is the category entry, so its object name is the root that
    // EntryLook receives beside the last clicked one.
    const std::string parentName = category ? std::string() : menuAction()->objectName().toStdString();
    const int position = category ? -1 : static_cast<int>(actions().indexOf(entry));
    const TEntryLook look =
        EntryLook(category, selected, parentName, position, top()->lastRoot_.toStdString(), top()->lastSubitem_);
    const QColor back = look == elHighlighted ? HighlightBack : look == elSelected ? SelectedBack : NormalBack;
    const QColor ink = look == elHighlighted ? HighlightText : EntryText;
    painter.fillRect(rect, back);
    const QString caption = QString::fromStdString(DrawnCaption(entry->text().toStdString()));
    if (category) {
        // The icon strip stays white even when the entry is highlighted; the colour shows only to
        // its right.
        painter.fillRect(QRect(rect.left(), rect.top(), 22, rect.height()), NormalBack);
        const int n = CategoryOfEntryName(entry->objectName().toStdString());
        const QPixmap icon = CategoryIcon(n).pixmap(16, 16);
        if (!icon.isNull()) painter.drawPixmap(rect.left() + 4, rect.top() + 2, icon);
        painter.setFont(entryFont(false));
        painter.setPen(ink);
        painter.drawText(QRect(rect.left() + 25, rect.top() + 3, rect.width() - 25, rect.height() - 3),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, caption);
        // The submenu mark at the right end.
        QPainterPath arrow;
        // QRect::right() is left + width - 1: in an entry 200 wide starting at 0 it is 199, so the
        // mark runs from x = 190 to its tip at 194.
        const qreal x = rect.right() - 9.0, y = rect.center().y() + 0.5;
        arrow.moveTo(x, y - 4);
        arrow.lineTo(x + 4, y);
        arrow.lineTo(x, y + 4);
        arrow.closeSubpath();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(arrow, ink);
    } else {
        painter.fillRect(QRect(rect.left(), rect.top(), 40, rect.height()), NormalBack);
        char letter = 0;
        int index = -1;
        const TProfileTable* table = top()->table_;
        // The entry's name holds the index into the profile table. With no table, a name that does
        // not parse or an index outside the table, the icon is left out and the caption is still
        // drawn.
        if (table && ParseEntryName(entry->objectName().toStdString(), letter, index) && table->IsValidIndex(index)) {
            const QPixmap icon = ProfileIcon(text((*table)[index].Icon)).pixmap(32, 32);
            if (!icon.isNull()) painter.drawPixmap(rect.left() + 4, rect.top() + 4, icon);
        }
        painter.setFont(entryFont(true));
        painter.setPen(ink);
        // A wrapping caption is centred vertically and keeps 5 pixels free at the right (48 - 43);
        // a single line starts at a fixed 13 pixels from the top.
        if (WrapsCaption(entry->text().toStdString())) {
            painter.drawText(QRect(rect.left() + 43, rect.top(), rect.width() - 48, rect.height()),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, caption);
        } else {
            painter.drawText(QRect(rect.left() + 43, rect.top() + 13, rect.width() - 43, rect.height() - 13),
                             Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, caption);
        }
    }
    painter.restore();
}

// QMenu's own painting is not called, so background, frame and entries are all drawn here.
void TProfileMenu::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(rect(), NormalBack);
    painter.setPen(QColor(0x9a, 0xa7, 0xb6));
    // A one-pixel outline covers one pixel more than the rectangle's size, so without the -1 the
    // right and bottom lines would fall outside the menu.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    for (QAction* entry : actions()) {
        const QRect r = actionGeometry(entry);
        if (r.intersects(event->rect())) MYDrawItem(painter, entry, entry == activeAction(), r);
    }
}

// A press inside the menu system starts a new click, so its release has to count. The flag lives
// in the top menu because the press may arrive at either level.
void TProfileMenu::mousePressEvent(QMouseEvent* event) {
    (top_ ? top_ : this)->swallowRelease_ = false;
    QMenu::mousePressEvent(event);
}

void TProfileMenu::mouseReleaseEvent(QMouseEvent* event) {
    TProfileMenu* t = top_ ? top_ : this;
    // Only the first release after opening is examined, and it is dropped only when it falls
    // outside this menu. Pressing, dragging onto an entry and letting go therefore still reaches
    // QMenu.
    if (t->swallowRelease_) {
        t->swallowRelease_ = false;
        if (!rect().contains(event->position().toPoint())) {
            event->accept();
            return;
        }
    }
    QMenu::mouseReleaseEvent(event);
}

// Stacks the three looks in one image, in the order normal, hover, pressed. For a height of 22 the
// image is 66 high and the bands start at 0, 22 and 44. composeProfileBar uses the look's value as
// band number, so the order must match TBarLook.
QImage makeProfileBarLooks(QSize size) {
    QImage image(size.width(), size.height() * 3, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    struct Look {
        QColor top, bottom, border;
    } looks[3] = {
        {QColor(0xff, 0xff, 0xff), QColor(0xea, 0xee, 0xf3), QColor(0xb5, 0xbd, 0xc8)}, // normal
        {QColor(0xf4, 0xf9, 0xff), QColor(0xd9, 0xe8, 0xfa), QColor(0x5b, 0x8f, 0xd6)}, // hover
        {QColor(0xd0, 0xe0, 0xf5), QColor(0xc3, 0xd7, 0xf1), QColor(0x3f, 0x74, 0xbf)}, // pressed
    };
    for (int i = 0; i < 3; ++i) {
        const qreal y = i * size.height();
        // The gradient is in image coordinates, so it has to start at each band's own top.
        QLinearGradient fill(0, y, 0, y + size.height());
        fill.setColorAt(0, looks[i].top);
        fill.setColorAt(1, looks[i].bottom);
        p.setPen(QPen(looks[i].border, 1));
        p.setBrush(fill);
        // The half-pixel offset puts the one-pixel border on pixel centres, which keeps its
        // straight edges sharp under antialiasing and inside the band.
        p.drawRoundedRect(QRectF(0.5, y + 0.5, size.width() - 2.0, size.height() - 1.0), 3, 3);
        // The drop-down mark at the right end.
        const qreal cx = size.width() - 12.0, cy = y + size.height() / 2.0;
        QPainterPath arrow;
        arrow.moveTo(cx - 4, cy - 2);
        arrow.lineTo(cx + 4, cy - 2);
        arrow.lineTo(cx, cy + 3);
        arrow.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x3b, 0x4a, 0x5d));
        p.drawPath(arrow);
    }
    return image;
}

QImage composeProfileBar(const QImage& looks, TBarLook look, QSize barSize, const QString& caption, int category) {
    QImage bar(barSize, QImage::Format_ARGB32);
    bar.fill(Qt::transparent);
    QPainter p(&bar);
    const int band = looks.height() / 3;
    // The band is copied unscaled, so the looks should have been made for the same bar size; a
    // smaller one leaves the rest transparent.
    p.drawImage(QPoint(0, 0), looks, QRect(0, static_cast<int>(look) * band, looks.width(), band));
    p.setFont(entryFont(false));
    p.setPen(Qt::black);
    // Leaves 25 pixels for the icon and 20 for the drop-down mark: on a bar 200 wide the text area
    // ends before x = 180 and the mark covers 184 to 192.
    p.drawText(QRect(25, 3, barSize.width() - 45, barSize.height() - 3),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, caption);
    const QImage icon = CategoryIconImage(category, 16);
    if (!icon.isNull()) p.drawImage(QPoint(5, 2), icon);
    return bar;
}
