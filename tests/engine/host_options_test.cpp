// SPDX-License-Identifier: MIT
// What the engine offers hosts beyond the designed request: LF line ends ("/lf") in every
// way a line is written, silent reporting with the system's reason after a failed open, read
// or removal ("/silent"), and sources that cannot seek read as streams.
#include "tests/engine/engine_test_support.h"

#include <unistd.h>
#include <csignal>
#include <map>
#include <thread>

#include "engine/in_file.h"
#include "engine/line_end.h"
#include "engine/out_file.h"
#include "engine/sort.h"

namespace enginetest {
namespace {

// Fixture for requests run with host options; it adds a view of the "out" folder so that whole
// sets of written files can be compared.
class HostOptions : public EngineTest {
  protected:
    // The files of the folder "out" by name, with their bytes.
    std::map<std::string, std::string> Outputs() const {
        std::map<std::string, std::string> outputs;
        // Keyed by file name in a std::map, so the directory's iteration order does not matter and
        // the maps of two runs compare file by file.
        for (const auto& entry : fs::directory_iterator(Path("out")))
            outputs[entry.path().filename()] =
                ReadOutput("out/" + entry.path().filename().string());
        return outputs;
    }
};

// One request of the line-end test: its domain list, output name, options and the output pool
// limits it runs under.
struct LineEndCase {
    const char* name;
    const char* domains;
    const char* output;  // in "out/"
    const char* options;
    std::size_t maxOpenFiles, memoryBudget;  // 0: the defaults
};

class LfLineEnds : public HostOptions, public ::testing::WithParamInterface<LineEndCase> {};

// Each request runs twice, with CR LF and with LF: the outputs must be the same files, the
// one holding exactly the other's lines with LF alone.
TEST_P(LfLineEnds, EndEveryLineTheWayItIsWrittenWithLfAlone) {
    const LineEndCase& c = GetParam();
    std::string source;
    // 3000 lines whose ends alternate LF (even i) and CR LF (odd i), with two spellings of the
    // domain (B.test for every third line, a.test otherwise) and user parts scattered by the
    // multiplier, so sorting has to reorder them.
    for (int i = 0; i < 3000; ++i) {
        source += "Name " + std::to_string(i % 97) + ";u" + std::to_string((i * 7919) % 3000) +
                  "@" + (i % 3 ? "a.test" : "B.test") + (i % 2 ? "\r\n" : "\n");
    }
    // With kSortCapacity + 10 bytes of text, this one line is larger than that capacity on its
    // own.
    source += "z@a.test;" + std::string(MyOutFile::kSortCapacity + 10, 'h') + "\n";  // a run alone
    WriteSource("a.csv", source);
    // b.csv mixes a CR alone, an LF CR pair and a line without "@", so every kind of line end
    // reaches the writer.
    WriteSource("b.csv", "b1@b.test\rb2@a.test\n\rno address\r\n");

    // Index 0 holds the files of the CR LF run and index 1 those of the LF run.
    std::map<std::string, std::string> written[2];
    for (int lf = 0; lf < 2; ++lf) {
        fs::create_directories(Path("out"));
        // Set again before each of the two runs, so the LF run works under the same limits as the
        // CR LF one.
        OutputPool::SetLimitsForTesting(c.maxOpenFiles, c.memoryBudget);
        // The second run gives the option in upper case, so the option must be matched without
        // regard to case.
        RunRequest(Path("a.csv") + "," + Path("b.csv"), c.domains, Path("out/") + c.output,
                   std::string(c.options) + (lf ? " /LF" : ""));
        EXPECT_EQ(recorder_.ErrorTexts(), std::vector<std::string>{});
        written[lf] = Outputs();
        // Removed after each run, so the LF run finds no file of the CR LF run and Outputs sees
        // only its own files.
        fs::remove_all(Path("out"));
    }
    // A request that wrote nothing would pass the comparison below without proving anything.
    ASSERT_FALSE(written[0].empty());
    ASSERT_EQ(written[0].size(), written[1].size());
    for (const auto& [name, bytes] : written[0]) {
        std::string expected;
        for (char ch : bytes) {
            if (ch != '\r')
                expected += ch;
        }
        // A file with no CR at all would make both runs agree trivially, so each file must have
        // lost at least one byte.
        ASSERT_NE(expected.size(), bytes.size()) << name << ": the CR LF run wrote no CR";
        // operator[] yields an empty string for a file the LF run did not write, so a missing file
        // also fails here; EXPECT_TRUE keeps the large byte strings out of the failure message.
        EXPECT_TRUE(written[1][name] == expected) << c.name << ": " << name << " differs";
    }
}

// The rows cover per-domain files, one emails-only file, sorting, sorting with de-duplication
// under tight pool limits, splitting by domain with no domain list, and one file per source in a
// folder, where the empty output name leaves just "out/".
INSTANTIATE_TEST_SUITE_P(
    HostOptions, LfLineEnds,
    ::testing::Values(LineEndCase{"Plain", "a.test,b.test", "list.txt", "", 0, 0},
                      LineEndCase{"SingleFile", "a.test,b.test", "list.txt", "/sf /eo", 0, 0},
                      LineEndCase{"Sorted", "a.test", "list.txt", "/s", 0, 0},
                      LineEndCase{"SortedInManyRuns", "a.test,b.test", "list.txt", "/sd", 2, 4096},
                      LineEndCase{"SplitSorted", "", "list.txt", "/s", 2, 4096},
                      LineEndCase{"PerSource", "b.test", "", "/sfpf /sd", 0, 0}),
    [](const ::testing::TestParamInfo<LineEndCase>& row) { return row.param.name; });

// /lf holds for one request only: the next request without it writes CR LF again.
TEST_F(HostOptions, LineEndIsCrLfAgainForTheNextRequest) {
    WriteSource("a.csv", "u@a.test\n");
    RunRequest(Path("a.csv"), "a.test", Path("out.txt"), "/sf /lf");
    EXPECT_EQ(ReadOutput("out.txt"), "u@a.test\n");
    RunRequest(Path("a.csv"), "a.test", Path("out.txt"), "/sf");
    EXPECT_EQ(ReadOutput("out.txt"), "u@a.test\r\n");
}

// ---- Silent reporting ----

struct SilentCase {
    const char* name;
    const char* sources;  // in the test's folder; "dir" and "taken.txt" are folders
    const char* output;
    const char* options;
    bool silent;                      // the options ask for silent reporting
    std::vector<std::string> errors;  // "caption|message", {dir} for the folder's path
};

class SilentReports : public HostOptions, public ::testing::WithParamInterface<SilentCase> {};

// Runs one request and compares what it reports: the recorded "caption|message" texts, the error
// boxes shown and, when silent, standard output.
TEST_P(SilentReports, ReachOnlyTheCallbackEachFailedOpenWithItsReason) {
    const SilentCase& c = GetParam();
    // "dir" becomes a source that cannot be opened, and "taken.txt" becomes an output name held by
    // a folder, so removing it fails.
    fs::create_directory(Path("dir"));
    fs::create_directory(Path("taken.txt"));
    WriteSource("a.csv", "u@a.test\n");
    std::string sources;
    for (const std::string& name : {std::string(c.sources)}) {
        // Splits the comma list and places each name in the test's folder: "dir,a.csv" gives
        // Path("dir") and then Path("a.csv"). The last find returns npos, which is clipped to the
        // size, and the loop ends once start passes the size.
        std::size_t start = 0;
        while (start <= name.size()) {
            std::size_t end = std::min(name.find(',', start), name.size());
            sources += (sources.empty() ? "" : ",") + Path(name.substr(start, end - start));
            start = end + 1;
        }
    }
    ::testing::internal::CaptureStdout();
    // Standard output is captured so that a silent request can be shown to print nothing, even
    // with /console; an empty output stays empty rather than becoming the folder's path, so the
    // request has no output.
    RunRequest(sources, "a.test", *c.output ? Path(c.output) : "", c.options);
    std::string printed = ::testing::internal::GetCapturedStdout();
    std::vector<std::string> expected;
    // Every "{dir}" in an expected text is replaced by the folder's path, however many there are.
    for (std::string error : c.errors) {
        for (std::size_t at; (at = error.find("{dir}")) != std::string::npos;)
            error.replace(at, 5, Folder());
        expected.push_back(error);
    }
    EXPECT_EQ(recorder_.ErrorTexts(), expected);
    // Silent reporting shows no boxes; otherwise each expected text has exactly one box.
    EXPECT_EQ(boxes_.shown.size(), c.silent ? 0u : expected.size()) << "error boxes";
    if (c.silent) {
        EXPECT_EQ(printed, "");
    }
}

// With silent reporting, each failed open or removal is followed by a "System Error" row giving
// the system's reason; without it, only the designed rows appear. The rows also show "-" as a
// marker, upper-case options, /silent taking effect before the missing-output error, and /silent
// combined with /console.
INSTANTIATE_TEST_SUITE_P(
    HostOptions, SilentReports,
    ::testing::Values(
        SilentCase{"FolderAsSourceHasItsReason",
                   "dir,a.csv",
                   "out.txt",
                   "/sf /silent",
                   true,
                   {"MyInFile::Init|Could not open file: {dir}dir", "System Error|Is a directory"}},
        SilentCase{"MissingSourceEndsTheRequest",
                   "a.csv,none.csv",
                   "out.txt",
                   "-SILENT",
                   true,
                   {"ExtractHost::ExtractDomains|File not found: {dir}none.csv"}},
        SilentCase{"ReadBeforeTheListsAndBeforeAnUnknownWord",
                   "a.csv",
                   "",
                   "/nope /silent",
                   true,
                   {"ExtractHost::ExtractDomains|You must specify the output file or folder."}},
        SilentCase{"OutputThatCannotBeRemovedHasItsReason",
                   "a.csv",
                   "taken.txt",
                   "/sf /silent",
                   true,
                   {"ExtractHost::ExtractDomains|Can't remove file: {dir}taken.txt",
                    "System Error|Is a directory"}},
        SilentCase{"OtherHostsKeepTheDesignedRemovalReport",
                   "a.csv",
                   "taken.txt",
                   "/sf",
                   false,
                   {"ExtractHost::ExtractDomains|Can't remove file: {dir}taken.txt"}},
        SilentCase{"OtherHostsKeepTheDesignedReports",
                   "dir,a.csv",
                   "out.txt",
                   "/sf",
                   false,
                   {"MyInFile::Init|Could not open file: {dir}dir"}},
        SilentCase{
            "TheConsolePrefixPrintsNothingEither",
            "dir",
            "out.txt",
            "/console /silent",
            true,
            {"MyInFile::Init|Could not open file: {dir}dir", "System Error|Is a directory"}}),
    [](const ::testing::TestParamInfo<SilentCase>& row) { return row.param.name; });

// Every read of a.csv fails with EIO, while every other operation goes through.
TEST_F(HostOptions, FailedReadIsFollowedByItsReason) {
    WriteSource("a.csv", "u@a.test\nv@a.test\n");
    FailingFiles files;
    files.error = EIO;
    files.fails = [](const std::string& operation, const std::string& path) {
        return operation == "read" && path.ends_with("a.csv");
    };
    platform::SetFilesForTesting(&files);
    RunRequest(Path("a.csv"), "a.test", Path("out.txt"), "/silent");
    EXPECT_EQ(recorder_.ErrorTexts(),
              (std::vector<std::string>{
                  "MyInFile::ReadNextFileBlock|Error while reading file: " + Path("a.csv"),
                  "System Error|Input/output error"}));
    EXPECT_TRUE(boxes_.shown.empty());
}

// A folder already holds the name of the split output for a.test, so removing it before writing
// fails; with no domain list, each domain gets its own file.
TEST_F(HostOptions, SplitOutputThatCannotBeRemovedIsFollowedByItsReason) {
    WriteSource("a.csv", "u@a.test\nv@b.test\n");
    fs::create_directory(Path("out_a_test.txt"));
    RunRequest(Path("a.csv"), "", Path("out.txt"), "/silent");
    EXPECT_EQ(recorder_.ErrorTexts(),
              (std::vector<std::string>{
                  "ExtractHost::ProcessFile|Can't remove file: " + Path("out_a_test.txt"),
                  "System Error|Is a directory"}));
    EXPECT_TRUE(boxes_.shown.empty());
}

// ---- Streams ----

// A pipe whose writer, on a thread of its own, writes `bytes` in pieces; the engine opens
// it by the name of its reading end, as it opens /dev/stdin.
class PipeSource {
  public:
    // Ignoring SIGPIPE makes a write to a pipe with no reader return an error instead of ending
    // the process.
    explicit PipeSource(std::string bytes) {
        // A writer whose reader is gone gets an error, and the test goes on.
        std::signal(SIGPIPE, SIG_IGN);
        // If pipe() fails, both ends stay -1 and no writer starts, so name() then gives
        // /dev/fd/-1.
        if (::pipe(ends_) != 0)
            return;
        // The thread holds its own copy of the bytes and writes at most 1000 bytes at a time,
        // stopping at the first failed write; closing the write end afterwards lets the reader see
        // the end.
        writer_ = std::thread([this, bytes] {
            for (std::size_t at = 0; at < bytes.size(); at += 1000) {
                std::size_t size = std::min<std::size_t>(1000, bytes.size() - at);
                if (::write(ends_[1], bytes.data() + at, size) < 0)
                    break;
            }
            ::close(ends_[1]);
        });
    }
    // The read end is closed before the join: a writer blocked on a full pipe then fails with
    // EPIPE and ends, so the join cannot wait forever on a reader that has stopped.
    ~PipeSource() {
        ::close(ends_[0]);
        if (writer_.joinable())
            writer_.join();
        // Restores the default SIGPIPE disposition that the constructor changed.
        std::signal(SIGPIPE, SIG_DFL);
    }
    // The name is valid only while the object lives, since the destructor closes that descriptor.
    std::string name() const { return "/dev/fd/" + std::to_string(ends_[0]); }

  private:
    int ends_[2] = {-1, -1};
    std::thread writer_;
};

// 20000 lines numbered downward, so sorting must reorder all of them; the expected order uses
// CompareLines, the engine's own comparison.
TEST_F(HostOptions, SourceThatCannotSeekIsReadAsAStreamToItsEnd) {
    std::string bytes;
    std::vector<std::string> expected;
    for (int i = 0; i < 20000; ++i) {
        std::string line = "user" + std::to_string(19999 - i) + "@a.test";
        bytes += line + "\n";
        expected.push_back(line);
    }
    std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
        return CompareLines(a.c_str(), b.c_str()) < 0;
    });
    {
        // The enclosing block ends the pipe's lifetime before the checks, so the writer thread has
        // already been joined.
        PipeSource pipe(bytes);
        RunRequest(pipe.name(), "a.test", Path("out.txt"), "/sf /s");
    }
    EXPECT_EQ(recorder_.ErrorTexts(), std::vector<std::string>{});
    EXPECT_EQ(ReadOutput("out.txt"), Lines(expected));
    // Its size is unknown: 0 until its end, then 100, and nothing in between.
    std::vector<int> percents;
    // Only the progress calls titled "Extracting..." are counted.
    for (const Call& call : recorder_.WithTitle("Extracting..."))
        percents.push_back(call.percent);
    ASSERT_GE(percents.size(), 3u);
    EXPECT_EQ(percents.back(), 100);
    // The second call is already 0 rather than some fraction of an unknown size.
    EXPECT_EQ(percents[1], 0);
    // Every call but the last is 0 or 100, and none is smaller than the one before, so once 100 is
    // reached it stays.
    for (std::size_t i = 0; i + 1 < percents.size(); ++i) {
        EXPECT_TRUE(percents[i] == 0 || percents[i] == 100) << "call " << i;
        EXPECT_LE(percents[i], percents[i + 1]) << "call " << i;
    }
}

// The write end is closed before reading, so the reader gets "a\r\nb" and then the end, with the
// last line unterminated.
TEST_F(HostOptions, ReaderOfAPipeKnowsItIsAStream) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], "a\r\nb", 4), 4);
    ::close(ends[1]);
    MyInFile reader(Recorder::Callback, &recorder_, "Extracting...");
    reader.Init("/dev/fd/" + std::to_string(ends[0]), true, true);
    EXPECT_TRUE(reader.isStream());
    std::vector<std::string> lines;
    for (; reader.hasLine(); reader.ReadNextLine(nullptr))
        lines.push_back(reader.line());
    ::close(ends[0]);
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(reader.failed());
    EXPECT_EQ(recorder_.ErrorTexts(), std::vector<std::string>{});

    WriteSource("file.csv", "a\n");
    MyInFile file(Recorder::Callback, &recorder_, "Extracting...");
    file.Init(Path("file.csv"), true, true);
    // A regular file is not a stream, even though it is opened the same way.
    EXPECT_FALSE(file.isStream());
}

}  // namespace
}  // namespace enginetest
