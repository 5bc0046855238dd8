// Widens the file list's columns to the texts of new and changed rows, so a
// value is never cut off. Only those rows are measured, a slice at a time
// between the event loop's other work, and each column remembers the widths
// of texts it has measured: ten thousand added files cost a measure per new
// name, never one of every row per change.
#pragma once

#include <QHash>
#include <QObject>
#include <QPersistentModelIndex>
#include <QTimer>

#include <deque>
#include <vector>

class QTreeView;

class TColumnFit : public QObject {
public:
    // Follows the view's model (set before) and its expanded rows.
    explicit TColumnFit(QTreeView* view);

    // How long one slice of measuring runs before the event loop goes on.
    static constexpr int SliceMs = 8;
    // Measures every row waiting now, at once (tests, and a list just restored).
    void FitNow();

private:
    struct TRows {
        QPersistentModelIndex parent; // invalid: the top level
        bool topLevel = true;
        int first = 0;
        int last = -1;
    };
    void queue(const QModelIndex& parent, int first, int last);
    // Measures waiting rows until `until` (ms of the timer below; -1: all).
    void step(qint64 untilMs);
    int widthOf(const QModelIndex& index, int column);

    QTreeView* view_;
    QTimer timer_;
    std::deque<TRows> pending_;
    std::vector<QHash<QString, int>> measured_; // per column: a text (and its level) -> width
};
