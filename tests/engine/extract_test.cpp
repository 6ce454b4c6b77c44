// SPDX-License-Identifier: MIT
// Whole requests through ExtractHost::ExtractDomains: routing in every mode, the run over
// the sources, clearing of old outputs, stops and failures.
#include "engine/out_file.h"
#include "engine/sort.h"

#include <sys/resource.h>

#include <map>

#include "engine_test_support.h"

namespace enginetest {
namespace {

using V = std::vector<std::string>;

const std::string kWorkedCase =
    Lines({"Ann,a@x.test", "Bob,b@Y.test", "no address here", "Cy,c@y.test;d@x.test"});

// One row of the routing table; `name` becomes the test's name through the lambda that ends
// INSTANTIATE_TEST_SUITE_P, so it must be a valid, unique identifier.
struct RoutingCase {
    const char* name;
    std::string source;
    // Comma-separated domain list; the rows with an empty list expect outputs split by the domain
    // each line's address carries.
    std::string domains;
    // Space-separated switches as the request takes them, such as "/eo", "/excl", "/sf", "/ef",
    // "/sd" or "/delim=20".
    std::string options;
    // Output files (relative to the test's folder) and their content; every other file in the
    // folder but the source must be absent.
    std::vector<std::pair<std::string, std::string>> outputs;
};

// Parameterised over RoutingCase; each row runs in its own EngineTest folder.
class Routing : public EngineTest, public ::testing::WithParamInterface<RoutingCase> {};

TEST_P(Routing, SendsEachLineWhereItsModeSays) {
    const RoutingCase& c = GetParam();
    // The output path is out.txt, so split outputs are expected as "out_" + folded domain +
    // ".txt", and single-file outputs as out.txt itself.
    WriteSource("list.csv", c.source);
    RunRequest(Path("list.csv"), c.domains, Path("out.txt"), c.options);
    // No routing row should raise any error, including the rows with odd or unsafe domains.
    EXPECT_TRUE(recorder_.Errors().empty());
    V expectedFiles = {"list.csv"};
    for (const auto& [name, content] : c.outputs) {
        EXPECT_EQ(ReadOutput(name), content) << name;
        expectedFiles.push_back(name);
    }
    // The expected names are sorted before they are compared with Files(), so the order of the
    // rows' outputs does not matter.
    std::sort(expectedFiles.begin(), expectedFiles.end());
    // Checks that the run leaves nothing but the source and the listed outputs, so no stray split
    // file or leftover run file.
    EXPECT_EQ(Files(), expectedFiles);
}

INSTANTIATE_TEST_SUITE_P(
    ExtractDomains, Routing,
    ::testing::Values(
        RoutingCase{"WorkedCasePerDomain",
                    kWorkedCase,
                    "y.test",
                    "",
                    {{"out_y_test.txt", Lines({"Bob,b@Y.test", "Cy,c@y.test;d@x.test"})}}},
        RoutingCase{"WorkedCaseEmailsOnly",
                    kWorkedCase,
                    "y.test",
                    "/eo",
                    {{"out_y_test.txt", Lines({"b@Y.test", "c@y.test"})}}},
        RoutingCase{"WorkedCaseExcludeSplit",
                    kWorkedCase,
                    "y.test",
                    "/excl",
                    {{"out_x_test.txt", Lines({"Ann,a@x.test"})}}},
        RoutingCase{"WorkedCaseExcludeSingle",
                    kWorkedCase,
                    "y.test",
                    "/excl /sf",
                    {{"out.txt", Lines({"Ann,a@x.test"})}}},
        RoutingCase{"SingleFileGathersEveryDomain",
                    kWorkedCase,
                    "x.test,y.test",
                    "/sf",
                    {{"out.txt", Lines({"Ann,a@x.test", "Bob,b@Y.test", "Cy,c@y.test;d@x.test"})}}},
        RoutingCase{"NoDomainsSplitsByDomainFound",
                    Lines({"a@Example.COM", "b@b.org", "c@example.com", "d@"}),
                    "",
                    "",
                    {{"out_example_com.txt", Lines({"a@Example.COM", "c@example.com"})},
                     {"out_b_org.txt", Lines({"b@b.org"})}}},
        RoutingCase{"NoDomainsSingleFileDropsOnlyEmptyDomains",
                    Lines({"a@x.org", "none", "d@"}),
                    "",
                    "/sf",
                    {{"out.txt", Lines({"a@x.org"})}}},
        RoutingCase{"QuotedAddressIsWrittenWithoutQuotes",
                    Lines({"\"Jo@X.org\";Jo"}),
                    "x.org",
                    "/eo",
                    {{"out_x_org.txt", Lines({"Jo@X.org"})}}},
        RoutingCase{"SameDomainTwiceFirstEntryTakesAll",
                    Lines({"a@x.org", "b@X.ORG"}),
                    "x.org,X.org",
                    "",
                    {{"out_x_org.txt", Lines({"a@x.org", "b@X.ORG"})}}},
        RoutingCase{"EntriesNamingOneFileShareIt",
                    Lines({"a@a.com", "b@a_com", "c@a.com"}),
                    "a.com,a_com",
                    "",
                    {{"out_a_com.txt", Lines({"a@a.com", "b@a_com", "c@a.com"})}}},
        // Split outputs are found by their domain with letter case folded; two domains that
        // give one name share a file, and domains longer than a cache line are told apart by
        // their last byte.
        RoutingCase{"SplitDomainsNamingOneFileShareIt",
                    Lines({"a@a.com", "b@A_com", "c@a.COM",
                           "d@Mail.Rather-Long-Subdomain-Name.Example.Test",
                           "e@mail.rather-long-subdomain-name.example.tesu",
                           "f@MAIL.RATHER-LONG-SUBDOMAIN-NAME.EXAMPLE.TEST"}),
                    "",
                    "",
                    {{"out_a_com.txt", Lines({"a@a.com", "b@A_com", "c@a.COM"})},
                     {"out_mail_rather-long-subdomain-name_example_test.txt",
                      Lines({"d@Mail.Rather-Long-Subdomain-Name.Example.Test",
                             "f@MAIL.RATHER-LONG-SUBDOMAIN-NAME.EXAMPLE.TEST"})},
                     {"out_mail_rather-long-subdomain-name_example_tesu.txt",
                      Lines({"e@mail.rather-long-subdomain-name.example.tesu"})}}},
        RoutingCase{"ExcludeSplitByFoldedDomain",
                    Lines({"k@abc.def", "m@Mail.Xyz.Org", "no address", "n@mail.xyz.org"}),
                    "abc.def",
                    "/excl",
                    {{"out_mail_xyz_org.txt", Lines({"m@Mail.Xyz.Org", "n@mail.xyz.org"})}}},
        RoutingCase{"FieldsFirstValueInListOrderWins",
                    Lines({"1,xyz,abc", "2,xyz", "3,none"}),
                    "abc,xyz",
                    "/ef",
                    {{"out_abc.txt", Lines({"1,xyz,abc"})}, {"out_xyz.txt", Lines({"2,xyz"})}}},
        RoutingCase{"FieldsNeedNoAddress",
                    Lines({"1,abc", "2,x@y.z,abc"}),
                    "abc",
                    "/ef /sf",
                    {{"out.txt", Lines({"1,abc", "2,x@y.z,abc"})}}},
        RoutingCase{"FieldsEmailsOnlyNeedAnAddress",
                    Lines({"1,abc", "2,x@y.z,abc"}),
                    "abc",
                    "/ef /eo",
                    {{"out_abc.txt", Lines({"x@y.z"})}}},
        RoutingCase{"FieldsExcludeSingleKeepsLinesWithoutValue",
                    Lines({"1,abc", "2,def", "3"}),
                    "abc",
                    "/ef /excl /sf",
                    {{"out.txt", Lines({"2,def", "3"})}}},
        RoutingCase{"FieldsExcludeSplitNeedsAnAddress",
                    Lines({"1,abc,a@x.org", "2,def", "3,b@Y.org"}),
                    "abc",
                    "/ef /excl",
                    {{"out_y_org.txt", Lines({"3,b@Y.org"})}}},
        RoutingCase{"FieldsWithoutValuesExcludeNothing",
                    Lines({"1,abc", "2"}),
                    "",
                    "/ef /sf",
                    {{"out.txt", Lines({"1,abc", "2"})}}},
        RoutingCase{"BlankAsDelimiter",
                    Lines({"Jo j@x.org here"}),
                    "x.org",
                    "/delim=20 /eo",
                    {{"out_x_org.txt", Lines({"j@x.org"})}}},
        RoutingCase{"EmptyLinesDoNotEndTheSource",
                    "a@x.org\r\n\r\nb@x.org\n\nc@x.org\n",
                    "x.org",
                    "",
                    {{"out_x_org.txt", Lines({"a@x.org", "b@x.org", "c@x.org"})}}},
        RoutingCase{"SortedAndDeduplicated",
                    Lines({"c@x.org", "B@x.org", "a@x.org", "b@X.org;2"}),
                    "x.org",
                    "/sd",
                    {{"out_x_org.txt", Lines({"a@x.org", "B@x.org", "c@x.org"})}}},
        RoutingCase{"SplitOutputsSorted",
                    Lines({"z@b.org", "y@a.org", "x@b.org"}),
                    "",
                    "/s",
                    {{"out_a_org.txt", Lines({"y@a.org"})},
                     {"out_b_org.txt", Lines({"x@b.org", "z@b.org"})}}},
        RoutingCase{
            "SplitTagCannotLeaveTheFolder",
            Lines({"a@../evil", "b@x/y"}),
            "",
            "",
            {{"out____evil.txt", Lines({"a@../evil"})}, {"out_x_y.txt", Lines({"b@x/y"})}}}),
    [](const ::testing::TestParamInfo<RoutingCase>& row) { return row.param.name; });

// Whole-request tests that build their own sources and answer progress calls through
// recorder_.answer. An answer of 1 stops the run, and 0 lets it go on.
class Run : public EngineTest {};

TEST_F(Run, SourcesAreAppendedInRequestOrder) {
    WriteSource("a.csv", Lines({"1@x.org", "2@y.org"}));
    WriteSource("b.csv", Lines({"3@X.org", "4@y.org"}));
    WriteSource("out_x_org.txt", "old\r\n");
    WriteSource("out_y_org.txt", "old\r\n");
    RunRequest(Path("a.csv") + "," + Path("b.csv"), "", Path("out.txt"), "");
    EXPECT_EQ(ReadOutput("out_x_org.txt"), Lines({"1@x.org", "3@X.org"}));
    EXPECT_EQ(ReadOutput("out_y_org.txt"), Lines({"2@y.org", "4@y.org"}));
}

// With /sd across two sources, one sorted, deduplicated file results. The Files() check shows no
// run files survive the merge.
TEST_F(Run, SortedOutputOfTwoSourcesIsOneSortedFile) {
    WriteSource("a.csv", Lines({"d@x.org", "b@x.org"}));
    WriteSource("b.csv", Lines({"c@x.org", "a@x.org", "B@X.ORG"}));
    RunRequest(Path("a.csv") + "," + Path("b.csv"), "x.org", Path("out.txt"), "/sd");
    EXPECT_EQ(ReadOutput("out_x_org.txt"), Lines({"a@x.org", "B@X.ORG", "c@x.org", "d@x.org"}));
    EXPECT_EQ(Files(), (V{"a.csv", "b.csv", "out_x_org.txt"}));
}

// y.org is planned but receives no line, so no file is created for it and its old file is removed.
TEST_F(Run, DomainWithoutLinesLeavesNoFileAndItsOldFileIsGone) {
    WriteSource("list.csv", Lines({"a@x.org"}));
    WriteSource("out_y_org.txt", "old\r\n");
    RunRequest(Path("list.csv"), "x.org,y.org", Path("out.txt"), "");
    EXPECT_FALSE(Exists("out_y_org.txt"));
    EXPECT_TRUE(Exists("out_x_org.txt"));
}

// Every progress call answers 1, so the run stops at its first report. The old outputs of both
// planned domains are gone anyway, so their removal happens before that report.
TEST_F(Run, FileModeClearsEveryOutputBeforeTheFirstSourceEvenWhenStopped) {
    WriteSource("list.csv", Lines({"a@x.org"}));
    WriteSource("out_x_org.txt", "old\r\n");
    WriteSource("out_y_org.txt", "old\r\n");
    recorder_.answer = [](const Call&) { return 1; };
    RunRequest(Path("list.csv"), "x.org,y.org", Path("out.txt"), "");
    EXPECT_EQ(Files(), V{"list.csv"});
}

// An output ending in '/' is a folder. Each output is named from its source as <source
// stem>_<folded domain><source extension>. Both sources give list_x_org.csv, and the second
// source's content replaces the first's.
TEST_F(Run, FolderModeSameFileNameTwiceKeepsOnlyTheSecond) {
    WriteSource("in1/list.csv", Lines({"a@x.org"}));
    WriteSource("in2/list.csv", Lines({"b@x.org"}));
    fs::create_directories(Path("out"));
    // Both sources share the file name list.csv but sit in different folders, in1 and in2.
    RunRequest(Path("in1/list.csv") + "," + Path("in2/list.csv"), "x.org", Path("out") + "/", "");
    EXPECT_EQ(ReadOutput("out/list_x_org.csv"), Lines({"b@x.org"}));
}

// With /sfpf each source gets one file, suffixed by /sfx. a.csv keeps its extension (a_y.csv),
// while a source without one, "in/b", gets .txt. A trailing backslash also marks the output as a
// folder.
TEST_F(Run, FolderModeFilePerSource) {
    WriteSource("in/a.csv", Lines({"a@x.org", "b@y.org"}));
    WriteSource("in/b", Lines({"c@y.org"}));
    fs::create_directories(Path("out"));
    RunRequest(Path("in/a.csv") + "," + Path("in/b"), "y.org", Path("out") + "\\", "/sfpf /sfx=_y");
    EXPECT_EQ(ReadOutput("out/a_y.csv"), Lines({"b@y.org"}));
    EXPECT_EQ(ReadOutput("out/b_y.txt"), Lines({"c@y.org"}));
}

// The split output stays open across sources: the old "old" content is replaced once, and both
// sources' lines follow in order.
TEST_F(Run, SplitOutputsLiveAcrossSourcesAndReplaceOldFiles) {
    WriteSource("a.csv", Lines({"1@x.org"}));
    WriteSource("b.csv", Lines({"2@x.org"}));
    WriteSource("out_x_org.txt", "old\r\n");
    RunRequest(Path("a.csv") + "," + Path("b.csv"), "", Path("out.txt"), "");
    EXPECT_EQ(ReadOutput("out_x_org.txt"), Lines({"1@x.org", "2@x.org"}));
}

TEST_F(Run, StopAtTheSecondSourceKeepsTheFirstComplete) {
    WriteSource("a.csv", Lines({"1@x.org"}));
    WriteSource("b.csv", Lines({"2@x.org"}));
    WriteSource("c.csv", Lines({"3@x.org"}));
    // Stops only at b.csv's starting report (percent 0), after a.csv has finished.
    recorder_.answer = [&](const Call& c) {
        return c.text == Path("b.csv") && c.percent == 0 ? 1 : 0;
    };
    RunRequest(Path("a.csv") + "," + Path("b.csv") + "," + Path("c.csv"), "x.org", Path("out.txt"),
               "");
    EXPECT_EQ(ReadOutput("out_x_org.txt"), Lines({"1@x.org"}));
    // Nothing after the stop: no report for b's blocks, none for c.
    EXPECT_EQ(recorder_.calls.back().text, Path("b.csv"));
    // The expected reports are a's start, one block and end, then b's start: four in all.
    EXPECT_EQ(recorder_.WithTitle("Extracting...").size(), 4u);  // a: start, block, end; b: start
}

TEST_F(Run, StopDuringAReadClosesOutputsWithoutWritingWhatTheyHold) {
    std::string source;
    for (int i = 0; i < 20000; ++i)
        source += (i == 10 ? "keep@x.org" : "n" + std::to_string(i) + "@y.org") + "\r\n";
    WriteSource("a.csv", source);
    WriteSource("b.csv", Lines({"b@x.org"}));
    // Stops at the second block of a.csv.
    recorder_.answer = [&](const Call& c) { return c.percent > 30 && c.percent < 100 ? 1 : 0; };
    RunRequest(Path("a.csv") + "," + Path("b.csv"), "x.org", Path("out.txt"), "");
    // The line routed from the first block was still in the buffer: nothing reached the file.
    EXPECT_EQ(ReadOutput("out_x_org.txt"), "");
    // The last report is still about a.csv, so b.csv was never started.
    EXPECT_EQ(recorder_.WithTitle("Extracting...").back().text, Path("a.csv"));
}

TEST_F(Run, StopDuringTheFirstBlockEndsTheRun) {
    WriteSource("a.csv", Lines({"a@x.org"}));
    WriteSource("b.csv", Lines({"b@x.org"}));
    int answered = 0;
    // The counter makes only the first 100-percent report, a.csv's end, answer 1, so later reports
    // are not stopped by this rule.
    recorder_.answer = [&](const Call& c) { return c.percent == 100 && ++answered == 1 ? 1 : 0; };
    RunRequest(Path("a.csv") + "," + Path("b.csv"), "x.org", Path("out.txt"), "");
    // Stopping at a's end leaves no out_x_org.txt, although its one line had been routed.
    EXPECT_FALSE(Exists("out_x_org.txt"));
    EXPECT_EQ(recorder_.WithTitle("Extracting...").size(), 2u);  // b is never started
}

TEST_F(Run, StopDuringTheFinalMergeOfASharedOutputKeepsItsRuns) {
    std::string source;
    // Five lines more than MyOutFile::kMaxChunkLines, all at x.org, so sorting needs more than one
    // chunk and thus a merge.
    for (std::size_t i = 0; i < MyOutFile::kMaxChunkLines + 5; ++i)
        source += std::to_string(i) + "@x.org\n";
    WriteSource("a.csv", source);
    // Every "Merging..." report stops, so the stop lands inside the final merge.
    recorder_.answer = [](const Call& c) { return c.title == "Merging..." ? 1 : 0; };
    RunRequest(Path("a.csv"), "", Path("out.txt"), "/s");
    // The expected folder keeps the output and the run file named with ".2.$$$", so a stopped
    // merge leaves its run behind.
    EXPECT_EQ(Files(), (V{"a.csv", "out_x_org.txt", "out_x_org.txt.2.$$$"}));
}

TEST_F(Run, UnreadableSourceIsReportedAndTheRunGoesOn) {
    // A folder named folder.csv passes as a source path but cannot be opened as a file.
    fs::create_directories(Path("folder.csv"));
    WriteSource("b.csv", Lines({"b@x.org"}));
    RunRequest(Path("folder.csv") + "," + Path("b.csv"), "x.org", Path("out.txt"), "");
    // Errors are recorded as "function|text"; only the unreadable source is reported, and b.csv
    // still runs.
    EXPECT_EQ(recorder_.ErrorTexts(),
              V{"MyInFile::Init|Could not open file: " + Path("folder.csv")});
    EXPECT_EQ(ReadOutput("out_x_org.txt"), Lines({"b@x.org"}));
}

TEST_F(Run, OutputInAMissingFolderFailsAtCreationAndTheRunGoesOn) {
    WriteSource("a.csv", Lines({"a@x.org", "b@x.org"}));
    WriteSource("b.csv", Lines({"c@x.org"}));
    // The output's folder does not exist, so creating the output fails for each source.
    RunRequest(Path("a.csv") + "," + Path("b.csv"), "x.org", Path("nowhere/out.txt"), "");
    // Each source opens the output anew and fails again; the output reports it once.
    EXPECT_EQ(recorder_.ErrorTexts(), V{"System Error|No such file or directory"});
    EXPECT_EQ(recorder_.WithTitle("Extracting...").back().text, Path("b.csv"));
    // One message box was shown for the whole request.
    EXPECT_EQ(boxes_.shown.size(), 1u);
}

TEST_F(Run, SplitNameTheSystemRefusesIsReportedAtItsCreation) {
    // 300 bytes of domain make a split name the system refuses; the error is the system's own
    // text.
    std::string longDomain(300, 'd');
    WriteSource("a.csv", Lines({"a@" + longDomain, "b@x.org"}));
    RunRequest(Path("a.csv"), "", Path("out.txt"), "");
    EXPECT_EQ(recorder_.ErrorTexts(), V{"System Error|File name too long"});
    // The failure ends only that output; the other domain is still written in full.
    EXPECT_EQ(ReadOutput("out_x_org.txt"), Lines({"b@x.org"}));
}

TEST_F(Run, PlannedOutputThatCannotBeRemovedEndsTheRequest) {
    WriteSource("a.csv", Lines({"a@x.org"}));
    WriteSource("out_x_org.txt", "old\r\n");
    FailingFiles files;
    // Every delete fails, so the removal of the planned old output out_x_org.txt fails.
    files.fails = [](const std::string& op, const std::string&) { return op == "delete"; };
    platform::SetFilesForTesting(&files);
    RunRequest(Path("a.csv"), "x.org", Path("out.txt"), "");
    EXPECT_EQ(recorder_.ErrorTexts(),
              V{"ExtractHost::ExtractDomains|Can't remove file: " + Path("out_x_org.txt")});
    // No "Extracting..." report at all: the request ends before the first source, and the old file
    // keeps "old".
    EXPECT_TRUE(recorder_.WithTitle("Extracting...").empty());
    EXPECT_EQ(ReadOutput("out_x_org.txt"), "old\r\n");
}

TEST_F(Run, SplitOutputThatCannotBeRemovedEndsOnlyThatSource) {
    WriteSource("a.csv", Lines({"a@y.org", "b@x.org", "c@y.org"}));
    WriteSource("b.csv", Lines({"d@y.org"}));
    WriteSource("out_x_org.txt", "old\r\n");
    FailingFiles files;
    files.fails = [&](const std::string& op, const std::string& path) {
        return op == "delete" && path == Path("out_x_org.txt");
    };
    platform::SetFilesForTesting(&files);
    RunRequest(Path("a.csv") + "," + Path("b.csv"), "", Path("out.txt"), "");
    // The error comes from ProcessFile, not ExtractDomains, because split outputs are found while
    // reading.
    EXPECT_EQ(recorder_.ErrorTexts(),
              V{"ExtractHost::ProcessFile|Can't remove file: " + Path("out_x_org.txt")});
    EXPECT_EQ(ReadOutput("out_y_org.txt"), Lines({"a@y.org", "d@y.org"}));
}

TEST_F(Run, PlannedOutputThatIsASourceIsNeverTouched) {
    WriteSource("list_x_org.txt", Lines({"a@x.org"}));
    // Output list.txt with domain x.org plans list_x_org.txt, which is the source itself.
    RunRequest(Path("list_x_org.txt"), "x.org", Path("list.txt"), "");
    EXPECT_EQ(
        recorder_.ErrorTexts(),
        V{"ExtractHost::ExtractDomains|Output file is a source file: " + Path("list_x_org.txt")});
    // The source keeps its bytes after the refused plan.
    EXPECT_EQ(ReadOutput("list_x_org.txt"), Lines({"a@x.org"}));
}

TEST_F(Run, FolderOutputThatIsTheSourceItselfIsNeverTouched) {
    WriteSource("list.csv", Lines({"a@x.org"}));
    // With /sfpf, no domains and no suffix, the per-source output in the source's own folder takes
    // the source's own name.
    RunRequest(Path("list.csv"), "", Folder(), "/sfpf");
    EXPECT_EQ(
        recorder_.ErrorTexts(),
        V{"ExtractHost::ExtractDomains|Output file is a source file: " + Folder() + "list.csv"});
    EXPECT_EQ(ReadOutput("list.csv"), Lines({"a@x.org"}));
}

TEST_F(Run, SplitOutputThatIsASourceEndsThatSource) {
    WriteSource("out_y_org.txt", Lines({"y@y.org"}));
    WriteSource("a.csv", Lines({"a@x.org", "b@y.org", "c@x.org"}));
    // The second source is the file that y.org lines split into.
    RunRequest(Path("a.csv") + "," + Path("out_y_org.txt"), "", Path("out.txt"), "");
    EXPECT_EQ(
        recorder_.ErrorTexts(),
        (V{"ExtractHost::ProcessFile|Output file is a source file: " + Path("out_y_org.txt"),
           "ExtractHost::ProcessFile|Output file is a source file: " + Path("out_y_org.txt")}));
    EXPECT_EQ(ReadOutput("out_y_org.txt"), Lines({"y@y.org"}));
    EXPECT_EQ(ReadOutput("out_x_org.txt"), Lines({"a@x.org"}));
}

TEST_F(Run, HardLinkedSourceIsRecognised) {
    WriteSource("src.csv", Lines({"a@x.org"}));
    // out_x_org.txt is a second name for the source's file, not a copy, so a name comparison alone
    // would not find it.
    fs::create_hard_link(Path("src.csv"), Path("out_x_org.txt"));
    RunRequest(Path("src.csv"), "x.org", Path("out.txt"), "");
    // The only expected error is the one that recognises the output as the source; the source's
    // bytes stay unchanged.
    EXPECT_EQ(recorder_.Errors().size(), 1u);
    EXPECT_EQ(ReadOutput("src.csv"), Lines({"a@x.org"}));
}

// A zero-byte source still reports a start at 0 and an end at 100, with no block between, and it
// leaves no output file.
TEST_F(Run, ProgressOfAnEmptySourceIsOneHundred) {
    WriteSource("empty.csv", "");
    RunRequest(Path("empty.csv"), "x.org", Path("out.txt"), "");
    std::vector<Call> calls = recorder_.WithTitle("Extracting...");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].percent, 0);
    EXPECT_EQ(calls[1].percent, 100);
    EXPECT_EQ(Files(), V{"empty.csv"});
}

TEST_F(Run, WithoutACallbackErrorsStillReachTheErrorBox) {
    // The domains and options are empty strings passed as writable buffers, as the call takes char
    // pointers.
    std::string s = Path("missing.csv"), d, o;
    // Both trailing arguments are null, so there is no progress callback for errors to go through.
    ExtractHost::ExtractDomains(s.data(), d.data(), Path("out.txt").c_str(), o.data(), nullptr,
                                nullptr);
    // Without a callback, the error reaches the message box formatted as "[function] text".
    EXPECT_EQ(boxes_.shown,
              V{"[ExtractHost::ExtractDomains] File not found: " + Path("missing.csv")});
}

// Lowers the process's open-file limit for the life of the object.
class OpenFileLimit {
  public:
    // Saves the whole limit, then lowers only the soft limit (rlim_cur); the hard limit stays as
    // it was.
    explicit OpenFileLimit(rlim_t files) {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        struct rlimit lower = saved_;
        lower.rlim_cur = files;
        ::setrlimit(RLIMIT_NOFILE, &lower);
    }
    // Restores the saved soft and hard limits when the scope ends.
    ~OpenFileLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

  private:
    // The limit in force before construction, which the destructor puts back.
    struct rlimit saved_;
};

TEST_F(Run, MoreSplitOutputsThanTheProcessMayOpenLoseNoLine) {
    // 600 domains, each met again and again, under a limit of 64 open files.
    const int domains = 600;
    // Each domain's expected lines, in source order.
    std::vector<V> expected(domains);
    std::string source;
    for (int i = 0; i < 6000; ++i) {
        // 7919 and 600 share no factor, so i mod 600 maps one-to-one onto domains. Each domain
        // therefore gets exactly ten lines, spread through the source. For example, i=1 gives 7919
        // % 600 = 119, as does i=601.
        int d = (i * 7919) % domains;
        // Each address u(6000-i) is distinct, so /sd removes no line. D<d>.Test must fold to
        // list_d<d>_test.txt.
        std::string line = "Name " + std::to_string(i) + ",u" + std::to_string(6000 - i) + "@D" +
                           std::to_string(d) + ".Test,x";
        source += line + "\n";
        expected[d].push_back(line);
    }
    WriteSource("a.csv", source);
    // The same source is run unsorted, with /s and with /sd; a fresh out folder is made for each.
    for (const char* options : {"", "/s", "/sd"}) {
        std::filesystem::create_directories(Path("out"));
        {
            // The limit lives only for the request; it is restored before the checks open files.
            OpenFileLimit limit(64);
            RunRequest(Path("a.csv"), "", Path("out/list.txt"), options);
        }
        EXPECT_TRUE(recorder_.Errors().empty()) << options;
        for (int d = 0; d < domains; ++d) {
            V lines = expected[d];
            // A non-empty option string means /s or /sd, so the expected lines are sorted with the
            // engine's CompareLines.
            if (*options) {
                std::sort(lines.begin(), lines.end(),
                          [](const std::string& a, const std::string& b) {
                              return CompareLines(a.c_str(), b.c_str()) < 0;
                          });
            }
            ASSERT_EQ(ReadOutput("out/list_d" + std::to_string(d) + "_test.txt"), Lines(lines))
                << options << " domain " << d;
        }
        // Exactly 600 entries shows that no run file or extra file survived.
        EXPECT_EQ(std::distance(fs::directory_iterator(Path("out")), fs::directory_iterator()),
                  domains)
            << options;
        fs::remove_all(Path("out"));
    }
}

// One list as a spreadsheet saves it: "Unicode text" (UTF-16 with a mark, CR LF, tabs).
TEST_F(Run, ListSavedInAnyEncodingGivesTheSameOutputsInEveryMode) {
    // Tab-delimited rows with accented letters, CJK characters and one character beyond U+FFFF,
    // stored as a surrogate pair.
    std::u16string rows =
        u"Name\tEmail\tCity\r\n"
        u"Ren\u00E9e M\u00FCller\tRenee@Caf\u00E9.example\tZ\u00FCrich\r\n"
        u"\u00C5sa\tasa@b.example\tMalm\u00F6\r\n"
        u"Bj\u00F6rn\tASA@B.example\tG\u00F6teborg\r\n"
        u"\u674E\t\u674E@b.example\t\u5317\u4EAC\r\n"
        u"Zo\u00EB\tzoe@b.example\t\U0001F3D9\r\n";
    std::string utf8;
    // These are the UTF-16 byte-order marks, FF FE for little-endian and FE FF for big-endian.
    std::string littleEndian = "\xFF\xFE", bigEndian = "\xFE\xFF";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        char32_t c = rows[i];
        // Joins a high surrogate with the next unit. For U+1F3D9, the units D83C and DFD9 give
        // 0x10000 + (0x3C << 10) + 0x3D9 = 0x1F3D9.
        if (c >= 0xD800 && c < 0xDC00)
            c = 0x10000 + ((c - 0xD800) << 10) + (rows[++i] - 0xDC00);
        // Standard UTF-8 by code point range. For example, é (U+00E9) becomes C3 A9, the bytes the
        // "caf\xC3\xA9.example" job uses.
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else if (c < 0x800) {
            utf8 += {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
        } else if (c < 0x10000) {
            utf8 += {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
                     static_cast<char>(0x80 | (c & 0x3F))};
        } else {
            utf8 +=
                {static_cast<char>(0xF0 | c >> 18), static_cast<char>(0x80 | (c >> 12 & 0x3F)),
                 static_cast<char>(0x80 | (c >> 6 & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
        }
    }
    // The UTF-16 forms copy code units as they are, surrogates included, in each byte order.
    for (char16_t unit : rows) {
        littleEndian += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
        bigEndian += {static_cast<char>(unit >> 8), static_cast<char>(unit & 0xFF)};
    }
    // The same list as plain UTF-8, UTF-8 with its EF BB BF mark, and UTF-16 in each byte order.
    const std::pair<const char*, std::string> encodings[] = {
        {"utf8", utf8}, {"mark", "\xEF\xBB\xBF" + utf8}, {"le", littleEndian}, {"be", bigEndian}};
    // Domain and options for each job. The domain strings are UTF-8, and "café" is in lower case
    // while the data has "Café", so matching must fold case after decoding.
    const char* const jobs[][2] = {{"", ""},
                                   {"", "/eo"},
                                   {"", "/sd /sf"},
                                   {"", "/sd /sf /eo"},
                                   {"b.example", "/s"},
                                   {"caf\xC3\xA9.example", "/eo"},
                                   {"Z\xC3\xBCrich", "/ef /sf"}};
    for (const auto& job : jobs) {
        std::string reference;
        // The first encoding's combined outputs become the reference, and each later encoding must
        // give the same bytes and file names.
        for (const auto& [name, bytes] : encodings) {
            fs::remove_all(Path("out"));
            fs::create_directories(Path("out"));
            WriteSource("list.txt", bytes);
            RunRequest(Path("list.txt"), job[0], Path("out/list.txt"), job[1]);
            // The map orders the file names, so the combined text does not depend on directory
            // iteration order.
            std::map<std::string, std::string> files;
            for (const auto& entry : fs::directory_iterator(Path("out"))) {
                std::string file = entry.path().filename().string();
                files[file] = ReadOutput("out/" + file);
            }
            std::string outputs;
            for (const auto& [file, content] : files)
                outputs += file + "\n" + content;
            // Reference is set from the first encoding; the non-empty check below keeps an empty
            // first result from passing unnoticed.
            if (reference.empty())
                reference = outputs;
            EXPECT_FALSE(outputs.empty()) << job[1];
            EXPECT_EQ(outputs, reference) << name << " " << job[0] << " " << job[1];
        }
    }
    // No encoding in any job may raise an error.
    EXPECT_TRUE(recorder_.Errors().empty());
}

}  // namespace
}  // namespace enginetest
