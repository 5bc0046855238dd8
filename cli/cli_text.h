// movaro-cli's texts for a person (the help, the messages on standard error)
// in the user's language. Each English text is marked where it is written,
// QT_TRANSLATE_NOOP("movaro-cli", "..."), so that lupdate finds it, and is
// translated where it is printed; without a translation it is printed as
// written. What movaro-cli prints for other programs (the profile list, the
// file descriptions, the dry run's tasks, the JSON lines, the outputs'
// paths) is never translated.
#pragma once

#include <QCoreApplication>
#include <QString>

#include <string>

namespace cli {

// A text of another context in the user's language (a translate function
// for the rules below movaro-cli, such as naming::PatternProblem).
inline std::string Translate(const char* context, const char* english) {
    return QCoreApplication::translate(context, english).toStdString();
}

// `english` in the user's language, its %1, %2 ... filled with `values` (UTF-8).
template <class... TValues>
std::string Text(const char* english, const TValues&... values) {
    QString text = QCoreApplication::translate("movaro-cli", english);
    if constexpr (sizeof...(values) > 0) text = text.arg(QString::fromStdString(std::string(values))...);
    return text.toStdString();
}

} // namespace cli
