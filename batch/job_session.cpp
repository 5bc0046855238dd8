/*
 * Holds the batch's job list and tells listeners about its changes, so views and the saved queue
 * can follow it. A caller's request typically passes a check, alters a record or the list's rows,
 * and ends in notify, which calls the listeners one after another. Row changes are announced as a
 * pair around the change itself, with the same row numbers both times; record changes are
 * announced once, after the record is written. Clip, crop and effect edits live in two places, a
 * flag in the job's record and a child node with description lines, and the methods here write
 * both. Merging is built from the same add and remove steps, after everything needed from the old
 * jobs has been read.
 */
#include "batch/job_session.h"

#include "batch/sound_tracks.h"
#include "batch/subtitle_choice.h"
#include "engine/ff_subtitles.h"

#include "effects/clip_range.h"
#include "effects/job_effects.h"
#include "profiles/target_size.h"

#include <algorithm>
#include <exception>
#include <map>
#include <unordered_set>

namespace {

// Tells an edit node from a merged file, since both sit at level 1 under a job.
bool isEditCaption(const std::string& c) { return c == "Effect" || c == "Clip" || c == "Crop"; }

// The job's flag that an edit node of this caption switches; null for other nodes.
bool* editFlag(TTree& job, const std::string& caption) {
    if (caption == "Effect") return &job.HasEffects;
    if (caption == "Clip") return &job.HasClip;
    if (caption == "Crop") return &job.HasCrop;
    // Other captions end here, which is how ticking or removing a merged file leaves the job's
    // edit flags alone.
    return nullptr;
}

// An edit of a converted job makes it convertible again: its output no
// longer holds what the job says. A job without a profile keeps "---".
void editedAgain(TTree& job) {
    // Only "Done" is touched: a job that is "Waiting" or "Converting" keeps its state.
    if (job.State == "Done") job.State = "Ready";
}

// The estimate follows the clip (a target size stays the estimate).
void estimateAgain(TTree& job) {
    // Works from the record as it stands, so callers store the new tick or track choice before
    // calling.
    if (job.TargetSize > 0 || job.ProfileName == "---") return;
    job.EstimatedSize = EstimatedSizeText(EstimatedLength(job), OutputAudioBitrate(job), job.VideoBitrate);
}

} // namespace

int TJobSession::Subscribe(TListener listener) {
    listeners_.emplace_back(nextListener_, std::move(listener));
    // Identifiers start at 1 and are not reused after Unsubscribe, so an old one cannot hit a
    // later listener.
    return nextListener_++;
}

void TJobSession::Unsubscribe(int id) {
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void TJobSession::notify(const TJobChange& change) const {
    // Walks the listener vector itself, so a listener must not subscribe or unsubscribe from
    // inside its call. An exception from one listener ends the round and reaches whoever made the
    // change.
    for (const auto& [id, listener] : listeners_) listener(change);
}

void TJobSession::insertedRows(const TJobNode* parent, int first, int last, bool before) const {
    TJobChange change;
    change.Kind = TJobChange::Inserted;
    change.Before = before;
    change.Parent = parent;
    change.First = first;
    change.Last = last;
    notify(change);
}

void TJobSession::Changed(const TJobNode* node) {
    // A null node must not get through: in a change event it would mean that every job changed.
    if (!node) return;
    TJobChange change;
    change.Kind = TJobChange::Changed;
    change.Node = node;
    notify(change);
}

void TJobSession::AllChanged() {
    if (jobs_.Empty()) return;
    notify(TJobChange{TJobChange::Changed, false, nullptr, 0, -1, nullptr});
}

// ----- building the list -----

TJobNode* TJobSession::AppendJob(TTree record, bool checked) {
    // Taken before the append: with 3 jobs in the list the new one gets row 3, and both
    // announcements name that row.
    const int row = jobs_.Count();
    insertedRows(nullptr, row, row, true);
    TJobNode* node = jobs_.Append(std::move(record));
    // Set before the second announcement, so listeners that read the new row already see its tick.
    node->Checked = checked;
    insertedRows(nullptr, row, row, false);
    return node;
}

TJobNode* TJobSession::AddChild(TJobNode* parent, const std::string& caption, const std::string& filePath) {
    if (!parent) return nullptr;
    // The new child goes behind the existing ones, so their count is its row.
    const int row = parent->ChildCount();
    insertedRows(parent, row, row, true);
    TJobNode* node = parent->AddChild(caption, filePath);
    insertedRows(parent, row, row, false);
    return node;
}

TJobNode* TJobSession::AddProbedFile(const TProbedFile& file) { return AddProbedFile(file, TakeJobId()); }

// Works on a record outside the list, so nothing is announced and a failure leaves the list
// untouched. The leading :: picks the free ApplyProfile, which the member of the same name,
// working on nodes, would otherwise hide. The subtitle check comes after it and so judges the
// record with its profile.
TTree TJobSession::probedRecord(const TProbedFile& file, int32_t jobId) const {
    TTree record = NewJobRecord(file, jobId);
    ::ApplyProfile(record, profiles_, defaultProfile_);
    // New jobs take the default subtitle choice where they can.
    if (defaultSubtitles_ != SubtitlesNone &&
        SubtitleChoiceRefusal(record, defaultSubtitles_, TextSubtitleBurnAvailable()).empty())
        record.Subtitles = defaultSubtitles_;
    return record;
}

// Leaves the counter alone, so `jobId` should be one already handed out by it.
TJobNode* TJobSession::AddProbedFile(const TProbedFile& file, int32_t jobId) {
    return AppendJob(probedRecord(file, jobId));
}

std::vector<TJobNode*> TJobSession::AddProbedFiles(const std::vector<TProbedFile>& files,
                                                   std::vector<TRefusedFile>* refused) {
    // All records are made before anything is announced, because the announcement needs the final
    // row range. With 4 jobs listed, the counter at 5 and the second of 3 files failing, the new
    // jobs get identifiers 5 and 7 and rows 4 to 5; the failed file has used up 6 and is reported
    // with index 1.
    std::vector<TTree> records;
    records.reserve(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        try {
            records.push_back(probedRecord(files[i], TakeJobId()));
        } catch (const std::exception& e) {
            if (refused) refused->push_back({i, e.what()});
        }
    }
    std::vector<TJobNode*> nodes;
    // Without this, an insertion with its last row before its first would be announced.
    if (records.empty()) return nodes;
    nodes.reserve(records.size());
    const int first = jobs_.Count();
    insertedRows(nullptr, first, first + static_cast<int>(records.size()) - 1, true);
    for (TTree& record : records) nodes.push_back(jobs_.Append(std::move(record)));
    insertedRows(nullptr, first, jobs_.Count() - 1, false);
    return nodes;
}

void TJobSession::TakeJobs(TJobList& jobs) {
    if (jobs.Empty()) return;
    const int first = jobs_.Count();
    // The range must be worked out before Take, which empties `jobs`. The identifier counter is
    // not moved here; RaiseJobIdCounter does that.
    insertedRows(nullptr, first, first + jobs.Count() - 1, true);
    jobs_.Take(jobs);
    insertedRows(nullptr, first, jobs_.Count() - 1, false);
}

TJobSession::TApplied TJobSession::ApplyProfile(const std::vector<TJobNode*>& nodes, int index) {
    TApplied applied;
    for (TJobNode* n : nodes) {
        // Children are passed over: profiles go to whole jobs, never to edit nodes or merged
        // files.
        if (!n || n->Parent()) continue;
        if (!::ApplyProfile(n->Data, profiles_, index)) continue;
        // The new profile may give an output that the earlier sound track choice does not fit, so
        // the choice is adjusted before listeners hear of the change.
        soundtracks::FitChoiceToOutput(n->Data);
        Changed(n);
        applied.Last = n;
        ++applied.Taken;
    }
    return applied;
}

// ----- removing -----

std::optional<std::vector<TJobNode*>> TJobSession::Removal(const std::vector<TJobNode*>& selected) {
    // A merge group keeps at least its two files: such a removal removes nothing.
    for (const TJobNode* n : selected)
        if (n->Level() == 1 && !isEditCaption(n->Data.Caption) && n->Parent()->ChildCount() <= 2) return std::nullopt;
    // Level 0 holds jobs and level 1 their edit nodes and merged files; anything deeper is a
    // description line and is left out. An empty result therefore means there was nothing
    // removable in the selection, while nullopt means the removal is refused.
    std::vector<TJobNode*> doomed;
    for (TJobNode* n : selected)
        if (n->Level() < 2) doomed.push_back(n);
    return doomed;
}

void TJobSession::Remove(const std::vector<TJobNode*>& nodes) {
    // An edit node that goes switches its edit off; one inside a removed
    // job goes with the job.
    std::unordered_set<const TJobNode*> all(nodes.begin(), nodes.end());
    // Has to run before removeRows, which takes away the nodes whose captions and parent links are
    // read here.
    for (TJobNode* n : nodes)
        if (n && n->Level() == 1 && !all.count(n->Parent()))
            if (bool* flag = editFlag(n->Root()->Data, n->Data.Caption)) *flag = false;
    removeRows(nodes);
}

void TJobSession::removeRows(const std::vector<TJobNode*>& nodes) {
    // Drop nodes whose ancestor goes too, then remove contiguous runs of
    // siblings from the bottom up, so each run is one announced change.
    std::unordered_set<const TJobNode*> all(nodes.begin(), nodes.end());
    // The map orders parents by address, not by list position. That does no harm: a node below a
    // removed one was dropped already, so removing one group cannot take away another group's
    // parent or nodes.
    std::map<TJobNode*, std::vector<TJobNode*>> byParent; // null parent: jobs
    for (TJobNode* n : nodes) {
        if (!n) continue;
        bool covered = false;
        // Looks at every ancestor, not just the parent, so a description line is also dropped when
        // only its job is being removed.
        for (TJobNode* a = n->Parent(); a && !covered; a = a->Parent()) covered = all.count(a) != 0;
        if (!covered) byParent[n->Parent()].push_back(n);
    }
    for (auto& [parentNode, list] : byParent) {
        std::sort(list.begin(), list.end(), [](TJobNode* a, TJobNode* b) { return a->Row() > b->Row(); });
        // A node passed twice has equal rows and so stands next to its double after the sort; it
        // must be removed only once.
        list.erase(std::unique(list.begin(), list.end()), list.end());
        size_t i = 0;
        // For rows 7, 6, 5 and 2 the first pass takes i = 0 to j = 2 and announces rows 5 to 7,
        // the second announces row 2. Going downwards keeps the rows still to be removed at their
        // old numbers.
        while (i < list.size()) {
            size_t j = i;
            while (j + 1 < list.size() && list[j + 1]->Row() == list[j]->Row() - 1) ++j;
            TJobChange change{TJobChange::Removed, true, parentNode, list[j]->Row(), list[i]->Row(), nullptr};
            notify(change);
            jobs_.Remove(std::vector<TJobNode*>(list.begin() + i, list.begin() + j + 1));
            // The second announcement reuses the event, because the rows can no longer be asked
            // for once the nodes are gone.
            change.Before = false;
            notify(change);
            i = j + 1;
        }
    }
}

void TJobSession::Clear() {
    // Announced even for an empty list. The identifier counter is not reset, so later jobs do not
    // repeat old identifiers.
    notify(TJobChange{TJobChange::Reset, true, nullptr, 0, -1, nullptr});
    jobs_.Clear();
    notify(TJobChange{TJobChange::Reset, false, nullptr, 0, -1, nullptr});
}

// ----- ticks and edits -----

void TJobSession::SetChecked(TJobNode* node, bool checked) {
    if (!node || node->Checked == checked) return;
    node->Checked = checked;
    // Only level 1 can hold an edit node. For a merged file editFlag gives null, and just the tick
    // is announced.
    if (node->Level() == 1)
        if (TTree& job = node->Root()->Data; bool* flag = editFlag(job, node->Data.Caption)) {
            *flag = checked;
            editedAgain(job);
            // Of the three edits only the clip changes the length the estimate is made from; the
            // flag is already written at this point.
            if (node->Data.Caption == "Clip") estimateAgain(job);
            Changed(node->Root());
        }
    Changed(node);
}

void TJobSession::SetAllChecked(bool checked) {
    // The children's ticks stay, so no edit flag has to follow.
    jobs_.SetAllChecked(checked);
    AllChanged();
}

void TJobSession::ApplyPanelChange(TJobNode* job, TPanelBox changed, const TPanelValues& values) {
    if (!job) return;
    StorePanelValues(job->Data, changed, values);
    Changed(job);
}

bool TJobSession::SetTargetSize(TJobNode* job, int64_t bytes, std::string& refusal) {
    if (!job) return false;
    // Removing a target (0) needs no plan. The plan is checked before anything is stored, so a
    // refusal leaves the record as it was.
    if (bytes > 0) {
        const targetsize::TPlan plan = targetsize::PlanFor(job->Data, bytes);
        if (!plan.Possible) {
            refusal = plan.Message;
            return false;
        }
    }
    targetsize::SetTarget(job->Data, bytes);
    Changed(job);
    return true;
}

void TJobSession::ResetSettingsToProfile(TJobNode* job) {
    // The index is checked because it is used to look into the profile table; a job whose index is
    // not in it keeps its settings.
    if (!job || !profiles_.IsValidIndex(job->Data.ProfileIndex)) return;
    ResetJobToProfile(job->Data, profiles_[job->Data.ProfileIndex]);
    Changed(job);
}

void TJobSession::RestoreSettings(TJobNode* job, const TJobSettingsCopy& copy) {
    if (!job) return;
    RestoreJobSettings(job->Data, copy);
    Changed(job);
}

// Uses removeRows because Remove would clear the flag the caller has just set. The fresh node goes
// to the end of the children, so replacing "Clip" in "Clip", "Crop" gives "Crop", "Clip". Pointers
// to the old node must not be used afterwards.
TJobNode* TJobSession::replaceEditNode(TJobNode* job, const char* caption, const std::vector<std::string>& lines) {
    // The edit stays on: its node is only replaced.
    if (TJobNode* old = job->FindChild(caption)) removeRows({old});
    TJobNode* node = AddChild(job, caption);
    for (const std::string& line : lines) AddChild(node, line);
    return node;
}

TJobNode* TJobSession::SetClip(TJobNode* job, int64_t start, int64_t end) {
    if (!job) return nullptr;
    TTree& data = job->Data;
    data.ClipStart = start;
    data.ClipEnd = end;
    // The flag is only switched on here; a range of 0 to 0 leaves it as it was.
    if (data.ClipStart != 0 || data.ClipEnd != 0) data.HasClip = true;
    // The estimate that follows uses the new range directly: 10000000 to 25000000 microseconds
    // counts as 15 seconds. A target size takes precedence and is shown instead.
    editedAgain(data);
    // A job without a profile has nothing to estimate.
    if (data.ProfileName != "---")
        data.EstimatedSize = data.TargetSize > 0
                                 ? targetsize::SizeText(data.TargetSize)
                                 : EstimatedSizeText(end - start, OutputAudioBitrate(data), data.VideoBitrate);
    TJobNode* node = replaceEditNode(job, "Clip", clip::ClipNodeLines(start, end));
    // Comes last, so listeners that read the job now find the new record and the new node
    // together.
    Changed(job);
    return node;
}

TJobNode* TJobSession::SetCrop(TJobNode* job, const std::vector<std::string>& lines) {
    if (!job) return nullptr;
    job->Data.HasCrop = true;
    editedAgain(job->Data);
    TJobNode* node = replaceEditNode(job, "Crop", lines);
    Changed(job);
    return node;
}

TJobNode* TJobSession::SetEffects(TJobNode* job, const TTree& edited) {
    if (!job) return nullptr;
    TTree& data = job->Data;
    // The caller may pass the job's own record, edited in place; then there is nothing to copy.
    if (&edited != &data) CopyEffectFields(edited, data);
    data.State = "Ready";
    data.HasEffects = true;
    TJobNode* node = replaceEditNode(job, "Effect", EffectDescriptionLines(EffectLevelsOf(data)));
    Changed(job);
    return node;
}

bool TJobSession::SetLoudness(TJobNode* job, double lufs) {
    if (!job || job->Level() != 0 || !IsLoudnessSetting(lufs)) return false;
    job->Data.Loudness = lufs;
    editedAgain(job->Data);
    Changed(job);
    return true;
}

bool TJobSession::SetCopyIfPossible(TJobNode* job, bool on) {
    if (!job || job->Parent() || !job->Data.IsMerge) return false;
    // Setting the value it already has succeeds without an announcement.
    if (job->Data.CopyIfPossible != on) {
        job->Data.CopyIfPossible = on;
        Changed(job);
    }
    return true;
}

bool TJobSession::SetAudioTrack(TJobNode* job, int32_t choice, std::string& refusal) {
    if (!job || job->Level() != 0) return false;
    refusal = soundtracks::ChoiceProblem(job->Data, choice);
    if (!refusal.empty()) return false;
    // Choosing the same track again counts as success but does not send a "Done" job back to
    // "Ready".
    if (job->Data.AudioTrack == choice) return true;
    job->Data.AudioTrack = choice;
    editedAgain(job->Data);
    estimateAgain(job->Data); // every track kept counts its sound
    Changed(job);
    return true;
}

bool TJobSession::SetSubtitles(TJobNode* job, int32_t choice, std::string* refusal) {
    if (!job || job->Level() != 0) return false;
    const std::string reason = SubtitleChoiceRefusal(job->Data, choice, TextSubtitleBurnAvailable());
    // Also written on success, when it is empty, so a reason left from an earlier call does not
    // linger.
    if (refusal) *refusal = reason;
    if (!reason.empty()) return false;
    if (job->Data.Subtitles == choice) return true;
    job->Data.Subtitles = choice;
    editedAgain(job->Data);
    Changed(job);
    return true;
}

bool TJobSession::AddSubtitleFile(TJobNode* job, const std::string& file, std::string* refusal) {
    if (!job || job->Level() != 0) return false;
    std::string reason;
    std::vector<TSubtitleTrack> tracks = ParseSubtitleTracks(job->Data.SubtitleTracks);
    const std::vector<TSubtitleTrack> added = SubtitleFileTracks(file, reason);
    if (refusal) *refusal = reason;
    if (added.empty()) return false;
    // New tracks go to the end and known ones are skipped, because a subtitle choice is a track
    // number counted from 1: with 2 tracks present the first new one becomes 3, and a choice of 2
    // still means the same track.
    for (const TSubtitleTrack& track : added)
        if (std::find(tracks.begin(), tracks.end(), track) == tracks.end()) tracks.push_back(track);
    job->Data.SubtitleTracks = SubtitleTracksText(tracks);
    editedAgain(job->Data);
    Changed(job);
    return true;
}

void TJobSession::SetState(TJobNode* job, const std::string& state) {
    if (!job) return;
    // A job that converts again (or has converted) leaves its failure behind.
    const bool clears = (state == "Converting" || state == "Done") && !job->Data.FailReason.empty();
    // An unchanged state is normally no change, but a job already "Converting" that still carries
    // a failure reason goes on, so the reason is cleared and announced.
    if (job->Data.State == state && !clears) return;
    job->Data.State = state;
    if (clears) job->Data.FailReason.clear();
    Changed(job);
}

void TJobSession::SetFailed(TJobNode* job, const std::string& reason) {
    if (!job) return;
    // An empty reason would look like no failure at all, since an empty FailReason is how the
    // record says that.
    const std::string said = reason.empty() ? "it could not be converted" : reason;
    if (job->Data.FailReason == said) return;
    job->Data.FailReason = said;
    Changed(job);
}

bool TJobSession::NothingToConvert() const {
    const std::vector<TJobNode*> ticked = jobs_.CheckedJobs();
    // A ticked "Done" job beside one without a profile gives true; only jobs without a profile
    // give false, as nothing has been converted then.
    return !ticked.empty() &&
           std::none_of(ticked.begin(), ticked.end(), [](const TJobNode* n) { return IsConvertible(*n); }) &&
           std::any_of(ticked.begin(), ticked.end(), [](const TJobNode* n) { return n->Data.State == "Done"; });
}

bool TJobSession::IsConvertible(const TTree& job) { return job.ProfileName != "---" && job.State != "Done"; }

// The cast gives the caller a node it may edit, although the lookup itself runs on the const list.
TJobNode* TJobSession::FindJob(int32_t jobId) const { return const_cast<TJobNode*>(FindJobNode(jobs_, jobId)); }

// ----- merging -----

TJobNode* TJobSession::appendMergeJob(TMergeGroups::TGroupJob& group, TMergeResult& result) {
    TJobNode* node = AppendJob(std::move(group.Record));
    for (TTree& part : group.Parts) {
        // The child is created from the part's caption and path before the part is moved from. Its
        // full record arrives only after the insertion was announced, hence the separate Changed.
        TJobNode* child = AddChild(node, part.Caption, part.FilePath);
        child->Data = std::move(part);
        Changed(child);
    }
    if (!group.Restored) {
        // A new merge job takes the default profile, as a new file does.
        ApplyProfile({node}, defaultProfile_);
        result.Shown = node;
    }
    // Added after the parts, so the merged files come first among the children.
    if (group.HasEffectNode) {
        TJobNode* effect = AddChild(node, "Effect");
        for (const std::string& line : group.EffectLines) AddChild(effect, line);
        result.EffectNodes.push_back(effect);
    }
    Changed(node);
    return node;
}

TJobSession::TMergeResult TJobSession::ApplyMerge(const TMergeGroups& groups, const TFileProbe& probe) {
    TMergeResult result;
    // The groups' merge jobs first: their parts take the facts of the files'
    // jobs, which leave the list next.
    auto facts = [&probe](const std::string& path, TTree& record) {
        // Identifier 0 is a filler here: reading facts about a file takes none from the counter.
        TProbedFile file;
        std::string error;
        if (!probe || !probe(path, file, error)) return false;
        record = NewJobRecord(file, 0);
        return true;
    };
    std::vector<TMergeGroups::TGroupJob> groupJobs = groups.GroupJobs(*this, facts);
    // Like the group jobs, this is worked out against the list before Remove alters it.
    const std::vector<TMergeEntry> returning = groups.EntriesToAdd(jobs_);
    Remove(groups.JobsLeaving(jobs_));
    // Files taken out of a group: jobs again, as adding a file makes them,
    // with the identifiers they had.
    for (const TMergeEntry& entry : returning) {
        TProbedFile file;
        std::string error;
        // One unreadable file does not stop the merge: it is noted and the others go on. Without a
        // probe each returning file is skipped with an empty reason.
        if (!probe || !probe(entry.FilePath, file, error)) {
            result.Skipped.emplace_back(entry.FilePath, error);
            continue;
        }
        // Each returning file replaces the one before, and a new merge job appended below replaces
        // them all.
        result.Shown = AddProbedFile(file, entry.JobId);
    }
    for (TMergeGroups::TGroupJob& group : groupJobs) appendMergeJob(group, result);
    return result;
}
