// Text from outside the program (file names and paths, file metadata, update
// lists, addresses from the settings) is always shown as the characters it
// holds. Qt would take such text as rich text when it looks like HTML:
// links that open any address, pictures loaded from anywhere.
#pragma once

#include <QLabel>
#include <QString>
#include <QTextDocument>

// A label that shows its text literally.
inline QLabel* PlainLabel(QLabel* label) {
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A tool tip that shows `text` literally (tool tips have no plain mode of
// their own: the text is escaped into a paragraph that keeps its lines).
inline QString PlainToolTip(const QString& text) {
    return text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}
