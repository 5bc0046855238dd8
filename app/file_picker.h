// Choosing the files of "Add Files" behind an interface so tests can give a
// list of paths instead of showing the dialog.
#pragma once

#include <QFileDialog>
#include <QStringList>

#include <deque>
#include <optional>

class FilePicker {
public:
    virtual ~FilePicker() = default;
    // The chosen files in the dialog's order, or nothing when cancelled.
    virtual std::optional<QStringList> pickFiles(QFileDialog& dialog) = 0;
};

// Shows the window's own dialog.
class DialogFilePicker : public FilePicker {
public:
    std::optional<QStringList> pickFiles(QFileDialog& dialog) override {
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.selectedFiles();
    }
};

// Answers from a script; cancels once it is used up.
class ScriptedFilePicker : public FilePicker {
public:
    std::optional<QStringList> pickFiles(QFileDialog& dialog) override {
        filters = dialog.nameFilters();
        selectedFilter = dialog.selectedNameFilter();
        if (answers.empty()) return std::nullopt;
        auto a = answers.front();
        answers.pop_front();
        return a;
    }
    std::deque<std::optional<QStringList>> answers;
    QStringList filters;
    QString selectedFilter;
};
