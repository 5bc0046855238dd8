/*
 * Builds the main window with its menus and helpers, starts its parts and ends them again. The
 * constructor makes the controls first and arranges them near its end, since the layout takes in
 * widgets from several create methods. FormCreate comes next, before the window is shown: it
 * restores the placement, binds the libraries and loads the profiles, and returns false when the
 * program cannot go on. On closing, a running conversion is ended first, then the placement is
 * saved and the engine shut down through steps the window itself implements. Menu items mostly
 * pass on to buttons, and the outside world is reached through the services given to the
 * constructor.
 */
#include "app/main_window.h"
#include "app/watch_folder_session.h"

#include "app/column_fit.h"

#include "app/profile_dialogs.h"
#include "app/settings_panel.h"
#include "batch/profile_numbers.h"
#include "engine/ff_log.h"
#include "settings/product.h"
#include "settings/setup_keys.h"
#include "widgets/button_art.h"
#include "widgets/designed_layout.h"
#include "widgets/output_folder.h"
#include "widgets/plain_text.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString MissingFilesMessage = QStringLiteral("Can not find required files, please reinstall!");
const QString SDLFailedMessage = QStringLiteral("Initialization failed, please reinstall! Code=002-1");

// Returns the same pointer, so a widget or action can be created, named and assigned in one
// expression.
template <class T>
T* named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The caption is handed to the picture strip and not set as the button's text, so another caption
// needs a new strip.
TQorButton* imageButton(QWidget* parent, const char* name, Glyph glyph, QSize size, const QString& hint,
                        const QString& caption = {}, bool accent = false) {
    auto* button = named(new TQorButton(parent), name);
    button->setPicture(makeButtonStrip(glyph, size, caption, accent));
    button->setHint(hint);
    return button;
}

// Keeps `cover` over `target`'s area (in the cover's parent) wherever the
// layout moves or sizes the target.
class CoverFollower : public QObject {
public:
    // The follower is the cover's child and goes with it. Two widgets are watched because a child
    // gets no event when its parent moves: the target reports its own changes, and `moving`, the
    // widget around it, reports a shift of both.
    CoverFollower(QWidget* cover, QWidget* target, QWidget* moving) : QObject(cover), cover_(cover), target_(target) {
        target->installEventFilter(this);
        moving->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // mapTo needs the cover's parent to be an ancestor of the target. With the list at (290,
        // 6) in that parent and its rows starting 24 pixels down, the cover goes to (290, 30).
        if (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::Show)
            cover_->setGeometry(QRect(target_->mapTo(cover_->parentWidget(), QPoint(0, 0)), target_->size()));
        // The event is only observed; the base class returns false, so the watched widget still
        // handles it.
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* cover_;
    QWidget* target_;
};

// The picker's list of file types is long (every extension of the catalog):
// its box shows the start of the chosen entry, so the dialog opens at a usual
// size instead of as wide as the longest entry.
void fitFileDialog(QFileDialog* dialog) {
    // The name belongs to a part of Qt's own file dialog. Where no such child is found, only the
    // size below is set.
    if (auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
        types->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        types->setMinimumContentsLength(32);
    }
    // Asked after the box has its new policy, since the hint still follows the longest entry
    // before that. The result is held to four fifths of the free screen area: 1920 by 1080 allows
    // 1536 by 864.
    QSize size = dialog->sizeHint();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 4 / 5);
    dialog->resize(size);
}

// Forwards a menu item to a button: acts only when the button is enabled.
void forwardToButton(TQorButton* button) {
    // Emits the button's own signal, so whatever is connected to a click serves the menu item too.
    if (button && button->isEnabled()) emit button->clicked();
}

} // namespace

TForm1::TForm1(MainWindowServices services, QWidget* parent) : QMainWindow(parent), services_(std::move(services)) {
    setObjectName(QStringLiteral("Form1"));
    FFEncoder = std::make_unique<TFFEncoder>();
    FFPlayer = std::make_unique<TFFPlayer>();
    setWindowTitle(ApplicationTitle);
    // The order matters. createControls comes first, as createMenus connects the Convert button it
    // makes, and createMenus comes before createPreferences, which connects menu actions.
    createControls();
    createMenus();
    createJobControls();
    createEffectCommands();
    createProfileControls();
    createCropCommands();
    createPreviewControls();
    createClipCommands();
    createSampleCommands();
    createPreferences();
    createLog();
    createKeyboard();
    // Needs the widgets it arranges to exist, AddProgress among them, so it follows the create
    // methods.
    layOutClient();
    // Last, so the resize events of the steps above find no timer yet and start no save.
    createPlacementKeeper();
}

TForm1::~TForm1() {
    FormDestroy();
    FFLogger().OnLog = nullptr; // the log box goes with this window
    // The model listens to the session, which goes with this object's members.
    Tree1->setModel(nullptr);
    // The model is the tree's child and would otherwise be deleted with it in the base class's
    // destructor. By then session_ is gone, and the model's Unsubscribe would reach a dead object.
    // The settings panels below are deleted by hand for the same reason.
    delete Tree1Model;
    Tree1Model = nullptr;
    // The settings panels follow the session too.
    delete Form_seting;
    Form_seting = nullptr;
    delete SettingsPanel;
    SettingsPanel = nullptr;
}

void TForm1::createControls() {
    auto* client = named(new QWidget(this), "ClientArea");
    setCentralWidget(client);

    // File list, with a picture and an "Add Files" button over it while it is empty.
    Tree1 = named(new QTreeView(client), "Tree1");
    Tree1->setMinimumSize(531, 256);
    Tree1Model = new TJobListModel(session_, Tree1);
    Tree1->setModel(Tree1Model);
    Tree1->setRootIsDecorated(false);
    Tree1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Every column, the last too, is as wide as its texts (none stretches to
    // the list's edge, so none is squeezed below them).
    Tree1->header()->setStretchLastSection(false);
    Tree1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Tree1->header()->setMinimumSectionSize(24);

    // A sibling of the list and created after it, so it is stacked above it.
    MAIN_LOGO = named(new QFrame(client), "MAIN_LOGO");
    Image2 = named(new TQorImage(MAIN_LOGO), "Image2");
    Image2->setPicture(makeEmptyListImage(QSize(200, 120)));
    Image2->setAlignment(Qt::AlignCenter);
    QorButton_add =
        imageButton(MAIN_LOGO, "QorButton_add", Glyph::Add, QSize(132, 34), tr("Add Files"), tr("Add Files"));
    auto* logo = new QVBoxLayout(MAIN_LOGO);
    logo->addStretch(1);
    logo->addWidget(Image2, 0, Qt::AlignHCenter);
    logo->addSpacing(12);
    logo->addWidget(QorButton_add, 0, Qt::AlignHCenter);
    logo->addStretch(1);
    // The picture covers the list's rows (not its header) wherever the layout puts the list.
    new CoverFollower(MAIN_LOGO, Tree1->viewport(), Tree1);

    QorButton_ADD1 =
        imageButton(client, "QorButton_ADD1", Glyph::Add, QSize(104, 28), tr("Add Files"), tr("Add Files"));
    QorButton_remove =
        imageButton(client, "QorButton_remove", Glyph::Remove, QSize(96, 28), tr("Remove"), tr("Remove"));
    QorButton_remove->setEnabled(false);

    // Entry i of the three arrays describes one button; the last array holds the addresses of the
    // members, so the loop can fill them. A new button must be added to all three and to the
    // loop's count.
    const char* editNames[] = {"button_merge", "button_clip", "Button_Crop", "button_effect"};
    const QString editCaptions[] = {tr("Merge"), tr("Clip"), tr("Crop"), tr("Effect")};
    QPushButton** editButtons[] = {&button_merge, &button_clip, &Button_Crop, &button_effect};
    for (int i = 0; i < 4; ++i) {
        *editButtons[i] = named(new QPushButton(editCaptions[i], client), editNames[i]);
        (*editButtons[i])->setEnabled(false);
    }

    // This overload makes the widgets of the preview pane; the constructor calls the one without a
    // parameter later.
    createPreviewControls(client);
    createSettingsPanel(client);
    createOutputBar(client);
    createHelpers();

    // Connected at the end because createPreviewControls and createOutputBar have to make these
    // buttons first.
    connect(QorButton5, &TQorButton::clicked, this, &TForm1::QorButton5Click);
    connect(bsSkinButton1, &QPushButton::clicked, this, &TForm1::bsSkinButton1Click);
    connect(QorButton_open, &TQorButton::clicked, this, &TForm1::QorButton_openClick);
}

// The preview pane: the picture, its position slider and times, the sound
// switch and volume, and the player's buttons.
void TForm1::createPreviewControls(QWidget* client) {
    Panel1 = named(new TPlayerDisplay(client), "Panel1");
    Panel1->setMinimumSize(280, 207);
    Panel1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Takes in lines while hidden in the preview pane. TForm_Log makes it its own child when it is
    // built around it.
    mmoLog = named(new QPlainTextEdit(Panel1), "mmoLog");
    mmoLog->setReadOnly(true);
    mmoLog->hide();
    bsSkinSlider2 = named(new QSlider(Qt::Horizontal, client), "bsSkinSlider2");
    bsSkinSlider2->setMinimumSize(280, 18);
    bsSkinSlider2->setEnabled(false);
    // The played part is a bar whose width the player sets in pixels: it
    // lies in a track of its own, outside the layout.
    PlayBarTrack = named(new QWidget(client), "PlayBarTrack");
    PlayBarTrack->setFixedHeight(3);
    PLAY_BAR = named(new QProgressBar(PlayBarTrack), "PLAY_BAR");
    PLAY_BAR->setGeometry(0, 0, 280, 3);
    PLAY_BAR->setTextVisible(false);
    PLAY_BAR->setRange(0, 1000);
    PLAY_BAR->setValue(0);
    Label8 = named(PlainLabel(new QLabel(QStringLiteral("00:00:00.000"), client)), "Label8");
    Label9 = named(PlainLabel(new QLabel(QStringLiteral("/"), client)), "Label9");
    Label9->setAlignment(Qt::AlignCenter);
    Label7 = named(PlainLabel(new QLabel(QStringLiteral("00:00:00.000"), client)), "Label7");
    SOUND_ON = named(new TQorImage(client), "SOUND_ON");
    SOUND_ON->setPicture(makeGlyphImage(Glyph::SoundOn, QSize(16, 16), QColor(0x3b, 0x4a, 0x5d)));
    // The two sound pictures stand for one switch, so one of them starts hidden.
    SOUND_OFF = named(new TQorImage(client), "SOUND_OFF");
    SOUND_OFF->setPicture(makeGlyphImage(Glyph::SoundOff, QSize(16, 16), QColor(0x3b, 0x4a, 0x5d)));
    SOUND_OFF->hide();
    SOUND_VOL = named(new QSlider(Qt::Horizontal, client), "SOUND_VOL");
    SOUND_VOL->setMinimumSize(74, 16);
    SOUND_VOL->setRange(0, 128);
    SOUND_VOL->setValue(128);

    // A table of the player's buttons. QT_TR_NOOP only marks the hints for translation; the loop
    // translates them with tr.
    struct PlayerButton {
        TQorButton** slot;
        const char* name;
        Glyph glyph;
        const char* hint;
    } playerButtons[] = {
        {&QorButton_play, "QorButton_play", Glyph::Play, QT_TR_NOOP("Play")},
        {&QorButton_pause, "QorButton_pause", Glyph::Pause, QT_TR_NOOP("Pause")},
        {&QorButton_stop, "QorButton_stop", Glyph::Stop, QT_TR_NOOP("Stop")},
        {&QorButton_shot, "QorButton_shot", Glyph::Snapshot, QT_TR_NOOP("Snapshot")},
        {&QorButton_open, "QorButton_open", Glyph::OpenFolder, QT_TR_NOOP("Open Snapshot Folder")},
    };
    // Entries 0 to 3 start disabled. Entry 4 opens the snapshot folder, which needs no file in the
    // preview, so its place at the end of the table matters.
    for (int i = 0; i < 5; ++i) {
        const PlayerButton& b = playerButtons[i];
        *b.slot = imageButton(client, b.name, b.glyph, QSize(34, 26), tr(b.hint));
        // Playback controls wait for a file in the preview.
        if (i < 4) (*b.slot)->setEnabled(false);
    }
}

// The output settings panel: the video and audio boxes of the selected job,
// on one widget that the window's layout places under the list.
void TForm1::createSettingsPanel(QWidget* client) {
    SettingsPanel = new TSettingsPanel(session_, TSettingsPanel::plWindow, client);
    // The panel gets a function and not a job, so the target is worked out when it is asked for
    // and need not be set again at each new selection.
    SettingsPanel->SetTarget([this] { return PanelTarget(); });
}

// The profile bar, the output folder line and the Convert button.
void TForm1::createOutputBar(QWidget* client) {
    OutputProfileLabel = named(new QLabel(tr("Output Profile:"), client), "OutputProfileLabel");
    // A hidden store of the plain bar picture; FormCreate copies from it into profile_bar.
    profile_bak = named(new TQorImage(client), "profile_bak");
    profile_bak->resize(489, 21);
    profile_bak->setPicture(makeProfileBarImage(QSize(489, 21)));
    profile_bak->hide();
    profile_bar = named(new TQorImage(client), "profile_bar");
    profile_bar->setFixedSize(488, 21);
    // This button and the next start hidden, and a layout gives a hidden widget no room, so the
    // row closes up until they are shown.
    Button_profile = named(new QPushButton(tr("Profile"), client), "Button_profile");
    Button_profile->hide();
    Button_set = named(new QPushButton(tr("Advanced"), client), "Button_set");
    Button_set->hide();

    // Output folder line.
    OutputFolderLabel = named(new QLabel(tr("Output Folder:"), client), "OutputFolderLabel");
    video_name1 = named(new QLineEdit(client), "video_name1");
    video_name1->setMinimumSize(388, 24);
    // The path cannot be typed. QorButton5Click changes it and stores the choice at the same time.
    video_name1->setReadOnly(true);
    QorButton5 = imageButton(client, "QorButton5", Glyph::Browse, QSize(32, 24), tr("Choose the output folder"));
    bsSkinButton1 = named(new QPushButton(tr("Open"), client), "bsSkinButton1");

    QorButton_RUN = imageButton(client, "QorButton_RUN", Glyph::Convert, QSize(118, 56), tr("Start Conversion"),
                                tr("Convert"), true);
}

// The designed arrangement as layouts: the preview pane left of the list and
// its buttons, the settings panel under both, then the profile bar and the
// output folder line beside the Convert button. The preview and the list
// take what the window grows by.
void TForm1::layOutClient() {
    QWidget* client = centralWidget();

    auto* times = rowOf({Label8, Label9, Label7, nullptr, SOUND_ON, SOUND_OFF, SOUND_VOL}, 3);
    auto* player = new QHBoxLayout;
    player->setSpacing(4);
    for (TQorButton* b : {QorButton_play, QorButton_pause, QorButton_stop, QorButton_shot, QorButton_open})
        player->addWidget(b);
    player->addStretch(1);
    auto* preview = new QVBoxLayout;
    preview->setSpacing(2);
    preview->addWidget(Panel1, 1);
    preview->addWidget(bsSkinSlider2);
    preview->addWidget(PlayBarTrack);
    preview->addLayout(times);
    preview->addSpacing(4);
    preview->addLayout(player);

    auto* listButtons =
        rowOf({QorButton_ADD1, QorButton_remove, nullptr, button_merge, button_clip, Button_Crop, button_effect}, 4);
    // The adding line keeps its room while hidden, so nothing moves when it
    // shows, and takes the list's width whatever file name it shows (a long
    // name must not widen the window at every file).
    QSizePolicy keep = AddProgress->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    keep.setHorizontalPolicy(QSizePolicy::Ignored);
    AddProgress->setSizePolicy(keep);
    auto* list = new QVBoxLayout;
    list->setSpacing(4);
    list->addWidget(Tree1, 1);
    list->addLayout(listButtons);
    list->addWidget(AddProgress);

    auto* top = new QHBoxLayout;
    top->setSpacing(5);
    // The two grow in the designed proportion.
    top->addLayout(preview, 280);
    // The stretch factors are the designed widths: of 811 pixels to share, the preview takes 280
    // and the list 531, as far as their minimum sizes allow.
    top->addLayout(list, 531);

    // A grid, so the profile bar and the folder line start at the same x however long the two
    // translated labels are.
    auto* lines = new QGridLayout;
    lines->setHorizontalSpacing(4);
    lines->setVerticalSpacing(8);
    lines->addWidget(OutputProfileLabel, 0, 0);
    auto* bar = rowOf({profile_bar, Button_profile, Button_set, nullptr});
    lines->addLayout(bar, 0, 1);
    lines->addWidget(OutputFolderLabel, 1, 0);
    auto* folder = new QHBoxLayout;
    folder->setSpacing(4);
    folder->addWidget(video_name1, 1);
    folder->addWidget(QorButton5);
    folder->addWidget(bsSkinButton1);
    lines->addLayout(folder, 1, 1);
    // Extra width goes to the second column; the labels keep the width of their texts.
    lines->setColumnStretch(1, 1);
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(12);
    bottom->addLayout(lines, 1);
    bottom->addWidget(QorButton_RUN, 0, Qt::AlignBottom);

    auto* rows = new QVBoxLayout;
    rows->setContentsMargins(4, 6, 4, 8);
    rows->setSpacing(6);
    // The only row with a stretch factor, so the preview and the list take the height the window
    // gains.
    rows->addLayout(top, 1);
    rows->addWidget(SettingsPanel);
    rows->addSpacing(4);
    rows->addLayout(bottom);
    setDesignedLayout(client, rows, QSize(ClientWidth, ClientHeight));
}

// The timers, the file dialog, the profile picker and the tray icon with its
// menu.
void TForm1::createHelpers() {
    // The two timers are only set up here, not started.
    Timer_close = named(new QTimer(this), "Timer_close");
    Timer_close->setInterval(1000);
    Timer_merge = named(new QTimer(this), "Timer_merge");
    Timer_merge->setInterval(500);
    OpenDialog1 = named(new QFileDialog(this), "OpenDialog1");
    PROMenu = named(new TProfileMenu(this), "PROMenu");

    TrayPopupMenu2 = named(new QMenu(this), "TrayPopupMenu2");
    OpenWindow1 = named(TrayPopupMenu2->addAction(tr("Open Window")), "OpenWindow1");
    Pause1 = named(TrayPopupMenu2->addAction(tr("Pause")), "Pause1");
    Pause1->setEnabled(false);
    TrayExit2 = named(TrayPopupMenu2->addAction(tr("Exit")), "TrayExit2");
    connect(OpenWindow1, &QAction::triggered, this, &TForm1::OpenWindow1Click);
    connect(Pause1, &QAction::triggered, this, &TForm1::Pause1Click);
    connect(TrayExit2, &QAction::triggered, this, &TForm1::TrayExit2Click);
    // A tray handed in with the services is used as it is, without handlers from here. Otherwise
    // the window makes its own as a child, with the menu above.
    if (services_.tray) {
        TrayIcon1 = services_.tray;
    } else {
        auto* tray = new QtTrayIcon(TrayPopupMenu2, this);
        tray->onClick = [this] { TrayIcon1MouseDown(); };
        tray->onDoubleClick = [this] { OpenWindow1Click(); };
        TrayIcon1 = tray;
    }
    TrayIcon1->setHint(ApplicationTitle);
}

void TForm1::createMenus() {
    bsSkinMainMenu1 = named(menuBar(), "bsSkinMainMenu1");
    // Object name, member and caption are separate things: AddFiles1 has the object name N1231.
    // Code that looks an action up by name must use the object name.
    auto item = [this](QMenu* menu, const char* name, const QString& caption, bool enabled) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        action->setEnabled(enabled);
        return action;
    };
    auto menu = [this](const char* name, const QString& caption) {
        QMenu* m = bsSkinMainMenu1->addMenu(caption);
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };

    File1 = menu("File1", tr("File"));
    AddFiles1 = item(File1, "N1231", tr("Add Files"), true);
    AddFolder1 = item(File1, "N34531", tr("Add Folder"), true);
    Information1 = item(File1, "Information1", tr("Information"), false);
    Preferences1 = item(File1, "N5671", tr("Preferences"), true);
    Saveprofileas1 = item(File1, "Saveprofileas1", tr("Save profile as..."), false);
    File1->addSeparator()->setObjectName(QStringLiteral("N1"));
    Exit1 = item(File1, "Exit1", tr("Exit"), true);

    Edit1 = menu("Edit1", tr("Edit"));
    Remove2 = item(Edit1, "Remove2", tr("Remove"), false);
    Clear1 = item(Edit1, "Clear1", tr("Clear"), false);
    SelectAll1 = item(Edit1, "SelectAll1", tr("Select All"), false);
    ProfileSettings1 = item(Edit1, "ProfileSettings1", tr("Profile Settings"), false);
    CheckAll1 = item(Edit1, "CheckAll1", tr("Check All"), false);
    UncheckAll1 = item(Edit1, "UncheckAll1", tr("Uncheck All"), false);

    Tools1 = menu("Tools1", tr("Tools"));
    AddProfile1 = item(Tools1, "casdf1", tr("Add Profile"), false);
    Merge1 = item(Tools1, "Merge1", tr("Merge"), false);
    Clip1 = item(Tools1, "Clip1", tr("Clip"), false);
    Crop1 = item(Tools1, "Crop1", tr("Crop"), false);
    Effects1 = item(Tools1, "Effects1", tr("Effects"), false);
    Sample1 = item(Tools1, "Sample1", tr("Sample"), false);

    Actions1 = menu("Actions1", tr("Actions"));
    // Created enabled whatever the Convert button's state. StartConversion1Click goes through
    // forwardToButton, which does nothing while that button is disabled.
    StartConversion1 = item(Actions1, "StartConversion1", tr("Start Conversion"), true);
    AfterDone1 = Actions1->addMenu(tr("After Done"));
    AfterDone1->setObjectName(QStringLiteral("AfterDone1"));
    AfterDoneGroup = new QActionGroup(this);
    // Ticking one choice unticks the one before.
    AfterDoneGroup->setExclusive(true);
    struct Choice {
        QAction** slot;
        const char* name;
        const char* caption;
    } choices[] = {
        {&NoAction1, "NoAction1", QT_TR_NOOP("No Action")},
        {&Exit2, "Exit2", QT_TR_NOOP("Exit")},
        {&OpenDestinationFolder1, "OpenDestinationFolder1", QT_TR_NOOP("Open Destination Folder")},
        {&ExitAndOpenDestinationFolder1, "ExitandOpenDestinaltionFolder1",
         QT_TR_NOOP("Exit and Open Destination Folder")},
        {&RestartComputer1, "RestartComputer1", QT_TR_NOOP("Restart Computer")},
        {&ShutDown1, "ShutDown1", QT_TR_NOOP("Shut Down")},
    };
    // Each action is stored in its member through the slot pointer and then joins the group; an
    // action left out of the group would keep its tick beside another.
    for (const Choice& c : choices) {
        *c.slot = item(AfterDone1, c.name, tr(c.caption), true);
        (*c.slot)->setCheckable(true);
        AfterDoneGroup->addAction(*c.slot);
    }
    // An exclusive group ticks nothing by itself, so one choice has to be set as the start.
    NoAction1->setChecked(true);

    Help1 = menu("Help1", tr("Help"));
    HomePage1 = item(Help1, "HomePage1", tr("Home Page"), true);
    ProductPage1 = item(Help1, "ProductPage1", tr("Product Page"), true);
    Help2 = item(Help1, "Help2", tr("Help"), true);
    Email1 = item(Help1, "Email1", tr("Email"), true);
    About1 = item(Help1, "About1", tr("About"), true);

    connect(AddFiles1, &QAction::triggered, this, &TForm1::N1231Click);
    connect(StartConversion1, &QAction::triggered, this, &TForm1::StartConversion1Click);
    connect(QorButton_RUN, &TQorButton::clicked, this, &TForm1::QorButton_RUNClick);
    connect(Exit1, &QAction::triggered, this, &TForm1::Exit1Click);
    connect(Information1, &QAction::triggered, this, &TForm1::Information1Click);
    connect(HomePage1, &QAction::triggered, this, &TForm1::HomePage1Click);
    connect(ProductPage1, &QAction::triggered, this, &TForm1::ProductPage1Click);
    connect(Help2, &QAction::triggered, this, &TForm1::Help2Click);
    connect(Email1, &QAction::triggered, this, &TForm1::Email1Click);
    connect(About1, &QAction::triggered, this, &TForm1::About1Click);
}

void TForm1::createPreferences() {
    Settings = new SetupSettings(services_.folders, this);
    PreferencesServices preferences;
    preferences.settings = Settings;
    preferences.message = services_.message;
    preferences.desktop = services_.desktop;
    preferences.folderPicker = services_.folderPicker;
    preferences.filePicker = services_.filePicker;
    preferences.version = ProductVersion;
    preferences.executableName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    preferences.updateKey = services_.updateKey;
    // A function and not a list, because the profiles are loaded only later, in loadProfiles. A
    // list taken here would miss them.
    preferences.profileNames = [this] {
        QStringList names;
        const TProfileTable& table = session_.Profiles();
        for (int i = 0; i < table.Count(); ++i) names << QString::fromStdString(table[i].Name);
        return names;
    };
    Form_Preferences = new TForm_Preferences(preferences, this);
    // The actions must exist by now, which is why createMenus runs before this. They are passed in
    // the order they have in the menu.
    ConnectAfterDoneMenu(*Settings, {NoAction1, Exit2, OpenDestinationFolder1, ExitAndOpenDestinationFolder1,
                                     RestartComputer1, ShutDown1});
    connect(Preferences1, &QAction::triggered, this, &TForm1::N5671Click);
}

void TForm1::createPlacementKeeper() {
    placementTimer_ = new QTimer(this);
    // Starting a running timer begins its interval anew. Dragging the window's edge through fifty
    // sizes thus ends in one save, 700 ms after the last.
    placementTimer_->setSingleShot(true);
    placementTimer_->setInterval(700);
    connect(placementTimer_, &QTimer::timeout, this, &TForm1::SavePlacement);
    // qOverload<>() picks the start without arguments. The overload with a number would take the
    // signal's first value, the section's index, as the interval in milliseconds.
    connect(Tree1->header(), &QHeaderView::sectionResized, placementTimer_, qOverload<>(&QTimer::start));

    // New and changed rows widen the columns their texts need.
    columnFit_ = new TColumnFit(Tree1);
}

void TForm1::RestorePlacement() {
    // Sizes and column widths of zero or less are passed over below, which leaves the designed
    // ones in place.
    const setup::WindowPlacement placement = setup::readWindowPlacement(services_.folders, Tree1->header()->count());
    // A stored size below the layout's minimum is raised to it, each side by itself: 300 by 900
    // with a minimum of 820 by 600 becomes 820 by 900.
    if (placement.width > 0 && placement.height > 0)
        resize(QSize(placement.width, placement.height).expandedTo(minimumSizeHint()));
    for (int i = 0; i < static_cast<int>(placement.columns.size()); ++i)
        if (placement.columns[i] > 0) Tree1->header()->resizeSection(i, placement.columns[i]);
    // Set after the resize, so the restored size is the one the window returns to when it is no
    // longer maximized.
    if (placement.maximized) setWindowState(windowState() | Qt::WindowMaximized);
    // From here on SavePlacement may write. Earlier it would have replaced the stored values with
    // the designed ones.
    placementRestored_ = true;
    // The resizing above may have started the timer, and there is nothing new to store.
    placementTimer_->stop();
}

void TForm1::SavePlacement() {
    // closeEvent calls this directly as well; a timeout still pending would only repeat the work.
    placementTimer_->stop();
    // Nothing is stored before the stored values are back, nor for a window never shown.
    if (!placementRestored_ || !isVisible() || isMinimized()) return;
    setup::WindowPlacement placement;
    // For a maximized or full screen window the normal size is stored, or the window would come
    // back as large as the screen when it is restored.
    const QSize size = isMaximized() || isFullScreen() ? normalGeometry().size() : this->size();
    placement.width = size.width();
    placement.height = size.height();
    placement.maximized = isMaximized();
    for (int i = 0; i < Tree1->header()->count(); ++i) placement.columns.push_back(Tree1->header()->sectionSize(i));
    // The normal geometry can be empty. The stored size is then kept, while the columns and the
    // maximized state are still taken from the window.
    if (placement.width <= 0 || placement.height <= 0) {
        const setup::WindowPlacement stored = setup::readWindowPlacement(services_.folders, 0);
        placement.width = stored.width;
        placement.height = stored.height;
    }
    // An unchanged placement is not written again.
    if (placement == setup::readWindowPlacement(services_.folders, Tree1->header()->count())) return;
    setup::writeWindowPlacement(services_.folders, placement);
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // Resize events can arrive before the constructor has made the timer.
    if (placementTimer_) placementTimer_->start();
}

void TForm1::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Maximizing and restoring are saved through the same delay as a resize.
    if (event->type() == QEvent::WindowStateChange && placementTimer_) placementTimer_->start();
}

void TForm1::createWatchFolder() {
    WatchFolder = std::make_unique<TWatchFolderSession>(
        services_.folders, session_, [this](const QString& line) { watchFolderLine(line); }, this);
    // Zero leaves the session's own settle time as it is.
    if (services_.watchSettle.count() > 0) WatchFolder->SetSettle(services_.watchSettle);
    WatchFolder->Restart();
    // A watch changed in Preferences takes effect when the dialog closes.
    connect(Form_Preferences, &QDialog::finished, WatchFolder.get(), &TWatchFolderSession::Restart);
}

void TForm1::watchFolderLine(const QString& line) {
    // The log takes in every line, even those the note below has no room for.
    mmoLog->appendPlainText(line);
    // The note under the list shows it for a while, unless files are being added.
    if (Adding()) return;
    AddProgress->setText(line);
    AddProgress->show();
    // Hides the note only if it still shows this line. With line A at 0 s and B at 4 s, A's timer
    // finds B at 6 s and leaves it; B's own timer hides it at 10 s. Files being added meanwhile
    // keep the note too. The label is the timer's context, so nothing runs once it is gone.
    QTimer::singleShot(6000, AddProgress, [this, line] {
        if (AddProgress->text() == line && !Adding()) AddProgress->hide();
    });
}

void TForm1::centreOnScreen() {
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    // Measured with the window's frame and from the screen's own origin, which is not zero on a
    // second screen. A frame of 840 by 640 on a screen of 1920 by 1080 at (0, 0) goes to (540,
    // 220).
    const QRect area = screen->geometry();
    const QSize size = frameGeometry().size();
    move(area.x() + area.width() / 2 - size.width() / 2, area.y() + area.height() / 2 - size.height() / 2);
}

// Returns false so that a failed step of FormCreate can end with "return stopStartup()". main then
// leaves with exit code 1.
bool TForm1::stopStartup() {
    terminated_ = true;
    return false;
}

bool TForm1::bindLibraries() {
    const std::string folder = services_.folders.libAVFolder().toStdString();
    // Libraries that are already loaded count as bound. On failure the log gets the component's
    // own error and the user the general message.
    auto bind = [&](TFFBaseComponent& component, const char* role) {
        if (component.LibrariesLoaded() || component.LoadLibraries(folder)) return true;
        FFLogFmt(nullptr, llError, "binding the %s libraries failed: %s", role, component.LastError().c_str());
        services_.message->warning(MissingFilesMessage);
        return false;
    };
    // The first failure ends the binding, so the user sees one message and not one for each
    // component.
    if (!bind(*FFEncoder, "encoder")) return false;
    if (!bind(*FFPlayer, "player")) return false;
    // SDL is bound apart from the codec libraries, once the player has those, and has a message of
    // its own.
    if (!FFPlayer->SDLLoaded() && !FFPlayer->LoadSDL(folder, TSDLLoader::DefaultName())) {
        FFLogFmt(nullptr, llError, "binding SDL failed: %s", FFPlayer->LastError().c_str());
        services_.message->plain(SDLFailedMessage);
        return false;
    }
    // ProbeDecoder must have been created before the call, as FormCreate does.
    return bind(*ProbeDecoder, "decoder");
}

bool TForm1::FormCreate() {
    // 1-4: placement (the size the user left the window at, centred), the
    // file picker, the empty-list picture, counters.
    RestorePlacement();
    // Uses the size just restored. FormShow centres once more, when the window is on the screen.
    centreOnScreen();
    // Several existing files at once, resizable (Qt's dialog has no
    // read-only check box to hide).
    OpenDialog1->setFileMode(QFileDialog::ExistingFiles);
    OpenDialog1->setSizeGripEnabled(true);
    fitFileDialog(OpenDialog1);
    LastOutputFile.clear();

    // 5-6: the probe decoder and the libraries of each component.
    ProbeDecoder = std::make_unique<TFFDecoder>();
    if (!bindLibraries()) return stopStartup();
    // Created only after the libraries are bound. Both callbacks hold this; freeProbeDecoder drops
    // the pool when the window shuts down.
    ProbePool = std::make_unique<TProbePool>();
    ProbePool->OnResults = [this](const std::vector<TProbeResult>& results) { probeResults(results); };
    ProbePool->OnIdle = [this] { addingDone(); };

    // 7-10: profile bar, output folder, lists, file list. The user
    // folder's Output, Snapshot and Merge folders exist from here on.
    ensureUserFolders(services_.folders);
    // Gives the visible bar its own copy of the plain picture, so the stored one stays as it was.
    profile_bar->setPixmap(profile_bak->pixmap().copy(0, 0, 489, 21));
    video_name1->setText(setup::readOutputDir(services_.folders));
    session_.Clear();

    // Has to succeed before the two steps below: createWatchFolder starts its watch at once, so
    // the profiles and libraries must be in place.
    if (!loadProfiles()) return stopStartup();
    createRun();
    createWatchFolder();
    return true;
}

// Only a catalog that does not load returns false. Stored numbers that cannot be carried over are
// logged, and the start-up goes on.
bool TForm1::loadProfiles() {
    // The shipped catalog becomes the profile table, sorted by
    // category; a missing or damaged catalog ends the start-up.
    TProfileTable& table = session_.Profiles();
    TCatalogStatus status = table.LoadCatalog(services_.folders.formatDat().toStdString());
    if (status != csLoaded) {
        services_.message->warning(QString::fromStdString(CatalogFailureMessage(status, table.ErrorText())));
        return false;
    }
    // Taken while the table holds the catalog alone; the user's profiles are added behind it
    // further down.
    LastCatalogIndex = table.LastCatalogIndex();
    // Stored profile numbers of an older catalog are mapped onto this one
    // before anything reads them.
    for (const std::string& error : RenumberStoredProfiles(table, services_.folders.userFolder).Errors)
        FFLog(nullptr, llWarning, "Profile numbers not carried over: " + error);
    // 12-14: the user profiles behind the catalog, the picker menu, the
    // default profile on the profile bar.
    LoadUserProfiles();
    // Built after LoadUserProfiles, so the menu can include the user's own profiles.
    BuildProfileMenu();
    return true;
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Spontaneous events come from the window system, for instance when a minimized window
    // returns, and are passed over. A show by the program leads to FormShow, put off until the
    // event loop runs again so that this event is finished first.
    if (!event->spontaneous()) QTimer::singleShot(0, this, &TForm1::FormShow);
}

void TForm1::FormShow() {
    // Lets waiting layout and window system events through, so that centreOnScreen measures the
    // window with its frame.
    QCoreApplication::processEvents();
    centreOnScreen();
    Form_Preferences->RunUpdateSchedule();
}

void TForm1::bringToFront() {
    // Clears only the minimized bit, so a window that was maximized comes back maximized.
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // A run going on ends through its dialog's question first.
    if (converting_ && Form_Convert && !inTray_) {
        Form_Convert->close();
        // close() lets the dialog put its question. If the run is still going afterwards, the
        // window must stay open too. A window in the tray skips this question.
        if (converting_) {
            event->ignore();
            return;
        }
    }
    // Must come while the window is still visible, since SavePlacement stores nothing for a hidden
    // one.
    SavePlacement();
    FormClose();
    event->accept();
}

void TForm1::FormClose() {
    WatchFolder.reset(); // its conversion stops and its unfinished files go
    endSample();
    // The window is itself an EngineShutdown: the methods from setPlayerVolume to freeProbeDecoder
    // are its steps. An object given in the services takes its place.
    EngineShutdown& parts = services_.shutdown ? *services_.shutdown : static_cast<EngineShutdown&>(*this);
    // A false result is only signalled by a beep; closeEvent accepts the close all the same.
    if (!runEngineShutdown(FFEncoder.get(), parts)) {
        if (services_.beep)
            services_.beep();
        else
            QApplication::beep();
    }
}

void TForm1::FormDestroy() {
    if (destroyed_) return;
    destroyed_ = true;
}

// Like the steps after it, this checks its component first and does nothing when there is none.
void TForm1::setPlayerVolume(int volume) {
    if (FFPlayer) FFPlayer->SetAudioVolume(volume);
}

// With the handlers cleared, the encoder has no way left to call into a window that is closing.
void TForm1::detachEncoderHandlers() {
    if (!FFEncoder) return;
    FFEncoder->OnVideoOutputHook = nullptr;
    FFEncoder->OnProgress = nullptr;
    FFEncoder->OnTerminate = nullptr;
    FFEncoder->OnPreviewBitmap = nullptr;
}

void TForm1::stopEncoder(bool wait) {
    if (FFEncoder) FFEncoder->Stop(wait);
}

void TForm1::detachPlayerHandlers() {
    if (!FFPlayer) return;
    FFPlayer->OnFileOpen = nullptr;
    FFPlayer->OnPosition = nullptr;
    FFPlayer->OnState = nullptr;
    FFPlayer->OnVideoHook = nullptr;
}

void TForm1::freeProbeDecoder() {
    ProbePool.reset(); // abandons the probes still running
    ProbeDecoder.reset();
}

void TForm1::QorButton5Click() {
    std::optional<QString> chosen =
        services_.folderPicker->pickFolder(this, QStringLiteral("Output Folder"), video_name1->text());
    // No value means that no folder was chosen; the line and the stored setting stay as they are.
    if (!chosen) return;
    // The line changes before the setting is written. If the write fails, the user is warned, but
    // the chosen folder still stands in the window for this session.
    video_name1->setText(*chosen);
    if (!setup::writeOutputDir(services_.folders, *chosen))
        services_.message->warning(QStringLiteral("Can not save the settings to %1").arg(services_.folders.setupIni()));
}

// LastOutputFile is cleared in FormCreate and may still be empty, so the folder shown in the line
// is passed along with it.
void TForm1::bsSkinButton1Click() { openOutputLocation(LastOutputFile, video_name1->text(), *services_.desktop); }

// The folder is asked for at each click, so a change in Preferences needs no further step here.
void TForm1::QorButton_openClick() { openFolderCreating(Settings->snapshotFolder(), *services_.desktop); }

void TForm1::N1231Click() { forwardToButton(QorButton_ADD1); }

void TForm1::N5671Click() { Form_Preferences->exec(); }

void TForm1::StartConversion1Click() { forwardToButton(QorButton_RUN); }

// Goes through closeEvent, so a running conversion gets its question here as well.
void TForm1::Exit1Click() { close(); }

void TForm1::TrayIcon1MouseDown() { bringToFront(); }
