/*
 * Converts the job queue to and from its JSON file and puts things in order after a run that was
 * cut short. Writing goes through TJsonWriter, either for the whole list or from job texts made
 * earlier by SerializeQueueJob, and both ways share writeHead. Reading goes through ParseQueue,
 * which checks the whole document before it touches the caller's list. RestoreQueue builds on it:
 * a file that does not parse is renamed aside, and a good one is passed to RecoverCutRun, which
 * resets job states and removes partial files. The macro MOVARO_QUEUE_JOB_FIELDS drives both
 * writing and reading of a record, so the two cannot drift apart.
 */
#include "batch/job_queue.h"

#include "batch/conversion_run.h"
#include "batch/job_session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSaveFile>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <type_traits>

namespace fs = std::filesystem;

// When this fails, TTree has changed: add the new field to
// MOVARO_QUEUE_JOB_FIELDS in job_queue.h (and then update the size here).
static_assert(sizeof(TTree) == 1088, "a field of TTree is missing from the queue's field list");

namespace {

constexpr const char* FormatName = "Movaro Queue";
// ParseQueue accepts versions from 1 up to this one, while QueueCatalogVersionAtStart matches this
// number exactly.
constexpr int FormatVersion = 1;
// Jobs, their edit nodes and merged files, description lines.
constexpr int MaxLevels = 3;

// ---- one value ----

// Written by hand rather than through QJsonObject: a thousand jobs are
// written in a few milliseconds, so saving never holds up the window.
class TJsonWriter {
public:
    std::string Text;

    void BeginObject() { separate(), Text += '{', first_ = true; }
    // The closed object is itself an element of what encloses it, so first_ becomes false and the
    // next sibling gets a comma. That is why one flag serves every depth.
    void EndObject() { Text += '}', first_ = false; }
    void BeginArray() { separate(), Text += '[', first_ = true; }
    void EndArray() { Text += ']', first_ = false; }
    // A key: the next value is its value.
    void Key(const char* key) {
        separate();
        Text += '"';
        Text += key; // keys are plain ASCII names
        Text += "\":";
        afterKey_ = true;
    }
    void Value(const std::string& value) {
        separate();
        string(value);
    }
    void Value(bool value) { separate(), Text += value ? "true" : "false"; }
    void Value(int32_t value) { number(value); }
    void Value(int64_t value) { number(value); }
    void Value(double value) { number(value); } // shortest text that reads back the same value

private:
    // Called before every key, value and opening bracket. For {"A":1,"B":[2,3]}, the key A follows
    // a bracket and gets no comma, 1 follows its key and gets none, and B and 3 each get one.
    void separate() {
        if (afterKey_)
            afterKey_ = false;
        else if (!first_)
            Text += ',';
        first_ = false;
    }
    template <typename T>
    void number(T value) {
        separate();
        // The longest shortest-form double takes 24 characters, so the buffer suffices. to_chars
        // also ignores the locale, so the decimal sign stays a point.
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        Text.append(buffer, result.ptr);
    }
    void string(const std::string& value) {
        // A name that is not UTF-8 is written as Qt reads it elsewhere (bad bytes replaced).
        const std::string text = validUtf8(value) ? value : QString::fromStdString(value).toStdString();
        Text += '"';
        for (const char c : text) {
            const unsigned char u = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                Text += '\\';
                Text += c;
            } else if (u < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", u);
                Text += escape;
            } else {
                Text += c;
            }
        }
        Text += '"';
    }
    // Checks the shape of each sequence: the lead byte gives the length and the rest must look
    // like 10xxxxxx. 0xC3 0xA9 passes as a pair (0xC3 >> 5 is 6); 0xA9 alone has length 0 and
    // fails. A sequence cut off by the end fails before anything past it is read.
    static bool validUtf8(const std::string& s) {
        for (size_t i = 0; i < s.size();) {
            const unsigned char c = static_cast<unsigned char>(s[i]);
            size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
            if (length == 0 || i + length > s.size()) return false;
            for (size_t k = 1; k < length; ++k)
                if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
            i += length;
        }
        return true;
    }

    bool first_ = true;
    bool afterKey_ = false;
};

template <typename T>
void put(TJsonWriter& json, const char* key, const T& value) {
    json.Key(key);
    json.Value(value);
}

// The get functions refuse a value of another type instead of converting it: toString on a number
// would quietly give an empty text and hide the damage.
bool get(const QJsonValue& value, std::string& out) {
    if (!value.isString()) return false;
    out = value.toString().toStdString();
    return true;
}
bool get(const QJsonValue& value, bool& out) {
    if (!value.isBool()) return false;
    out = value.toBool();
    return true;
}
// Accepts whole numbers within the range of Int. 2.5 fails the floor test, and 3000000000 is
// refused for an int32_t because it exceeds 2147483647.
template <typename Int>
bool getInteger(const QJsonValue& value, Int& out) {
    if (!value.isDouble()) return false;
    const double d = value.toDouble();
    if (!std::isfinite(d) || d != std::floor(d)) return false;
    const qint64 i = value.toInteger(std::numeric_limits<qint64>::min());
    if (i < std::numeric_limits<Int>::min() || i > std::numeric_limits<Int>::max()) return false;
    out = static_cast<Int>(i);
    return true;
}
bool get(const QJsonValue& value, int32_t& out) { return getInteger(value, out); }
bool get(const QJsonValue& value, int64_t& out) { return getInteger(value, out); }
bool get(const QJsonValue& value, double& out) {
    if (!value.isDouble()) return false;
    out = value.toDouble();
    return std::isfinite(out);
}

// A source's sound tracks: a list of objects.
void put(TJsonWriter& json, const char* key, const TSoundTracks& tracks) {
    json.Key(key);
    json.BeginArray();
    for (const TSoundTrack& track : tracks) {
        json.BeginObject();
        put(json, "Stream", track.Stream);
        // Language and Default are left out when empty or false; the reader then keeps what a new
        // TSoundTrack holds.
        if (!track.Language.empty()) put(json, "Language", track.Language);
        put(json, "Codec", track.Codec);
        put(json, "Channels", track.Channels);
        if (track.Default) put(json, "Default", track.Default);
        json.EndObject();
    }
    json.EndArray();
}
bool get(const QJsonValue& value, TSoundTracks& out) {
    if (!value.isArray()) return false;
    // Filled aside and moved out at the end, so a bad track leaves the caller's list unchanged.
    TSoundTracks tracks;
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isObject()) return false;
        const QJsonObject object = item.toObject();
        TSoundTrack track;
        // A missing field is accepted and keeps its default; a field that is present with the
        // wrong type fails the whole list.
        auto field = [&](const char* name, auto& target) {
            const QJsonValue v = object.value(QLatin1String(name));
            return v.isUndefined() || get(v, target);
        };
        if (!field("Stream", track.Stream) || !field("Language", track.Language) || !field("Codec", track.Codec) ||
            !field("Channels", track.Channels) || !field("Default", track.Default))
            return false;
        tracks.push_back(std::move(track));
    }
    out = std::move(tracks);
    return true;
}

// ---- records and nodes ----

void writeRecord(TJsonWriter& json, const TTree& record) {
    // Only fields that differ from a new TTree are written, which keeps the file small. The reader
    // starts from a new TTree too, so changing a default in TTree also changes what files already
    // saved mean for the fields they omit.
    static const TTree fresh;
    json.BeginObject();
#define MOVARO_PUT(name) \
    if (!(record.name == fresh.name)) put(json, #name, record.name);
    MOVARO_QUEUE_JOB_FIELDS(MOVARO_PUT)
#undef MOVARO_PUT
    json.EndObject();
}

// Looks up the listed fields only: a missing one keeps its default and an unknown key is ignored.
// Because the member's name is the key, renaming a member makes its value in saved files go unread
// without an error.
bool readRecord(const QJsonObject& object, TTree& record, std::string& error) {
#define MOVARO_GET(name)                                                                                             \
    if (const auto it = object.constFind(QLatin1String(#name)); it != object.constEnd() && !get(*it, record.name)) { \
        error = "the field " #name " has a wrong value";                                                             \
        return false;                                                                                                \
    }
    MOVARO_QUEUE_JOB_FIELDS(MOVARO_GET)
#undef MOVARO_GET
    return true;
}

void writeNode(TJsonWriter& json, const TJobNode& node) {
    json.BeginObject();
    put(json, "Checked", node.Checked);
    json.Key("Record");
    writeRecord(json, node.Data);
    // The key is left out for a node without children, and readNode takes its absence to mean
    // none.
    if (node.ChildCount() > 0) {
        json.Key("Children");
        json.BeginArray();
        for (int i = 0; i < node.ChildCount(); ++i) writeNode(json, *node.Child(i));
        json.EndArray();
    }
    json.EndObject();
}

// A node read from the file, before it joins a list.
struct TReadNode {
    TTree Data;
    // Stands when the file has no "Checked" for the node, so such a node is ticked.
    bool Checked = true;
    std::vector<TReadNode> Children;
};

bool readNode(const QJsonValue& value, int level, TReadNode& node, std::string& error) {
    // Jobs are level 0, so levels 0 to 2 are read and a node at level 3 is refused. This also
    // bounds the recursion, whatever the file holds.
    if (level >= MaxLevels) {
        error = "a node is nested too deep";
        return false;
    }
    if (!value.isObject()) {
        error = "a node is not an object";
        return false;
    }
    const QJsonObject object = value.toObject();
    if (const QJsonValue checked = object.value(QStringLiteral("Checked")); !checked.isUndefined()) {
        if (!get(checked, node.Checked)) {
            error = "a node's tick has a wrong value";
            return false;
        }
    }
    const QJsonValue record = object.value(QStringLiteral("Record"));
    if (!record.isObject()) {
        error = "a node has no record";
        return false;
    }
    if (!readRecord(record.toObject(), node.Data, error)) return false;
    const QJsonValue children = object.value(QStringLiteral("Children"));
    if (children.isUndefined()) return true;
    if (!children.isArray()) {
        error = "a node's children are not a list";
        return false;
    }
    for (const QJsonValue& child : children.toArray()) {
        // The child is created first and read in place. If it fails, the half-filled tree is
        // dropped, as ParseQueue adds nothing to the list until every node has been read.
        node.Children.emplace_back();
        if (!readNode(child, level + 1, node.Children.back(), error)) return false;
    }
    return true;
}

void addChildren(TJobNode& parent, const std::vector<TReadNode>& children) {
    for (const TReadNode& read : children) {
        TJobNode* child = parent.AddChild(read.Data.Caption, read.Data.FilePath);
        // Replaces the whole record, including what AddChild set from the caption and path, so
        // that the child keeps its saved JobId and other fields.
        child->Data = read.Data;
        child->Checked = read.Checked;
        addChildren(*child, read.Children);
    }
}

// Searches the whole subtree, because edit nodes and merged files carry a JobId of their own in
// their record.
int32_t maxJobId(const TJobNode& node) {
    int32_t id = node.Data.JobId;
    for (int i = 0; i < node.ChildCount(); ++i) id = std::max(id, maxJobId(*node.Child(i)));
    return id;
}

// A file's identity is written as decimal text: JSON numbers are doubles and
// would round a large inode number.
void putRunFile(TJsonWriter& json, const char* pathKey, const TRunFile& file) {
    put(json, pathKey, file.Path);
    // Without a known identity only the path is written, and it reads back as a file that is not
    // to be deleted.
    if (!file.Known()) return;
    put(json, "Device", std::to_string(file.Device));
    put(json, "Inode", std::to_string(file.Inode));
    put(json, "Born", std::to_string(file.Born));
}

bool getIdentityNumber(const QJsonValue& value, uint64_t& out) {
    if (value.isUndefined()) return true; // not recorded: never deleted
    std::string text;
    // Twenty digits are enough for the largest 64-bit value, 18446744073709551615.
    if (!get(value, text) || text.empty() || text.size() > 20) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    // The whole text must be used up, so "12x" is refused; a minus sign or a value too large for
    // 64 bits fails in from_chars.
    return error == std::errc() && end == text.data() + text.size();
}

// The path's key depends on where the file is listed: "Partial" in an output, "File" in a
// temporary. Each part may be missing, but one that is present must be well formed.
bool getRunFile(const QJsonObject& object, const char* pathKey, TRunFile& file) {
    const QJsonValue path = object.value(QLatin1String(pathKey));
    if (!path.isUndefined() && !get(path, file.Path)) return false;
    return getIdentityNumber(object.value(QStringLiteral("Device")), file.Device) &&
           getIdentityNumber(object.value(QStringLiteral("Inode")), file.Inode) &&
           getIdentityNumber(object.value(QStringLiteral("Born")), file.Born);
}

} // namespace

void FillRunState(TQueueState& state, const TConversionRun* run) {
    // Cleared first, so a null run gives a state with nothing to resume or remove. The job counter
    // and catalog version are not touched here.
    state.RunActive = false;
    state.Outputs.clear();
    state.Temporaries.clear();
    if (!run) return;
    state.Temporaries = run->Temporaries();
    // The partial files exist from the moment the tasks are built.
    for (const TConversionRun::TTaskOutput& task : run->TaskOutputs())
        state.Outputs.push_back({task.JobId, task.Output, task.Partial});
    state.RunActive = run->Active();
}

namespace {

// The file up to its list of jobs, which the caller writes, then ends.
void writeHead(TJsonWriter& json, const TQueueState& state) {
    // The order and spelling of the keys up to "Run" are fixed: QueueCatalogVersionAtStart
    // compares these bytes directly, so a key added or moved here must be changed there as well.
    json.BeginObject();
    // The std::string is needed: a bare const char* would convert to bool before std::string, and
    // Value would write true.
    put(json, "Format", std::string(FormatName));
    put(json, "Version", int32_t(FormatVersion));
    put(json, "JobIdCounter", state.JobIdCounter);
    // Left out when not above 0; QueueCatalogVersionAtStart then finds "Run" right after the
    // counter and returns 0.
    if (state.CatalogVersion > 0) put(json, "CatalogVersion", state.CatalogVersion);
    json.Key("Run");
    json.BeginObject();
    put(json, "Active", state.RunActive);
    json.Key("Outputs");
    json.BeginArray();
    for (const TQueuedOutput& output : state.Outputs) {
        json.BeginObject();
        put(json, "JobId", output.JobId);
        put(json, "File", output.File);
        if (output.Partial.Known()) putRunFile(json, "Partial", output.Partial);
        json.EndObject();
    }
    json.EndArray();
    json.Key("Temporaries");
    json.BeginArray();
    for (const TRunFile& temporary : state.Temporaries) {
        json.BeginObject();
        putRunFile(json, "File", temporary);
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
    json.Key("Jobs");
    json.BeginArray();
}

// Closes the array and the object that writeHead left open, so it must follow writeHead and the
// jobs on the same writer.
QByteArray writeTail(TJsonWriter& json) {
    json.EndArray();
    json.EndObject();
    json.Text += '\n';
    return QByteArray(json.Text.data(), static_cast<qsizetype>(json.Text.size()));
}

} // namespace

QByteArray SerializeQueue(const TJobList& jobs, const TQueueState& state) {
    TJsonWriter json;
    // An estimate to avoid repeated growth, not a limit: longer jobs simply make the text grow.
    json.Text.reserve(static_cast<size_t>(jobs.Count()) * 700 + 256);
    writeHead(json, state);
    for (int i = 0; i < jobs.Count(); ++i) writeNode(json, *jobs.Job(i));
    return writeTail(json);
}

std::string SerializeQueueJob(const TJobNode& job) {
    TJsonWriter json;
    writeNode(json, job);
    // Text is a member, so it would be copied without the move. The result has no comma around it;
    // the overload that joins job texts adds those.
    return std::move(json.Text);
}

QByteArray SerializeQueue(const std::vector<const std::string*>& jobTexts, const TQueueState& state) {
    // Straight into the one buffer the file is written from.
    TJsonWriter head;
    writeHead(head, state);
    // Room for the closing "]}\n" plus a comma for each text. Three jobs need 2 commas and 3
    // closing bytes, and 7 are set aside, so the appends below do not reallocate.
    qsizetype size = static_cast<qsizetype>(head.Text.size()) + 4;
    for (const std::string* text : jobTexts) size += static_cast<qsizetype>(text->size()) + 1;
    QByteArray out;
    out.reserve(size);
    out.append(head.Text.data(), static_cast<qsizetype>(head.Text.size()));
    for (size_t i = 0; i < jobTexts.size(); ++i) {
        // The writer has not seen these texts, so the commas between them are placed by hand.
        if (i > 0) out.append(',');
        out.append(jobTexts[i]->data(), static_cast<qsizetype>(jobTexts[i]->size()));
    }
    out.append("]}\n");
    return out;
}

// Reads the catalog version from the first bytes without parsing JSON, so the start of a large
// file is enough. Gives M when it is there, 0 when the file has none, and -1 when the start is not
// laid out as writeHead does it. A file with other spacing gives -1 even though ParseQueue could
// read it.
int32_t QueueCatalogVersionAtStart(const QByteArray& start) {
    // {"Format":"Movaro Queue","Version":1,"JobIdCounter":N[,"CatalogVersion":M],"Run":
    const QByteArray lead = QByteArray("{\"Format\":\"") + FormatName +
                            "\",\"Version\":" + QByteArray::number(FormatVersion) + ",\"JobIdCounter\":";
    if (!start.startsWith(lead)) return -1;
    qsizetype at = lead.size();
    auto digits = [&](qsizetype from) {
        qsizetype end = from;
        while (end < start.size() && start[end] >= '0' && start[end] <= '9') ++end;
        return end;
    };
    if (at < start.size() && start[at] == '-') ++at;
    qsizetype end = digits(at);
    if (end == at) return -1;
    const QByteArray versionKey = ",\"CatalogVersion\":";
    const QByteArray runKey = ",\"Run\":";
    // mid gives a shorter text near the end of the data, so a start that was cut off matches
    // neither key and ends as -1.
    if (start.mid(end, runKey.size()) == runKey) return 0;
    if (start.mid(end, versionKey.size()) != versionKey) return -1;
    at = end + versionKey.size();
    end = digits(at);
    // Requiring the run key after the digits rules out a number cut in half by the end of the
    // data. Nine digits at most keep toInt from overflowing.
    if (end == at || end - at > 9 || start.mid(end, runKey.size()) != runKey) return -1;
    return start.mid(at, end - at).toInt();
}

// Appends the file's jobs after those already in the list. On failure error is set, and neither
// jobs nor state has changed.
bool ParseQueue(const QByteArray& data, TJobList& jobs, TQueueState& state, std::string& error) {
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error = "damaged text (" + parseError.errorString().toStdString() + " at byte " +
                std::to_string(parseError.offset) + ")";
        return false;
    }
    const QJsonObject root = document.object();
    if (!document.isObject() || root.value(QStringLiteral("Format")).toString() != QLatin1String(FormatName)) {
        error = "not a job queue of this program";
        return false;
    }
    int32_t version = 0;
    if (!get(root.value(QStringLiteral("Version")), version) || version < 1 || version > FormatVersion) {
        error = "a job queue of another version";
        return false;
    }
    // Collected apart from the caller's state, which is replaced only after every check has
    // passed.
    TQueueState read;
    if (!get(root.value(QStringLiteral("JobIdCounter")), read.JobIdCounter)) {
        error = "the job counter has a wrong value";
        return false;
    }
    const QJsonValue catalogVersion = root.value(QStringLiteral("CatalogVersion"));
    if (!catalogVersion.isUndefined() && !get(catalogVersion, read.CatalogVersion)) {
        error = "the catalog version has a wrong value";
        return false;
    }
    const QJsonValue runValue = root.value(QStringLiteral("Run"));
    // "Run" may be missing altogether, but when present it must be an object with a boolean
    // "Active". Its two lists may each be missing; toArray then gives an empty list and the loops
    // do nothing.
    if (!runValue.isUndefined()) {
        const QJsonObject run = runValue.toObject();
        const QJsonValue outputs = run.value(QStringLiteral("Outputs"));
        const QJsonValue temporaries = run.value(QStringLiteral("Temporaries"));
        if (!runValue.isObject() || !get(run.value(QStringLiteral("Active")), read.RunActive) ||
            !(outputs.isArray() || outputs.isUndefined()) || !(temporaries.isArray() || temporaries.isUndefined())) {
            error = "the run's state has wrong values";
            return false;
        }
        for (const QJsonValue& o : outputs.toArray()) {
            TQueuedOutput output;
            if (!o.isObject() || !get(o.toObject().value(QStringLiteral("JobId")), output.JobId) ||
                !get(o.toObject().value(QStringLiteral("File")), output.File) ||
                !getRunFile(o.toObject(), "Partial", output.Partial)) {
                error = "an output of the run has wrong values";
                return false;
            }
            read.Outputs.push_back(std::move(output));
        }
        for (const QJsonValue& t : temporaries.toArray()) {
            // Earlier files named the temporaries only: such a name is kept
            // but never deleted.
            TRunFile temporary;
            if (!(t.isObject() ? getRunFile(t.toObject(), "File", temporary) : get(t, temporary.Path))) {
                error = "a temporary file of the run has a wrong value";
                return false;
            }
            read.Temporaries.push_back(std::move(temporary));
        }
    }
    const QJsonValue list = root.value(QStringLiteral("Jobs"));
    if (!list.isArray()) {
        error = "the jobs are not a list";
        return false;
    }
    std::vector<TReadNode> nodes;
    for (const QJsonValue& value : list.toArray()) {
        nodes.emplace_back();
        if (!readNode(value, 0, nodes.back(), error)) return false;
    }
    // Nothing can be refused from here on, which is why the nodes were all read before the first
    // one is appended.
    for (const TReadNode& node : nodes) {
        TJobNode* job = jobs.Append(node.Data);
        job->Checked = node.Checked;
        addChildren(*job, node.Children);
        // Identifiers stay unique whatever the counter says.
        read.JobIdCounter = std::max(read.JobIdCounter, maxJobId(*job) + 1);
    }
    // The counter is now above every id in the file: with a saved counter of 7 and ids 4 and 9, it
    // becomes 10.
    state = std::move(read);
    return true;
}

bool WriteQueueFile(const QString& path, const QByteArray& data, std::string& error) {
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and puts it in place on commit. If opening, writing or
    // committing fails, the queue file already there stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        error = file.errorString().toStdString();
        return false;
    }
    return true;
}

TRecovery RecoverCutRun(TJobList& jobs, const TQueueState& state) {
    TRecovery recovery;
    // Resets the jobs themselves, not their child nodes. This comes before the resume check below,
    // so IsConvertible sees the reset states.
    for (int i = 0; i < jobs.Count(); ++i) {
        TTree& job = jobs.Job(i)->Data;
        if (job.State == "Converting" || job.State == "Waiting") {
            job.State = "Ready";
            ++recovery.JobsReset;
        }
    }
    auto remove = [&](const TRunFile& file) {
        // Only files that Remove reports as removed are listed for the caller.
        if (runfiles::Remove(file)) recovery.Removed.push_back(file.Path);
    };
    // An output with a name is complete and the user's; only partial files go.
    for (const TQueuedOutput& output : state.Outputs) remove(output.Partial);
    for (const TRunFile& temporary : state.Temporaries) remove(temporary);
    // A run that was active is resumed only if at least one job is both ticked and convertible.
    if (state.RunActive) {
        for (int i = 0; i < jobs.Count(); ++i) {
            const TJobNode* job = jobs.Job(i);
            if (job->Checked && TJobSession::IsConvertible(*job)) recovery.ResumeRun = true;
        }
    }
    return recovery;
}

namespace {

// "Queue.damaged.json", then "Queue.damaged-2.json", ... beside the file.
QString setAsideName(const QString& path) {
    const QFileInfo info(path);
    // completeBaseName cuts at the last dot only, so "Queue.old.json" becomes
    // "Queue.old.damaged.json".
    const QString base = info.completeBaseName() + QStringLiteral(".damaged");
    const QString suffix = info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix();
    QString candidate = info.dir().filePath(base + suffix);
    // The search ends at "-999", and that name is returned even if it is taken. QFile::rename does
    // not overwrite, so the damaged file then stays where it is.
    for (int n = 2; QFileInfo::exists(candidate) && n < 1000; ++n)
        candidate = info.dir().filePath(base + QStringLiteral("-%1").arg(n) + suffix);
    return candidate;
}

} // namespace

TQueueRestore RestoreQueue(const QString& path, TJobList& jobs) {
    TQueueRestore restore;
    QFile file(path);
    // A missing file is no error: the result keeps its defaults and the list is left alone.
    if (!file.exists()) return restore;
    QByteArray data;
    if (file.open(QIODevice::ReadOnly)) {
        data = file.readAll();
        file.close();
    }
    TQueueState state;
    if (!ParseQueue(data, jobs, state, restore.Error)) {
        restore.Kind = TQueueRestore::rkSetAside;
        const QString aside = setAsideName(path);
        // SetAsidePath is filled only when the rename worked, so an empty one beside rkSetAside
        // means that the file is still at its old path.
        if (QFile::rename(path, aside)) restore.SetAsidePath = aside;
        return restore;
    }
    restore.Kind = TQueueRestore::rkRestored;
    restore.JobIdCounter = state.JobIdCounter;
    // Uses the run recorded in the file, so this step can delete partial and temporary files from
    // disk.
    restore.Recovery = RecoverCutRun(jobs, state);
    return restore;
}

TQueueRestore RestoreQueue(const QString& path, TJobSession& session) {
    // Goes through a local list, which stays empty when the file is missing or damaged. The
    // counter is raised in either case, from whatever the result holds.
    TJobList read;
    TQueueRestore restore = RestoreQueue(path, read);
    session.TakeJobs(read);
    session.RaiseJobIdCounter(restore.JobIdCounter);
    return restore;
}
