// SPDX-License-Identifier: MIT
#include "engine/sort.h"
#include "engine/out_file.h"
#include "engine/scanner.h"

#include "engine_test_support.h"

#include <gmock/gmock.h>

#include <cctype>
#include <random>
#include <set>

namespace enginetest {
namespace {

// Reduces a comparison result to -1, 0 or 1, so results of any size can be matched against the
// signs written in the cases.
int Sign(int n) {
    return n < 0 ? -1 : (n > 0 ? 1 : 0);
}

// One row of the CompareLines table: two lines and the sign expected for a against b. The test
// also checks b against a for the negated sign, so every row covers both directions.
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

// The rows cover several behaviours. Folding pairs only A-Z with a-z, so 0xE9 and 0xC9 stay apart.
// The key is cut out by delimiters. A line with an '@' sorts before one without. A key sorts
// before its own extension ("a@b" before "a@bc"). The last row has keys longer than eight bytes.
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

// The order written as plainly as possible: the key byte by byte, folded.
int PlainOrder(const std::string& a, const std::string& b) {
    auto key = [](const std::string& line) -> std::pair<bool, std::string> {
        std::size_t at = line.find('@');
        if (at == std::string::npos)
            return {false, line};
        std::size_t end = at + 1;
        while (end < line.size() && !IsDelimiter(static_cast<unsigned char>(line[end])))
            ++end;
        std::size_t start = at;
        while (start > 0 && !IsDelimiter(static_cast<unsigned char>(line[start - 1])))
            --start;
        // When '@' is itself a delimiter, the key is only the text after it up to the next
        // delimiter, and the part before it is dropped.
        if (IsDelimiter('@'))
            start = at + 1;
        return {true, line.substr(start, end - start)};
    };
    auto [aHasAt, aKey] = key(a);
    auto [bHasAt, bKey] = key(b);
    // Any line with an address orders before any line without one, whatever the rest of the text.
    if (aHasAt != bHasAt)
        return aHasAt ? -1 : 1;
    // Compares folded bytes up to the shorter key's length. On a tie the shorter key comes first,
    // so "a@b" sorts before "a@bc".
    for (std::size_t i = 0; i < aKey.size() && i < bKey.size(); ++i) {
        int x = FoldCase(static_cast<unsigned char>(aKey[i]));
        int y = FoldCase(static_cast<unsigned char>(bKey[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return aKey.size() < bKey.size() ? -1 : (aKey.size() > bKey.size() ? 1 : 0);
}

TEST(CompareLines, AgreesWithAPlainByteWiseOrderOnRandomLines) {
    // Keys of every length around the eight-byte steps, over letters of both cases, the
    // bytes around them ('@' 64, '[' 91, '`' 96, '{' 123) and high bytes.
    SetDelimiters("\t,;|");
    // Mixes letters of both cases, the bytes just outside A-Z and a-z, the delimiters ',' and ';',
    // a digit and bytes above 127.
    const std::string alphabet = "aAzZ@[`{_,;0\xC0\xE0\xFF";
    // A fixed seed makes the 20000 pairs the same on every run, so a failure reproduces.
    std::mt19937 random(5);
    auto line = [&]() {
        std::string text;
        for (std::size_t n = random() % 30; n > 0; --n)
            text += alphabet[random() % alphabet.size()];
        return text;
    };
    for (int i = 0; i < 20000; ++i) {
        // One pair in three starts as two identical strings, so equal and near-equal keys are met
        // often rather than almost never.
        std::string a = line(), b = random() % 3 == 0 ? a : line();
        if (!b.empty() && random() % 2)
            b[random() % b.size()] ^= 0x20;  // the same letter in the other case, or not
        ASSERT_EQ(Sign(CompareLines(a.c_str(), b.c_str())), PlainOrder(a, b))
            << "[" << a << "] vs [" << b << "]";
    }
}

// Users come from a pool of 500 over three domains, and half the lines are upper-cased whole. Many
// lines therefore share a key while differing in case or prefix.
TEST(SortChunk, OrdersAsCompareLinesAndKeepsOneOfEqualLines) {
    SetDelimiters("\t,;|");
    std::mt19937 random(9);
    std::vector<std::string> lines;
    for (int i = 0; i < 3000; ++i) {
        std::string user = std::to_string(random() % 500);
        // About one line in seven has no '@' and must sort after every line with an address.
        std::string line = random() % 7 == 0 ? "no address " + user
                                             : "Name,U" + user + "ser@Dom" +
                                                   std::to_string(random() % 3) + ".test,x";
        if (random() % 2)
            for (char& c : line)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        lines.push_back(line);
    }
    std::string chunk;
    // starts holds each line's byte offset in chunk. Each line is stored followed by a '\0' and a
    // '\n', which is the layout SortChunk is handed here.
    std::vector<std::uint32_t> starts;
    for (const std::string& line : lines) {
        starts.push_back(static_cast<std::uint32_t>(chunk.size()));
        chunk += line + '\0' + '\n';
    }
    for (bool dedup : {false, true}) {
        std::vector<char> image;
        // SortChunk writes the sorted lines into image, each ending in "\r\n", and returns how
        // many it wrote. The loop below splits on "\r\n" to get them back.
        std::size_t count = SortChunk(chunk.data(), chunk.size(), starts, dedup, &image);
        std::vector<std::string> sorted;
        std::string text(image.begin(), image.end());
        for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos;
             start = end + 2)
            sorted.push_back(text.substr(start, end - start));
        ASSERT_EQ(sorted.size(), count);
        for (std::size_t i = 1; i < sorted.size(); ++i) {
            int order = PlainOrder(sorted[i - 1], sorted[i]);
            // Without dedup, neighbours may be equal (order 0). With dedup, each must be strictly
            // less than the next, so no two kept lines share a key.
            ASSERT_LE(order, dedup ? -1 : 0) << sorted[i - 1] << " / " << sorted[i];
        }
        // Every line is kept, or (with dedup) is equal to one kept.
        std::multiset<std::string> kept(sorted.begin(), sorted.end());
        for (const std::string& line : lines) {
            bool found =
                dedup ? std::any_of(sorted.begin(), sorted.end(),
                                    [&](const std::string& s) { return PlainOrder(s, line) == 0; })
                      : kept.count(line) > 0;
            ASSERT_TRUE(found) << line;
        }
        if (!dedup) {
            EXPECT_EQ(sorted.size(), lines.size());
        }
    }
}

// Fixture for sort-mode writers. It records progress and error callbacks in recorder_, reads
// out.txt and run files back, and sets the same delimiters as the tests above.
class SortWriter : public EngineTest {
  protected:
    // Writes `lines` to a sort-mode writer on out.txt and closes it.
    void SortLines(const std::vector<std::string>& lines, bool dedup, int* stopFlag = nullptr) {
        MyOutFile writer(Recorder::Callback, &recorder_);
        writer.Open(Path("out.txt"), true, true, dedup);
        for (const std::string& line : lines)
            writer.WriteLine(line.c_str());
        // Close gets the caller's stop flag, so tests can start a close already stopped and see
        // afterwards whether the flag was set.
        writer.Close(stopFlag);
    }
    // Each merge reports "Merging..." calls. The call at 0 percent starts the merge, and its text
    // names the two inputs and the output, so this list gives the merge schedule in order.
    std::vector<std::string> Merges() const {
        std::vector<std::string> texts;
        for (const Call& c : recorder_.WithTitle("Merging...")) {
            if (c.percent == 0)
                texts.push_back(c.text);
        }
        return texts;
    }
    // A run is named after the destination with its number and ".$$$" added, so run 3 is
    // out.txt.3.$$$.
    std::string Run(int n) const { return Path("out.txt") + "." + std::to_string(n) + ".$$$"; }
    // Builds the text of a merge's first call: first input and " +", second input and " ->", then
    // the output, with "\n\r" between them.
    std::string Merge(const std::string& a, const std::string& b, const std::string& out) const {
        return a + " +\n\r" + b + " ->\n\r" + out;
    }
    // One of 70 bytes that are all different letter case aside: digits, capitals, 128-161.
    static char Letter(int i) {
        // For example, Letter(9) is '9', Letter(10) is 'A' and Letter(36) is byte 128. No two
        // differ only in letter case, so CompareLines never folds two of them together.
        return static_cast<char>(i < 10 ? '0' + i : (i < 36 ? 'A' + i - 10 : 128 + i - 36));
    }
    // n lines of three bytes in a shuffled order, all different up to 343,000.
    static std::vector<std::string> ThreeByteLines(int n) {
        std::vector<std::string> lines;
        for (int i = 0; i < n; ++i) {
            // Multiplying by 7919 modulo n scatters the order, and when 7919 and n share no factor
            // each value 0..n-1 occurs once. The second modulo folds larger values onto the
            // 70*70*70 keys, so n above 343,000 repeats lines. The three letters are k's base-70
            // digits: k = 5000 gives 1, 1 and 30, which is the line "11U".
            int k = static_cast<int>((static_cast<long long>(i) * 7919) % n) % 343000;
            lines.push_back({Letter(k / 4900), Letter(k / 70 % 70), Letter(k % 70)});
        }
        return lines;
    }
    // Text after the last "\r\n" is not looked at; a cut last line is caught by the per-file check
    // in StopsAndFailures.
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

// One chunk is sorted and written straight to out.txt, so there is no "Merging..." call and no run
// file. "A@x" and "a@x" are equal and dedup keeps one; "no at" goes last as the only line without
// an address.
TEST_F(SortWriter, OneChunkTakesTheDestinationNameWithoutAMerge) {
    SortLines({"c@x", "no at", "A@x", "b@x", "a@x"}, true);
    EXPECT_EQ(ReadOutput("out.txt"), Lines({"A@x", "b@x", "c@x", "no at"}));
    EXPECT_TRUE(Merges().empty());
    EXPECT_EQ(Files(), std::vector<std::string>{"out.txt"});
}

TEST_F(SortWriter, DuplicatesByAddressAreRemovedOnlyWithDedup) {
    SortLines({"Bob;u@x.org;1", "Ann;U@X.org;2", "v@x.org"}, false);
    // Only the count is compared, since without dedup the two equal lines may come out in either
    // order.
    EXPECT_EQ(ReadOutput("out.txt").size(),
              Lines({"Bob;u@x.org;1", "Ann;U@X.org;2", "v@x.org"}).size());
    fs::remove(Path("out.txt"));
    SortLines({"Bob;u@x.org;1", "Ann;U@X.org;2", "v@x.org"}, true);
    std::string sorted = ReadOutput("out.txt");
    // Which of two equal lines survives is not defined.
    EXPECT_THAT(sorted, ::testing::AnyOf(Lines({"Bob;u@x.org;1", "v@x.org"}),
                                         Lines({"Ann;U@X.org;2", "v@x.org"})));
}

TEST_F(SortWriter, OneMoreLineThanAChunkHoldsMakesTwoRuns) {
    // Each line is written as five bytes, three letters and "\r\n", which gives the size check
    // below.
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
    // Run 1 became out.txt. The other runs are then merged pairwise from the oldest, each output
    // taking the next free number: 2 and 3 into 5, then 4 and 5 into 6. Only the last merge takes
    // the destination, and its output 7 replaces out.txt.
    EXPECT_EQ(Merges(), (std::vector<std::string>{Merge(Run(2), Run(3), Run(5)),
                                                  Merge(Run(4), Run(5), Run(6)),
                                                  Merge(Run(6), dest, Run(7))}));
    std::string sorted = ReadOutput("out.txt");
    // With dedup, repeated three-byte lines across the chunks collapse, so the size counts each
    // distinct line once.
    EXPECT_EQ(sorted.size(), 343000u * 5);  // every three-byte line once
    EXPECT_TRUE(IsSorted(sorted));
    EXPECT_EQ(Files(), std::vector<std::string>{"out.txt"});
    // Progress of each merge starts at 0 and reaches 100.
    std::vector<Call> merging = recorder_.WithTitle("Merging...");
    EXPECT_EQ(merging.back().percent, 100);
}

TEST_F(SortWriter, DuplicatesInDifferentChunksOccurOnce) {
    // The first chunk holds copies of one address only; with dedup it shrinks to a single line
    // before it becomes the destination.
    std::vector<std::string> lines(MyOutFile::kMaxChunkLines, "x@dup.org");
    lines.push_back("X@DUP.org");
    lines.push_back("y@other.org");
    SortLines(lines, true);
    // Run 1 became the destination; run 2 is the first input of the last merge and wins.
    EXPECT_EQ(ReadOutput("out.txt"), Lines({"X@DUP.org", "y@other.org"}));
}

// The second SortLines opens out.txt while it holds the first result. Its single chunk is run 1
// and is merged with that destination into run 2. Of the two "b@x" lines, the one from the new run
// is kept.
TEST_F(SortWriter, LaterCloseMergesWithTheDestinationAndKeepsTheNewLineOfEqualOnes) {
    SortLines({"b@x;old", "d@x"}, true);
    SortLines({"c@x", "b@x;new", "a@x"}, true);
    EXPECT_EQ(ReadOutput("out.txt"), Lines({"a@x", "b@x;new", "c@x", "d@x"}));
    EXPECT_EQ(Merges(), std::vector<std::string>{Merge(Run(1), Path("out.txt"), Run(2))});
    EXPECT_EQ(Files(), std::vector<std::string>{"out.txt"});
}

TEST_F(SortWriter, LinesOfAnyLengthAreKept) {
    // With the four-byte prefix these make lines of exactly 1024 and 1025 bytes, plus one longer
    // than kSortCapacity, which must still come out whole.
    std::string k1024(1024 - 4, 'k'), k1025(1025 - 4, 'l'),
        huge(MyOutFile::kSortCapacity + 10, 'h');
    SortLines({"c@x;" + huge, "b@x;" + k1025, "a@x;" + k1024, "d@x"}, false);
    EXPECT_EQ(ReadOutput("out.txt"), Lines({"a@x;" + k1024, "b@x;" + k1025, "c@x;" + huge, "d@x"}));
    EXPECT_EQ(Files(), std::vector<std::string>{"out.txt"});
}

// ---- Stops and failures: one skeleton, a row each ----

// What a sort-mode writer leaves when it is stopped or an operation fails. Runs below are
// named by number; "dest" is out.txt.
struct StopOrFailCase {
    const char* name;
    bool destination;    // out.txt holds "0@x" before the writer starts
    std::size_t chunks;  // full chunks of three-byte lines, then one line more
    // Answers to "Merging..." calls, counted from 1 (1 to that call stops); 0: no stop.
    int stopAtMergeCall;
    bool stopAtClose;                 // the writer is closed with its stop flag set
    const char* failing;              // "op run" makes that operation on that run fail ("create 3")
    bool failOnce;                    // only the first such operation fails
    bool stops;                       // the caller's stop flag is set afterwards
    std::vector<std::string> files;   // what the folder holds afterwards
    std::vector<std::string> errors;  // "caption|message"; {run} stands for a run's name
    // Whether every line given (and the old destination's) is still in some file, whole.
    bool nothingLost;
};

class StopsAndFailures : public SortWriter, public ::testing::WithParamInterface<StopOrFailCase> {
  protected:
    // Maps a token from a row to a path. "dest" is out.txt, and any other token is read as a run
    // number, so "3" gives out.txt.3.$$$.
    std::string NameOf(const std::string& token) const {
        return token == "dest" ? Path("out.txt") : Run(std::stoi(token));
    }
};

TEST_P(StopsAndFailures, LeaveTheDesignedFilesAndOnlyWholeLines) {
    const StopOrFailCase& c = GetParam();
    // The old destination is one five-byte line, which the nothingLost byte count below adds.
    if (c.destination)
        WriteSource("out.txt", "0@x\r\n");
    FailingFiles files;
    std::string failingOp, failingFile;
    if (*c.failing) {
        std::string rule = c.failing;
        // A rule is an operation name, a space and a token: "write 3" makes writes to
        // out.txt.3.$$$ fail.
        failingOp = rule.substr(0, rule.find(' '));
        failingFile = NameOf(rule.substr(rule.find(' ') + 1));
    }
    int failures = 0;
    files.fails = [&](const std::string& op, const std::string& path) {
        // With failOnce, the counter lets only the first matching call fail; later calls of that
        // operation on that file go through.
        return op == failingOp && path == failingFile && (!c.failOnce || failures++ == 0);
    };
    files.SetShortWrites(true);
    // The failing file layer is installed only while the writer runs, and is taken out again
    // before the results are read back.
    platform::SetFilesForTesting(&files);
    int mergeCalls = 0;
    // Counts every "Merging..." call, progress ones included, and answers 1 only to the
    // stopAtMergeCall-th. A row with 0 never matches because the count starts at 1.
    recorder_.answer = [&](const Call& call) {
        return call.title == "Merging..." && ++mergeCalls == c.stopAtMergeCall ? 1 : 0;
    };
    std::vector<std::string> lines = ThreeByteLines(c.chunks * MyOutFile::kMaxChunkLines + 1);
    // stopAtClose rows set the flag before Close; the check below then sees whether it is still
    // set afterwards.
    int stop = c.stopAtClose ? 1 : 0;
    SortLines(lines, false, &stop);
    platform::SetFilesForTesting(nullptr);

    EXPECT_EQ(stop, c.stops ? 1 : 0);
    EXPECT_EQ(Files(), c.files);
    std::vector<std::string> errors;
    // Only the first {token} in each message is replaced by its path, which is all the rows need.
    for (std::string error : c.errors) {
        std::size_t at = error.find('{');
        if (at != std::string::npos) {
            std::size_t end = error.find('}', at);
            error.replace(at, end - at + 1, NameOf(error.substr(at + 1, end - at - 1)));
        }
        errors.push_back(error);
    }
    EXPECT_EQ(recorder_.ErrorTexts(), errors);
    // Every file holds whole lines only, each sorted.
    std::uint64_t bytes = 0;
    for (const std::string& name : Files()) {
        std::string text = ReadOutput(name);
        if (!text.empty()) {
            // A file ending in "\r\n" holds no cut line. An empty file skips this check.
            EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << name;
        }
        EXPECT_TRUE(IsSorted(text)) << name;
        bytes += text.size();
    }
    if (c.nothingLost) {
        // When nothing is lost, the files together hold every given line's five bytes plus the old
        // destination's line, whether merged or still waiting in runs.
        EXPECT_EQ(bytes, lines.size() * 5 + (c.destination ? 5 : 0));
    }
}

using V = std::vector<std::string>;
INSTANTIATE_TEST_SUITE_P(
    SortWriter, StopsAndFailures,
    ::testing::Values(
        // Stops.
        StopOrFailCase{"StopAtCloseLeavesTheRunsWrittenSoFar", false, 1, 0, true, "", false, true,
                       V{"out.txt.1.$$$"}, V{}, false},
        StopOrFailCase{
            "StopDuringAMergeLeavesItsFilesAndTheQueuedRuns", true, 2, 2, false, "", false, true,
            V{"out.txt", "out.txt.1.$$$", "out.txt.2.$$$", "out.txt.3.$$$", "out.txt.4.$$$"}, V{},
            false},
        StopOrFailCase{"StopBeforeAMergeStartsOpensNothing", false, 1, 1, false, "", false, true,
                       V{"out.txt", "out.txt.2.$$$"}, V{}, true},
        StopOrFailCase{"StopDuringTheFirstReadOfAMergeDeletesNoInput", false, 1, 2, false, "",
                       false, true, V{"out.txt", "out.txt.2.$$$", "out.txt.3.$$$"}, V{}, true},
        // Merges that fail keep both inputs and stop the schedule.
        // The lines that never reached the destination are counted.
        StopOrFailCase{"MergeOutputThatCannotBeCreatedKeepsBothInputs", true, 1, 0, false,
                       "createNew 3", false, false, V{"out.txt", "out.txt.1.$$$", "out.txt.2.$$$"},
                       V{"System Error|Input/output error",
                         "MyOutFile::Close|327681 lines could not be written to {dest}"},
                       true},
        StopOrFailCase{"MergeOutputThatCannotBeWrittenKeepsBothInputs", false, 1, 0, false,
                       "write 3", false, false, V{"out.txt", "out.txt.2.$$$"},
                       V{"System Error|Input/output error",
                         "MyOutFile::Close|1 line could not be written to {dest}"},
                       true},
        StopOrFailCase{"MergeInputThatCannotBeReadKeepsBothInputs", false, 1, 0, false, "read 2",
                       false, false, V{"out.txt", "out.txt.2.$$$"},
                       V{"MyInFile::ReadNextFileBlock|Error while reading file: {2}",
                         "MyOutFile::Close|1 line could not be written to {dest}"},
                       true},
        StopOrFailCase{"MergeInputThatCannotBeOpenedCountsAsEmpty", false, 1, 0, false, "open 2",
                       false, false, V{"out.txt", "out.txt.2.$$$"},
                       V{"MyInFile::Init|Could not open file: {2}"}, true},
        // Runs that fail are held, never left partial, and written when they can be.
        StopOrFailCase{"RunThatCannotBeCreatedOnceIsWrittenLater", false, 1, 0, false,
                       "createNew 1", true, false, V{"out.txt"},
                       V{"System Error|Input/output error"}, true},
        StopOrFailCase{"RunWrittenHalfIsRemovedAndWrittenAgain", false, 2, 0, false, "write 2",
                       true, false, V{"out.txt"}, V{"System Error|Input/output error"}, true},
        StopOrFailCase{"RunsThatCannotBeCreatedLoseTheirLinesAndSayHowMany", false, 2, 0, false,
                       "createNew 1", false, false, V{},
                       V{"System Error|Input/output error",
                         "MyOutFile::Close|655361 lines could not be written to {dest}"},
                       false},
        // The destination stays as it was until the result replaces it in one step.
        StopOrFailCase{"FinalReplaceThatFailsKeepsTheResultInItsRunAndTheDestination", true, 1, 0,
                       false, "replace 4", false, false, V{"out.txt", "out.txt.4.$$$"},
                       V{"System Error|Input/output error",
                         "MyOutFile::Close|327682 lines could not be written to {dest}"},
                       false}),
    [](const ::testing::TestParamInfo<StopOrFailCase>& row) { return row.param.name; });

// ---- Destinations that are links, and names near the system's limit ----

TEST_F(SortWriter, DestinationThatIsALinkIsWrittenThrough) {
    // Runs once with the link's target missing and once with a one-line target. Each pass removes
    // both so the next starts clean.
    for (bool existing : {false, true}) {
        std::filesystem::create_directories(Path("real"));
        if (existing)
            WriteSource("real/list.txt", "m@x\r\n");
        std::filesystem::create_symlink(Path("real/list.txt"), Path("out.txt"));
        std::vector<std::string> lines = ThreeByteLines(MyOutFile::kMaxChunkLines + 1);
        SortLines(lines, false);
        // After the final replace, out.txt must still be the link, with the sorted result in its
        // target rather than in a file put in the link's place.
        EXPECT_TRUE(std::filesystem::is_symlink(Path("out.txt"))) << existing;
        std::string sorted = ReadOutput("real/list.txt");
        EXPECT_EQ(sorted.size(), lines.size() * 5 + (existing ? 5 : 0)) << existing;
        EXPECT_TRUE(IsSorted(sorted));
        // Apart from the link and the folder, no run file may remain.
        EXPECT_EQ(Files(), (V{"out.txt", "real"}));
        EXPECT_TRUE(recorder_.Errors().empty());
        std::filesystem::remove_all(Path("real"));
        std::filesystem::remove(Path("out.txt"));
    }
}

TEST_F(SortWriter, NameAtTheSystemsLimitSortsAsItWrites) {
    // Two names that differ only past the part a shortened run name keeps.
    std::string first(250, 'n'), second(250, 'n');
    // The names are equal in their first 240 bytes, so shortened run names must not make the two
    // writers' sorts clash.
    second[240] = 'm';
    for (const std::string& name : {first, second}) {
        MyOutFile writer(Recorder::Callback, &recorder_);
        writer.Open(Path(name), true, true, false);
        // Even a ten-digit run number must give a file name of at most 255 bytes.
        EXPECT_LE(std::filesystem::path(writer.RunName(1234567890)).filename().string().size(),
                  255u);
        std::vector<std::string> lines = ThreeByteLines(MyOutFile::kMaxChunkLines + 1);
        for (const std::string& line : lines)
            writer.WriteLine(line.c_str());
        writer.Close(nullptr);
        EXPECT_EQ(ReadOutput(name).size(), lines.size() * 5);
    }
    EXPECT_TRUE(recorder_.Errors().empty());
    // Only the two destinations remain; no shortened run file is left over.
    EXPECT_EQ(Files(), (V{second, first}));
}

}  // namespace
}  // namespace enginetest
