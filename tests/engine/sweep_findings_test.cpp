// SPDX-License-Identifier: MIT
// Faults that the fault sweeps and the differential test found, each in its smallest fixture.
#include <string>
#include <vector>

#include "engine/output_pool.h"
#include "engine_test_support.h"

namespace enginetest {
namespace {

class SweepFindings : public EngineTest {
  protected:
    void TearDown() override {
        OutputPool::SetLimitsForTesting(0, 0);
        EngineTest::TearDown();
    }
    // `count` addresses at x.test, from `first` on, in an order that is not sorted.
    static std::string Addresses(int first, int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += "u" + std::to_string(first + (i * 37) % count) + "@x.test\r\n";
        return text;
    }
    static std::vector<std::string> Sorted(std::string text) {
        std::vector<std::string> lines;
        for (std::size_t at; (at = text.find("\r\n")) != std::string::npos; text.erase(0, at + 2))
            lines.push_back(text.substr(0, at));
        std::sort(lines.begin(), lines.end());
        return lines;
    }
};

TEST_F(SweepFindings, EmptyLinesOfASortedOutputSurviveItsMerges) {
    // With "@" a delimiter the address of "ann@" is its empty domain: the empty text is
    // written, as an empty line. The second source merges its run with the destination.
    WriteSource("a.txt", "v;ann@\r\nv;bob@x\r\n");
    WriteSource("b.txt", "v;ann@\r\nv;bob@x\r\n");
    RunRequest(Path("a.txt") + "," + Path("b.txt"), "v", Path("out.txt"),
               "/ef /eo /s /sf /delim=3b,40");
    EXPECT_EQ(recorder_.ErrorTexts(), std::vector<std::string>{});
    EXPECT_EQ(ReadOutput("out.txt"), Lines({"", "", "x", "x"}));
}

// The second source's run is merged with the destination that the first one wrote.
class MergeWithTheDestination : public SweepFindings {
  protected:
    void RunTwoSources(FailingFiles* files) {
        WriteSource("a.txt", Addresses(0, 30));
        WriteSource("b.txt", Addresses(100, 30));
        platform::SetFilesForTesting(files);
        RunRequest(Path("a.txt") + "," + Path("b.txt"), "x.test", Path("out.txt"), "/s /sf");
        platform::SetFilesForTesting(nullptr);
    }
};

TEST_F(MergeWithTheDestination, DestinationWhoseSizeCannotBeTakenKeepsEveryFile) {
    FailingFiles files;
    files.fails = [&](const std::string& op, const std::string& path) {
        return op == "seekToEnd" && path == Path("out.txt");
    };
    RunTwoSources(&files);
    // The merge gives up with both inputs kept, says so once, and counts the lines that did
    // not reach the destination.
    EXPECT_EQ(recorder_.ErrorTexts(),
              (std::vector<std::string>{
                  "System Error|Input/output error",
                  "MyOutFile::Close|30 lines could not be written to " + Path("out.txt")}));
    EXPECT_EQ(Files(), (std::vector<std::string>{"a.txt", "b.txt", "out.txt", "out.txt.1.$$$"}));
    EXPECT_EQ(Sorted(ReadOutput("out.txt")), Sorted(Addresses(0, 30)));
    EXPECT_EQ(Sorted(ReadOutput("out.txt.1.$$$")), Sorted(Addresses(100, 30)));
}

TEST_F(MergeWithTheDestination, DestinationThatCannotBeDeletedIsReplacedByTheResult) {
    FailingFiles files;
    files.fails = [&](const std::string& op, const std::string& path) {
        return op == "delete" && path == Path("out.txt") && fs::exists(path);
    };
    RunTwoSources(&files);
    EXPECT_EQ(recorder_.ErrorTexts(), std::vector<std::string>{});
    EXPECT_EQ(Files(), (std::vector<std::string>{"a.txt", "b.txt", "out.txt"}));
    EXPECT_EQ(Sorted(ReadOutput("out.txt")), Sorted(Addresses(0, 30) + Addresses(100, 30)));
}

TEST_F(SweepFindings, FullDiskIsReportedOncePerOutputWhateverTheSources) {
    WriteSource("a.txt", Addresses(0, 20));
    WriteSource("b.txt", Addresses(100, 30));
    FailingFiles files;
    files.error = ENOSPC;
    files.fails = [&](const std::string& op, const std::string& path) {
        return op == "write" && path == Path("out.txt");
    };
    platform::SetFilesForTesting(&files);
    RunRequest(Path("a.txt") + "," + Path("b.txt"), "x.test", Path("out.txt"), "/sf");
    platform::SetFilesForTesting(nullptr);
    EXPECT_EQ(recorder_.ErrorTexts(),
              (std::vector<std::string>{
                  "System Error|No space left on device",
                  "MyOutFile::Close|50 lines could not be written to " + Path("out.txt")}));
}

TEST_F(SweepFindings, SortedOutputWhoseRunsAndMergeFailIsReportedOnce) {
    // The first source gives the destination; the second is written in several runs, of
    // which only the first reaches the disk, and its merge with the destination fails too.
    OutputPool::SetLimitsForTesting(8, 4096);
    WriteSource("a.txt", Addresses(0, 5));
    WriteSource("b.txt", Addresses(100, 400));
    FailingFiles files;
    files.error = ENOSPC;
    int runWrites = 0;
    files.fails = [&](const std::string& op, const std::string& path) {
        return op == "write" && path.ends_with(".$$$") && ++runWrites > 2;
    };
    platform::SetFilesForTesting(&files);
    RunRequest(Path("a.txt") + "," + Path("b.txt"), "x.test", Path("out.txt"), "/s /sf");
    platform::SetFilesForTesting(nullptr);
    std::vector<std::string> errors = recorder_.ErrorTexts();
    ASSERT_EQ(errors.size(), 2u) << ::testing::PrintToString(errors);
    EXPECT_EQ(errors[0], "System Error|No space left on device");
    EXPECT_TRUE(errors[1].starts_with("MyOutFile::Close|")) << errors[1];
    EXPECT_TRUE(errors[1].ends_with(" lines could not be written to " + Path("out.txt")))
        << errors[1];
}

TEST_F(SweepFindings, FailedExistenceTestNeverLeavesAnOldOutputToBeWrittenOn) {
    // A planned output, and a split output, each with an old file that the existence test
    // fails to see.
    for (const char* domains : {"x.test", ""}) {
        SCOPED_TRACE(std::string("domains \"") + domains + "\"");
        recorder_.calls.clear();
        WriteSource("a.txt", "a@x.test\r\nb@x.test\r\n");
        WriteSource("out_x_test.txt", "old@x.test\r\n");
        FailingFiles files;
        files.fails = [&](const std::string& op, const std::string& path) {
            return op == "exists" && path == Path("out_x_test.txt");
        };
        platform::SetFilesForTesting(&files);
        RunRequest(Path("a.txt"), domains, Path("out.txt"), "");
        platform::SetFilesForTesting(nullptr);
        EXPECT_EQ(recorder_.ErrorTexts(), std::vector<std::string>{});
        EXPECT_EQ(ReadOutput("out_x_test.txt"), Lines({"a@x.test", "b@x.test"}));
    }
}

TEST_F(SweepFindings, FailedDeletionOfAnOutputThatDoesNotExistIsNoFailure) {
    // A read-only folder answers a deletion with EROFS even when there is nothing to delete.
    for (const char* domains : {"x.test", ""}) {
        SCOPED_TRACE(std::string("domains \"") + domains + "\"");
        recorder_.calls.clear();
        WriteSource("a.txt", "a@x.test\r\n");
        fs::remove(Path("out_x_test.txt"));
        FailingFiles files;
        files.error = EROFS;
        files.fails = [&](const std::string& op, const std::string&) { return op == "delete"; };
        platform::SetFilesForTesting(&files);
        RunRequest(Path("a.txt"), domains, Path("out.txt"), "");
        platform::SetFilesForTesting(nullptr);
        EXPECT_EQ(recorder_.ErrorTexts(), std::vector<std::string>{});
        EXPECT_EQ(ReadOutput("out_x_test.txt"), Lines({"a@x.test"}));
    }
}

}  // namespace
}  // namespace enginetest
