// SPDX-License-Identifier: MIT
#include "engine/out_file.h"
#include "engine/output_pool.h"

#include "engine_test_support.h"

namespace enginetest {
namespace {

class PlainWriter : public EngineTest {
  protected:
    std::string Write(const std::vector<std::string>& lines, bool append = true) {
        MyOutFile writer(Recorder::Callback, &recorder_);
        writer.Open(Path("out.txt"), append, false, false);
        for (const std::string& line : lines)
            writer.WriteLine(line.c_str());
        writer.Close(nullptr);
        return ReadOutput("out.txt");
    }
};

TEST_F(PlainWriter, EndsEveryLineWithCrLf) {
    EXPECT_EQ(Write({"a", "b"}), "a\r\nb\r\n");
    EXPECT_EQ(Write({""}, false), "\r\n");
}

TEST_F(PlainWriter, AppendKeepsTheFileAndReplaceDoesNot) {
    WriteSource("out.txt", "old\r\n");
    EXPECT_EQ(Write({"new"}, true), "old\r\nnew\r\n");
    EXPECT_EQ(Write({"only"}, false), "only\r\n");
}

TEST_F(PlainWriter, LinesLongerThanTheBufferGiveTheSameBytes) {
    std::vector<std::string> lines = {
        "short", std::string(70000, 'L'), "after", std::string(65534, 'M'), std::string(65533, 'N'),
        "end"};
    EXPECT_EQ(Write(lines), Lines(lines));
    EXPECT_TRUE(recorder_.Errors().empty());
}

TEST_F(PlainWriter, LineThatFillsTheBufferExactlyIsBuffered) {
    MyOutFile writer(nullptr, nullptr);
    writer.Open(Path("out.txt"), true, false, false);
    writer.WriteLine(std::string(65534, 'x').c_str());
    EXPECT_EQ(fs::file_size(Path("out.txt")), 0u);
    writer.Close(nullptr);
    EXPECT_EQ(fs::file_size(Path("out.txt")), 65536u);
}

TEST_F(PlainWriter, CloseWithTheStopFlagSetWritesNothingMore) {
    MyOutFile writer(nullptr, nullptr);
    writer.Open(Path("out.txt"), true, false, false);
    writer.WriteLine("held");
    int stop = 1;
    writer.Close(&stop);
    EXPECT_EQ(ReadOutput("out.txt"), "");
}

TEST_F(PlainWriter, OpeningAgainFinishesThePreviousDestination) {
    MyOutFile writer(nullptr, nullptr);
    writer.Open(Path("first.txt"), true, false, false);
    writer.WriteLine("one");
    writer.Open(Path("second.txt"), true, false, false);
    writer.WriteLine("two");
    EXPECT_EQ(ReadOutput("first.txt"), "one\r\n");
    writer.Close(nullptr);
    EXPECT_EQ(ReadOutput("second.txt"), "two\r\n");
}

TEST_F(PlainWriter, MissingFolderIsOneSystemErrorAtOpen) {
    MyOutFile writer(Recorder::Callback, &recorder_);
    writer.Open(Path("nowhere/out.txt"), true, false, false);
    writer.WriteLine("lost");
    writer.Close(nullptr);
    EXPECT_EQ(recorder_.ErrorTexts(),
              (std::vector<std::string>{"System Error|No such file or directory"}));
    EXPECT_FALSE(Exists("nowhere"));
}

TEST_F(PlainWriter, FailedWriteKeepsTheBufferForTheNextFlush) {
    FailingFiles files;
    int writes = 0;
    files.fails = [&](const std::string& op, const std::string&) {
        return op == "write" && ++writes == 1;
    };
    files.error = ENOSPC;
    platform::SetFilesForTesting(&files);
    MyOutFile writer(Recorder::Callback, &recorder_);
    writer.Open(Path("out.txt"), true, false, false);
    std::string line(40000, 'a');
    writer.WriteLine(line.c_str());
    writer.WriteLine(line.c_str());  // flush fails: reported, this line dropped
    writer.WriteLine("b");
    writer.Close(nullptr);
    EXPECT_EQ(recorder_.ErrorTexts(),
              (std::vector<std::string>{
                  "System Error|No space left on device",
                  "MyOutFile::Close|1 line could not be written to " + Path("out.txt")}));
    EXPECT_EQ(ReadOutput("out.txt"), Lines({line, "b"}));
    EXPECT_TRUE(writer.writeFailed());
}

TEST_F(PlainWriter, RunFilesAreNamedAfterTheDestination) {
    MyOutFile writer(nullptr, nullptr);
    writer.Open(Path("out.txt"), true, true, false);
    EXPECT_EQ(writer.RunName(1), Path("out.txt") + ".1.$$$");
    EXPECT_EQ(writer.RunName(12), Path("out.txt") + ".12.$$$");
}

// ---- Failing writes ----

// The lines of `text` (each ended with CR LF); "<partial>" marks bytes after the last CR LF.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size())
        lines.push_back("<partial>");
    return lines;
}

struct WriteFailureCase {
    const char* name;
    std::vector<int> failingWrites;  // writes to out.txt that fail, counted from 1; -n: n and on
    std::size_t lostLines;           // lines the close message counts
};

class WriteFailures : public EngineTest, public ::testing::WithParamInterface<WriteFailureCase> {};

// 400 numbered lines of 1,000 bytes, and one of 100,000 that goes to the file directly:
// every failed write is a short one, as on a disk that fills up.
TEST_P(WriteFailures, LeaveOnlyWholeUnrepeatedLinesAndAreReportedOnce) {
    const WriteFailureCase& c = GetParam();
    FailingFiles files;
    files.SetShortWrites(true);
    files.error = ENOSPC;
    int writes = 0;
    files.fails = [&](const std::string& op, const std::string& path) {
        if (op != "write" || path != Path("out.txt"))
            return false;
        ++writes;
        for (int n : c.failingWrites) {
            if (n == writes || (n < 0 && writes >= -n))
                return true;
        }
        return false;
    };
    platform::SetFilesForTesting(&files);
    std::vector<std::string> lines;
    for (int i = 0; i < 400; ++i) {
        std::string number = std::to_string(i);
        lines.push_back(number + std::string(1000 - number.size(), i == 200 ? 'L' : '.'));
        if (i == 200)
            lines.back().resize(100000, 'L');
    }
    MyOutFile writer(Recorder::Callback, &recorder_);
    writer.Open(Path("out.txt"), true, false, false);
    for (const std::string& line : lines)
        writer.WriteLine(line.c_str());
    writer.Close(nullptr);
    platform::SetFilesForTesting(nullptr);

    // What reached the file is the lines in their order, each whole and once, less the lost.
    std::vector<std::string> written = SplitLines(ReadOutput("out.txt"));
    std::size_t next = 0;
    for (const std::string& line : written) {
        while (next < lines.size() && lines[next] != line)
            ++next;
        ASSERT_LT(next, lines.size()) << "not a line, or out of order: " << line.substr(0, 20);
        ++next;
    }
    EXPECT_EQ(written.size(), lines.size() - c.lostLines);
    std::vector<std::string> errors = {"System Error|No space left on device"};
    if (c.lostLines > 0) {
        errors.push_back("MyOutFile::Close|" + std::to_string(c.lostLines) +
                         (c.lostLines == 1 ? " line" : " lines") + " could not be written to " +
                         Path("out.txt"));
    }
    EXPECT_EQ(recorder_.ErrorTexts(), errors);
}

INSTANTIATE_TEST_SUITE_P(
    MyOutFile, WriteFailures,
    ::testing::Values(
        // The buffer takes 65 lines; the line that finds it full when its flush fails is lost.
        WriteFailureCase{"FirstFlushFailsOnce", {1}, 1},
        WriteFailureCase{"TwoFlushesInARowFail", {2, 3}, 2},
        // Flushes 1 to 3 hold lines 0 to 194; flush 4 (195-199) precedes line 200, which is
        // written directly (text and CR LF) as writes 5 and 6.
        WriteFailureCase{"LongLineFailsHalfWritten", {5}, 1},
        WriteFailureCase{"LongLineEndFails", {6}, 1},
        WriteFailureCase{"DiskFullFromTheThirdWriteOn", {-3}, 400 - 130}),
    [](const ::testing::TestParamInfo<WriteFailureCase>& row) { return row.param.name; });

// ---- Shared open files and memory ----

class PooledWriters : public EngineTest {
  protected:
    // Writes `lines` lines to each of `outputs` writers, one line to each in turn, and checks
    // every file line for line. `check` runs after every line.
    void WriteInTurn(OutputPool& pool, int outputs, int lines, bool sortMode,
                     const std::function<void()>& check) {
        std::vector<std::unique_ptr<MyOutFile>> writers;
        for (int w = 0; w < outputs; ++w) {
            writers.push_back(std::make_unique<MyOutFile>(Recorder::Callback, &recorder_, &pool));
            writers.back()->Open(Path("out" + std::to_string(w) + ".txt"), true, sortMode, false);
        }
        for (int i = 0; i < lines; ++i) {
            for (int w = 0; w < outputs; ++w) {
                writers[w]->WriteLine(LineOf(w, sortMode ? lines - 1 - i : i).c_str());
                check();
            }
        }
        for (auto& writer : writers)
            writer->Close(nullptr);
        for (int w = 0; w < outputs; ++w) {
            std::vector<std::string> expected;
            for (int i = 0; i < lines; ++i)
                expected.push_back(LineOf(w, i));
            ASSERT_EQ(ReadOutput("out" + std::to_string(w) + ".txt"), Lines(expected)) << w;
        }
        EXPECT_TRUE(recorder_.Errors().empty());
    }
    // Line i of output w; in sort mode the lines of one output sort by i.
    static std::string LineOf(int w, int i) {
        char number[16];
        std::snprintf(number, sizeof number, "%06d", i);
        return std::string(number) + "@out" + std::to_string(w) + ".test;" + std::string(40, 'x');
    }
};

TEST_F(PooledWriters, ShareAFewOpenFilesAndLoseNothing) {
    OutputPool pool(3, OutputPool::kMemoryBudget);
    WriteInTurn(pool, 20, 3000, false, [&] { ASSERT_LE(pool.openFiles(), 3u); });
}

TEST_F(PooledWriters, WriteOutEarlyToStayInTheirMemoryBudget) {
    for (bool sortMode : {false, true}) {
        const std::size_t budget = 256 * 1024;
        OutputPool pool(8, budget);
        std::size_t peak = 0;
        WriteInTurn(pool, 30, 2000, sortMode, [&] { peak = std::max(peak, pool.heldBytes()); });
        // One writer may go past the budget by what its growing buffer takes at once.
        EXPECT_LE(peak, budget + 2 * MyOutFile::kPlainCapacity) << "sort mode " << sortMode;
        for (const std::string& name : Files())
            EXPECT_EQ(name.find(".$$$"), std::string::npos) << name;
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
}

}  // namespace
}  // namespace enginetest
