/*
 * Holds the editable state behind the merge dialog and turns it back into job records. Load fills
 * the ungrouped files and groups from the job list, the editing methods move entries between them,
 * and JobsLeaving, EntriesToAdd and GroupJobs compare the result with the list. Job identifiers,
 * not names or rows, tie entries to jobs throughout. The three comparing methods need the list as
 * it was before the changes are applied, since GroupJobs reads file facts from jobs that are about
 * to leave.
 */
#include "batch/merge_groups.h"

#include "batch/job_session.h"
#include "effects/job_effects.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <unordered_set>

namespace {

std::string fileNamePart(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Valid rows in ascending order, each once.
std::vector<int> sortedRows(std::vector<int> rows, size_t count) {
    // Out-of-range rows go first because the callers use the rest as indexes unchecked. With five
    // entries, {3, 1, 1, 9} becomes {1, 3}.
    std::erase_if(rows, [count](int r) { return r < 0 || static_cast<size_t>(r) >= count; });
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// Moves the entries at `rows` (ascending) from `from` to the end of `to`, in order.
void moveRows(std::vector<TMergeEntry>& from, const std::vector<int>& rows, std::vector<TMergeEntry>& to) {
    // All copies are made before anything is erased, while the rows still fit. Erasing then runs
    // from the highest row down, so that removing row 3 does not shift row 1. `from` and `to` must
    // be different vectors.
    for (int r : rows) to.push_back(from[r]);
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) from.erase(from.begin() + *it);
}

std::string clockText(int64_t microseconds) {
    // Fractions of a second are cut off, not rounded: 3725900000 gives 3725 seconds and
    // "01:02:05". Hours above 99 simply take more digits.
    const int64_t seconds = microseconds / 1000000;
    char text[32];
    std::snprintf(text, sizeof text, "%.2lld:%.2lld:%.2lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return text;
}

} // namespace

// ----- merge job records -----

TTree NewMergeRecord(const std::string& name, int32_t jobId) {
    TTree merge;
    merge.JobId = jobId;
    merge.FilePath = name;
    merge.OutputName = name;
    merge.Caption = fileNamePart(name);
    merge.IsMerge = true;
    merge.ProfileName = "---";
    merge.EstimatedSize = "---";
    merge.State = "---";
    merge.ProfileIndex = -1;
    merge.Volume = -1;
    return merge;
}

TTree MergePartRecord(const TTree& facts, int32_t jobId) {
    // Starts from a default record and copies chosen fields, so the source job's own settings,
    // such as its profile and effects, do not reach the part. A new source fact must be added here
    // to be carried along.
    TTree part;
    part.FilePath = facts.FilePath;
    part.Caption = fileNamePart(facts.FilePath);
    part.JobId = jobId;
    part.DurationText = facts.DurationText;
    part.DurationLabel = facts.DurationLabel;
    part.SizeText = facts.SizeText;
    part.HasAudio = facts.HasAudio;
    part.HasVideo = facts.HasVideo;
    part.SourceWidth = facts.SourceWidth;
    part.SourceHeight = facts.SourceHeight;
    part.SourcePixelAspectNum = facts.SourcePixelAspectNum;
    part.SourcePixelAspectDen = facts.SourcePixelAspectDen;
    part.SourceRotation = facts.SourceRotation;
    part.SourceFrameRate = facts.SourceFrameRate;
    part.Duration = facts.Duration;
    part.Volume = -1;
    return part;
}

void SumMergeParts(TTree& merge, const std::vector<TTree>& parts) {
    int64_t total = 0;
    bool known = true;
    // A restored record still holds the values of its former parts, so they are cleared before the
    // parts are read.
    merge.HasVideo = false;
    merge.HasAudio = false;
    merge.SourceWidth = 0;
    merge.SourceHeight = 0;
    for (const TTree& part : parts) {
        // A negative duration marks an unknown length. The loop goes on all the same, since the
        // later parts still count for video, sound and size.
        if (part.Duration < 0)
            known = false;
        else
            total += part.Duration;
        merge.HasVideo = merge.HasVideo || part.HasVideo;
        merge.HasAudio = merge.HasAudio || part.HasAudio;
        // Width and height are taken together from one part and then fixed, so sizes of two parts
        // never mix.
        if (merge.SourceWidth + merge.SourceHeight == 0 && part.SourceWidth + part.SourceHeight != 0) {
            merge.SourceWidth = part.SourceWidth;
            merge.SourceHeight = part.SourceHeight;
        }
    }
    // One part of unknown length leaves the whole length unknown.
    merge.Duration = known ? total : -1;
    merge.DurationText = known ? clockText(total) : "---";
    // Without a profile the estimate keeps its "---". This runs after Duration is set because the
    // estimate is made from it.
    if (merge.ProfileName != "---")
        merge.EstimatedSize = EstimatedSizeText(merge.Duration, merge.AudioBitrate, merge.VideoBitrate);
}

// Looks through each job and then its direct children, in list order. The node returned belongs to
// the list.
const TJobNode* FindJobNode(const TJobList& jobs, int32_t jobId) {
    for (int i = 0; i < jobs.Count(); ++i) {
        const TJobNode* job = jobs.Job(i);
        if (job->Data.JobId == jobId) return job;
        for (int c = 0; c < job->ChildCount(); ++c)
            if (job->Child(c)->Data.JobId == jobId) return job->Child(c);
    }
    return nullptr;
}

// ----- the dialog's model -----

bool TMergeGroups::Load(const TJobList& jobs) {
    // The name counter is not reset here, only the lists and the selection.
    Ungrouped.clear();
    Groups.clear();
    PreviousIds.clear();
    SavedRecords.clear();
    SelectedGroup = -1;
    for (int i = 0; i < jobs.Count(); ++i) {
        const TJobNode* job = jobs.Job(i);
        if (!job->Data.IsMerge) {
            Ungrouped.push_back({job->Data.FilePath, job->Data.JobId});
            continue;
        }
        // Stops in the middle, leaving the jobs read so far in the model, so after false its
        // contents are not to be used.
        if (job->Data.FilePath.empty()) return false;
        TMergeGroup group{job->Data.FilePath, job->Data.JobId, {}, job->Data.CopyIfPossible};
        // Both vectors grow together: an identifier's index in PreviousIds is its record's index
        // in SavedRecords, and GroupJobs relies on that.
        PreviousIds.push_back(job->Data.JobId);
        SavedRecords.push_back(job->Data);
        for (int c = 0; c < job->ChildCount(); ++c) {
            const TTree& child = job->Child(c)->Data;
            if (child.Caption == "Effect") break;
            group.Items.push_back({child.FilePath, child.JobId});
        }
        Groups.push_back(std::move(group));
    }
    return true;
}

bool TMergeGroups::NameTaken(const std::string& name) const {
    return std::any_of(Groups.begin(), Groups.end(), [&](const TMergeGroup& g) { return g.Name == name; });
}

// The pointer leads into Groups and holds only until groups are added or removed. A selection
// outside the list gives null, which the editing methods use as their guard.
const TMergeGroup* TMergeGroups::Selected() const {
    return SelectedGroup >= 0 && SelectedGroup < static_cast<int>(Groups.size()) ? &Groups[SelectedGroup] : nullptr;
}

int TMergeGroups::SelectedItemCount() const {
    const TMergeGroup* group = Selected();
    return group ? static_cast<int>(group->Items.size()) : 0;
}

int TMergeGroups::Merge(std::vector<int> rows, TJobSession& session) {
    rows = sortedRows(std::move(rows), Ungrouped.size());
    // Checked after duplicates and invalid rows are gone, so {2, 2} counts as one row. Returning
    // here also uses up no identifier and no name.
    if (rows.size() < 2) return -1;
    // If a loaded group is already called "Merged Item 1", the loop moves the counter to 2 and
    // that name is used.
    std::string name = NamePrefix + std::to_string(counter_);
    while (NameTaken(name)) name = NamePrefix + std::to_string(++counter_);
    TMergeGroup group{name, session.TakeJobId(), {}};
    moveRows(Ungrouped, rows, group.Items);
    Groups.push_back(std::move(group));
    // Steps past the name just used, so splitting the group does not make its number available
    // again.
    ++counter_;
    SelectedGroup = static_cast<int>(Groups.size()) - 1;
    return SelectedGroup;
}

bool TMergeGroups::AddToGroup(std::vector<int> rows) {
    if (!Selected()) return false;
    rows = sortedRows(std::move(rows), Ungrouped.size());
    if (rows.empty()) return false;
    moveRows(Ungrouped, rows, Groups[SelectedGroup].Items);
    return true;
}

// Here the rows count within the selected group, not the ungrouped list. A group that loses its
// last file stays in Groups; only Split removes one.
bool TMergeGroups::TakeOut(std::vector<int> rows) {
    if (!Selected()) return false;
    std::vector<TMergeEntry>& items = Groups[SelectedGroup].Items;
    rows = sortedRows(std::move(rows), items.size());
    if (rows.empty()) return false;
    moveRows(items, rows, Ungrouped);
    return true;
}

bool TMergeGroups::Split() {
    if (!Selected()) return false;
    std::vector<TMergeEntry>& items = Groups[SelectedGroup].Items;
    // The items must be copied before the erase, because `items` refers into the group that is
    // destroyed by it.
    Ungrouped.insert(Ungrouped.end(), items.begin(), items.end());
    Groups.erase(Groups.begin() + SelectedGroup);
    // The later groups have moved down one place, so the old index would now select a different
    // group or none.
    SelectedGroup = -1;
    return true;
}

int TMergeGroups::MoveItem(int row, int delta) {
    if (!Selected()) return -1;
    std::vector<TMergeEntry>& items = Groups[SelectedGroup].Items;
    const int target = row + delta;
    const int count = static_cast<int>(items.size());
    if (row < 0 || row >= count || target < 0 || target >= count || target == row) return -1;
    // The two entries swap places, and those between them stay put if delta is more than one step.
    std::swap(items[row], items[target]);
    return target;
}

void TMergeGroups::Rename(int group, const std::string& name) {
    if (group < 0 || group >= static_cast<int>(Groups.size())) return;
    // A merge job needs a name: it names the output, and a job without one
    // would keep the dialog from opening again.
    if (name.find_first_not_of(" \t") == std::string::npos) return;
    Groups[group].Name = name;
}

bool TMergeGroups::SetCopyIfPossible(bool on) {
    if (!Selected()) return false;
    Groups[SelectedGroup].CopyIfPossible = on;
    return true;
}

std::vector<TJobNode*> TMergeGroups::JobsLeaving(const TJobList& jobs) const {
    std::unordered_set<int32_t> staying;
    // Only ungrouped files keep their jobs. Old merge jobs are not among them, so they leave even
    // when untouched, and GroupJobs supplies their replacements.
    for (const TMergeEntry& e : Ungrouped) staying.insert(e.JobId);
    std::vector<TJobNode*> leaving;
    for (int i = 0; i < jobs.Count(); ++i)
        if (!staying.count(jobs.Job(i)->Data.JobId)) leaving.push_back(jobs.Job(i));
    return leaving;
}

std::vector<TMergeEntry> TMergeGroups::EntriesToAdd(const TJobList& jobs) const {
    std::unordered_set<int32_t> present;
    // Only root jobs count as present. A file taken out of an old merge job was a child there, so
    // it is returned; a file grouped and taken out again in the same session still has its root
    // job and is not.
    for (int i = 0; i < jobs.Count(); ++i) present.insert(jobs.Job(i)->Data.JobId);
    std::vector<TMergeEntry> entries;
    for (const TMergeEntry& e : Ungrouped)
        if (!present.count(e.JobId)) entries.push_back(e);
    return entries;
}

std::vector<TMergeGroups::TGroupJob> TMergeGroups::GroupJobs(TJobSession& session, const TProbe& probe) const {
    const TJobList& jobs = session.Jobs();
    std::vector<TGroupJob> out;
    for (const TMergeGroup& group : Groups) {
        TGroupJob job;
        // Searched by identifier, so a renamed group still finds its old record and keeps that
        // job's settings.
        const auto previous = std::find(PreviousIds.begin(), PreviousIds.end(), group.JobId);
        if (previous != PreviousIds.end()) {
            job.Restored = true;
            job.Record = SavedRecords[previous - PreviousIds.begin()];
            job.Record.FilePath = group.Name;
            job.Record.Caption = fileNamePart(group.Name);
            job.Record.State = "Ready";
        } else {
            job.Record = NewMergeRecord(group.Name, group.JobId);
        }
        job.Record.CopyIfPossible = group.CopyIfPossible;
        for (const TMergeEntry& item : group.Items) {
            // The file's facts as its job (or merged file) holds them from adding.
            TTree facts;
            const TJobNode* node = FindJobNode(jobs, item.JobId);
            // The path must match as well as the identifier, so that facts of another file are
            // never used.
            if (node && node->Data.FilePath == item.FilePath) {
                facts = node->Data;
            } else if (!probe || !probe(item.FilePath, facts)) {
                // A failed probe may have filled in some fields, so the record is started afresh.
                // The duration of -1 then makes SumMergeParts report the whole length as unknown.
                facts = TTree{};
                facts.Duration = -1;
                facts.DurationText = "---";
            }
            facts.FilePath = item.FilePath;
            // Each part uses up a session identifier, so although the method is const, a second
            // call gives the parts different ones.
            job.Parts.push_back(MergePartRecord(facts, session.TakeJobId()));
        }
        // Needs the complete list of parts, and the restored record's profile and bit rates for
        // the size estimate.
        SumMergeParts(job.Record, job.Parts);
        if (job.Restored && job.Record.HasEffects) {
            job.HasEffectNode = true;
            job.EffectLines = EffectDescriptionLines(EffectLevelsOf(job.Record));
        }
        out.push_back(std::move(job));
    }
    return out;
}
