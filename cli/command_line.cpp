// SPDX-License-Identifier: MIT
#include "cli/command_line.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace cli {
namespace {

// Each row is the designed word, the long name, the short name, the value name and the help text.
// A designed word ending in '=' takes its value written straight after it ("/sfx=_v2"). Rows with
// an empty designed word are handled by TakeHostOption and never reach the option string.
constexpr OptionSpec kOptions[] = {
    {"/eo", "emails-only", "", "", "write the e-mail address alone instead of the whole line"},
    {"/s", "sort", "", "", "sort every output by address (letter case aside)"},
    {"/sd", "dedup", "", "", "sort and remove lines whose address repeats an earlier one"},
    {"/sf", "single-file", "", "", "one single output file (OUTPUT must be a file)"},
    {"/sfpf", "per-source", "", "",
     "one output file per source file (OUTPUT must be a folder); /sf wins over it"},
    {"/excl", "exclude", "", "",
     "leave the listed domains out and keep every other address, one output per domain "
     "found unless /sf or /sfpf is given"},
    {"/ef", "fields", "", "",
     "DOMAINS holds field values: select the lines that hold one as a whole field"},
    {"/sfx=", "suffix", "", "TEXT", "add TEXT to every output name before its extension"},
    {"/delim=", "delimiters", "", "LIST",
     "the field delimiters as hexadecimal byte values, e.g. 09,2C for tab and comma "
     "(default: tab, comma, semicolon and vertical bar)"},
    {"/lf", "lf", "", "", "end every line written with LF alone instead of CR LF"},
    {"/console", "", "", "",
     "as the first option only: print errors on standard output instead of standard error"},
    {"", "progress", "", "",
     "draw the progress even when standard error is not a terminal, as a plain line at most "
     "once a second"},
    {"", "quiet", "-q", "", "print no progress and no summary"},
    {"", "help", "-h", "", "print this help and exit"},
    {"", "version", "-V", "", "print the version and exit"},
};

// "--" alone ends the options, and as a prefix it marks a long option. Parse tests for the exact
// word first, so "--" itself is never looked up as a long name.
constexpr std::string_view kEndOfOptions = "--";
// The names of standard output that OUTPUT may give.
constexpr std::string_view kStandardOutputNames[] = {"-", "/dev/stdout", "/dev/fd/1",
                                                     "/proc/self/fd/1"};

// The designed word written with "/" or "-" and compared without regard to letter case:
// `body` is the word after its first character, `name` the option's word after its "/".
bool IsDesignedWord(std::string_view body, std::string_view name) {
    // For a name ending in '=', only the name's own length is compared and the rest of `body` is
    // the value. Otherwise the lengths must match exactly, so "sd" never matches "s". Only `body`
    // is lowered, and every designed word in the table is written in lower case: "-SD" has body
    // "SD", which becomes "sd" and matches "/sd".
    bool hasValue = name.ends_with('=');
    if (hasValue ? body.size() < name.size() : body.size() != name.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = body[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != name[i])
            return false;
    }
    return true;
}

// A single character, or a word without '/' or '-' in front, is never an option. Rows with an
// empty designed word are skipped, and `designed + 1` drops the table's "/", so "-EO" finds "/eo".
const OptionSpec* FindDesigned(std::string_view word) {
    if (word.size() < 2 || (word[0] != '/' && word[0] != '-'))
        return nullptr;
    for (const OptionSpec& option : Options()) {
        if (*option.designed && IsDesignedWord(word.substr(1), option.designed + 1))
            return &option;
    }
    return nullptr;
}

// An exact, case-sensitive comparison. Rows without a long name are skipped, so "--=x" (empty
// name) finds nothing and is refused.
const OptionSpec* FindLong(std::string_view name) {
    for (const OptionSpec& option : Options()) {
        if (*option.longName && name == option.longName)
            return &option;
    }
    return nullptr;
}

// An exact, case-sensitive match against the short names in the table, so "-v" is not "-V".
const OptionSpec* FindShort(std::string_view word) {
    for (const OptionSpec& option : Options()) {
        if (*option.shortName && word == option.shortName)
            return &option;
    }
    return nullptr;
}

// Special rows are recognised by their designed word, so renaming it in the table changes which
// row gets this handling.
bool IsConsole(const OptionSpec& option) {
    return std::strcmp(option.designed, "/console") == 0;
}

bool IsDelimiters(const OptionSpec& option) {
    return std::strcmp(option.designed, "/delim=") == 0;
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Walks the arguments once and fills `line_`. Parsing stops at the first usage error, help or
// version, so the first complaint is the one reported.
class Parser {
  public:
    // Keeps a reference to `args`. The parser is only used as a temporary inside ParseCommandLine,
    // while `args` is still alive.
    explicit Parser(const std::vector<std::string>& args) : args_(args) {}

    CommandLine Parse() {
        // `next_` is a member so that TakeLong can consume the argument after "--name" by
        // advancing it. Once done() is true, the remaining arguments are not examined at all, so
        // "-h anything" never complains about "anything".
        for (next_ = 0; next_ < args_.size() && !done(); ++next_) {
            const std::string& arg = args_[next_];
            // Only the first "--" ends the options. A later "--" is taken as a positional or a
            // designed word.
            if (!endOfOptions_ && arg == kEndOfOptions) {
                endOfOptions_ = true;
            } else if (!endOfOptions_ && arg.starts_with(kEndOfOptions)) {
                TakeLong(arg.substr(kEndOfOptions.size()));
            } else if (const OptionSpec* option = endOfOptions_ ? nullptr : FindShort(arg)) {
                TakeHostOption(*option);
            } else if (positionals_ < 3) {
                TakePositional(arg);
            } else {
                // After SOURCES, DOMAINS and OUTPUT, every argument is read as designed words,
                // even after "--".
                TakeDesignedWords(arg);
            }
        }
        // For example, the arguments "a.csv" alone leave positionals_ at 1 and give "missing
        // DOMAINS" together with the usage line.
        if (!done() && positionals_ < 3) {
            static const char* const kNames[] = {"SOURCES", "DOMAINS", "OUTPUT"};
            Fail(std::string("missing ") + kNames[positionals_]);
            line_.showUsage = true;
        }
        // Only a complete request is checked against standard output; a missing positional has
        // already failed.
        if (!done())
            CheckStandardOutput();
        return line_;
    }

  private:
    // Fail overwrites usageError, but every caller stops as soon as done() holds, so at most one
    // complaint is ever set.
    bool done() const { return line_.help || line_.version || !line_.usageError.empty(); }

    void Fail(std::string message) { line_.usageError = std::move(message); }

    void TakePositional(const std::string& arg) {
        static const char* const kNames[] = {"SOURCES", "DOMAINS", "OUTPUT"};
        // This check applies only before "--". After it, an argument such as "/sd" is taken as a
        // path.
        if (!endOfOptions_ && FindDesigned(arg)) {
            // "/sd list.csv x.org out.csv": the option would be taken as SOURCES and the output
            // as an option.
            Fail("option '" + arg + "' stands in the place of " + kNames[positionals_] +
                 ": the options of the request come after SOURCES DOMAINS OUTPUT");
            return;
        }
        // The caller only comes here with positionals_ below 3, so the index stays inside `slots`.
        std::string* slots[] = {&line_.sources, &line_.domains, &line_.output};
        *slots[positionals_++] = arg;
    }

    // Standard output takes exactly one output: the single output file, and no messages.
    void CheckStandardOutput() {
        // For example, "x.csv d.txt - /sf" passes. Without "/sf" in the option string, or with
        // "/console" in front, it fails.
        line_.toStandardOutput = IsStandardOutput(line_.output);
        if (!line_.toStandardOutput)
            return;
        if (!HasDesignedOption(line_.options, "sf")) {
            Fail("OUTPUT '" + line_.output +
                 "' is standard output, which takes one output only: add --single-file (/sf)");
        } else if (line_.messagesOnStandardOutput) {
            Fail("'/console' cannot be used with OUTPUT '" + line_.output +
                 "': the messages would go into the output");
        }
    }

    // A delimiter list that the engine would take otherwise than written is refused.
    void CheckDelimiters(const std::string& list) {
        std::string error = DelimiterListError(list);
        if (!error.empty())
            Fail("invalid delimiter list '" + list + "': " + error);
    }

    // "--name", "--name=VALUE" or "--name VALUE".
    void TakeLong(const std::string& text) {
        // With no '=', `equals` is npos and `name` is the whole text. A flag's long form adds its
        // designed word, so "--sort" adds "/s".
        std::size_t equals = text.find('=');
        std::string name = text.substr(0, equals);
        const OptionSpec* option = FindLong(name);
        if (!option) {
            Fail("unrecognized option '--" + name + "'");
            return;
        }
        if (!*option->valueName) {
            if (equals != std::string::npos) {
                Fail("option '--" + name + "' doesn't allow an argument");
            } else if (*option->designed) {
                AddWord(option->designed);
            } else {
                TakeHostOption(*option);
            }
            return;
        }
        std::string value;
        if (equals != std::string::npos) {
            // An empty value is accepted: "--suffix=" adds the bare word "/sfx=".
            value = text.substr(equals + 1);
        } else if (next_ + 1 < args_.size()) {
            // The next argument is taken as the value even when it looks like an option: "--suffix
            // --lf" gives the suffix "--lf".
            value = args_[++next_];
        } else {
            Fail("option '--" + name + "' requires an argument");
            return;
        }
        // The engine splits its options at blanks and has no quoting.
        if (value.find(' ') != std::string::npos) {
            Fail("the value of '--" + name + "' cannot contain a blank");
            return;
        }
        if (IsDelimiters(*option)) {
            CheckDelimiters(value);
            if (done())
                return;
        }
        // The value is glued to the designed word, so "--delimiters 09,2C" adds "/delim=09,2C".
        AddWord(option->designed + value);
    }

    // Used for both short and long host options. --quiet and --progress overwrite the same field,
    // so the later one wins.
    void TakeHostOption(const OptionSpec& option) {
        std::string_view name = option.longName;
        if (name == "help") {
            line_.help = true;
        } else if (name == "version") {
            line_.version = true;
        } else if (name == "quiet") {
            line_.progress = CommandLine::Progress::kNever;
        } else if (name == "progress") {
            line_.progress = CommandLine::Progress::kAlways;
        }
    }

    // An argument after the three may hold several words, as the engine splits at blanks;
    // empty words are skipped as the engine skips them.
    void TakeDesignedWords(const std::string& arg) {
        // "/s /eo" in one argument gives two words. An argument of blanks alone gives none and is
        // accepted silently.
        for (const std::string& word : SplitList(arg, ' ')) {
            if (done())
                return;
            TakeDesignedWord(word);
        }
    }

    void TakeDesignedWord(const std::string& word) {
        const OptionSpec* option = FindDesigned(word);
        // A word without an option's mark, or a path ("/data/more.csv"), is an argument.
        if (!option &&
            ((word[0] != '/' && word[0] != '-') || word.find('/', 1) != std::string::npos)) {
            Fail("unexpected argument '" + word +
                 "' after OUTPUT: give several sources or domains as one list, separated by "
                 "commas");
        } else if (!option) {
            // The word has an option's mark but matches no row, for example "/zz" or "-" alone.
            Fail("unknown option '" + word + "'");
        } else if (IsConsole(*option)) {
            // Any word already in the option string counts, including one added earlier by a long
            // option: "--sort a b c /console" fails. "/console" itself is never added to the
            // option string.
            if (!line_.options.empty() || line_.messagesOnStandardOutput) {
                Fail("'" + word + "' must be the first option");
            } else {
                line_.messagesOnStandardOutput = true;
            }
        } else {
            if (IsDelimiters(*option)) {
                // The value starts after the designed word's length. Matching ignores case, so
                // "/DELIM=09" yields "09".
                CheckDelimiters(word.substr(std::strlen(option->designed)));
                if (done())
                    return;
            }
            // The word is kept as written, case and mark included ("-EO"), as HasDesignedOption
            // and the engine both accept that.
            AddWord(word);
        }
    }

    // Words are joined by single blanks, the separator the engine splits at.
    void AddWord(const std::string& word) {
        if (!line_.options.empty())
            line_.options += ' ';
        line_.options += word;
    }

    const std::vector<std::string>& args_;
    std::size_t next_ = 0;
    // Counts SOURCES, DOMAINS and OUTPUT as they are taken; it ranges from 0 to 3 and indexes
    // their names.
    int positionals_ = 0;
    bool endOfOptions_ = false;
    CommandLine line_;
};

}  // namespace

// The span views the static table, so it stays valid for the whole run.
std::span<const OptionSpec> Options() {
    return kOptions;
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    return Parser(args).Parse();
}

std::vector<std::string> SplitList(const std::string& list, char separator) {
    std::vector<std::string> items;
    std::size_t start = 0;
    // Using `<=` lets the text after the last separator be taken. Trace "a,,b,": it yields "a",
    // skips the empty item, yields "b", skips the empty tail at 5, then stops at start 6. An empty
    // list gives no items.
    while (start <= list.size()) {
        std::size_t end = std::min(list.find(separator, start), list.size());
        if (end > start)
            items.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

bool HasDesignedOption(const std::string& options, const std::string& name) {
    for (const std::string& word : SplitList(options, ' ')) {
        // Matching ignores case and needs the exact length, so "sf" is not found in "/sfpf" or
        // "/sfx=_v2".
        if ((word[0] == '/' || word[0] == '-') && IsDesignedWord(word.substr(1), name))
            return true;
    }
    return false;
}

bool AsksForSort(const std::string& options) {
    return HasDesignedOption(options, "s") || HasDesignedOption(options, "sd");
}

// Only these exact spellings count; "./-" is an ordinary file name.
bool IsStandardOutput(const std::string& output) {
    for (std::string_view name : kStandardOutputNames) {
        if (output == name)
            return true;
    }
    return false;
}

std::string DelimiterListError(const std::string& list) {
    for (const std::string& item : SplitList(list, ',')) {
        std::string digits = item;
        // "0x" is only stripped when digits follow it: "0x9" becomes "9", while "0x" alone stays
        // and fails on its 'x'.
        if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
            digits.erase(0, 2);
        // At most two digits are allowed after the prefix, so "0x009" and "100" both fail.
        if (digits.empty() || digits.size() > 2 || !IsHexDigit(digits[0]) ||
            (digits.size() == 2 && !IsHexDigit(digits[1]))) {
            return "'" + item +
                   "' is not a byte value of one or two hexadecimal digits (09,2C are tab and "
                   "comma)";
        }
        // Every digit being zero, as in "0", "00" or "0x0", means the zero byte.
        if (digits.find_first_not_of('0') == std::string::npos)
            return "'" + item + "' is the zero byte, which ends a line's text and is no delimiter";
    }
    // A list with no items at all, empty or commas only, gets no complaint.
    return "";
}

}  // namespace cli
