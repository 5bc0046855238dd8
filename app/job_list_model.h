// The file list's model: owns the job list (one TTree record per node) and
// shows it in six columns with check boxes and icons. Levels: jobs, their
// edit nodes and merged files, and description lines (never selectable).
#pragma once

#include "job_record.h"

#include <QAbstractItemModel>
#include <QIcon>

#include <vector>

class TJobListModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column { colFileName, colDuration, colSize, colProfile, colEstimatedSize, colStates, ColumnCount };

    explicit TJobListModel(QObject* parent = nullptr);

    // While a conversion runs the list only shows: ticks cannot change.
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool ReadOnly() const { return readOnly_; }

    TJobList& Jobs() { return jobs_; }
    const TJobList& Jobs() const { return jobs_; }

    // The node behind an index (null for the invisible root).
    static TJobNode* Node(const QModelIndex& index);
    QModelIndex IndexOf(const TJobNode* node, int column = 0) const;

    TJobNode* AppendJob(TTree record);
    TJobNode* AddChild(TJobNode* parent, const std::string& caption, const std::string& filePath = {});
    // Removes the nodes with their children; nodes inside a removed subtree are ignored.
    void RemoveNodes(const std::vector<TJobNode*>& nodes);
    void Clear();
    // Ticks or unticks every job (not their children).
    void SetAllChecked(bool checked);
    // Repaints the node's row after its record changed.
    void NodeChanged(const TJobNode* node);
    // Repaints every row.
    void AllChanged();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    // A node's check box was ticked or unticked by the user.
    void Checked(TJobNode* node);

private:
    // The image lists: jobs (0 job, 1 merge job) and edit nodes (0 merged
    // file, 1 effect, 3 clip, 4 crop, 5 description line).
    QIcon jobIcon(int index) const;
    QIcon editIcon(int index) const;

    TJobList jobs_;
    bool readOnly_ = false;
    std::vector<QIcon> jobIcons_;
    std::vector<QIcon> editIcons_;
};

// Image index of a node in column 0: (true, i) from the job images, (false, i) from the edit images.
std::pair<bool, int> Tree1ImageIndex(const TJobNode& node);
