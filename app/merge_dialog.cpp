/*
 * Builds and drives a dialog that gathers files into groups to be joined. A click runs a handler
 * that asks model_ for the change; if the model makes it, the lists it touches are rebuilt from
 * the model, a row is selected again and the buttons are set to match. The lists only mirror the
 * model, so a row number serves as an index into it. While code changes a list or the tick box,
 * filling_ is true and keeps their signals from running the handlers. Fill comes after the model
 * is filled, and FormActivate sets the buttons at each opening.
 */
#include "app/merge_dialog.h"

#include "widgets/button_art.h"
#include "widgets/designed_layout.h"
#include "widgets/qor_button.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

// Hands the widget back with its own type, so that creating, naming and storing it fit in one
// expression.
template <class T>
T* named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The lists' two pictures: 0 a file, 2 a group of files.
QPixmap listIcon(int index) {
    QPixmap pixmap(16, 16);
    // A new pixmap has undefined content, so it is cleared before anything is drawn.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x3b, 0x4a, 0x5d);
    // A page is 9.5 wide and 12.5 high with its top right corner cut off. Placed at (3.5, 1.5) it
    // reaches to (13, 14) and so stays inside the 16 by 16 picture.
    auto page = [&](QPointF at, const QColor& fill) {
        QPainterPath path;
        path.moveTo(at + QPointF(0, 0));
        path.lineTo(at + QPointF(6.5, 0));
        path.lineTo(at + QPointF(9.5, 3));
        path.lineTo(at + QPointF(9.5, 12.5));
        path.lineTo(at + QPointF(0, 12.5));
        path.closeSubpath();
        p.setPen(QPen(ink, 1));
        p.setBrush(fill);
        p.drawPath(path);
    };
    if (index == 2) {
        // The rear page comes first, because the second one is painted over it.
        page(QPointF(5.5, 1.5), QColor(0xd6, 0xe6, 0xfa));
        page(QPointF(1.5, 2.5), QColor(0xf1, 0xf7, 0xff));
    } else {
        page(QPointF(3.5, 1.5), Qt::white);
        p.setPen(QPen(QColor(0x1d, 0x5f, 0xb8), 1));
        p.drawLine(QPointF(5.5, 7.5), QPointF(11, 7.5));
        p.drawLine(QPointF(5.5, 10.5), QPointF(11, 10.5));
    }
    return pixmap;
}

// Each entry: its picture at (5, 2), its text from x = 25.
class EntryDelegate : public QStyledItemDelegate {
public:
    // The picture is drawn once here and reused for each entry painted.
    EntryDelegate(int icon, QObject* parent) : QStyledItemDelegate(parent), icon_(listIcon(icon)) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        o.text.clear();
        o.icon = QIcon();
        // The style draws only the panel, that is the background with its selection; the picture
        // and the text follow by hand at fixed places.
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &o, painter, widget);
        painter->drawPixmap(option.rect.topLeft() + QPoint(5, 2), icon_);
        const bool selected = option.state & QStyle::State_Selected;
        painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        // An entry 200 wide leaves 173 for the text: 25 go to the picture on the left and 2 to the
        // right edge. A longer path loses its middle, so its start and the file name stay
        // readable.
        const QRect text = option.rect.adjusted(25, 0, -2, 0);
        painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                          option.fontMetrics.elidedText(index.data().toString(), Qt::ElideMiddle, text.width()));
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The base width knows nothing of the shift to x = 25, so that is added. A height of 20
        // gives the 16 high picture 2 above and 2 below.
        return QSize(QStyledItemDelegate::sizeHint(option, index).width() + 25, 20);
    }

private:
    QPixmap icon_;
};

// An arrow button's strip: the button look with an arrow, mirrored for "out".
QImage arrowStrip(QSize frame, bool left) {
    // The strip holds four frames side by side, which is why the code below divides its width by
    // 4.
    QImage strip = makeButtonStrip(Glyph::Play, frame);
    if (!left) return strip;
    // Mirrored frame by frame, in the strip's own pixels.
    const int width = strip.width() / 4;
    QImage out(strip.size(), strip.format());
    out.fill(Qt::transparent);
    {
        QPainter p(&out);
        // Each frame keeps its place. Mirroring the whole strip at once would also reverse the
        // order, and frame 0 would end up as frame 3.
        for (int i = 0; i < 4; ++i) {
            QImage mirrored = strip.copy(i * width, 0, width, strip.height()).mirrored(true, false);
            // The copy carries the strip's pixel ratio, while `out` still has 1. At a ratio of 2 a
            // frame 72 pixels wide would be painted only 36 wide.
            mirrored.setDevicePixelRatio(1);
            p.drawImage(i * width, 0, mirrored);
        }
    }
    // Set only after the painter is gone, so that all the drawing above was done in plain pixels.
    out.setDevicePixelRatio(strip.devicePixelRatio());
    return out;
}

QListWidget* entryList(QWidget* parent, const char* name, QSize least, int icon, bool multi) {
    auto* list = named(new QListWidget(parent), name);
    list->setMinimumSize(least);
    // A view does not take ownership of its delegate; with the list as its parent the delegate is
    // deleted along with it.
    list->setItemDelegate(new EntryDelegate(icon, list));
    list->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    list->setUniformItemSizes(true);
    return list;
}

// A push button in a dialog is auto-default unless told otherwise, and would take Enter as soon as
// it had the focus.
QPushButton* button(QWidget* parent, const char* name, const QString& caption) {
    auto* b = named(new QPushButton(caption, parent), name);
    b->setMinimumHeight(28);
    // Enter belongs to the lists and the name edit, never to a button.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

} // namespace

// Only a reference to the session is kept, so the session must outlive the dialog. The lists stay
// empty until Fill runs.
TForm_Merge::TForm_Merge(TJobSession& session, QWidget* parent) : QDialog(parent), session_(session) {
    setObjectName(QStringLiteral("Form_Merge"));
    setWindowTitle(tr("Merge"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* files = new QLabel(tr("Files:"), this);
    // Several files can be selected here because a merge needs at least two; the other two lists
    // work on one row at a time.
    ListBox1 = entryList(this, "ListBox1", QSize(230, 346), 0, true);
    button_merge = button(this, "button_merge", tr("Merge"));

    QorButton_1 = named(new TQorButton(this), "QorButton_1");
    QorButton_1->setPicture(arrowStrip(QSize(36, 30), false));
    QorButton_1->setHint(tr("Add to the group"));
    QorButton2 = named(new TQorButton(this), "QorButton2");
    QorButton2->setPicture(arrowStrip(QSize(36, 30), true));
    QorButton2->setHint(tr("Take out of the group"));

    auto* members = new QLabel(tr("Files of the group, in joining order:"), this);
    ListBox3 = entryList(this, "ListBox3", QSize(222, 308), 0, false);
    Button_up = button(this, "Button_up", tr("Move Up"));
    button_down = button(this, "button_down", tr("Move Down"));

    auto* groups = new QLabel(tr("Merge groups:"), this);
    ListBox2 = entryList(this, "ListBox2", QSize(152, 308), 2, false);
    button_split = button(this, "button_split", tr("Split"));

    CheckBox_copy = named(new QCheckBox(tr("Copy if possible"), this), "CheckBox_copy");
    CheckBox_copy->setToolTip(
        tr("Join the group's files by stream copy, without converting them, when they "
           "already have the output's codecs, picture size, frame rate and sound"));
    Button_OK = button(this, "Button_OK", tr("OK"));
    // Must follow button(), which has just switched the default off.
    Button_OK->setDefault(true); // Enter; Esc is Cancel
    button_cancel = button(this, "button_cancel", tr("Cancel"));

    // Three columns (the files, the group's files, the groups), each a
    // caption over its list over its buttons; the arrows between the first
    // two; OK and Cancel at the foot.
    auto* filesColumn = new QVBoxLayout;
    filesColumn->addWidget(files);
    filesColumn->addWidget(ListBox1, 1);
    filesColumn->addWidget(button_merge, 0, Qt::AlignLeft);
    auto* arrows = new QVBoxLayout;
    arrows->addStretch(1);
    arrows->addWidget(QorButton_1);
    arrows->addSpacing(16);
    arrows->addWidget(QorButton2);
    arrows->addStretch(1);
    auto* order = rowOf({Button_up, button_down});
    auto* membersColumn = new QVBoxLayout;
    membersColumn->addWidget(members);
    membersColumn->addWidget(ListBox3, 1);
    membersColumn->addLayout(order);
    auto* groupsColumn = new QVBoxLayout;
    groupsColumn->addWidget(groups);
    groupsColumn->addWidget(ListBox2, 1);
    groupsColumn->addWidget(button_split);
    auto* columns = new QHBoxLayout;
    columns->setSpacing(8);
    // The stretch factors equal the lists' least widths, so the columns grow in that proportion:
    // of 604 pixels shared out, 230, 222 and 152 go to them. The arrows have no factor and stay
    // narrow.
    columns->addLayout(filesColumn, 230);
    columns->addLayout(arrows);
    columns->addLayout(membersColumn, 222);
    columns->addLayout(groupsColumn, 152);
    auto* buttons = rowOf({nullptr, Button_OK, button_cancel});
    auto* rows = new QVBoxLayout;
    rows->setContentsMargins(12, 8, 12, 10);
    rows->addLayout(columns, 1);
    rows->addWidget(CheckBox_copy);
    rows->addLayout(buttons);
    setDesignedLayout(this, rows, QSize(688, 436));

    // These lists are in no layout and would appear at the dialog's top left corner if they were
    // not hidden.
    ListBox11 = named(new QListWidget(this), "ListBox11");
    ListBox22 = named(new QListWidget(this), "ListBox22");
    ListBox33 = named(new QListWidget(this), "ListBox33");
    for (QListWidget* hidden : {ListBox11, ListBox22, ListBox33}) hidden->hide();

    // The in-place name editor: hidden, flat, in front of the groups list.
    Edit1 = named(new QLineEdit(this), "Edit1");
    Edit1->setFrame(false);
    Edit1->hide();
    Edit1->raise();

    connect(button_merge, &QPushButton::clicked, this, &TForm_Merge::button_mergeClick);
    connect(button_split, &QPushButton::clicked, this, &TForm_Merge::button_splitClick);
    connect(Button_up, &QPushButton::clicked, this, &TForm_Merge::Button_upClick);
    connect(button_down, &QPushButton::clicked, this, &TForm_Merge::button_downClick);
    connect(QorButton_1, &TQorButton::clicked, this, &TForm_Merge::QorButton_1Click);
    connect(QorButton2, &TQorButton::clicked, this, &TForm_Merge::QorButton2Click);
    connect(Button_OK, &QPushButton::clicked, this, &TForm_Merge::Button_OKClick);
    connect(button_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // toggled also fires when showCopy sets the box, and that must not be written back to the
    // model as the user's choice.
    connect(CheckBox_copy, &QCheckBox::toggled, this, [this] {
        if (!filling_) CheckBox_copyClick();
    });
    // An empty selection counts here too, because it has to switch the buttons off. The two lists
    // below skip it: with no row selected there, the model's group stays as it is.
    connect(ListBox1, &QListWidget::itemSelectionChanged, this, [this] {
        if (!filling_) ListBox1Click();
    });
    connect(ListBox2, &QListWidget::itemSelectionChanged, this, [this] {
        if (!filling_ && selectedRow(ListBox2) >= 0) ListBox2Click();
    });
    connect(ListBox3, &QListWidget::itemSelectionChanged, this, [this] {
        if (!filling_ && selectedRow(ListBox3) >= 0) ListBox3Click();
    });
    connect(ListBox2, &QListWidget::itemDoubleClicked, this, [this] { ListBox2DblClick(); });
    // The casts give the braces a single element type. All four widgets share eventFilter, which
    // tells them apart by `watched`.
    for (QObject* watched : {static_cast<QObject*>(ListBox1), static_cast<QObject*>(ListBox2),
                             static_cast<QObject*>(ListBox3), static_cast<QObject*>(Edit1)})
        watched->installEventFilter(this);
}

// Returning true ends a key's way here. Enter passed on from the name edit would reach the dialog
// and press its default button, OK, in the middle of a rename.
bool TForm_Merge::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Edit1) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Up || key == Qt::Key_Down) {
                Edit1KeyDown(key);
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // Comes whenever the edit loses the focus, also to another window, so that stores the
            // name as well. The event is still passed on, since the edit needs it itself.
            Edit1Exit();
        }
        return QDialog::eventFilter(watched, event);
    }
    // Enter on a group starts a rename instead of pressing OK.
    if (event->type() == QEvent::KeyPress && watched == ListBox2) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_F2) {
            ListBox2DblClick();
            return true;
        }
    }
    // Entering a list applies its selection rules as a click does.
    if (event->type() == QEvent::FocusIn && !filling_) {
        if (watched == ListBox1)
            ListBox1Click();
        else if (watched == ListBox2 && selectedRow(ListBox2) >= 0)
            ListBox2Click();
        else if (watched == ListBox3 && selectedRow(ListBox3) >= 0)
            ListBox3Click();
    }
    return QDialog::eventFilter(watched, event);
}

// ---- showing the model ----

void TForm_Merge::showUngrouped() {
    // Clearing a list with a selected row reports a selection change, and the handler would then
    // run on a half-filled list. The flag ends as false and is not restored, so this must not be
    // called from inside another such stretch.
    filling_ = true;
    ListBox1->clear();
    ListBox11->clear();
    for (const TMergeEntry& e : model_.Ungrouped) {
        ListBox1->addItem(QString::fromStdString(e.FilePath));
        // Row i here belongs to row i of the visible list, so both are always filled in the same
        // loop.
        ListBox11->addItem(QString::number(e.JobId));
    }
    filling_ = false;
}

void TForm_Merge::showGroups() {
    filling_ = true;
    ListBox2->clear();
    ListBox22->clear();
    for (const TMergeGroup& g : model_.Groups) {
        ListBox2->addItem(QString::fromStdString(g.Name));
        ListBox22->addItem(QString::number(g.JobId));
    }
    // Selects the model's group again, as the rebuilt list has no selection. Without a group no
    // row is selected.
    if (model_.Selected()) ListBox2->setCurrentRow(model_.SelectedGroup);
    // Cleared before showCopy, which sets and clears the flag for itself.
    filling_ = false;
    showCopy();
}

void TForm_Merge::showCopy() {
    const TMergeGroup* group = model_.Selected();
    filling_ = true;
    CheckBox_copy->setEnabled(group != nullptr);
    // Without a selected group the box is both unticked and disabled.
    CheckBox_copy->setChecked(group && group->CopyIfPossible);
    filling_ = false;
}

void TForm_Merge::showItems() {
    filling_ = true;
    ListBox3->clear();
    ListBox33->clear();
    // Without a selected group both lists simply stay empty.
    if (const TMergeGroup* group = model_.Selected()) {
        for (const TMergeEntry& e : group->Items) {
            ListBox3->addItem(QString::fromStdString(e.FilePath));
            ListBox33->addItem(QString::number(e.JobId));
        }
    }
    filling_ = false;
}

// A rename left open ends first, because renaming_ is an index into the groups and these may have
// been replaced.
void TForm_Merge::Fill() {
    Edit1->hide();
    renaming_ = -1;
    showUngrouped();
    showGroups();
    showItems();
}

// Goes through the rows from the top, so the result is in ascending order: rows 3 and 1 selected
// give 1, 3. QorButton_1Click relies on the first being the lowest.
std::vector<int> TForm_Merge::selectedRows(QListWidget* list) const {
    std::vector<int> rows;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected()) rows.push_back(i);
    return rows;
}

// The first selected row, or -1 for none. This is not the list's current row, which can remain set
// after the selection is cleared.
int TForm_Merge::selectedRow(QListWidget* list) const {
    const std::vector<int> rows = selectedRows(list);
    return rows.empty() ? -1 : rows.front();
}

void TForm_Merge::selectRow(QListWidget* list, int row) {
    filling_ = true;
    list->clearSelection();
    // A row outside the list, such as -1 for an empty one, only clears the selection.
    if (row >= 0 && row < list->count()) list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    filling_ = false;
}

// Of three files, row 0 can only go down, row 1 both ways and row 2 only up; -1 switches both
// buttons off.
void TForm_Merge::enableMove(int row) {
    Button_up->setEnabled(row > 0);
    button_down->setEnabled(row >= 0 && row < ListBox3->count() - 1);
}

// ---- handlers ----

void TForm_Merge::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, for instance when a minimised window
    // returns. They must not reset the buttons of a dialog in use.
    if (!event->spontaneous()) FormActivate();
}

void TForm_Merge::FormActivate() {
    Button_up->setEnabled(false);
    button_down->setEnabled(false);
    button_merge->setEnabled(selectedRows(ListBox1).size() >= 2);
    // From three files on, one can be taken out and two are still left to join.
    QorButton2->setEnabled(model_.SelectedItemCount() >= 3);
    QorButton_1->setEnabled(model_.SelectedItemCount() > 0 && !model_.Ungrouped.empty());
    button_split->setEnabled(model_.Selected() != nullptr);
}

void TForm_Merge::button_mergeClick() {
    const int group = model_.Merge(selectedRows(ListBox1), session_);
    // A negative result means no group was made, so the lists stay untouched.
    if (group < 0) return;
    showUngrouped();
    showGroups();
    showItems();
    // The focus moves first, because gaining it may run ListBox2Click for the selected row.
    // selectRow then works silently, so the split button is set by hand.
    ListBox2->setFocus();
    selectRow(ListBox2, group);
    button_split->setEnabled(true);
    // The files it took were the selection: none is left.
    button_merge->setEnabled(false);
}

void TForm_Merge::QorButton_1Click() {
    // Read before showUngrouped, which loses the selection. With five files and rows 1 and 2
    // moved, the old row 3 is now row 1, the first moved row; with rows 3 and 4 moved, the smaller
    // value, 2, selects the last file left.
    const std::vector<int> rows = selectedRows(ListBox1);
    if (!model_.AddToGroup(rows)) return;
    showUngrouped();
    showItems();
    if (model_.Ungrouped.empty()) {
        QorButton_1->setEnabled(false);
        return;
    }
    // The file after the ones that moved.
    selectRow(ListBox1, std::min(rows.front(), ListBox1->count() - 1));
}

void TForm_Merge::QorButton2Click() {
    if (!model_.TakeOut(selectedRows(ListBox3))) return;
    showUngrouped();
    showItems();
    if (model_.SelectedItemCount() < 3) QorButton2->setEnabled(false);
    // The rebuilt list has no selection, so its last file is selected.
    if (selectedRow(ListBox3) < 0) selectRow(ListBox3, ListBox3->count() - 1);
    filling_ = true;
    ListBox1->clearSelection();
    filling_ = false;
}

void TForm_Merge::button_splitClick() {
    if (!model_.Split()) return;
    showUngrouped();
    showGroups();
    showItems();
    button_split->setEnabled(false);
}

void TForm_Merge::Button_upClick() {
    // The result is the file's new row, or negative if it could not move. The rebuild loses the
    // selection, so that row is selected again and the next click moves the same file on.
    const int row = model_.MoveItem(selectedRow(ListBox3), -1);
    if (row < 0) return;
    showItems();
    selectRow(ListBox3, row);
    enableMove(row);
}

void TForm_Merge::button_downClick() {
    const int row = model_.MoveItem(selectedRow(ListBox3), +1);
    if (row < 0) return;
    showItems();
    selectRow(ListBox3, row);
    enableMove(row);
}

// A merge needs two files. Adding needs one, and a selected group that already has files.
void TForm_Merge::ListBox1Click() {
    const size_t selected = selectedRows(ListBox1).size();
    button_merge->setEnabled(selected >= 2);
    QorButton_1->setEnabled(selected >= 1 && model_.SelectedItemCount() > 0);
}

void TForm_Merge::ListBox2Click() {
    const int row = selectedRow(ListBox2);
    if (row < 0) return;
    // Must be set before the two calls below, since both read the selected group from the model.
    model_.SelectedGroup = row;
    showItems();
    showCopy();
    button_split->setEnabled(true);
}

void TForm_Merge::ListBox3Click() {
    const int row = selectedRow(ListBox3);
    if (row < 0) return;
    // Only one list shows a selection at a time. The groups list is cleared silently, so the model
    // keeps its group and the files shown here remain.
    filling_ = true;
    ListBox1->clearSelection();
    ListBox2->clearSelection();
    filling_ = false;
    enableMove(row);
    // These three buttons act on the other lists, whose selection has just gone.
    button_merge->setEnabled(false);
    button_split->setEnabled(false);
    QorButton_1->setEnabled(false);
    QorButton2->setEnabled(model_.SelectedItemCount() >= 3);
}

void TForm_Merge::ListBox2DblClick() {
    const int row = ListBox2->currentRow();
    if (row < 0 || row >= static_cast<int>(model_.Groups.size())) return;
    // The group is remembered by index, so the name goes to the right one even if another entry is
    // selected by the time the edit is left.
    renaming_ = row;
    // Over the entry, inset a little, as wide as the list's inside.
    const QRect entry = ListBox2->visualItemRect(ListBox2->item(row));
    // The entry's rectangle is in the list's viewport, while the edit is a child of the dialog. An
    // entry 20 high gets an edit 17 high that starts 2 below its top.
    const QPoint at = ListBox2->viewport()->mapTo(this, entry.topLeft());
    Edit1->setGeometry(at.x() + 2, at.y() + 2, ListBox2->viewport()->width() - 3, entry.height() - 3);
    Edit1->setText(QString::fromStdString(model_.Groups[row].Name));
    Edit1->show();
    Edit1->raise();
    Edit1->selectAll();
    Edit1->setFocus();
}

void TForm_Merge::Edit1KeyDown(int key) {
    if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Up && key != Qt::Key_Down) return;
    ListBox2->setFocus();
    // Without an active window the focus does not move: leave the edit all the same.
    Edit1Exit();
}

void TForm_Merge::Edit1Exit() {
    // One leaving can arrive twice, by the lost focus and by the key. The first call does the work
    // and the second stops here.
    if (Edit1->isHidden() || renaming_ < 0) return;
    const int group = renaming_;
    // Reset before the edit is hidden, because hiding it can take its focus away and lead back
    // into this method.
    renaming_ = -1;
    Edit1->hide();
    model_.Rename(group, Edit1->text().toStdString());
    // The entry shows the name as the model holds it after Rename, not the text of the edit.
    if (QListWidgetItem* item = ListBox2->item(group)) item->setText(QString::fromStdString(model_.Groups[group].Name));
}

void TForm_Merge::CheckBox_copyClick() { model_.SetCopyIfPossible(CheckBox_copy->isChecked()); }

void TForm_Merge::Button_OKClick() {
    Edit1Exit(); // a name being edited counts
    accept();
}
