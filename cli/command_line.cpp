// SPDX-License-Identifier: MIT
#include "cli/command_line.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace cli {
namespace {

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
    {"/console", "", "", "",
     "as the first option only: print errors on standard output instead of standard error"},
    {"", "progress", "", "",
     "draw the progress even when standard error is not a terminal, as a plain line at most "
     "once a second"},
    {"", "quiet", "-q", "", "print no progress and no summary"},
    {"", "help", "-h", "", "print this help and exit"},
    {"", "version", "-V", "", "print the version and exit"},
};

constexpr std::string_view kEndOfOptions = "--";

// The designed word written with "/" or "-" and compared without regard to letter case:
// `body` is the word after its first character, `name` the option's word after its "/".
bool IsDesignedWord(std::string_view body, std::string_view name) {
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

const OptionSpec* FindDesigned(std::string_view word) {
    if (word.size() < 2 || (word[0] != '/' && word[0] != '-'))
        return nullptr;
    for (const OptionSpec& option : Options()) {
        if (*option.designed && IsDesignedWord(word.substr(1), option.designed + 1))
            return &option;
    }
    return nullptr;
}

const OptionSpec* FindLong(std::string_view name) {
    for (const OptionSpec& option : Options()) {
        if (*option.longName && name == option.longName)
            return &option;
    }
    return nullptr;
}

const OptionSpec* FindShort(std::string_view word) {
    for (const OptionSpec& option : Options()) {
        if (*option.shortName && word == option.shortName)
            return &option;
    }
    return nullptr;
}

bool IsConsole(const OptionSpec& option) {
    return std::strcmp(option.designed, "/console") == 0;
}

class Parser {
  public:
    explicit Parser(const std::vector<std::string>& args) : args_(args) {}

    CommandLine Parse() {
        for (next_ = 0; next_ < args_.size() && !done(); ++next_) {
            const std::string& arg = args_[next_];
            if (!endOfOptions_ && arg == kEndOfOptions) {
                endOfOptions_ = true;
            } else if (!endOfOptions_ && arg.starts_with(kEndOfOptions)) {
                TakeLong(arg.substr(kEndOfOptions.size()));
            } else if (const OptionSpec* option = endOfOptions_ ? nullptr : FindShort(arg)) {
                TakeHostOption(*option);
            } else if (positionals_ < 3) {
                TakePositional(arg);
            } else {
                TakeDesignedWords(arg);
            }
        }
        if (!done() && positionals_ < 3) {
            static const char* const kNames[] = {"SOURCES", "DOMAINS", "OUTPUT"};
            Fail(std::string("missing ") + kNames[positionals_]);
            line_.showUsage = true;
        }
        return line_;
    }

  private:
    bool done() const { return line_.help || line_.version || !line_.usageError.empty(); }

    void Fail(std::string message) { line_.usageError = std::move(message); }

    void TakePositional(const std::string& arg) {
        std::string* slots[] = {&line_.sources, &line_.domains, &line_.output};
        *slots[positionals_++] = arg;
    }

    // "--name", "--name=VALUE" or "--name VALUE".
    void TakeLong(const std::string& text) {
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
            value = text.substr(equals + 1);
        } else if (next_ + 1 < args_.size()) {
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
        AddWord(option->designed + value);
    }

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
        for (const std::string& word : SplitList(arg, ' ')) {
            if (done())
                return;
            TakeDesignedWord(word);
        }
    }

    void TakeDesignedWord(const std::string& word) {
        const OptionSpec* option = FindDesigned(word);
        if (!option) {
            Fail("unknown option '" + word + "'");
        } else if (IsConsole(*option) && !line_.options.empty()) {
            Fail("'" + word + "' must be the first option");
        } else {
            AddWord(word);
        }
    }

    void AddWord(const std::string& word) {
        if (!line_.options.empty())
            line_.options += ' ';
        line_.options += word;
    }

    const std::vector<std::string>& args_;
    std::size_t next_ = 0;
    int positionals_ = 0;
    bool endOfOptions_ = false;
    CommandLine line_;
};

}  // namespace

std::span<const OptionSpec> Options() {
    return kOptions;
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    return Parser(args).Parse();
}

std::vector<std::string> SplitList(const std::string& list, char separator) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = std::min(list.find(separator, start), list.size());
        if (end > start)
            items.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

bool AsksForSort(const std::string& options) {
    for (const std::string& word : SplitList(options, ' ')) {
        if ((word[0] == '/' || word[0] == '-') &&
            (IsDesignedWord(word.substr(1), "s") || IsDesignedWord(word.substr(1), "sd"))) {
            return true;
        }
    }
    return false;
}

}  // namespace cli
