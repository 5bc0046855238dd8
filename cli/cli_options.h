// The command line of movaro-cli: one table of commands and one of
// options, which both the parser and the help text are made from. An option
// is one row: the commands that take it, its spellings, the name of its
// value, its help, and the function that stores its value.
#pragma once

#include "cli/cli_jobs.h"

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
    bool DryRun = false;
    int Jobs = 0; // conversions at once; 0: [Setup] Simultaneous
    TJobSettings Settings;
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

// The help text of `movaro-cli --help`.
std::string HelpText();

} // namespace cli
