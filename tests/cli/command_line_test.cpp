// SPDX-License-Identifier: MIT
// The console host's arguments turned into the request: GNU-style options into the designed
// words, and what is refused as a usage error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/command_line.h"

namespace cli {
namespace {

// One argument list the parser must accept, with the designed option string it must produce; every
// row carries kA, kD and kO as its three positional words, wherever the options fall among them.
struct Accepted {
    std::vector<std::string> args;
    std::string options;  // the designed option string handed to the engine
};

class AcceptedArguments : public ::testing::TestWithParam<Accepted> {};

// Each accepted row must also keep the three positional words exactly as given, so options placed
// before or between them, as in the row that starts with --dedup, are never counted as
// positionals.
TEST_P(AcceptedArguments, BecomeTheDesignedOptionString) {
    CommandLine line = ParseCommandLine(GetParam().args);
    EXPECT_EQ(line.usageError, "");
    EXPECT_EQ(line.sources, "a.csv,b.csv");
    EXPECT_EQ(line.domains, "x.org");
    EXPECT_EQ(line.output, "out/");
    EXPECT_EQ(line.options, GetParam().options);
}

// kA is a single comma-separated list, so it fills SOURCES as one argument; two sources given as
// two arguments are refused below.
const std::string kA = "a.csv,b.csv", kD = "x.org", kO = "out/";

// The rows show the mapping. Designed words pass through with their case and sign. An argument
// holding several words is split on blanks, with the padding dropped. Each GNU long option becomes
// its designed word (--emails-only /eo, --sort /s, --dedup /sd). A value may follow '=' or come as
// the next argument. Delimiter lists are kept as given. /console in any case, -q, --progress and a
// leading -- are taken by the host and never reach the option string.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, AcceptedArguments,
    ::testing::Values(
        Accepted{{kA, kD, kO}, ""}, Accepted{{kA, kD, kO, "/sd", "-EO"}, "/sd -EO"},
        Accepted{{kA, kD, kO, "/sd /eo", "  /sf "}, "/sd /eo /sf"},  // split as the engine does
        Accepted{{kA, kD, kO, "--emails-only", "--sort", "--dedup"}, "/eo /s /sd"},
        Accepted{{kA, kD, kO, "--single-file", "--per-source", "--exclude", "--fields"},
                 "/sf /sfpf /excl /ef"},
        Accepted{{kA, kD, kO, "--suffix=_new", "--delimiters=09,2C"}, "/sfx=_new /delim=09,2C"},
        Accepted{{kA, kD, kO, "--suffix", "_new", "--delimiters", "3A"}, "/sfx=_new /delim=3A"},
        Accepted{{kA, kD, kO, "--suffix="}, "/sfx="},
        Accepted{{"--dedup", kA, "--emails-only", kD, kO, "/sf"}, "/sd /eo /sf"},
        Accepted{{kA, kD, kO, "/console", "/s"}, "/s"},  // the host prints the messages
        Accepted{{kA, kD, kO, "-CONSOLE"}, ""}, Accepted{{kA, kD, kO, "--lf", "/LF"}, "/lf /LF"},
        Accepted{{kA, kD, kO, "/delim=0x09,2c,,3B", "--delimiters="}, "/delim=0x09,2c,,3B /delim="},
        Accepted{{kA, kD, kO, "/SFX=Big", "-Delim=3b"}, "/SFX=Big -Delim=3b"},
        Accepted{{kA, kD, kO, "", "/s"}, "/s"},  // an empty argument is no word
        Accepted{{"--", kA, kD, kO, "/s"}, "/s"}, Accepted{{kA, kD, kO, "-q", "--progress"}, ""}));

// One argument list the parser must refuse, with the exact wording of its usage error.
struct Refused {
    std::vector<std::string> args;
    std::string usageError;
};

class RefusedArguments : public ::testing::TestWithParam<Refused> {};

// A refusal must not also raise help or version, which the HostOptions rows show can be taken from
// anywhere in the list.
TEST_P(RefusedArguments, AreAUsageError) {
    CommandLine line = ParseCommandLine(GetParam().args);
    EXPECT_EQ(line.usageError, GetParam().usageError);
    EXPECT_FALSE(line.help || line.version);
}

// The rows show the checks. Missing positionals are named in order. A signed word in a positional
// place is refused. /sfx without '=' and /sort are unknown. Each delimiter item must be one or two
// hex digits and not zero. '-' or /dev/stdout as OUTPUT needs /sf. /console must be the first
// option and cannot share standard output. A suffix cannot hold a blank. GNU option faults take
// getopt's wording.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, RefusedArguments,
    ::testing::Values(
        Refused{{}, "missing SOURCES"}, Refused{{kA}, "missing DOMAINS"},
        Refused{{kA, kD}, "missing OUTPUT"},
        Refused{{kA, kD, kO, "/sort"}, "unknown option '/sort'"},
        Refused{{kA, kD, kO, "/sfx"}, "unknown option '/sfx'"},
        Refused{{kA, kD, kO, "extra"},
                "unexpected argument 'extra' after OUTPUT: give several sources or domains as "
                "one list, separated by commas"},
        Refused{{"/sd", kA, kD, kO},
                "option '/sd' stands in the place of SOURCES: the options of the request come "
                "after SOURCES DOMAINS OUTPUT"},
        Refused{{kA, "-eo", kO},
                "option '-eo' stands in the place of DOMAINS: the options of the request come "
                "after SOURCES DOMAINS OUTPUT"},
        Refused{{kA, kD, kO, "--delimiters=9,zz"},
                "invalid delimiter list '9,zz': 'zz' is not a byte value of one or two "
                "hexadecimal digits (09,2C are tab and comma)"},
        Refused{{kA, kD, kO, "-delim=0x"},
                "invalid delimiter list '0x': '0x' is not a byte value of one or two "
                "hexadecimal digits (09,2C are tab and comma)"},
        Refused{{kA, kD, kO, "/delim=0"},
                "invalid delimiter list '0': '0' is the zero byte, which ends a line's text and "
                "is no delimiter"},
        Refused{{kA, kD, "-"},
                "OUTPUT '-' is standard output, which takes one output only: add --single-file "
                "(/sf)"},
        Refused{{kA, kD, "/dev/stdout", "/sfpf"},
                "OUTPUT '/dev/stdout' is standard output, which takes one output only: add "
                "--single-file (/sf)"},
        Refused{{kA, kD, "-", "/console", "/sf"},
                "'/console' cannot be used with OUTPUT '-': the messages would go into the "
                "output"},
        Refused{{kA, kD, kO, "/s", "/console"}, "'/console' must be the first option"},
        Refused{{kA, kD, kO, "--sort", "/console"}, "'/console' must be the first option"},
        Refused{{kA, kD, kO, "/consolex"}, "unknown option '/consolex'"},
        Refused{{kA, kD, kO, "--sorted"}, "unrecognized option '--sorted'"},
        Refused{{"--nope", kA, kD, kO}, "unrecognized option '--nope'"},
        Refused{{kA, kD, kO, "--sort=yes"}, "option '--sort' doesn't allow an argument"},
        Refused{{kA, kD, kO, "--suffix"}, "option '--suffix' requires an argument"},
        Refused{{kA, kD, kO, "--suffix=a b"}, "the value of '--suffix' cannot contain a blank"},
        Refused{{kA, kD, kO, "-v"}, "unknown option '-v'"}));

// The host options a list should yield, with no usage error: help, version and how progress is
// shown.
struct Asked {
    std::vector<std::string> args;
    bool help;
    bool version;
    CommandLine::Progress progress;
};

class HostOptions : public ::testing::TestWithParam<Asked> {};

// Host options are read wherever they stand, even before SOURCES, and a bare --help or --version
// needs no positional words.
TEST_P(HostOptions, AreTakenAnywhere) {
    CommandLine line = ParseCommandLine(GetParam().args);
    EXPECT_EQ(line.usageError, "");
    EXPECT_EQ(line.help, GetParam().help);
    EXPECT_EQ(line.version, GetParam().version);
    EXPECT_EQ(line.progress, GetParam().progress);
}

using P = CommandLine::Progress;
// Help wins over a fault after it, as in the row with --sorted; progress stays kAuto unless asked,
// and the last of --quiet and --progress decides.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, HostOptions,
    ::testing::Values(Asked{{"--help"}, true, false, P::kAuto},
                      Asked{{"-h"}, true, false, P::kAuto},
                      Asked{{kA, "-h", "--sorted"}, true, false, P::kAuto},  // help comes first
                      Asked{{"--version"}, false, true, P::kAuto},
                      Asked{{"-V"}, false, true, P::kAuto},
                      Asked{{kA, kD, kO}, false, false, P::kAuto},
                      Asked{{kA, kD, kO, "--quiet"}, false, false, P::kNever},
                      Asked{{"-q", kA, kD, kO}, false, false, P::kNever},
                      Asked{{kA, kD, kO, "--progress"}, false, false, P::kAlways},
                      Asked{{kA, kD, kO, "--progress", "-q"}, false, false, P::kNever}));

// After --, words starting with a dash or slash are taken as positional paths, even one that would
// otherwise be the designed word /sd.
TEST(CommandLine, AfterTheEndOfOptionsADashedArgumentIsAPath) {
    CommandLine line = ParseCommandLine({"--", "--odd.csv", "-q", "out.csv"});
    EXPECT_EQ(line.usageError, "");
    EXPECT_EQ(line.sources, "--odd.csv");
    EXPECT_EQ(line.domains, "-q");
    line = ParseCommandLine({"--", "/sd", "x.org", "out.csv"});
    EXPECT_EQ(line.usageError, "");
    EXPECT_EQ(line.sources, "/sd");
}

// Each row pairs standard streams or /console with the two flags the parser must set; './-' shows
// that only the bare '-' means standard output.
TEST(CommandLine, StandardStreamsAndConsoleAreToldApart) {
    struct {
        std::vector<std::string> args;
        bool toStandardOutput;
        bool messagesOnStandardOutput;
    } rows[] = {
        {{"-", kD, "-", "--single-file"}, true, false},
        {{kA, kD, "/dev/stdout", "/sf", "/sfpf"}, true, false},
        {{kA, kD, "./-", "/sf"}, false, false},
        {{"-", kD, kO, "/console"}, false, true},
    };
    for (const auto& row : rows) {
        CommandLine line = ParseCommandLine(row.args);
        EXPECT_EQ(line.usageError, "") << row.args[2];
        // SOURCES is kept verbatim, so a '-' there reaches the engine unchanged.
        EXPECT_EQ(line.sources, row.args[0]);
        EXPECT_EQ(line.toStandardOutput, row.toStandardOutput) << row.args[2];
        EXPECT_EQ(line.messagesOnStandardOutput, row.messagesOnStandardOutput) << row.args[2];
    }
}

struct SortCase {
    std::string options;
    bool sorted;
};

class SortRequested : public ::testing::TestWithParam<SortCase> {};

// AsksForSort reads the designed option string, not the arguments: /s and -SD count whatever the
// case or sign, while /sf, /sfpf and /sfx=s do not, so a word must match whole and not by prefix.
TEST_P(SortRequested, IsReadFromTheDesignedWords) {
    EXPECT_EQ(AsksForSort(GetParam().options), GetParam().sorted) << GetParam().options;
}

INSTANTIATE_TEST_SUITE_P(CommandLine, SortRequested,
                         ::testing::Values(SortCase{"", false}, SortCase{"/s", true},
                                           SortCase{"/console -SD", true},
                                           SortCase{"/sf /sfpf /sfx=s", false},
                                           SortCase{"/eo /s", true}));

}  // namespace
}  // namespace cli

namespace cli {
namespace {

// SplitList drops every empty item, including the one after a trailing comma, and keeps blanks and
// quotes inside an item as they are.
TEST(SplitList, LeavesEmptyItemsOutAndTrimsNothing) {
    struct {
        std::string list;
        std::vector<std::string> items;
    } rows[] = {
        {"", {}},
        {",,,", {}},
        {"a", {"a"}},
        {"a,,b,", {"a", "b"}},
        {" a ,b", {" a ", "b"}},
        {"\"q\",x", {"\"q\"", "x"}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(SplitList(row.list, ','), row.items) << row.list;
}

}  // namespace
}  // namespace cli
