// movaro-cli: the converter without windows. It reads the same profile
// catalog and settings as the window, makes its jobs with the same job
// record, profile application and task builder, and converts them with the
// encoder component, one after another or as many at once as asked.
#include "allocator_tuning.h"
#include "app_folders.h"
#include "batch/profile_numbers.h"
#include "cli_info.h"
#include "cli_jobs.h"
#include "cli_progress.h"
#include "cli_signals.h"
#include "cli_values.h"
#include "conversion_run.h"
#include "ff_decode.h"
#include "ff_encode.h"
#include "ff_input_store.h"
#include "ff_log.h"
#include "ini_file.h"
#include "job_probe.h"
#include "job_session.h"
#include "main_thread.h"
#include "merge_groups.h"
#include "option_dump.h"
#include "profile_catalog.h"
#include "run_files.h"
#include "setup_keys.h"
#include "setup_settings.h"
#include "simultaneous_setting.h"
#include "target_size.h"
#include "task_rules.h"
#include "user_profiles.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

const char* const UsageText =
    "Usage: movaro-cli profiles [--codecs]\n"
    "       movaro-cli info [--] FILE...\n"
    "       movaro-cli convert [options] FILE...\n"
    "\n"
    "Commands:\n"
    "  profiles             list the profiles: index, category, extension, name (tab-separated);\n"
    "                       the user profiles of User.ini follow the catalog's; --codecs adds the video\n"
    "                       and the audio encoder names the profile offers (comma-separated)\n"
    "  info FILE...         describe each file; then a line for each turned or mirrored picture\n"
    "                       and one for each attached picture (cover art)\n"
    "  convert FILE...      convert each file into its own output (or all into one with --merge)\n"
    "\n"
    "Options of convert:\n"
    "  -p, --profile INDEX|NAME  profile to use, a user profile too (default: the default profile of Setup.ini)\n"
    "  -o, --output DIR          output folder (default: the output folder of Setup.ini)\n"
    "      --size WxH            picture size\n"
    "      --vbitrate KBPS       video bit rate in kbit/s\n"
    "      --target-size SIZE    the output's size instead of a video bit rate (25M, 25 MB, 700K):\n"
    "                            the rate follows from the length and the audio, encoded in two passes\n"
    "      --abitrate KBPS       audio bit rate in kbit/s (22.05 allowed)\n"
    "      --fps FPS             frame rate\n"
    "      --rate HZ             audio sample rate\n"
    "      --channels N          audio channels (1, 2 or 6)\n"
    "      --aspect A            aspect ratio: Auto, 4:3, 16:9, 37:20, 47:20\n"
    "      --vcodec NAME         video encoder, one of those the profile offers (see profiles --codecs)\n"
    "      --acodec NAME         audio encoder, one of those the profile offers (see profiles --codecs)\n"
    "      --volume N            volume 0 to 255 (default: keep the original volume)\n"
    "      --clip START-END      convert only this part; times as HH:MM:SS.mmm (or H:M:S)\n"
    "      --crop L,T,R,B        keep this part of the picture, in source pixels; R and B are coordinates\n"
    "      --crop auto           keep what lies inside the picture's black bars (found per file)\n"
    "      --deinterlace auto|off  auto: deinterlace interlaced sources (default: [Setup] Deinterlace, else auto)\n"
    "      --effect NAME=LEVEL   picture effect, repeatable: brightness, contrast, saturation, red, green, blue\n"
    "                            (-255..255), mosaic, oldfilm (0..30), blur, sharpen, emboss (0..10), noise (0..255)\n"
    "      --effect-rect L,T,R,B  apply the effects to this part of the picture only, in source pixels\n"
    "      --jobs N              run N conversions at once, at most one per core\n"
    "                            (default: [Setup] Simultaneous of Setup.ini, else 1)\n"
    "      --merge               join all files into one output\n"
    "      --dry-run             print the run (run.Parallel=N) and the tasks (input.FIELD=value,\n"
    "                            output.FIELD=value) and convert nothing\n"
    "  -h, --help                show this text\n"
    "  --                        ends the options (of info too): every argument after it is a file\n"
    "\n"
    "Outputs are written under a partial name (NAME.partial.EXT) and get their name when complete.\n"
    "Ctrl-C or SIGTERM stops the conversion and deletes the unfinished files; what a killed run\n"
    "left is deleted by the next conversion into the same output folder.\n"
    "\n"
    "Exit status: 0 when every job converted, 1 when any failed, 2 for a usage error,\n"
    "130 after Ctrl-C and 143 after SIGTERM.\n";

int UsageError(const std::string& message) {
    std::fprintf(stderr, "movaro-cli: %s\n%s", message.c_str(), "Try 'movaro-cli --help'.\n");
    return ExitUsage;
}

std::string ToUtf8(const QString& text) { return text.toStdString(); }

struct TProgram {
    AppFolders folders = AppFolders::current();
    TProfileTable profiles;
    TUserProfiles userProfiles;

    // The catalog, then the user profiles of User.ini behind it, as the window loads them.
    bool loadCatalog() {
        const TCatalogStatus status = profiles.LoadCatalog(fs::path(ToUtf8(folders.formatDat())));
        if (status == csLoaded) {
            for (const std::string& error : RenumberStoredProfiles(profiles, folders.userFolder).Errors)
                std::fprintf(stderr, "movaro-cli: profile numbers not carried over: %s\n", error.c_str());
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
        std::fprintf(stderr, "movaro-cli: Can not find required files, please reinstall! (%s)\n",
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

// The files of info: options end at "--", after which every argument is a
// file (one named "-h" too); returns ExitOk, or ExitUsage after printing why.
int ParseInfo(const std::vector<std::string>& args, std::vector<std::string>& files, bool& help) {
    help = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            files.insert(files.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        }
        if (arg == "-h" || arg == "--help") {
            help = true;
            return ExitOk;
        }
        if (arg.size() > 1 && arg[0] == '-') return UsageError("unknown option '" + arg + "'");
        files.push_back(arg);
    }
    return ExitOk;
}

int RunInfo(TProgram& program, const std::vector<std::string>& files) {
    if (files.empty()) return UsageError("info needs at least one file");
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
        decoder.CloseFile();
        if (i > 0) std::printf("\n");
        std::printf("%s", text.c_str());
    }
    return status;
}

// ----- convert ----------------------------------------------------------------

struct TConvertOptions {
    std::string Profile;
    std::string Output;
    bool Merge = false;
    bool DryRun = false;
    int Jobs = 0; // conversions at once; 0: [Setup] Simultaneous
    cli::TJobSettings Settings;
    std::vector<std::string> Files;
};

int CheckConvertOptions(const TConvertOptions& options);

// Parses the options of convert; returns ExitOk, or ExitUsage after printing why.
int ParseConvert(const std::vector<std::string>& args, TConvertOptions& options, bool& help) {
    help = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string name = arg, value;
        bool inlineValue = false;
        if (arg.rfind("--", 0) == 0) {
            const size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                name = arg.substr(0, eq);
                value = arg.substr(eq + 1);
                inlineValue = true;
            }
        }
        auto takeValue = [&](std::string& target) -> bool {
            if (inlineValue) {
                target = value;
                return true;
            }
            if (i + 1 >= args.size()) return false;
            target = args[++i];
            return true;
        };
        auto takeOptional = [&](std::optional<std::string>& target) -> bool {
            std::string text;
            if (!takeValue(text)) return false;
            target = text;
            return true;
        };
        bool ok = true;
        if (name == "-h" || name == "--help") {
            help = true;
            return ExitOk;
        } else if (name == "--") {
            for (++i; i < args.size(); ++i) options.Files.push_back(args[i]);
            break;
        } else if (name == "-p" || name == "--profile")
            ok = takeValue(options.Profile);
        else if (name == "-o" || name == "--output")
            ok = takeValue(options.Output);
        else if (name == "--size")
            ok = takeOptional(options.Settings.Size);
        else if (name == "--vbitrate")
            ok = takeOptional(options.Settings.VideoBitrate);
        else if (name == "--target-size") {
            ok = takeOptional(options.Settings.TargetSize);
            if (ok && targetsize::ParseSize(*options.Settings.TargetSize) < 0)
                return UsageError("--target-size: '" + *options.Settings.TargetSize +
                                  "' is not a size like 25M or 25 MB");
        } else if (name == "--abitrate")
            ok = takeOptional(options.Settings.AudioBitrate);
        else if (name == "--fps")
            ok = takeOptional(options.Settings.FrameRate);
        else if (name == "--rate")
            ok = takeOptional(options.Settings.SampleRate);
        else if (name == "--channels")
            ok = takeOptional(options.Settings.Channels);
        else if (name == "--aspect")
            ok = takeOptional(options.Settings.Aspect);
        else if (name == "--vcodec")
            ok = takeOptional(options.Settings.VideoCodec);
        else if (name == "--acodec")
            ok = takeOptional(options.Settings.AudioCodec);
        else if (name == "--volume")
            ok = takeOptional(options.Settings.Volume);
        else if (name == "--clip") {
            std::string text;
            ok = takeValue(text);
            if (ok && !cli::ParseClipRange(text, options.Settings.ClipStart, options.Settings.ClipEnd))
                return UsageError("--clip: '" + text +
                                  "' is not START-END with times like 00:01:02.500 and END after START");
            options.Settings.HasClip = true;
        } else if (name == "--crop") {
            std::string text;
            ok = takeValue(text);
            cli::TJobSettings& s = options.Settings;
            s.CropAuto = ok && text == "auto";
            if (!s.CropAuto) {
                if (ok && !cli::ParseCropRect(text, s.CropLeft, s.CropTop, s.CropRight, s.CropBottom))
                    return UsageError("--crop: '" + text +
                                      "' is not auto or LEFT,TOP,RIGHT,BOTTOM with RIGHT > LEFT and BOTTOM > TOP");
            }
            s.HasCrop = !s.CropAuto;
        } else if (name == "--deinterlace") {
            std::string text;
            ok = takeValue(text);
            if (ok && text != "auto" && text != "off")
                return UsageError("--deinterlace: '" + text + "' is not auto or off");
            if (ok) options.Settings.AutoDeinterlace = text == "auto";
        } else if (name == "--effect") {
            std::string text, effect, error;
            int level = 0;
            ok = takeValue(text);
            if (ok && !cli::ParseEffect(text, effect, level, error)) return UsageError("--effect: " + error);
            if (ok) options.Settings.Effects.emplace_back(effect, level);
        } else if (name == "--effect-rect") {
            std::string text;
            ok = takeValue(text);
            cli::TJobSettings& s = options.Settings;
            if (ok && !cli::ParseCropRect(text, s.EffectLeft, s.EffectTop, s.EffectRight, s.EffectBottom))
                return UsageError("--effect-rect: '" + text +
                                  "' is not LEFT,TOP,RIGHT,BOTTOM with RIGHT > LEFT and BOTTOM > TOP");
            s.HasEffectRect = true;
        } else if (name == "--jobs") {
            std::string text;
            ok = takeValue(text);
            const long long count = ok && cli::IsInteger(text) ? std::stoll(text) : 0;
            if (ok && count < 1) return UsageError("--jobs: '" + text + "' is not a count of 1 or more");
            options.Jobs = static_cast<int>(std::min<long long>(count, 1 << 16));
        } else if (name == "--merge" && !inlineValue)
            options.Merge = true;
        else if (name == "--dry-run" && !inlineValue)
            options.DryRun = true;
        else if (arg.size() > 1 && arg[0] == '-')
            return UsageError("unknown option '" + arg + "'");
        else
            options.Files.push_back(arg);
        if (!ok) return UsageError("option '" + name + "' needs a value");
    }
    return CheckConvertOptions(options);
}

// The rules between the options of convert; returns ExitOk, or ExitUsage
// after printing why.
int CheckConvertOptions(const TConvertOptions& options) {
    if (options.Files.empty()) return UsageError("convert needs at least one file");
    if (options.Merge && options.Files.size() < 2) return UsageError("--merge needs at least two files");
    // As in the window, a merge job is neither clipped nor cropped.
    if (options.Merge && (options.Settings.HasClip || options.Settings.HasCrop || options.Settings.CropAuto))
        return UsageError("--clip and --crop do not apply to --merge");
    if (options.Merge && options.Settings.TargetSize) return UsageError("--target-size does not apply to --merge");
    if (options.Settings.HasEffectRect && options.Settings.Effects.empty())
        return UsageError("--effect-rect needs at least one --effect");
    // As in the window, effects are given to single files, not to a merge.
    if (options.Merge && !options.Settings.Effects.empty()) return UsageError("--effect does not apply to --merge");
    return ExitOk;
}

// Index of the profile named by INDEX or NAME; -1 when there is none.
int FindProfile(const TProfileTable& table, const std::string& text) {
    if (cli::IsInteger(text)) {
        const long long index = std::stoll(text);
        return table.IsValidIndex(static_cast<int>(index)) && index == static_cast<int>(index) ? static_cast<int>(index)
                                                                                               : -1;
    }
    for (int i = 0; i < table.Count(); ++i)
        if (table[i].Name == text) return i;
    for (int i = 0; i < table.Count(); ++i)
        if (strcasecmp(table[i].Name.c_str(), text.c_str()) == 0) return i;
    return -1;
}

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
    TConverter(TProgram& program, TConvertOptions& options, cli::TStopSignals& stopSignals)
        : program_(program), options_(options), signals_(stopSignals) {}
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
            return UsageError(options_.Profile.empty() ? "no profile" : "no profile '" + options_.Profile + "'");
        // The encoder names are those the settings panel offers for the profile.
        if (const std::string problem = cli::CheckCodecChoices(program_.profiles[profileIndex_], options_.Settings);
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
        if (!options_.Output.empty() && !options_.DryRun) {
            // A folder the user names is made when it is missing.
            std::error_code error;
            fs::create_directories(fs::path(options_.Output), error);
            if (!fs::is_directory(fs::path(options_.Output), error)) {
                std::fprintf(stderr, "movaro-cli: %s: cannot create the output folder\n", options_.Output.c_str());
                return ExitFailed;
            }
        }
        if (!(options_.Merge ? makeMergeJob() : makeJobs()) || !program_.loadLibraries(encoder_)) return ExitFailed;
        if (options_.DryRun) {
            std::printf("run.Parallel=%d\n", run_.Parallel);
            int number = 0;
            for (const TConversionRun::TPlannedTask& task : run_.PlanTasks())
                PrintTask(++number, task.Inputs, task.Output);
            return failures_ == 0 ? ExitOk : ExitFailed;
        }
        if (!signals_.Received()) convert();
        if (const int signal = signals_.Received()) {
            std::fprintf(stderr, "movaro-cli: stopped by %s; the unfinished files were deleted\n",
                         signal == SIGINT ? "Ctrl-C" : "SIGTERM");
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
            std::fprintf(stderr, "movaro-cli: --jobs: %d conversions at once, one per core\n", most);
        return std::min(options_.Jobs, most);
    }

    // One job per file.
    bool makeJobs() {
        for (const std::string& file : options_.Files) makeJob(file);
        return true;
    }

    // The file's job at the list's end with the chosen profile; null (and
    // reported) when the file cannot be read.
    TJobNode* addFile(const std::string& file) {
        TProbedFile probed;
        std::string error;
        if (!ProbeFile(decoder_, file, probed, error, !options_.DryRun)) {
            fail(file, error);
            return nullptr;
        }
        return session_.AddProbedFile(probed);
    }
    bool tookProfile(const TJobNode* node) const { return node->Data.ProfileIndex == profileIndex_; }

    // One merge job whose parts are the files, made as the merge dialog makes it.
    bool makeMergeJob() {
        std::vector<int> rows;
        for (const std::string& file : options_.Files)
            if (addFile(file)) rows.push_back(static_cast<int>(rows.size()));
        if (failures_ > 0) return false;
        TMergeGroups groups;
        groups.Load(session_.Jobs());
        groups.Merge(rows, session_);
        session_.ApplyMerge(groups, nullptr); // every file's facts are in the list
        TJobNode* merge = session_.Jobs().Job(session_.Jobs().Count() - 1);
        if (!tookProfile(merge)) {
            fail(options_.Files.front(), "files without video only take audio-only profiles");
            return false;
        }
        for (const std::string& warning : cli::ApplySettings(session_, merge, options_.Settings))
            std::fprintf(stderr, "movaro-cli: %s\n", warning.c_str());
        for (const std::string& note : cli::ForcedCodecNotes(merge->Data, options_.Settings, encoder_))
            std::fprintf(stderr, "movaro-cli: %s\n", note.c_str());
        return true;
    }

    void makeJob(const std::string& file) {
        TJobNode* job = addFile(file);
        if (!job) return;
        // A job the command line cannot convert leaves the list again.
        auto refuse = [&](const std::string& reason) {
            fail(file, reason);
            session_.Remove({job});
        };
        if (!tookProfile(job))
            return refuse("a file without video only takes audio-only profiles ('" +
                          session_.Profiles()[profileIndex_].Name + "' makes pictures)");
        cli::TJobSettings settings = options_.Settings;
        if (settings.CropAuto && job->Data.HasVideo) {
            std::string note;
            cli::DetectAutoCrop(decoder_, file, settings, note);
            std::fprintf(stderr, "movaro-cli: %s: %s\n", file.c_str(), note.c_str());
        }
        std::string problem = cli::CropProblem(job->Data, settings);
        if (problem.empty()) problem = cli::EffectProblem(job->Data, settings);
        if (!problem.empty()) return refuse(problem);
        for (const std::string& warning : cli::ApplySettings(session_, job, settings))
            std::fprintf(stderr, "movaro-cli: %s: %s\n", file.c_str(), warning.c_str());
        for (const std::string& note : cli::ForcedCodecNotes(job->Data, settings, encoder_))
            std::fprintf(stderr, "movaro-cli: %s: %s\n", file.c_str(), note.c_str());
        if (settings.TargetSize) {
            // As typed into the bit-rate box: the length after the clip counts.
            std::string message;
            if (targetsize::ApplyText(job->Data, *settings.TargetSize, message) != targetsize::arApplied)
                return refuse(message);
            session_.Changed(job);
        }
    }

    void fail(const std::string& file, const std::string& reason) {
        ++failures_;
        std::fprintf(stderr, "movaro-cli: %s: %s\n", file.c_str(), reason.empty() ? "failed" : reason.c_str());
    }

    // The reason of a failed task with the libraries' error lines of that task.
    std::string failureReason(const TTaskResult& result) {
        std::string reason = !result.Error.empty() ? result.Error : result.Failed ? "conversion failed" : "stopped";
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
            std::fprintf(stderr, "movaro-cli: removed %s, left by a run that was cut short\n", removed.c_str());
        std::string error;
        if (!record_.Open(folder, error))
            std::fprintf(stderr, "movaro-cli: the run's files cannot be recorded: %s\n", error.c_str());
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
            const TJobNode* job = run_.FindJob(progress.JobId);
            begin(progress.TaskIndex, progress.MergePass, job ? job->Data.FilePath : std::string());
            display.Update(key(progress.TaskIndex, progress.MergePass), progress.Percent, progress.Remaining);
        };
        run_.OnTaskEnded = [&](const TTaskResult& result) {
            if (result.TaskIndex >= 0) {
                begin(result.TaskIndex, result.MergePass, result.Source);
                display.End(key(result.TaskIndex, result.MergePass), result.Finished);
            }
            if (result.Finished) {
                if (!result.Note.empty())
                    std::fprintf(stderr, "movaro-cli: %s: %s\n", result.Source.c_str(), result.Note.c_str());
                // The parts of a merge are temporary; the joined file is the output.
                if (!result.MergePart) std::printf("%s\n", result.OutputFile.c_str());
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
    TConvertOptions& options_;
    cli::TStopSignals& signals_;
    TFFDecoder decoder_;
    TFFEncoder encoder_;
    TJobSession session_{1}; // the command line's jobs are numbered from 1
    TConversionRun run_{encoder_, session_};
    int profileIndex_ = -1;
    int failures_ = 0;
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

} // namespace

int main(int argc, char** argv) {
    TuneAllocatorForMedia();
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return UsageError("a command is needed: profiles, info or convert");
    const std::string command = args.front();
    args.erase(args.begin());
    if (command == "-h" || command == "--help" || command == "help") {
        std::printf("%s", UsageText);
        return ExitOk;
    }
    // Before any thread starts: the threads inherit the blocked signals.
    cli::TStopSignals stopSignals;
    TProgram program;
    if (command == "profiles") {
        const bool codecs = args.size() == 1 && args.front() == "--codecs";
        if (!args.empty() && !codecs) {
            if (args.front() == "-h" || args.front() == "--help") {
                std::printf("%s", UsageText);
                return ExitOk;
            }
            return UsageError("profiles takes no arguments but --codecs");
        }
        return RunProfiles(program, codecs);
    }
    if (command == "info") {
        bool help = false;
        std::vector<std::string> files;
        if (const int status = ParseInfo(args, files, help); help || status != ExitOk) {
            if (help) std::printf("%s", UsageText);
            return status;
        }
        return RunInfo(program, files);
    }
    if (command == "convert") {
        TConvertOptions options;
        bool help = false;
        const int status = ParseConvert(args, options, help);
        if (help) {
            std::printf("%s", UsageText);
            return ExitOk;
        }
        if (status != ExitOk) return status;
        TConverter converter(program, options, stopSignals);
        return converter.Run();
    }
    return UsageError("unknown command '" + command + "'");
}
