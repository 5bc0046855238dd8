/*
 * Carries profiles between jobs, the numbered sections of an ini file and the profile table. Load
 * reads the sections and appends an entry for each one that holds a profile; Save builds a section
 * from a job, shifts the others, replaces the file and then appends the entry. sectionProfiles_
 * links the two sides: position slot - 1 holds the table index of that slot's profile, and
 * StoredIndex counts through it to tell the index after the next load. A new profile value has to
 * be added to the reader, the writer and the three copying functions alike.
 */
#include "profiles/user_profiles.h"

#include "settings/ini_file.h"

#include <algorithm>
#include <limits>

namespace {

// The file keeps 32-bit integers; a larger value is kept at the limit
// rather than wrapped into a negative number.
int32_t Int32(int64_t value) {
    // For example 3,000,000,000 is kept as 2,147,483,647.
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

QString Text(const std::string& text) { return QString::fromStdString(text); }

// The values a user profile takes from the job it is saved from.
void CopyJobValues(TFormat& format, const TTree& job) {
    // Fields not listed here keep what the job's profile had; Save sets the name and category
    // itself.
    format.Width = job.Width;
    format.Height = job.Height;
    format.Video_Bitrate = job.VideoBitrate;
    format.Frame_Rate = job.FrameRate;
    format.Sample_Rate = job.SampleRate;
    format.Audio_Bitrate = job.AudioBitrate;
    format.Channels = job.Channels;
    format.Interpolation = job.Interpolation;
    format.ResizeStyle = job.ResizeStyle;
    format.Zoom = job.Zoom;
    format.AudioEncoder = job.AudioEncoder;
    format.VideoEncoder = job.VideoEncoder;
    format.Norm = job.Norm;
    format.Formate = job.Formate;
    format.PixelFormat = job.PixelFormat;
    format.Level = job.Level;
    format.VideoProfile = job.VideoProfile;
    format.VideoTag = job.VideoTag;
    format.SampleFormat = job.SampleFormat;
    format.TargetSize = job.TargetSize;
    format.Loudness = job.Loudness;
}

} // namespace

QString UserSectionName(int slot) { return QStringLiteral("Save_%1").arg(slot); }

TUserProfileSection ReadUserSection(const IniDocument& ini, int slot) {
    const QString s = UserSectionName(slot);
    TUserProfileSection section;
    // The default of -1 is what makes a section that is not in the file count as an empty slot in
    // HoldsProfile.
    section.Index = ini.readInteger(s, QStringLiteral("Index"), -1);
    section.Name = ini.readString(s, QStringLiteral("Name")).toStdString();
    section.categoryid = ini.readInteger(s, QStringLiteral("categoryid"), -1);
    section.Width = ini.readInteger(s, QStringLiteral("Width"), -1);
    section.Height = ini.readInteger(s, QStringLiteral("Height"), -1);
    section.Video_Bitrate = ini.readInteger(s, QStringLiteral("Video_Bitrate"), -1);
    section.Frame_Rate = ini.readFloat(s, QStringLiteral("Frame_Rate"), -1.0);
    section.Sample_Rate = ini.readInteger(s, QStringLiteral("Sample_Rate"), -1);
    section.Audio_Bitrate = ini.readInteger(s, QStringLiteral("Audio_Bitrate"), -1);
    section.Channels = ini.readInteger(s, QStringLiteral("Channels"), -1);
    section.Interpolation = ini.readInteger(s, QStringLiteral("Interpolation"), -1);
    section.ResizeStyle = ini.readInteger(s, QStringLiteral("ResizeStyle"), -1);
    section.Zoom = ini.readInteger(s, QStringLiteral("Zoom"), -1);
    section.AudioEncoder = ini.readString(s, QStringLiteral("AudioEncoder")).toStdString();
    section.VideoEncoder = ini.readString(s, QStringLiteral("VideoEncoder")).toStdString();
    section.Norm = ini.readInteger(s, QStringLiteral("Norm"), -1);
    section.Formate = ini.readInteger(s, QStringLiteral("Formate"), -1);
    // The default is 0 and not -1 as for the numbers above, because a negative loudness is a real
    // LUFS value.
    section.Loudness = ini.readFloat(s, QStringLiteral("Loudness"), 0.0);
    section.PixelFormat = ini.readString(s, QStringLiteral("PixelFormat")).toStdString();
    section.Level = ini.readString(s, QStringLiteral("Level")).toStdString();
    section.VideoProfile = ini.readString(s, QStringLiteral("VideoProfile")).toStdString();
    section.VideoTag = ini.readString(s, QStringLiteral("VideoTag")).toStdString();
    section.SampleFormat = ini.readString(s, QStringLiteral("SampleFormat")).toStdString();
    section.TargetSize = ini.readInteger(s, QStringLiteral("TargetSize"), 0);
    return section;
}

void WriteUserSection(IniDocument& ini, int slot, const TUserProfileSection& section) {
    const QString s = UserSectionName(slot);
    // Every key is written, for an empty slot too. Save writes sections over one another, so a key
    // left out here would keep the value of the profile that stood in the slot before.
    ini.writeInteger(s, QStringLiteral("Index"), section.Index);
    ini.writeString(s, QStringLiteral("Name"), Text(section.Name));
    ini.writeInteger(s, QStringLiteral("categoryid"), section.categoryid);
    ini.writeInteger(s, QStringLiteral("Width"), section.Width);
    ini.writeInteger(s, QStringLiteral("Height"), section.Height);
    ini.writeInteger(s, QStringLiteral("Video_Bitrate"), section.Video_Bitrate);
    ini.writeFloat(s, QStringLiteral("Frame_Rate"), section.Frame_Rate);
    ini.writeInteger(s, QStringLiteral("Sample_Rate"), section.Sample_Rate);
    ini.writeInteger(s, QStringLiteral("Audio_Bitrate"), section.Audio_Bitrate);
    ini.writeInteger(s, QStringLiteral("Channels"), section.Channels);
    ini.writeInteger(s, QStringLiteral("Interpolation"), section.Interpolation);
    ini.writeInteger(s, QStringLiteral("ResizeStyle"), section.ResizeStyle);
    ini.writeInteger(s, QStringLiteral("Zoom"), section.Zoom);
    ini.writeString(s, QStringLiteral("AudioEncoder"), Text(section.AudioEncoder));
    ini.writeString(s, QStringLiteral("VideoEncoder"), Text(section.VideoEncoder));
    ini.writeInteger(s, QStringLiteral("Norm"), section.Norm);
    ini.writeInteger(s, QStringLiteral("Formate"), section.Formate);
    ini.writeFloat(s, QStringLiteral("Loudness"), section.Loudness);
    ini.writeString(s, QStringLiteral("PixelFormat"), Text(section.PixelFormat));
    ini.writeString(s, QStringLiteral("Level"), Text(section.Level));
    ini.writeString(s, QStringLiteral("VideoProfile"), Text(section.VideoProfile));
    ini.writeString(s, QStringLiteral("VideoTag"), Text(section.VideoTag));
    ini.writeString(s, QStringLiteral("SampleFormat"), Text(section.SampleFormat));
    ini.writeInteger(s, QStringLiteral("TargetSize"), section.TargetSize);
}

TUserProfileSection SectionFromJob(const TTree& job, const std::string& name, int category) {
    TUserProfileSection s;
    s.Index = job.ProfileIndex;
    s.Name = name;
    s.categoryid = category;
    s.Width = job.Width;
    s.Height = job.Height;
    s.Video_Bitrate = Int32(job.VideoBitrate);
    s.Frame_Rate = job.FrameRate;
    s.Sample_Rate = Int32(job.SampleRate);
    s.Audio_Bitrate = Int32(job.AudioBitrate);
    s.Channels = job.Channels;
    s.Interpolation = job.Interpolation;
    s.ResizeStyle = job.ResizeStyle;
    s.Zoom = job.Zoom;
    s.AudioEncoder = job.AudioEncoder;
    s.VideoEncoder = job.VideoEncoder;
    s.Norm = job.Norm;
    s.Formate = job.Formate;
    s.Loudness = job.Loudness;
    s.PixelFormat = job.PixelFormat;
    s.Level = job.Level;
    s.VideoProfile = job.VideoProfile;
    s.VideoTag = job.VideoTag;
    s.SampleFormat = job.SampleFormat;
    s.TargetSize = Int32(job.TargetSize);
    return s;
}

TFormat UserProfileFormat(const TProfileTable& table, const TUserProfileSection& section) {
    TFormat f;
    // Only a catalog index is followed. The index of a user profile shifts as new ones are saved,
    // so the stored number may designate another profile by now.
    if (table.IsCatalogIndex(section.Index)) f = table[section.Index];
    f.Name = section.Name;
    f.categoryid = section.categoryid;
    // The section's values win even where a key was missing: the entry then gets the reader's
    // default, such as -1, and not the catalog profile's value.
    f.Width = section.Width;
    f.Height = section.Height;
    f.Video_Bitrate = section.Video_Bitrate;
    f.Frame_Rate = section.Frame_Rate;
    f.Sample_Rate = section.Sample_Rate;
    f.Audio_Bitrate = section.Audio_Bitrate;
    f.Channels = section.Channels;
    f.Interpolation = section.Interpolation;
    f.ResizeStyle = section.ResizeStyle;
    f.Zoom = section.Zoom;
    f.AudioEncoder = section.AudioEncoder;
    f.VideoEncoder = section.VideoEncoder;
    f.Norm = section.Norm;
    f.Formate = section.Formate;
    f.Loudness = section.Loudness;
    f.PixelFormat = section.PixelFormat;
    f.Level = section.Level;
    f.VideoProfile = section.VideoProfile;
    f.VideoTag = section.VideoTag;
    f.SampleFormat = section.SampleFormat;
    // A negative size from the file counts as no target.
    f.TargetSize = section.TargetSize > 0 ? section.TargetSize : 0;
    return f;
}

int ReadUserCatalogVersion(const IniDocument& ini) {
    return ini.readInteger(QStringLiteral("Catalog"), QStringLiteral("Version"), 0);
}

void WriteUserCatalogVersion(IniDocument& ini, int version) {
    ini.writeInteger(QStringLiteral("Catalog"), QStringLiteral("Version"), version);
}

bool HoldsProfile(const TUserProfileSection& section) { return section.Index >= 0; }

TUserProfiles::TUserProfiles() : sectionProfiles_(UserProfileSlots, -1) {}

int TUserProfiles::Load(TProfileTable& table, const QString& userIni) {
    // Cleared before the file is read, so that a failed load leaves empty slots and no indexes of
    // an earlier one.
    sectionProfiles_.assign(UserProfileSlots, -1);
    IniDocument ini;
    if (!ini.load(userIni)) return 0;
    int added = 0;
    for (int slot = 1; slot <= UserProfileSlots; ++slot) {
        const TUserProfileSection section = ReadUserSection(ini, slot);
        if (!HoldsProfile(section)) continue;
        // Load expects a table that holds just the catalog: it does not look for user profiles
        // added earlier, and a second call on the same table would append them again. With a
        // catalog ending at 99 and only slots 1 and 3 filled, the profiles become 100 and 101, and
        // the list starts 100, -1, 101.
        sectionProfiles_[slot - 1] = table.Append(UserProfileFormat(table, section));
        ++added;
    }
    return added;
}

int TUserProfiles::StoredIndex(const TProfileTable& table, int index) const {
    if (table.IsCatalogIndex(index)) return index;
    // Has to come before the loop: an index of -1 would match the first empty slot there and be
    // given a real place.
    if (!table.IsValidIndex(index)) return -1;
    int loaded = 0; // sections before this one that will be loaded
    for (int profile : sectionProfiles_) {
        // With a catalog ending at 99, two loaded profiles have 100 and 101. One saved now gets
        // 102 and the list starts 102, 100, 101, so the stored indexes are 100 for the new one and
        // 101 and 102 for the older two.
        if (profile == index) return table.LastCatalogIndex() + 1 + loaded;
        // Empty slots are not counted, as Load gives them no table entry.
        if (profile >= 0) ++loaded;
    }
    return -1;
}

TPickerState StoredPickerState(const TPickerState& state, const TProfileTable& table, const TUserProfiles& store) {
    TPickerState stored = state;
    const int defaultProfile = store.StoredIndex(table, state.DefaultProfile);
    // A default that designates nothing in this table (a stale stored value) is kept as it was.
    if (table.IsValidIndex(state.DefaultProfile)) stored.DefaultProfile = defaultProfile >= 0 ? defaultProfile : 0;
    // A recent profile that no section holds any more becomes -1 in its place; the list keeps its
    // length and order.
    for (int& place : stored.Recent)
        if (table.IsValidIndex(place)) place = store.StoredIndex(table, place);
    return stored;
}

TSaveStatus TUserProfiles::Save(TProfileTable& table, const QString& userIni, const TTree& job, const std::string& name,
                                int category, int& newIndex) {
    newIndex = -1;
    if (!table.IsValidIndex(job.ProfileIndex)) return ssNoProfile;
    IniDocument ini;
    // Going on without the old sections would replace them with empty ones.
    if (!ini.load(userIni)) return ssWriteFailed;
    // Every section moves down one place and the twentieth is lost; the new
    // profile becomes the first. (Written from the first down, so a new file
    // lists its sections in order.)
    std::vector<TUserProfileSection> sections;
    sections.push_back(SectionFromJob(job, name, category));
    // All sections are read before the first is written, since both happen in the same document
    // and writing slot 1 first would destroy the profile that belongs in slot 2. The new section
    // and slots 1 to 19 make up the twenty.
    for (int slot = 1; slot < UserProfileSlots; ++slot) sections.push_back(ReadUserSection(ini, slot));
    for (int slot = 1; slot <= UserProfileSlots; ++slot) WriteUserSection(ini, slot, sections[slot - 1]);
    // One version stands for all sections, the shifted ones included, so their Index numbers must
    // already refer to the running catalog.
    WriteUserCatalogVersion(ini, table.CatalogVersion());
    // The table and sectionProfiles_ are changed only after this succeeds, so a failed save leaves
    // them matching the file.
    if (!ini.save(userIni)) return ssWriteFailed;

    // The table entry: a copy of the job's profile with the job's values.
    TFormat format = table[job.ProfileIndex];
    format.Name = name;
    format.categoryid = category;
    CopyJobValues(format, job);
    // Appended at the end, so indexes already in use during this run stay valid. The table order
    // then differs from the section order, which StoredIndex makes up for.
    newIndex = table.Append(std::move(format));
    // Repeats the file's shift in memory. The resize drops the entry of the lost twentieth
    // section; its profile stays in the table for this run, but StoredIndex gives -1 for it.
    sectionProfiles_.insert(sectionProfiles_.begin(), newIndex);
    sectionProfiles_.resize(UserProfileSlots);
    return ssSaved;
}
