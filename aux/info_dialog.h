// The information dialog: the facts of the selected file in thirteen
// read-only fields, with "Open" for the file's folder.
#pragma once

#include "aux/file_info.h"
#include "widgets/desktop_services.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TForm_info : public QDialog {
    Q_OBJECT
public:
    static constexpr int FormWidth = 482;
    static constexpr int FormHeight = 550;

    explicit TForm_info(DesktopServices& desktop, QWidget* parent = nullptr);

    // Opens `file` with the decoder and shows its facts modally. A file the
    // decoder cannot open closes the dialog at once, without a message.
    // Closing the dialog closes the decoder's file.
    int ShowModal(TCustomDecoder& decoder, const QString& file);

    // Activation: opens the file and fills the fields; false when the file
    // cannot be opened (the decoder's file is closed again).
    bool FormActivate();
    // "Open": the folder shown in edit4, with the desktop's default handler.
    void bsSkinButton1Click();
    // Closing: the decoder's file is closed.
    void FormClose();

    void ShowFields(const TFileInfoFields& fields);
    // A line under the fields (why the job's conversion failed); hidden when empty.
    void SetFailure(const QString& text);

    QLineEdit* Edit1 = nullptr;           // file name
    QLineEdit* Edit2 = nullptr;           // duration
    QLineEdit* Edit3 = nullptr;           // bit rate
    QLineEdit* edit4 = nullptr;           // folder
    QLineEdit* edit5 = nullptr;           // file size
    QLineEdit* edit6 = nullptr;           // created
    QLineEdit* edit7 = nullptr;           // video codec
    QLineEdit* edit8 = nullptr;           // picture size
    QLineEdit* edit9 = nullptr;           // frame rate
    QLineEdit* edit10 = nullptr;          // audio codec
    QLineEdit* edit11 = nullptr;          // audio bit rate
    QLineEdit* edit12 = nullptr;          // sample rate
    QLineEdit* edit13 = nullptr;          // channels
    QPushButton* bsSkinButton1 = nullptr; // "Open"
    QPushButton* ButtonOK = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QLabel* LabelFailure = nullptr;

private:
    DesktopServices& desktop_;
    TCustomDecoder* decoder_ = nullptr;
    QString file_;
};
