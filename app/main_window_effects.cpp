// The main window's effects command: the effects dialog for the first
// selected job, and on OK the job's "Effect" node with one description line
// per level that is not 0.
#include "app/main_window.h"

#include "edit/effect_dialog.h"
#include "effects/job_effects.h"

#include <QAction>
#include <QPushButton>
#include <QTreeView>

namespace {

const char* const MissingFilesMessage = QT_TRANSLATE_NOOP("TForm1", "Can not find required files, please reinstall!");

} // namespace

void TForm1::createEffectCommands() {
    connect(button_effect, &QPushButton::clicked, this, &TForm1::button_effectClick);
    connect(Effects1, &QAction::triggered, this, &TForm1::Effects1Click);
}

void TForm1::Effects1Click() {
    if (button_effect->isEnabled()) button_effectClick();
}

void TForm1::button_effectClick() {
    TJobNode* root = FirstSelectedJob();
    if (!root) return;
    if (!Form_effect) {
        auto* dialog = new TForm_effect(this);
        if (!dialog->BindLibraries(services_.folders.libAVFolder().toStdString())) {
            delete dialog;
            services_.message->warning(tr(MissingFilesMessage));
            return;
        }
        Form_effect = dialog;
    }
    // The Old Film overlay; the dialog closes it again.
    const QString overlay = services_.folders.oldFilmFile();
    if (!Form_effect->Preview().OpenOverlay(overlay.toStdString())) {
        services_.message->warning(tr(MissingFilesMessage));
        return;
    }
    // The dialog edits a copy: Cancel leaves the job exactly as it was.
    TTree edited = root->Data;
    Form_effect->Job = &edited;
    Form_effect->FileName = QString::fromStdString(root->Data.FilePath);
    const int result = Form_effect->exec();
    Form_effect->Job = nullptr;
    if (result != QDialog::Accepted) return;
    CopyEffectFields(edited, root->Data);
    EffectConfirmed(root);
}

void TForm1::EffectConfirmed(TJobNode* root) {
    TJobNode* effect = session_.SetEffects(root, root->Data);
    selectOnly(effect);
    Tree1->expand(Tree1Model->IndexOf(effect));
}
