// movaro-cli: the converter without windows. It reads the same profile
// catalog and settings as the window, makes its jobs with the same job
// record, profile application and task builder, and converts them with the
// encoder component, one after another or as many at once as asked.
#include "batch/conversion_run.h"
#include "batch/folder_walk.h"
#include "batch/job_file.h"
#include "batch/job_session.h"
#include "batch/merge_groups.h"
#include "batch/option_dump.h"
#include "batch/profile_numbers.h"
#include "batch/run_files.h"
#include "batch/task_rules.h"
#include "batch/watch_batch.h"
#include "cli/cli_info.h"
#include "cli/cli_jobs.h"
#include "cli/cli_options.h"
#include "cli/cli_progress.h"
#include "cli/cli_signals.h"
#include "cli/cli_text.h"
#include "cli/cli_values.h"
#include "engine/allocator_tuning.h"
#include "engine/ff_encode.h"
#include "engine/ff_input_store.h"
#include "engine/ff_log.h"
#include "engine/ff_utils.h"
#include "engine/main_thread.h"
#include "media/ff_decode.h"
#include "profiles/job_probe.h"
#include "profiles/profile_catalog.h"
#include "profiles/subtitle_tracks.h"
#include "profiles/user_profiles.h"
#include "settings/app_folders.h"
#include "settings/folder_settings.h"
#include "settings/ini_file.h"
#include "settings/setup_keys.h"
#include "settings/setup_settings.h"
#include "settings/simultaneous_setting.h"
#include "settings/subtitle_setting.h"
#include "settings/translations.h"
#include "settings/watch_setting.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;
using cli::Text;

namespace {

// ParseConvert also returns ExitOk to say that the options were read without an error.
constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

int UsageError(const std::string& message) {
    std::fprintf(stderr, "movaro-cli: %s\n%s\n", message.c_str(),
                 Text(QT_TRANSLATE_NOOP("movaro-cli", "Try 'movaro-cli --help'.")).c_str());
    return ExitUsage;
}

std::string ToUtf8(const QString& text) { return text.toStdString(); }

// The last line of a run that a signal stopped.
std::string StoppedText(int signal) {
    return Text(QT_TRANSLATE_NOOP("movaro-cli", "stopped by %1; the unfinished files were deleted"),
                signal == SIGINT ? "Ctrl-C" : "SIGTERM");
}

struct TProgram {
    AppFolders folders = AppFolders::current();
    TProfileTable profiles;
    TUserProfiles userProfiles;

    // The catalog, then the user profiles of User.ini behind it, as the window loads them.
    bool loadCatalog() {
        const TCatalogStatus status = profiles.LoadCatalog(fs::path(ToUtf8(folders.formatDat())));
        if (status == csLoaded) {
            for (const std::string& error : RenumberStoredProfiles(profiles, folders.userFolder).Errors)
                std::fprintf(
                    stderr, "movaro-cli: %s\n",
                    Text(QT_TRANSLATE_NOOP("movaro-cli", "profile numbers not carried over: %1"), error).c_str());
            userProfiles.Load(profiles, folders.userIni());
            return true;
        }
        std::fprintf(stderr, "movaro-cli: %s (%s)\n", CatalogFailureMessage(status, profiles.ErrorText()).c_str(),
                     ToUtf8(folders.formatDat()).c_str());
        return false;
    }

    // Binds the libraries: the LibAV folder beside the program first, then the system's.
    bool loadLibraries(TFFBaseComponent& component) {
        if (component.LibrariesLoaded() || component.LoadLibraries(ToUtf8(folders.libAVFolder()))) return true;
        std::fprintf(stderr, "movaro-cli: %s (%s)\n",
                     Text(QT_TRANSLATE_NOOP("movaro-cli", "Can not find required files, please reinstall!")).c_str(),
                     component.LastError().c_str());
        return false;
    }
    // Starts opening them in the background; loadLibraries binds them.
    void preloadLibraries(TFFBaseComponent& component) { component.PreloadLibraries(ToUtf8(folders.libAVFolder())); }
};

// ----- profiles ---------------------------------------------------------------

// With `codecs` two more columns: the video and the audio encoder names
// the settings panel offers for the profile (comma-separated).
int RunProfiles(TProgram& program, bool codecs) {
    if (!program.loadCatalog()) return ExitFailed;
    auto joined = [](const std::vector<std::string>& names) {
        std::string text;
        for (const std::string& name : names) text += (text.empty() ? "" : ",") + name;
        return text;
    };
    for (int i = 0; i < program.profiles.Count(); ++i) {
        const TFormat& format = program.profiles[i];
        std::printf("%d\t%d\t%s\t%s", i, format.categoryid, format.Extension.c_str(), format.Name.c_str());
        if (codecs)
            std::printf("\t%s\t%s", joined(cli::OfferedVideoCodecs(format)).c_str(),
                        joined(cli::OfferedAudioCodecs(format)).c_str());
        std::printf("\n");
    }
    return ExitOk;
}

// ----- info -------------------------------------------------------------------

int RunInfo(TProgram& program, const std::vector<std::string>& files) {
    if (files.empty()) return UsageError(Text(QT_TRANSLATE_NOOP("movaro-cli", "info needs at least one file")));
    TFFDecoder decoder;
    if (!program.loadLibraries(decoder)) return ExitFailed;
    int status = ExitOk;
    for (size_t i = 0; i < files.size(); ++i) {
        bool opened = false;
        try {
            opened = decoder.OpenFile(files[i]);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "movaro-cli: %s: %s\n", files[i].c_str(), e.what());
            status = ExitFailed;
            continue;
        }
        if (!opened) {
            std::fprintf(stderr, "movaro-cli: %s: %s\n", files[i].c_str(), decoder.LastError().c_str());
            decoder.CloseFile();
            status = ExitFailed;
            continue;
        }
        std::string text = decoder.DescribeFile();
        for (size_t pos; (pos = text.find('\r')) != std::string::npos;) text.erase(pos, 1);
        if (!text.empty() && text.back() != '\n') text += '\n';
        // The description's lines as designed, then what they do not say.
        for (const std::string& line : cli::StreamNoteLines(decoder)) text += line + '\n';
        for (const std::string& line : cli::SubtitleTrackLines(decoder, files[i])) text += line + '\n';
        decoder.CloseFile();
        if (i > 0) std::printf("\n");
        std::printf("%s", text.c_str());
    }
    return status;
}

// ----- convert ----------------------------------------------------------------

// Index of the profile named by INDEX or NAME; -1 when there is none.
int FindProfile(const TProfileTable& table, const std::string& text) {
    // A number is taken as an index and not tried as a name, so a profile named with digits alone
    // has to be chosen by its index.
    if (cli::IsInteger(text)) {
        const long long index = std::stoll(text);
        // The comparison with the cast value catches numbers beyond int: 4294967296 would be cut
        // to 0 and pick the first profile, but it differs from 0 and gives -1.
        return table.IsValidIndex(static_cast<int>(index)) && index == static_cast<int>(index) ? static_cast<int>(index)
                                                                                               : -1;
    }
    // An exact match over the whole table comes first, so two names that differ in letter case
    // alone can both be reached. The second loop then takes the first match in any case.
    for (int i = 0; i < table.Count(); ++i)
        if (table[i].Name == text) return i;
    for (int i = 0; i < table.Count(); ++i)
        if (strcasecmp(table[i].Name.c_str(), text.c_str()) == 0) return i;
    return -1;
}

// Lists the inputs in their order and the output last, one field to a line, under the task's
// number.
void PrintTask(int number, const std::vector<TInputOptions>& inputs, const TOutputOptions& output) {
    std::printf("task=%d\n", number);
    for (const TInputOptions& input : inputs)
        for (const std::string& line : DumpInputOptions(input)) std::printf("%s\n", line.c_str());
    for (const std::string& line : DumpOutputOptions(output)) std::printf("%s\n", line.c_str());
}

// Makes the jobs of the command line and runs them through the conversion
// run the window uses; prints progress, outputs and failures.
class TConverter {
public:
    // `jobFile`: the jobs come from the job file of `run`, not from files.
    TConverter(TProgram& program, cli::TCliOptions& options, cli::TStopSignals& stopSignals, bool jobFile = false)
        : program_(program), options_(options), signals_(stopSignals), jobFile_(jobFile) {}
    ~TConverter() {
        signals_.SetHandler(nullptr);
        FFLogger().OnLog = nullptr;
        AnalysedInputs().Clear(); // inputs of jobs that did not run
    }

    int Run() {
        // The decoder's libraries open in the background while the catalog loads.
        program_.preloadLibraries(decoder_);
        if (!program_.loadCatalog()) return ExitFailed;
        profileIndex_ = options_.Profile.empty()
                            ? DefaultProfileIndex(program_.profiles, setup::readDefaultProfile(program_.folders))
                            : FindProfile(program_.profiles, options_.Profile);
        if (profileIndex_ < 0)
            return UsageError(options_.Profile.empty()
                                  ? Text(QT_TRANSLATE_NOOP("movaro-cli", "no profile"))
                                  : Text(QT_TRANSLATE_NOOP("movaro-cli", "no profile '%1'"), options_.Profile));
        ParseSubtitleChoice(ToUtf8(setup::readSubtitleDefault(program_.folders)), storedSubtitles_);
        // The encoder names are those the settings panel offers for the profile
        // (a job file's jobs carry their own).
        if (const std::string problem = cli::CheckCodecChoices(program_.profiles[profileIndex_], options_.Settings);
            !jobFile_ && !problem.empty())
            return UsageError(problem);
        if (const std::string problem = cli::AudioTrackProblem(program_.profiles[profileIndex_], options_.Settings);
            !problem.empty())
            return UsageError(problem);
        // The jobs take the chosen profile as the window's new jobs take the default one.
        session_.Profiles() = std::move(program_.profiles);
        session_.UserProfiles() = std::move(program_.userProfiles);
        session_.SetDefaultProfile(profileIndex_);
        if (!program_.loadLibraries(decoder_)) return ExitFailed;
        // The encoder's further libraries (the filters) load while the files are probed.
        program_.preloadLibraries(encoder_);

        // The user folder's Output, Snapshot and Merge folders, as an
        // installation makes them: without -o the output goes to Output.
        ensureUserFolders(program_.folders);
        const SetupSettings settings(program_.folders);
        run_.UserFolder = ToUtf8(program_.folders.userFolder);
        run_.OutputFolder = options_.Output.empty() ? ToUtf8(setup::readOutputDir(program_.folders)) : options_.Output;
        run_.ClipAccuracy = settings.clipAccuracy();
        run_.AutoDeinterlace = options_.Settings.AutoDeinterlace.value_or(setup::readAutoDeinterlace(program_.folders));
        run_.SkipFailedJobs = true;
        run_.Parallel = conversionsAtOnce();
        const setup::TFolderChoices choices = setup::readFolderChoices(program_.folders);
        run_.NamePattern = !options_.NamePattern.empty() ? options_.NamePattern : ToUtf8(choices.NamePattern);
        run_.KeepStructure = choices.KeepStructure;
        run_.OutputBeside = choices.OutputBeside;
        run_.SampleLength = options_.SampleUs;
        run_.OnNote = [](const std::string& source, const std::string& note) {
            std::fprintf(stderr, "movaro-cli: %s: %s\n", source.c_str(), note.c_str());
        };
        recursive_ = options_.Recursive.value_or(choices.Recursive);
        if (!options_.Output.empty() && !options_.DryRun) {
            // A folder the user names is made when it is missing.
            std::error_code error;
            fs::create_directories(fs::path(options_.Output), error);
            if (!fs::is_directory(fs::path(options_.Output), error)) {
                std::fprintf(
                    stderr, "movaro-cli: %s\n",
                    Text(QT_TRANSLATE_NOOP("movaro-cli", "%1: cannot create the output folder"), options_.Output)
                        .c_str());
                return ExitFailed;
            }
        }
        const bool made = jobFile_ ? loadJobFile() : options_.Merge ? makeMergeJob() : makeJobs();
        if (!made || !program_.loadLibraries(encoder_)) return ExitFailed;
        if (options_.DryRun) {
            std::printf("run.Parallel=%d\n", run_.Parallel);
            int number = 0;
            for (const TConversionRun::TPlannedTask& task : run_.PlanTasks())
                PrintTask(++number, task.Inputs, task.Output);
            return failures_ == 0 ? ExitOk : ExitFailed;
        }
        if (!signals_.Received()) convert();
        const int signal = signals_.Received();
        if (options_.JsonProgress)
            jsonLine(jobfile::TJsonLine()
                         .Add("event", "end")
                         .Add("shard", shard_.Text())
                         .Add("converted", converted_)
                         .Add("failed", failures_)
                         .Add("skipped", skipped_)
                         .Add("stopped", signal != 0)
                         .Add("ok", signal == 0 && failures_ == 0));
        if (signal) {
            std::fprintf(stderr, "movaro-cli: %s\n", StoppedText(signal).c_str());
            return cli::TStopSignals::ExitStatus(signal);
        }
        return failures_ == 0 ? ExitOk : ExitFailed;
    }

private:
    // --jobs, else [Setup] Simultaneous; as in the window, at most one per core.
    int conversionsAtOnce() const {
        if (options_.Jobs == 0) return setup::readSimultaneous(program_.folders);
        const int most = setup::maxSimultaneous();
        if (options_.Jobs > most)
            std::fprintf(stderr, "movaro-cli: %s\n",
                         Text(QT_TRANSLATE_NOOP("movaro-cli", "--jobs: %1 conversions at once, one per core"),
                              std::to_string(most))
                             .c_str());
        return std::min(options_.Jobs, most);
    }

    // ----- the job file of run -----

    // The job file's jobs of this shard, less those a done record lists.
    bool loadJobFile() {
        const std::string& file = options_.Files.front();
        std::string error;
        if (!jobfile::Load(file, session_, error)) {
            fail(file, error);
            return false;
        }
        jobfile::ParseShard(options_.Shard, shard_, error); // checked with the options
        doneRecord_ = std::make_unique<jobfile::TDoneRecord>(run_.OutputFolder, shard_);
        const jobfile::TSelection selection = jobfile::Select(session_, shard_, *doneRecord_);
        for (const auto& [position, job] : selection.Taken) positions_[job->Data.JobId] = position;
        skipped_ = static_cast<int>(selection.Skipped.size());
        if (options_.JsonProgress)
            jsonLine(jobfile::TJsonLine()
                         .Add("event", "start")
                         .Add("shard", shard_.Text())
                         .Add("jobs", static_cast<int>(selection.Taken.size()))
                         .Add("skipped", skipped_));
        for (const auto& [position, job] : selection.Skipped) {
            if (options_.JsonProgress)
                jsonLine(jobLine("skipped", job->Data.JobId, job->Data.FilePath).Add("reason", "done before"));
            else
                std::fprintf(stderr, "movaro-cli: %s\n",
                             Text(QT_TRANSLATE_NOOP("movaro-cli", "%1: done before (%2)"), job->Data.FilePath,
                                  doneRecord_->Path())
                                 .c_str());
        }
        return true;
    }

    // A finished job goes into this shard's done record.
    void recordDone(const TTaskResult& result) {
        if (!doneRecord_ || result.MergePart) return;
        const TJobNode* job = run_.FindJob(result.JobId);
        std::string error;
        if (!doneRecord_->Append(result.JobId, job ? job->Data.FilePath : result.Source, result.OutputFile, error))
            std::fprintf(stderr, "movaro-cli: %s\n",
                         Text(QT_TRANSLATE_NOOP("movaro-cli", "the done record cannot be written: %1"), error).c_str());
    }

    jobfile::TJsonLine jobLine(const char* event, int32_t jobId, const std::string& source) const {
        const auto position = positions_.find(jobId);
        jobfile::TJsonLine line;
        line.Add("event", event).Add("job", static_cast<int64_t>(jobId));
        if (position != positions_.end()) line.Add("position", position->second);
        return line.Add("source", source);
    }
    static void jsonLine(const jobfile::TJsonLine& line) {
        std::printf("%s\n", line.Text().c_str());
        std::fflush(stdout);
    }
    void jsonProgress(const TRunProgress& progress) {
        int& last = lastPercent_[progress.TaskIndex * 2 + (progress.MergePass ? 1 : 0)];
        if (progress.Percent < 0 || progress.Percent == last) return; // one line per percent
        last = progress.Percent;
        const TJobNode* job = run_.FindJob(progress.JobId);
        jsonLine(jobLine("progress", progress.JobId, job ? job->Data.FilePath : std::string())
                     .Add("percent", progress.Percent)
                     .Add("total_percent", progress.TotalPercent)
                     .Add("remaining_s", progress.Remaining < 0 ? -1.0 : progress.Remaining / 1e6));
    }
    void jsonEnded(const TTaskResult& result) {
        if (result.MergePart) return;
        jobfile::TJsonLine line = jobLine(result.Finished ? "done" : "failed", result.JobId, result.Source);
        if (result.Finished)
            line.Add("output", result.OutputFile);
        else
            line.Add("error", result.Error.empty() ? std::string("conversion failed") : result.Error);
        jsonLine(line);
    }

    // ----- jobs from files -----

    // The files of the command line, a folder's media files in its place
    // (with -r those of its sub-folders too, each with the folder it lies in).
    std::vector<TFoundFile> files() {
        std::vector<TFoundFile> files;
        for (const std::string& arg : options_.Files) {
            std::error_code error;
            if (!fs::is_directory(fs::path(arg), error)) {
                files.push_back({arg, ""});
                continue;
            }
            std::vector<TFoundFile> found = WalkMediaFolder(fs::path(arg), recursive_);
            if (found.empty())
                fail(arg, recursive_
                              ? Text(QT_TRANSLATE_NOOP("movaro-cli", "no media files in the folder or its sub-folders"))
                              : Text(QT_TRANSLATE_NOOP("movaro-cli",
                                                       "no media files in the folder (-r takes its sub-folders too)")));
            files.insert(files.end(), found.begin(), found.end());
        }
        return files;
    }

    // One job per file.
    bool makeJobs() {
        for (const TFoundFile& file : files()) makeJob(file);
        return true;
    }

    // The file's job at the list's end with the chosen profile; null (and
    // reported) when the file cannot be read.
    TJobNode* addFile(const TFoundFile& file) {
        TProbedFile probed;
        std::string error;
        if (!ProbeFile(decoder_, file.Path.string(), probed, error, !options_.DryRun)) {
            fail(file.Path.string(), error);
            return nullptr;
        }
        probed.SubFolder = file.SubFolder;
        return session_.AddProbedFile(probed);
    }
    bool tookProfile(const TJobNode* node) const { return node->Data.ProfileIndex == profileIndex_; }

    // One merge job whose parts are the files, made as the merge dialog makes it.
    bool makeMergeJob() {
        std::vector<int> rows;
        for (const TFoundFile& file : files())
            if (addFile(file)) rows.push_back(static_cast<int>(rows.size()));
        if (failures_ > 0) return false;
        TMergeGroups groups;
        groups.Load(session_.Jobs());
        groups.Merge(rows, session_);
        session_.ApplyMerge(groups, nullptr); // every file's facts are in the list
        TJobNode* merge = session_.Jobs().Job(session_.Jobs().Count() - 1);
        if (!tookProfile(merge)) {
            fail(options_.Files.front(),
                 Text(QT_TRANSLATE_NOOP("movaro-cli", "files without video only take audio-only profiles")));
            return false;
        }
        session_.SetCopyIfPossible(merge, options_.CopyIfPossible);
        for (const std::string& warning : cli::ApplySettings(session_, merge, options_.Settings))
            std::fprintf(stderr, "movaro-cli: %s\n", warning.c_str());
        for (const std::string& note : cli::ForcedCodecNotes(merge->Data, options_.Settings, encoder_))
            std::fprintf(stderr, "movaro-cli: %s\n", note.c_str());
        return true;
    }

    void makeJob(const TFoundFile& found) {
        TJobNode* job = addFile(found);
        if (!job) return;
        const std::string file = found.Path.string();
        // A job the command line cannot convert leaves the list again.
        auto refuse = [&](const std::string& reason) {
            fail(file, reason);
            session_.Remove({job});
        };
        if (!tookProfile(job))
            return refuse(
                Text(QT_TRANSLATE_NOOP("movaro-cli",
                                       "a file without video only takes audio-only profiles ('%1' makes pictures)"),
                     session_.Profiles()[profileIndex_].Name));
        cli::TJobSettings settings = options_.Settings;
        if (settings.CropAuto && job->Data.HasVideo) {
            std::string note;
            cli::DetectAutoCrop(decoder_, file, settings, note);
            std::fprintf(stderr, "movaro-cli: %s: %s\n", file.c_str(), note.c_str());
        }
        std::string problem = cli::CropProblem(job->Data, settings);
        if (problem.empty()) problem = cli::EffectProblem(job->Data, settings);
        if (problem.empty()) problem = cli::AudioTrackProblem(job->Data, settings);
        if (problem.empty()) problem = cli::ApplySubtitleSettings(session_, job, settings);
        // The stored default goes to the files that can take it.
        if (!settings.Subtitles && settings.SubtitleFiles.empty()) session_.SetSubtitles(job, storedSubtitles_);
        if (!problem.empty()) return refuse(problem);
        for (const std::string& warning : cli::ApplySettings(session_, job, settings))
            std::fprintf(stderr, "movaro-cli: %s: %s\n", file.c_str(), warning.c_str());
        for (const std::string& note : cli::ForcedCodecNotes(job->Data, settings, encoder_))
            std::fprintf(stderr, "movaro-cli: %s: %s\n", file.c_str(), note.c_str());
        if (settings.TargetSize) {
            // As the panel sets a typed size: the length after the clip counts.
            std::string refusal;
            if (!session_.SetTargetSize(job, *settings.TargetSize, refusal)) return refuse(refusal);
        }
    }

    void fail(const std::string& file, const std::string& reason) {
        ++failures_;
        std::fprintf(stderr, "movaro-cli: %s: %s\n", file.c_str(),
                     reason.empty() ? Text(QT_TRANSLATE_NOOP("movaro-cli", "failed")).c_str() : reason.c_str());
    }

    // The reason of a failed task with the libraries' error lines of that task.
    std::string failureReason(const TTaskResult& result) {
        std::string reason = !result.Error.empty() ? result.Error
                             : result.Failed       ? Text(QT_TRANSLATE_NOOP("movaro-cli", "conversion failed"))
                                                   : Text(QT_TRANSLATE_NOOP("movaro-cli", "stopped"));
        std::lock_guard lock(logMutex_);
        std::vector<std::string> shown{reason};
        for (const std::string& line : errorLines_) {
            std::string text = line;
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            if (text.empty() || std::find(shown.begin(), shown.end(), text) != shown.end()) continue;
            shown.push_back(text);
            reason += "\n    " + text;
        }
        return reason;
    }

    // What a run into the output folder that was cut short (killed) left
    // is deleted, exactly the files its record lists; then this run keeps
    // its own record there while it goes on.
    void recordRun() {
        const std::string folder = taskrules::ResolveOutputFolder(run_.OutputFolder, run_.UserFolder);
        for (const std::string& removed : TRunRecord::RecoverFolder(folder))
            std::fprintf(
                stderr, "movaro-cli: %s\n",
                Text(QT_TRANSLATE_NOOP("movaro-cli", "removed %1, left by a run that was cut short"), removed).c_str());
        std::string error;
        if (!record_.Open(folder, error))
            std::fprintf(
                stderr, "movaro-cli: %s\n",
                Text(QT_TRANSLATE_NOOP("movaro-cli", "the run's files cannot be recorded: %1"), error).c_str());
        run_.OnRunFilesChanged = [this](bool) {
            std::lock_guard lock(recordMutex_);
            record_.Write(run_.RunFiles());
        };
    }

    // Ctrl-C or SIGTERM stops the run: its tasks end, and closing it deletes
    // their partial files. The stop goes through the run's event queue, so
    // it never runs beside one of the run's own events.
    void stopOnSignal() {
        signals_.SetHandler([this](int) {
            {
                std::lock_guard lock(doneMutex_);
                if (!started_) return; // not started: the main thread sees the signal
            }
            PostToMainThread([this] {
                {
                    std::lock_guard lock(doneMutex_);
                    if (done_) return; // the run's end came first
                    stopping_ = true;
                }
                run_.Stop();
                std::lock_guard lock(doneMutex_);
                done_ = true;
                stopping_ = false;
                doneChanged_.notify_all();
            });
        });
    }

    // Runs the jobs' tasks, both passes of a merge, and waits for the end.
    // The events arrive on the engine's threads, one at a time.
    void convert() {
        stopOnSignal();
        recordRun();
        FFLogger().TriggerEventInMainThread = false;
        // The libraries' error lines of a task explain its failure.
        FFLogger().OnLog = [this](const void*, uint32_t, TLogLevel level, const std::string& message) {
            if (level > llError || message.empty()) return;
            std::lock_guard lock(logMutex_);
            if (errorLines_.size() < 20) errorLines_.push_back(message);
        };
        cli::TProgressDisplay display(stderr, isatty(fileno(stderr)) != 0);
        // Tasks of the merge pass count from 0 again.
        auto key = [](int index, bool mergePass) { return index * 2 + (mergePass ? 1 : 0); };
        auto begin = [&](int index, bool mergePass, const std::string& source) {
            display.Begin(key(index, mergePass), fs::path(source).filename().string(), index + 1, run_.TaskCount());
        };
        run_.OnProgress = [&](const TRunProgress& progress) {
            if (options_.JsonProgress) return jsonProgress(progress);
            const TJobNode* job = run_.FindJob(progress.JobId);
            begin(progress.TaskIndex, progress.MergePass, job ? job->Data.FilePath : std::string());
            display.Update(key(progress.TaskIndex, progress.MergePass), progress.Percent, progress.Remaining);
        };
        run_.OnTaskEnded = [&](const TTaskResult& result) {
            if (result.Finished) recordDone(result);
            if (result.Finished && !result.MergePart) ++converted_;
            if (options_.JsonProgress) jsonEnded(result);
            if (result.TaskIndex >= 0 && !options_.JsonProgress) {
                begin(result.TaskIndex, result.MergePass, result.Source);
                display.End(key(result.TaskIndex, result.MergePass), result.Finished);
            }
            if (result.Finished) {
                if (!result.Note.empty())
                    std::fprintf(stderr, "movaro-cli: %s: %s\n", result.Source.c_str(), result.Note.c_str());
                // The parts of a merge are temporary; the joined file is the output.
                if (!result.MergePart && !options_.JsonProgress) std::printf("%s\n", result.OutputFile.c_str());
                std::fflush(stdout);
            } else {
                // The run has deleted what the task had written.
                fail(result.Source, failureReason(result));
            }
            std::lock_guard lock(logMutex_);
            errorLines_.clear();
        };
        run_.OnMergeError = [&](const std::string& reason) {
            const TJobList& jobs = session_.Jobs();
            fail(jobs.Count() > 0 ? jobs.Job(0)->Data.FilePath : std::string(), "Merge Error! " + reason);
        };
        run_.OnFinished = [&](bool) {
            std::lock_guard lock(doneMutex_);
            done_ = true;
            doneChanged_.notify_all();
        };
        const TConversionRun::TBuildResult built = run_.BuildTasks();
        if (built == TConversionRun::brReady) {
            std::unique_lock lock(doneMutex_);
            // Started only while no signal has come; a later one stops it.
            started_ = !signals_.Received();
            if (started_) run_.Start();
            doneChanged_.wait(lock, [this] { return (done_ && !stopping_) || !started_; });
        } else if (built != TConversionRun::brNothing) {
            fail(options_.Files.front(), run_.LastError());
        }
        run_.Close();
        display.EndAll();
        run_.OnRunFilesChanged = nullptr;
        record_.Close();
    }

    TProgram& program_;
    cli::TCliOptions& options_;
    cli::TStopSignals& signals_;
    TFFDecoder decoder_;
    TFFEncoder encoder_;
    TJobSession session_{1}; // the command line's jobs are numbered from 1
    TConversionRun run_{encoder_, session_};
    bool jobFile_ = false;
    int profileIndex_ = -1;
    int32_t storedSubtitles_ = SubtitlesNone; // [Setup] Subtitles
    bool recursive_ = false;                  // folders among the files bring their sub-folders' files
    int failures_ = 0;
    int converted_ = 0;
    // run: the shard, its done record, the jobs' positions in the job file,
    // the jobs done before, the last percent printed of each task.
    jobfile::TShard shard_;
    std::unique_ptr<jobfile::TDoneRecord> doneRecord_;
    std::map<int32_t, int> positions_;
    int skipped_ = 0;
    std::map<int, int> lastPercent_;
    std::mutex logMutex_;
    std::vector<std::string> errorLines_;
    std::mutex doneMutex_;
    std::condition_variable doneChanged_;
    bool started_ = false;
    bool stopping_ = false; // a signal's stop is under way
    bool done_ = false;
    std::mutex recordMutex_;
    TRunRecord record_;
};

// ----- watch ------------------------------------------------------------------

// The watched folder's options from the command line, else from Setup.ini.
// Returns ExitOk, or the status after printing why not.
int WatchSettingsFor(TProgram& program, const cli::TCliOptions& options, TWatchSettings& settings) {
    const setup::TWatchSetup stored = setup::readWatchSetup(program.folders);
    const TProfileTable& table = program.profiles;
    settings.Profile = !options.Profile.empty() ? FindProfile(table, options.Profile)
                       : table.IsValidIndex(stored.Profile)
                           ? stored.Profile
                           : DefaultProfileIndex(table, setup::readDefaultProfile(program.folders));
    if (settings.Profile < 0)
        return UsageError(Text(QT_TRANSLATE_NOOP("movaro-cli", "no profile '%1'"), options.Profile));
    settings.Watch.Folder = options.Files.front();
    settings.Watch.OutputFolder = !options.Output.empty()    ? options.Output
                                  : !stored.Output.isEmpty() ? ToUtf8(stored.Output)
                                                             : ToUtf8(setup::readOutputDir(program.folders));
    settings.Watch.Subfolders = options.Subfolders || stored.Subfolders;
    settings.Watch.Settle = std::chrono::milliseconds(options.SettleMs);
    std::error_code error;
    const fs::path watched = fs::weakly_canonical(fs::absolute(settings.Watch.Folder), error);
    if (fs::weakly_canonical(fs::absolute(settings.Watch.OutputFolder), error) == watched)
        return UsageError(Text(QT_TRANSLATE_NOOP(
            "movaro-cli", "the output folder cannot be the watched folder (name one inside it or elsewhere)")));
    fs::create_directories(fs::path(settings.Watch.OutputFolder), error);
    if (!fs::is_directory(fs::path(settings.Watch.OutputFolder), error)) {
        std::fprintf(
            stderr, "movaro-cli: %s\n",
            Text(QT_TRANSLATE_NOOP("movaro-cli", "%1: cannot create the output folder"), settings.Watch.OutputFolder)
                .c_str());
        return ExitFailed;
    }
    settings.UserFolder = ToUtf8(program.folders.userFolder);
    settings.ClipAccuracy = SetupSettings(program.folders).clipAccuracy();
    settings.AutoDeinterlace = setup::readAutoDeinterlace(program.folders);
    settings.OldFilmFile = ToUtf8(program.folders.oldFilmFile());
    const int most = setup::maxSimultaneous();
    settings.Parallel = options.Jobs == 0 ? setup::readSimultaneous(program.folders) : std::min(options.Jobs, most);
    return ExitOk;
}

// Converts what arrives in the folder until a signal ends it: each output's
// path on standard output when it is done, what is taken and what fails on
// standard error.
int RunWatch(TProgram& program, const cli::TCliOptions& options, cli::TStopSignals& stopSignals) {
    TFFDecoder decoder;
    TFFEncoder encoder;
    program.preloadLibraries(decoder);
    if (!program.loadCatalog()) return ExitFailed;
    TWatchSettings settings;
    if (const int status = WatchSettingsFor(program, options, settings); status != ExitOk) return status;
    if (!program.loadLibraries(decoder) || !program.loadLibraries(encoder)) return ExitFailed;
    ensureUserFolders(program.folders);
    FFLogger().TriggerEventInMainThread = false;
    TWatchMemory memory((fs::path(settings.UserFolder) / TWatchMemory::FileName).string());
    const std::string profileName = program.profiles[settings.Profile].Name;
    TWatchBatch batch(settings, std::move(program.profiles), std::move(program.userProfiles), memory, decoder, encoder);
    batch.OnFile = [](const TWatchedFile& file, const std::string& error) {
        std::fprintf(stderr, "movaro-cli: %s: %s\n", file.Path.c_str(),
                     error.empty() ? Text(QT_TRANSLATE_NOOP("movaro-cli", "converting")).c_str() : error.c_str());
    };
    batch.OnTaskEnded = [](const TTaskResult& result) {
        if (result.MergePart) return;
        if (result.Finished) {
            std::printf("%s\n", result.OutputFile.c_str());
            std::fflush(stdout);
        } else {
            std::fprintf(stderr, "movaro-cli: %s: %s\n", result.Source.c_str(),
                         result.Error.empty()
                             ? Text(result.Failed ? QT_TRANSLATE_NOOP("movaro-cli", "conversion failed")
                                                  : QT_TRANSLATE_NOOP("movaro-cli", "stopped"))
                                   .c_str()
                             : result.Error.c_str());
        }
    };
    std::string error;
    if (!batch.Start(error)) {
        std::fprintf(stderr, "movaro-cli: %s: %s\n", settings.Watch.Folder.c_str(), error.c_str());
        return ExitFailed;
    }
    const std::string watched =
        settings.Watch.Subfolders
            ? Text(QT_TRANSLATE_NOOP("movaro-cli", "%1 and its sub-folders"), settings.Watch.Folder)
            : settings.Watch.Folder;
    std::fprintf(
        stderr, "movaro-cli: %s%s\n",
        Text(QT_TRANSLATE_NOOP("movaro-cli", "watching %1 with '%2' into %3"), watched, profileName,
             settings.Watch.OutputFolder)
            .c_str(),
        batch.Watch().Watching() ? "" : Text(QT_TRANSLATE_NOOP("movaro-cli", " (waiting for the folder)")).c_str());
    std::atomic<bool> stop{false};
    stopSignals.SetHandler([&stop](int) { stop = true; });
    while (!stop) {
        // Signals come on their own thread: the wait is short enough to see them soon.
        constexpr int LongestWaitMs = 200;
        const int due = batch.NextCheckMs();
        pollfd poller{batch.Fd(), POLLIN, 0};
        poll(&poller, 1, due < 0 ? LongestWaitMs : std::min(due, LongestWaitMs));
        batch.Pump();
    }
    // Through the event queue, so the stop never runs beside one of the run's own events.
    PostToMainThread([&batch] { batch.Stop(); });
    batch.Pump(); // the stopped run's end: what had finished is remembered
    stopSignals.SetHandler(nullptr);
    const int signal = stopSignals.Received();
    std::fprintf(stderr, "movaro-cli: %s\n", StoppedText(signal).c_str());
    return cli::TStopSignals::ExitStatus(signal);
}

} // namespace

int main(int argc, char** argv) {
    TuneAllocatorForMedia();
    // The texts for a person in the user's language; Qt takes the locale
    // for every category, numbers stay "C" (the options, files and libraries read a point).
    QCoreApplication app(argc, argv);
    KeepCNumericLocale();
    InstallTranslations();
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return UsageError(
            Text(QT_TRANSLATE_NOOP("movaro-cli", "a command is needed: profiles, info, convert, run or watch")));
    const std::string command = args.front();
    args.erase(args.begin());
    if (command == "-h" || command == "--help" || command == "help") {
        std::printf("%s", cli::HelpText().c_str());
        return ExitOk;
    }
    const std::vector<cli::TCliCommand>& commands = cli::CliCommands();
    if (std::none_of(commands.begin(), commands.end(), [&](const cli::TCliCommand& c) { return command == c.Name; }))
        return UsageError(Text(QT_TRANSLATE_NOOP("movaro-cli", "unknown command '%1'"), command));
    cli::TCliOptions options;
    std::string error = cli::ParseCommandLine(command, args, options);
    if (command == "profiles" && (!error.empty() || !options.Files.empty()))
        error = Text(QT_TRANSLATE_NOOP("movaro-cli", "profiles takes no arguments but --codecs"));
    if (options.Help) {
        std::printf("%s", cli::HelpText().c_str());
        return ExitOk;
    }
    if (!error.empty()) return UsageError(error);
    // Before any thread starts: the threads inherit the blocked signals.
    cli::TStopSignals stopSignals;
    TProgram program;
    if (command == "profiles") return RunProfiles(program, options.Codecs);
    if (command == "info") return RunInfo(program, options.Files);
    if (command == "watch") return RunWatch(program, options, stopSignals);
    TConverter converter(program, options, stopSignals, command == "run");
    return converter.Run();
}
