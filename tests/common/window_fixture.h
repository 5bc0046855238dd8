// The main window in a folder of its own, on the offscreen platform, with the
// services tests replace (messages, desktop, pickers, tray): the set-up every
// window test shares. Header-only: the tests that use it link the window.
#pragma once

#include "app/main_window.h"
#include "tests/common/fixtures.h"
#include "widgets/qt_main_thread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QStringList>
#include <QTreeView>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace fixtures {

inline QString q(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

// Runs the event loop until done() holds or the time is up; returns done().
inline bool WaitFor(const std::function<bool()>& done, int ms = 180000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class WindowTest : public ::testing::Test {
protected:
    // Folders and services, then the window (FormCreate must succeed).
    // Fixtures that need more set the switches below first, or make the
    // window later themselves with PrepareFolders() and OpenWindow().
    void SetUp() override {
        PrepareFolders();
        OpenWindow();
    }

    // exe/ with the catalog (and the old-film clip with installData), user/,
    // and the services pointing at this fixture's replacements.
    void PrepareFolders() {
        namespace fs = std::filesystem;
        fs::create_directories(dir / "exe");
        fs::create_directories(dir / "user");
        fs::copy_file(BinDir() / "format.dat", dir / "exe" / "format.dat");
        if (installData) {
            fs::create_directories(dir / "exe" / "data");
            // The installation's old-film clip, as the build makes it.
            fs::copy_file(BinDir() / "data" / "oldfilm.dat", dir / "exe" / "data" / "oldfilm.dat");
        }
        services.folders = AppFolders{q(dir / "exe"), q(dir / "user")};
        services.message = &message;
        services.desktop = &desktop;
        services.folderPicker = &folders;
        services.filePicker = &files;
        if (recordTray) services.tray = &tray;
    }
    void OpenWindow() {
        form = std::make_unique<TForm1>(services);
        ASSERT_TRUE(form->FormCreate());
    }

    // The window shown, converting into the folder "out" of this fixture.
    void ShowWithOutputFolder() {
        std::filesystem::create_directories(dir / "out");
        form->video_name1->setText(q(dir / "out"));
        form->show();
    }

    // The set-up of a test that converts: the installation's data, the
    // recording tray, the window shown converting into "out".
    void SetUpForRuns() {
        installData = true; // the window's run checks the installation
        recordTray = true;
        WindowTest::SetUp();
        ShowWithOutputFolder();
    }

    // Files are probed on worker threads: lets the window take their results.
    void WaitAdded() {
        ASSERT_TRUE(WaitFor([&] { return !form->Adding(); }));
    }
    // Adds the files as "Add Files" does and waits until they are jobs.
    void AddFiles(const std::vector<std::filesystem::path>& paths) {
        QStringList list;
        for (const std::filesystem::path& p : paths) list << q(p);
        form->AddFiles(list);
        WaitAdded();
    }
    TJobList& jobs() { return form->Session().Jobs(); }
    void Select(TJobNode* node) {
        form->Tree1->selectionModel()->setCurrentIndex(form->Tree1Model->IndexOf(node),
                                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // The 2 s video job of an empty list, added and selected.
    TJobNode* SelectedVideoJob() {
        AddFiles({Mp4H264Aac()});
        EXPECT_EQ(jobs().Count(), 1);
        if (jobs().Count() < 1) return nullptr;
        TJobNode* node = jobs().Job(0);
        Select(node);
        return node;
    }

    bool installData = false; // exe/data/oldfilm.dat
    bool recordTray = false;  // the tray is the recording one (else the window's own)

    // Engine events reach the window on this thread, as in the program.
    ScopedMainThreadDispatcher dispatcher;
    TempDir dir;
    ScriptedSkinMessage message;
    RecordingDesktopServices desktop;
    ScriptedFolderPicker folders;
    ScriptedFilePicker files;
    RecordingTrayIcon tray;
    MainWindowServices services;
    std::unique_ptr<TForm1> form;
};

} // namespace fixtures
