// Merge groups without widgets: the Merge dialog's model (ungrouped files,
// groups of files in joining order, the group-name counter), filling it from
// the job list, and turning it back into jobs on OK. The records of merge
// jobs and their parts are made here for the window and movaro-cli alike.
#pragma once

#include "profiles/job_record.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TJobSession;

// A file of the dialog: its path and the identifier of the job (or merged
// file) it came from.
struct TMergeEntry {
    std::string FilePath;
    int32_t JobId = 0;
    bool operator==(const TMergeEntry&) const = default;
};

// A group: its name (the merge job's name), its merge job's identifier, its
// files in joining order and its "copy if possible" (TTree::CopyIfPossible).
struct TMergeGroup {
    std::string Name;
    int32_t JobId = 0;
    std::vector<TMergeEntry> Items;
    bool CopyIfPossible = false;
};

// ----- merge job records -----

// A new merge job for a group: "---" until a profile is applied.
TTree NewMergeRecord(const std::string& name, int32_t jobId);
// A merged file under a merge job: the file's probe facts (taken from
// `facts`, a job record of the same file), the identifier, Caption = the file
// name, no profile.
TTree MergePartRecord(const TTree& facts, int32_t jobId);
// The merge job's facts from its parts: the summed length (unknown when a
// part's length is unknown), "HH:MM:SS", video and sound when any part has
// them, the picture size of the first part that has one; the estimated size
// when the job has a profile.
void SumMergeParts(TTree& merge, const std::vector<TTree>& parts);

// ----- the dialog's model -----

class TMergeGroups {
public:
    static constexpr const char* NamePrefix = "Merged Item ";

    std::vector<TMergeEntry> Ungrouped;
    std::vector<TMergeGroup> Groups;
    int SelectedGroup = -1;
    // The merge jobs the list held when the dialog opened, with a copy of
    // each one's record, in list order.
    std::vector<int32_t> PreviousIds;
    std::vector<TTree> SavedRecords;

    // Opening: the list's plain jobs become ungrouped files, its merge jobs
    // groups (their files up to an "Effect" node). False when a merge job has
    // no name: the dialog does not open.
    bool Load(const TJobList& jobs);

    // The counter starts at 1 with the dialog and only grows.
    int Counter() const { return counter_; }

    // "Merge": the ungrouped files at these rows form a new group (in list
    // order), named "Merged Item N" with the first N not taken, with a new
    // identifier from the session's counter. Returns the new group's index,
    // or -1 with fewer than two rows.
    int Merge(std::vector<int> rows, TJobSession& session);
    // The ungrouped files at these rows join the selected group's end.
    bool AddToGroup(std::vector<int> rows);
    // The selected group's files at these rows go back to the ungrouped files.
    bool TakeOut(std::vector<int> rows);
    // The selected group's files all go back; the group is gone.
    bool Split();
    // Moves a file of the selected group one place up (-1) or down (+1);
    // returns its new row, or -1 when it cannot move.
    int MoveItem(int row, int delta);
    // A blank name keeps the old one.
    void Rename(int group, const std::string& name);
    // The selected group's "copy if possible"; false without a selected group.
    bool SetCopyIfPossible(bool on);

    const TMergeGroup* Selected() const;
    int SelectedItemCount() const;
    bool NameTaken(const std::string& name) const;

    // ----- OK -----
    // Root jobs that leave the list: the old merge jobs and every job whose
    // file went into a group.
    std::vector<TJobNode*> JobsLeaving(const TJobList& jobs) const;
    // Ungrouped files without a job in the list (taken out of a group), in order.
    std::vector<TMergeEntry> EntriesToAdd(const TJobList& jobs) const;

    // One group as a merge job: the record (restored or new), its parts with
    // their probe facts, and the "Effect" lines of a restored job with effects.
    struct TGroupJob {
        TTree Record;
        bool Restored = false;
        std::vector<TTree> Parts;
        bool HasEffectNode = false;
        std::vector<std::string> EffectLines;
    };
    // Probes a file the list holds no facts of: a job record of it, or false.
    using TProbe = std::function<bool(const std::string& path, TTree& facts)>;
    // The merge jobs of all groups, in order, made from the session's list as
    // it is before the jobs leave: the files' facts come from their jobs
    // there; the parts take new identifiers from the session.
    std::vector<TGroupJob> GroupJobs(TJobSession& session, const TProbe& probe) const;

private:
    int counter_ = 1;
};

// The node (job or merged file) with this identifier; null when none.
const TJobNode* FindJobNode(const TJobList& jobs, int32_t jobId);
