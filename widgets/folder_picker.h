// Choosing a folder (QFileDialog::getExistingDirectory) behind an interface so
// tests can script the choice.
#pragma once

#include <QString>
#include <QWidget>

#include <deque>
#include <optional>
#include <vector>

class FolderPicker {
public:
    virtual ~FolderPicker() = default;
    // The chosen folder, or nothing when the user cancelled.
    virtual std::optional<QString> pickFolder(QWidget* parent, const QString& title, const QString& startFolder) = 0;
};

class QtFolderPicker : public FolderPicker {
public:
    std::optional<QString> pickFolder(QWidget* parent, const QString& title, const QString& startFolder) override;
};

// Answers from a script (cancel once it is used up) and records the start folders.
class ScriptedFolderPicker : public FolderPicker {
public:
    std::optional<QString> pickFolder(QWidget* parent, const QString& title, const QString& startFolder) override {
        startFolders.push_back(startFolder);
        if (answers.empty()) return std::nullopt;
        std::optional<QString> answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::deque<std::optional<QString>> answers;
    std::vector<QString> startFolders;
};
