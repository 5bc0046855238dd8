// The main window's side of merging: the "Merge" button and Tools > Merge
// open the Merge dialog over the job list, and its OK rebuilds the list:
// the files of each group become the parts of a merge job, files taken out
// of a group come back as jobs of their own. The grouping rules live in
// TMergeGroups (no widgets); this file moves jobs between it and the list.
#include "main_window.h"

#include "ff_log.h"
#include "merge_dialog.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeView>

void TForm1::Merge1Click() {
    if (button_merge->isEnabled()) button_mergeClick();
}

void TForm1::button_mergeClick() {
    if (converting_ || Adding()) return;
    if (!Form_Merge) Form_Merge = new TForm_Merge(JobIdCounter, this);
    if (!openMerge()) return;
    if (Form_Merge->exec() == QDialog::Accepted) mergeOK();
}

bool TForm1::openMerge() {
    TMergeGroups& groups = Form_Merge->Model();
    ListBox1->clear();
    if (!groups.Load(Tree1Model->Jobs())) return false;
    // The merge jobs there are now; OK restores them from their saved records.
    for (int32_t id : groups.PreviousIds) ListBox1->addItem(QString::number(id));
    Form_Merge->Fill();
    return true;
}

void TForm1::mergeOK() {
    const TMergeGroups& groups = Form_Merge->Model();
    TJobList& jobs = Tree1Model->Jobs();
    ListBusy = true;

    // The groups' merge jobs first: their parts take the facts of the files'
    // jobs, which leave the list next.
    auto probe = [this](const std::string& path, TTree& facts) {
        TProbedFile file;
        std::string error;
        if (!ProbeFile(*ProbeDecoder, path, file, error)) return false;
        int32_t unused = 0;
        facts = NewJobRecord(file, unused);
        return true;
    };
    std::vector<TMergeGroups::TGroupJob> groupJobs = groups.GroupJobs(jobs, JobIdCounter, probe);
    const std::vector<TMergeEntry> returning = groups.EntriesToAdd(jobs);
    const std::vector<TJobNode*> leaving = groups.JobsLeaving(jobs);
    if (!leaving.empty()) {
        Tree1->selectionModel()->clearSelection();
        Tree1Model->RemoveNodes(leaving);
    }

    // Files taken out of a group: jobs again, as adding a file makes them,
    // with the identifiers they had.
    for (const TMergeEntry& entry : returning) {
        TProbedFile file;
        std::string error;
        if (!ProbeFile(*ProbeDecoder, entry.FilePath, file, error)) {
            mmoLog->appendPlainText(QString::fromStdString(error));
            FFLogFmt(nullptr, llWarning, "skipped %s: %s", entry.FilePath.c_str(), error.c_str());
            continue;
        }
        int32_t id = entry.JobId;
        appendProbedJob(file, id);
    }

    for (TMergeGroups::TGroupJob& group : groupJobs) {
        TJobNode* node = Tree1Model->AppendJob(std::move(group.Record));
        node->Checked = true;
        for (TTree& part : group.Parts) {
            TJobNode* child = Tree1Model->AddChild(node, part.Caption, part.FilePath);
            child->Data = std::move(part);
            Tree1Model->NodeChanged(child);
        }
        if (!group.Restored) {
            // A new merge job takes the default profile, as a new file does.
            selectOnly(node);
            ApplyProfileToSelection(DefaultProfileIndex);
        }
        if (group.HasEffectNode) {
            TJobNode* effect = Tree1Model->AddChild(node, "Effect");
            for (const std::string& line : group.EffectLines) Tree1Model->AddChild(effect, line);
            Tree1->expand(Tree1Model->IndexOf(effect));
        }
        Tree1Model->NodeChanged(node);
    }

    // The last job is shown normally.
    ListBusy = false;
    if (!jobs.Empty()) MAIN_LOGO->hide();
    Tree1Change(Tree1->selectionModel()->currentIndex());
    Tree1->viewport()->update();
    Tree1->setFocus();
}
