// A job file run on other machines: the window's job queue (Queue.json) read
// as the jobs of a batch, one share of them (a shard) taken, and the jobs
// already converted skipped by the done records beside the outputs. What a
// scheduler (GNU parallel, a Slurm job array) needs of movaro-cli run: shards
// that never overlap, a record that lets a rerun go on where the last one
// ended, and one JSON line per event for its log. Qt Core (the queue file's
// reader), no widgets.
#pragma once

#include "batch/conversion_run.h"
#include "batch/job_session.h"

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace jobfile {

// Reads the job file into the session (after its jobs). A source path that
// is relative is taken from the job file's folder; jobs a cut-short run
// left "Converting" or "Waiting" are "Ready" again. False with the reason.
bool Load(const std::string& path, TJobSession& session, std::string& error);

// Shard I of N (1 <= I <= N): the jobs whose position, counted from 1, is I modulo N.
struct TShard {
    int Index = 1;
    int Count = 1;
    bool Takes(int position) const { return position % Count == Index % Count; }
    std::string Text() const { return std::to_string(Index) + "/" + std::to_string(Count); }
};
// "I/N"; false with the reason.
bool ParseShard(const std::string& text, TShard& shard, std::string& error);

// The done records in an output folder: one file per shard
// (".movaro-done-I-of-N"), one JSON line per finished job, appended as each
// job ends, so that shards never write one file at once and a rerun (with
// any shard count) skips what any shard has done.
class TDoneRecord {
public:
    static constexpr const char* NamePrefix = ".movaro-done-";
    static std::string FileName(const TShard& shard);

    // Reads every shard's record in `folder`; this shard's is appended to.
    TDoneRecord(const std::string& folder, const TShard& shard);
    bool Done(int32_t jobId, const std::string& source) const { return done_.count({jobId, source}) != 0; }
    // Appends the job's line; false (with the reason) when it cannot be written.
    bool Append(int32_t jobId, const std::string& source, const std::string& output, std::string& error);
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    std::set<std::pair<int32_t, std::string>> done_;
};

// What the shard takes of the session's jobs: the others are unticked, and
// so are the shard's jobs that a record says are done (returned, with their
// positions). The shard's jobs that remain are those the run converts.
struct TSelection {
    std::vector<std::pair<int, TJobNode*>> Taken;   // position, job: to convert
    std::vector<std::pair<int, TJobNode*>> Skipped; // position, job: done before
};
TSelection Select(TJobSession& session, const TShard& shard, const TDoneRecord& record);

// One line of JSON (an object, no line break), built field by field.
class TJsonLine {
public:
    TJsonLine& Add(const char* key, const std::string& value);
    TJsonLine& Add(const char* key, const char* value) { return Add(key, std::string(value)); }
    TJsonLine& Add(const char* key, int64_t value);
    TJsonLine& Add(const char* key, int value) { return Add(key, static_cast<int64_t>(value)); }
    TJsonLine& Add(const char* key, double value);
    TJsonLine& Add(const char* key, bool value);
    std::string Text() const { return "{" + fields_ + "}"; }

    // A text as a JSON string, quotes included.
    static std::string Quote(const std::string& text);

private:
    void key(const char* name);
    std::string fields_;
};

} // namespace jobfile
