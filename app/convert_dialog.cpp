#include "app/convert_dialog.h"

#include "batch/run_display.h"
#include "media/bitmap_image.h"
#include "widgets/plain_text.h"
#include "widgets/skin_message.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace {

template <class T>
T* named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLabel* label(QWidget* parent, const char* name, const QString& text, QRect geometry) {
    // Task lines name the files: every label shows its text as written.
    auto* l = PlainLabel(named(new QLabel(text, parent), name));
    l->setGeometry(geometry);
    return l;
}

QString timeText(int64_t microseconds) { return QString::fromStdString(RunTimeText(microseconds)); }

} // namespace

TPreviewBox::TPreviewBox(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void TPreviewBox::showBitmap(const TBitmap& bitmap) {
    // The event's bitmap is valid only during the event: keep a copy.
    QImage image = BitmapToImage(bitmap);
    if (image.isNull() || image.width() == 0 || image.height() == 0) return;
    picture_ = std::move(image);
    update();
}

void TPreviewBox::fillBlack() {
    picture_ = QImage();
    update();
}

void TPreviewBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (picture_.isNull()) return;
    const TFitRect fit = FitPicture(picture_.width(), picture_.height(), width(), height());
    if (fit.Width <= 0 || fit.Height <= 0) return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(fit.Left, fit.Top, fit.Width, fit.Height), picture_);
}

TForm_Convert::TForm_Convert(TConvertHost& host, SkinMessage& message, QWidget* parent)
    : QDialog(parent), host_(host), message_(message) {
    setObjectName(QStringLiteral("Form_Convert"));
    setWindowTitle(tr("Converting"));
    setFixedSize(353, 474);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    Image_preview = named(new TPreviewBox(this), "Image_preview");
    Image_preview->setGeometry(37, 14, 278, 210);
    PREVIEW_CHECK = named(new QCheckBox(tr("Show Preview"), this), "PREVIEW_CHECK");
    PREVIEW_CHECK->setGeometry(37, 228, 200, 20);
    PREVIEW_CHECK->setChecked(true);

    Label1 = label(this, "Label1", tr("Current Clip [1/1]:"), QRect(16, 256, 321, 18));
    Label2 = label(this, "Label2", tr("Current Progress:"), QRect(16, 280, 321, 18));
    Gauge = named(new QProgressBar(this), "Gauge");
    Gauge->setGeometry(16, 300, 321, 20);
    Label3 = label(this, "Label3", tr("Total Progress:"), QRect(16, 326, 321, 18));
    Main_Gauge = named(new QProgressBar(this), "Main_Gauge");
    Main_Gauge->setGeometry(16, 346, 321, 20);
    for (QProgressBar* g : {Gauge, Main_Gauge}) {
        g->setRange(0, 100);
        g->setValue(0);
        g->setTextVisible(true);
        g->setFormat(QString());
        g->setAlignment(Qt::AlignCenter);
    }
    Label4 = label(this, "Label4", tr("Elapsed time:"), QRect(16, 378, 90, 18));
    Label5 = label(this, "Label5", QStringLiteral("00:00:00"), QRect(106, 378, 64, 18));
    Label8 = label(this, "Label8", QStringLiteral("/"), QRect(172, 378, 10, 18));
    Label6 = label(this, "Label6", tr("Remaining time:"), QRect(184, 378, 100, 18));
    Label7 = label(this, "Label7", QStringLiteral("00:00:00"), QRect(284, 378, 64, 18));

    Button2 = named(new QPushButton(tr("Background"), this), "Button2");
    Button2->setGeometry(16, 424, 100, 30);
    Button_SP = named(new QPushButton(tr("Start"), this), "Button_SP");
    Button_SP->setGeometry(126, 424, 100, 30);
    Button_cancel = named(new QPushButton(tr("Cancel"), this), "Button_cancel");
    Button_cancel->setGeometry(236, 424, 100, 30);
    for (QPushButton* b : {Button2, Button_SP, Button_cancel}) b->setAutoDefault(false);

    Timer1 = named(new QTimer(this), "Timer1");
    Timer1->setInterval(1000);

    connect(Button_SP, &QPushButton::clicked, this, &TForm_Convert::Button_SPClick);
    connect(Button_cancel, &QPushButton::clicked, this, &TForm_Convert::Button_cancelClick);
    connect(Button2, &QPushButton::clicked, this, &TForm_Convert::Button2Click);
    connect(PREVIEW_CHECK, &QCheckBox::clicked, this, &TForm_Convert::PREVIEW_CHECKClick);
    connect(Timer1, &QTimer::timeout, this, &TForm_Convert::Timer1Timer);

    // Creation: black preview, the encoder's preview pictures on.
    Image_preview->fillBlack();
    host_.setPreviewBitmap(true);
    Image_preview->show();
}

void TForm_Convert::setGauge(QProgressBar* gauge, int value, const QString& text) {
    gauge->setRange(0, 100);
    gauge->setValue(std::clamp(value, 0, 100));
    gauge->setFormat(text);
}

void TForm_Convert::Prepare(const QString& firstTaskLine) {
    setGauge(Gauge, 0, QString());
    setGauge(Main_Gauge, 0, QString());
    Button_SP->setText(tr("Start"));
    Label1->setText(firstTaskLine);
    Button2->setEnabled(false);
    PREVIEW_CHECK->setEnabled(true);
}

void TForm_Convert::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Showing it again from the tray is no new activation.
    if (Button_SP->text() == tr("Start") && !activating_) {
        activating_ = true;
        QTimer::singleShot(0, this, [this] {
            activating_ = false;
            if (Button_SP->text() == tr("Start")) FormActivate();
        });
    }
}

void TForm_Convert::FormActivate() {
    animationStep_ = 1;
    elapsed_ = 0;
    remaining_ = -1;
    Label5->setText(QStringLiteral("00:00:00"));
    Label7->setText(QStringLiteral("00:00:00"));
    Image_preview->fillBlack();
    Button_SPClick(); // "Start": the tasks start
    Button_cancel->setEnabled(true);
    if (PREVIEW_CHECK->isChecked()) host_.setPreviewBitmap(true);
}

void TForm_Convert::Button_SPClick() {
    const QString caption = Button_SP->text();
    if (caption == tr("Start")) {
        Button_SP->setText(tr("Pause"));
        host_.startRun();
        Button2->setEnabled(true);
        Timer1->start();
        host_.setTrayPauseCaption(tr("Pause"));
    } else if (caption == tr("Pause")) {
        host_.pauseRun();
        Button_SP->setText(tr("Resume"));
        Timer1->stop();
        host_.setTrayPauseCaption(tr("Resume"));
    } else if (caption == tr("Resume")) {
        host_.resumeRun();
        Button_SP->setText(tr("Pause"));
        Timer1->start();
        host_.setTrayPauseCaption(tr("Pause"));
    } else if (caption == tr("Finish")) {
        Timer1->stop();
        close();
    }
}

void TForm_Convert::PauseFromTray() {
    if (Button_SP->text() != tr("Pause")) return;
    host_.pauseRun();
    Button_SP->setText(tr("Resume"));
    Timer1->stop();
}

void TForm_Convert::ResumeFromTray() {
    if (Button_SP->text() != tr("Resume")) return;
    host_.resumeRun();
    Button_SP->setText(tr("Pause"));
    Timer1->start();
}

void TForm_Convert::Button_cancelClick() { close(); }

void TForm_Convert::reject() { close(); }

void TForm_Convert::closeEvent(QCloseEvent* event) {
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    FormClose();
}

bool TForm_Convert::FormCloseQuery() {
    Button2->setEnabled(false);
    const QString caption = Button_SP->text();
    if (host_.inTray() || caption == tr("Finish") || caption == tr("Start")) {
        Timer1->stop();
        return true;
    }
    if (message_.warning(StopQuestion, MessageButtons::OkCancel) != MessageResult::Ok) {
        // The run goes on (or stays paused); Background is back.
        Button2->setEnabled(true);
        return false;
    }
    Timer1->stop();
    host_.stopRun();
    return true;
}

void TForm_Convert::FormClose() {
    Timer1->stop();
    PREVIEW_CHECK->setEnabled(true);
    host_.convertClosed();
}

void TForm_Convert::PREVIEW_CHECKClick() {
    if (PREVIEW_CHECK->isChecked()) {
        host_.setPreviewBitmap(true);
        Image_preview->show();
    } else {
        Image_preview->hide();
        host_.setPreviewBitmap(false);
    }
}

void TForm_Convert::Button2Click() { host_.sendToBackground(); }

void TForm_Convert::Timer1Timer() {
    elapsed_ += 1000000;
    Label5->setText(timeText(elapsed_));
    Label7->setText(remaining_ < 0 ? QStringLiteral("??:??:??") : timeText(remaining_));

    // "Converting..." while no percentage has come for the current task.
    const QString text = Gauge->format();
    if (text.isEmpty() || text.contains(QLatin1Char('C'))) {
        static const char* const dots[] = {".", "..", "...", ""};
        const QString animated = QStringLiteral("Converting") + QLatin1String(dots[animationStep_ - 1]);
        animationStep_ = animationStep_ % 4 + 1;
        const int next = Gauge->value() >= 99 ? 1 : Gauge->value() + 1;
        setGauge(Gauge, next, animated);
        Main_Gauge->setFormat(animated);
    }
}

void TForm_Convert::ShowTaskLine(const QString& taskLine) { Label1->setText(taskLine); }

void TForm_Convert::ShowProgress(const QString& taskLine, int percent, int total) {
    setGauge(Gauge, percent, QString::number(percent) + QStringLiteral(" %"));
    Label1->setText(taskLine);
    setGauge(Main_Gauge, total, QString::number(total) + QStringLiteral(" %"));
}

void TForm_Convert::ShowPreview(const TBitmap& bitmap) {
    if (!PREVIEW_CHECK->isChecked()) return;
    Image_preview->showBitmap(bitmap);
}

void TForm_Convert::TaskFinished() {
    setGauge(Gauge, 100, QStringLiteral("100 %"));
    Image_preview->fillBlack();
}

void TForm_Convert::RunFinished() {
    setGauge(Gauge, 100, QStringLiteral("100 %"));
    setGauge(Main_Gauge, 100, QStringLiteral("100 %"));
    Image_preview->fillBlack();
    Button_SP->setText(tr("Finish"));
    Button_cancel->setEnabled(false);
    Timer1->stop();
    Label7->setText(QStringLiteral("00:00:00"));
    Button2->setEnabled(false);
}
