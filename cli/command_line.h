// SPDX-License-Identifier: MIT
// The console host's command line: the one table of its options and the parser that turns
// the arguments into the three request arguments and the engine's option string. The table
// also feeds --help, the manual page and the shell completion, so none of them can drift
// from what the parser accepts. Pure functions over strings; any thread.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace cli {

// One option of varnok-extract. `designed` is the engine's own word (with "/"), or empty for
// an option of the host alone; `longName` its GNU-style synonym without "--", or empty.
struct OptionSpec {
    const char* designed;
    const char* longName;
    const char* shortName;  // "-h", or empty
    const char* valueName;  // "TEXT" for "--suffix=TEXT", or empty
    const char* help;
};

// Every option, in the order --help lists them.
std::span<const OptionSpec> Options();

// What the arguments ask for. Exactly one of `help`, `version`, a usage error
// (`usageError` not empty) or a request (`sources`, `domains`, `output`, `options`) applies.
struct CommandLine {
    bool help = false;
    bool version = false;
    std::string usageError;  // the first line of the complaint, without the program name
    bool showUsage = false;  // the usage line belongs to the complaint (missing arguments)

    std::string sources;
    std::string domains;
    std::string output;
    std::string options;  // the designed option string, words joined by blanks
    // "/console": the host prints its messages on standard output (the word itself is not
    // passed on, as the host words every message).
    bool messagesOnStandardOutput = false;
    // OUTPUT names standard output ("-"): the one output of the run is written there.
    bool toStandardOutput = false;

    enum class Progress { kAuto, kAlways, kNever };
    Progress progress = Progress::kAuto;  // --progress / --quiet
};

// Parses the arguments after the program's name. The first three arguments that are not
// options are SOURCES, DOMAINS and OUTPUT, taken as written; the words after them are the
// designed options ("/sd", "-EO", several in one argument separated by blanks, as the
// engine splits them). GNU-style options may stand anywhere before "--". A designed option
// in the place of one of the three, a word after them that is no option, a delimiter list
// that is not hexadecimal byte values, and standard output as OUTPUT without a single output
// file are usage errors.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// Whether OUTPUT names standard output: "-", or the system's names of it (which the engine
// would otherwise delete and replace with a file).
bool IsStandardOutput(const std::string& output);

// Why `list` is no delimiter list for "/delim=" (comma-separated byte values of one or two
// hexadecimal digits, "0x" before them allowed, not zero; empty items are skipped, as in every
// list), naming the item at fault, or the empty text when it is one.
std::string DelimiterListError(const std::string& list);

// True when the designed option string holds the option `name` (without "/", e.g. "sf").
bool HasDesignedOption(const std::string& options, const std::string& name);

// The items of a list as the engine splits it: at every `separator`, empty items left out,
// nothing trimmed ("a,,b," gives "a" and "b").
std::vector<std::string> SplitList(const std::string& list, char separator);

// True when the designed option string asks for sorted outputs ("/s" or "/sd").
bool AsksForSort(const std::string& options);

}  // namespace cli
