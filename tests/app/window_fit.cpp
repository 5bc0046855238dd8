/*
 * Stretches texts to stand in for a wordier language, then measures which shown texts no longer
 * fit their widgets. LongTranslator builds its answer from the source text alone, so it needs no
 * catalogue. CutTexts walks a window's widget tree and passes each widget to the checker for its
 * type. The checkers append to one shared list, which Describe turns into lines of text. Sizes are
 * read as they stand at the call, so the layout must have settled before CutTexts runs.
 */
#include "tests/app/window_fit.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTextDocument>

// "Output Folder:" has 14 characters, so extra is (28 + 4) / 5 = 6. The first six letters,
// lowercased, go in before the colon: "Output Folderoutput:".
QString LongTranslator::Lengthen(const QString& text) {
    if (text.isEmpty()) return text;
    QString letters;
    for (QChar c : text)
        if (c.isLetter()) letters += c;
    // This return also keeps the modulo below from dividing by zero.
    if (letters.isEmpty()) return text;          // "/", "..": nothing a language changes
    const int extra = (text.size() * 2 + 4) / 5; // 40 %, rounded up
    QString padding;
    // The letters repeat from the start when the padding is longer than they are.
    for (int i = 0; i < extra; ++i) padding += letters[i % letters.size()].toLower();
    // Before the closing punctuation and blanks ("Output Folder:", "Save profile as...").
    int end = text.size();
    while (end > 0 && !text[end - 1].isLetterOrNumber() && text[end - 1] != QLatin1Char(')')) --end;
    // A closing parenthesis stops the backward scan, so "Size (MB)" becomes "Size (MB)size" and
    // the bracketed part stays whole.
    return text.left(end) + padding + text.mid(end);
}

QString LongTranslator::translate(const char*, const char* sourceText, const char*, int) const {
    return Lengthen(QString::fromUtf8(sourceText));
}

namespace {

QString nameOf(const QWidget* widget) {
    return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                          : widget->objectName();
}

// Width and height that `text` takes in `font` (several lines where it has line breaks).
QSize textSize(const QWidget* widget, const QString& text, bool mnemonic) {
    // With the flag, "&Save" is measured as "Save"; without it the ampersand counts as a drawn
    // character.
    return widget->fontMetrics().size(mnemonic ? Qt::TextShowMnemonic : 0, text);
}

// Width is judged first and height only when the width fits, so one text adds at most one entry.
void check(std::vector<CutText>& cuts, const QWidget* widget, const QString& text, QSize needed, QRect room) {
    if (needed.width() > room.width())
        cuts.push_back({nameOf(widget), text, needed.width(), room.width()});
    else if (needed.height() > room.height())
        cuts.push_back({nameOf(widget), text + QStringLiteral(" (height)"), needed.height(), room.height()});
}

void checkLabel(std::vector<CutText>& cuts, const QLabel* label) {
    const QString text = label->text();
    if (text.isEmpty() || !label->pixmap().isNull()) return;
    const int margin = label->margin();
    QRect room = label->contentsRect().adjusted(margin, margin, -margin, -margin);
    // A negative indent means that none was set, so it must not widen the room.
    room.setWidth(room.width() - std::max(0, label->indent()));
    const bool rich =
        label->textFormat() == Qt::RichText || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    QSize needed;
    if (rich) {
        QTextDocument document;
        document.setDefaultFont(label->font());
        // A QTextDocument has a margin of its own by default, which would be counted as part of
        // the text.
        document.setDocumentMargin(0);
        document.setHtml(text);
        if (label->wordWrap()) document.setTextWidth(room.width());
        // Wrapped text is laid out at the room's width, so its needed width is given as 0 and only
        // the height can fail. Fractions round up, as a partly covered pixel still needs room.
        needed = QSize(static_cast<int>(std::ceil(label->wordWrap() ? 0 : document.idealWidth())),
                       static_cast<int>(std::ceil(document.size().height())));
    } else if (label->wordWrap()) {
        needed = label->fontMetrics()
                     .boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap | Qt::TextShowMnemonic, text)
                     .size();
        needed.setWidth(0);
    } else {
        // A plain label treats an ampersand as a mnemonic only when it has a buddy.
        needed = textSize(label, text, label->buddy() != nullptr);
    }
    check(cuts, label, text, needed, room);
}

void checkButton(std::vector<CutText>& cuts, QAbstractButton* button) {
    const QString text = button->text();
    if (text.isEmpty()) return;
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = text;
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    QStyle::SubElement element = QStyle::SE_PushButtonContents;
    if (qobject_cast<QCheckBox*>(button))
        element = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<QRadioButton*>(button))
        element = QStyle::SE_RadioButtonContents;
    else if (!qobject_cast<QPushButton*>(button))
        return;
    // The style works out the contents rectangle from the option, so text, icon and type must be
    // set before this call.
    const QRect room = button->style()->subElementRect(element, &option, button);
    QSize needed = textSize(button, text, true);
    // The icon shares the rectangle with the text: a 50 pixel text with a 16 pixel icon needs 70.
    if (!option.icon.isNull()) needed.rwidth() += option.iconSize.width() + 4;
    check(cuts, button, text, needed, room);
}

void checkGroupTitle(std::vector<CutText>& cuts, const QGroupBox* group) {
    const QString title = group->title();
    if (title.isEmpty()) return;
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = title;
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    option.textAlignment = group->alignment();
    QRect label = group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
    // The title's room runs from where it starts to the box's right edge.
    const QRect room(label.left(), label.top(), group->width() - label.left(), label.height());
    // A title starting at x = 9 in a box 200 wide has 191 pixels of room.
    QSize needed = textSize(group, title, true);
    check(cuts, group, title, needed, room);
}

void checkHeader(std::vector<CutText>& cuts, const QHeaderView* header) {
    if (!header->model() || header->orientation() != Qt::Horizontal) return;
    for (int section = 0; section < header->count(); ++section) {
        if (header->isSectionHidden(section)) continue;
        const QString text = header->model()->headerData(section, Qt::Horizontal).toString();
        // The size hint covers the section's margins as well as its text, so it is compared with
        // the full section size.
        const int needed = header->sectionSizeHint(section);
        if (needed > header->sectionSize(section))
            cuts.push_back({nameOf(header), text, needed, header->sectionSize(section)});
    }
}

void checkTabs(std::vector<CutText>& cuts, const QTabBar* tabs) {
    // The bar is judged as a whole, so a shortfall gives one entry with the titles joined.
    if (tabs->sizeHint().width() > tabs->width()) {
        QStringList titles;
        for (int i = 0; i < tabs->count(); ++i) titles << tabs->tabText(i);
        cuts.push_back({nameOf(tabs), titles.join(QStringLiteral(" | ")), tabs->sizeHint().width(), tabs->width()});
    }
}

} // namespace

std::vector<CutText> CutTexts(QWidget* window) {
    std::vector<CutText> cuts;
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* widget : widgets) {
        // Child dialogs are found too, but they are windows of their own and are skipped.
        // isVisibleTo leaves out widgets hidden inside the window, such as those on a tab page
        // that is not current.
        if (widget->window() != window || !widget->isVisibleTo(window)) continue;
        if (auto* label = qobject_cast<QLabel*>(widget))
            checkLabel(cuts, label);
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            checkButton(cuts, button);
        else if (auto* header = qobject_cast<QHeaderView*>(widget))
            checkHeader(cuts, header);
        else if (auto* tabs = qobject_cast<QTabBar*>(widget))
            checkTabs(cuts, tabs);
        if (auto* group = qobject_cast<QGroupBox*>(widget)) checkGroupTitle(cuts, group);
    }
    return cuts;
}

QString Describe(const std::vector<CutText>& cuts) {
    QString text;
    for (const CutText& cut : cuts)
        text +=
            QStringLiteral("%1: \"%2\" (needs %3, has %4)\n").arg(cut.widget, cut.text).arg(cut.needed).arg(cut.room);
    return text;
}
