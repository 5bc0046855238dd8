/*
 * Turns clicks into calls on the host and the run's reports into gauges, labels and a preview
 * picture. Prepare puts the button back to Start, and the next show event then starts the run
 * through FormActivate and Button_SPClick. From there runButton_ decides what a click does,
 * whether the tray may pause or resume, and whether closing asks first. Timer1 counts the elapsed
 * time and keeps the gauges moving until a percentage arrives. Cancel, Escape and the Finish click
 * all end in close(), so closeEvent is where the dialog is allowed to go or kept open.
 */
#include "app/convert_dialog.h"

#include "batch/run_display.h"
#include "media/bitmap_image.h"
#include "widgets/designed_layout.h"
#include "widgets/plain_text.h"
#include "widgets/skin_message.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace {

// Returns the widget it was given, so creating, naming and assigning a control fit in one
// expression.
template <class T>
T* named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLabel* label(QWidget* parent, const char* name, const QString& text) {
    // Task lines name the files: every label shows its text as written.
    return PlainLabel(named(new QLabel(text, parent), name));
}

QString timeText(int64_t microseconds) { return QString::fromStdString(RunTimeText(microseconds)); }

} // namespace

// With this attribute Qt does not clear the background first, so paintEvent has to cover the whole
// rectangle itself on each call.
TPreviewBox::TPreviewBox(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void TPreviewBox::showBitmap(const TBitmap& bitmap) {
    // The event's bitmap is valid only during the event: keep a copy.
    QImage image = BitmapToImage(bitmap);
    // An empty picture is dropped and the previous one stays, so a failed conversion does not
    // flash black between two good pictures.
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
    // A very small box or an extreme picture shape can leave no area to draw in; the black fill
    // above is then the whole result.
    if (fit.Width <= 0 || fit.Height <= 0) return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(fit.Left, fit.Top, fit.Width, fit.Height), picture_);
}

TForm_Convert::TForm_Convert(TConvertHost& host, SkinMessage& message, QWidget* parent)
    : QDialog(parent), host_(host), message_(message) {
    setObjectName(QStringLiteral("Form_Convert"));
    setWindowTitle(tr("Converting"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    Image_preview = named(new TPreviewBox(this), "Image_preview");
    Image_preview->setMinimumSize(278, 210);
    Image_preview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The check box keeps the preview's room while the preview is hidden.
    QSizePolicy keep = Image_preview->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    Image_preview->setSizePolicy(keep);
    PREVIEW_CHECK = named(new QCheckBox(tr("Show Preview"), this), "PREVIEW_CHECK");
    PREVIEW_CHECK->setChecked(true);

    Label1 = label(this, "Label1", tr("Current Clip [1/1]:"));
    Label2 = label(this, "Label2", tr("Current Progress:"));
    Gauge = named(new QProgressBar(this), "Gauge");
    Label3 = label(this, "Label3", tr("Total Progress:"));
    Main_Gauge = named(new QProgressBar(this), "Main_Gauge");
    for (QProgressBar* g : {Gauge, Main_Gauge}) {
        g->setMinimumHeight(20);
        g->setRange(0, 100);
        g->setValue(0);
        g->setTextVisible(true);
        // Without an empty format Qt would write its own percentage. The empty text is also what
        // Timer1Timer takes as "no percentage yet".
        g->setFormat(QString());
        g->setAlignment(Qt::AlignCenter);
    }
    Label4 = label(this, "Label4", tr("Elapsed time:"));
    Label5 = label(this, "Label5", QStringLiteral("00:00:00"));
    Label8 = label(this, "Label8", QStringLiteral("/"));
    Label6 = label(this, "Label6", tr("Remaining time:"));
    Label7 = label(this, "Label7", QStringLiteral("00:00:00"));

    Button2 = named(new QPushButton(tr("Background"), this), "Button2");
    Button_SP = named(new QPushButton(this), "Button_SP");
    // Needs Button_SP to exist already, since the caption is written straight to it.
    setRunButton(RunButton::Start);
    Button_cancel = named(new QPushButton(tr("Cancel"), this), "Button_cancel");
    Button_log = named(new QPushButton(tr("&Log"), this), "Button_log");
    for (QPushButton* b : {Button2, Button_SP, Button_cancel, Button_log}) {
        // Push buttons in a dialog are auto-default, so Enter would press whichever has the focus.
        // Switched off, Enter is left to the default button set below.
        b->setAutoDefault(false);
        b->setMinimumHeight(30);
    }
    Button_SP->setDefault(true); // Enter starts, pauses, resumes, finishes; Esc asks to stop
    layOut();

    Timer1 = named(new QTimer(this), "Timer1");
    Timer1->setInterval(1000);

    connect(Button_SP, &QPushButton::clicked, this, &TForm_Convert::Button_SPClick);
    connect(Button_cancel, &QPushButton::clicked, this, &TForm_Convert::Button_cancelClick);
    connect(Button2, &QPushButton::clicked, this, &TForm_Convert::Button2Click);
    connect(Button_log, &QPushButton::clicked, this, [this] { host_.showLog(); });
    connect(PREVIEW_CHECK, &QCheckBox::clicked, this, &TForm_Convert::PREVIEW_CHECKClick);
    connect(Timer1, &QTimer::timeout, this, &TForm_Convert::Timer1Timer);

    // Creation: black preview, the encoder's preview pictures on.
    Image_preview->fillBlack();
    // The host is called before this constructor has returned, so it must be able to take the call
    // without a finished dialog.
    host_.setPreviewBitmap(true);
    Image_preview->show();
}

// The preview over the task line, the gauges and the times, the buttons at
// the foot. The task line is shown whole: a longer line widens the dialog
// (the dialog opens wide enough for the longest line the run writes, 65
// characters of a file name's usual width).
void TForm_Convert::layOut() {
    auto* preview = new QVBoxLayout;
    preview->setSpacing(4);
    preview->addWidget(Image_preview, 1);
    auto* underPreview = new QHBoxLayout;
    underPreview->addWidget(PREVIEW_CHECK);
    underPreview->addStretch(1);
    underPreview->addWidget(Button_log);
    preview->addLayout(underPreview);
    auto* centred = new QHBoxLayout;
    centred->addStretch(0);
    centred->addLayout(preview, 1);
    centred->addStretch(0);

    auto* times = new QHBoxLayout;
    times->setSpacing(4);
    for (QLabel* l : {Label4, Label5, Label8, Label6, Label7}) times->addWidget(l);
    times->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    for (QPushButton* b : {Button2, Button_SP, Button_cancel}) buttons->addWidget(b, 1);

    auto* rows = new QVBoxLayout;
    rows->setContentsMargins(16, 14, 16, 20);
    rows->setSpacing(6);
    rows->addLayout(centred, 1);
    rows->addSpacing(4);
    rows->addWidget(Label1);
    rows->addWidget(Label2);
    rows->addWidget(Gauge);
    rows->addWidget(Label3);
    rows->addWidget(Main_Gauge);
    rows->addSpacing(8);
    rows->addLayout(times);
    rows->addSpacing(18);
    rows->addLayout(buttons);
    // An empty item that only holds a least width: with an average character of 6 pixels it keeps
    // the rows at least 390 pixels wide.
    rows->addItem(new QSpacerItem(Label1->fontMetrics().averageCharWidth() * 65, 0, QSizePolicy::Minimum));
    setDesignedLayout(this, rows, QSize(353, 474));
}

void TForm_Convert::setRunButton(RunButton state) {
    runButton_ = state;
    // Indexed by the value of RunButton, so the order here must match the enum. The captions are
    // only marked for translation here and translated when shown, so a static table does not fix
    // the language.
    static const char* const captions[] = {QT_TR_NOOP("Start"), QT_TR_NOOP("Pause"), QT_TR_NOOP("Resume"),
                                           QT_TR_NOOP("Finish")};
    Button_SP->setText(tr(captions[static_cast<int>(state)]));
}

// The text is set apart from the value, so a gauge can move while it shows words instead of a
// number.
void TForm_Convert::setGauge(QProgressBar* gauge, int value, const QString& text) {
    gauge->setRange(0, 100);
    // QProgressBar ignores a value outside its range and would keep the old bar; clamped, 104
    // gives a full bar and -3 an empty one.
    gauge->setValue(std::clamp(value, 0, 100));
    gauge->setFormat(text);
}

// Going back to Start is what lets the next show event begin a run; after Finish the dialog would
// otherwise just appear again. Background stays off until the run has started.
void TForm_Convert::Prepare(const QString& firstTaskLine) {
    setGauge(Gauge, 0, QString());
    setGauge(Main_Gauge, 0, QString());
    setRunButton(RunButton::Start);
    Label1->setText(firstTaskLine);
    Button2->setEnabled(false);
    PREVIEW_CHECK->setEnabled(true);
}

void TForm_Convert::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Showing it again from the tray is no new activation.
    if (runButton_ == RunButton::Start && !activating_) {
        activating_ = true;
        // Waits for the event loop, so the run starts after the show event has been handled.
        // activating_ keeps a second show in the meantime from queueing another start.
        QTimer::singleShot(0, this, [this] {
            activating_ = false;
            // Checked again because the user may have pressed the button before the timer fired;
            // FormActivate would then act as a click on Pause.
            if (runButton_ == RunButton::Start) FormActivate();
        });
    }
}

// The times are reset before the start, so anything reported while startRun works is not
// overwritten. A remaining time of -1 means unknown. Cancel is enabled again because RunFinished
// switches it off.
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
    if (runButton_ == RunButton::Start) {
        // The state leaves Start before the host is called, so a show event or a click that comes
        // in during startRun cannot start the run a second time.
        setRunButton(RunButton::Pause);
        host_.startRun();
        Button2->setEnabled(true);
        Timer1->start();
        host_.setTrayPauseCaption(tr("Pause"));
    } else if (runButton_ == RunButton::Pause) {
        host_.pauseRun();
        setRunButton(RunButton::Resume);
        // Elapsed time is a count of timer ticks, so stopping the timer is what keeps a pause out
        // of it.
        Timer1->stop();
        host_.setTrayPauseCaption(tr("Resume"));
    } else if (runButton_ == RunButton::Resume) {
        host_.resumeRun();
        setRunButton(RunButton::Pause);
        Timer1->start();
        host_.setTrayPauseCaption(tr("Pause"));
    } else if (runButton_ == RunButton::Finish) {
        Timer1->stop();
        close();
    }
}

// Does the work of a click on Pause, but only while the run is going, so a repeated request does
// not pause twice. The tray item's caption is not touched here.
void TForm_Convert::PauseFromTray() {
    if (runButton_ != RunButton::Pause) return;
    host_.pauseRun();
    setRunButton(RunButton::Resume);
    Timer1->stop();
}

void TForm_Convert::ResumeFromTray() {
    if (runButton_ != RunButton::Resume) return;
    host_.resumeRun();
    setRunButton(RunButton::Pause);
    Timer1->start();
}

void TForm_Convert::Button_cancelClick() { close(); }

// The inherited reject() would hide the dialog at once, past the question and past the host's
// convertClosed.
void TForm_Convert::reject() { close(); }

// QDialog's own handler is not called: it calls reject(), which here calls close() again.
void TForm_Convert::closeEvent(QCloseEvent* event) {
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    FormClose();
}

bool TForm_Convert::FormCloseQuery() {
    // Background is off while the question is open, so the window cannot go to the tray underneath
    // it.
    Button2->setEnabled(false);
    // In the tray, before the start and after the end the dialog closes without a question, and
    // stopRun is not called.
    if (host_.inTray() || runButton_ == RunButton::Finish || runButton_ == RunButton::Start) {
        Timer1->stop();
        return true;
    }
    if (message_.warning(StopQuestion, MessageButtons::OkCancel) != MessageResult::Ok) {
        // The run goes on (or stays paused); Background is back.
        Button2->setEnabled(true);
        return false;
    }
    // Reached only after OK. The clock stops first, as stopRun returns only when the tasks have
    // ended.
    Timer1->stop();
    host_.stopRun();
    return true;
}

void TForm_Convert::FormClose() {
    Timer1->stop();
    PREVIEW_CHECK->setEnabled(true);
    host_.convertClosed();
}

// Connected to clicked, so only the user's own click gets here and not a setChecked in code. The
// encoder's pictures are switched together with the box.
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
    // One tick is 1000 ms, added as 1000000 µs; after 75 ticks the time stands at 75 seconds. A
    // tick that comes late still counts as one second.
    elapsed_ += 1000000;
    Label5->setText(timeText(elapsed_));
    Label7->setText(remaining_ < 0 ? QStringLiteral("??:??:??") : timeText(remaining_));

    // "Converting..." while no percentage has come for the current task.
    const QString text = Gauge->format();
    if (text.isEmpty() || text.contains(QLatin1Char('C'))) {
        static const char* const dots[] = {".", "..", "...", ""};
        const QString animated = tr("Converting") + QLatin1String(dots[animationStep_ - 1]);
        // Steps run 1, 2, 3, 4 and back to 1 (4 % 4 + 1), which shows one, two, three and no dots.
        animationStep_ = animationStep_ % 4 + 1;
        // The bar creeps up by one each second and goes from 99 back to 1, so it never looks
        // finished. The total gauge below takes only the text and keeps its value.
        const int next = Gauge->value() >= 99 ? 1 : Gauge->value() + 1;
        setGauge(Gauge, next, animated);
        Main_Gauge->setFormat(animated);
    }
}

void TForm_Convert::ShowTaskLine(const QString& taskLine) { Label1->setText(taskLine); }

void TForm_Convert::ShowProgress(const QString& taskLine, int percent, int total) {
    // A percent sign at the end of the format is no placeholder for Qt, so "37 %" appears as
    // written.
    setGauge(Gauge, percent, QString::number(percent) + QStringLiteral(" %"));
    Label1->setText(taskLine);
    setGauge(Main_Gauge, total, QString::number(total) + QStringLiteral(" %"));
}

void TForm_Convert::ShowPreview(const TBitmap& bitmap) {
    // A picture can still arrive after the box was cleared; it is dropped, and the hidden preview
    // is not repainted for nothing.
    if (!PREVIEW_CHECK->isChecked()) return;
    Image_preview->showBitmap(bitmap);
}

void TForm_Convert::TaskFinished() {
    setGauge(Gauge, 100, QStringLiteral("100 %"));
    Image_preview->fillBlack();
}

// With the state at Finish a click on the button, or Escape, closes without a question. Cancel and
// Background go off because there is nothing left to stop or hide.
void TForm_Convert::RunFinished() {
    setGauge(Gauge, 100, QStringLiteral("100 %"));
    setGauge(Main_Gauge, 100, QStringLiteral("100 %"));
    Image_preview->fillBlack();
    setRunButton(RunButton::Finish);
    Button_cancel->setEnabled(false);
    Timer1->stop();
    Label7->setText(QStringLiteral("00:00:00"));
    Button2->setEnabled(false);
}
