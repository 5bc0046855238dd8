// What a long language and a scaled screen do to the windows: a translator
// that makes every text 40 % longer, and a check that finds each shown text
// that its widget cuts off, measured with the widget's font against the room
// its style gives the text.
#pragma once

#include <QString>
#include <QTranslator>

#include <vector>

class QWidget;

// Every text 40 % longer (letters of the text itself appended before its
// closing punctuation, so "Output Folder:" stays a caption with a colon).
class LongTranslator : public QTranslator {
public:
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* disambiguation, int n) const override;
    static QString Lengthen(const QString& text);
};

struct CutText {
    QString widget; // object name, or class name when it has none
    QString text;
    int needed = 0;
    int room = 0;
};

// The labels, buttons, check and radio boxes, group titles, tab titles and
// list headers of `window` that are shown and whose text does not fit.
std::vector<CutText> CutTexts(QWidget* window);

// "name: text (needs N, has M)" per line, for failure messages.
QString Describe(const std::vector<CutText>& cuts);
