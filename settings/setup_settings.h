// The live values of the Preferences settings. The Preferences dialog shows
// and changes them; the rest of the program (the conversion run, the
// snapshot command, the after-done action, the update check) reads them here,
// never from the dialog's controls.
//
// The values are read from Setup.ini once, when the object is made (program
// start); each setter writes its key to Setup.ini at once and returns false
// when the file could not be written (the value is kept anyway). The start
// day count of the update schedule is not kept here: it is read and written
// on each use. Main thread only.
#pragma once

#include "settings/app_folders.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>

// Thread priorities of the conversion ([Setup] ThreadMode).
enum TThreadMode { tmIdle, tmLowest, tmLower, tmNormal, tmHigher, tmHighest };
// Snapshot picture formats ([Setup] Snapshot_format).
enum TSnapshotFormat { sfJPEG, sfBMP, sfTGA, sfTIFF, sfGIF, sfPNG };
// Update intervals ([Setup] Autoupdate).
enum TUpdateInterval { uiEveryDay, uiEveryWeek, uiEveryMonth };

// The values the Preferences dialog keeps while it is open, so that Cancel
// can put them back (the snapshot counter is not one of them).
struct TPreferenceValues {
    int AfterDone = 0; // the "After Done" menu's index (TAfterDone of run_display.h), 0 "No Action"
    int ThreadMode = tmNormal;
    QString SnapshotFolder;
    int SnapshotFormat = sfJPEG;
    QString SoundFile;
    bool Sound = true;
    bool ClipAccuracy = true;
    bool UpdateCheck = true;
    int UpdateInterval = uiEveryWeek;
    bool operator==(const TPreferenceValues&) const = default;
};

class SetupSettings : public QObject {
    Q_OBJECT
public:
    explicit SetupSettings(AppFolders folders, QObject* parent = nullptr);

    const AppFolders& folders() const { return folders_; }
    QString setupIni() const { return folders_.setupIni(); }

    // The values of a fresh installation ("Default" in Preferences).
    static TPreferenceValues defaults(const AppFolders& folders);
    // The default snapshot folder and completion sound.
    static QString defaultSnapshotFolder(const AppFolders& folders);
    static QString defaultSoundFile(const AppFolders& folders);

    // The Preferences values as one record, and all of them at once (each
    // key written; false when any write failed).
    TPreferenceValues preferences() const;
    bool setPreferences(const TPreferenceValues& values);

    // Not stored: the "After Done" choice lives for one run of the program.
    int afterDone() const { return afterDone_; }
    void setAfterDone(int index);

    int threadMode() const { return threadMode_; }
    bool setThreadMode(int index);
    QString snapshotFolder() const { return snapshotFolder_; }
    bool setSnapshotFolder(const QString& folder);
    int snapshotFormat() const { return snapshotFormat_; }
    bool setSnapshotFormat(int index);
    // The running number of the next snapshot.
    int snapshotCount() const { return snapshotCount_; }
    bool setSnapshotCount(int count);
    // Counts one snapshot taken: the counter goes up by one and is written.
    // Returns the number the snapshot used (the counter before).
    int countSnapshot();
    QString soundFile() const { return soundFile_; }
    bool setSoundFile(const QString& file);
    bool sound() const { return sound_; }
    bool setSound(bool on);
    // Clip mode: true "Accuracy", false "Speed".
    bool clipAccuracy() const { return clipAccuracy_; }
    bool setClipAccuracy(bool accuracy);
    bool updateCheck() const { return updateCheck_; }
    bool setUpdateCheck(bool on);
    int updateInterval() const { return updateInterval_; }
    bool setUpdateInterval(int index);

    // The address of the update list ([Setup] UpdateList); empty: no check.
    QString updateListAddress() const;

    // ----- update schedule -----
    // Days of the interval: 1 for "Every Day", 7 for "Every Week", 30 otherwise.
    static int updatePeriod(int intervalIndex);
    // Counts a start of the program on `today`: a day other than the one
    // stored in [Setup] Date raises [Setup] Date_count by one. When the
    // count reaches the period of the current interval it is set back to 0
    // and true is returned: the update check is due (when it is enabled).
    bool countStartDay(const QDate& today);
    // After a downloaded update: the count starts again from today.
    bool resetStartDays(const QDate& today);
    QString startDate() const;
    int startDayCount() const;

signals:
    void afterDoneChanged(int index);
    void snapshotCountChanged(int count);

private:
    AppFolders folders_;
    int afterDone_ = 0;
    int threadMode_ = tmNormal;
    QString snapshotFolder_;
    int snapshotFormat_ = sfJPEG;
    int snapshotCount_ = 0;
    QString soundFile_;
    bool sound_ = true;
    bool clipAccuracy_ = true;
    bool updateCheck_ = true;
    int updateInterval_ = uiEveryWeek;
};

// Makes the user folder's Output, Snapshot and Merge folders when they are
// missing, as an installation makes them. False when one could not be made.
bool ensureUserFolders(const AppFolders& folders);
