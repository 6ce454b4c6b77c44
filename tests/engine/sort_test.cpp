#include "engine/sort.h"
#include "engine/out_file.h"
#include "engine/scanner.h"

#include "engine_test_support.h"

namespace enginetest {
namespace {

int Sign(int n) {
    return n < 0 ? -1 : (n > 0 ? 1 : 0);
}

struct OrderCase {
    const char* a;
    const char* b;
    int order;  // -1, 0 or 1
};

class CompareLinesCases : public ::testing::TestWithParam<OrderCase> {};

TEST_P(CompareLinesCases, OrdersByAddressLetterCaseAside) {
    SetDelimiters("\t,;|");
    const OrderCase& c = GetParam();
    EXPECT_EQ(Sign(CompareLines(c.a, c.b)), c.order) << c.a << " vs " << c.b;
    EXPECT_EQ(Sign(CompareLines(c.b, c.a)), -c.order) << c.b << " vs " << c.a;
}

INSTANTIATE_TEST_SUITE_P(
    CompareLines, CompareLinesCases,
    ::testing::Values(OrderCase{"user@abc.def", "USER@Abc.Def", 0},
                      OrderCase{"Bob;user@abc.def;1", "user@abc.def", 0},
                      OrderCase{"Bob;user@abc.def;1", "Ann;user@abc.def;2", 0},
                      OrderCase{"zz@a", "no address", -1}, OrderCase{"apple", "Banana", -1},
                      OrderCase{"same", "SAME", 0}, OrderCase{"a@b", "a@bc", -1},
                      OrderCase{"b@a", "a@z", 1},
                      OrderCase{"\"a@b\"", "a@b", -1},     // quotes stay part of the key
                      OrderCase{"x\xE9@b", "x\xC9@b", 1},  // only A-Z fold
                      OrderCase{"_@b", "a@b", -1},  // '_' (95) sorts before 'a' but after 'A'
                      OrderCase{"a@bcdefgh1", "A@BCDEFGH2", -1}));

class SortWriter : public EngineTest {
  protected:
    // Writes `lines` to a sort-mode writer on out.txt and closes it.
    void SortLines(const std::vector<std::string>& lines, bool dedup, int* stopFlag = nullptr) {
        MyOutFile writer(Recorder::Callback, &recorder_);
        writer.Open(Path("out.txt"), true, true, dedup);
        for (const std::string& line : lines)
            writer.WriteLine(line.c_str());
        writer.Close(stopFlag);
    }
    std::vector<std::string> Merges() const {
        std::vector<std::string> texts;
        for (const Call& c : recorder_.WithTitle("Merging...")) {
            if (c.percent == 0)
                texts.push_back(c.text);
        }
        return texts;
    }
    std::string Run(int n) const { return Path("out.txt") + "." + std::to_string(n) + ".$$$"; }
    std::string Merge(const std::string& a, const std::string& b, const std::string& out) const {
        return a + " +\n\r" + b + " ->\n\r" + out;
    }
    // One of 70 bytes that are all different letter case aside: digits, capitals, 128-161.
    static char Letter(int i) {
        return static_cast<char>(i < 10 ? '0' + i : (i < 36 ? 'A' + i - 10 : 128 + i - 36));
    }
    // n lines of three bytes in a shuffled order, all different up to 343,000.
    static std::vector<std::string> ThreeByteLines(int n) {
        std::vector<std::string> lines;
        for (int i = 0; i < n; ++i) {
            int k = static_cast<int>((static_cast<long long>(i) * 7919) % n) % 343000;
            lines.push_back({Letter(k / 4900), Letter(k / 70 % 70), Letter(k % 70)});
        }
        return lines;
    }
    static bool IsSorted(const std::string& text) {
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos;
             start = end + 2) {
            lines.push_back(text.substr(start, end - start));
        }
        for (std::size_t i = 1; i < lines.size(); ++i) {
            if (CompareLines(lines[i - 1].c_str(), lines[i].c_str()) > 0)
                return false;
        }
        return true;
    }
    void SetUp() override {
        EngineTest::SetUp();
        SetDelimiters("\t,;|");
    }
};

TEST_F(SortWriter, OneChunkTakesTheDestinationNameWithoutAMerge) {
    SortLines({"c@x", "no at", "A@x", "b@x", "a@x"}, true);
    EXPECT_EQ(ReadOutput("out.txt"), Lines({"A@x", "b@x", "c@x", "no at"}));
    EXPECT_TRUE(Merges().empty());
    EXPECT_EQ(Files(), std::vector<std::string>{"out.txt"});
}

TEST_F(SortWriter, DuplicatesByAddressAreRemovedOnlyWithDedup) {
    SortLines({"Bob;u@x.org;1", "Ann;U@X.org;2", "v@x.org"}, false);
    EXPECT_EQ(ReadOutput("out.txt").size(),
              Lines({"Bob;u@x.org;1", "Ann;U@X.org;2", "v@x.org"}).size());
    fs::remove(Path("out.txt"));
    SortLines({"Bob;u@x.org;1", "Ann;U@X.org;2", "v@x.org"}, true);
    std::string sorted = ReadOutput("out.txt");
    EXPECT_TRUE(sorted == Lines({"Bob;u@x.org;1", "v@x.org"}) ||
                sorted == Lines({"Ann;U@X.org;2", "v@x.org"}))
        << sorted;
}

TEST_F(SortWriter, OneMoreLineThanAChunkHoldsMakesTwoRuns) {
    std::vector<std::string> lines = ThreeByteLines(MyOutFile::kMaxChunkLines + 1);
    SortLines(lines, false);
    // Run 1 became the destination; run 2 and the destination were merged into run 3.
    EXPECT_EQ(Merges(), std::vector<std::string>{Merge(Run(2), Path("out.txt"), Run(3))});
    std::string sorted = ReadOutput("out.txt");
    EXPECT_EQ(sorted.size(), lines.size() * 5);
    EXPECT_TRUE(IsSorted(sorted));
    EXPECT_EQ(Files(), std::vector<std::string>{"out.txt"});
}

TEST_F(SortWriter, RunsAreMergedOldestFirstAndTheLastOneWithTheDestination) {
    // Four chunks: three full ones and one line.
    std::vector<std::string> lines = ThreeByteLines(3 * MyOutFile::kMaxChunkLines + 1);
    SortLines(lines, true);
    std::string dest = Path("out.txt");
    EXPECT_EQ(Merges(), (std::vector<std::string>{Merge(Run(2), Run(3), Run(5)),
                                                  Merge(Run(4), Run(5), Run(6)),
                                                  Merge(Run(6), dest, Run(7))}));
    std::string sorted = ReadOutput("out.txt");
    EXPECT_EQ(sorted.size(), 343000u * 5);  // every three-byte line once
    EXPECT_TRUE(IsSorted(sorted));
    EXPECT_EQ(Files(), std::vector<std::string>{"out.txt"});
    // Progress of each merge starts at 0 and reaches 100.
    std::vector<Call> merging = recorder_.WithTitle("Merging...");
    EXPECT_EQ(merging.back().percent, 100);
}

TEST_F(SortWriter, DuplicatesInDifferentChunksOccurOnce) {
    std::vector<std::string> lines(MyOutFile::kMaxChunkLines, "x@dup.org");
    lines.push_back("X@DUP.org");
    lines.push_back("y@other.org");
    SortLines(lines, true);
    // Run 1 became the destination; run 2 is the first input of the last merge and wins.
    EXPECT_EQ(ReadOutput("out.txt"), Lines({"X@DUP.org", "y@other.org"}));
}

TEST_F(SortWriter, LaterCloseMergesWithTheDestinationAndKeepsTheNewLineOfEqualOnes) {
    SortLines({"b@x;old", "d@x"}, true);
    SortLines({"c@x", "b@x;new", "a@x"}, true);
    EXPECT_EQ(ReadOutput("out.txt"), Lines({"a@x", "b@x;new", "c@x", "d@x"}));
    EXPECT_EQ(Merges(), std::vector<std::string>{Merge(Run(1), Path("out.txt"), Run(2))});
    EXPECT_EQ(Files(), std::vector<std::string>{"out.txt"});
}

TEST_F(SortWriter, LinesOfAnyLengthAreKept) {
    std::string k1024(1024 - 4, 'k'), k1025(1025 - 4, 'l'),
        huge(MyOutFile::kSortCapacity + 10, 'h');
    SortLines({"c@x;" + huge, "b@x;" + k1025, "a@x;" + k1024, "d@x"}, false);
    EXPECT_EQ(ReadOutput("out.txt"), Lines({"a@x;" + k1024, "b@x;" + k1025, "c@x;" + huge, "d@x"}));
    EXPECT_EQ(Files(), std::vector<std::string>{"out.txt"});
}

TEST_F(SortWriter, StopAtCloseLeavesTheRunsWrittenSoFar) {
    std::vector<std::string> lines = ThreeByteLines(MyOutFile::kMaxChunkLines + 1);
    int stop = 1;
    SortLines(lines, false, &stop);
    EXPECT_EQ(Files(), std::vector<std::string>{"out.txt.1.$$$"});
    EXPECT_EQ(fs::file_size(Run(1)), MyOutFile::kMaxChunkLines * 5u);
}

TEST_F(SortWriter, StopDuringAMergeLeavesItsFilesAndTheQueuedRuns) {
    WriteSource("out.txt", "0@x\r\n");
    std::vector<std::string> lines = ThreeByteLines(2 * MyOutFile::kMaxChunkLines + 1);
    recorder_.answer = [](const Call& c) {
        return c.title == "Merging..." && c.percent > 0 ? 1 : 0;
    };
    int stop = 0;
    SortLines(lines, false, &stop);
    EXPECT_EQ(stop, 1);
    // Runs 1 and 2 were being merged into run 4; run 3 was queued.
    EXPECT_EQ(Files(), (std::vector<std::string>{"out.txt", "out.txt.1.$$$", "out.txt.2.$$$",
                                                 "out.txt.3.$$$", "out.txt.4.$$$"}));
    EXPECT_EQ(ReadOutput("out.txt"), "0@x\r\n");
}

TEST_F(SortWriter, StopBeforeAMergeStartsOpensNothing) {
    std::vector<std::string> lines = ThreeByteLines(MyOutFile::kMaxChunkLines + 1);
    recorder_.answer = [](const Call& c) { return c.title == "Merging..." ? 1 : 0; };
    int stop = 0;
    SortLines(lines, false, &stop);
    EXPECT_EQ(stop, 1);
    EXPECT_EQ(Files(), (std::vector<std::string>{"out.txt", "out.txt.2.$$$"}));
}

TEST_F(SortWriter, MergeOutputThatCannotBeCreatedKeepsBothInputs) {
    FailingFiles files;
    files.fails = [&](const std::string& op, const std::string& path) {
        return op == "create" && path == Run(3);
    };
    platform::SetFilesForTesting(&files);
    WriteSource("out.txt", "0@x\r\n");
    std::vector<std::string> lines = ThreeByteLines(MyOutFile::kMaxChunkLines + 1);
    SortLines(lines, false);
    EXPECT_EQ(recorder_.ErrorTexts(), std::vector<std::string>{"System Error|Input/output error"});
    // Runs 1 and 2 were to be merged into run 3; the schedule stopped with everything kept.
    EXPECT_EQ(Files(), (std::vector<std::string>{"out.txt", "out.txt.1.$$$", "out.txt.2.$$$"}));
    EXPECT_EQ(ReadOutput("out.txt"), "0@x\r\n");
}

TEST_F(SortWriter, MergeOutputThatCannotBeWrittenKeepsBothInputs) {
    FailingFiles files;
    files.fails = [&](const std::string& op, const std::string& path) {
        return op == "write" && path == Run(3);
    };
    platform::SetFilesForTesting(&files);
    std::vector<std::string> lines = ThreeByteLines(MyOutFile::kMaxChunkLines + 1);
    SortLines(lines, false);
    EXPECT_FALSE(recorder_.Errors().empty());
    EXPECT_EQ(Files(), (std::vector<std::string>{"out.txt", "out.txt.2.$$$"}));
    EXPECT_EQ(fs::file_size(Path("out.txt")) + fs::file_size(Run(2)), lines.size() * 5);
}

TEST_F(SortWriter, MergeInputThatCannotBeOpenedCountsAsEmpty) {
    FailingFiles files;
    files.fails = [&](const std::string& op, const std::string& path) {
        return op == "open" && path == Run(2);
    };
    platform::SetFilesForTesting(&files);
    std::vector<std::string> lines = ThreeByteLines(MyOutFile::kMaxChunkLines + 1);
    SortLines(lines, false);
    EXPECT_EQ(recorder_.ErrorTexts(),
              std::vector<std::string>{"MyInFile::Init|Could not open file: " + Run(2)});
    EXPECT_EQ(fs::file_size(Path("out.txt")), MyOutFile::kMaxChunkLines * 5u);
}

TEST_F(SortWriter, StopDuringTheFirstReadOfAMergeDeletesNoInput) {
    std::vector<std::string> lines = ThreeByteLines(MyOutFile::kMaxChunkLines + 1);
    // Answers 1 exactly once: to the first block of the first input.
    int merging = 0;
    recorder_.answer = [&](const Call& c) {
        return c.title == "Merging..." && ++merging == 2 ? 1 : 0;
    };
    int stop = 0;
    SortLines(lines, false, &stop);
    EXPECT_EQ(stop, 1);
    EXPECT_TRUE(Exists("out.txt.2.$$$"));
    EXPECT_EQ(fs::file_size(Path("out.txt")) + fs::file_size(Run(2)), lines.size() * 5);
}

}  // namespace
}  // namespace enginetest
