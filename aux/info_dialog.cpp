#include "aux/info_dialog.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr int RowHeight = 28;
constexpr int GroupTop = 24; // first row below the group's title

QLineEdit* field(QGroupBox* group, const char* name, const QString& caption, int row, int width = 330) {
    auto* label = new QLabel(caption, group);
    label->setGeometry(12, GroupTop + row * RowHeight, 104, 22);
    auto* edit = new QLineEdit(group);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(true);
    edit->setGeometry(116, GroupTop + row * RowHeight, width, 22);
    label->setBuddy(edit);
    return edit;
}

QGroupBox* group(QWidget* parent, const char* name, const QString& title, int top, int rows) {
    auto* box = new QGroupBox(title, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(12, top, TForm_info::FormWidth - 24, GroupTop + rows * RowHeight + 6);
    return box;
}

} // namespace

TForm_info::TForm_info(DesktopServices& desktop, QWidget* parent) : QDialog(parent), desktop_(desktop) {
    setObjectName(QStringLiteral("Form_info"));
    setWindowTitle(tr("Information"));
    setFixedSize(FormWidth, FormHeight);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    QGroupBox* file = group(this, "FileGroup", tr("File"), 10, 6);
    Edit1 = field(file, "Edit1", tr("File Name:"), 0);
    edit4 = field(file, "edit4", tr("Folder:"), 1, 262);
    bsSkinButton1 = new QPushButton(tr("Open"), file);
    bsSkinButton1->setObjectName(QStringLiteral("bsSkinButton1"));
    bsSkinButton1->setGeometry(384, GroupTop + RowHeight, 62, 22);
    Edit2 = field(file, "Edit2", tr("Duration:"), 2);
    Edit3 = field(file, "Edit3", tr("Bit Rate:"), 3);
    edit5 = field(file, "edit5", tr("File Size:"), 4);
    edit6 = field(file, "edit6", tr("Created:"), 5);

    QGroupBox* video = group(this, "VideoGroup", tr("Video"), 212, 3);
    edit7 = field(video, "edit7", tr("Codec:"), 0);
    edit8 = field(video, "edit8", tr("Picture Size:"), 1);
    edit9 = field(video, "edit9", tr("Frame Rate:"), 2);

    QGroupBox* audio = group(this, "AudioGroup", tr("Audio"), 330, 4);
    edit10 = field(audio, "edit10", tr("Codec:"), 0);
    edit11 = field(audio, "edit11", tr("Bit Rate:"), 1);
    edit12 = field(audio, "edit12", tr("Sample Rate:"), 2);
    edit13 = field(audio, "edit13", tr("Channels:"), 3);

    ButtonOK = new QPushButton(tr("OK"), this);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    ButtonOK->setGeometry(FormWidth - 12 - 2 * 84 - 8, FormHeight - 40, 84, 26);
    ButtonOK->setDefault(true);
    ButtonCancel = new QPushButton(tr("Cancel"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    ButtonCancel->setGeometry(FormWidth - 12 - 84, FormHeight - 40, 84, 26);

    connect(bsSkinButton1, &QPushButton::clicked, this, &TForm_info::bsSkinButton1Click);
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(this, &QDialog::finished, this, &TForm_info::FormClose);
}

int TForm_info::ShowModal(TCustomDecoder& decoder, const QString& file) {
    decoder_ = &decoder;
    file_ = file;
    if (!FormActivate()) {
        decoder_ = nullptr;
        return QDialog::Rejected;
    }
    return exec();
}

bool TForm_info::FormActivate() {
    QCoreApplication::processEvents();
    if (!decoder_) return false;
    TFileInfoFields fields;
    if (!LoadFileInfo(*decoder_, file_, fields)) return false;
    ShowFields(fields);
    return true;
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
        edit->setCursorPosition(0);
    }
}

void TForm_info::bsSkinButton1Click() { desktop_.openFolder(edit4->text()); }

void TForm_info::FormClose() {
    if (decoder_) decoder_->CloseFile();
    decoder_ = nullptr;
}
