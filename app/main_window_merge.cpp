// The main window's side of merging: the "Merge" button and Tools > Merge
// open the Merge dialog over the job list, and its OK rebuilds the list:
// the files of each group become the parts of a merge job, files taken out
// of a group come back as jobs of their own. The grouping rules live in
// TMergeGroups (no widgets); this file moves jobs between it and the list.
#include "app/main_window.h"

#include "app/merge_dialog.h"
#include "engine/ff_log.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeView>

void TForm1::Merge1Click() {
    if (button_merge->isEnabled()) button_mergeClick();
}

void TForm1::button_mergeClick() {
    if (converting_ || Adding()) return;
    if (!Form_Merge) Form_Merge = new TForm_Merge(session_, this);
    if (!openMerge()) return;
    if (Form_Merge->exec() == QDialog::Accepted) mergeOK();
}

bool TForm1::openMerge() {
    TMergeGroups& groups = Form_Merge->Model();
    if (!groups.Load(session_.Jobs())) return false;
    Form_Merge->Fill();
    return true;
}

void TForm1::mergeOK() {
    const TMergeGroups& groups = Form_Merge->Model();
    ListBusy = true;
    if (!groups.JobsLeaving(session_.Jobs()).empty()) Tree1->selectionModel()->clearSelection();
    auto probe = [this](const std::string& path, TProbedFile& file, std::string& error) {
        return ProbeFile(*ProbeDecoder, path, file, error);
    };
    const TJobSession::TMergeResult merged = session_.ApplyMerge(groups, probe);
    for (const auto& [path, error] : merged.Skipped)
        LogLine(tr("Skipped %1: %2")
                    .arg(QString::fromStdString(std::filesystem::path(path).filename().string()),
                         QString::fromStdString(error)));
    // The new job is the only selected one, as when a file is added.
    if (merged.Shown) selectOnly(merged.Shown);
    for (TJobNode* effect : merged.EffectNodes) Tree1->expand(Tree1Model->IndexOf(effect));

    // The last job is shown normally.
    ListBusy = false;
    Tree1Change(Tree1->selectionModel()->currentIndex());
    Tree1->viewport()->update();
    Tree1->setFocus();
}
