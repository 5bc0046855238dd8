/*
 * Holds the preferences in memory, filled from Setup.ini by the constructor, and writes each
 * stored one back as its setter is called. Such a setter changes the field first and then the
 * file, so the new value holds for the running program even when the write fails. The update
 * schedule works differently: its day, day count and list address are read from the file at each
 * call, and only the interval comes from memory.
 */
#include "settings/setup_settings.h"

#include "settings/ini_file.h"
#include "settings/setup_keys.h"

#include <QDir>

namespace {

// readIndex accepts 0 to count - 1, so 0 to 5 for the first two and 0 to 2 for the interval. A
// list that grows needs its count raised here, or its new entries read back as the default.
constexpr int ThreadModeCount = 6;
constexpr int SnapshotFormatCount = 6;
constexpr int UpdateIntervalCount = 3;

// countStartDay compares days as text, so a stored day in another form than this would count as a
// different day.
const QString DateFormat = QStringLiteral("yyyy-MM-dd");

// An index outside its list reads as the default, like a value that is no number.
int readIndex(const IniFile& ini, const QString& key, int count, int defaultValue) {
    const int value = ini.readInteger(setup::Section, key, defaultValue);
    // With a count of 6, a stored 5 is kept, while 6 and -1 give the default.
    return value >= 0 && value < count ? value : defaultValue;
}

} // namespace

SetupSettings::SetupSettings(AppFolders folders, QObject* parent) : QObject(parent), folders_(std::move(folders)) {
    const IniFile ini(setupIni());
    // The parameter has been moved from by now, so the body has to use folders_.
    const TPreferenceValues d = defaults(folders_);
    // afterDone_ is not read here, as its setter does not store it: the choice lasts only as long
    // as the object.
    threadMode_ = readIndex(ini, setup::ThreadModeKey, ThreadModeCount, d.ThreadMode);
    snapshotFolder_ = ini.readString(setup::Section, setup::SnapshotKey, d.SnapshotFolder);
    snapshotFormat_ = readIndex(ini, setup::SnapshotFormatKey, SnapshotFormatCount, d.SnapshotFormat);
    snapshotCount_ = ini.readInteger(setup::Section, setup::SnapshotCountKey, 0);
    soundFile_ = ini.readString(setup::Section, setup::SoundFileKey, d.SoundFile);
    sound_ = ini.readBool(setup::Section, setup::SoundKey, d.Sound);
    clipAccuracy_ = ini.readBool(setup::Section, setup::ClipModeKey, d.ClipAccuracy);
    updateCheck_ = ini.readBool(setup::Section, setup::UpdateKey, d.UpdateCheck);
    updateInterval_ = readIndex(ini, setup::AutoupdateKey, UpdateIntervalCount, d.UpdateInterval);
}

QString SetupSettings::defaultSnapshotFolder(const AppFolders& folders) {
    return folders.userFolder + QStringLiteral("/Snapshot");
}

QString SetupSettings::defaultSoundFile(const AppFolders& folders) {
    return folders.dataFolder() + QStringLiteral("/Complete.wav");
}

// Only the two paths depend on the folders; the other fields keep the initial values of
// TPreferenceValues.
TPreferenceValues SetupSettings::defaults(const AppFolders& folders) {
    TPreferenceValues values;
    values.SnapshotFolder = defaultSnapshotFolder(folders);
    values.SoundFile = defaultSoundFile(folders);
    return values;
}

// snapshotCount_ is not copied: it is a running number with a setter of its own, and storing the
// preferences leaves it alone.
TPreferenceValues SetupSettings::preferences() const {
    TPreferenceValues values;
    values.AfterDone = afterDone_;
    values.ThreadMode = threadMode_;
    values.SnapshotFolder = snapshotFolder_;
    values.SnapshotFormat = snapshotFormat_;
    values.SoundFile = soundFile_;
    values.Sound = sound_;
    values.ClipAccuracy = clipAccuracy_;
    values.UpdateCheck = updateCheck_;
    values.UpdateInterval = updateInterval_;
    return values;
}

// Each setter but the first replaces the file on its own, so after a failure the keys that could
// be written stay written. The calls stand left of && so that one failure does not skip the rest;
// true means that all writes worked.
bool SetupSettings::setPreferences(const TPreferenceValues& values) {
    setAfterDone(values.AfterDone);
    bool ok = setThreadMode(values.ThreadMode);
    ok = setSnapshotFolder(values.SnapshotFolder) && ok;
    ok = setSnapshotFormat(values.SnapshotFormat) && ok;
    ok = setSoundFile(values.SoundFile) && ok;
    ok = setSound(values.Sound) && ok;
    ok = setClipAccuracy(values.ClipAccuracy) && ok;
    ok = setUpdateCheck(values.UpdateCheck) && ok;
    ok = setUpdateInterval(values.UpdateInterval) && ok;
    return ok;
}

void SetupSettings::setAfterDone(int index) {
    // Without this test, a slot that sets the same index again would start an endless round of
    // signals.
    if (index == afterDone_) return;
    // Set before the signal, so that a slot asking for the preferences gets the new index.
    afterDone_ = index;
    emit afterDoneChanged(index);
}

// The index is not checked here, so the caller has to pass one from the list; any other would read
// back as the default in the next object.
bool SetupSettings::setThreadMode(int index) {
    threadMode_ = index;
    return IniFile(setupIni()).writeInteger(setup::Section, setup::ThreadModeKey, index);
}

bool SetupSettings::setSnapshotFolder(const QString& folder) {
    snapshotFolder_ = folder;
    return IniFile(setupIni()).writeString(setup::Section, setup::SnapshotKey, folder);
}

bool SetupSettings::setSnapshotFormat(int index) {
    snapshotFormat_ = index;
    return IniFile(setupIni()).writeInteger(setup::Section, setup::SnapshotFormatKey, index);
}

bool SetupSettings::setSnapshotCount(int count) {
    // Has to be taken before the field changes, as the two are equal afterwards.
    const bool changed = count != snapshotCount_;
    snapshotCount_ = count;
    const bool written = IniFile(setupIni()).writeInteger(setup::Section, setup::SnapshotCountKey, count);
    // Follows the field and not the file: the signal goes out even when the write failed.
    if (changed) emit snapshotCountChanged(count);
    return written;
}

// Returns the number to use now and stores the next one: from 7, the caller gets 7 and the file 8.
// The field moves on even when the write fails, so the next call still gives a new number.
int SetupSettings::countSnapshot() {
    const int used = snapshotCount_;
    setSnapshotCount(used + 1);
    return used;
}

bool SetupSettings::setSoundFile(const QString& file) {
    soundFile_ = file;
    return IniFile(setupIni()).writeString(setup::Section, setup::SoundFileKey, file);
}

bool SetupSettings::setSound(bool on) {
    sound_ = on;
    return IniFile(setupIni()).writeBool(setup::Section, setup::SoundKey, on);
}

bool SetupSettings::setClipAccuracy(bool accuracy) {
    clipAccuracy_ = accuracy;
    return IniFile(setupIni()).writeBool(setup::Section, setup::ClipModeKey, accuracy);
}

bool SetupSettings::setUpdateCheck(bool on) {
    updateCheck_ = on;
    return IniFile(setupIni()).writeBool(setup::Section, setup::UpdateKey, on);
}

bool SetupSettings::setUpdateInterval(int index) {
    updateInterval_ = index;
    return IniFile(setupIni()).writeInteger(setup::Section, setup::AutoupdateKey, index);
}

QString SetupSettings::updateListAddress() const {
    // Trimmed so that an entry of blanks reads as empty, which means no update check.
    return IniFile(setupIni()).readString(setup::Section, setup::UpdateListKey).trimmed();
}

// The result is compared with a count of days that had a start, not with calendar days: 7 means
// seven such days, however far apart.
int SetupSettings::updatePeriod(int intervalIndex) {
    switch (intervalIndex) {
        case uiEveryDay:
            return 1;
        case uiEveryWeek:
            return 7;
        // Takes the last index of the list and also any index outside it.
        default:
            return 30;
    }
}

QString SetupSettings::startDate() const {
    return IniFile(setupIni()).readString(setup::Section, setup::DateKey, setup::DefaultDate);
}

int SetupSettings::startDayCount() const {
    return IniFile(setupIni()).readInteger(setup::Section, setup::DateCountKey, 0);
}

// Counts a day at most once and returns true when the period is full. With a period of 7, a stored
// count of 6 and another day stored, the count becomes 7, which is not below 7, so it goes back to
// 0 and the result is true. A second call that day finds its own date and a count of 0, and
// returns false.
bool SetupSettings::countStartDay(const QDate& today) {
    IniFile ini(setupIni());
    const QString day = today.toString(DateFormat);
    int count = ini.readInteger(setup::Section, setup::DateCountKey, 0);
    // Any other text counts as a new day, also an earlier date after the clock was set back.
    if (day != ini.readString(setup::Section, setup::DateKey, setup::DefaultDate)) {
        ++count;
        ini.writeInteger(setup::Section, setup::DateCountKey, count);
        ini.writeString(setup::Section, setup::DateKey, day);
    }
    // Tested even when today was counted before, so a shorter interval chosen in the meantime
    // takes effect the same day.
    if (count < updatePeriod(updateInterval_)) return false;
    ini.writeInteger(setup::Section, setup::DateCountKey, 0);
    return true;
}

// Starts the count afresh with today as already counted, so the next different day with a start is
// number 1. The second write runs even if the first failed, because its result is joined last.
bool SetupSettings::resetStartDays(const QDate& today) {
    IniFile ini(setupIni());
    const bool count = ini.writeInteger(setup::Section, setup::DateCountKey, 0);
    return ini.writeString(setup::Section, setup::DateKey, today.toString(DateFormat)) && count;
}

// mkpath also succeeds for a folder that exists, so the call can be repeated. One failure does not
// keep the other folders from being made.
bool ensureUserFolders(const AppFolders& folders) {
    bool ok = true;
    for (const char* name : {"Output", "Snapshot", "Merge"})
        ok = QDir().mkpath(folders.userFolder + u'/' + QLatin1String(name)) && ok;
    return ok;
}
