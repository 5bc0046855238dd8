// The main window's clip command: the clip dialog for the job of the
// selected node, and on OK the job's clip flag, its estimated size and the
// "Clip" node with the three times.
#include "app/main_window.h"

#include "app/clip_dialog.h"

#include <QAction>
#include <QPushButton>
#include <QTreeView>

void TForm1::createClipCommands() {
    // "Add Clip" of the list menu forwards to the button (main_window_jobs.cpp).
    connect(button_clip, &QPushButton::clicked, this, &TForm1::button_clipClick);
    connect(Clip1, &QAction::triggered, this, [this] {
        if (button_clip->isEnabled()) button_clipClick();
    });
}

bool TForm1::ClipDialogShowing() const { return Form_clip && Form_clip->Showing(); }

void TForm1::button_clipClick() {
    TJobNode* job = FirstSelectedJob();
    if (!job || job->Data.IsMerge) return; // merge jobs are not clipped
    if (!Form_clip) Form_clip = new TForm_clip(*FFPlayer, Seeking, ResumeAfterSeek, this);
    // The pane's own playback ends: the dialog borrows the player.
    FFPlayer->Stop(true);
    if (Form_clip->Open(job->Data, QString::fromStdString(job->Data.FilePath)) != QDialog::Accepted) return;
    ApplyClip(job, Form_clip->Selection().Start, Form_clip->Selection().End);
}

void TForm1::ApplyClip(TJobNode* job, int64_t start, int64_t end) {
    TJobNode* node = session_.SetClip(job, start, end);
    Tree1->expand(Tree1Model->IndexOf(job));
    selectOnly(node);
    Tree1->expand(Tree1Model->IndexOf(node));
    Tree1->viewport()->update();
}
