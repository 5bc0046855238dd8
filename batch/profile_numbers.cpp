#include "batch/profile_numbers.h"

#include "batch/job_queue.h"
#include "profiles/user_profiles.h"
#include "settings/ini_file.h"
#include "settings/profile_keys.h"

#include <QDir>
#include <QFile>

#include <climits>

TProfileRenumbering::TProfileRenumbering(const TProfileTable& table, int storedVersion)
    : lastCatalogIndex_(table.LastCatalogIndex()) {
    needed_ = storedVersion < table.CatalogVersion();
    if (!needed_) return;
    // The older table: the profiles it had, in today's order (profiles are
    // only appended, so the sort gives them their old places).
    for (int index = 0; index <= table.LastCatalogIndex(); ++index)
        if (table[index].Since <= storedVersion) catalog_.push_back(index);
}

int TProfileRenumbering::Map(int stored) const {
    if (!needed_ || stored < 0) return stored;
    const int oldCount = static_cast<int>(catalog_.size());
    if (stored < oldCount) return catalog_[static_cast<size_t>(stored)];
    return stored - oldCount + lastCatalogIndex_ + 1; // a user profile, behind the catalog
}

namespace {

// The stored number of a key, when the key is there.
bool ReadStored(const IniDocument& ini, const QString& section, const QString& key, int& value) {
    value = ini.readInteger(section, key, INT_MIN);
    return value != INT_MIN;
}

void MapKey(IniDocument& ini, const QString& section, const QString& key, const TProfileRenumbering& map) {
    int value = 0;
    if (ReadStored(ini, section, key, value) && value >= 0) ini.writeInteger(section, key, map.Map(value));
}

// Every node's profile number, children too (a merged file's record is a job's).
void MapNode(TJobNode& node, const TProfileRenumbering& map) {
    node.Data.ProfileIndex = map.Map(node.Data.ProfileIndex);
    for (int row = 0; row < node.ChildCount(); ++row) MapNode(*node.Child(row), map);
}

// A file's own version, else Setup.ini's, else the first catalog's (files
// from before catalogs had versions).
int VersionOf(int own, int setupVersion) { return own > 0 ? own : setupVersion > 0 ? setupVersion : 1; }

bool RenumberUserIni(const TProfileTable& table, const QString& path, int setupVersion, std::string& error) {
    if (!QFile::exists(path)) return true;
    IniDocument ini;
    if (!ini.load(path)) {
        error = path.toStdString() + ": cannot be read";
        return false;
    }
    const TProfileRenumbering map(table, VersionOf(ReadUserCatalogVersion(ini), setupVersion));
    if (!map.Needed()) return true;
    for (int slot = 1; slot <= UserProfileSlots; ++slot)
        MapKey(ini, UserSectionName(slot), QStringLiteral("Index"), map);
    WriteUserCatalogVersion(ini, table.CatalogVersion());
    if (ini.save(path)) return true;
    error = path.toStdString() + ": cannot be replaced";
    return false;
}

bool RenumberQueue(const TProfileTable& table, const QString& path, int setupVersion, std::string& error) {
    QFile file(path);
    if (!file.exists()) return true;
    if (!file.open(QIODevice::ReadOnly)) {
        error = path.toStdString() + ": cannot be read";
        return false;
    }
    // A queue of today's catalog is left unread: its jobs are many, and the
    // restore reads them anyway.
    if (const int32_t named = QueueCatalogVersionAtStart(file.peek(256)); named >= 0)
        if (!TProfileRenumbering(table, VersionOf(named, setupVersion)).Needed()) return true;
    TJobList jobs;
    TQueueState state;
    std::string parseError;
    // A damaged queue is left to the restore, which sets it aside.
    if (!ParseQueue(file.readAll(), jobs, state, parseError)) return true;
    file.close();
    const TProfileRenumbering map(table, VersionOf(state.CatalogVersion, setupVersion));
    if (!map.Needed()) return true;
    for (int row = 0; row < jobs.Count(); ++row) MapNode(*jobs.Job(row), map);
    state.CatalogVersion = table.CatalogVersion();
    return WriteQueueFile(path, SerializeQueue(jobs, state), error);
}

} // namespace

TRenumberResult RenumberStoredProfiles(const TProfileTable& table, const QString& userFolder) {
    TRenumberResult result;
    const QDir folder(userFolder);
    const QString setupPath = folder.filePath(QStringLiteral("Setup.ini"));
    IniDocument setup;
    if (!setup.load(setupPath)) {
        result.Errors.push_back(setupPath.toStdString() + ": cannot be read");
        return result;
    }
    const int setupVersion = setup.readInteger(profilekeys::ProfilesSection, profilekeys::CatalogVersionKey, 0);
    std::string error;
    if (!RenumberUserIni(table, folder.filePath(QStringLiteral("User.ini")), setupVersion, error))
        result.Errors.push_back(error);
    error.clear();
    if (!RenumberQueue(table, folder.filePath(QString::fromLatin1(QueueFileName)), setupVersion, error))
        result.Errors.push_back(error);
    // Setup.ini last: until it names the new version, a file not yet mapped
    // is mapped at the next start. A folder without one has nothing to map.
    const TProfileRenumbering map(table, VersionOf(setupVersion, 0));
    if (!result.Errors.empty() || !map.Needed() || !QFile::exists(setupPath)) return result;
    MapKey(setup, profilekeys::ProfilesSection, profilekeys::DefaultKey, map);
    for (int place = 0; place < profilekeys::RecentCount; ++place)
        MapKey(setup, profilekeys::ProfilesSection, profilekeys::recentKey(place), map);
    setup.writeInteger(profilekeys::ProfilesSection, profilekeys::CatalogVersionKey, table.CatalogVersion());
    if (!setup.save(setupPath)) {
        result.Errors.push_back(setupPath.toStdString() + ": cannot be replaced");
        return result;
    }
    result.Renumbered = true;
    return result;
}
