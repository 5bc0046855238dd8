// The main window's profile picker, profile bar and user profiles: building
// PROMenu, opening it, choosing a profile (applied to the selected jobs,
// remembered as default, last click and recent profile), saving a job's
// settings as a user profile and the profile settings dialog. The rules live
// in profile_picker, user_profiles and profile_settings (no widgets); these
// handlers move values between them, the controls and the settings files.
#include "app/main_window.h"

#include "app/profile_dialogs.h"
#include "app/settings_panel.h"
#include "engine/ff_log.h"
#include "settings/profile_keys.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>

namespace {

const char* const SelectFilesMessage =
    QT_TRANSLATE_NOOP("TForm1", "Please select files which you want to make changes.");

TPickerState pickerState(const profilekeys::PickerKeys& keys) {
    TPickerState state;
    state.DefaultProfile = keys.defaultProfile;
    std::copy(keys.recent.begin(), keys.recent.end(), state.Recent.begin());
    state.LastRoot = keys.lastRoot.toStdString();
    state.LastSubitem = keys.lastSubitem;
    return state;
}

profilekeys::PickerKeys pickerKeys(const TPickerState& state) {
    profilekeys::PickerKeys keys;
    keys.defaultProfile = state.DefaultProfile;
    std::copy(state.Recent.begin(), state.Recent.end(), keys.recent.begin());
    keys.lastRoot = QString::fromStdString(state.LastRoot);
    keys.lastSubitem = state.LastSubitem;
    return keys;
}

} // namespace

void TForm1::createProfileControls() {
    // profile_bak holds the bar's three looks stacked: normal, hover, pressed.
    profile_bak->setPicture(makeProfileBarLooks(QSize(489, 21)));
    PROMenu->setProfileTable(&session_.Profiles());
    connect(PROMenu, &TProfileMenu::profileChosen, this, &TForm1::PROMENUClick);

    connect(profile_bar, &TQorImage::mouseEnter, this, &TForm1::profile_barMouseEnter);
    connect(profile_bar, &TQorImage::mouseLeave, this, &TForm1::profile_barMouseLeave);
    connect(profile_bar, &TQorImage::mousePressed, this,
            [this](Qt::MouseButton button, QPoint) { profile_barMouseDown(button); });
    connect(profile_bar, &TQorImage::mouseReleased, this,
            [this](Qt::MouseButton button, QPoint) { profile_barMouseUp(button); });
    connect(Button_profile, &QPushButton::clicked, this, &TForm1::Button_profileClick);
    connect(AddProfile1, &QAction::triggered, this, &TForm1::casdf1Click);
    connect(Saveprofileas1, &QAction::triggered, this, &TForm1::Saveprofileas1Click);
    connect(Button_set, &QPushButton::clicked, this, &TForm1::Button_setClick);
    connect(ProfileSettings1, &QAction::triggered, this, &TForm1::ProfileSettings1Click);

    Form_SavePro = new TForm_SavePro(this);
    Form_seting = new TForm_seting(this);
    Form_seting->FormCreate();
    for (TSettingsPanel* panel : {SettingsPanel, Form_seting->SettingsPanel})
        connect(panel, &TSettingsPanel::targetSizeRefused, this,
                [this](const QString& message) { services_.message->warning(message); });
}

// ---- Start-up ----

void TForm1::LoadUserProfiles() {
    const int added = session_.UserProfiles().Load(session_.Profiles(), services_.folders.userIni());
    if (added > 0) FFLogFmt(nullptr, llInfo, "%d user profiles loaded", added);
}

void TForm1::BuildProfileMenu() {
    const TProfileTable& table = session_.Profiles();
    TPickerState& picker = session_.Picker();
    picker = pickerState(profilekeys::read(services_.folders));
    PROMenu->ClearEntries();
    PROMenu->SetEntries(pcRecent, RecentEntries(table, picker.Recent));
    for (int n = 1; n < ProfileCategoryCount; ++n) PROMenu->SetEntries(n, StartupCategoryEntries(table, n));
    PROMenu->setLastClick(QString::fromStdString(picker.LastRoot), picker.LastSubitem);
    // A stored default past the table (the catalog or the user profiles
    // changed since) falls back to the first profile.
    session_.SetDefaultProfile(DefaultProfileIndex(table, picker.DefaultProfile));
    if (table.IsValidIndex(session_.DefaultProfile())) {
        ProfileBarCaption = QString::fromStdString(table[session_.DefaultProfile()].Name);
        ProfileBarCategory = table[session_.DefaultProfile()].categoryid;
    }
    RedrawBar(blNormal);
}

// ---- Profile bar ----

void TForm1::RedrawBar(TBarLook look) {
    profile_bar->setPixmap(QPixmap::fromImage(composeProfileBar(
        profile_bak->pixmap().toImage(), look, profile_bar->size(), ProfileBarCaption, ProfileBarCategory)));
}

void TForm1::profile_barMouseEnter() { RedrawBar(blHover); }

void TForm1::profile_barMouseLeave() { RedrawBar(blNormal); }

void TForm1::profile_barMouseDown(Qt::MouseButton button) {
    if (button == Qt::RightButton) return;
    RedrawBar(blPressed);
    if (!Tree1->selectionModel()->hasSelection()) {
        services_.message->information(tr(SelectFilesMessage));
        return;
    }
    // Opened from the bar, the menu opens the category of the last choice too.
    ProfileMenuAutoOpen = true;
    const QString root = PROMenu->lastRoot();
    PROMenu->PopupAt(profile_bar->mapToGlobal(QPoint(200, -PROMenu->sizeHint().height())), root);
    ProfileMenuAutoOpen = false;
}

void TForm1::profile_barMouseUp(Qt::MouseButton button) {
    if (button != Qt::RightButton) RedrawBar(blNormal);
}

void TForm1::Button_profileClick() {
    PROMenu->PopupAt(Button_profile->mapToGlobal(QPoint(0, -PROMenu->sizeHint().height() - 30)));
}

void TForm1::casdf1Click() {
    PROMenu->PopupAt(profile_bar->mapToGlobal(QPoint(200, -PROMenu->sizeHint().height() - 24)));
}

void TForm1::ChangeProfile1Click() { casdf1Click(); }

// ---- Choosing a profile ----

void TForm1::PROMENUClick(QAction* entry) {
    const TProfileTable& table = session_.Profiles();
    TPickerState& picker = session_.Picker();
    ListBusy = true;
    char letter = 0;
    int index = -1;
    QAction* parent = TProfileMenu::ParentEntry(entry);
    if (!Tree1->selectionModel()->hasSelection() || !parent ||
        !ParseEntryName(entry->objectName().toStdString(), letter, index) || !table.IsValidIndex(index)) {
        ListBusy = false;
        return;
    }
    const int taken = ApplyProfileToSelection(index);
    if (taken > 0) {
        ProfileBarCaption = QString::fromStdString(DrawnCaption(entry->text().toStdString()));
        ProfileBarCategory = table[index].categoryid;
        RedrawBar(blNormal);

        picker.DefaultProfile = session_.DefaultProfile();
        const bool recentChanged =
            ChooseProfile(picker, index, parent->objectName().toStdString(), TProfileMenu::EntryPosition(entry));
        session_.SetDefaultProfile(picker.DefaultProfile);
        writePickerKeys();
        PROMenu->setLastClick(QString::fromStdString(picker.LastRoot), picker.LastSubitem);
        // The entry may belong to the submenu being rebuilt: it goes once this click is over.
        if (recentChanged) {
            const std::vector<TMenuEntry> recent = RecentEntries(table, picker.Recent);
            QMetaObject::invokeMethod(
                this, [this, recent] { PROMenu->SetEntries(pcRecent, recent); }, Qt::QueuedConnection);
        }
    }
    Tree1->viewport()->update();
    ListBusy = false;
    Button_set->setEnabled(true);
    ProfileSettings1->setEnabled(true);
}

void TForm1::writePickerKeys() {
    TPickerState& picker = session_.Picker();
    picker.DefaultProfile = session_.DefaultProfile();
    profilekeys::PickerKeys keys = pickerKeys(StoredPickerState(picker, session_.Profiles(), session_.UserProfiles()));
    keys.catalogVersion = session_.Profiles().CatalogVersion(); // what the numbers refer to
    if (!profilekeys::write(services_.folders, keys))
        services_.message->warning(tr("Can not save the settings to %1").arg(services_.folders.setupIni()));
}

// ---- User profiles ----

void TForm1::Saveprofileas1Click() { SaveProfile(pcApplication); }

void TForm1::SaveProfile(int category) {
    // The job of the first selected node; a job without a profile has
    // nothing to save.
    TProfileTable& table = session_.Profiles();
    TUserProfiles& userProfiles = session_.UserProfiles();
    TJobNode* job = FirstSelectedJob();
    if (!job || !table.IsValidIndex(job->Data.ProfileIndex)) return;
    std::optional<QString> name = Form_SavePro->Ask(QString::fromStdString(job->Data.ProfileName));
    if (!name) return;
    int added = -1;
    session_.Picker().DefaultProfile = session_.DefaultProfile();
    const TPickerState storedBefore = StoredPickerState(session_.Picker(), table, userProfiles);
    const TSaveStatus status =
        userProfiles.Save(table, services_.folders.userIni(), job->Data, name->toStdString(), category, added);
    if (status == ssWriteFailed) {
        services_.message->warning(tr("Can not save the settings to %1").arg(services_.folders.userIni()));
        return;
    }
    if (status != ssSaved) return;
    PROMenu->SetEntries(category, SavedCategoryEntries(table, category, userProfiles.SectionProfiles()));
    // The user profiles of the next start are numbered anew: the stored
    // default and recent profiles follow them.
    if (StoredPickerState(session_.Picker(), table, userProfiles) != storedBefore) writePickerKeys();
}

void TForm1::Button_setClick() {
    if (!FirstSelectedJob()) return;
    Form_seting->exec();
}

void TForm1::ProfileSettings1Click() {
    if (Button_set->isEnabled()) Button_setClick();
}
