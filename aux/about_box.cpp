/*
 * Shows a modal box with the version and two links over a picture painted in code. The constructor
 * builds the labels and the grid; ShowModal() reads the addresses again, centres the box and runs
 * it. Each link changes colour on the mouse signals of its base class and, on a click, hands its
 * own text to the help link functions, which check it before the desktop gets it. The desktop
 * object is held by reference and must outlive the box.
 */
#include "aux/about_box.h"

#include "aux/help_links.h"
#include "settings/product.h"
#include "widgets/designed_layout.h"
#include "widgets/plain_text.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

// ---------------------------------------------------------------- TLinkLabel

TLinkLabel::TLinkLabel(QWidget* parent) : TQorImage(parent) {
    // Left to itself, QLabel guesses the format and would render an address that looks like HTML
    // as markup.
    setTextFormat(Qt::PlainText); // the addresses come from the settings
    setCursor(Qt::PointingHandCursor);
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
}

void TLinkLabel::setColor(const QColor& color) {
    color_ = color;
    // The application's style sheet sets the text colour of every widget; a
    // label's own sheet is the one way to give it another.
    setStyleSheet(QStringLiteral("color: %1; text-decoration: underline;").arg(color.name()));
}

// A click counts when the left button is released inside the label. Qt keeps sending mouse events
// to the widget that was pressed, so dragging off before letting go cancels it.
void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    TQorImage::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

// ---------------------------------------------------------------- TForm_About

TForm_About::TForm_About(AppFolders folders, DesktopServices& desktop, QWidget* parent)
    : QDialog(parent), folders_(std::move(folders)), desktop_(desktop) {
    setObjectName(QStringLiteral("Form_About"));
    setWindowTitle(tr("About"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    // The picture behind everything, drawn again for each size (resizeEvent).
    Background = new QLabel(this);
    Background->setObjectName(QStringLiteral("Background"));

    Label4 = new QLabel(tr("Version"), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    ver = new QLabel(ProductVersion, this);
    ver->setObjectName(QStringLiteral("ver"));
    for (QLabel* text : {Label4, ver}) text->setStyleSheet(QStringLiteral("color: #d4e3f8;"));
    auto* support = new QLabel(tr("Support:"), this);
    support->setObjectName(QStringLiteral("SupportCaption"));
    auto* web = new QLabel(tr("Web:"), this);
    web->setObjectName(QStringLiteral("WebCaption"));
    for (QLabel* caption : {support, web}) caption->setStyleSheet(QStringLiteral("color: #9cb0cc;"));

    Label1 = new TLinkLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new TLinkLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label1->setColor(LinkColor);
    Label2->setColor(LinkColor);
    LoadAddresses();

    ButtonOK = new QPushButton(tr("OK"), this);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    ButtonOK->setDefault(true);

    // Under the picture's title: the version, the two addresses with their
    // captions, and OK under the picture's line.
    auto* rows = new QGridLayout;
    // The top margin of 88 clears the painted square, which ends at y = 66, and the left margin of
    // 22 lines up with its left edge.
    rows->setContentsMargins(22, 88, 12, 14);
    rows->setHorizontalSpacing(6);
    rows->setVerticalSpacing(6);
    rows->addWidget(Label4, 0, 0);
    rows->addWidget(ver, 0, 1);
    rows->setRowMinimumHeight(1, 6);
    rows->addWidget(support, 2, 0);
    rows->addWidget(Label1, 2, 1);
    rows->addWidget(web, 3, 0);
    rows->addWidget(Label2, 3, 1);
    // Row 4 is empty and takes the spare height, which keeps OK at the bottom.
    rows->setRowStretch(4, 1);
    rows->setRowMinimumHeight(4, 20);
    rows->addWidget(ButtonOK, 5, 0, 1, 2, Qt::AlignRight);
    rows->setColumnStretch(1, 1);
    setDesignedLayout(this, rows, QSize(FormWidth, FormHeight));

    connect(Label1, &TQorImage::mouseEnter, this, &TForm_About::Label1MouseEnter);
    connect(Label1, &TQorImage::mouseLeave, this, &TForm_About::Label1MouseLeave);
    connect(Label1, &TLinkLabel::clicked, this, &TForm_About::Label1Click);
    connect(Label2, &TQorImage::mouseEnter, this, &TForm_About::Label2MouseEnter);
    connect(Label2, &TQorImage::mouseLeave, this, &TForm_About::Label2MouseLeave);
    connect(Label2, &TLinkLabel::clicked, this, &TForm_About::Label2Click);
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
}

// The picture is painted for the exact size, so the gradient and the line, which is placed from
// the bottom edge, fit without scaling. lower() keeps it behind the labels, which share the same
// parent.
void TForm_About::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    Background->setGeometry(rect());
    Background->setPixmap(QPixmap::fromImage(makeAboutImage(size())));
    Background->lower();
}

void TForm_About::LoadAddresses() {
    Label1->setText(helplinks::readSupportMail(folders_));
    Label2->setText(helplinks::readProductPage(folders_));
    // An address too long for the box can still be read in full.
    for (TLinkLabel* link : {Label1, Label2}) link->setToolTip(PlainToolTip(link->text()));
}

// Uses the full screen area, panels included, and adds its origin so that a second monitor works.
// On a 1920 x 1080 screen at 0,0 a box of 375 x 240 goes to x = 960 - 187 = 773 and y = 540 - 120
// = 420.
void TForm_About::CentreOnScreen() {
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->geometry();
    move(area.x() + area.width() / 2 - width() / 2, area.y() + area.height() / 2 - height() / 2);
}

int TForm_About::ShowModal() {
    LoadAddresses();
    CentreOnScreen();
    return exec();
}

void TForm_About::Label1MouseEnter() { Label1->setColor(LinkHoverColor); }
void TForm_About::Label1MouseLeave() { Label1->setColor(LinkColor); }
// Opens the text the link shows, not a fresh read of the settings.
void TForm_About::Label1Click() { helplinks::openMail(Label1->text(), desktop_); }
void TForm_About::Label2MouseEnter() { Label2->setColor(LinkHoverColor); }
void TForm_About::Label2MouseLeave() { Label2->setColor(LinkColor); }
void TForm_About::Label2Click() { helplinks::openWebPage(Label2->text(), desktop_); }

QImage makeAboutImage(QSize size) {
    // Dark, like the splash: both link colours read well on it.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, size.width(), size.height());
    background.setColorAt(0.0, QColor(0x17, 0x3a, 0x6e));
    background.setColorAt(1.0, QColor(0x0c, 0x1d, 0x38));
    // A new QImage has undefined content; this opaque fill sets every pixel before anything else
    // is drawn.
    p.fillRect(image.rect(), background);

    const QRectF mark(22, 18, 48, 48);
    p.setPen(QPen(QColor(0x9c, 0xc2, 0xf5), 2));
    p.setBrush(QColor(0x3d, 0x86, 0xe0));
    p.drawRoundedRect(mark, 9, 9);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The mark spans 22 to 70 across and 18 to 66 down, so the triangle's corners are (40, 30),
    // (40, 54) and (59, 42).
    const QPointF play[] = {{mark.left() + 18, mark.top() + 12},
                            {mark.left() + 18, mark.bottom() - 12},
                            {mark.right() - 11, mark.center().y()}};
    p.drawPolygon(play, 3);

    QFont title = p.font();
    title.setPixelSize(20);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    // The text starts 14 pixels right of the mark and ends 10 before the right edge: a width of
    // 375 leaves 281.
    p.drawText(QRectF(84, 16, size.width() - 94, 28), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Movaro Video Converter"));
    QFont subtitle = title;
    subtitle.setPixelSize(13);
    subtitle.setBold(false);
    p.setFont(subtitle);
    p.setPen(QColor(0xd4, 0xe3, 0xf8));
    p.drawText(QRectF(84, 44, size.width() - 94, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Lumeq"));

    p.setPen(QColor(0x2c, 0x4a, 0x78));
    // At a height of 240 the line lies at y = 188. With the layout's bottom margin of 14, 38
    // pixels remain under it for OK.
    p.drawLine(QPointF(12, size.height() - 52), QPointF(size.width() - 12, size.height() - 52));
    return image;
}
