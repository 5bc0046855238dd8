/*
 * Turns a queue file into a batch share and writes what the batch reports. Load reads the file
 * into a local list, resets cut-short states, makes source paths absolute and only then hands the
 * jobs to the session, so a failed load leaves the session as it was. Select then walks the
 * session's jobs, unticking those outside the shard or already in the done record. Append adds
 * finished jobs to that record as lines built by TJsonLine, the same lines the TDoneRecord
 * constructor reads on the next run.
 */
#include "batch/job_file.h"

#include "batch/job_queue.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace jobfile {

namespace {

// Every node's file (jobs and the files of merge jobs) from the job file's folder.
void resolveSources(TJobNode& node, const fs::path& folder) {
    std::string& file = node.Data.FilePath;
    // An empty path stays empty, since joining it would turn it into the folder itself. From
    // /data/jobs, "../a.mkv" becomes /data/a.mkv; this is done on the text alone, without looking
    // at the disk.
    if (!file.empty() && fs::path(file).is_relative()) file = (folder / file).lexically_normal().string();
    for (int i = 0; i < node.ChildCount(); ++i) resolveSources(*node.Child(i), folder);
}

// Accepts digits only, so signs, blanks and a second slash are refused. The limit of nine digits
// keeps the value at or below 999999999, which fits an int, so stoi cannot throw.
bool wholeNumber(const std::string& text, int& value) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    value = std::stoi(text);
    return true;
}

} // namespace

bool Load(const std::string& path, TJobSession& session, std::string& error) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString().toStdString();
        return false;
    }
    TJobList read;
    TQueueState state;
    if (!ParseQueue(file.readAll(), read, state, error)) return false;
    // Only the states: the job file's run files belong to the machine that made it.
    RecoverCutRun(read, TQueueState{});
    // Made absolute before the file name is dropped: a bare "Queue.json" has an empty parent path,
    // which would leave the sources relative.
    const fs::path folder = fs::absolute(fs::path(path)).parent_path();
    for (int i = 0; i < read.Count(); ++i) resolveSources(*read.Job(i), folder);
    session.TakeJobs(read);
    // ParseQueue has already lifted this counter above the highest id in the file, so new jobs
    // cannot reuse one.
    session.RaiseJobIdCounter(state.JobIdCounter);
    return true;
}

bool ParseShard(const std::string& text, TShard& shard, std::string& error) {
    const size_t slash = text.find('/');
    // Parsed into a copy, so the caller's shard keeps its value on failure. "2/4" passes; "0/4",
    // "5/4", "3/" and "1/2/3" do not.
    TShard parsed;
    if (slash == std::string::npos || !wholeNumber(text.substr(0, slash), parsed.Index) ||
        !wholeNumber(text.substr(slash + 1), parsed.Count) || parsed.Count < 1 || parsed.Index < 1 ||
        parsed.Index > parsed.Count) {
        error = "'" + text + "' is not I/N with 1 <= I <= N";
        return false;
    }
    shard = parsed;
    return true;
}

// ----- done records -----------------------------------------------------------

std::string TDoneRecord::FileName(const TShard& shard) {
    return NamePrefix + std::to_string(shard.Index) + "-of-" + std::to_string(shard.Count);
}

TDoneRecord::TDoneRecord(const std::string& folder, const TShard& shard)
    : path_((fs::path(folder) / FileName(shard)).string()) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // Matching the prefix alone takes in records written under other shard counts as well. A
        // folder that cannot be listed sets ec, and the record starts empty.
        if (it->path().filename().string().rfind(NamePrefix, 0) != 0) continue;
        std::ifstream in(it->path());
        std::string line;
        while (std::getline(in, line)) {
            // A line cut short by a kill does not parse, and its job is converted again.
            const QJsonObject entry = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
            if (entry.contains(QStringLiteral("job")) && entry.contains(QStringLiteral("source")))
                done_.insert({entry.value(QStringLiteral("job")).toInt(),
                              entry.value(QStringLiteral("source")).toString().toStdString()});
        }
    }
}

bool TDoneRecord::Append(int32_t jobId, const std::string& source, const std::string& output, std::string& error) {
    done_.insert({jobId, source});
    const std::string line =
        TJsonLine().Add("job", static_cast<int64_t>(jobId)).Add("source", source).Add("output", output).Text() + "\n";
    // One write of a whole line: a reader never sees half of one unless the machine stops mid-write.
    const int fd = open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        error = path_ + ": " + std::strerror(errno);
        return false;
    }
    const bool written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    if (!written) error = path_ + ": " + std::strerror(errno);
    // close comes first in the condition so that the descriptor is released even when the write
    // failed.
    return close(fd) == 0 && written;
}

TSelection Select(TJobSession& session, const TShard& shard, const TDoneRecord& record) {
    TSelection selection;
    const TJobList& jobs = session.Jobs();
    for (int row = 0; row < jobs.Count(); ++row) {
        TJobNode* job = jobs.Job(row);
        // Every row counts, ticked or not, so a job's shard depends on its row alone and changing
        // ticks does not move other jobs between shards. With 2/3, the shard takes positions 2, 5,
        // 8 and so on.
        const int position = row + 1;
        if (!shard.Takes(position)) {
            if (job->Checked) session.SetChecked(job, false);
            continue;
        }
        if (!job->Checked || !TJobSession::IsConvertible(*job)) continue;
        // Both the id and the exact source text must match, so a job whose source path has changed
        // is converted again.
        if (record.Done(job->Data.JobId, job->Data.FilePath)) {
            session.SetChecked(job, false);
            selection.Skipped.emplace_back(position, job);
        } else {
            selection.Taken.emplace_back(position, job);
        }
    }
    return selection;
}

// ----- JSON lines -------------------------------------------------------------

std::string TJsonLine::Quote(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (u < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

void TJsonLine::key(const char* name) {
    if (!fields_.empty()) fields_ += ",";
    fields_ += Quote(name) + ":";
}

TJsonLine& TJsonLine::Add(const char* name, const std::string& value) {
    key(name);
    fields_ += Quote(value);
    return *this;
}

TJsonLine& TJsonLine::Add(const char* name, int64_t value) {
    key(name);
    fields_ += std::to_string(value);
    return *this;
}

TJsonLine& TJsonLine::Add(const char* name, double value) {
    key(name);
    // JSON has no form for infinity or NaN.
    if (!std::isfinite(value)) {
        fields_ += "null";
        return *this;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value); // the process keeps the C numeric locale
    fields_ += text;
    return *this;
}

TJsonLine& TJsonLine::Add(const char* name, bool value) {
    key(name);
    fields_ += value ? "true" : "false";
    return *this;
}

} // namespace jobfile
