#include "app/profile_dialogs.h"

#include "app/main_window.h"
#include "app/settings_panel.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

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
    setFixedSize(340, 145);
    setModal(true);
    Label1 = named(new QLabel(tr("Please enter the name:"), this), "Label1");
    Label1->setGeometry(20, 18, 300, 20);
    Edit1 = named(new QLineEdit(this), "Edit1");
    Edit1->setGeometry(20, 44, 300, 24);
    ButtonOK = named(new QPushButton(tr("OK"), this), "ButtonOK");
    ButtonOK->setGeometry(150, 96, 80, 26);
    ButtonOK->setDefault(true);
    ButtonCancel = named(new QPushButton(tr("Cancel"), this), "ButtonCancel");
    ButtonCancel->setGeometry(240, 96, 80, 26);
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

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
    for (QPushButton* b : {bsSkinButton3, bsSkinButton1, ButtonOK, bsSkinButton2}) b->setAutoDefault(false);
    ButtonOK->setDefault(true);

    // The designed size is the least the dialog takes: the struts keep it,
    // and the dialog grows past it when its texts need more.
    auto* outer = new QHBoxLayout(this);
    auto* column = new QVBoxLayout;
    outer->addLayout(column);
    column->addWidget(SettingsPanel, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(bsSkinButton3);
    buttons->addWidget(bsSkinButton1);
    buttons->addStretch(1);
    buttons->addWidget(ButtonOK);
    buttons->addWidget(bsSkinButton2);
    column->addLayout(buttons);
    const QMargins margins = outer->contentsMargins();
    column->addStrut(DesignedWidth - margins.left() - margins.right());
    outer->addStrut(DesignedHeight - margins.top() - margins.bottom());
    resize(DesignedWidth, DesignedHeight);

    connect(bsSkinButton3, &QPushButton::clicked, this, &TForm_seting::bsSkinButton3Click);
    connect(bsSkinButton1, &QPushButton::clicked, this, &TForm_seting::bsSkinButton1Click);
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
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
        bsSkinButton2->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TForm_seting::FormActivate() {
    TJobNode* job = form_->FirstSelectedJob();
    if (!job) return;
    saved_ = CopyJobSettings(job->Data);
    bsSkinButton3->setEnabled(CanSaveFromSettingsDialog(form_->Session().Profiles(), job->Data));
    SettingsPanel->ShowJob(job);
}

void TForm_seting::bsSkinButton1Click() { form_->Session().ResetSettingsToProfile(form_->FirstSelectedJob()); }

void TForm_seting::bsSkinButton2Click() {
    TJobNode* job = form_->FirstSelectedJob();
    if (job && form_->Session().Profiles().IsValidIndex(job->Data.ProfileIndex))
        form_->Session().RestoreSettings(job, saved_);
}

void TForm_seting::bsSkinButton3Click() { form_->SaveProfile(pcUserDefined); }
