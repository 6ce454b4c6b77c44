// SPDX-License-Identifier: MIT
#include "engine/in_file.h"

#include "engine_test_support.h"

namespace enginetest {
namespace {

// The lines `reader` holds from its current one to the end, as the engine's callers read them.
std::vector<std::string> RemainingLines(MyInFile& reader, int* stop = nullptr) {
    // Each line is copied using textLength() bytes, then ReadNextLine moves on; hasLine() decides
    // when to stop, so a reader that failed or was stopped simply ends the list.
    std::vector<std::string> lines;
    while (reader.hasLine()) {
        lines.push_back(std::string(reader.line(), reader.textLength()));
        reader.ReadNextLine(stop);
    }
    return lines;
}

// Fixture that reads a written file through MyInFile, with the recorder as its callback.
class MyInFileTest : public EngineTest {
  protected:
    // Every line of `bytes`, read with blocks of `blockSize` bytes.
    std::vector<std::string> ReadAll(const std::string& bytes, int blockSize) {
        WriteSource("in.txt", bytes);
        MyInFile reader(Recorder::Callback, &recorder_, "Extracting...");
        // The block size has to be set before Init, because Init already reads the first block.
        reader.SetBlockSizeForTesting(blockSize);
        reader.Init(Path("in.txt"), true);
        int stop = 0;
        std::vector<std::string> lines = RemainingLines(reader, &stop);
        // The recorder's default answer never stops the reader, so the flag must stay 0.
        EXPECT_EQ(stop, 0);
        return lines;
    }
};

struct LineCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

// Blocks of 1, 2 and 7 bytes cut every line end and every CR LF pair at each possible place; the
// last size is the real one.
const int kBlockSizes[] = {1, 2, 7, MyInFile::kBlockSize};

class LineEnds : public MyInFileTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineEnds, AreCutAtEveryBlockSize) {
    for (int blockSize : kBlockSizes) {
        EXPECT_EQ(ReadAll(GetParam().bytes, blockSize), GetParam().lines)
            << "block size " << blockSize;
    }
}

using V = std::vector<std::string>;
// These rows show the rules: CR LF and LF CR are each one end, a CR alone ends a line, empty lines
// are passed over, a zero byte ends a line's text, a line whose first byte is zero still counts as
// an empty line, and high bytes are left unchanged.
INSTANTIATE_TEST_SUITE_P(
    MyInFile, LineEnds,
    ::testing::Values(
        LineCase{"CrLf", "a\r\nb\r\n", V{"a", "b"}},
        LineCase{"LfAndNoFinalTerminator", "a\nb", V{"a", "b"}},
        LineCase{"LfCrIsOneLineEnd", "a\n\rb", V{"a", "b"}},
        LineCase{"CrAlone", "ab\rcd\r", V{"ab", "cd"}},
        LineCase{"LfCrLfIsTwoEndsAndTheEmptyLineIsPassedOver", "a\n\r\nb", V{"a", "b"}},
        LineCase{"EmptyLinesDoNotEndTheFile", "a\n\n\nb\r\r\nc\r\n", V{"a", "b", "c"}},
        LineCase{"LeadingEmptyLines", "\r\n\r\nx\r\n", V{"x"}},
        LineCase{"ZeroByteEndsTheText", std::string("ab\0cd\r\n", 7), V{"ab"}},
        LineCase{"LineOfOnlyAZeroByteIsStillALine", std::string("\0x\nz", 4), V{"", "z"}},
        LineCase{"EmptyFile", "", V{}}, LineCase{"OnlyLineEnds", "\r\n\n\r\r", V{}},
        LineCase{"HighBytesAreKept", "\xE9t\xE9\r\n", V{"\xE9t\xE9"}}),
    [](const ::testing::TestParamInfo<LineCase>& row) { return row.param.name; });

// With 65,535 bytes before it, the CR is the last byte of the first 65,536-byte block and its LF
// is the first byte of the next block; the pair must not produce an empty line.
TEST_F(MyInFileTest, PairSplitAcrossBlocksIsOneLineEnd) {
    std::string bytes(65535, 'x');
    bytes += "\r\ny";  // CR is byte 65,536 and LF byte 65,537
    EXPECT_EQ(ReadAll(bytes, MyInFile::kBlockSize), (V{std::string(65535, 'x'), "y"}));
}

// 7 + 65,529 bytes is exactly one block, so the last line ends together with the data and has no
// terminator.
TEST_F(MyInFileTest, FileOfOneBlockWithoutTerminator) {
    std::string bytes = "first\r\n" + std::string(65536 - 7, 'z');
    EXPECT_EQ(ReadAll(bytes, MyInFile::kBlockSize), (V{"first", std::string(65529, 'z')}));
}

// With a null callback and context, no progress or report reaches a recorder.
TEST_F(MyInFileTest, LongLineSpansBlocksAndGrowsTheLineBuffer) {
    WriteSource("in.txt", std::string(300000, 'q') + "\r\nend\r\n");
    MyInFile reader(nullptr, nullptr);
    reader.Init(Path("in.txt"), true);
    ASSERT_TRUE(reader.hasLine());
    EXPECT_EQ(std::string(reader.line()), std::string(300000, 'q'));
    EXPECT_EQ(reader.textLength(), 300000u);
    // Grown geometrically: never less than the line, never more than twice it.
    EXPECT_GE(reader.lineCapacity(), 300000u);
    EXPECT_LE(reader.lineCapacity(), 600000u);
    ASSERT_TRUE(reader.ReadNextLine(nullptr));
    EXPECT_EQ(std::string(reader.line()), "end");
    EXPECT_FALSE(reader.ReadNextLine(nullptr));
}

// Block sizes 1, 7 and 4096 make both long lines span many reads; at 1 byte, the 100,000-byte line
// alone takes more than 100,000 reads.
TEST_F(MyInFileTest, LinesCrossingManyBlocksAreWholeAtEveryBlockSize) {
    std::string first(100000, 'f'), second(70001, 's');
    for (int blockSize : {1, 7, 4096}) {
        EXPECT_EQ(ReadAll(first + "\n" + second + "\r\nx", blockSize), (V{first, second, "x"}))
            << "block size " << blockSize;
    }
}

// With a limit of 1000 bytes, the 5000-byte line is dropped with one memory report. The lines
// before and after it are kept, including the unterminated 20-byte line, and 7-byte blocks make
// the long line arrive in many pieces.
TEST_F(MyInFileTest, LineTooLongForMemoryIsReportedAndTheFileGoesOn) {
    WriteSource("in.txt", "short\n" + std::string(5000, 'L') + "\nnext\n" + std::string(20, 'M'));
    MyInFile reader(Recorder::Callback, &recorder_);
    reader.SetBlockSizeForTesting(7);
    reader.SetLineLimitForTesting(1000);
    reader.Init(Path("in.txt"), true);
    EXPECT_EQ(RemainingLines(reader), (V{"short", "next", std::string(20, 'M')}));
    EXPECT_EQ(recorder_.ErrorTexts(), V{"System Error|Cannot allocate memory"});
}

// 131,172 bytes with no line end; progress is the share of the file read so far, rounded down:
// 65,536 × 100 / 131,172 = 49 and 131,072 × 100 / 131,172 = 99.
TEST_F(MyInFileTest, ProgressIsReportedOncePerBlockEndingAtOneHundred) {
    WriteSource("in.txt", std::string(65536 * 2 + 100, 'a'));
    // The last three null arguments leave out the group totals and the group text, so progress
    // counts this file alone and names its path.
    MyInFile reader(Recorder::Callback, &recorder_, "Extracting...", nullptr, nullptr, nullptr);
    reader.Init(Path("in.txt"), true);
    while (reader.ReadNextLine(nullptr)) {
    }
    std::vector<int> percents;
    for (const Call& c : recorder_.calls) {
        EXPECT_EQ(c.title, "Extracting...");
        EXPECT_EQ(c.text, Path("in.txt"));
        EXPECT_FALSE(c.isError);
        percents.push_back(c.percent);
    }
    // Three reads of data, one that finds the end, and one more after the last line.
    EXPECT_EQ(percents, (std::vector<int>{49, 99, 100, 100, 100}));
}

// Init alone reads the empty file and reports once, at 100.
TEST_F(MyInFileTest, EmptyFileReportsOneHundred) {
    WriteSource("in.txt", "");
    MyInFile reader(Recorder::Callback, &recorder_, "Extracting...");
    reader.Init(Path("in.txt"), true);
    EXPECT_FALSE(reader.hasLine());
    ASSERT_EQ(recorder_.calls.size(), 1u);
    EXPECT_EQ(recorder_.calls[0].percent, 100);
}

// Two readers share totals of zero size, and each still reports 100 from its Init.
TEST_F(MyInFileTest, ProgressGroupOfEmptyFilesReportsOneHundred) {
    WriteSource("a.txt", "");
    WriteSource("b.txt", "");
    std::int64_t totalSize = 0, totalDone = 0;
    MyInFile a(Recorder::Callback, &recorder_, "Merging...", &totalSize, &totalDone, "a + b");
    MyInFile b(Recorder::Callback, &recorder_, "Merging...", &totalSize, &totalDone, "a + b");
    a.Init(Path("a.txt"), true);
    b.Init(Path("b.txt"), true);
    ASSERT_EQ(recorder_.calls.size(), 2u);
    EXPECT_EQ(recorder_.calls[0].percent, 100);
    EXPECT_EQ(recorder_.calls[1].percent, 100);
}

// The readers share one total: each Init adds its own file's size, and each block read adds to the
// shared count of bytes done.
TEST_F(MyInFileTest, ProgressGroupCountsBothFiles) {
    // Each line is 99 bytes of 'x' plus an LF, so 100,000 bytes make exactly 1000 lines.
    auto lines = [](std::size_t size) {  // lines of 100 bytes
        std::string text;
        while (text.size() < size)
            text += std::string(99, 'x') + "\n";
        return text;
    };
    WriteSource("a.txt", lines(100000));
    WriteSource("b.txt", lines(300000));
    std::int64_t totalSize = 0, totalDone = 0;
    MyInFile a(Recorder::Callback, &recorder_, "Merging...", &totalSize, &totalDone, "a + b");
    MyInFile b(Recorder::Callback, &recorder_, "Merging...", &totalSize, &totalDone, "a + b");
    // After a's first block the totals are 100,000 and 65,536, and 65,536 × 100 / 100,000 = 65.5,
    // rounded down to 65.
    a.Init(Path("a.txt"), true);
    ASSERT_EQ(recorder_.calls.size(), 1u);
    EXPECT_EQ(recorder_.calls[0].percent, 65);  // only its own file is counted yet
    b.Init(Path("b.txt"), true);
    ASSERT_EQ(recorder_.calls.size(), 2u);
    EXPECT_EQ(recorder_.calls[1].percent, 32);  // 131,072 of 400,000
    EXPECT_EQ(recorder_.calls[1].text, "a + b");
    // The || stops at the first reader that still gives a line, so a is read to its end before b
    // is read any further.
    while (a.ReadNextLine(nullptr) || b.ReadNextLine(nullptr)) {
    }
    EXPECT_EQ(recorder_.calls.back().percent, 100);
}

// The failed open is reported and shown once, and the later ReadNextLine adds no further report.
TEST_F(MyInFileTest, MissingFileIsReportedOnceAndGivesNoLine) {
    MyInFile reader(Recorder::Callback, &recorder_, "Extracting...");
    reader.Init(Path("missing.txt"), true);
    EXPECT_FALSE(reader.hasLine());
    EXPECT_FALSE(reader.ReadNextLine(nullptr));
    EXPECT_EQ(recorder_.ErrorTexts(),
              V{"MyInFile::Init|Could not open file: " + Path("missing.txt")});
    EXPECT_EQ(boxes_.shown.size(), 1u);
}

// dir_ is the test's own folder.
TEST_F(MyInFileTest, FolderCannotBeOpened) {
    MyInFile reader(Recorder::Callback, &recorder_);
    reader.Init(dir_.string(), true);
    EXPECT_FALSE(reader.hasLine());
    EXPECT_EQ(recorder_.ErrorTexts(), V{"MyInFile::Init|Could not open file: " + dir_.string()});
}

// With 2-byte blocks, "a\n" is the whole first block, so the next line needs a read. That read's
// progress call answers 1, so the reader stops, sets the flag, and is left with an empty line.
TEST_F(MyInFileTest, StopDuringAReadSetsTheStopFlag) {
    WriteSource("in.txt", "a\nb\nc\n");
    MyInFile reader(Recorder::Callback, &recorder_, "Extracting...");
    reader.SetBlockSizeForTesting(2);
    reader.Init(Path("in.txt"), true);
    ASSERT_EQ(std::string(reader.line()), "a");
    recorder_.answer = [](const Call&) { return 1; };
    int stop = 0;
    EXPECT_FALSE(reader.ReadNextLine(&stop));
    EXPECT_EQ(stop, 1);
    EXPECT_STREQ(reader.line(), "");
    EXPECT_TRUE(reader.wasStopped());
}

// The answer is set before Init, so the very first read already stops.
TEST_F(MyInFileTest, StopDuringTheFirstReadLeavesNoLine) {
    WriteSource("in.txt", "a\n");
    recorder_.answer = [](const Call&) { return 1; };
    MyInFile reader(Recorder::Callback, &recorder_, "Extracting...");
    reader.Init(Path("in.txt"), true);
    EXPECT_FALSE(reader.hasLine());
    EXPECT_TRUE(reader.wasStopped());
}

// The answers 2 and -1 (the latter for the 100% call) do not stop the reader; one-byte blocks make
// a call for every byte.
TEST_F(MyInFileTest, OnlyAnAnswerOfOneStops) {
    WriteSource("in.txt", "a\nb\n");
    recorder_.answer = [](const Call& c) { return c.percent == 100 ? -1 : 2; };
    EXPECT_EQ(ReadAll("a\nb\n", 1), (V{"a", "b"}));
}

// Init's second argument false makes the file temporary, so it is gone once its reader is
// destroyed at the end of the block; true keeps it.
TEST_F(MyInFileTest, ReleaseDeletesTheFileUnlessKept) {
    WriteSource("kept.txt", "a\n");
    WriteSource("temp.txt", "a\n");
    {
        MyInFile kept(nullptr, nullptr), temp(nullptr, nullptr);
        kept.Init(Path("kept.txt"), true);
        temp.Init(Path("temp.txt"), false);
    }
    EXPECT_TRUE(Exists("kept.txt"));
    EXPECT_FALSE(Exists("temp.txt"));
}

struct ReadFailureCase {
    const char* name;
    int failingRead;  // the read that fails first, counted from 1
    bool persistent;  // whether every read after it fails too
    V lines;          // what the reader delivers
    bool reported;    // whether "Error while reading file" is reported
};

class ReadFailures : public MyInFileTest, public ::testing::WithParamInterface<ReadFailureCase> {};

// "abc\ndefgh\nij" read in blocks of 4 bytes: "abc\n", "defg", "h\nij", then the end.
TEST_P(ReadFailures, NeverYieldALineMadeOfPieces) {
    const ReadFailureCase& c = GetParam();
    WriteSource("in.txt", "abc\ndefgh\nij");
    FailingFiles files;
    int reads = 0;
    // Only reads are counted and made to fail: the failingRead-th one and, when persistent, every
    // one after it.
    files.fails = [&](const std::string& op, const std::string&) {
        if (op != "read")
            return false;
        ++reads;
        return reads == c.failingRead || (c.persistent && reads > c.failingRead);
    };
    platform::SetFilesForTesting(&files);
    MyInFile reader(Recorder::Callback, &recorder_);
    reader.SetBlockSizeForTesting(4);
    reader.Init(Path("in.txt"), true);
    EXPECT_EQ(RemainingLines(reader), c.lines);
    EXPECT_EQ(reader.failed(), c.reported);
    EXPECT_EQ(recorder_.ErrorTexts(),
              c.reported
                  ? V{"MyInFile::ReadNextFileBlock|Error while reading file: " + Path("in.txt")}
                  : V{});
}

// A single failed read costs nothing and is not reported. A lasting failure is reported once and
// drops the line being gathered: at read 3 "defg" is lost, so no piece of "defgh" appears, and at
// read 4 the unended "ij" is lost.
INSTANTIATE_TEST_SUITE_P(
    MyInFile, ReadFailures,
    ::testing::Values(
        ReadFailureCase{"OneFailedReadIsRetried", 2, false, V{"abc", "defgh", "ij"}, false},
        ReadFailureCase{"FailingFirstReadGivesNothing", 1, true, V{}, true},
        ReadFailureCase{"LineBeingGatheredIsDroppedWithTheRest", 3, true, V{"abc"}, true},
        ReadFailureCase{"FailureAtTheEndDropsTheUnendedLastLine", 4, true, V{"abc", "defgh"},
                        true}),
    [](const ::testing::TestParamInfo<ReadFailureCase>& row) { return row.param.name; });

// ---- Sources written as spreadsheets write them ----

// `text` as UTF-16 with its byte-order mark, little- or big-endian.
std::string Utf16(std::u16string_view text, bool littleEndian) {
    // The mark is FF FE for little-endian and FE FF for big-endian, and each 16-bit unit follows
    // as two bytes in that order; a character outside the BMP is already two units in a u16string,
    // so it becomes four bytes.
    std::string bytes = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    for (char16_t unit : text) {
        char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
        bytes += littleEndian ? std::string{low, high} : std::string{high, low};
    }
    return bytes;
}

// Reads a source with decoding on: that is the third Init argument, which
// FilesTheEngineWroteAreNeverDecoded leaves out.
class SourceEncodings : public MyInFileTest {
  protected:
    V ReadSource(const std::string& bytes, int blockSize) {
        WriteSource("src.txt", bytes);
        MyInFile reader(Recorder::Callback, &recorder_, "Extracting...");
        reader.SetBlockSizeForTesting(blockSize);
        reader.Init(Path("src.txt"), true, true);
        return RemainingLines(reader);
    }
};

// UTF-8, UTF-8 with a mark, and UTF-16 in both byte orders must all give the same UTF-8 lines,
// with the empty line passed over; blocks of 1 to 7 bytes cut marks, multi-byte characters and
// surrogate pairs at every place.
TEST_F(SourceEncodings, EveryEncodingGivesTheSameLinesAtEveryBlockSize) {
    std::u16string text =
        u"Ren\u00E9e\tM\u00FCller\tr@x.example\r\n\U0001F4E7\ta@b.example\r\n\r\nlast";
    V lines = {"Ren\u00E9e\tM\u00FCller\tr@x.example", "\xF0\x9F\x93\xA7\ta@b.example", "last"};
    std::string utf8 = Lines(lines);
    for (int blockSize : {1, 2, 3, 7, MyInFile::kBlockSize}) {
        EXPECT_EQ(ReadSource(utf8, blockSize), lines) << blockSize;
        EXPECT_EQ(ReadSource("\xEF\xBB\xBF" + utf8, blockSize), lines) << blockSize;
        EXPECT_EQ(ReadSource(Utf16(text, true), blockSize), lines) << blockSize;
        EXPECT_EQ(ReadSource(Utf16(text, false), blockSize), lines) << blockSize;
    }
}

TEST_F(SourceEncodings, ShortAndOddFilesLoseNothing) {
    using namespace std::string_literals;
    // Each case is read with 1-byte, 2-byte and full-size blocks, so the result must be the same
    // whether the mark is split or whole.
    for (int blockSize : {1, 2, MyInFile::kBlockSize}) {
        // Two bytes that only begin like a mark are the file's text.
        EXPECT_EQ(ReadSource("\xEF\xBB", blockSize), V{"\xEF\xBB"}) << blockSize;
        // An odd last byte becomes U+FFFD.
        EXPECT_EQ(ReadSource("\xFF\xFE"
                             "a\0b"s,
                             blockSize),
                  V{"a\xEF\xBF\xBD"})
            << blockSize;
        // A mark and nothing else is an empty file.
        EXPECT_EQ(ReadSource("\xFE\xFF", blockSize), V{}) << blockSize;
    }
}

TEST_F(SourceEncodings, PairAcrossABlockBoundaryIsOneCharacterAndProgressCountsFileBytes) {
    // The mark and 32,766 units fill 65,534 bytes: the pair takes bytes 65,534 to 65,537.
    std::u16string text(32766, u'x');
    text += u"\U0001F4E7\r\nz";
    std::string bytes = Utf16(text, true);
    EXPECT_EQ(ReadSource(bytes, MyInFile::kBlockSize),
              (V{std::string(32766, 'x') + "\xF0\x9F\x93\xA7", "z"}));
    // Progress counts bytes of the file, not of the decoded text: the file is 2 + 2 × 32,771 =
    // 65,544 bytes, and 65,536 × 100 / 65,544 = 99.
    EXPECT_EQ(recorder_.calls.front().percent, static_cast<int>(65536LL * 100 / bytes.size()));
    EXPECT_EQ(recorder_.calls.back().percent, 100);
}

// Opened without the third argument, the mark EF BB BF stays as the first three bytes of the line.
TEST_F(SourceEncodings, FilesTheEngineWroteAreNeverDecoded) {
    WriteSource("run.txt",
                "\xEF\xBB\xBF"
                "a\r\n");
    MyInFile reader(nullptr, nullptr);
    reader.Init(Path("run.txt"), true);
    EXPECT_EQ(std::string(reader.line()),
              "\xEF\xBB\xBF"
              "a");
}

}  // namespace
}  // namespace enginetest
