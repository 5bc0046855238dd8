/*
 * Brings files from outside into the window's list and reports the end of a run. Arguments become
 * clean absolute paths, which OpenFilesInWindow adds once no conversion is going on. TRunNotifier
 * puts itself in front of the run's two callbacks, counts results in a TRunTally and asks for a
 * notification when a completed run ends in the background.
 */
#include "app/desktop_integration.h"

#include "app/convert_dialog.h"
#include "app/main_window.h"
#include "widgets/desktop_services.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QUrl>

QStringList FilesFromArguments(const QStringList& arguments, const QString& currentFolder) {
    QStringList files;
    for (const QString& argument : arguments) {
        if (argument.isEmpty()) continue;
        QString path = argument;
        if (argument.startsWith(QLatin1String("file:"))) {
            const QUrl url(argument);
            if (!url.isLocalFile()) continue;
            path = url.toLocalFile();
        }
        // An absolute path ignores the folder; with /home/clips as the folder, "../a.avi" becomes
        // /home/a.avi. Nothing checks that the file exists.
        files.append(QDir::cleanPath(QDir(currentFolder).absoluteFilePath(path)));
    }
    return files;
}

void OpenFilesInWindow(TForm1& form, const QStringList& paths) {
    if (paths.isEmpty()) return;
    if (form.Converting()) {
        // Checked again a little later: the run's end has no signal of its own.
        QPointer<TForm1> window(&form);
        // Tries again every half second for as long as the run lasts, with its own copy of the
        // paths.
        QTimer::singleShot(500, &form, [window, paths] {
            if (window) OpenFilesInWindow(*window, paths);
        });
        return;
    }
    QStringList files;
    for (const QString& path : paths) {
        if (QFileInfo(path).isDir())
            form.AddFolder(path);
        else
            files.append(path);
    }
    // Folders were added on the way and files go in together afterwards, so a.avi, a folder and
    // b.avi end up as the folder, a.avi, b.avi.
    form.AddFiles(files);
}

bool WindowInBackground(bool inTray, bool visible, bool minimized, bool applicationActive) {
    return inTray || !visible || minimized || !applicationActive;
}

// A merge pass with a negative task index counts as failed whenever it did not finish, even
// without the Failed flag. A result that fits neither case is not counted.
void TRunTally::TaskEnded(const TTaskResult& result) {
    if (result.MergePart) return; // the merge job counts once, when joined (or not)
    if (result.Finished)
        ++succeeded_;
    else if (result.Failed || (result.MergePass && result.TaskIndex < 0))
        ++failed_;
}

TRunNotifier::TRunNotifier(TForm1& form, DesktopServices& desktop, QObject* parent)
    : QObject(parent), form_(form), desktop_(desktop) {
    if (!form.Run) return;
    // The window's handler is kept and called from the new one. The new one holds this, so the
    // notifier must live as long as the run can call it.
    auto taskEnded = std::move(form.Run->OnTaskEnded);
    form.Run->OnTaskEnded = [this, taskEnded](const TTaskResult& result) {
        if (!counting_) {
            tally_.Reset();
            counting_ = true;
        }
        tally_.TaskEnded(result);
        if (taskEnded) taskEnded(result);
    };
    auto runFinished = std::move(form.Run->OnFinished);
    form.Run->OnFinished = [this, runFinished](bool completed) {
        // The window handles the end first, so the background check sees the state it leaves.
        if (runFinished) runFinished(completed);
        finished(completed);
    };
    // A run the user stopped ends with its dialog; its counts go with it.
    if (form.Form_Convert) connect(form.Form_Convert, &QDialog::finished, this, [this] { counting_ = false; });
}

bool TRunNotifier::inBackground() const {
    if (InBackground) return InBackground();
    return WindowInBackground(form_.InTray(), form_.isVisible(), form_.isMinimized(),
                              QGuiApplication::applicationState() == Qt::ApplicationActive);
}

void TRunNotifier::finished(bool completed) {
    const int succeeded = tally_.Succeeded();
    const int failed = tally_.Failed();
    // Only marks the tally as over; the counts stay readable until the next run's first result
    // resets them.
    counting_ = false;
    if (!completed || !inBackground()) return;
    // The click may come long after the run, when the window is already gone.
    QPointer<TForm1> window(&form_);
    desktop_.notifyRunFinished(succeeded, failed, [window] {
        if (!window) return;
        if (window->InTray())
            window->OpenWindow1Click();
        else
            window->bringToFront();
    });
}
