// The video bit-rate boxes of the settings panel and of the profile settings
// dialog also take a target file size ("25 MB"): the box is editable, a typed
// size becomes the job's target (targetsize::ApplyText decides), a size the
// job cannot fit is refused with the smallest possible one, and a typed plain
// number is read as the box's items are, in kbit/s.
#include "app/main_window.h"

#include "app/job_list_model.h"
#include "app/profile_dialogs.h"
#include "profiles/target_size.h"
#include "widgets/skin_message.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTreeView>

void TForm1::setupTargetSizeBox(QComboBox* box) {
    box->setEditable(true);
    // A typed text never becomes an item: the profile's list stays as it is.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->lineEdit()->setPlaceholderText(QStringLiteral("kbps or MB"));
    connect(box->lineEdit(), &QLineEdit::editingFinished, this, [this, box] { videoQualityTyped(box); });
}

void TForm1::showTargetSize(const TJobNode* job, QComboBox* box) {
    if (!job || !box || job->Data.TargetSize <= 0) return;
    const bool wasBusy = ListBusy;
    ListBusy = true;
    box->setCurrentIndex(-1);
    box->setEditText(QString::fromStdString(targetsize::SizeText(job->Data.TargetSize)));
    ListBusy = wasBusy;
}

void TForm1::videoQualityTyped(QComboBox* box) {
    if (ListBusy || !box) return;
    TJobNode* root = FirstSelectedJob();
    if (!root) return;
    const QString text = box->currentText().trimmed();
    // An item of the list: its choice went through the change handler already.
    if (text.isEmpty() || (box->currentIndex() >= 0 && box->itemText(box->currentIndex()) == text)) return;
    if (root->Data.TargetSize > 0 && text.toStdString() == targetsize::SizeText(root->Data.TargetSize)) return;
    std::string message;
    switch (targetsize::ApplyText(root->Data, text.toStdString(), message)) {
        case targetsize::arNotASize:
            Video_sizeChange(box);
            return;
        case targetsize::arRefused:
            services_.message->warning(QString::fromStdString(message));
            if (root->Data.TargetSize > 0) {
                showTargetSize(root, box);
            } else {
                const bool wasBusy = ListBusy;
                ListBusy = true;
                box->setEditText(box->currentIndex() >= 0 ? box->itemText(box->currentIndex()) : QString());
                ListBusy = wasBusy;
            }
            return;
        case targetsize::arApplied:
            break;
    }
    showTargetSize(root, video_quality);
    if (Form_seting) showTargetSize(root, Form_seting->video_quality1);
    session_.Changed(root);
    Tree1->viewport()->update();
}
