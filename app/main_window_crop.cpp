// The main window's crop command: the crop dialog for the job of the
// selected node, and the "Crop" node that shows the result in the list.
#include "app/main_window.h"

#include "edit/crop_dialog.h"
#include "effects/crop_geometry.h"

#include <QAction>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeView>

void TForm1::createCropCommands() {
    // "Add Crop" of the list menu forwards to the button (main_window_jobs.cpp).
    connect(Button_Crop, &QPushButton::clicked, this, &TForm1::Button_CropClick);
    connect(Crop1, &QAction::triggered, this, &TForm1::Button_CropClick);
}

void TForm1::Button_CropClick() {
    TJobNode* job = FirstSelectedJob();
    if (!job || job->Data.IsMerge) return; // merge jobs are not cropped
    FFPlayer->Stop(false);
    if (!Form_crop) Form_crop = new TForm_crop(services_.folders.libAVFolder(), *services_.message, this);
    // The dialog shows the job's own source: the crop belongs to its picture.
    if (Form_crop->Open(job->Data, QString::fromStdString(job->Data.FilePath)) != QDialog::Accepted) return;
    ApplyCrop(job, Form_crop->edit_x->value(), Form_crop->edit_y->value());
}

void TForm1::ApplyCrop(TJobNode* job, int sizeX, int sizeY) {
    if (!job || sizeX <= 0 || sizeY <= 0) return;
    TJobNode* node = session_.SetCrop(job, crop::CropNodeLines(job->Data));
    Tree1->expand(Tree1Model->IndexOf(job));
    selectOnly(node);
    Tree1->expand(Tree1Model->IndexOf(node));
    Tree1->viewport()->update();
}
