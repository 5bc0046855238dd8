// The file list's model: shows the job session's list (one TTree record per
// node) in six columns with check boxes and icons. Levels: jobs, their edit
// nodes and merged files, and description lines (never selectable). The
// session owns the jobs; the model only turns its change events into the
// view's and a tick in the view into the session's SetChecked.
#pragma once

#include "batch/job_session.h"
#include "profiles/job_record.h"

#include <QAbstractItemModel>
#include <QIcon>

#include <vector>

class TJobListModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column { colFileName, colDuration, colSize, colProfile, colEstimatedSize, colStates, ColumnCount };

    explicit TJobListModel(TJobSession& session, QObject* parent = nullptr);
    ~TJobListModel() override;

    // While a conversion runs the list only shows: ticks cannot change.
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool ReadOnly() const { return readOnly_; }

    // The node behind an index (null for the invisible root).
    static TJobNode* Node(const QModelIndex& index);
    QModelIndex IndexOf(const TJobNode* node, int column = 0) const;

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
    void sessionChanged(const TJobChange& change);

    // The image lists: jobs (0 job, 1 merge job) and edit nodes (0 merged
    // file, 1 effect, 3 clip, 4 crop, 5 description line).
    QIcon jobIcon(int index) const;
    QIcon editIcon(int index) const;

    TJobSession& session_;
    int subscription_ = 0;
    bool readOnly_ = false;
    std::vector<QIcon> jobIcons_;
    std::vector<QIcon> editIcons_;
    QIcon failureIcon_;
};

// "Conversion failed: <reason>" for a job whose last conversion failed, else empty.
QString FailureText(const TTree& job);

// Image index of a node in column 0: (true, i) from the job images, (false, i) from the edit images.
std::pair<bool, int> Tree1ImageIndex(const TJobNode& node);
