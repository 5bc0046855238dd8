// The program on the desktop beyond its window: files handed over by a file
// manager ("Open with", a second start with file arguments) join the list,
// and the end of a run the user is not looking at is announced by a desktop
// notification whose click brings the window back.
#pragma once

#include "batch/conversion_run.h"

#include <QObject>
#include <QStringList>

class DesktopServices;
class TForm1;

// The start's file arguments as absolute paths (relative ones against
// `currentFolder`, file: URLs as local paths); empty arguments are dropped.
QStringList FilesFromArguments(const QStringList& arguments, const QString& currentFolder);

// Adds files and folders to the window's list as Add Files and Add Folder
// would. While a conversion runs the list only shows, so they wait for its end.
void OpenFilesInWindow(TForm1& form, const QStringList& paths);

// The user is not looking at the window: it is in the tray, hidden,
// minimised, or another program is in front.
bool WindowInBackground(bool inTray, bool visible, bool minimized, bool applicationActive);

// Counts the jobs of a run as its tasks end: a converted job (or joined
// merge job) succeeded; a job whose task failed, or a merge job that was not
// joined, failed. Merge parts are not jobs of their own.
class TRunTally {
public:
    void TaskEnded(const TTaskResult& result);
    void Reset() { succeeded_ = failed_ = 0; }
    int Succeeded() const { return succeeded_; }
    int Failed() const { return failed_; }

private:
    int succeeded_ = 0;
    int failed_ = 0;
};

// Follows the window's runs and, when one ends with the window in the
// background, asks the desktop for a notification with the run's counts; a
// click on it shows the window. Install after FormCreate (the run exists).
class TRunNotifier : public QObject {
    Q_OBJECT
public:
    TRunNotifier(TForm1& form, DesktopServices& desktop, QObject* parent = nullptr);

    const TRunTally& Tally() const { return tally_; }
    // Replaces the window-state check (tests).
    std::function<bool()> InBackground;

private:
    void finished(bool completed);
    bool inBackground() const;

    TForm1& form_;
    DesktopServices& desktop_;
    TRunTally tally_;
    // The tally belongs to the run going on; the next run starts a new one.
    bool counting_ = false;
};
