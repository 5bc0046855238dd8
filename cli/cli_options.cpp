/*
 * Reads the command line into TCliOptions and writes the help, both from the same tables of
 * commands and options. ParseCommandLine looks up each argument in the table for the given command
 * and calls the function of its row, which checks the text and stores the result. An empty string
 * means success all the way through, and anything else is the message for the user. Rules that
 * join several options are tested after the last argument, so the order of typing does not matter
 * to them. HelpText walks the tables in their order, which therefore decides the layout of the
 * help.
 */
#include "cli/cli_options.h"

#include "batch/job_file.h"
#include "batch/output_naming.h"
#include "batch/sound_tracks.h"
#include "cli/cli_text.h"
#include "cli/cli_values.h"
#include "profiles/subtitle_tracks.h"
#include "profiles/target_size.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace cli {

namespace {

// A value option's text, kept as given: the job's rules read it later.
template <std::optional<std::string> TJobSettings::*Field>
std::string Keep(TCliOptions& options, const std::string& value) {
    // The field is a template argument, so each use, such as Keep<&S::Size>, is a plain function
    // of its own that fits in a table row. A repeated option overwrites the earlier text.
    options.Settings.*Field = value;
    return {};
}

// A negative result of ParseSize marks a text it could not read, so it must not reach the settings
// as a size.
std::string ApplyTargetSize(TCliOptions& options, const std::string& value) {
    const int64_t bytes = targetsize::ParseSize(value);
    if (bytes < 0)
        return Text(QT_TRANSLATE_NOOP("movaro-cli", "--target-size: '%1' is not a size like 25M or 25 MB"), value);
    options.Settings.TargetSize = bytes;
    return {};
}

// 0 is the stored form of "off". A typed "0" is refused, or it would switch the normalising off
// while looking like a loudness.
std::string ApplyLoudness(TCliOptions& options, const std::string& value) {
    char* end = nullptr;
    const double lufs = value == "off" ? 0.0 : std::strtod(value.c_str(), &end);
    // `end` is still null for "off", so that word has to be excluded before `end` is read. For a
    // number it must point at the closing zero: "-16" passes, while "-16 LUFS" stops at the blank
    // and is refused.
    if (value != "off" && (value.empty() || *end != '\0' || lufs == 0 || !IsLoudnessSetting(lufs)))
        return Text(
            QT_TRANSLATE_NOOP("movaro-cli", "--loudness: '%1' is not off or a loudness of -70 to -5 LUFS (-16, -23)"),
            value);
    options.Settings.Loudness = lufs;
    return {};
}

// The choice goes through a local variable, so a refused text leaves the option unset. Whether the
// track exists cannot be known here, as no file has been opened.
std::string ApplyAudioTrack(TCliOptions& options, const std::string& value) {
    int32_t choice = AudioTrackDefault;
    if (!soundtracks::ParseChoice(value, choice))
        return Text(QT_TRANSLATE_NOOP("movaro-cli", "--audio-track: '%1' is not a track number from 1 or all"), value);
    options.Settings.AudioTrack = choice;
    return {};
}

// Only the form is checked. "burn:7" is accepted here, even for a file with fewer tracks, and is
// judged when it is applied to the job.
std::string ApplySubtitles(TCliOptions& options, const std::string& value) {
    int32_t choice = SubtitlesNone;
    if (!ParseSubtitleChoice(value, choice))
        return Text(
            QT_TRANSLATE_NOOP("movaro-cli", "--subtitles: '%1' is not none, keep or burn:N (N a track number from 1)"),
            value);
    options.Settings.Subtitles = choice;
    return {};
}

std::string ApplySubtitleFile(TCliOptions& options, const std::string& value) {
    if (value.empty()) return Text(QT_TRANSLATE_NOOP("movaro-cli", "--subtitle-file: the file name is empty"));
    // Appended rather than replaced, which makes the option repeatable; the order given is the
    // order in which the files join a job's tracks.
    options.Settings.SubtitleFiles.push_back(value);
    return {};
}

std::string ApplyClip(TCliOptions& options, const std::string& value) {
    TJobSettings& s = options.Settings;
    // The times are parsed straight into the settings, so they mean something only while HasClip
    // is set, and that happens after the parser has accepted them.
    if (!ParseClipRange(value, s.ClipStart, s.ClipEnd))
        return Text(QT_TRANSLATE_NOOP("movaro-cli",
                                      "--clip: '%1' is not START-END with times like 00:01:02.500 and END after START"),
                    value);
    s.HasClip = true;
    return {};
}

std::string ApplyCrop(TCliOptions& options, const std::string& value) {
    TJobSettings& s = options.Settings;
    // The two forms exclude each other and the last one given wins. After "--crop auto --crop
    // 0,0,640,360" CropAuto is false again and HasCrop is true, with those four numbers in the
    // rectangle.
    s.CropAuto = value == "auto";
    if (!s.CropAuto && !ParseCropRect(value, s.CropLeft, s.CropTop, s.CropRight, s.CropBottom))
        return Text(
            QT_TRANSLATE_NOOP("movaro-cli",
                              "--crop: '%1' is not auto or LEFT,TOP,RIGHT,BOTTOM with RIGHT > LEFT and BOTTOM > TOP"),
            value);
    s.HasCrop = !s.CropAuto;
    return {};
}

std::string ApplyDeinterlace(TCliOptions& options, const std::string& value) {
    if (value != "auto" && value != "off")
        return Text(QT_TRANSLATE_NOOP("movaro-cli", "--deinterlace: '%1' is not auto or off"), value);
    // Stored as an optional, so "off" (false) stays different from the option not being given,
    // when the setup file decides.
    options.Settings.AutoDeinterlace = value == "auto";
    return {};
}

std::string ApplyEffect(TCliOptions& options, const std::string& value) {
    std::string effect, error;
    int level = 0;
    // The name and the level are checked at once, so a misspelt effect is reported before a file
    // is opened. The list keeps duplicates, and their order decides which level counts.
    if (!ParseEffect(value, effect, level, error)) return "--effect: " + error;
    options.Settings.Effects.emplace_back(effect, level);
    return {};
}

std::string ApplyEffectRect(TCliOptions& options, const std::string& value) {
    TJobSettings& s = options.Settings;
    // Shares the parser with --crop and so obeys the same rule, right above left and bottom below
    // top. Whether an effect was given as well is tested later, since --effect may come after this
    // option.
    if (!ParseCropRect(value, s.EffectLeft, s.EffectTop, s.EffectRight, s.EffectBottom))
        return Text(
            QT_TRANSLATE_NOOP("movaro-cli",
                              "--effect-rect: '%1' is not LEFT,TOP,RIGHT,BOTTOM with RIGHT > LEFT and BOTTOM > TOP"),
            value);
    s.HasEffectRect = true;
    return {};
}

std::string ApplyJobs(TCliOptions& options, const std::string& value) {
    // Text that is not an integer becomes 0 and falls under the same refusal as a count below 1.
    const long long count = IsInteger(value) ? std::stoll(value) : 0;
    if (count < 1) return Text(QT_TRANSLATE_NOOP("movaro-cli", "--jobs: '%1' is not a count of 1 or more"), value);
    // The count is limited to 65536 while it is still a long long, so the conversion to int cannot
    // change its value: 70000 gives 65536.
    options.Jobs = static_cast<int>(std::min<long long>(count, 1 << 16));
    return {};
}

std::string ApplyProfile(TCliOptions& options, const std::string& value) {
    options.Profile = value;
    return {};
}

std::string ApplyOutput(TCliOptions& options, const std::string& value) {
    options.Output = value;
    return {};
}

// The parsed shard is used only as a test and then dropped; the options carry the text itself,
// which whoever uses it parses again.
std::string ApplyShard(TCliOptions& options, const std::string& value) {
    jobfile::TShard shard;
    std::string error;
    if (!jobfile::ParseShard(value, shard, error)) return "--shard: " + error;
    options.Shard = value;
    return {};
}

std::string ApplyProgress(TCliOptions& options, const std::string& value) {
    // "json" is the only form there is, but it is asked for as a value, so a bare --progress is an
    // error and not a default.
    if (value != "json") return Text(QT_TRANSLATE_NOOP("movaro-cli", "--progress: '%1' is not json"), value);
    options.JsonProgress = true;
    return {};
}

std::string ApplySettle(TCliOptions& options, const std::string& value) {
    char* end = nullptr;
    const double seconds = std::strtod(value.c_str(), &end);
    // The range is written as a negated "inside" test because comparisons with NaN are false:
    // "nan", which strtod accepts, is refused this way. It would slip through a test for "below
    // 0.01 or above 3600".
    if (value.empty() || *end != '\0' || !(seconds >= 0.01 && seconds <= 3600))
        return Text(QT_TRANSLATE_NOOP("movaro-cli", "--settle: '%1' is not a number of seconds from 0.01 to 3600"),
                    value);
    // Rounded to the nearest millisecond, so 2.5 gives 2500. The upper limit of 3600 seconds makes
    // 3600000, well inside an int, and the result is never below 10.
    options.SettleMs = std::max(10, static_cast<int>(seconds * 1000 + 0.5));
    return {};
}

std::string ApplyName(TCliOptions& options, const std::string& value) {
    // The pattern is checked before it is stored, so a mistake in it stops the run at once and not
    // when the first output gets its name.
    if (const std::string problem = naming::PatternProblem(value, Translate); !problem.empty())
        return "--name: '" + value + "': " + problem;
    options.NamePattern = value;
    return {};
}

// The value parameter is there only to match the signature the table needs. A switch is called
// with an empty text.
std::string ApplyMerge(TCliOptions& options, const std::string&) {
    options.Merge = true;
    return {};
}

std::string ApplyCopyIfPossible(TCliOptions& options, const std::string&) {
    options.CopyIfPossible = true;
    return {};
}

std::string ApplySample(TCliOptions& options, const std::string& value) {
    char* end = nullptr;
    const double seconds = value.empty() ? 0 : std::strtod(value.c_str(), &end);
    // The empty text is tested first because `end` is null in that case. Zero, negative numbers
    // and NaN fail "above 0", and anything longer than a day, 86400 seconds, is refused too.
    if (value.empty() || *end != 0 || !(seconds > 0) || seconds > 24 * 3600.0)
        return Text(QT_TRANSLATE_NOOP("movaro-cli", "--sample: '%1' is not a number of seconds above 0"), value);
    // Kept in microseconds and rounded: 2.5 seconds become 2500000. A value of 0 in the options
    // means that no sample was asked for, which CheckConvertOptions relies on.
    options.SampleUs = static_cast<int64_t>(seconds * 1000000.0 + 0.5);
    return {};
}

bool TakesCommand(const TCliOption& option, const std::string& command) {
    // The commands of a row are words separated by blanks and are compared whole, so "run" fits
    // the row "run watch" but a part of a longer name fits nothing.
    std::istringstream names(option.Commands);
    for (std::string name; names >> name;)
        if (name == command) return true;
    return false;
}

// The row that `name` spells for the command; null when there is none.
const TCliOption* FindOption(const std::string& command, const std::string& name) {
    // The first fitting row wins, and one spelling may have different rows for different commands,
    // as --profile has for convert and watch. Rows without a function are there for the help and
    // are passed over. The pointer leads into the static table and stays valid after the return.
    for (const TCliOption& option : CliOptions())
        if (option.Apply && TakesCommand(option, command) && (name == option.Long || name == option.Short))
            return &option;
    return nullptr;
}

// "  LEFT  text" with the text at the 29th column and its further lines under it.
void AddHelpEntry(std::string& text, const std::string& left, const std::string& help) {
    constexpr size_t TextColumn = 28;
    std::string line = "  " + left;
    // "  -o, --output DIR" is 18 characters long and gets 10 blanks. An entry of more than 26
    // characters gets two blanks instead, so its text starts further right while the lines below
    // it keep to the column.
    line += std::string(line.size() + 2 <= TextColumn ? TextColumn - line.size() : 2, ' ');
    std::istringstream lines(help);
    for (std::string part; std::getline(lines, part);) {
        text += line + part + "\n";
        // After the first line the left part has been printed, so blanks take its place and the
        // remaining lines of the text stand in the column.
        line = std::string(TextColumn, ' ');
    }
}

std::string OptionSpelling(const TCliOption& option) {
    // Four blanks are as wide as "-o, ", so long names line up whether or not there is a short
    // one. A missing short name or value is an empty string in the table, as the first character
    // is read without a null test.
    std::string left = *option.Short ? std::string(option.Short) + ", " : std::string("    ");
    left += option.Long;
    if (*option.Value) left += std::string(" ") + option.Value;
    return left;
}

// "Options of convert:", "Options of every command:".
std::string SectionTitle(const std::string& commands) {
    // The names are joined in the order of CliCommands and compared as one text. A row for every
    // command must therefore list them in exactly that order, or its title spells out the names
    // instead.
    std::string all;
    for (const TCliCommand& command : CliCommands()) all += (all.empty() ? "" : " ") + std::string(command.Name);
    if (commands == all) return Text(QT_TRANSLATE_NOOP("movaro-cli", "Options of every command:"));
    std::istringstream names(commands);
    std::string title;
    for (std::string name; names >> name;)
        title = title.empty() ? name : Text(QT_TRANSLATE_NOOP("movaro-cli", "%1 and %2"), title, name);
    return Text(QT_TRANSLATE_NOOP("movaro-cli", "Options of %1:"), title);
}

// The macro only marks the text for the translation tools and leaves it in English; the
// translation happens in HelpText, at the time of printing.
const char* const HelpEnd =
    QT_TRANSLATE_NOOP("movaro-cli",
                      "Outputs are written under a partial name (NAME.partial.EXT) and get their name when complete.\n"
                      "Ctrl-C or SIGTERM stops the conversion and deletes the unfinished files; what a killed run\n"
                      "left is deleted by the next conversion into the same output folder.\n"
                      "\n"
                      "Exit status: 0 when every job converted, 1 when any failed, 2 for a usage error,\n"
                      "130 after Ctrl-C and 143 after SIGTERM.\n");

} // namespace

namespace {

// The rows of run and watch, and those of every command, after convert's.
std::vector<TCliOption> RunWatchAndCommonOptions() {
    return {
        {"run", "", "--shard", "I/N",
         "take the jobs whose position (from 1) is I modulo N: with N shards\n"
         "(a Slurm job array, GNU parallel) every job is converted once",
         ApplyShard},
        {"run", "", "--progress", "json", "print one JSON line per event on standard output", ApplyProgress},
        {"watch", "-p", "--profile", "INDEX|NAME",
         "profile by index or by name\n(default: [Setup] WatchProfile, else [ProFiles] Default)", ApplyProfile},
        {"watch", "", "--subfolders", "", "watch the folder's sub-folders too (default: [Setup] WatchSubfolders)",
         [](TCliOptions& o, const std::string&) {
             o.Subfolders = true;
             return std::string();
         }},
        {"watch", "", "--settle", "SECONDS", "how long a file must stay unchanged before it is converted (default 3)",
         ApplySettle},
        {"run watch", "-o", "--output", "DIR",
         "output folder, made when missing; run needs it, watch defaults to\n"
         "[Setup] WatchOutput, else [Setup] OutputDir (never the watched folder)",
         ApplyOutput},
        {"run watch", "", "--jobs", "N",
         "run N conversions at once, at most one per core\n(default: [Setup] Simultaneous of Setup.ini, else 1)",
         ApplyJobs},
        {"profiles info convert run watch", "-h", "--help", "", "show this text",
         [](TCliOptions& o, const std::string&) {
             o.Help = true;
             return std::string();
         }},
        {"profiles info convert run watch", "", "--", "", "ends the options: every argument after it is a file",
         nullptr},
    };
}

} // namespace

// Built on the first call and kept for the life of the program, so the references handed out stay
// valid. A new command needs its name added to the option rows shared by every command, since
// SectionTitle compares the two.
const std::vector<TCliCommand>& CliCommands() {
    static const std::vector<TCliCommand> commands = {
        {"profiles", "[--codecs]",
         QT_TRANSLATE_NOOP("movaro-cli",
                           "list the profiles: index, category, extension, name (tab-separated);\n"
                           "the user profiles of User.ini follow the catalog's")},
        {"info", "[--] FILE...",
         QT_TRANSLATE_NOOP("movaro-cli",
                           "describe each file; then a line for each turned or mirrored picture\n"
                           "and one for each attached picture (cover art)")},
        {"convert", "[options] FILE|FOLDER...",
         QT_TRANSLATE_NOOP("movaro-cli",
                           "convert each file into its own output (or all into one with --merge);\n"
                           "a folder brings its media files (with -r those of its sub-folders too)")},
        {"run", "JOBFILE -o DIR [--shard I/N] [--progress json]",
         QT_TRANSLATE_NOOP("movaro-cli",
                           "convert the jobs of a job file (the window's Queue.json; relative sources\n"
                           "are taken from its folder), a rerun skipping the jobs already done")},
        {"watch", "DIR [options]",
         QT_TRANSLATE_NOOP("movaro-cli",
                           "convert each file that arrives in the folder, once it has stopped growing,\n"
                           "until Ctrl-C or SIGTERM")},
    };
    return commands;
}

namespace {

// The rows of the options of convert, in the help's order.
std::vector<TCliOption> ConvertOptionRows() {
    using S = TJobSettings;
    // A row holds the commands, the short and the long spelling, the value's name, the help and
    // the function to call. An empty value name makes the option a switch, which decides whether
    // ParseCommandLine takes the next argument. The second --crop row has no function: it only
    // gives "auto" its own help entry, and the first row parses both forms.
    return {
        {"convert", "-p", "--profile", "INDEX|NAME",
         QT_TRANSLATE_NOOP("movaro-cli",
                           "profile by index (see profiles) or by name, a user profile of User.ini too\n"
                           "(default: [ProFiles] Default of Setup.ini)"),
         ApplyProfile},
        {"convert", "-o", "--output", "DIR",
         QT_TRANSLATE_NOOP("movaro-cli",
                           "output folder, made when missing\n(default: [Setup] OutputDir of Setup.ini, else Output in "
                           "the user folder)"),
         ApplyOutput},
        {"convert", "", "--size", "WxH", QT_TRANSLATE_NOOP("movaro-cli", "picture size"), Keep<&S::Size>},
        {"convert", "", "--vbitrate", "KBPS", QT_TRANSLATE_NOOP("movaro-cli", "video bit rate in kbit/s"),
         Keep<&S::VideoBitrate>},
        {"convert", "", "--target-size", "SIZE",
         QT_TRANSLATE_NOOP("movaro-cli",
                           "the output's size instead of a video bit rate (25M, 25 MB, 700K):\n"
                           "the rate follows from the length and the audio, encoded in two passes"),
         ApplyTargetSize},
        {"convert", "", "--abitrate", "KBPS",
         QT_TRANSLATE_NOOP("movaro-cli", "audio bit rate in kbit/s (22.05 allowed)"), Keep<&S::AudioBitrate>},
        {"convert", "", "--fps", "FPS", QT_TRANSLATE_NOOP("movaro-cli", "frame rate"), Keep<&S::FrameRate>},
        {"convert", "", "--rate", "HZ", QT_TRANSLATE_NOOP("movaro-cli", "audio sample rate"), Keep<&S::SampleRate>},
        {"convert", "", "--channels", "N", QT_TRANSLATE_NOOP("movaro-cli", "audio channels (1, 2 or 6)"),
         Keep<&S::Channels>},
        {"convert", "", "--aspect", "A", QT_TRANSLATE_NOOP("movaro-cli", "aspect ratio: Auto, 4:3, 16:9, 37:20, 47:20"),
         Keep<&S::Aspect>},
        {"convert", "", "--vcodec", "NAME",
         QT_TRANSLATE_NOOP("movaro-cli", "video encoder, one of those the profile offers (see profiles --codecs)"),
         Keep<&S::VideoCodec>},
        {"convert", "", "--acodec", "NAME",
         QT_TRANSLATE_NOOP("movaro-cli", "audio encoder, one of those the profile offers (see profiles --codecs)"),
         Keep<&S::AudioCodec>},
        {"convert", "", "--volume", "N",
         QT_TRANSLATE_NOOP("movaro-cli", "volume 0 to 255 (default: keep the original volume)"), Keep<&S::Volume>},
        {"convert", "", "--loudness", "LUFS|off",
         QT_TRANSLATE_NOOP("movaro-cli",
                           "normalise the loudness (EBU R128) to LUFS: -16 for phones and the web,\n"
                           "-23 for broadcast; measured in a first pass (default: the profile's, else off)"),
         ApplyLoudness},
        {"convert", "", "--audio-track", "N|all",
         QT_TRANSLATE_NOOP("movaro-cli",
                           "the sound track to convert: N from 1 in the file's order, or all of them\n"
                           "(all into MKV, MP4 and MOV outputs only; default: the track with the most channels)"),
         ApplyAudioTrack},
        {"convert", "", "--subtitles", "none|keep|burn:N",
         QT_TRANSLATE_NOOP("movaro-cli",
                           "none: drop the subtitles; keep: every text track as soft subtitles (MKV as they\n"
                           "are, MP4/MOV as mov_text, WebM as WebVTT); burn:N: track N into the picture\n"
                           "(default: [Setup] Subtitles of Setup.ini, else none)"),
         ApplySubtitles},
        {"convert", "", "--subtitle-file", "FILE",
         QT_TRANSLATE_NOOP("movaro-cli",
                           "a subtitle file as a further track (repeatable; keep unless --subtitles says);\n"
                           "files beside the video with its name (movie.srt, movie.en.srt) are tracks anyway"),
         ApplySubtitleFile},
        {"convert", "", "--clip", "START-END",
         QT_TRANSLATE_NOOP("movaro-cli", "convert only this part; times as HH:MM:SS.mmm (or H:M:S)"), ApplyClip},
        {"convert", "", "--crop", "L,T,R,B",
         QT_TRANSLATE_NOOP("movaro-cli", "keep this part of the picture, in source pixels; R and B are coordinates"),
         ApplyCrop},
        {"convert", "", "--crop", "auto",
         QT_TRANSLATE_NOOP("movaro-cli", "keep what lies inside the picture's black bars (found per file)"), nullptr},
        {"convert", "", "--deinterlace", "auto|off",
         QT_TRANSLATE_NOOP("movaro-cli",
                           "auto: deinterlace interlaced sources, off: keep the pictures as they are\n"
                           "(default: [Setup] Deinterlace of Setup.ini, else auto)"),
         ApplyDeinterlace},
        {"convert", "", "--effect", "NAME=LEVEL",
         QT_TRANSLATE_NOOP("movaro-cli",
                           "picture effect, repeatable: brightness, contrast, saturation, red, green, blue\n"
                           "(-255..255), mosaic, oldfilm (0..30), blur, sharpen, emboss (0..10), noise (0..255)"),
         ApplyEffect},
        {"convert", "", "--effect-rect", "L,T,R,B",
         QT_TRANSLATE_NOOP("movaro-cli", "apply the effects to this part of the picture only, in source pixels"),
         ApplyEffectRect},
        {"convert", "", "--jobs", "N",
         QT_TRANSLATE_NOOP(
             "movaro-cli",
             "run N conversions at once, at most one per core\n(default: [Setup] Simultaneous of Setup.ini, else 1)"),
         ApplyJobs},
        {"convert", "-r", "--recursive", "",
         QT_TRANSLATE_NOOP("movaro-cli",
                           "a FOLDER among the files brings the files of its sub-folders too\n"
                           "(default: [Setup] Recursive of Setup.ini, else only the folder's own files)"),
         [](TCliOptions& o, const std::string&) {
             // A switch can only turn its field on. Left out, the field keeps its initial state,
             // which is how the default from the setup file can still apply.
             o.Recursive = true;
             return std::string();
         }},
        {"convert", "", "--name", "PATTERN",
         QT_TRANSLATE_NOOP("movaro-cli",
                           "the outputs' names: {name} {ext} {profile} {width} {height} {date} {n};\n"
                           "a '/' makes sub-folders of the output folder; a taken name gets _(new_N) or _(N)\n"
                           "(default: [Setup] NamePattern of Setup.ini, else {name}_(new))"),
         ApplyName},
        {"convert", "", "--sample", "SECONDS",
         QT_TRANSLATE_NOOP("movaro-cli",
                           "convert only SECONDS from the middle of each file (of its clip, when clipped),\n"
                           "with all its settings, into NAME_(sample).EXT in the output folder"),
         ApplySample},
        {"convert", "", "--merge", "", QT_TRANSLATE_NOOP("movaro-cli", "join all files into one output"), ApplyMerge},
        {"convert", "", "--copy-if-possible", "",
         QT_TRANSLATE_NOOP("movaro-cli",
                           "with --merge: join the files by stream copy, without converting them, when\n"
                           "they already have the output's codecs, picture size, frame rate and sound"),
         ApplyCopyIfPossible},
        {"convert", "", "--dry-run", "",
         QT_TRANSLATE_NOOP("movaro-cli",
                           "print the run (run.Parallel=N) and the tasks (input.FIELD=value,\n"
                           "output.FIELD=value) and convert nothing"),
         [](TCliOptions& o, const std::string&) {
             o.DryRun = true;
             return std::string();
         }},
    };
}

} // namespace

// Filled once by a lambda that runs at the first call; FindOption and the help then share the same
// rows. The sections of the help follow the first appearance of each command text, so moving a
// block of rows moves its section.
const std::vector<TCliOption>& CliOptions() {
    static const std::vector<TCliOption> options = [] {
        std::vector<TCliOption> rows = {
            {"profiles", "", "--codecs", "",
             QT_TRANSLATE_NOOP(
                 "movaro-cli",
                 "add the video and the audio encoder names the profile offers\n(two columns, comma-separated)"),
             [](TCliOptions& o, const std::string&) {
                 o.Codecs = true;
                 return std::string();
             }},
        };
        // Convert's rows go in right after that of profiles and ahead of those of run and watch,
        // which gives the help the same order as the list of commands.
        const std::vector<TCliOption> convert = ConvertOptionRows();
        rows.insert(rows.end(), convert.begin(), convert.end());
        rows.insert(
            rows.end(),
            {
                {"run", "", "--shard", "I/N",
                 QT_TRANSLATE_NOOP("movaro-cli",
                                   "take the jobs whose position (from 1) is I modulo N: with N shards\n"
                                   "(a Slurm job array, GNU parallel) every job is converted once"),
                 ApplyShard},
                {"run", "", "--progress", "json",
                 QT_TRANSLATE_NOOP("movaro-cli", "print one JSON line per event on standard output"), ApplyProgress},
                {"watch", "-p", "--profile", "INDEX|NAME",
                 QT_TRANSLATE_NOOP(
                     "movaro-cli",
                     "profile by index or by name\n(default: [Setup] WatchProfile, else [ProFiles] Default)"),
                 ApplyProfile},
                {"watch", "", "--subfolders", "",
                 QT_TRANSLATE_NOOP("movaro-cli",
                                   "watch the folder's sub-folders too (default: [Setup] WatchSubfolders)"),
                 [](TCliOptions& o, const std::string&) {
                     o.Subfolders = true;
                     return std::string();
                 }},
                {"watch", "", "--settle", "SECONDS",
                 QT_TRANSLATE_NOOP("movaro-cli",
                                   "how long a file must stay unchanged before it is converted (default 3)"),
                 ApplySettle},
                {"run watch", "-o", "--output", "DIR",
                 QT_TRANSLATE_NOOP("movaro-cli",
                                   "output folder, made when missing; run needs it, watch defaults to\n"
                                   "[Setup] WatchOutput, else [Setup] OutputDir (never the watched folder)"),
                 ApplyOutput},
                {"run watch", "", "--jobs", "N",
                 QT_TRANSLATE_NOOP("movaro-cli",
                                   "run N conversions at once, at most one per core\n(default: [Setup] Simultaneous of "
                                   "Setup.ini, else 1)"),
                 ApplyJobs},
                {"profiles info convert run watch", "-h", "--help", "",
                 QT_TRANSLATE_NOOP("movaro-cli", "show this text"),
                 [](TCliOptions& o, const std::string&) {
                     // The parser looks at this flag after each option and stops as soon as it is
                     // set.
                     o.Help = true;
                     return std::string();
                 }},
                {"profiles info convert run watch", "", "--", "",
                 QT_TRANSLATE_NOOP("movaro-cli", "ends the options: every argument after it is a file"), nullptr},
            });
        return rows;
    }();
    return options;
}

// `options` is filled as the arguments are read, so after an error it holds what came before the
// mistake and should not be used.
std::string ParseCommandLine(const std::string& command, const std::vector<std::string>& args, TCliOptions& options) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string name = arg, value;
        bool inlineValue = false;
        // Only arguments that start with "--" are split, and at the first '=', so
        // "--effect=blur=3" gives the name "--effect" and the value "blur=3". "-o=DIR" is not
        // split and ends as an unknown option.
        if (const size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inlineValue = true;
        }
        // Tested before the table is searched. The + 1 skips the marker itself, and what follows
        // is taken unread, which is the way to name a file that begins with a dash.
        if (name == "--") {
            options.Files.insert(options.Files.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        }
        const TCliOption* option = FindOption(command, name);
        // A switch takes no value: "--merge=yes" is no option of the table.
        if (option && !*option->Value && inlineValue) option = nullptr;
        if (!option) {
            // A single "-" has a length of 1 and so counts as a file name; a longer argument with
            // a leading dash must be an option.
            if (arg.size() > 1 && arg[0] == '-')
                return Text(QT_TRANSLATE_NOOP("movaro-cli", "unknown option '%1'"), arg);
            options.Files.push_back(arg);
            continue;
        }
        // The next argument is taken whatever it looks like, which lets "--loudness -16" work
        // although the value starts with a dash. An inline value may be empty, as in
        // "--subtitle-file=", and is then judged by the option's own function.
        if (*option->Value && !inlineValue) {
            if (i + 1 >= args.size()) return Text(QT_TRANSLATE_NOOP("movaro-cli", "option '%1' needs a value"), name);
            // Moving the index on keeps the loop from reading the value a second time as a file or
            // an option.
            value = args[++i];
        }
        // The first mistake ends the parsing, so the user gets one message even when several
        // options are wrong.
        if (std::string error = option->Apply(options, value); !error.empty()) return error;
        // Leaves before the checks at the end, so "convert --help" shows the help instead of
        // complaining that no file was given. Mistakes ahead of --help are still reported.
        if (options.Help) return {};
    }
    // These rules need the complete options: --merge may stand after the files it counts, or after
    // the --clip it excludes. Commands without a check of their own accept whatever the table let
    // through.
    if (command == "convert") return CheckConvertOptions(options);
    if (command == "run") return CheckRunOptions(options);
    if (command == "watch") return CheckWatchOptions(options);
    return {};
}

// Changes nothing and returns the first rule broken, in the order below.
std::string CheckConvertOptions(const TCliOptions& options) {
    const TJobSettings& s = options.Settings;
    if (options.Files.empty()) return Text(QT_TRANSLATE_NOOP("movaro-cli", "convert needs at least one file"));
    // Counts the entries of Files as they stand at the time of the call, without looking at what
    // they name.
    if (options.Merge && options.Files.size() < 2)
        return Text(QT_TRANSLATE_NOOP("movaro-cli", "--merge needs at least two files"));
    // As in the window, a merge job is neither clipped nor cropped.
    if (options.Merge && (s.HasClip || s.HasCrop || s.CropAuto))
        return Text(QT_TRANSLATE_NOOP("movaro-cli", "--clip and --crop do not apply to --merge"));
    if (options.Merge && s.TargetSize)
        return Text(QT_TRANSLATE_NOOP("movaro-cli", "--target-size does not apply to --merge"));
    // A rectangle alone would have no effect to limit, so it is reported instead of being ignored.
    if (s.HasEffectRect && s.Effects.empty())
        return Text(QT_TRANSLATE_NOOP("movaro-cli", "--effect-rect needs at least one --effect"));
    // As in the window, effects are given to single files, not to a merge.
    if (options.Merge && !s.Effects.empty())
        return Text(QT_TRANSLATE_NOOP("movaro-cli", "--effect does not apply to --merge"));
    if (options.Merge && options.SampleUs > 0)
        return Text(QT_TRANSLATE_NOOP("movaro-cli", "--sample does not apply to --merge"));
    // Tests whether the option was given, not its value, so even "--audio-track 1" is refused for
    // a merge.
    if (options.Merge && s.AudioTrack)
        return Text(QT_TRANSLATE_NOOP("movaro-cli", "--audio-track does not apply to --merge"));
    if (options.CopyIfPossible && !options.Merge)
        return Text(QT_TRANSLATE_NOOP("movaro-cli", "--copy-if-possible needs --merge"));
    return {};
}

// Exactly one: a second argument is refused too, so a stray word on the command line is not
// silently ignored.
std::string CheckRunOptions(const TCliOptions& options) {
    if (options.Files.size() != 1) return Text(QT_TRANSLATE_NOOP("movaro-cli", "run needs one job file"));
    // Shards on many machines write into one output folder they all name.
    if (options.Output.empty()) return Text(QT_TRANSLATE_NOOP("movaro-cli", "run needs the output folder (-o DIR)"));
    return {};
}

// Unlike run, no output folder is asked for here, since watch can take one from the setup file.
std::string CheckWatchOptions(const TCliOptions& options) {
    if (options.Files.size() != 1) return Text(QT_TRANSLATE_NOOP("movaro-cli", "watch needs one folder"));
    return {};
}

std::string HelpText() {
    // "Usage:" and the lines under it start their commands in one column.
    const QString usage = QCoreApplication::translate("movaro-cli", "Usage:");
    // The width is counted in characters of the QString and not in the bytes of its UTF-8 form, so
    // a translated word with accents still lines up. "Usage:" has 6 characters and gives 7 blanks.
    const std::string under(static_cast<size_t>(usage.size()) + 1, ' ');
    std::string text;
    // The text is empty only for the first command, which is how that line gets the word and the
    // others get the blanks.
    for (const TCliCommand& command : CliCommands())
        text += (text.empty() ? usage.toStdString() + " " : under) + "movaro-cli " + command.Name + " " +
                command.Synopsis + "\n";
    text += "\n" + Text(QT_TRANSLATE_NOOP("movaro-cli", "Commands:")) + "\n";
    std::string commands;
    for (const TCliCommand& command : CliCommands()) {
        std::string left = command.Name;
        // The name is filled up to 21 characters: "profiles" has 8 and gets 13 blanks. With the
        // two blanks in front, the help starts at the 24th column. A name of 21 or more characters
        // would get two blanks and push its first line to the right.
        left += std::string(left.size() < 21 ? 21 - left.size() : 2, ' ');
        std::istringstream lines(Text(command.Help));
        for (std::string part; std::getline(lines, part); left = std::string(21, ' '))
            text += "  " + left + part + "\n";
    }
    std::vector<std::string> sections;
    // Collects each distinct command text once, in the order of its first row. "run", "watch" and
    // "run watch" are three sections, as the texts are compared whole.
    for (const TCliOption& option : CliOptions())
        if (std::find(sections.begin(), sections.end(), option.Commands) == sections.end())
            sections.push_back(option.Commands);
    for (const std::string& section : sections) {
        text += "\n" + SectionTitle(section) + "\n";
        // The full table is read again for each section, so the rows of a section need not stand
        // together, and a row is printed under the one title that equals its text.
        for (const TCliOption& option : CliOptions())
            if (section == option.Commands) AddHelpEntry(text, OptionSpelling(option), Text(option.Help));
    }
    return text + "\n" + Text(HelpEnd);
}

} // namespace cli
