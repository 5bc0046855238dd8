/*
 * Collects ranges of rows from the model's signals and measures them in short turns, widening
 * header sections where a text needs more room. A signal only adds to pending_ and starts the zero
 * timer; step takes ranges from the front, asks widthOf about their cells and starts the timer
 * again while something is left. FitNow runs the same step without a time limit.
 */
#include "app/column_fit.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QTreeView>

#include <algorithm>

namespace {
// Remembered widths are dropped beyond this many texts per column.
constexpr int MaxRemembered = 50000;
} // namespace

TColumnFit::TColumnFit(QTreeView* view) : QObject(view), view_(view) {
    timer_.setSingleShot(true);
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, [this] { step(SliceMs); });
    QAbstractItemModel* model = view->model();
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent, int first, int last) { queue(parent, first, last); });
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                queue(topLeft.parent(), topLeft.row(), bottomRight.row());
            });
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        // Ranges queued before a reset refer to rows that are gone; the top level is queued
        // afresh, and children follow when their parents expand.
        pending_.clear();
        queue({}, 0, view_->model()->rowCount() - 1);
    });
    connect(view, &QTreeView::expanded, this,
            [this](const QModelIndex& index) { queue(index, 0, view_->model()->rowCount(index) - 1); });
}

void TColumnFit::queue(const QModelIndex& parent, int first, int last) {
    if (last < first) return;
    // topLevel records that the parent was invalid from the start, so step can tell the top level
    // from a parent removed in the meantime.
    pending_.push_back({QPersistentModelIndex(parent), !parent.isValid(), first, last});
    timer_.start();
}

void TColumnFit::FitNow() {
    timer_.stop();
    step(-1);
}

int TColumnFit::widthOf(const QModelIndex& index, int column) {
    // As the view measures a column: the delegate's width, and in the
    // column that holds the tree the indentation of the row's level.
    int level = 0;
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent()) ++level;
    const bool tree = view_->header()->visualIndex(column) == view_->treePosition();
    const bool decorated = column > 0 && index.data(Qt::DecorationRole).isValid();
    QString key = index.data(Qt::DisplayRole).toString();
    // One text can need different widths, so the key carries the level or the icon: "abc" at level
    // 2 becomes "abc2", and with an icon in another column "abc+".
    key += QChar(tree ? u'0' + level : decorated ? u'+' : u'-');
    if (measured_.size() <= static_cast<size_t>(column)) measured_.resize(column + 1);
    QHash<QString, int>& known = measured_[column];
    if (const auto it = known.constFind(key); it != known.constEnd()) return *it;
    int width = view_->sizeHintForIndex(index).width();
    if (tree) width += (level + (view_->rootIsDecorated() ? 1 : 0)) * view_->indentation();
    if (known.size() >= MaxRemembered) known.clear();
    known.insert(key, width);
    return width;
}

void TColumnFit::step(qint64 untilMs) {
    QElapsedTimer clock;
    clock.start();
    QAbstractItemModel* model = view_->model();
    QHeaderView* header = view_->header();
    const int columns = header->count();
    std::vector<int> needed(columns, 0);
    while (!pending_.empty() && (untilMs < 0 || clock.elapsed() < untilMs)) {
        TRows& rows = pending_.front();
        // Rows whose parent has gone, or that are no longer there, are skipped.
        const QModelIndex parent = rows.parent;
        const int count = (rows.topLevel || parent.isValid()) ? model->rowCount(parent) : 0;
        // Rows may have been removed since: a range 0 to 9 with 4 rows left ends at 3, and a
        // vanished parent gives -1, so the range is dropped below.
        rows.last = std::min(rows.last, count - 1);
        for (; rows.first <= rows.last && (untilMs < 0 || clock.elapsed() < untilMs); ++rows.first)
            for (int c = 0; c < columns; ++c)
                if (const QModelIndex index = model->index(rows.first, c, parent); index.isValid())
                    needed[c] = std::max(needed[c], widthOf(index, c));
        if (rows.first > rows.last) pending_.pop_front();
    }
    // Sections only grow, and a column with nothing measured is left alone: a 70 pixel section
    // needing 80 under a caption of 90 becomes 90.
    for (int c = 0; c < columns; ++c) {
        const int width = std::max(needed[c], header->sectionSizeHint(c));
        if (needed[c] > 0 && width > header->sectionSize(c)) header->resizeSection(c, width);
    }
    if (!pending_.empty()) timer_.start();
}
