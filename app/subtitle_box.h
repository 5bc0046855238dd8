// The settings panel's "Subtitles" box: a job's choice "Subtitles: None /
// Keep / Burn track N" among the tracks it offers (its own, the files beside
// it). A choice the job cannot take is shown greyed with its reason; the
// box says so when text subtitles cannot be burnt in. It follows the job it
// shows through the session's change event and stores through
// TJobSession::SetSubtitles.
#pragma once

#include "batch/job_session.h"

#include <QGroupBox>

#include <functional>

class QComboBox;
class QLabel;

class TSubtitleBox : public QGroupBox {
    Q_OBJECT
public:
    // `target`: the job a choice goes to (null: the shown job).
    TSubtitleBox(TJobSession& session, std::function<TJobNode*()> target, QWidget* parent = nullptr);
    ~TSubtitleBox() override;

    // The job whose choice is shown; null empties the box.
    void ShowJob(TJobNode* job);
    // The box's handler: item `index` was chosen.
    void subtitlesChange(int index);

    QComboBox* Subtitles = nullptr;
    QLabel* SubtitleNote = nullptr; // why a choice is not offered

private:
    void fill();

    TJobSession& session_;
    std::function<TJobNode*()> target_;
    int subscription_ = 0;
    TJobNode* shown_ = nullptr;
    bool filling_ = false;
};
