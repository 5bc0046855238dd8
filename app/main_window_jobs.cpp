// The main window's file list and output settings panel: adding files and
// folders, selection, check boxes, removing, the context menu, the enabling
// of the commands that depend on the list, and the job the settings panel
// shows. The rules themselves live in job_record (no widgets); these handlers
// move values between the controls and that logic.
#include "app/main_window.h"

#include "app/settings_panel.h"
#include "profiles/job_probe.h"
#include "profiles/subtitle_tracks.h"

#include "batch/folder_walk.h"
#include "engine/ff_log.h"
#include "settings/folder_settings.h"
#include "settings/subtitle_setting.h"
#include "widgets/plain_text.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <tuple>

namespace {

// Runs a callback for the events of the file list that Qt does not turn into
// signals: paints (the enabling after each repaint) and dropped files.
class ListEvents : public QObject {
public:
    // The parent owns the filter and is also the context of the deferred drop call, so a drop
    // still waiting in the event queue is discarded when the window goes first.
    ListEvents(QObject* parent, std::function<void()> painted, std::function<void(const QList<QUrl>&)> dropped)
        : QObject(parent), painted_(std::move(painted)), dropped_(std::move(dropped)) {}

protected:
    // Returning true ends the event here, which happens just for drags and drops that carry a
    // local file. A paint is reported and then passed on, because the watched widget still has to
    // draw itself.
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Paint:
                // The filter runs before the widget handles its paint event, so the callback must
                // not change widgets directly. The one passed in by createJobControls just starts
                // a timer.
                painted_();
                break;
            case QEvent::DragEnter:
            case QEvent::DragMove: {
                // Drag enter and drag move events both derive from QDropEvent, so one cast serves
                // the two cases.
                auto* e = static_cast<QDropEvent*>(event);
                if (hasLocalFiles(e->mimeData())) {
                    e->acceptProposedAction();
                    return true;
                }
                break;
            }
            case QEvent::Drop: {
                auto* e = static_cast<QDropEvent*>(event);
                if (hasLocalFiles(e->mimeData())) {
                    e->acceptProposedAction();
                    // The list is copied out because the mime data belongs to the drag and cannot
                    // be relied on once this handler has returned, which is when dropped_ gets to
                    // run.
                    QList<QUrl> urls = e->mimeData()->urls();
                    // Adding probes files and lets messages run: do it after the drop returns.
                    QTimer::singleShot(0, parent(), [this, urls] { dropped_(urls); });
                    return true;
                }
                break;
            }
            default:
                break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // One local file is enough to accept the whole drop. Web addresses mixed in with it are passed
    // over later, where the dropped list is split into files and folders.
    static bool hasLocalFiles(const QMimeData* data) {
        if (!data || !data->hasUrls()) return false;
        for (const QUrl& u : data->urls())
            if (u.isLocalFile()) return true;
        return false;
    }
    std::function<void()> painted_;
    std::function<void(const QList<QUrl>&)> dropped_;
};

// Order of nodes as the list shows them.
auto listOrder(const TJobNode* n) {
    // The key is (job row, child row, grandchild row), and -1 stands for a level the node does not
    // reach, so a parent sorts before its children. The job in row 2 gives (2, -1, -1), its second
    // child (2, 1, -1) and the first line under that child (2, 1, 0). The key covers levels 0 to
    // 2.
    const TJobNode* root = n->Root();
    int level = n->Level();
    int childRow = level >= 1 ? (level == 1 ? n->Row() : n->Parent()->Row()) : -1;
    int grandRow = level >= 2 ? n->Row() : -1;
    return std::tuple(root->Row(), childRow, grandRow);
}

} // namespace

void TForm1::createJobControls() {
    Tree1->setRootIsDecorated(true);
    // Lets the view measure one row and use that height for the rest, which keeps long lists
    // quick. It holds as long as no row is given a height of its own.
    Tree1->setUniformRowHeights(true);
    Tree1->setSelectionBehavior(QAbstractItemView::SelectRows);
    Tree1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A double click toggles the check box further down, so it must not open or close the node as
    // well.
    Tree1->setExpandsOnDoubleClick(false);
    Tree1->header()->setSectionsMovable(true);
    // One width per model column, in column order. If ColumnCount grows without a new entry here,
    // the missing width is 0 and the new column cannot be seen.
    const int widths[TJobListModel::ColumnCount] = {170, 60, 60, 90, 86, 50};
    for (int i = 0; i < TJobListModel::ColumnCount; ++i) Tree1->header()->resizeSection(i, widths[i]);
    Tree1->setContextMenuPolicy(Qt::CustomContextMenu);
    Tree1->viewport()->setAcceptDrops(true);
    MAIN_LOGO->setAcceptDrops(true);

    // With interval 0 the timer fires once control is back in the event loop, and starting it
    // again while it is pending restarts it. Several paints in a row therefore lead to a single
    // Tree1AfterPaint, outside of any paint event.
    afterPaint_ = new QTimer(this);
    afterPaint_->setSingleShot(true);
    afterPaint_->setInterval(0);
    connect(afterPaint_, &QTimer::timeout, this, &TForm1::Tree1AfterPaint);
    auto* events = new ListEvents(
        this, [this] { afterPaint_->start(); },
        [this](const QList<QUrl>& urls) {
            QStringList files;
            QStringList folders;
            for (const QUrl& u : urls) {
                if (!u.isLocalFile()) continue;
                QString path = u.toLocalFile();
                (QFileInfo(path).isDir() ? folders : files).append(path);
            }
            // The plain files go in as one batch and the folders follow one by one. By then the
            // probe pool may already be busy with the files, and startAdding lets the later calls
            // join that running addition.
            if (!files.isEmpty()) AddFiles(files);
            for (const QString& f : folders) AddFolder(f);
        });
    // An item view gets its paint, drag and drop events on the viewport, not on the view itself.
    // The picture lies over the list while that is empty, so it needs the same filter for the
    // first drop to work.
    Tree1->viewport()->installEventFilter(events);
    MAIN_LOGO->installEventFilter(events);

    // The signal reports which rows changed, while Tree1Change wants the node to show, so it gets
    // the current index. Qt sets the current index before it emits this signal from
    // setCurrentIndex, so selectOnly leads here with the new node.
    connect(Tree1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { Tree1Change(Tree1->currentIndex()); });
    // Qt passes the new index first, the handler takes the old one first, hence the swapped
    // arguments.
    connect(Tree1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& now, const QModelIndex& before) { Tree1FocusChanging(before, now); });
    connect(Tree1, &QTreeView::clicked, this, [this] { Tree1Click(); });
    connect(Tree1, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        // The check box sits in column 0, but a double click in another column of the row counts
        // too. Nodes without the checkable flag are left alone.
        QModelIndex first = index.siblingAtColumn(0);
        if (!(Tree1Model->flags(first) & Qt::ItemIsUserCheckable)) return;
        bool checked = Tree1Model->data(first, Qt::CheckStateRole).toInt() == Qt::Checked;
        Tree1Model->setData(first, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    });
    connect(Tree1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { Tree1GetPopupMenu(pos)->exec(Tree1->viewport()->mapToGlobal(pos)); });

    TreePopupMenu = new QMenu(this);
    TreePopupMenu->setObjectName(QStringLiteral("TreePopupMenu"));
    // The captions are marked for translation where they are passed in, and tr() looks them up
    // here at run time. A caption passed without the marker would not be collected for the
    // translators.
    auto add = [&](const char* caption) { return TreePopupMenu->addAction(tr(caption)); };
    popupChangeProfile_ = add(QT_TR_NOOP("Change Profile"));
    popupAddEffect_ = add(QT_TR_NOOP("Add Effect"));
    popupAddClip_ = add(QT_TR_NOOP("Add Clip"));
    popupAddCrop_ = add(QT_TR_NOOP("Add Crop"));
    TreePopupMenu->addSeparator();
    popupRemove_ = add(QT_TR_NOOP("Remove"));
    popupClear_ = add(QT_TR_NOOP("Clear"));
    popupCheckAll_ = add(QT_TR_NOOP("Check All"));
    popupUncheckAll_ = add(QT_TR_NOOP("Uncheck All"));
    TreePopupMenu->addSeparator();
    popupInformation_ = add(QT_TR_NOOP("Information"));
    auto clickIfEnabled = [](QPushButton* b) {
        if (b && b->isEnabled()) b->click();
    };
    // The profile picker, the editors and the information dialog hang on
    // these buttons and the menu item; they act once those commands exist.
    connect(popupChangeProfile_, &QAction::triggered, this, &TForm1::ChangeProfile1Click);
    // The lambda copies clickIfEnabled, a local of this method, so that it outlives the call. The
    // button pointer is read through this at the moment of the click, not now.
    connect(popupAddEffect_, &QAction::triggered, this, [=, this] { clickIfEnabled(button_effect); });
    connect(popupAddClip_, &QAction::triggered, this, [=, this] { clickIfEnabled(button_clip); });
    connect(popupAddCrop_, &QAction::triggered, this, [=, this] { clickIfEnabled(Button_Crop); });
    connect(popupRemove_, &QAction::triggered, this, &TForm1::QorButton_removeClick);
    connect(popupClear_, &QAction::triggered, this, &TForm1::Clear2Click);
    connect(popupCheckAll_, &QAction::triggered, this, &TForm1::CheckAll2Click);
    connect(popupUncheckAll_, &QAction::triggered, this, &TForm1::UncheckAll2Click);
    connect(popupInformation_, &QAction::triggered, this, [this] {
        if (Information1->isEnabled()) Information1->trigger();
    });

    // Add Files (both buttons and the menu item, which forwards to QorButton_ADD1), Add Folder and the Edit menu.
    connect(QorButton_add, &TQorButton::clicked, this, &TForm1::QorButton_addClick);
    connect(QorButton_ADD1, &TQorButton::clicked, this, &TForm1::QorButton_addClick);
    connect(QorButton_remove, &TQorButton::clicked, this, &TForm1::QorButton_removeClick);
    connect(AddFolder1, &QAction::triggered, this, &TForm1::N34531Click);
    connect(button_merge, &QPushButton::clicked, this, &TForm1::button_mergeClick);
    connect(Merge1, &QAction::triggered, this, &TForm1::Merge1Click);
    connect(Remove2, &QAction::triggered, this, &TForm1::QorButton_removeClick);
    connect(Clear1, &QAction::triggered, this, &TForm1::Clear1Click);
    connect(SelectAll1, &QAction::triggered, this, &TForm1::SelectAll1Click);
    connect(CheckAll1, &QAction::triggered, this, &TForm1::CheckAll1Click);
    connect(UncheckAll1, &QAction::triggered, this, &TForm1::UncheckAll1Click);

    QStringList filters;
    for (const std::string& f : OpenDialogFilters()) filters.append(QString::fromStdString(f));
    OpenDialog1->setNameFilters(filters);
    // The last filter is the preselected one, so the order of OpenDialogFilters matters, and it
    // has to return at least one entry for last() to be valid.
    OpenDialog1->selectNameFilter(filters.last());

    AddProgress = PlainLabel(new QLabel(Tree1->parentWidget()));
    AddProgress->setObjectName(QStringLiteral("AddProgress"));
    QFont small = AddProgress->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    AddProgress->setFont(small);
    AddProgress->hide();

    // The picture over the empty list goes as soon as the list holds a job,
    // however it came (added, merged, restored from the saved queue), and
    // comes back when the list is empty again.
    session_.Subscribe([this](const TJobChange& change) {
        if (!change.Before) MAIN_LOGO->setVisible(session_.Jobs().Empty());
    });
}

// ---- Adding ----

void TForm1::QorButton_addClick() {
    DialogFilePicker dialogPicker;
    // A picker supplied by the services takes precedence, and the local dialog picker is the
    // fallback. It lives on the stack, so the reference must not be kept beyond this call.
    FilePicker& picker = services_.filePicker ? *services_.filePicker : dialogPicker;
    std::optional<QStringList> files = picker.pickFiles(*OpenDialog1);
    if (!files || files->isEmpty()) return;
    AddFiles(*files);
}

void TForm1::N34531Click() {
    QtFolderPicker qtPicker;
    FolderPicker& picker = services_.folderPicker ? *services_.folderPicker : qtPicker;
    std::optional<QString> folder = picker.pickFolder(this, QStringLiteral("Please Select Folder..."), QString());
    if (!folder || folder->isEmpty()) return;
    AddFolder(*folder);
}

void TForm1::AddFiles(const QStringList& paths) {
    std::vector<std::string> files;
    files.reserve(paths.size());
    for (const QString& path : paths) files.push_back(path.toStdString());
    // With showLast false, addingDone does not show the last job a second time, unless some file
    // was skipped.
    startAdding(std::move(files), false);
}

void TForm1::AddFolder(const QString& folder) {
    std::vector<std::string> files;
    {
        const bool recursive = setup::readFolderChoices(services_.folders).Recursive;
        std::vector<TFoundFile> found = WalkMediaFolder(std::filesystem::path(folder.toStdString()), recursive);
        files.reserve(found.size());
        for (TFoundFile& file : found) {
            files.push_back(file.Path.string());
            // The subfolder is kept under the very path string that goes to the probe, because
            // probeResults finds it again by the path in the result. Changing the spelling of the
            // path on either side would lose the subfolder without an error.
            if (!file.SubFolder.empty()) adding_.subFolders[files.back()] = std::move(file.SubFolder);
        }
    } // the walk's records are gone before the probes start
    // Nothing to probe: returning here keeps startAdding from being entered at all, so there is no
    // busy cursor and no disabled button that would wait for an addingDone.
    if (files.empty()) {
        Tree1->setFocus();
        return;
    }
    startAdding(std::move(files), true);
}

// The files are probed on worker threads; each result is appended here on
// the main thread, in the order the files were chosen, and the window keeps
// answering meanwhile.
void TForm1::startAdding(std::vector<std::string> files, bool showLast) {
    // New jobs take the subtitle choice of Preferences where they can.
    int32_t subtitles = SubtitlesNone;
    ParseSubtitleChoice(setup::readSubtitleDefault(services_.folders).toStdString(), subtitles);
    // This comes before the check for an empty list, so the session's default is brought up to
    // date even by a call that adds nothing.
    session_.SetDefaultSubtitles(subtitles);
    if (files.empty() || !ProbePool) return;
    // An idle pool means a new addition: the counters start from zero, but the subfolders survive
    // the reset because AddFolder filled them in just before this call. With a busy pool the files
    // join the running addition, which a drop can cause while the add buttons are disabled.
    if (!ProbePool->Busy()) {
        std::map<std::string, std::string> subFolders = std::move(adding_.subFolders);
        adding_ = AddingState{};
        adding_.subFolders = std::move(subFolders);
        // Override cursors stack, so this must run once per addition to match the single restore
        // in addingDone. Being inside the branch for an idle pool ensures that.
        QApplication::setOverrideCursor(Qt::BusyCursor);
        QorButton_add->setEnabled(false);
        QorButton_ADD1->setEnabled(false);
        AddFolder1->setEnabled(false);
    }
    // Totals accumulate over joined calls: 3 files under way and 2 more dropped give 5, and the
    // progress text counts towards that. showLast stays true once a folder has been part of the
    // addition.
    adding_.total += static_cast<int>(files.size());
    adding_.showLast = adding_.showLast || showLast;
    // While the flag is set, Tree1Change returns at once and PanelTarget gives null, so the jobs
    // that arrive do not each reload the preview and the panel.
    ListBusy = true;
    if (adding_.total > 1) {
        AddProgress->setText(tr("Adding %1 of %2").arg(adding_.done).arg(adding_.total));
        AddProgress->show();
    }
    ProbePool->Probe(std::move(files));
}

void TForm1::probeResults(const std::vector<TProbeResult>& results) {
    if (results.empty()) return;
    // Failed files count as done too. Otherwise done would never reach total after a failure, and
    // the last batch would not be recognised below.
    adding_.done += static_cast<int>(results.size());
    if (adding_.total > 1) {
        const std::string name = std::filesystem::path(results.back().Path).filename().string();
        // The file name is put in last on purpose: arg() replaces the lowest placeholder left in
        // the text, so a name containing "%1" would otherwise be hit by a later call.
        AddProgress->setText(
            tr("Adding %1 of %2: %3").arg(adding_.done).arg(adding_.total).arg(QString::fromStdString(name)));
        AddProgress->show();
    }
    std::vector<TProbedFile> files;
    files.reserve(results.size());
    for (const TProbeResult& result : results) {
        if (!result.Ok) {
            skipped(result.Path, result.Error);
            continue;
        }
        files.push_back(result.File);
        if (const auto found = adding_.subFolders.find(result.Path); found != adding_.subFolders.end())
            files.back().SubFolder = found->second;
    }
    // A batch without a readable file adds no job. If it was the final batch, addingDone shows the
    // last job instead, since the skipped count is then above 0.
    if (files.empty()) return;
    // The last job of the whole addition is shown normally; the others without the panel's work.
    ListBusy = adding_.done != adding_.total;
    // The flag is clear here for the final batch alone: with 10 files in batches of 4, 4 and 2,
    // done is 4, 8 and 10, and just the third lets the selection inside load the preview. A null
    // result keeps the earlier last job.
    if (TJobNode* last = appendProbedJobs(files)) adding_.last = last;
    // Tree1Change clears the flag on its way out, so it is set again here and stays set until
    // addingDone.
    ListBusy = true;
}

// Shared by files the probe could not read and files the session refused. The count and the names
// feed the message in addingDone, while the reason goes to the log.
void TForm1::skipped(const std::string& path, const std::string& reason) {
    adding_.skipped++;
    const QString name = QString::fromStdString(std::filesystem::path(path).filename().string());
    adding_.skippedNames << name;
    // The two-argument form of arg() replaces both placeholders in one pass, so a file name that
    // itself contains "%2" is not filled with the reason.
    LogLine(QStringLiteral("Skipped %1: %2").arg(name, QString::fromStdString(reason)));
}

TJobNode* TForm1::appendProbedJobs(const std::vector<TProbedFile>& files) {
    std::vector<TJobSession::TRefusedFile> refused;
    const std::vector<TJobNode*> nodes = session_.AddProbedFiles(files, &refused);
    // Index is a position in the vector handed to AddProbedFiles, so that vector must stay
    // unchanged until the refusals have been reported.
    for (const TJobSession::TRefusedFile& file : refused) skipped(files[file.Index].Path, file.Reason);
    if (nodes.empty()) return nullptr;
    // A job whose media did not take the default profile keeps none. As if
    // the jobs came one by one: the panel shows the last one before the last
    // job that took the profile (filled once, not once per job), then the
    // last job is selected and shown.
    auto took = [this](const TJobNode* n) { return session_.Profiles().IsValidIndex(n->Data.ProfileIndex); };
    TJobNode* node = nodes.back();
    // The search runs backwards and starts one before the last job; nodes is not empty here, so
    // rbegin() + 1 is valid. If jobs 1, 2 and 4 of five took the profile, the panel is filled with
    // job 4 before job 5 is selected.
    const auto earlier = std::find_if(nodes.rbegin() + 1, nodes.rend(), took);
    if (earlier != nodes.rend()) showAppliedProfile(*earlier);
    Label7->setText(QString::fromStdString(node->Data.DurationLabel));
    // This runs Tree1Change synchronously. With ListBusy clear it loads the preview and also
    // leaves the flag clear, which is why the next line sets it before the panel is filled again.
    selectOnly(node);
    ListBusy = true;
    showAppliedProfile(took(node) ? node : nullptr);
    return node;
}

// A null job leaves the panel's content as it is, but the list is still repainted and the two
// settings commands are enabled.
void TForm1::showAppliedProfile(TJobNode* job) {
    // The panel ends up showing the last job the profile went to.
    if (job) SettingsPanel->ShowJob(job);
    Tree1->viewport()->update();
    Button_set->setEnabled(true);
    ProfileSettings1->setEnabled(true);
}

void TForm1::addingDone() {
    // Has to come first: the call to Tree1Change below would return without doing anything while
    // the flag is set.
    ListBusy = false;
    QorButton_add->setEnabled(true);
    QorButton_ADD1->setEnabled(true);
    AddFolder1->setEnabled(true);
    QApplication::restoreOverrideCursor();
    Tree1->setFocus();
    // The last job added is shown (its still in the preview), also when the
    // files after it could not be read.
    if (adding_.last && session_.Jobs().Count() > 0 && (adding_.showLast || adding_.skipped > 0))
        Tree1Change(Tree1Model->IndexOf(adding_.last));
    const int skipped = adding_.skipped;
    if (skipped > 0) {
        AddProgress->setText(skipped == 1 ? tr("1 file could not be read and was skipped.")
                                          : tr("%1 files could not be read and were skipped.").arg(skipped));
        // Which ones, and the Log window says why.
        AddProgress->setToolTip(PlainToolTip(adding_.skippedNames.join(QLatin1Char('\n'))));
        AddProgress->show();
        QTimer::singleShot(6000, AddProgress, &QWidget::hide);
    } else {
        AddProgress->setToolTip(QString());
        AddProgress->hide();
    }
    // Done last because everything above reads from the record. The reset also drops the pointer
    // to the last job, so it is not kept beyond the addition.
    adding_ = AddingState{};
}

bool TForm1::Adding() const { return ProbePool && ProbePool->Busy(); }

void TForm1::selectOnly(TJobNode* node) {
    // Current index and selection move in one call, and the signals run Tree1Change and
    // Tree1FocusChanging before it returns. A caller that does not want the preview and panel to
    // follow sets ListBusy first.
    Tree1->selectionModel()->setCurrentIndex(Tree1Model->IndexOf(node),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

std::vector<TJobNode*> TForm1::SelectedNodes() const {
    std::vector<TJobNode*> nodes;
    for (const QModelIndex& i : Tree1->selectionModel()->selectedRows(0))
        if (TJobNode* n = TJobListModel::Node(i)) nodes.push_back(n);
    // The selection model returns rows in no promised order, partly that of selecting. Sorting
    // makes the result follow the list from top to bottom.
    std::sort(nodes.begin(), nodes.end(),
              [](const TJobNode* a, const TJobNode* b) { return listOrder(a) < listOrder(b); });
    return nodes;
}

TJobNode* TForm1::FirstSelectedJob() const {
    TJobNode* first = nullptr;
    // A range is a run of neighbouring rows under one parent, so its top row is its earliest node
    // and the rest need no look. Ranges over jobs 4 to 9 and 1 to 2 take two comparisons and give
    // job 1. The cost follows the number of ranges, which stays small even after Select All.
    for (const QItemSelectionRange& r : Tree1->selectionModel()->selection()) {
        TJobNode* n = TJobListModel::Node(r.topLeft());
        if (n && (!first || listOrder(n) < listOrder(first))) first = n;
    }
    // A selected child stands for its job: with just a "Clip" node selected, the result is the job
    // above it. Null means that nothing is selected, and callers have to check for it.
    return first ? first->Root() : nullptr;
}

int TForm1::ApplyProfileToSelection(int index) {
    // The flag is still set on return, also when the result is 0, so selection changes have no
    // effect until it is cleared again.
    ListBusy = true;
    if (!Tree1->selectionModel()->hasSelection()) return 0;
    const TJobSession::TApplied applied = session_.ApplyProfile(SelectedNodes(), index);
    // Filling the panel once instead of once per job keeps large selections quick.
    showAppliedProfile(applied.Last);
    return applied.Taken;
}

// ---- Selection ----

void TForm1::Tree1Change(const QModelIndex& index) {
    if (ListBusy) return;
    QItemSelectionModel* sel = Tree1->selectionModel();
    TJobNode* node = TJobListModel::Node(index);
    const bool anySelected = sel->hasSelection();
    if (!node && !anySelected) {
        SettingsPanel->EmptyPanel();
        Button_set->setEnabled(false);
        ProfileSettings1->setEnabled(false);
        return;
    }
    if (!node) return;
    // At most one selected node: count rows without building the whole list.
    int selectedRows = 0;
    // Counting by range stops as soon as the sum passes 1, so a selection of thousands costs one
    // step. With several rows selected, the preview and the panel keep what they showed.
    for (const QItemSelectionRange& r : sel->selection()) {
        selectedRows += r.bottom() - r.top() + 1;
        if (selectedRows > 1) return;
    }
    // Set from here to the end so that PanelTarget gives null while the panel is being filled, and
    // a selection change in between is ignored. The early returns are all above this line, so none
    // of them leaves the flag set.
    ListBusy = true;
    TJobNode* root = node->Root();
    // A merged file previews itself; the merge job (and its "Effect" node)
    // its first file; anything else its job's file.
    const TJobNode* shown = root;
    if (root->Data.IsMerge) {
        if (node->Level() == 1 && !node->Data.FilePath.empty())
            shown = node;
        else if (root->ChildCount() > 0)
            shown = root->Child(0);
    }
    const QString previewFile = QString::fromStdString(shown->Data.FilePath);
    // Moving between nodes that share a file, such as a job and its "Clip" node, does not get in
    // here, so playback goes on and the still is not loaded again.
    if (previewFile != PreviewFile) {
        // The duration comes from the probe kept with the job: selecting never opens the file.
        Label7->setText(QString::fromStdString(shown->Data.DurationLabel));
        PreviewFile = previewFile;
        // Only the play button is offered for the new file.
        FFPlayer->Stop(false);
        QorButton_play->setEnabled(true);
        QorButton_pause->setEnabled(false);
        QorButton_stop->setEnabled(false);
        QorButton_shot->setEnabled(false);
        ShowPreviewStill(shown->Data);
    }
    Panel1->show();
    // A job can be without a profile when its media did not take the default one. The panel then
    // stays empty and its commands are off, though the preview above still works.
    if (!session_.Profiles().IsValidIndex(root->Data.ProfileIndex)) {
        SettingsPanel->EmptyPanel();
        Button_set->setEnabled(false);
        ProfileSettings1->setEnabled(false);
    } else {
        Button_set->setEnabled(true);
        ProfileSettings1->setEnabled(true);
        SettingsPanel->ShowJob(root);
    }
    ListBusy = false;
}

bool TForm1::Tree1FocusChanging(const QModelIndex& oldNode, const QModelIndex& newNode) {
    TJobNode* n = TJobListModel::Node(newNode);
    if (n && n->Level() >= 2) {
        // Description lines take no focus: the previous node becomes current again.
        QModelIndex back = oldNode.isValid() ? oldNode.siblingAtColumn(0) : lastFocus_;
        // The current index is still being changed when this runs, so the step back waits for the
        // event loop. The persistent index follows its row meanwhile and turns invalid if the row
        // is removed, in which case the current index is cleared.
        QTimer::singleShot(0, this, [this, back = QPersistentModelIndex(back)] {
            if (back.isValid())
                Tree1->selectionModel()->setCurrentIndex(
                    back, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            else
                Tree1->selectionModel()->clearCurrentIndex();
        });
        return false;
    }
    // Remembered for the case where a description line is entered with no valid previous index.
    // Description lines never get here, so it cannot point to one.
    lastFocus_ = newNode.siblingAtColumn(0);
    return true;
}

void TForm1::Tree1Click() {
    // Qt emits clicked for a valid index alone, so this branch is reached when the click itself
    // took the last row out of the selection. The finer rules, such as those for merge jobs,
    // follow in Tree1AfterPaint.
    if (!Tree1->selectionModel()->hasSelection()) {
        QorButton_remove->setEnabled(false);
        Remove2->setEnabled(false);
        Button_profile->setEnabled(false);
        button_clip->setEnabled(false);
    } else {
        QorButton_remove->setEnabled(true);
        Button_profile->setEnabled(true);
        button_merge->setEnabled(true);
    }
}

// ---- Remove, clear, select, check ----

void TForm1::QorButton_removeClick() {
    // A refused removal (a merge group would lose one of its two files) leaves everything as it was.
    const std::optional<std::vector<TJobNode*>> removal = TJobSession::Removal(SelectedNodes());
    if (!removal) return;
    const std::vector<TJobNode*>& doomed = *removal;
    if (!doomed.empty()) {
        bool previewGone = false;
        // The paths are compared before the removal because the nodes are not to be used after it.
        // The job's path decides, so removing a child of the previewed job counts as well.
        for (TJobNode* n : doomed)
            previewGone = previewGone || QString::fromStdString(n->Root()->Data.FilePath) == PreviewFile;
        if (previewGone) {
            FFPlayer->Stop(false);
            PreviewFile.clear();
            presentStill();
        }
        Tree1->selectionModel()->clearSelection();
        session_.Remove(doomed);
    }
    const TJobList& jobs = session_.Jobs();
    // With jobs left, the last one in the list becomes the selection, even when nothing was
    // selected before.
    if (!jobs.Empty()) selectOnly(jobs.Job(jobs.Count() - 1));
    Label7->setText(QStringLiteral("00:00:00.000"));
    Label8->setText(QStringLiteral("00:00:00.000"));
    Tree1->viewport()->update();
    if (!Tree1->selectionModel()->hasSelection()) {
        QorButton_remove->setEnabled(false);
        Remove2->setEnabled(false);
        Button_profile->setEnabled(false);
        button_effect->setEnabled(false);
        button_clip->setEnabled(false);
        SettingsPanel->EmptyPanel();
        Button_set->setEnabled(false);
        ProfileSettings1->setEnabled(false);
    }
    // Tree1AfterPaint turns the merge commands on but has no branch that turns them off, so the
    // empty list is handled here.
    if (jobs.Empty()) {
        button_merge->setEnabled(false);
        Merge1->setEnabled(false);
    }
}

// Does not stop the player itself; both callers do that first.
void TForm1::resetPlayerControls() {
    bsSkinSlider2->setValue(0);
    PLAY_BAR->resize(1, PLAY_BAR->height());
    for (QWidget* w : std::initializer_list<QWidget*>{QorButton_play, QorButton_pause, QorButton_stop, QorButton_shot,
                                                      bsSkinSlider2, SOUND_VOL})
        w->setEnabled(false);
}

void TForm1::Clear1Click() {
    session_.Clear();
    FFPlayer->Stop(true);
    resetPlayerControls();
    // Tree1Change compares against this path, so without the reset the same file added again would
    // not count as new and would get no still.
    PreviewFile.clear();
    presentStill();
    SettingsPanel->EmptyPanel();
    Button_set->setEnabled(false);
    ProfileSettings1->setEnabled(false);
}

void TForm1::SelectAll1Click() { Tree1->selectAll(); }

void TForm1::CheckAll1Click() {
    session_.SetAllChecked(true);
    // Besides drawing the ticks, the repaint reaches Tree1AfterPaint through the event filter, and
    // that is where the conversion commands are enabled or disabled.
    Tree1->viewport()->update();
}

void TForm1::UncheckAll1Click() {
    session_.SetAllChecked(false);
    Tree1->viewport()->update();
}

// ---- Context menu and enabling ----

QMenu* TForm1::Tree1GetPopupMenu(const QPoint& position) {
    QModelIndex hit = Tree1->indexAt(position);
    TJobNode* node = TJobListModel::Node(hit);
    // A right click beside the selection or on empty space leaves just the entries that concern
    // the whole list.
    const bool onSelected = node && Tree1->selectionModel()->isSelected(hit);
    for (QAction* a :
         {popupChangeProfile_, popupAddEffect_, popupAddClip_, popupAddCrop_, popupRemove_, popupInformation_})
        a->setEnabled(onSelected);
    for (QAction* a : {popupClear_, popupCheckAll_, popupUncheckAll_}) a->setEnabled(true);
    // The order of the two conditions matters: node may be null, and onSelected is false in that
    // case, so Root() is not called.
    popupSample_->setEnabled(onSelected && sampleOffered(node->Root()));
    if (onSelected) {
        const TTree& job = node->Root()->Data;
        if (job.IsMerge) {
            popupAddClip_->setEnabled(false);
            popupAddCrop_->setEnabled(false);
            popupInformation_->setEnabled(false);
        }
        // Takes entries away from the set enabled above and adds none. A job without video loses
        // Add Effect and Add Crop, while Add Clip and Remove stay.
        if (!job.HasVideo) {
            popupAddEffect_->setEnabled(false);
            popupAddCrop_->setEnabled(false);
        }
    }
    return TreePopupMenu;
}

void TForm1::Tree1AfterPaint() {
    // Left alone while a conversion runs: its dialog owns these commands.
    if (converting_) return;
    const TJobList& jobs = session_.Jobs();
    const bool any = !jobs.Empty();
    for (QAction* a : {Clear1, SelectAll1, CheckAll1, UncheckAll1, popupCheckAll_, popupUncheckAll_})
        a->setEnabled(any);
    QList<QAction*> selectionItems = {Information1, Saveprofileas1, Remove2, AddProfile1, Effects1, Clip1, Crop1};
    if (!Tree1->selectionModel()->hasSelection()) {
        FFPlayer->Stop(false);
        // This method follows each repaint of the list, so the check keeps an empty preview from
        // being presented again every time.
        if (!PreviewFile.isEmpty()) {
            PreviewFile.clear();
            presentStill(); // nothing to show
        }
        resetPlayerControls();
        for (QWidget* w :
             std::initializer_list<QWidget*>{QorButton_remove, Button_profile, button_effect, button_clip, Button_Crop})
            w->setEnabled(false);
        for (QAction* a : selectionItems) a->setEnabled(false);
    } else {
        // Everything is enabled first and then narrowed by the first selected job, so the lines
        // below must stay after this loop.
        for (QWidget* w : std::initializer_list<QWidget*>{QorButton_remove, Button_profile, button_effect, button_merge,
                                                          button_clip, Button_Crop})
            w->setEnabled(true);
        for (QAction* a : {Information1, Saveprofileas1, AddProfile1, Effects1, Merge1, Clip1, Crop1})
            a->setEnabled(true);
        Remove2->setEnabled(true);
        if (TJobNode* root = FirstSelectedJob()) {
            const bool video = root->Data.HasVideo;
            button_effect->setEnabled(video);
            Effects1->setEnabled(video);
            Button_Crop->setEnabled(video);
            Crop1->setEnabled(video);
            // Comes after the video rule because it overrides it: a merge job with video has just
            // had its effect and crop commands enabled, and they are switched off again here.
            if (root->Data.IsMerge) {
                for (QPushButton* b : {button_clip, button_effect, Button_Crop}) b->setEnabled(false);
                for (QAction* a : {Clip1, Effects1, Crop1}) a->setEnabled(false);
            } else {
                button_clip->setEnabled(true);
                Clip1->setEnabled(true);
            }
        }
    }
    Sample1->setEnabled(sampleOffered(FirstSelectedJob()));
    // Starting a conversion depends on ticked jobs and not on the selection, so it stays possible
    // with nothing selected.
    const bool ticked = !jobs.CheckedJobs().empty();
    QorButton_RUN->setEnabled(ticked);
    StartConversion1->setEnabled(ticked);
}

// ---- Output settings panel ----

TJobNode* TForm1::PanelTarget() const { return ListBusy ? nullptr : FirstSelectedJob(); }
