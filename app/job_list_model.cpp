/*
 * Presents the session's tree of job nodes as a Qt item model. An index carries the pointer of its
 * node, so a query goes from index to node and reads the record there; the model keeps no rows of
 * its own. Changes travel the other way: the session announces them through the subscription, and
 * sessionChanged turns them into the signals the views need. A tick in the view goes through
 * setData to the session and then out as Checked. The icons are drawn once, in the constructor,
 * and picked by the numbers of Tree1ImageIndex.
 */
#include "app/job_list_model.h"

#include "widgets/plain_text.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <map>
#include <unordered_set>

namespace {
// In the order of the Column enum, because headerData uses the section number as the index. The
// macro only marks the texts; tr looks them up later under the same context, the class name.
const char* const Captions[TJobListModel::ColumnCount] = {
    QT_TRANSLATE_NOOP("TJobListModel", "File Name"),      QT_TRANSLATE_NOOP("TJobListModel", "Duration"),
    QT_TRANSLATE_NOOP("TJobListModel", "Size"),           QT_TRANSLATE_NOOP("TJobListModel", "Profile"),
    QT_TRANSLATE_NOOP("TJobListModel", "Estimated Size"), QT_TRANSLATE_NOOP("TJobListModel", "States")};

// The stored job states and edit lines keep their English values (the queue
// file and the conversion compare them); these are only their shown words.
[[maybe_unused]] const char* const ShownValues[] = {
    QT_TRANSLATE_NOOP("TJobListModel", "Ready"),      QT_TRANSLATE_NOOP("TJobListModel", "Waiting"),
    QT_TRANSLATE_NOOP("TJobListModel", "Converting"), QT_TRANSLATE_NOOP("TJobListModel", "Done"),
    QT_TRANSLATE_NOOP("TJobListModel", "Clip"),       QT_TRANSLATE_NOOP("TJobListModel", "Crop"),
    QT_TRANSLATE_NOOP("TJobListModel", "Effect")};

// A text without a translation comes back unchanged, so a state that is not in the list above is
// still shown as it is stored.
QString shown(const std::string& value) { return QCoreApplication::translate("TJobListModel", value.c_str()); }

// Small flat pictures of the two image lists, drawn once.
QIcon drawIcon(const QColor& fill, const QString& letter, bool stacked) {
    QPixmap pm(16, 16);
    // A new pixmap holds undefined pixels. Clearing it first also keeps the corners outside the
    // rounded square transparent.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The rear card is painted first, up and to the right, so the front one covers its lower left.
    // The half coordinates put a one pixel outline on whole pixels: a line at 0.5 covers 0 to 1,
    // and 4.5 + 11 = 15.5 still lies within the 16.
    if (stacked) {
        p.setBrush(fill.lighter(140));
        p.setPen(fill.darker(130));
        p.drawRoundedRect(QRectF(4.5, 0.5, 11, 11), 2, 2);
    }
    p.setBrush(fill);
    p.setPen(fill.darker(140));
    p.drawRoundedRect(stacked ? QRectF(0.5, 4.5, 11, 11) : QRectF(1.5, 1.5, 13, 13), 2, 2);
    if (!letter.isEmpty()) {
        QFont f = p.font();
        f.setPixelSize(10);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(stacked ? QRectF(0.5, 4.5, 11, 11) : QRectF(1.5, 1.5, 13, 13), Qt::AlignCenter, letter);
    }
    return QIcon(pm);
}

// The failure mark beside a failed job's state: a red disc with "!".
QIcon drawFailureIcon() {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0xc8, 0x2a, 0x2a));
    p.setPen(QColor(0x8a, 0x1c, 0x1c));
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    QFont f = p.font();
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(1.5, 1.5, 13, 13), Qt::AlignCenter, QStringLiteral("!"));
    return QIcon(pm);
}
} // namespace

// Only the prefix is translated; the reason follows as it is stored. data() takes the empty result
// as the sign that there is no failure to show.
QString FailureText(const TTree& job) {
    if (job.FailReason.empty()) return {};
    return QCoreApplication::translate("TJobListModel", "Conversion failed: ") + QString::fromStdString(job.FailReason);
}

// A node without a parent is a job. Below a job the caption decides first, compared with the
// stored English word, never with its translation. So a child captioned "Crop" gives (false, 4);
// one with another caption gives (false, 0) when its path is "/a/b.mp4" and (false, 5) when its
// path has no slash.
std::pair<bool, int> Tree1ImageIndex(const TJobNode& node) {
    if (!node.Parent()) return {true, node.Data.IsMerge ? 1 : 0};
    const std::string& c = node.Data.Caption;
    if (c == "Effect") return {false, 1};
    if (c == "Clip") return {false, 3};
    if (c == "Crop") return {false, 4};
    // A merged file carries a path; a description line does not.
    bool isFile = node.Data.FilePath.find('/') != std::string::npos;
    return {false, isFile ? 0 : 5};
}

TJobListModel::TJobListModel(TJobSession& session, QObject* parent) : QAbstractItemModel(parent), session_(session) {
    // The callback holds this, so the subscription must end before the model does; the destructor
    // sees to it.
    subscription_ = session_.Subscribe([this](const TJobChange& change) { sessionChanged(change); });
    jobIcons_ = {drawIcon(QColor(0x3a, 0x7b, 0xc8), QStringLiteral("\u25B6"), false),
                 drawIcon(QColor(0x8a, 0x5c, 0xc4), QString(), true)};
    // The positions must match the numbers of Tree1ImageIndex. The empty icon at 2 only holds its
    // place, so that clip stays at 3 and crop at 4.
    editIcons_ = {drawIcon(QColor(0x5a, 0x8f, 0xd0), QString(), false),
                  drawIcon(QColor(0xd0, 0x7a, 0x24), QStringLiteral("E"), false),
                  QIcon(),
                  drawIcon(QColor(0x2e, 0x9b, 0x5a), QStringLiteral("C"), false),
                  drawIcon(QColor(0xc0, 0x3c, 0x3c), QStringLiteral("R"), false),
                  drawIcon(QColor(0x90, 0x98, 0xa4), QStringLiteral("i"), false)};
    failureIcon_ = drawFailureIcon();
}

// The session must still exist here. TForm1 therefore deletes the model itself, before its members
// go.
TJobListModel::~TJobListModel() { session_.Unsubscribe(subscription_); }

QIcon TJobListModel::jobIcon(int index) const {
    return index >= 0 && index < (int)jobIcons_.size() ? jobIcons_[index] : QIcon();
}
QIcon TJobListModel::editIcon(int index) const {
    return index >= 0 && index < (int)editIcons_.size() ? editIcons_[index] : QIcon();
}

// Reads back the pointer that createIndex stored. It is good only while the node lives, so views
// must hear of a removal or reset through sessionChanged.
TJobNode* TJobListModel::Node(const QModelIndex& index) {
    return index.isValid() ? static_cast<TJobNode*>(index.internalPointer()) : nullptr;
}

// Asks the node for its row at each call, so the index is right after rows have shifted. A null
// node gives the invalid index, which stands for the root; sessionChanged uses this for changes
// among the jobs.
QModelIndex TJobListModel::IndexOf(const TJobNode* node, int column) const {
    if (!node) return {};
    return createIndex(node->Row(), column, const_cast<TJobNode*>(node));
}

int TJobListModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return session_.Jobs().Count();
    // By Qt's convention only column 0 has children; otherwise the same branch would hang under
    // each of the six columns.
    if (parent.column() != 0) return 0;
    return Node(parent)->ChildCount();
}

int TJobListModel::columnCount(const QModelIndex&) const { return ColumnCount; }

// Finds the node under the parent, or among the jobs for the root. A row or column outside the
// present range gives an invalid index.
QModelIndex TJobListModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= ColumnCount) return {};
    const TJobList& jobs = session_.Jobs();
    if (!parent.isValid()) return row < jobs.Count() ? createIndex(row, column, jobs.Job(row)) : QModelIndex();
    TJobNode* p = Node(parent);
    if (row >= p->ChildCount()) return {};
    return createIndex(row, column, p->Child(row));
}

// Names column 0 of the parent, in step with rowCount. A job has no parent node and gives the
// invalid index.
QModelIndex TJobListModel::parent(const QModelIndex& index) const {
    TJobNode* n = Node(index);
    if (!n || !n->Parent()) return {};
    return IndexOf(n->Parent());
}

QVariant TJobListModel::data(const QModelIndex& index, int role) const {
    const TJobNode* n = Node(index);
    if (!n) return {};
    const TTree& d = n->Data;
    switch (role) {
        case Qt::DisplayRole: {
            const std::string* text = nullptr;
            switch (index.column()) {
                case colFileName:
                    text = &d.Caption;
                    break;
                case colDuration:
                    text = &d.DurationText;
                    break;
                case colSize:
                    text = &d.SizeText;
                    break;
                case colProfile:
                    text = &d.ProfileName;
                    break;
                case colEstimatedSize:
                    text = &d.EstimatedSize;
                    break;
                case colStates:
                    text = &d.State;
                    break;
            }
            if (!text) return {};
            // Only the states and the edit lines' names are words of the window.
            auto [isJob, image] = Tree1ImageIndex(*n);
            // 1, 3 and 4 are the effect, clip and crop images. A clip line's name is thus
            // translated, while a job's name is shown as stored.
            bool editLine = !isJob && (image == 1 || image == 3 || image == 4);
            bool word = index.column() == colStates || (index.column() == colFileName && editLine);
            return word ? shown(*text) : QString::fromStdString(*text);
        }
        case Qt::CheckStateRole:
            // An empty variant, unlike Unchecked, makes the view draw no box, so nodes from level
            // 2 down show none.
            if (index.column() == 0 && n->Level() < 2) return n->Checked ? Qt::Checked : Qt::Unchecked;
            return {};
        case Qt::DecorationRole:
            if (index.column() == 0) {
                auto [isJob, image] = Tree1ImageIndex(*n);
                return isJob ? jobIcon(image) : editIcon(image);
            }
            if (index.column() == colStates && !n->Parent() && !d.FailReason.empty()) return failureIcon_;
            return {};
        case Qt::TextAlignmentRole:
            return index.column() == 0 ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignCenter);
        case Qt::ToolTipRole: {
            // A failed job says why beside its state and under its path.
            const QString failure = n->Parent() ? QString() : FailureText(d);
            if (index.column() == colStates && !failure.isEmpty()) return PlainToolTip(failure);
            if (index.column() != 0 || d.FilePath.empty()) return {};
            QString tip = QString::fromStdString(d.FilePath);
            if (!failure.isEmpty()) tip += QLatin1Char('\n') + failure;
            return PlainToolTip(tip);
        }
    }
    return {};
}

bool TJobListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // flags() already withholds the box while read-only; this also refuses a call that does not
    // come through the view.
    if (readOnly_) return false;
    TJobNode* n = Node(index);
    if (!n || role != Qt::CheckStateRole || index.column() != 0 || n->Level() >= 2) return false;
    bool checked = value.toInt() == Qt::Checked;
    // Nothing to change counts as success, but neither the session nor the listeners of Checked
    // hear of it.
    if (n->Checked == checked) return true;
    session_.SetChecked(n, checked);
    // Comes after SetChecked, so a listener finds the new state in the node.
    emit Checked(n);
    return true;
}

Qt::ItemFlags TJobListModel::flags(const QModelIndex& index) const {
    const TJobNode* n = Node(index);
    // The root accepts drops and the rows do not, so a drop is for the list as a whole and not for
    // one job.
    if (!n) return Qt::ItemIsDropEnabled;
    // Description lines are shown only: they cannot take focus or a selection.
    if (n->Level() >= 2) return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == 0 && !readOnly_) f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant TJobListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) return {};
    if (role == Qt::DisplayRole) return tr(Captions[section]);
    if (role == Qt::TextAlignmentRole) return int(section == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    return {};
}

// Inserts, removals and resets arrive twice, with Before set and then cleared. Qt needs the begin
// call while the old rows still stand and the end call once the list has changed; without the pair
// the views' indexes no longer fit the list.
void TJobListModel::sessionChanged(const TJobChange& change) {
    const QModelIndex parentIndex = IndexOf(change.Parent);
    switch (change.Kind) {
        case TJobChange::Inserted:
            if (change.Before)
                beginInsertRows(parentIndex, change.First, change.Last);
            else
                endInsertRows();
            break;
        case TJobChange::Removed:
            if (change.Before)
                beginRemoveRows(parentIndex, change.First, change.Last);
            else
                endRemoveRows();
            break;
        case TJobChange::Reset:
            if (change.Before)
                beginResetModel();
            else
                endResetModel();
            break;
        case TJobChange::Changed:
            if (change.Node) {
                emit dataChanged(IndexOf(change.Node, 0), IndexOf(change.Node, ColumnCount - 1));
            } else if (!session_.Jobs().Empty()) {
                // Without a node the rows of all jobs count as changed: with three jobs the range
                // runs from row 0, column 0 to row 2, column 5. An empty list has no last row,
                // hence the test above.
                emit dataChanged(index(0, 0), index(session_.Jobs().Count() - 1, ColumnCount - 1));
            }
            break;
    }
}
