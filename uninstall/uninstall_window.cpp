/*
 * Runs the removal behind a small fixed window. The constructor builds the widgets and ends in
 * FormCreate, which asks, reads and checks the list, and leaves either checked entries or
 * stopFlag_ behind. Showing the window starts Timer1, and its first tick does the whole removal in
 * one call, with the window itself passed along as the RunView that receives paths, progress and
 * waits. Nothing is deleted before that tick, and stopFlag_ is what holds it back.
 */
#include "uninstall/uninstall_window.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Waits while the window keeps answering.
void waitAnswering(int milliseconds) {
    // A nested event loop: painting, input and other timers are served during the wait, so slots
    // of the window can run before this returns.
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

TForm1::TForm1(const QString& programFile, UninstallMessages& messages, UninstallPage& page, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      messages_(messages), page_(page), programFile_(programFile), wait_(waitAnswering) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(tr("Movaro Video Converter Uninstall"));
    setFixedSize(FormWidth, FormHeight);

    Label29 = new QLabel(tr("Uninstall Status"), this);
    Label29->setObjectName(QStringLiteral("Label29"));
    QFont bold = Label29->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    Label29->setFont(bold);
    Label28 = new QLabel(tr("Please wait while Movaro Video Converter is removed from your computer."), this);
    Label28->setObjectName(QStringLiteral("Label28"));
    Label28->setWordWrap(true);
    Label27 = new QLabel(tr("Uninstall Movaro Video Converter..."), this);
    Label27->setObjectName(QStringLiteral("Label27"));
    Label30 = new QLabel(this);
    Label30->setObjectName(QStringLiteral("Label30"));
    // A long path is cut, not widening the fixed window.
    Label30->setMinimumWidth(1);
    Label30->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    Button14 = new QPushButton(tr("Cancel"), this);
    Button14->setObjectName(QStringLiteral("Button14"));
    // The removal cannot be stopped half-way: the button shows as inactive.
    Button14->setEnabled(false);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->hide();
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->addWidget(Label29);
    layout->addSpacing(8);
    layout->addWidget(Label28);
    layout->addSpacing(24);
    layout->addWidget(Label27);
    layout->addWidget(Label30);
    layout->addWidget(ProgressBar1);
    layout->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button14);
    layout->addLayout(buttons);

    // Has to come last: loadList fills ListBox1, and the question or error box opens from inside
    // the constructor.
    FormCreate();
}

void TForm1::FormCreate() {
    stopFlag_ = false;
    const QFileInfo program(programFile_);
    programDir_ = program.absolutePath();
    if (!programDir_.endsWith(u'/')) programDir_ += u'/';

    // The name must match exactly: a program file called "Uninstall" asks, while "uninstall" goes
    // straight on to the list. After a No the list is not even read, so entries_ stays empty.
    if (program.fileName() == QuestionName &&
        !messages_.question(tr("Tip"), tr("Are you sure you want to completely remove Movaro Video Converter and all "
                                          "of it's components?"))) {
        stopFlag_ = true;
        declined_ = true;
        return;
    }

    std::string refusal;
    if (!loadList(refusal)) {
        stopFlag_ = true;
        // An empty refusal means the folder could not be resolved, or the list was missing or
        // lacked its marker; only a refused line is kept and logged.
        if (!refusal.empty()) {
            refusal_ = QString::fromLocal8Bit(refusal.c_str());
            qWarning("%s", refusal.c_str());
        }
        messages_.plain(tr("Uninstall error!"));
        close();
    }
}

bool TForm1::loadList(std::string& refusal) {
    if (!uninstall::installationOf(QFile::encodeName(programFile_).toStdString(), installation_)) return false;
    bool read = false;
    // The first readable file decides. If it lacks the marker, loading fails without a look at the
    // next folder.
    for (const auto& file : uninstall::listFiles(installation_))
        if ((read = uninstall::readLines(file, lines_))) break;
    ListBox1->clear();
    for (const auto& line : lines_) ListBox1->addItem(QString::fromLocal8Bit(line.c_str()));
    if (!read || !uninstall::isUninstallList(lines_)) return false;
    // A list naming anything outside this installation is refused whole.
    size_t bad = 0;
    std::string why;
    if (uninstall::checkList(lines_, installation_, entries_, bad, why)) return true;
    refusal = "Uninstall.txt line " + std::to_string(bad + 1) + " refused (" + why + "): " + lines_[bad];
    return false;
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
}

void TForm1::FormShow() {
    // A further show event while the second is running does not start the count again.
    if (!Timer1->isActive()) Timer1->start();
}

void TForm1::Timer1Timer() {
    // Timer1 repeats, and the waits below run an event loop; left running, it would start a second
    // removal inside the first.
    Timer1->stop();
    // A stopped run ends here without emitting finished(), so a caller has to look at stopFlag()
    // as well.
    if (stopFlag_) return;

    // Progress is the line's index in the list, and index 0 is the marker. A marker with five
    // lines gives size 6 and the range 1 to 5, so the last line fills the bar.
    ProgressBar1->setRange(1, static_cast<int>(lines_.size()) - 1);
    ProgressBar1->reset();
    show();
    wait(200);

    uninstall::removeDesktopEntries(uninstall::applicationFoldersFromEnvironment(), installation_);
    uninstall::removeListed(lines_, entries_, installation_, *this);

    messages_.information(tr("Tip"), tr("Movaro Video Converter was successfully removed from your computer."));
    page_.open(UninstallPageUrl);
    QCoreApplication::processEvents();
    close();
    emit finished();
}

void TForm1::showPath(const std::string& path) { Label30->setText(QString::fromLocal8Bit(path.c_str())); }

void TForm1::setProgress(int position) { ProgressBar1->setValue(position); }

void TForm1::wait(int milliseconds) {
    // An empty function given to setWait() means no waiting at all; calling it unchecked would
    // throw.
    if (wait_) wait_(milliseconds);
}
