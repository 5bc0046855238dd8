// The main window: file list, preview pane, output settings panel, profile
// bar, output folder line, conversion button and menus. The window keeps the
// designed control and handler names; the logic behind the handlers lives in
// small units (output_folder, engine_shutdown, setup_keys) that tests drive
// without showing anything.
#pragma once

#include "app/profile_menu.h"
#include "profiles/profile_catalog.h"
#include "profiles/user_profiles.h"

#include "app/convert_dialog.h"
#include "app/engine_shutdown.h"
#include "app/file_picker.h"
#include "app/job_list_model.h"
#include "app/preferences_dialog.h"
#include "batch/conversion_run.h"
#include "batch/job_session.h"
#include "batch/sample_run.h"
#include "engine/ff_base.h"
#include "engine/ff_encode.h"
#include "media/ff_decode.h"
#include "media/ff_player.h"
#include "media/player_display.h"
#include "profiles/job_probe.h"
#include "settings/app_folders.h"
#include "settings/setup_settings.h"
#include "widgets/desktop_services.h"
#include "widgets/folder_picker.h"
#include "widgets/qor_button.h"
#include "widgets/qor_image.h"
#include "widgets/skin_message.h"
#include "widgets/tray_icon.h"

#include <QImage>
#include <QMainWindow>
#include <QStringList>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QAction;
class QActionGroup;
class QFileDialog;
class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QSystemTrayIcon;
class QTimer;
class QTreeView;
class TForm_effect;
class TForm_Merge;
class TForm_SavePro;
class TForm_seting;
class TForm_About;
class TForm_crop;
class TForm_info;
class TForm_clip;
class TForm_Log;
class TQueueSession;
class TWatchFolderSession;
class TSettingsPanel;
class TColumnFit;

// What the window needs from outside; tests pass doubles.
struct MainWindowServices {
    AppFolders folders;
    SkinMessage* message = nullptr;
    DesktopServices* desktop = nullptr;
    FolderPicker* folderPicker = nullptr;
    // Chooses the files of Add Files; OpenDialog1 when null.
    FilePicker* filePicker = nullptr;
    // Replaces the window's own component shutdown (tests record it).
    EngineShutdown* shutdown = nullptr;
    // The tray icon; the desktop's own when null.
    TrayIcon* tray = nullptr;
    // The system beep; QApplication::beep when empty.
    std::function<void()> beep;
    // The key that update lists must be signed with (tests sign with their own).
    updatesig::PublicKey updateKey = updatesig::BuiltInUpdateKey();
    // How long a watched folder's file must stay unchanged; 0: the watch's own 3 s.
    std::chrono::milliseconds watchSettle{0};
};

class TForm1 : public QMainWindow, private EngineShutdown, private TConvertHost {
    Q_OBJECT
    // First, so that it outlives the run, the dialogs and the list's model
    // that refer to it.
    TJobSession session_;

public:
    static constexpr int ClientWidth = 824;
    static constexpr int ClientHeight = 528;

    explicit TForm1(MainWindowServices services, QWidget* parent = nullptr);
    ~TForm1() override;

    // Start-up; false when the application has to terminate (a message has
    // been shown and the rest of the start-up skipped).
    bool FormCreate();
    bool Terminated() const { return terminated_; }
    void FormShow();
    void FormClose();

    // The jobs: the list, their identifiers, the profiles and the picker
    // state. The window's list view shows them; nothing here owns them.
    TJobSession& Session() { return session_; }
    const TJobSession& Session() const { return session_; }
    // The saved queue follows the jobs and goes on with a cut run through this window.
    void AttachQueue(TQueueSession& queue);

    // Restores the window when minimised and brings it to the front.
    void bringToFront();

    // Handlers of this window's own controls.
    void QorButton5Click();
    void QorButton_openClick();

    // Conversion run (main_window_run.cpp).
    void QorButton_RUNClick();
    // The run takes the window's output folder and the settings that shape its tasks.
    void PrepareRun();
    // The last output in the file manager, or the output folder.
    void ShowOutput();
    // Tray menu and the window in the tray.
    void OpenWindow1Click();
    // SIGINT or SIGTERM: a run going on stops without the question and its
    // unfinished files are deleted, as after Cancel; the program then ends.
    void StopRunForSignal();
    bool InTray() const { return inTray_; }
    // A run is going on (from the dialog's start until the run has finished).
    bool Converting() const { return converting_; }

    // File list (main_window_jobs.cpp).
    void QorButton_addClick();
    void N34531Click();
    // Probes the files on worker threads and appends their jobs in order as
    // the probes finish (Add Files after the picker, drops). Returns at once.
    void AddFiles(const QStringList& paths);
    // Adds the listed media files of one folder (Add Folder after the picker, drops).
    void AddFolder(const QString& folder);
    // Files are still being probed and added.
    bool Adding() const;
    // Applies profile `index` to the selected jobs; the caller clears ListBusy.
    // Returns how many jobs took it.
    int ApplyProfileToSelection(int index);
    void Tree1AfterPaint();
    // Enables the context menu's items for a right click at the position and returns it.
    QMenu* Tree1GetPopupMenu(const QPoint& position);
    void QorButton_removeClick();
    void Clear1Click();
    void Clear2Click() { Clear1Click(); }
    void SelectAll1Click();
    void CheckAll1Click();
    void CheckAll2Click() { CheckAll1Click(); }
    void UncheckAll1Click();
    void UncheckAll2Click() { UncheckAll1Click(); }
    // Selected nodes in list order; the first selected node's job.
    std::vector<TJobNode*> SelectedNodes() const;
    TJobNode* FirstSelectedJob() const;

    // Effects (main_window_effects.cpp): the dialog for the first selected
    // job; on OK the job's "Effect" node with its description lines.
    void button_effectClick();
    TForm_effect* Form_effect = nullptr; // made on first use
    TForm_Merge* Form_Merge = nullptr;
    // Crop (main_window_crop.cpp): the dialog for the selected job, then
    // HasCrop and a fresh "Crop" node when the crop is not empty.
    void Button_CropClick();
    void ApplyCrop(TJobNode* job, int sizeX, int sizeY);
    TForm_crop* Form_crop = nullptr; // made at first use

    void QorButton_shotClick();
    void SOUND_ONClick();
    void SOUND_OFFClick();
    // Duration of the file the player opened (microseconds), and the seek
    // flags shared with the clip dialog while it shows.
    int64_t PlayDuration = 0;
    bool Seeking = false;
    bool ResumeAfterSeek = false;

    void ApplyClip(TJobNode* job, int64_t start, int64_t end);
    // The clip dialog has the player: its events go there.
    bool ClipDialogShowing() const;
    TForm_clip* Form_clip = nullptr; // made at first use

    // The job a choice in a settings panel (the window's or the profile
    // settings dialog's) is stored into: the first selected node's job;
    // none while the list is busy.
    TJobNode* PanelTarget() const;

    void RedrawBar(TBarLook look);
    void profile_barMouseEnter();
    void profile_barMouseDown(Qt::MouseButton button);
    void profile_barMouseUp(Qt::MouseButton button);
    void casdf1Click();         // Add Profile
    void ChangeProfile1Click(); // Change Profile of the list's context menu
    void PROMENUClick(QAction* entry);
    // Saves the settings of the first selected node's job as a user profile of the category.
    void SaveProfile(int category);
    void Button_setClick();

    // Window-wide state shared with the other parts of the program.
    QString LastOutputFile;
    bool ListBusy = false;
    QString PreviewFile;
    // The index of the last catalog profile of the session's table (the
    // user profiles follow it).
    int LastCatalogIndex = -1;
    // The Preferences settings (thread priority, sound, clip mode, snapshot
    // folder, format and counter, after-done choice, update schedule) and
    // the dialog that shows them, made with the window and kept.
    SetupSettings* Settings = nullptr;
    TForm_Preferences* Form_Preferences = nullptr;
    // The profile bar's caption and category, and the flag that opens the
    // last category when the bar opens the menu.
    QString ProfileBarCaption;
    int ProfileBarCategory = 0;
    bool ProfileMenuAutoOpen = false;

    // Engine components.
    std::unique_ptr<TFFEncoder> FFEncoder;
    std::unique_ptr<TFFPlayer> FFPlayer;
    std::unique_ptr<TFFDecoder> ProbeDecoder;
    // Probes the files being added, several at once.
    std::unique_ptr<TProbePool> ProbePool;
    // The conversion run over the job list and the encoder.
    std::unique_ptr<TConversionRun> Run;
    // The watched folder's conversions (off while [Setup] WatchFolder is empty).
    std::unique_ptr<TWatchFolderSession> WatchFolder;
    // A sample of the selected job ("Sample"), on an encoder of its own; made at the first sample.
    std::unique_ptr<TFFEncoder> SampleEncoder;
    std::unique_ptr<TSampleRun> Sampler;
    TForm_Convert* Form_Convert = nullptr;

    // Controls (member names are the designed control names).
    QTreeView* Tree1 = nullptr;
    TJobListModel* Tree1Model = nullptr;
    QMenu* TreePopupMenu = nullptr;
    QLabel* AddProgress = nullptr; // "Adding 3 of 200: name" while files are added
    QFrame* MAIN_LOGO = nullptr;
    TQorButton* QorButton_add = nullptr;
    TQorButton* QorButton_ADD1 = nullptr;

    TPlayerDisplay* Panel1 = nullptr;
    QPlainTextEdit* mmoLog = nullptr;
    QSlider* bsSkinSlider2 = nullptr;
    QProgressBar* PLAY_BAR = nullptr;
    QWidget* PlayBarTrack = nullptr; // holds PLAY_BAR under the slider
    QLabel* Label8 = nullptr;
    QLabel* Label7 = nullptr;
    TQorImage* SOUND_ON = nullptr;
    TQorImage* SOUND_OFF = nullptr;
    QSlider* SOUND_VOL = nullptr;
    TQorButton* QorButton_play = nullptr;
    TQorButton* QorButton_pause = nullptr;
    TQorButton* QorButton_stop = nullptr;
    TQorButton* QorButton_shot = nullptr;
    TQorButton* QorButton_open = nullptr;

    QPushButton* button_merge = nullptr;
    QPushButton* button_clip = nullptr;

    // The output settings panel: the selected job's eleven boxes.
    TSettingsPanel* SettingsPanel = nullptr;

    TQorImage* profile_bar = nullptr;
    TQorImage* profile_bak = nullptr;
    QPushButton* Button_set = nullptr;

    QLabel* OutputProfileLabel = nullptr; // "Output Profile:"
    QLabel* OutputFolderLabel = nullptr;  // "Output Folder:"
    QLineEdit* video_name1 = nullptr;
    TQorButton* QorButton5 = nullptr;
    QPushButton* bsSkinButton1 = nullptr;
    TQorButton* QorButton_RUN = nullptr;

    QAction* OpenWindow1 = nullptr;
    QAction* Pause1 = nullptr;
    QAction* TrayExit2 = nullptr; // the tray menu's "Exit"
    QTimer* Timer_close = nullptr;
    QTimer* Timer_merge = nullptr;
    QFileDialog* OpenDialog1 = nullptr;
    TProfileMenu* PROMenu = nullptr;
    TForm_seting* Form_seting = nullptr;
    TForm_SavePro* Form_SavePro = nullptr;

    // Members named for their items; the designed names stay their object
    // names (N1231, N34531, N5671, casdf1, ExitandOpenDestinaltionFolder1)
    // and live on in the handlers' names (N1231Click, ...).
    QAction* AddFiles1 = nullptr;
    QAction* Information1 = nullptr;
    QAction* Preferences1 = nullptr;
    QAction* Saveprofileas1 = nullptr;
    QAction* Exit1 = nullptr;
    QMenu* Edit1 = nullptr;
    QAction* Remove2 = nullptr;
    QAction* Clear1 = nullptr;
    QAction* SelectAll1 = nullptr;
    QAction* ProfileSettings1 = nullptr;
    QAction* Merge1 = nullptr;
    QAction* Sample1 = nullptr;
    QAction* StartConversion1 = nullptr;
    QMenu* AfterDone1 = nullptr;
    QAction* NoAction1 = nullptr;
    QAction* Exit2 = nullptr;
    QAction* OpenDestinationFolder1 = nullptr;
    QAction* RestartComputer1 = nullptr;
    QAction* ShutDown1 = nullptr;
    QAction* HomePage1 = nullptr;
    QAction* ProductPage1 = nullptr;
    QAction* Help2 = nullptr;
    QAction* Email1 = nullptr;
    QAction* About1 = nullptr;

    // Dialogs created at start-up after this window (owned by it).
    TForm_info* Form_info = nullptr;
    TForm_About* Form_About = nullptr;
    TForm_Log* Form_Log = nullptr;

    void SavePlacement();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Controls that only the window itself uses.
    TQorImage* Image2 = nullptr;
    TQorButton* QorButton_remove = nullptr;
    QLabel* Label9 = nullptr;
    QPushButton* Button_Crop = nullptr;
    QPushButton* button_effect = nullptr;
    QPushButton* Button_profile = nullptr;
    TrayIcon* TrayIcon1 = nullptr;
    QMenu* TrayPopupMenu2 = nullptr;
    // Main menu.
    QMenuBar* bsSkinMainMenu1 = nullptr;
    QMenu* File1 = nullptr;
    QAction* AddFolder1 = nullptr;
    QAction* CheckAll1 = nullptr;
    QAction* UncheckAll1 = nullptr;
    QMenu* Tools1 = nullptr;
    QAction* AddProfile1 = nullptr;
    QAction* Clip1 = nullptr;
    QAction* Crop1 = nullptr;
    QAction* Effects1 = nullptr;
    QMenu* Actions1 = nullptr;
    QAction* Log1 = nullptr;
    QActionGroup* AfterDoneGroup = nullptr;
    QAction* ExitAndOpenDestinationFolder1 = nullptr;
    QMenu* Help1 = nullptr;

    // Handlers and helpers that only the window itself calls.
    void FormDestroy();
    // Centres the window on its screen.
    void centreOnScreen();
    void bsSkinButton1Click();
    void N1231Click();
    void N5671Click();
    void StartConversion1Click();
    void Exit1Click();
    void TrayIcon1MouseDown();
    // What happens once a run has finished, as chosen in Actions > After Done.
    void AfterDoneAction();
    int AfterDoneChoice() const;
    void RestartOrShutDown(bool restart);
    void Pause1Click();
    void TrayExit2Click();
    // The Log window (main_window_log.cpp): Actions > Log and the progress
    // dialog's "Log" show it; lines go to the end of mmoLog.
    void Log1Click();
    void LogLine(const QString& line);
    // File > Information and the Help menu (main_window_aux.cpp).
    void Information1Click();
    void HomePage1Click();
    void ProductPage1Click();
    void Help2Click();
    void Email1Click();
    void About1Click();
    void Tree1Change(const QModelIndex& node);
    // False (and the old focus restored) for a node of level 2 or deeper.
    bool Tree1FocusChanging(const QModelIndex& oldNode, const QModelIndex& newNode);
    void Tree1Click();
    void Effects1Click();
    // "Sample" (Tools menu and the list's menu): ten seconds of the selected
    // job with its settings, into the user folder's Preview folder, played
    // in the preview pane.
    void Sample1Click();
    void EffectConfirmed(TJobNode* root);
    // Merge (main_window_merge.cpp): the dialog over the list, and on OK the list rebuilt.
    void button_mergeClick();
    void Merge1Click();
    // Preview pane (main_window_preview.cpp): the player plays the selected
    // file on Panel1; snapshots go to the Preferences' folder.
    void QorButton_playClick();
    void QorButton_pauseClick();
    void QorButton_stopClick();
    // The pane shows a still of the file at a tenth of its length until it plays.
    void ShowPreviewStill(const TTree& shown);
    void bsSkinSlider2Change(int value);
    void bsSkinSlider2MouseUp();
    void SOUND_VOLChange(int value);
    void FFPlayerFileOpen(TCustomPlayer* Sender, int64_t ADuration, int AFrameWidth, int AFrameHeight,
                          int& AScreenWidth, int& AScreenHeight);
    void FFPlayerPosition(TCustomPlayer* Sender, int64_t APTS);
    void FFPlayerState(TCustomPlayer* Sender, TPlayState APlayState);
    // The left mouse button is down on the seek slider.
    bool SliderUserDown() const;
    // Clip (main_window_clip.cpp): the dialog for the selected job, then
    // HasClip, the estimate and a fresh "Clip" node on OK.
    void button_clipClick();
    // Profile picker, profile bar and user profiles (main_window_profiles.cpp).
    void LoadUserProfiles();
    // Build menu: the categories, the recent and the category submenus, and
    // the default profile on the bar.
    void BuildProfileMenu();
    void profile_barMouseLeave();
    void Button_profileClick();
    void Saveprofileas1Click();
    void ProfileSettings1Click();
    // The window's size and the list's column widths as Setup.ini keeps them
    // ([Window]): put back at start-up, written a moment after they change and
    // when the window closes.
    void RestorePlacement();

    void createControls();
    void layOutClient();
    void createPlacementKeeper();
    QTimer* placementTimer_ = nullptr;
    // Widens the list's columns that are narrower than their texts.
    TColumnFit* columnFit_ = nullptr;
    bool placementRestored_ = false;
    void createPreviewControls(QWidget* client);
    void createSettingsPanel(QWidget* client);
    void createOutputBar(QWidget* client);
    void createHelpers();
    void createMenus();
    void createPreferences();
    void createLog();
    void createKeyboard();
    // Space in the preview pane: play or pause. True when the key was taken.
    bool previewKey(QKeyEvent* event);
    // Stops start-up: the message has been shown, the application ends.
    bool stopStartup();
    bool bindLibraries();
    // Reads the profile catalog and the user profiles.
    bool loadProfiles();

    // EngineShutdown over the window's own components.
    void setPlayerVolume(int volume) override;
    void detachEncoderHandlers() override;
    void stopEncoder(bool wait) override;
    void detachPlayerHandlers() override;
    void freeProbeDecoder() override;

    // TConvertHost: what the progress dialog asks of the run.
    void startRun() override;
    void pauseRun() override;
    void resumeRun() override;
    void stopRun() override;
    void sendToBackground() override;
    bool inTray() const override { return inTray_; }
    void setPreviewBitmap(bool on) override;
    void setTrayPauseCaption(const QString& caption) override;
    void convertClosed() override;
    void showLog() override { Log1Click(); }
    void createRun();
    void createWatchFolder();
    // A line of the watched folder: into the log and, for a while, the note under the list.
    void watchFolderLine(const QString& line);
    void runProgress(const TRunProgress& progress);
    void runTaskEnded(const TTaskResult& result);
    void runFinished(bool completed);
    // Everything but the job list and the preview pane waits while a run goes on.
    void lockForRun(bool locked);
    QString taskLine(int taskIndex) const;
    std::vector<std::pair<QWidget*, bool>> lockedWidgets_;
    std::function<void()> pendingMergePass_;
    bool inTray_ = false;

    void createJobControls();
    void createEffectCommands();
    void createProfileControls();
    // Writes the default, the recent profiles and the last click to Setup.ini.
    void writePickerKeys();
    void createCropCommands();
    // Adding files: the pool's results, in order, then the end.
    void startAdding(std::vector<std::string> files, bool showLast);
    // A batch of the pool's results: the probed files join the list as one
    // insertion; the others are skipped with their reasons.
    void probeResults(const std::vector<TProbeResult>& results);
    // Probed files' new jobs at the list's end (the default profile applied
    // by the session): the last one is the only selected node, and the panel
    // shows the last one that took the profile. Returns the last job, null
    // when none could be made (the others are skipped).
    TJobNode* appendProbedJobs(const std::vector<TProbedFile>& files);
    // The panel shows the job a profile went to; the profile commands are on.
    void showAppliedProfile(TJobNode* job);
    bool openMerge();
    void mergeOK();
    void addingDone();
    struct AddingState {
        int total = 0;
        int done = 0;
        int skipped = 0;
        bool showLast = false; // a folder: show the last job when all are in
        TJobNode* last = nullptr;
        // Files found in the sub-folders of an added folder: the folder
        // each lies in, relative to the added one (TTree::SubFolder).
        std::map<std::string, std::string> subFolders;
        QStringList skippedNames; // the note's tool tip
    } adding_;
    // A file that could not be added: counted, named in the note, its reason logged.
    void skipped(const std::string& path, const std::string& reason);
    void selectOnly(TJobNode* node);
    void setListCommands();
    void resetPlayerControls();
    void createPreviewControls();
    void createClipCommands();
    void createSampleCommands();
    // The conversion settings of Setup.ini and the window for a run.
    void applyRunSettings(TConversionRun& run);
    // Whether "Sample" is offered for this job (a job with a profile, not a merge job).
    bool sampleOffered(const TJobNode* job) const;
    // Stops a sample being made and deletes the last one (the program ends).
    void endSample();
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool sliderLeftDown_ = false;
    QImage previewStill_; // the selected file's still, unscaled
    void presentStill();
    QModelIndex lastFocus_;
    QAction* popupChangeProfile_ = nullptr;
    QAction* popupAddEffect_ = nullptr;
    QAction* popupAddClip_ = nullptr;
    QAction* popupAddCrop_ = nullptr;
    QAction* popupRemove_ = nullptr;
    QAction* popupClear_ = nullptr;
    QAction* popupCheckAll_ = nullptr;
    QAction* popupUncheckAll_ = nullptr;
    QAction* popupInformation_ = nullptr;
    QAction* popupSample_ = nullptr;
    QTimer* afterPaint_ = nullptr;
    bool converting_ = false;

    MainWindowServices services_;
    bool terminated_ = false;
    bool destroyed_ = false;
};
