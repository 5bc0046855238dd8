#include "aux/info_dialog.h"

#include "widgets/designed_layout.h"
#include "widgets/plain_text.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace {

// A caption and its read-only field in the next row of the group's grid;
// `extra` goes beside the field (the folder's Open button).
QLineEdit* field(QGroupBox* group, const char* name, const QString& caption, QWidget* extra = nullptr) {
    auto* rows = static_cast<QGridLayout*>(group->layout());
    const int row = rows->rowCount();
    auto* label = new QLabel(caption, group);
    auto* edit = new QLineEdit(group);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(true);
    edit->setMinimumWidth(262);
    label->setBuddy(edit);
    rows->addWidget(label, row, 0);
    if (extra) {
        auto* line = new QHBoxLayout;
        line->addWidget(edit, 1);
        line->addWidget(extra);
        rows->addLayout(line, row, 1);
    } else {
        rows->addWidget(edit, row, 1);
    }
    return edit;
}

QGroupBox* group(QWidget* parent, const char* name, const QString& title) {
    auto* box = new QGroupBox(title, parent);
    box->setObjectName(QString::fromLatin1(name));
    auto* rows = new QGridLayout(box);
    rows->setContentsMargins(12, 20, 12, 8);
    rows->setVerticalSpacing(6);
    rows->setColumnStretch(1, 1);
    return box;
}

} // namespace

TForm_info::TForm_info(DesktopServices& desktop, QWidget* parent) : QDialog(parent), desktop_(desktop) {
    setObjectName(QStringLiteral("Form_info"));
    setWindowTitle(tr("Information"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    QGroupBox* file = group(this, "FileGroup", tr("File"));
    Edit1 = field(file, "Edit1", tr("File Name:"));
    bsSkinButton1 = new QPushButton(tr("Open"), file);
    bsSkinButton1->setObjectName(QStringLiteral("bsSkinButton1"));
    edit4 = field(file, "edit4", tr("Folder:"), bsSkinButton1);
    Edit2 = field(file, "Edit2", tr("Duration:"));
    Edit3 = field(file, "Edit3", tr("Bit Rate:"));
    edit5 = field(file, "edit5", tr("File Size:"));
    edit6 = field(file, "edit6", tr("Created:"));

    QGroupBox* video = group(this, "VideoGroup", tr("Video"));
    edit7 = field(video, "edit7", tr("Codec:"));
    edit8 = field(video, "edit8", tr("Picture Size:"));
    edit9 = field(video, "edit9", tr("Frame Rate:"));

    QGroupBox* audio = group(this, "AudioGroup", tr("Audio"));
    edit10 = field(audio, "edit10", tr("Codec:"));
    edit11 = field(audio, "edit11", tr("Bit Rate:"));
    edit12 = field(audio, "edit12", tr("Sample Rate:"));
    edit13 = field(audio, "edit13", tr("Channels:"));

    ButtonOK = new QPushButton(tr("OK"), this);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    ButtonOK->setDefault(true);
    ButtonCancel = new QPushButton(tr("Cancel"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));

    // The captions of the three groups share one column width, so their fields line up.
    int captions = 0;
    for (QGroupBox* g : {file, video, audio})
        for (QLabel* l : g->findChildren<QLabel*>()) captions = std::max(captions, l->sizeHint().width());
    for (QGroupBox* g : {file, video, audio})
        static_cast<QGridLayout*>(g->layout())->setColumnMinimumWidth(0, captions);

    // The three groups one under the other, OK and Cancel at the foot.
    auto* buttons = rowOf({nullptr, ButtonOK, ButtonCancel});
    auto* rows = new QVBoxLayout;
    rows->setContentsMargins(12, 10, 12, 14);
    rows->setSpacing(8);
    for (QGroupBox* g : {file, video, audio}) rows->addWidget(g);
    rows->addStretch(1);
    rows->addLayout(buttons);
    setDesignedLayout(this, rows, QSize(FormWidth, FormHeight));

    LabelFailure = new QLabel(this);
    LabelFailure->setObjectName(QStringLiteral("LabelFailure"));
    LabelFailure->setGeometry(12, FormHeight - 44, FormWidth - 24 - 2 * 84 - 16, 34);
    LabelFailure->setWordWrap(true);
    LabelFailure->setTextFormat(Qt::PlainText);
    LabelFailure->setStyleSheet(QStringLiteral("color: #b01c1c;"));
    LabelFailure->hide();

    connect(bsSkinButton1, &QPushButton::clicked, this, &TForm_info::bsSkinButton1Click);
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(this, &QDialog::finished, this, &TForm_info::FormClose);
}

int TForm_info::ShowModal(TCustomDecoder& decoder, const QString& file) {
    decoder_ = &decoder;
    file_ = file;
    if (!FormActivate()) {
        // Without exec there is no finished signal and so no FormClose; the borrowed pointer has
        // to be dropped here.
        decoder_ = nullptr;
        return QDialog::Rejected;
    }
    return exec();
}

bool TForm_info::FormActivate() {
    QCoreApplication::processEvents();
    if (!decoder_) return false;
    TFileInfoFields fields;
    // Leaves before ShowFields, so after a failure the edits keep whatever text they had.
    if (!LoadFileInfo(*decoder_, file_, fields)) return false;
    ShowFields(fields);
    return true;
}

void TForm_info::SetFailure(const QString& text) {
    LabelFailure->setText(text);
    LabelFailure->setToolTip(PlainToolTip(text));
    LabelFailure->setVisible(!text.isEmpty());
}

void TForm_info::ShowFields(const TFileInfoFields& f) {
    const std::pair<QLineEdit*, const QString*> shown[] = {
        {Edit1, &f.FileName},       {edit4, &f.Folder},      {Edit2, &f.Duration},      {Edit3, &f.BitRate},
        {edit5, &f.FileSize},       {edit6, &f.Created},     {edit7, &f.VideoCodec},    {edit8, &f.PictureSize},
        {edit9, &f.FrameRate},      {edit10, &f.AudioCodec}, {edit11, &f.AudioBitRate}, {edit12, &f.SampleRate},
        {edit13, &f.AudioChannels},
    };
    for (const auto& [edit, text] : shown) {
        edit->setText(*text);
        // setText puts the cursor at the end, which would scroll a long path to its tail; position
        // 0 shows its beginning.
        edit->setCursorPosition(0);
    }
}

void TForm_info::bsSkinButton1Click() { desktop_.openFolder(edit4->text()); }

void TForm_info::FormClose() {
    // The pointer is null once the file is closed, so a repeated call does nothing.
    if (decoder_) decoder_->CloseFile();
    decoder_ = nullptr;
}
