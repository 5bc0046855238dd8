// The jobs of a batch and everything that belongs to them: the job list, the
// job identifier counter, the profile table with the default profile, the
// profile picker's state and the user profiles. Adding a probed file,
// applying a profile, the settings panel's changes, clip, crop, effects,
// ticks, removing and merging all go through here, and every change to the
// list is announced by one event, so the window's item model, the saved
// queue, movaro-cli and the tests all see the same list.
//
// No widgets and no view: a new job gets the default profile here, whether
// or not a window shows it. Runs on the thread that owns the list.
#pragma once

#include "batch/merge_groups.h"
#include "profiles/job_record.h"
#include "profiles/profile_catalog.h"
#include "profiles/profile_picker.h"
#include "profiles/profile_settings.h"
#include "profiles/user_profiles.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// One change of the job list. Insertions, removals and a reset are announced
// twice: before the list changes (Before) and after it; a changed record once.
struct TJobChange {
    enum TKind { Inserted, Changed, Removed, Reset };
    TKind Kind = Changed;
    bool Before = false;
    // Inserted, Removed: the rows First..Last among the children of Parent
    // (null: among the jobs).
    const TJobNode* Parent = nullptr;
    int First = 0;
    int Last = -1;
    // Changed: the node whose record or tick changed; null for every job.
    const TJobNode* Node = nullptr;
};

class TJobSession {
public:
    using TListener = std::function<void(const TJobChange&)>;

    // Job identifiers start at `firstJobId`.
    explicit TJobSession(int32_t firstJobId = 0) : jobIdCounter_(firstJobId) {}
    TJobSession(const TJobSession&) = delete;
    TJobSession& operator=(const TJobSession&) = delete;

    // Listeners are called in the order they subscribed.
    int Subscribe(TListener listener);
    void Unsubscribe(int id);

    const TJobList& Jobs() const { return jobs_; }
    // The records are edited in place by the dialogs; Changed(node) tells the listeners.
    TJobList& Jobs() { return jobs_; }

    // ----- job identifiers: they only grow, also after Clear -----
    int32_t JobIdCounter() const { return jobIdCounter_; }
    int32_t TakeJobId() { return jobIdCounter_++; }
    // The counter goes on from at least `next` (a restored queue's).
    void RaiseJobIdCounter(int32_t next) { jobIdCounter_ = std::max(jobIdCounter_, next); }

    // ----- profiles -----
    TProfileTable& Profiles() { return profiles_; }
    const TProfileTable& Profiles() const { return profiles_; }
    // The profile new jobs receive.
    int DefaultProfile() const { return defaultProfile_; }
    void SetDefaultProfile(int index) { defaultProfile_ = index; }
    // The subtitle choice new jobs take where they can (Preferences' default;
    // SubtitlesNone as designed).
    int32_t DefaultSubtitles() const { return defaultSubtitles_; }
    void SetDefaultSubtitles(int32_t choice) { defaultSubtitles_ = choice; }
    TPickerState& Picker() { return picker_; }
    const TPickerState& Picker() const { return picker_; }
    TUserProfiles& UserProfiles() { return userProfiles_; }
    const TUserProfiles& UserProfiles() const { return userProfiles_; }

    // ----- building the list -----
    // A probed file's new job at the list's end, ticked, with the next
    // identifier and the default profile applied (when its media take it).
    TJobNode* AddProbedFile(const TProbedFile& file);
    // The same with a given identifier (a file back from a merge group).
    TJobNode* AddProbedFile(const TProbedFile& file, int32_t jobId);
    // Probed files' new jobs at the list's end, each as AddProbedFile makes
    // it (the profile comes with the record), announced as one insertion. A
    // file whose record cannot be made is left out: its index among the
    // files and the reason go to `refused`.
    struct TRefusedFile {
        size_t Index = 0;
        std::string Reason;
    };
    std::vector<TJobNode*> AddProbedFiles(const std::vector<TProbedFile>& files,
                                          std::vector<TRefusedFile>* refused = nullptr);
    // Jobs read elsewhere (the saved queue) join the list's end with their
    // children and ticks, announced as one insertion; `jobs` is left empty.
    void TakeJobs(TJobList& jobs);
    TJobNode* AppendJob(TTree record, bool checked = true);
    // A ticked child node with the caption (and path, for merged files).
    TJobNode* AddChild(TJobNode* parent, const std::string& caption, const std::string& filePath = {});

    // Profile `index` goes to the jobs among the nodes (other nodes are
    // skipped; a job without video takes only audio-only profiles).
    struct TApplied {
        int Taken = 0;
        TJobNode* Last = nullptr; // the last job that took it
    };
    TApplied ApplyProfile(const std::vector<TJobNode*>& nodes, int index);

    // What removing the selected nodes takes: description lines go only with
    // their parent. Nothing (nullopt) when a merge group would keep fewer
    // than its two files: then nothing is removed.
    static std::optional<std::vector<TJobNode*>> Removal(const std::vector<TJobNode*>& selected);
    // Removes the nodes with their children; an "Effect", "Clip" or "Crop"
    // node switches its edit off for its job. Nodes inside a removed subtree
    // are ignored.
    void Remove(const std::vector<TJobNode*>& nodes);
    void Clear();

    // A node's tick; an edit node's tick switches its edit on or off.
    void SetChecked(TJobNode* node, bool checked);
    // Ticks or unticks every job (not their children).
    void SetAllChecked(bool checked);

    // The settings panel's boxes after the box `changed` was chosen, typed:
    // the window reads them from its boxes (ParsePanelTexts), movaro-cli
    // changes one of the job's own values (PanelValuesOf).
    void ApplyPanelChange(TJobNode* job, TPanelBox changed, const TPanelValues& values);
    // A target file size in bytes (0 removes it): the estimate shows it. False,
    // with the reason, when the job cannot reach that size; nothing changes then.
    bool SetTargetSize(TJobNode* job, int64_t bytes, std::string& refusal);
    // The job's settings go back to its profile's (the profile settings
    // dialog's Default), or to a copy taken earlier (its Cancel).
    void ResetSettingsToProfile(TJobNode* job);
    void RestoreSettings(TJobNode* job, const TJobSettingsCopy& copy);
    // The clip range (microseconds): the clip flag, the estimate for the
    // clipped length and a fresh "Clip" node with its lines. A clip, crop
    // or effects change (or an edit node's tick) makes a "Done" job "Ready".
    TJobNode* SetClip(TJobNode* job, int64_t start, int64_t end);
    // The crop (already in the record) is applied, with a fresh "Crop" node
    // carrying the crop's description lines.
    TJobNode* SetCrop(TJobNode* job, const std::vector<std::string>& lines);
    // The effect fields of `edited` become the job's, with a fresh "Effect"
    // node and one line per level that is not 0.
    TJobNode* SetEffects(TJobNode* job, const TTree& edited);
    // "Normalize loudness": the integrated loudness (LUFS) the job's sound
    // is brought to, 0 to leave it as it is. A value outside -70..-5 (and
    // not 0) is refused: false, nothing changes. A converted job converts again.
    bool SetLoudness(TJobNode* job, double lufs);
    // A merge job's "copy if possible" (TTree::CopyIfPossible); other jobs
    // have none: false, nothing changes.
    bool SetCopyIfPossible(TJobNode* job, bool on);
    // The sound track the job's output gets (TTree::AudioTrack: the
    // designed one, a track number from 1, or all of them). A choice that
    // does not fit the job is refused: false with the reason, nothing
    // changes. A converted job converts again.
    bool SetAudioTrack(TJobNode* job, int32_t choice, std::string& refusal);
    // "Subtitles: None / Keep / Burn track N" (SubtitlesNone, SubtitlesKeep,
    // N from 1; profiles/subtitle_tracks.h). A choice the job cannot take (no
    // such track, nothing to keep, text to burn without the libraries'
    // filter) is refused: false with the reason, nothing changes. A
    // converted job converts again.
    bool SetSubtitles(TJobNode* job, int32_t choice, std::string* refusal = nullptr);
    // A subtitle file given by hand joins the job's tracks (after those it
    // has); false with the reason when the file holds no subtitles.
    bool AddSubtitleFile(TJobNode* job, const std::string& file, std::string* refusal = nullptr);
    // A job's state text ("Converting", "Done", ...). "Converting" and
    // "Done" clear the reason of an earlier failure.
    void SetState(TJobNode* job, const std::string& state);
    // The job's conversion failed: the reason stays with the job (shown by
    // the list, kept in the saved queue) until it converts. Its state stays.
    void SetFailed(TJobNode* job, const std::string& reason);
    // Jobs are ticked, but none of them converts: those with a profile are
    // all "Done" already.
    bool NothingToConvert() const;

    // A record was edited in place.
    void Changed(const TJobNode* node);
    // Every job's record may have changed.
    void AllChanged();

    // A ticked job of the run converts when it has a profile and is not "Done" yet.
    static bool IsConvertible(const TJobNode& node) { return IsConvertible(node.Data); }
    static bool IsConvertible(const TTree& job);
    // The job (or merged file) with this identifier, in list order; null when none.
    TJobNode* FindJob(int32_t jobId) const;

    // The Merge dialog's OK: the groups become merge jobs (new ones with the
    // default profile), the jobs of their files leave the list and files
    // taken out of a group come back as jobs with their identifiers. The
    // probe reads a file the list holds no facts of.
    using TFileProbe = std::function<bool(const std::string& path, TProbedFile& file, std::string& error)>;
    struct TMergeResult {
        // The node a window shows afterwards: the last new merge job, or
        // else the last file that came back; null when none.
        TJobNode* Shown = nullptr;
        std::vector<TJobNode*> EffectNodes; // "Effect" nodes of restored merge jobs
        // Files that could not come back: their path and the probe's reason.
        std::vector<std::pair<std::string, std::string>> Skipped;
    };
    TMergeResult ApplyMerge(const TMergeGroups& groups, const TFileProbe& probe);

private:
    void notify(const TJobChange& change) const;
    void insertedRows(const TJobNode* parent, int first, int last, bool before) const;
    // Removes the nodes and announces it; no edit flag changes.
    void removeRows(const std::vector<TJobNode*>& nodes);
    // Replaces the job's child of this caption by a fresh one with the lines.
    TJobNode* replaceEditNode(TJobNode* job, const char* caption, const std::vector<std::string>& lines);
    TJobNode* appendMergeJob(TMergeGroups::TGroupJob& group, TMergeResult& result);
    // A probed file's record with the default profile applied (when its media take it).
    TTree probedRecord(const TProbedFile& file, int32_t jobId) const;

    TJobList jobs_;
    int32_t jobIdCounter_ = 0;
    TProfileTable profiles_;
    int defaultProfile_ = 0;
    int32_t defaultSubtitles_ = 0;
    TPickerState picker_;
    TUserProfiles userProfiles_;
    std::vector<std::pair<int, TListener>> listeners_;
    int nextListener_ = 1;
};
