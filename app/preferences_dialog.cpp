/*
 * Shows the program's preferences and stores each change as it is made, so that Cancel has to
 * write back the values remembered when the dialog opened. A control's signal runs its handler,
 * the handler calls a setter of the shared settings, and a failed write mostly ends in the warning
 * of saved. ShowValues goes the other way and fills the controls without storing anything. The
 * constructor depends on its order: controls, update check, first values, connections, then the
 * rows attached by other code. The dialog also starts update checks, and the last function ties a
 * menu to the same "After Done" setting.
 */
#include "app/preferences_dialog.h"
#include "app/simultaneous_choice.h"
#include "app/subtitle_default_choice.h"
#include "app/watch_folder_choice.h"

#include "app/folder_choices.h"
#include "aux/help_links.h"
#include "widgets/button_art.h"
#include "widgets/designed_layout.h"
#include "widgets/output_folder.h"
#include "widgets/qor_button.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSpinBox>

#include <climits>

namespace {

template <class T>
T* named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The buddy is passed in, so a control has to be created before its label.
QLabel* label(QWidget* parent, const QString& text, QWidget* buddy) {
    auto* l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    l->setBuddy(buddy);
    return l;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption) {
    auto* b = named(new QPushButton(caption, parent), name);
    // A focused auto-default button would take Enter; with this off, Enter goes to Button_OK, the
    // dialog's default.
    b->setAutoDefault(false);
    return b;
}

TQorButton* browseButton(QWidget* parent, const char* name, const QString& hint) {
    auto* b = named(new TQorButton(parent), name);
    b->setPicture(makeButtonStrip(Glyph::Browse, QSize(32, 24)));
    b->setHint(hint);
    return b;
}

// The position in the list is the value handed to the settings, here and in the three lists below.
// Reordering the entries would change the meaning of a stored choice: "Exit" is 1.
const QStringList AfterDoneItems = {
    QStringLiteral("No Action"),
    QStringLiteral("Exit"),
    QStringLiteral("Open Destination Folder"),
    QStringLiteral("Exit and Open Destinaltion Folder"),
    QStringLiteral("Restart Computer"),
    QStringLiteral("Shut Down"),
};
const QStringList PriorityItems = {QStringLiteral("Idle"),   QStringLiteral("Lowest"), QStringLiteral("Lower"),
                                   QStringLiteral("Normal"), QStringLiteral("Higher"), QStringLiteral("Highest")};
const QStringList FormatItems = {
    QStringLiteral("JPEG (High Quality)"),
    QStringLiteral("Windows Bitmap BMP"),
    QStringLiteral("Tagged Graphics TGA"),
    QStringLiteral("Tagged Image File Format TIFF"),
    QStringLiteral("Graphics Interchange Format GIF "),
    QStringLiteral("Portable Network Graphic PNG"),
};
const QStringList IntervalItems = {QStringLiteral("Every Day"), QStringLiteral("Every Week"),
                                   QStringLiteral("Every Month")};

} // namespace

// The settings and the folder picker must be given, as both are dereferenced in here; the file
// picker may be null.
TForm_Preferences::TForm_Preferences(PreferencesServices services, QWidget* parent)
    : QDialog(parent), services_(std::move(services)) {
    setObjectName(QStringLiteral("Form_Preferences"));
    setWindowTitle(tr("Preferences"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    if (!services_.filePicker) {
        // services_ holds only a plain pointer, so the member keeps the dialog's own picker alive.
        ownFilePicker_ = std::make_unique<DialogFilePicker>();
        services_.filePicker = ownFilePicker_.get();
    }
    createControls();

    UpdateServices update;
    update.settings = services_.settings;
    update.message = services_.message;
    update.desktop = services_.desktop;
    update.version = services_.version;
    update.programFolder = services_.settings->folders().exeFolder;
    update.replacesProgramFiles = !services_.settings->folders().installed();
    update.productPage = QUrl(helplinks::readProductPage(services_.settings->folders()));
    update.executableName = services_.executableName;
    // Created before Form_Update, which uses the checker's network access.
    UpdateChecker = new UpdateCheck(update, services_.updateKey, this);
    // Over the main window: the automatic check runs while this dialog is hidden.
    Form_Update = new TForm_Update(update, UpdateChecker->network(), parent ? parent : this);
    UpdateChecker->preferencesShowing = [this] { return isVisible(); };
    // Override cursors are stacked, so each call with true needs one with false after it, or the
    // wait cursor stays.
    UpdateChecker->onBusy = [this](bool busy) {
        enableUpdateNow(busy);
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
    UpdateChecker->showDownloads = [this](const TPendingDownloads& pending) { Form_Update->Run(pending); };

    ShowValues(services_.settings->preferences());
    {
        // The snapshot count is not among the values of TPreferenceValues, so ShowValues leaves it
        // out and it is shown separately.
        const QSignalBlocker block(Edit4);
        Edit4->setValue(services_.settings->snapshotCount());
    }
    // Comes after the first values are shown, so that filling the controls cannot write them back
    // to the settings.
    connectControls();
    tsave = ControlValues();
    // The parts attached from here on get the Default and Cancel buttons passed in, because tsave
    // and ShowValues do not cover their choices.
    AttachSimultaneousChoice(this, simultaneousRow_, services_.settings->folders(), DefaultButton, button_cancel,
                             [this](bool ok) { saved(ok); });
    AttachSubtitleDefaultChoice(this, subtitleRow_, services_.settings->folders(), DefaultButton, button_cancel,
                                [this](bool ok) { saved(ok); });
    AttachWatchFolderChoice(this, watchPlace_, services_.settings->folders(), *services_.folderPicker,
                            services_.profileNames, DefaultButton, button_cancel, [this](bool ok) { saved(ok); });
    FolderChoices = AttachFolderChoices(this, folderPlace_, services_.settings->folders(), DefaultButton, button_cancel,
                                        [this](bool ok) { saved(ok); });
}

// The download dialog uses this dialog's network access: it goes first.
TForm_Preferences::~TForm_Preferences() { delete Form_Update; }

void TForm_Preferences::createControls() {
    ComboBox1 = named(new QComboBox(this), "ComboBox1");
    ComboBox1->addItems(AfterDoneItems);
    QLabel* afterDone = label(this, tr("After Done:"), ComboBox1);

    grpPriority = named(new QGroupBox(tr("Thread Priority"), this), "grpPriority");
    grpPriorityItems = new QButtonGroup(grpPriority);
    // Six columns in one row.
    auto* columns = new QHBoxLayout(grpPriority);
    columns->setContentsMargins(8, 18, 8, 6);
    columns->setSpacing(2);
    for (int i = 0; i < PriorityItems.size(); ++i) {
        // tr takes a plain character string, so the entry is converted first; its text therefore
        // has to stay within Latin-1.
        auto* item = new QRadioButton(tr(PriorityItems[i].toLatin1().constData()), grpPriority);
        item->setObjectName(QStringLiteral("grpPriority_%1").arg(i));
        columns->addWidget(item);
        // The button's id is its position, so idClicked delivers the very number that is stored as
        // the thread mode.
        grpPriorityItems->addButton(item, i);
    }

    auto* snapshot = named(new QGroupBox(tr("Snapshot"), this), "SnapshotGroup");
    Edit2 = named(new QLineEdit(snapshot), "Edit2");
    Edit2->setMinimumWidth(190);
    // The path cannot be typed, only set by code such as the folder picker's handler. textChanged
    // fires for that too, and this is how a picked folder gets saved.
    Edit2->setReadOnly(true);
    QorButton1 = browseButton(snapshot, "QorButton1", tr("Choose the snapshot folder"));
    bsSkinButton4 = button(snapshot, "bsSkinButton4", tr("Open"));
    ComboBox2 = named(new QComboBox(snapshot), "ComboBox2");
    ComboBox2->addItems(FormatItems);
    Edit4 = named(new QSpinBox(snapshot), "Edit4");
    Edit4->setMinimumWidth(120);
    // A spin box starts with a range of 0 to 99 and would show a stored count of 150 as 99. The
    // full range shows any count as it is.
    Edit4->setRange(INT_MIN, INT_MAX);
    Edit4->setReadOnly(true);
    Edit4->setButtonSymbols(QAbstractSpinBox::NoButtons);
    bsSkinButton1 = button(snapshot, "bsSkinButton1", tr("Zero"));
    auto* snapshotRows = new QGridLayout(snapshot);
    snapshotRows->setContentsMargins(10, 20, 10, 10);
    snapshotRows->addWidget(label(snapshot, tr("Snapshot Folder:"), Edit2), 0, 0);
    auto* folder = new QHBoxLayout;
    folder->addWidget(Edit2, 1);
    folder->addWidget(QorButton1);
    folder->addWidget(bsSkinButton4);
    snapshotRows->addLayout(folder, 0, 1);
    snapshotRows->addWidget(label(snapshot, tr("Format:"), ComboBox2), 1, 0);
    snapshotRows->addWidget(ComboBox2, 1, 1);
    snapshotRows->addWidget(label(snapshot, tr("Statistics:"), Edit4), 2, 0);
    auto* count = rowOf({Edit4, bsSkinButton1, nullptr});
    snapshotRows->addLayout(count, 2, 1);
    snapshotRows->setColumnStretch(1, 1);

    auto* sound = named(new QGroupBox(tr("Sound"), this), "SoundGroup");
    Sound_complete = named(new QCheckBox(tr("Play sound then the conversion finished."), sound), "Sound_complete");
    Edit3 = named(new QLineEdit(sound), "Edit3");
    Edit3->setReadOnly(true);
    QorButton2 = browseButton(sound, "QorButton2", tr("Choose the sound file"));
    // Only prepared here. QorButton2Click hands the same dialog to the file picker each time.
    SoundDialog = named(new QFileDialog(this), "SoundDialog");
    SoundDialog->setFileMode(QFileDialog::ExistingFile);
    SoundDialog->setNameFilter(tr("Wave File (*.wav)"));
    auto* soundRows = new QGridLayout(sound);
    soundRows->setContentsMargins(10, 20, 10, 10);
    soundRows->addWidget(Sound_complete, 0, 0, 1, 2);
    soundRows->addWidget(Edit3, 1, 0);
    soundRows->addWidget(QorButton2, 1, 1);
    soundRows->setColumnStretch(0, 1);

    auto* clip = named(new QGroupBox(tr("Clip"), this), "ClipGroup");
    // Radio buttons with the same parent exclude each other, so no button group is needed, and the
    // state of Clip_1 alone tells the mode.
    Clip_1 = named(new QRadioButton(tr("Accuracy"), clip), "Clip_1");
    Clip_2 = named(new QRadioButton(tr("Speed"), clip), "Clip_2");
    auto* clipRow = new QHBoxLayout(clip);
    clipRow->setContentsMargins(10, 20, 10, 8);
    clipRow->setSpacing(10);
    clipRow->addWidget(new QLabel(tr("Mode:"), clip));
    clipRow->addWidget(Clip_1);
    clipRow->addWidget(Clip_2);
    clipRow->addStretch(1);

    auto* update = named(new QGroupBox(tr("Update"), this), "UpdateGroup");
    update_check = named(new QCheckBox(tr("Check for updates automatically:"), update), "update_check");
    ComboBox3 = named(new QComboBox(update), "ComboBox3");
    for (const QString& item : IntervalItems) ComboBox3->addItem(tr(item.toLatin1().constData()));
    Button_now = button(update, "Button_now", tr("Update Now"));
    auto* updateRows = new QGridLayout(update);
    updateRows->setContentsMargins(10, 20, 10, 8);
    updateRows->addWidget(update_check, 0, 0);
    updateRows->addWidget(ComboBox3, 0, 1);
    updateRows->addWidget(Button_now, 1, 1, Qt::AlignRight);
    updateRows->setColumnStretch(0, 1);

    DefaultButton = button(this, "DefaultButton", tr("Default"));
    Button_OK = button(this, "Button_OK", tr("OK"));
    Button_OK->setDefault(true);
    button_cancel = button(this, "button_cancel", tr("Cancel"));

    // "After Done" over the five groups, the row of simultaneous
    // conversions, then Default, OK and Cancel.
    auto* first = new QHBoxLayout;
    first->addWidget(afterDone);
    first->addWidget(ComboBox1, 1);
    auto* buttons = rowOf({DefaultButton, nullptr, Button_OK, button_cancel});
    // These four layouts only reserve the places between the groups and the buttons; the
    // constructor has them filled once the controls are connected.
    simultaneousRow_ = new QHBoxLayout;
    subtitleRow_ = new QHBoxLayout;
    watchPlace_ = new QVBoxLayout;
    folderPlace_ = new QVBoxLayout;
    auto* rows = new QVBoxLayout;
    rows->setContentsMargins(12, 12, 12, 12);
    rows->setSpacing(8);
    rows->addLayout(first);
    for (QGroupBox* group : {grpPriority, snapshot, sound, clip, update}) rows->addWidget(group);
    rows->addLayout(simultaneousRow_);
    rows->addLayout(subtitleRow_);
    rows->addLayout(watchPlace_);
    rows->addLayout(folderPlace_);
    rows->addStretch(1);
    rows->addLayout(buttons);
    setDesignedLayout(this, rows, QSize(440, 546 + 36 + 36 + 124 + 150));
}

// Tick boxes and radio buttons are connected by clicked signals, which come only from the user.
// Combo boxes, edits and the spin box also report changes made by code, which is why code that
// fills them without saving blocks their signals.
void TForm_Preferences::connectControls() {
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TForm_Preferences::ComboBox1Change);
    connect(grpPriorityItems, &QButtonGroup::idClicked, this, &TForm_Preferences::grpPriorityClick);
    connect(Edit2, &QLineEdit::textChanged, this, &TForm_Preferences::Edit2Change);
    connect(QorButton1, &TQorButton::clicked, this, &TForm_Preferences::QorButton1Click);
    connect(bsSkinButton4, &QPushButton::clicked, this, &TForm_Preferences::bsSkinButton4Click);
    connect(ComboBox2, &QComboBox::currentIndexChanged, this, &TForm_Preferences::ComboBox2Change);
    connect(Edit4, &QSpinBox::valueChanged, this, &TForm_Preferences::Edit4Change);
    connect(bsSkinButton1, &QPushButton::clicked, this, &TForm_Preferences::bsSkinButton1Click);
    connect(Sound_complete, &QCheckBox::clicked, this, &TForm_Preferences::Sound_completeClick);
    connect(Edit3, &QLineEdit::textChanged, this, &TForm_Preferences::Edit3Change);
    connect(QorButton2, &TQorButton::clicked, this, &TForm_Preferences::QorButton2Click);
    connect(Clip_1, &QRadioButton::clicked, this, &TForm_Preferences::Clip_1Click);
    connect(Clip_2, &QRadioButton::clicked, this, &TForm_Preferences::Clip_1Click);
    connect(update_check, &QCheckBox::clicked, this, &TForm_Preferences::update_checkClick);
    connect(ComboBox3, &QComboBox::currentIndexChanged, this, &TForm_Preferences::ComboBox3Change);
    connect(Button_now, &QPushButton::clicked, this, &TForm_Preferences::Button_nowClick);
    connect(DefaultButton, &QPushButton::clicked, this, &TForm_Preferences::DefaultButtonClick);
    connect(Button_OK, &QPushButton::clicked, this, &TForm_Preferences::Button_OKClick);
    connect(button_cancel, &QPushButton::clicked, this, &TForm_Preferences::button_cancelClick);

    // Changes made elsewhere: the main window's "After Done" menu, snapshots taken.
    connect(services_.settings, &SetupSettings::afterDoneChanged, this, [this](int index) {
        // Without the blocker the new index would run ComboBox1Change and be set in the settings a
        // second time.
        const QSignalBlocker block(ComboBox1);
        ComboBox1->setCurrentIndex(index);
    });
    connect(services_.settings, &SetupSettings::snapshotCountChanged, this, [this](int count) {
        // Blocked for the same reason: Edit4Change would store the count that the settings have
        // just reported.
        const QSignalBlocker block(Edit4);
        Edit4->setValue(count);
    });
}

void TForm_Preferences::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Taken when the dialog opens: a message box or a picker shown from the
    // dialog must not replace the values Cancel puts back.
    if (!event->spontaneous()) FormActivate();
}

// An automatic check may already be running when the dialog opens, so the update button is brought
// up to date as well.
void TForm_Preferences::FormActivate() {
    tsave = ControlValues();
    enableUpdateNow(UpdateChecker->running());
}

void TForm_Preferences::enableUpdateNow(bool busy) {
    // Without an update address there is nothing to check: the button waits for one.
    const bool address = !services_.settings->updateListAddress().isEmpty();
    Button_now->setEnabled(address && !busy);
    // The hint explains only the missing address; during a check the button is disabled without
    // one.
    Button_now->setToolTip(address ? QString() : QStringLiteral("No update address is set"));
}

// Gives -1 when no button of the group is checked.
int TForm_Preferences::PriorityIndex() const { return grpPriorityItems->checkedId(); }

// The counterpart of ShowValues. A new field of TPreferenceValues needs a line in both, or Cancel
// would not bring it back.
TPreferenceValues TForm_Preferences::ControlValues() const {
    TPreferenceValues values;
    values.AfterDone = ComboBox1->currentIndex();
    values.ThreadMode = PriorityIndex();
    values.SnapshotFolder = Edit2->text();
    values.SnapshotFormat = ComboBox2->currentIndex();
    values.SoundFile = Edit3->text();
    values.Sound = Sound_complete->isChecked();
    values.ClipAccuracy = Clip_1->isChecked();
    values.UpdateCheck = update_check->isChecked();
    values.UpdateInterval = ComboBox3->currentIndex();
    return values;
}

void TForm_Preferences::ShowValues(const TPreferenceValues& values) {
    // These five report changes made by code as well. Callers that also want the values stored do
    // so themselves with setPreferences.
    const QSignalBlocker b1(ComboBox1), b2(Edit2), b3(ComboBox2), b4(Edit3), b5(ComboBox3);
    ComboBox1->setCurrentIndex(values.AfterDone);
    // A thread mode without a button of that id leaves the choice as it was.
    if (QAbstractButton* item = grpPriorityItems->button(values.ThreadMode)) item->setChecked(true);
    Edit2->setText(values.SnapshotFolder);
    // Puts the start of a long path in view; after setText the cursor stands at the end.
    Edit2->setCursorPosition(0);
    ComboBox2->setCurrentIndex(values.SnapshotFormat);
    Edit3->setText(values.SoundFile);
    Edit3->setCursorPosition(0);
    Sound_complete->setChecked(values.Sound);
    (values.ClipAccuracy ? Clip_1 : Clip_2)->setChecked(true);
    update_check->setChecked(values.UpdateCheck);
    ComboBox3->setCurrentIndex(values.UpdateInterval);
    // setChecked sends no clicked signal, so the click handlers do not run and the controls that
    // depend on the two ticks are switched here.
    enableSoundControls();
    ComboBox3->setEnabled(values.UpdateCheck);
}

// Takes the result of a setter, so a handler can store and report in one line. A failed write
// leaves the control showing the new value.
void TForm_Preferences::saved(bool ok) {
    if (!ok)
        services_.message->warning(
            QStringLiteral("Can not save the settings to %1").arg(services_.settings->setupIni()));
}

void TForm_Preferences::ComboBox1Change(int index) { services_.settings->setAfterDone(index); }

void TForm_Preferences::grpPriorityClick(int index) { saved(services_.settings->setThreadMode(index)); }

void TForm_Preferences::Edit2Change(const QString& text) { saved(services_.settings->setSnapshotFolder(text)); }

void TForm_Preferences::QorButton1Click() {
    const std::optional<QString> chosen = services_.folderPicker->pickFolder(
        this, QStringLiteral("Snapshot Folder"), SetupSettings::defaultSnapshotFolder(services_.settings->folders()));
    // No value means the picker was cancelled, and both the path and the setting stay.
    if (!chosen) return;
    // The new text runs Edit2Change, which stores it. Picking the folder already shown changes no
    // text and so writes nothing.
    Edit2->setText(*chosen);
    Edit2->setCursorPosition(0);
}

void TForm_Preferences::bsSkinButton4Click() { openFolderCreating(Edit2->text(), *services_.desktop); }

void TForm_Preferences::ComboBox2Change(int index) { saved(services_.settings->setSnapshotFormat(index)); }

void TForm_Preferences::Edit4Change(int value) { saved(services_.settings->setSnapshotCount(value)); }

// The change of value runs Edit4Change, which stores the zero; if the count is 0 already, nothing
// happens.
void TForm_Preferences::bsSkinButton1Click() { Edit4->setValue(0); }

// The sound file and its browse button are usable only while the sound is ticked. The path itself
// stays when the tick goes.
void TForm_Preferences::enableSoundControls() {
    Edit3->setEnabled(Sound_complete->isChecked());
    QorButton2->setEnabled(Sound_complete->isChecked());
}

void TForm_Preferences::Sound_completeClick() {
    enableSoundControls();
    saved(services_.settings->setSound(Sound_complete->isChecked()));
}

void TForm_Preferences::Edit3Change(const QString& text) { saved(services_.settings->setSoundFile(text)); }

void TForm_Preferences::QorButton2Click() {
    const std::optional<QStringList> chosen = services_.filePicker->pickFiles(*SoundDialog);
    // A cancelled or empty choice keeps the old file. Otherwise the new text is stored through
    // Edit3Change.
    if (chosen && !chosen->isEmpty()) Edit3->setText(chosen->first());
}

// Runs for both radio buttons. Their states have already changed when clicked arrives, so a click
// on Clip_2 finds Clip_1 off and stores false.
void TForm_Preferences::Clip_1Click() { saved(services_.settings->setClipAccuracy(Clip_1->isChecked())); }

void TForm_Preferences::update_checkClick() {
    // Only the box is disabled; the chosen interval is kept for when the tick returns.
    ComboBox3->setEnabled(update_check->isChecked());
    saved(services_.settings->setUpdateCheck(update_check->isChecked()));
}

void TForm_Preferences::ComboBox3Change(int index) { saved(services_.settings->setUpdateInterval(index)); }

void TForm_Preferences::Button_nowClick() { UpdateChecker->start(); }

void TForm_Preferences::DefaultButtonClick() {
    const TPreferenceValues values = SetupSettings::defaults(services_.settings->folders());
    ShowValues(values);
    // ShowValues has blocked the signals, so the values are stored here in one call. tsave is not
    // touched, and Cancel can still return to the values from before Default.
    saved(services_.settings->setPreferences(values));
}

// Nothing is left to store, since each change was handed to the settings when it was made.
void TForm_Preferences::Button_OKClick() { accept(); }

// The changes made since opening are already stored, so showing the old values is not enough: they
// are written back in one call before the dialog closes.
void TForm_Preferences::button_cancelClick() {
    ShowValues(tsave);
    saved(services_.settings->setPreferences(tsave));
    reject();
}

void TForm_Preferences::RunUpdateSchedule(const QDate& today) {
    // The day is counted first, and so even while automatic checks are off. With the two
    // conditions swapped, an unticked box would stop the counting.
    if (services_.settings->countStartDay(today) && update_check->isChecked()) UpdateChecker->start();
}

// Item i of the menu stands for value i of the setting, so the menu needs the same order as
// AfterDoneItems.
void ConnectAfterDoneMenu(SetupSettings& settings, const std::vector<QAction*>& items) {
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        QAction* item = items[static_cast<size_t>(i)];
        // setChecked does not send triggered, so setting the first tick does not change the
        // setting.
        item->setChecked(i == settings.afterDone());
        QObject::connect(item, &QAction::triggered, &settings, [&settings, i] { settings.setAfterDone(i); });
    }
    // The list must not be empty, because its first action is the context that ends this
    // connection when it is deleted. The handler keeps a copy of the list, but only pointers to
    // the actions, so they have to live as long as the first one.
    QObject::connect(&settings, &SetupSettings::afterDoneChanged, items.front(), [items](int index) {
        // An index outside the menu is ignored. Only the new item is ticked here; the old tick
        // goes only if the actions form an exclusive group.
        if (index >= 0 && index < static_cast<int>(items.size())) items[static_cast<size_t>(index)]->setChecked(true);
    });
}
