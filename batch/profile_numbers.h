// Stored profile numbers across catalog updates. A profile is stored by its
// number in the sorted profile table ([ProFiles] Default and Recent_1..10 of
// Setup.ini, Index of every User.ini section, each job's ProfileIndex in
// Queue.json), and a newer catalog appends profiles at the ends of their
// categories, which shifts the numbers behind them. Each catalog profile
// keeps its Id and names the catalog version that added it, so the table of
// any older version can be rebuilt from today's and every stored number
// mapped through the Ids, once, when the catalog is newer than the files.
#pragma once

#include "profiles/profile_catalog.h"

#include <QString>

#include <string>
#include <vector>

// The numbers of the table of an older catalog version onto this table's.
class TProfileRenumbering {
public:
    TProfileRenumbering(const TProfileTable& table, int storedVersion);
    // The stored numbers belong to an older catalog than the table's.
    bool Needed() const { return needed_; }
    // This table's number of the profile `stored` designated: a catalog
    // profile through its Id; a user profile (behind the old catalog) behind
    // this catalog in the same order. Negative numbers stay as they are, a
    // number no profile had gives -1.
    int Map(int stored) const;

private:
    bool needed_ = false;
    std::vector<int> catalog_; // old catalog number -> this table's number
    int lastCatalogIndex_ = -1;
};

struct TRenumberResult {
    bool Renumbered = false;         // Setup.ini's numbers were mapped
    std::vector<std::string> Errors; // files that could not be read or replaced
};

// Start-up, after the catalog is read and before the profile keys, the user
// profiles and the queue are: maps the numbers of User.ini, Queue.json and
// Setup.ini in the user folder that refer to an older catalog than the
// table's, each file replaced in one step with the table's version
// recorded in it (Setup.ini last: [ProFiles] CatalogVersion; User.ini:
// [Catalog] Version; Queue.json: CatalogVersion). A file that names no
// version follows Setup.ini's; where neither does, the numbers are those of
// the first catalog. Every writer of these files records the version, so a
// number is mapped once, also after a start cut short between two files.
TRenumberResult RenumberStoredProfiles(const TProfileTable& table, const QString& userFolder);
