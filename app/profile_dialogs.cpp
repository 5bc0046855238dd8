/*
 * Builds two modal dialogs in code and ties the second to the job selected in the main window. The
 * name dialog runs its own event loop and hands the typed text back. The settings dialog works on
 * the live job: showing it copies the job's settings and points the panel at the job, choices land
 * in the job while the dialog is open, OK merely closes, and Cancel or Esc writes the copy back
 * first. FormCreate supplies the panel's target, so it belongs before the first show.
 */
#include "app/profile_dialogs.h"

#include "app/main_window.h"
#include "app/settings_panel.h"
#include "widgets/designed_layout.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Returns the widget it names, so a control is created, named and stored in one expression.
template <class T>
T* named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

// ---- Save Profile As ----

TForm_SavePro::TForm_SavePro(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form_SavePro"));
    setWindowTitle(tr("Save Profile As"));
    setModal(true);
    Label1 = named(new QLabel(tr("Please enter the name:"), this), "Label1");
    Edit1 = named(new QLineEdit(this), "Edit1");
    Edit1->setMinimumWidth(300);
    Label1->setBuddy(Edit1);
    ButtonOK = named(new QPushButton(tr("OK"), this), "ButtonOK");
    ButtonOK->setDefault(true);
    ButtonCancel = named(new QPushButton(tr("Cancel"), this), "ButtonCancel");
    auto* buttons = rowOf({nullptr, ButtonOK, ButtonCancel});
    auto* rows = new QVBoxLayout;
    rows->setContentsMargins(20, 18, 20, 18);
    rows->addWidget(Label1);
    rows->addWidget(Edit1);
    rows->addStretch(1);
    rows->addLayout(buttons);
    setDesignedLayout(this, rows, QSize(340, 145));
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The preset is selected whole, so the first key typed replaces it. The text comes back unchecked;
// judging an empty or already used name is left to the caller.
std::optional<QString> TForm_SavePro::Ask(const QString& preset) {
    Edit1->setText(preset);
    Edit1->selectAll();
    Edit1->setFocus();
    if (exec() != QDialog::Accepted) return std::nullopt;
    return Edit1->text();
}

// ---- Profile settings ----

TForm_seting::TForm_seting(TForm1* form) : QDialog(form), form_(form) {
    setObjectName(QStringLiteral("Form_seting"));
    setWindowTitle(tr("Profile settings"));
    setModal(true);

    SettingsPanel = new TSettingsPanel(form->Session(), TSettingsPanel::plDialog, this);
    bsSkinButton3 = named(new QPushButton(tr("Save as"), this), "bsSkinButton3");
    bsSkinButton1 = named(new QPushButton(tr("Default"), this), "bsSkinButton1");
    ButtonOK = named(new QPushButton(tr("OK"), this), "ButtonOK");
    bsSkinButton2 = named(new QPushButton(tr("Cancel"), this), "bsSkinButton2");
    // Push buttons in a QDialog are auto-default, so a focused one would take Enter for itself.
    // With that off, Enter stays on OK even while Save as has the focus.
    for (QPushButton* b : {bsSkinButton3, bsSkinButton1, ButtonOK, bsSkinButton2}) {
        b->setAutoDefault(false);
        b->setMinimumHeight(28);
    }
    ButtonOK->setDefault(true); // Enter; Esc is Cancel

    // The panel over Save as and Default on the left, OK and Cancel on the right.
    auto* buttons = rowOf({bsSkinButton3, bsSkinButton1, nullptr, ButtonOK, bsSkinButton2});
    auto* rows = new QVBoxLayout;
    rows->setContentsMargins(10, 8, 10, 10);
    rows->setSpacing(12);
    rows->addWidget(SettingsPanel, 1);
    rows->addLayout(buttons);
    setDesignedLayout(this, rows, QSize(DesignedWidth, DesignedHeight));

    connect(bsSkinButton3, &QPushButton::clicked, this, &TForm_seting::bsSkinButton3Click);
    connect(bsSkinButton1, &QPushButton::clicked, this, &TForm_seting::bsSkinButton1Click);
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    // The settings go back before reject() closes the dialog. OK needs no such step, because the
    // choices are already in the job.
    connect(bsSkinButton2, &QPushButton::clicked, this, [this] {
        bsSkinButton2Click();
        reject();
    });
}

void TForm_seting::FormCreate() {
    SettingsPanel->SetTarget([form = form_] { return form->PanelTarget(); });
}

void TForm_seting::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormActivate();
}

void TForm_seting::keyPressEvent(QKeyEvent* event) {
    // Esc is the Cancel button: the job's settings go back too.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // QDialog answers Esc with reject() alone, which would leave the changed settings in the
        // job; clicking the button runs the restore as well.
        bsSkinButton2->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TForm_seting::FormActivate() {
    TJobNode* job = form_->FirstSelectedJob();
    if (!job) return;
    // Taken before the panel shows the job, so the copy holds the settings from before any choice
    // made here. Without a selected job the previous copy stays.
    saved_ = CopyJobSettings(job->Data);
    bsSkinButton3->setEnabled(CanSaveFromSettingsDialog(form_->Session().Profiles(), job->Data));
    SettingsPanel->ShowJob(job);
}

void TForm_seting::bsSkinButton1Click() { form_->Session().ResetSettingsToProfile(form_->FirstSelectedJob()); }

// Looks the job up again, so it relies on the selection still being the one FormActivate copied;
// the dialog is modal, which keeps the user from changing it meanwhile. Nothing is written back
// without a job or when its profile index is not valid in the catalog.
void TForm_seting::bsSkinButton2Click() {
    TJobNode* job = form_->FirstSelectedJob();
    if (job && form_->Session().Profiles().IsValidIndex(job->Data.ProfileIndex))
        form_->Session().RestoreSettings(job, saved_);
}

void TForm_seting::bsSkinButton3Click() { form_->SaveProfile(pcUserDefined); }
