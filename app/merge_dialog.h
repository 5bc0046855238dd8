// The Merge dialog: the list's files on the left, the merge groups and the
// selected group's files in joining order. The groups themselves live in a
// TMergeGroups (no widgets); the dialog shows it in its lists, keeps each
// list's identifiers in a hidden list beside it, and enables its buttons by
// what is selected. Created once with the main window's first use of it, so
// the group-name counter runs on through the program run.
#pragma once

#include "batch/job_session.h"
#include "batch/merge_groups.h"

#include <QDialog>

#include <cstdint>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class TQorButton;

class TForm_Merge : public QDialog {
    Q_OBJECT
public:
    // New groups take their identifiers from the session.
    explicit TForm_Merge(TJobSession& session, QWidget* parent = nullptr);

    TMergeGroups& Model() { return model_; }
    // Shows the model in the lists (after the main window filled it).
    void Fill();

    // Handlers (the designed names).
    void FormActivate();
    void button_mergeClick();
    void QorButton_1Click();
    void QorButton2Click();
    void button_splitClick();
    void Button_upClick();
    void button_downClick();
    void ListBox1Click();
    void ListBox2Click();
    void ListBox3Click();
    // Double click, Enter or F2 on a group: the name is edited in place.
    void ListBox2DblClick();
    // Enter, arrow up or arrow down leave the edit for the groups list.
    void Edit1KeyDown(int key);
    // Leaving the edit stores its text as the group's name.
    void Edit1Exit();
    void Button_OKClick();
    // "Copy if possible" ticked or unticked: the selected group's option.
    void CheckBox_copyClick();

    // Controls (member names are the designed control names).
    QListWidget* ListBox1 = nullptr;   // ungrouped files
    QListWidget* ListBox11 = nullptr;  // their job identifiers (hidden)
    QListWidget* ListBox2 = nullptr;   // groups
    QListWidget* ListBox22 = nullptr;  // their identifiers (hidden)
    QListWidget* ListBox3 = nullptr;   // the selected group's files
    QListWidget* ListBox33 = nullptr;  // their identifiers (hidden)
    TQorButton* QorButton_1 = nullptr; // into the group
    TQorButton* QorButton2 = nullptr;  // out of the group
    QPushButton* button_merge = nullptr;
    QPushButton* button_split = nullptr;
    QPushButton* Button_up = nullptr;
    QPushButton* button_down = nullptr;
    QLineEdit* Edit1 = nullptr;
    // The selected group's "copy if possible" (below the lists).
    QCheckBox* CheckBox_copy = nullptr;
    QPushButton* Button_OK = nullptr;
    QPushButton* button_cancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showUngrouped();
    void showGroups();
    void showItems();
    void showCopy();
    std::vector<int> selectedRows(QListWidget* list) const;
    int selectedRow(QListWidget* list) const;
    // Selects one row without running the list's handler.
    void selectRow(QListWidget* list, int row);
    void enableMove(int row);

    TMergeGroups model_;
    TJobSession& session_;
    int renaming_ = -1; // the group whose name Edit1 edits
    bool filling_ = false;
};
