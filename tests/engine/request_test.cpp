// SPDX-License-Identifier: MIT
#include "engine/request.h"

#include "engine/scanner.h"
#include "engine_test_support.h"

namespace enginetest {
namespace {

// Runs ParseRequest with the recorder as its callback and gives back what it reported.
class Validation : public EngineTest {
  protected:
    // Runs a request and returns its one error as "caption|message", or "" when none.
    std::string FirstError(std::string sources, std::string domains, const char* output,
                           std::string options) {
        ExtractRequest request(Recorder::Callback, &recorder_);
        // Sources, domains and options go in as writable buffers because the parse splits them in
        // place; taking the strings by value keeps the callers' copies whole.
        ParseRequest(sources.data(), domains.data(), output, options.data(), &request);
        std::vector<std::string> errors = recorder_.ErrorTexts();
        // The parse stops at its first failure, so a second error would mean it went on past one.
        EXPECT_LE(errors.size(), 1u);
        return errors.empty() ? "" : errors[0];
    }
};

// The output is a pointer so that a null row models an absent output, apart from an empty one.
struct ValidationCase {
    const char* name;
    std::string sources;  // "@" stands for the test's folder
    std::string domains;
    const char* output;
    std::string options;
    std::string error;  // "" when the request is valid
};

class ValidationOrder : public Validation, public ::testing::WithParamInterface<ValidationCase> {
  protected:
    // Applied to sources, output and expected message alike, since the messages quote the paths.
    std::string Expand(std::string text) {
        for (std::size_t at; (at = text.find('@')) != std::string::npos;)
            text.replace(at, 1, Folder());
        return text;
    }
};

TEST_P(ValidationOrder, ReportsTheFirstFailureOnly) {
    const ValidationCase& c = GetParam();
    // a.txt and the folder dir exist for every row; missing.txt and nowhere never do.
    WriteSource("a.txt", "x@y.z\n");
    fs::create_directories(Path("dir"));
    // A null output is passed on as null, not expanded.
    std::string output = c.output ? Expand(c.output) : std::string();
    std::string error =
        FirstError(Expand(c.sources), c.domains, c.output ? output.c_str() : nullptr, c.options);
    EXPECT_EQ(error, Expand(c.error));
}

const std::string kCap = "ExtractHost::ExtractDomains|";

// The rows pin the order of the checks: a source must be named, then an output, then every option
// must be known, then every source must exist, then the output must fit the options. So
// EmptySources reports the source though its output and option are bad too. Empty items between
// commas are skipped, so ",," names no source, and paths keep their quotes and blanks. Only an
// output folder must exist; a file output in a missing folder passes.
INSTANTIATE_TEST_SUITE_P(
    ParseRequest, ValidationOrder,
    ::testing::Values(ValidationCase{"Valid", "@a.txt", "y.z", "@out.txt", "", ""},
                      ValidationCase{"NoSource", ",,", "y.z", "@out.txt", "",
                                     kCap + "You must specify at least one source file."},
                      ValidationCase{"EmptySources", "", "", "", "/bogus",
                                     kCap + "You must specify at least one source file."},
                      ValidationCase{"MissingOutputBeforeUnknownOption", "@a.txt", "", "", "/bogus",
                                     kCap + "You must specify the output file or folder."},
                      ValidationCase{"AbsentOutput", "@a.txt", "", nullptr, "",
                                     kCap + "You must specify the output file or folder."},
                      ValidationCase{"UnknownOptionBeforeMissingSource", "@missing.txt", "",
                                     "@out.txt", "/s /bogus", kCap + "Unknown option: /bogus"},
                      ValidationCase{"MissingSource", "@a.txt,@missing.txt", "", "@out.txt", "",
                                     kCap + "File not found: @missing.txt"},
                      ValidationCase{"QuotedPathKeepsItsQuotes", "\"@a.txt\"", "", "@out.txt", "",
                                     kCap + "File not found: \"@a.txt\""},
                      ValidationCase{"SourceWithBlankIsNotTrimmed", " @a.txt", "", "@out.txt", "",
                                     kCap + "File not found:  @a.txt"},
                      ValidationCase{"FolderAsSourcePassesValidation", "@dir", "", "@out.txt", "",
                                     ""},
                      ValidationCase{"SingleFileNeedsAnOutputFile", "@a.txt", "", "@nowhere/",
                                     "/sf", kCap + "You must specify output file."},
                      ValidationCase{"MissingOutputFolder", "@a.txt", "", "@nowhere/", "",
                                     kCap + "Folder not found: @nowhere/"},
                      ValidationCase{"OutputFolderWithBackslash", "@a.txt", "", "@dir\\", "", ""},
                      ValidationCase{"FilePerSourceNeedsAnOutputFolder", "@a.txt", "", "@out.txt",
                                     "/sfpf", kCap + "You must specify output folder."},
                      ValidationCase{"OutputFileInMissingFolderPassesValidation", "@a.txt", "",
                                     "@nowhere/out.txt", "", ""}),
    [](const ::testing::TestParamInfo<ValidationCase>& row) { return row.param.name; });

// Each path is followed by a comma and the empty item after the last is skipped, so 4000 sources
// pass. Appending "x" makes a 4001st item; its file does not exist, but the count is checked
// first.
TEST_F(Validation, FourThousandSourcesAreAcceptedAndOneMoreIsTooMany) {
    WriteSource("a.txt", "x\n");
    std::string sources;
    for (int i = 0; i < 4000; ++i)
        sources += Path("a.txt") + ",";
    EXPECT_EQ(FirstError(sources, "", Path("o.txt").c_str(), ""), "");
    // Cleared so that the next call's one error is counted alone.
    recorder_.calls.clear();
    sources += "x";
    // Reported before the domains are looked at, though they are too many as well.
    std::string domains;
    // 4001 domain entries are too many as well, yet only the source count is reported.
    for (int i = 0; i < 4001; ++i)
        domains += "d,";
    EXPECT_EQ(FirstError(sources, domains, Path("o.txt").c_str(), ""),
              "ExtractHost::ExtractDomains|Too many source files.");
}

// The same limit holds for domains: 4000 numbered entries pass, and "more" after the last comma is
// the 4001st.
TEST_F(Validation, MoreThanFourThousandDomainsAreTooMany) {
    WriteSource("a.txt", "x\n");
    std::string domains;
    for (int i = 0; i < 4000; ++i)
        domains += "d" + std::to_string(i) + ",";
    EXPECT_EQ(FirstError(Path("a.txt"), domains, Path("o.txt").c_str(), ""), "");
    recorder_.calls.clear();
    EXPECT_EQ(FirstError(Path("a.txt"), domains + "more", Path("o.txt").c_str(), ""),
              "ExtractHost::ExtractDomains|Too many domains.");
}

// Empty sources fail the first check. The same text reaches the callback as "caption|message" and
// the error box as "[caption] message".
TEST_F(Validation, ErrorIsReportedThroughCallbackThenInTheErrorBox) {
    std::string error = FirstError("", "", "o", "");
    EXPECT_EQ(error, "ExtractHost::ExtractDomains|You must specify at least one source file.");
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0],
              "[ExtractHost::ExtractDomains] You must specify at least one source file.");
}

// Separators are overwritten with NUL bytes: "a.com,b.org" keeps its 11 bytes with the comma now
// 0, and so does the blank between the two options.
TEST_F(Validation, ArgumentsAreSplitInPlace) {
    WriteSource("a.txt", "x\n");
    std::string sources = Path("a.txt") + ",,";
    std::string domains = "a.com,b.org";
    std::string options = "/s /eo";
    ExtractRequest request(nullptr, nullptr);
    ASSERT_TRUE(ParseRequest(sources.data(), domains.data(), Path("o.txt").c_str(), options.data(),
                             &request));
    EXPECT_EQ(domains, std::string("a.com\0b.org", 11));
    EXPECT_EQ(options, std::string("/s\0/eo", 6));
}

// The option grammar, observed on the parsed request.
struct OptionCase {
    const char* name;
    std::string options;
    std::string domains;
    std::string expected;  // flags set, in the order e s d f p x m, then "|suffix|delimiters"
    bool toFolder = false;
};

// Sums a parsed request up as one string: a letter per flag set, in a fixed order, then the
// suffix, then each delimiter byte as two uppercase hex digits.
std::string Describe(const ExtractRequest& r) {
    std::string flags;
    if (r.emailsOnly)
        flags += 'e';
    if (r.sort)
        flags += 's';
    if (r.dedup)
        flags += 'd';
    if (r.singleFile)
        flags += 'f';
    if (r.filePerSource)
        flags += 'p';
    if (r.exclude)
        flags += 'x';
    if (r.fieldsMode)
        flags += 'm';
    std::string delimiters;
    for (unsigned char c : r.delimiters) {
        // Two digits and the terminator fill the four bytes, since an unsigned char never needs
        // more than two.
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", c);
        delimiters += hex;
    }
    return flags + "|" + r.suffix + "|" + delimiters;
}

class OptionGrammar : public EngineTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(OptionGrammar, SetsTheRequest) {
    const OptionCase& c = GetParam();
    WriteSource("a.txt", "x\n");
    fs::create_directories(Path("dir"));
    std::string sources = Path("a.txt"), domains = c.domains, options = c.options;
    // Rows that give /sfpf need the folder output, which that option requires.
    std::string output = c.toFolder ? Path("dir") + "/" : Path("o.txt");
    ExtractRequest request(nullptr, nullptr);
    ASSERT_TRUE(
        ParseRequest(sources.data(), domains.data(), output.c_str(), options.data(), &request));
    EXPECT_EQ(Describe(request), c.expected);
}

// Rows without /delim= show the default list 092C3B7C. ",," gives no domain entries, which sets
// exclude; "/ef" sets fieldsMode; "-sd" sets sort and dedup together; /sf wins over /sfpf in
// either order; the later /sfx= wins. Each /delim= item is read as hex with an optional 0x: "1a7"
// keeps only its low byte A7, a zero ends the list, an item without digits is passed over, and
// digits stop at the first other byte, so "2Cg" gives 2C.
INSTANTIATE_TEST_SUITE_P(
    ParseRequest, OptionGrammar,
    ::testing::Values(
        OptionCase{"NoOptions", "", "a.com", "||092C3B7C"},
        OptionCase{"EmptyDomainListExcludesNothing", "", ",,", "x||092C3B7C"},
        OptionCase{"SlashAndDashInAnyCase", "/S -eo /EO -Excl", "a.com", "esx||092C3B7C"},
        OptionCase{"SortDedup", "-sd", "a.com", "sd||092C3B7C"},
        OptionCase{"RunsOfBlanksAreSkipped", "   /s    /ef  ", "a.com", "sm||092C3B7C"},
        OptionCase{"SingleFileWinsAfterPerFile", "/sfpf /sf", "a.com", "f||092C3B7C"},
        OptionCase{"SingleFileWinsBeforePerFile", "/sf /sfpf", "a.com", "f||092C3B7C"},
        OptionCase{"PerFileAlone", "/sfpf", "a.com", "p||092C3B7C", true},
        OptionCase{"SuffixLaterValueWins", "/sfx=_a /SFX=_new", "a.com", "|_new|092C3B7C"},
        OptionCase{"EmptySuffix", "/sfx=", "a.com", "||092C3B7C"},
        OptionCase{"DelimiterListHex", "/delim=9,2c", "a.com", "||092C"},
        OptionCase{"DelimiterListWithPrefixes", "-DELIM=0x09,0X2C,0x7c", "a.com", "||092C7C"},
        OptionCase{"ZeroEndsTheDelimiterList", "/delim=0x09,0,0x2C", "a.com", "||09"},
        OptionCase{"LowByteOfALargeNumber", "/delim=1a7", "a.com", "||A7"},
        OptionCase{"ItemWithoutDigitsIsPassedOver", "/delim=zz,3b", "a.com", "||3B"},
        OptionCase{"PrefixWithoutDigitsIsPassedOverNotReadAsZero", "/delim=0x,2C", "a.com", "||2C"},
        OptionCase{"DigitsEndAtTheFirstOtherByte", "/delim=2Cg,0X3b", "a.com", "||2C3B"},
        OptionCase{"ConsolePrefixAlone", "/console", "a.com", "||092C3B7C"},
        OptionCase{"ConsolePrefixThenOptions", "-CONSOLE /s", "a.com", "s||092C3B7C"}),
    [](const ::testing::TestParamInfo<OptionCase>& row) { return row.param.name; });

struct UnknownCase {
    const char* name;
    std::string options;
    std::string word;
};

class UnknownOptions : public Validation, public ::testing::WithParamInterface<UnknownCase> {};

// The word reported is the whole blank-separated word as written.
TEST_P(UnknownOptions, AreReportedWithTheirWord) {
    WriteSource("a.txt", "x\n");
    EXPECT_EQ(FirstError(Path("a.txt"), "", Path("o.txt").c_str(), GetParam().options),
              "ExtractHost::ExtractDomains|Unknown option: " + GetParam().word);
}

// Only a blank separates words, so "/s\t/eo" is one unknown word. An option needs a leading slash
// or dash and must match whole: "/sor" and "/sfx" without "=" are unknown. "/console" is known
// only as the first word.
INSTANTIATE_TEST_SUITE_P(
    ParseRequest, UnknownOptions,
    ::testing::Values(UnknownCase{"SuffixWithoutEquals", "/sfx", "/sfx"},
                      UnknownCase{"NoLeadingSlash", "s", "s"},
                      UnknownCase{"TabDoesNotSeparate", "/s\t/eo", "/s\t/eo"},
                      UnknownCase{"ConsoleWordLaterIsUnknown", "/s /console", "/console"},
                      UnknownCase{"ConsoleGluedToALetter", "/consolex /s", "/consolex"},
                      UnknownCase{"PrefixOfAnOption", "/sor", "/sor"}),
    [](const ::testing::TestParamInfo<UnknownCase>& row) { return row.param.name; });

// /delim=2c parses, but the unknown /bogus fails the request and the set installed before the call
// is kept: '|' stays a delimiter and ',' is not added.
TEST_F(Validation, FailedParsingLeavesTheDelimiterSetAlone) {
    WriteSource("a.txt", "x\n");
    SetDelimiters("|");
    FirstError(Path("a.txt"), "", Path("o.txt").c_str(), "/delim=2c /bogus");
    EXPECT_TRUE(IsDelimiter('|'));
    EXPECT_FALSE(IsDelimiter(','));
}

// With the /console prefix the error is printed on standard output as "[caption] message" and a
// newline, no box is shown, and consoleReporting becomes 1.
TEST_F(Validation, ConsolePrefixPrintsOnStandardOutputInstead) {
    std::string options = "/console /bogus";
    testing::internal::CaptureStdout();
    FirstError(Path("a.txt"), "", Path("o.txt").c_str(), options);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(consoleReporting, 1);
    // No source exists, but the unknown option comes first in the order.
    EXPECT_EQ(printed, "[ExtractHost::ExtractDomains] Unknown option: /bogus\n");
    EXPECT_TRUE(boxes_.shown.empty());
}

// consoleReporting stays 1 through a later request without the prefix. A request whose first word
// is "/consolex" sets it back to 0, and its unknown-option error then goes to the box; standard
// output is captured and dropped meanwhile.
TEST_F(Validation, ConsoleReportingLastsUntilAPrefixTurnsItOff) {
    WriteSource("a.txt", "x\n");
    FirstError(Path("a.txt"), "", Path("o.txt").c_str(), "/console");
    EXPECT_EQ(consoleReporting, 1);
    FirstError(Path("a.txt"), "", Path("o.txt").c_str(), "/s");
    EXPECT_EQ(consoleReporting, 1);
    testing::internal::CaptureStdout();
    std::string error = FirstError(Path("a.txt"), "", Path("o.txt").c_str(), "/consolex");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(consoleReporting, 0);
    EXPECT_EQ(error, "ExtractHost::ExtractDomains|Unknown option: /consolex");
    EXPECT_EQ(boxes_.shown.size(), 1u);  // shown in the box, not printed
}

}  // namespace
}  // namespace enginetest
