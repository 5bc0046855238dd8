/*
 * Shows an update download in a modal dialog and turns its buttons into calls on the download
 * object, which does the fetching. Run hands over the pending files and enters exec(); being shown
 * resets the gauge and starts a short timer, whose tick starts the download. The download's
 * signals then move the counter and the gauge, and its finished signal closes the dialog. Cancel,
 * Escape and the close button share one path that may ask first; accepting and rejecting both end
 * in done().
 */
#include "aux/update_dialog.h"

#include "widgets/designed_layout.h"

#include <QBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

namespace {

// The gauge shows a length of any size in this many steps.
constexpr int GaugeSteps = 10000;

} // namespace

// services_ is declared before download_, so it takes its copy before the move empties the
// argument.
TForm_Update::TForm_Update(UpdateServices services, QNetworkAccessManager& network, QWidget* parent)
    : QDialog(parent), services_(services), download_(std::move(services), network) {
    setObjectName(QStringLiteral("Form_Update"));
    setWindowTitle(tr("Updating"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    Label6 = new QLabel(tr("Updating ..."), this);
    Label6->setObjectName(QStringLiteral("Label6"));
    Label1 = new QLabel(QStringLiteral("[1/1]"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Gauge1 = new QProgressBar(this);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->setMinimumHeight(24);
    Gauge1->setRange(0, GaugeSteps);
    Gauge1->setValue(0);
    Gauge1->setAlignment(Qt::AlignCenter);
    Gauge1->setFormat(QStringLiteral("0 %"));
    Button_OK = new QPushButton(tr("Download Now"), this);
    Button_OK->setObjectName(QStringLiteral("Button_OK"));
    Button_OK->hide();
    bsSkinButton2 = new QPushButton(tr("Cancel"), this);
    bsSkinButton2->setObjectName(QStringLiteral("bsSkinButton2"));
    // Keeps the Enter key from pressing Cancel.
    bsSkinButton2->setAutoDefault(false);
    for (QPushButton* b : {Button_OK, bsSkinButton2}) b->setMinimumHeight(28);

    // The file's line and number over the gauge, the buttons at the foot.
    auto* line = new QHBoxLayout;
    line->addWidget(Label6, 1);
    line->addWidget(Label1);
    auto* buttons = rowOf({nullptr, Button_OK, bsSkinButton2});
    auto* rows = new QVBoxLayout;
    rows->setContentsMargins(16, 14, 16, 16);
    rows->setSpacing(10);
    rows->addLayout(line);
    rows->addWidget(Gauge1);
    rows->addStretch(1);
    rows->addLayout(buttons);
    setDesignedLayout(this, rows, QSize(436, 145));
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);

    connect(Timer1, &QTimer::timeout, this, &TForm_Update::Timer1Timer);
    connect(Button_OK, &QPushButton::clicked, this, &TForm_Update::Button_OKClick);
    connect(bsSkinButton2, &QPushButton::clicked, this, &TForm_Update::bsSkinButton2Click);
    connect(&download_, &UpdateDownload::fileStarted, this, &TForm_Update::fileStarted);
    connect(&download_, &UpdateDownload::progressed, this, &TForm_Update::progressed);
    // Every result closes the dialog the same way; a result that comes when it is already hidden
    // is ignored.
    connect(&download_, &UpdateDownload::finished, this, [this] {
        if (isVisible()) accept();
    });
}

void TForm_Update::Run(const TPendingDownloads& pending) {
    download_.setPending(pending);
    exec();
}

void TForm_Update::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as a restore after minimizing, and
    // must not start the download again.
    if (!event->spontaneous()) FormShow();
}

void TForm_Update::FormShow() {
    Label1->setText(QStringLiteral("[1/%1]").arg(download_.pending().Addresses.size()));
    Gauge1->setValue(0);
    Gauge1->setFormat(QStringLiteral("0 %"));
    Timer1->start();
}

void TForm_Update::Timer1Timer() {
    // The timer repeats, so it is stopped before the download starts.
    Timer1->stop();
    Button_OKClick();
}

void TForm_Update::Button_OKClick() {
    Button_OK->setEnabled(false);
    download_.start();
}

void TForm_Update::bsSkinButton2Click() {
    // Before the first byte of a file has arrived, Cancel closes without asking.
    if (download_.value() > 0 && download_.running()) {
        // The download waits for the answer.
        download_.hold(true);
        const MessageResult answer =
            services_.message->warning(update_messages::CancelQuestion, MessageButtons::OkCancel);
        if (answer == MessageResult::Cancel) {
            download_.hold(false);
            return;
        }
    }
    download_.cancel();
    // Calls the base class by name: this class's own reject() leads back here and would recurse
    // without end.
    QDialog::reject();
}

void TForm_Update::reject() { bsSkinButton2Click(); }

void TForm_Update::done(int result) {
    // Without this, a Cancel within the first 500 ms would still be followed by a download.
    Timer1->stop();
    Button_OK->setEnabled(true);
    QDialog::done(result);
}

void TForm_Update::fileStarted(int number, int count, qint64 length) {
    Gauge1->setValue(0);
    Label1->setText(QStringLiteral("[%1/%2]").arg(number).arg(count));
}

void TForm_Update::progressed(qint64 value, const QString& text) {
    const qint64 maximum = download_.maximum();
    // Scaled because the bar takes an int: 3,000,000 of 12,000,000 bytes gives step 2500 of 10000.
    // A length of zero shows a full gauge instead of dividing by zero.
    Gauge1->setValue(maximum > 0 ? static_cast<int>(value * GaugeSteps / maximum) : GaugeSteps);
    Gauge1->setFormat(text);
}
