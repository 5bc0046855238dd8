// The command line of movaro-cli: one table of commands and one of
// options, which both the parser and the help text are made from. An option
// is one row: the commands that take it, its spellings, the name of its
// value, its help, and the function that stores its value. A new option is
// a row of CliOptions() (and its field here); a new command a row of
// CliCommands() and its run in main.cpp. README's table of the options of
// convert is the help's list: the help test prints the rows it should have.
#pragma once

#include "cli/cli_jobs.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cli {

// What the command line asks for, filled by the option rows.
struct TCliOptions {
    bool Help = false;   // -h, --help: print the help text and do nothing else
    bool Codecs = false; // profiles --codecs
    std::string Profile;
    std::string Output;
    bool Merge = false;
    // --copy-if-possible: the merge joins its files by stream copy when they
    // have the output's codecs, picture and sound (TTree::CopyIfPossible).
    bool CopyIfPossible = false;
    bool DryRun = false;
    int Jobs = 0; // conversions at once; 0: [Setup] Simultaneous
    // -r: a folder among the files brings its sub-folders' files too; unset: [Setup] Recursive.
    std::optional<bool> Recursive;
    // --name: the outputs' naming pattern; empty: [Setup] NamePattern.
    std::string NamePattern;
    // --sample SECONDS: each file converts this much from its middle (µs; 0: the whole job).
    int64_t SampleUs = 0;
    TJobSettings Settings;
    std::string Shard = "1/1";      // run --shard I/N
    bool JsonProgress = false;      // run --progress json
    bool Subfolders = false;        // watch --subfolders
    int SettleMs = 3000;            // watch --settle SECONDS
    std::vector<std::string> Files; // the arguments that are not options
};

// Stores an option's value (a switch gets ""); returns the usage error, or "" when it fits.
using TOptionApply = std::string (*)(TCliOptions& options, const std::string& value);

struct TCliOption {
    const char* Commands; // the commands that take it, space-separated ("convert", "profiles info convert")
    const char* Short;    // "-p", or "" for none
    const char* Long;     // "--profile"
    const char* Value;    // the value's name in the help ("INDEX|NAME"), "" for a switch
    const char* Help;     // what it does; each '\n' starts a further line of the help
    TOptionApply Apply;   // null: a further help entry of the option above ("--crop auto")
};

struct TCliCommand {
    const char* Name;     // "convert"
    const char* Synopsis; // what follows the name in the usage lines ("[options] FILE...")
    const char* Help;     // what it does; each '\n' starts a further line of the help
};

// The tables themselves, in the help's order.
const std::vector<TCliCommand>& CliCommands();
const std::vector<TCliOption>& CliOptions();

// Reads the arguments after the command into `options`. Long options take
// their value as the next argument or after '=' (--jobs=2); "--" ends the
// options, every argument after it is a file. Returns the usage error, or
// "" (with options.Help set when help was asked for). The rules between the
// options of convert are checked too (CheckConvertOptions).
std::string ParseCommandLine(const std::string& command, const std::vector<std::string>& args, TCliOptions& options);

// The rules between the options of convert; the usage error, or "".
std::string CheckConvertOptions(const TCliOptions& options);
// What run and watch need: one job file or folder, run's output folder.
std::string CheckRunOptions(const TCliOptions& options);
std::string CheckWatchOptions(const TCliOptions& options);

// The help text of `movaro-cli --help`.
std::string HelpText();

} // namespace cli
