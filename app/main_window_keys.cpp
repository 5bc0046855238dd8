// The main window from the keyboard: the desktop's standard shortcuts on the
// commands that have one (shown in the menus), a mnemonic on every menu and
// item, Space for play and pause while the preview pane has the focus (in
// the list Space ticks jobs), and a tab order that follows the window.
#include "app/main_window.h"

#include "app/settings_panel.h"

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QTreeView>

#include <vector>

namespace {

// The mnemonic goes before the first `letter` of the caption; a translated
// caption without that letter takes its own first letter.
void mark(QAction* action, QChar letter) {
    QString text = action->text();
    if (text.isEmpty() || text.contains(QLatin1Char('&'))) return;
    const qsizetype at = text.indexOf(letter);
    text.insert(at < 0 ? 0 : at, QLatin1Char('&'));
    action->setText(text);
}

// The standard keys of a command and the ones named besides, each once.
QList<QKeySequence> keys(QKeySequence::StandardKey standard, const QList<QKeySequence>& more = {}) {
    QList<QKeySequence> all = QKeySequence::keyBindings(standard);
    for (const QKeySequence& key : more)
        if (!all.contains(key)) all.append(key);
    return all;
}

} // namespace

void TForm1::createKeyboard() {
    const std::pair<QAction*, char> mnemonics[] = {
        {File1->menuAction(), 'F'},
        {AddFiles1, 'A'},
        {AddFolder1, 'o'},
        {Information1, 'I'},
        {Preferences1, 'P'},
        {Saveprofileas1, 'S'},
        {Exit1, 'x'},
        {Edit1->menuAction(), 'E'},
        {Remove2, 'R'},
        {Clear1, 'C'},
        {SelectAll1, 'A'},
        {ProfileSettings1, 'P'},
        {CheckAll1, 'h'},
        {UncheckAll1, 'U'},
        {Tools1->menuAction(), 'T'},
        {AddProfile1, 'P'},
        {Merge1, 'M'},
        {Clip1, 'l'},
        {Crop1, 'r'},
        {Effects1, 'E'},
        {Actions1->menuAction(), 'A'},
        {StartConversion1, 'S'},
        {AfterDone1->menuAction(), 'f'},
        {NoAction1, 'N'},
        {Exit2, 'x'},
        {OpenDestinationFolder1, 'O'},
        {ExitAndOpenDestinationFolder1, 'a'},
        {RestartComputer1, 'R'},
        {ShutDown1, 'h'},
        {Help1->menuAction(), 'H'},
        {HomePage1, 'o'},
        {ProductPage1, 'P'},
        {Help2, 'H'},
        {Email1, 'E'},
        {About1, 'A'},
    };
    for (const auto& [action, letter] : mnemonics) mark(action, QChar::fromLatin1(letter));

    AddFiles1->setShortcuts(keys(QKeySequence::Open));
    Remove2->setShortcuts(keys(QKeySequence::Delete));
    SelectAll1->setShortcuts(keys(QKeySequence::SelectAll));
    StartConversion1->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    Help2->setShortcuts(keys(QKeySequence::HelpContents, {QKeySequence(Qt::Key_F1)}));
    Exit1->setShortcuts(keys(QKeySequence::Quit, {QKeySequence(Qt::CTRL | Qt::Key_Q)}));
    Preferences1->setShortcuts(keys(QKeySequence::Preferences, {QKeySequence(Qt::CTRL | Qt::Key_Comma)}));
    // Window-wide, as the menu shows them.
    for (QAction* a : {AddFiles1, Remove2, SelectAll1, StartConversion1, Help2, Exit1, Preferences1})
        a->setShortcutContext(Qt::WindowShortcut);

    // The preview pane takes the focus (a click or Tab) and answers Space.
    Panel1->setFocusPolicy(Qt::StrongFocus);
    Panel1->setAccessibleName(tr("Preview"));
    Panel1->installEventFilter(this);
    bsSkinSlider2->setAccessibleName(tr("Position"));
    SOUND_VOL->setAccessibleName(tr("Volume"));
    Tree1->setAccessibleName(tr("Files"));
    video_name1->setAccessibleName(tr("Output Folder"));

    // Tab goes through the window as it reads: the preview, the list and
    // its buttons, the settings, the profile bar's line, the output line.
    std::vector<QWidget*> order = {Panel1,          bsSkinSlider2,  SOUND_VOL,      QorButton_play,
                                   QorButton_pause, QorButton_stop, QorButton_shot, QorButton_open,
                                   Tree1,           QorButton_add,  QorButton_ADD1, QorButton_remove,
                                   button_merge,    button_clip,    Button_Crop,    button_effect};
    for (TPanelBox box : {pbVideoSize, pbVideoQuality, pbVideoEncoder, pbAspectRatio, pbVideoFrameRate, pbChannels,
                          pbAudioEncoder, pbAudioVolume, pbAudioQuality, pbAudioSampleRate})
        order.push_back(SettingsPanel->Box(box));
    for (QWidget* w : std::initializer_list<QWidget*>{video_name1, QorButton5, bsSkinButton1, QorButton_RUN})
        order.push_back(w);
    for (size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

bool TForm1::previewKey(QKeyEvent* event) {
    if (event->key() != Qt::Key_Space || event->isAutoRepeat()) return false;
    // Pause while it plays, else play (the buttons say which is on offer).
    if (QorButton_pause->isEnabled())
        QorButton_pauseClick();
    else if (QorButton_play->isEnabled())
        QorButton_playClick();
    return true;
}
