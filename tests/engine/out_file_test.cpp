#include "engine/out_file.h"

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
              (std::vector<std::string>{"System Error|No space left on device"}));
    EXPECT_EQ(ReadOutput("out.txt"), Lines({line, "b"}));
    EXPECT_TRUE(writer.writeFailed());
}

TEST_F(PlainWriter, RunFilesAreNamedAfterTheDestination) {
    MyOutFile writer(nullptr, nullptr);
    writer.Open(Path("out.txt"), true, true, false);
    EXPECT_EQ(writer.RunName(1), Path("out.txt") + ".1.$$$");
    EXPECT_EQ(writer.RunName(12), Path("out.txt") + ".12.$$$");
}

}  // namespace
}  // namespace enginetest
