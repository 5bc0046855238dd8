// The user's own profiles in User.ini: sections "Save_1" (the newest) to
// "Save_20", each a copy of the profile a job was based on with the job's
// values in place of the profile's. At start-up they are appended to the
// profile table behind the catalog, in section order; saving shifts every
// section down one place (the twentieth is lost), writes the new profile
// into "Save_1" and appends it to the table.
//
// The file is changed only by saving, and a save replaces it in one atomic
// step, so it never holds a mix of old and new sections.
#pragma once

#include "profiles/job_record.h"
#include "profiles/profile_catalog.h"
#include "profiles/profile_picker.h"

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class IniDocument;

constexpr int UserProfileSlots = 20;

// One section; the defaults are what a missing key reads as.
struct TUserProfileSection {
    int32_t Index = -1; // the profile it was based on; -1 an empty slot
    std::string Name;
    int32_t categoryid = -1; // 14 from "Save profile as...", 15 from the settings dialog
    int32_t Width = -1;
    int32_t Height = -1;
    int32_t Video_Bitrate = -1; // bits per second
    double Frame_Rate = -1.0;
    int32_t Sample_Rate = -1;
    int32_t Audio_Bitrate = -1;
    int32_t Channels = -1;
    int32_t Interpolation = -1;
    int32_t ResizeStyle = -1;
    int32_t Zoom = -1;
    std::string AudioEncoder;
    std::string VideoEncoder;
    int32_t Norm = -1;
    int32_t Formate = -1;
    double Loudness = 0; // LUFS; 0 (also a missing key) leaves the loudness as it is
    // Keys of later versions; a section without them reads as the
    // encoder's own choices and no target size.
    std::string PixelFormat;
    std::string Level;
    std::string VideoProfile;
    std::string VideoTag;
    std::string SampleFormat;
    int32_t TargetSize = 0; // bytes; 0 none
};

// "Save_" + slot, slot 1 to 20.
QString UserSectionName(int slot);
TUserProfileSection ReadUserSection(const IniDocument& ini, int slot);
void WriteUserSection(IniDocument& ini, int slot, const TUserProfileSection& section);

// [Catalog] Version: the catalog version the sections' Index numbers refer
// to (a save writes it); 0 for a file from before catalogs had versions.
int ReadUserCatalogVersion(const IniDocument& ini);
void WriteUserCatalogVersion(IniDocument& ini, int version);

// The section a save writes for a job: the job's profile index and values
// (bit rates and the sample rate as 32-bit integers), the name and category.
TUserProfileSection SectionFromJob(const TTree& job, const std::string& name, int category);

// The table entry of a loaded section: a copy of the catalog profile its
// Index designates (extension, type code, icon, choice lists), or an empty
// entry when it designates no catalog profile (a user profile, or an index
// past the table); then the section's name, category and values.
TFormat UserProfileFormat(const TProfileTable& table, const TUserProfileSection& section);

// A section that holds a profile: its Index is not negative. -1 marks an
// empty slot; other negative numbers designate nothing either and are
// skipped the same way.
bool HoldsProfile(const TUserProfileSection& section);

enum TSaveStatus {
    ssSaved,
    ssNoProfile,   // the job has no profile to base a user profile on
    ssWriteFailed, // User.ini could not be read or replaced; nothing changed
};

class TUserProfiles {
public:
    TUserProfiles();

    // Appends the profiles of the file's sections to the table in section
    // order and remembers which table entry each section became. A missing
    // or unreadable file gives no user profiles. Returns how many were added.
    int Load(TProfileTable& table, const QString& userIni);

    // Saves the job's settings as a new profile named `name` under
    // `category`: shifts the sections of User.ini down one place, writes
    // "Save_1" and replaces the file at once; then appends the profile to the
    // table (a copy of the job's profile with the job's values). On success
    // `newIndex` is the new entry's index. A job without a valid profile, or
    // a file that cannot be written, changes nothing.
    TSaveStatus Save(TProfileTable& table, const QString& userIni, const TTree& job, const std::string& name,
                     int category, int& newIndex);

    // The table index of the profile of each section, "Save_1" first; -1
    // for an empty slot.
    const std::vector<int>& SectionProfiles() const { return sectionProfiles_; }

    // The index a profile of this run's table will have when the table is
    // built again from the catalog and User.ini (the next start, or
    // movaro-cli): a catalog profile keeps its index; a user profile takes
    // its place in section order, so a profile saved during this run and the
    // profiles loaded at start-up are numbered as they will be loaded. -1
    // for a user profile no section holds any more (the oldest, dropped by a
    // save) and for an index outside the table.
    int StoredIndex(const TProfileTable& table, int index) const;

private:
    std::vector<int> sectionProfiles_;
};

// The picker's choices as Setup.ini keeps them: the default and the recent
// profiles by their stored indexes (see StoredIndex), so that after a save
// and a restart they still designate the profiles that were chosen. A
// default that no section holds any more is stored as 0, the first profile.
TPickerState StoredPickerState(const TPickerState& state, const TProfileTable& table, const TUserProfiles& store);
