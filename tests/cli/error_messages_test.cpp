// SPDX-License-Identifier: MIT
// The engine's error reports worded as a Unix tool words them: "FILE: reason".
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cli/error_messages.h"

namespace cli {
namespace {

using Report = std::pair<std::string, std::string>;  // caption, message; "" caption: a status

// One named row: the engine's reports as caption and message pairs in the order they arrive, and
// every line the host must print for them.
struct Wording {
    const char* name;
    std::vector<Report> reports;
    std::vector<std::string> lines;
};

class ErrorWording : public ::testing::TestWithParam<Wording> {};

// ErrorMessages gets two functions. One turns a path into the name shown. The other gives the
// reason a file or folder is missing. Both return text that names their input, so each row shows
// which one was called.
TEST_P(ErrorWording, NamesTheFileThenTheReason) {
    ErrorMessages messages(
        [](const std::string& path) {
            if (path == "/dev/stdin")
                return std::string("standard input");
            // Paths under /tmp/v.1/ show as standard output, as the MyOutFile::Close row expects.
            return path.starts_with("/tmp/v.1/") ? std::string("standard output") : path;
        },
        [](const std::string& path, bool folder) {
            return std::string(folder ? "folder reason of " : "file reason of ") + path;
        });
    std::vector<std::string> lines;
    // Take may return nothing while a report waits for a System Error that can give its reason; a
    // row with an empty caption calls Flush instead, which releases the waiting report in the
    // engine's own words.
    for (const auto& [caption, message] : GetParam().reports) {
        std::vector<std::string> more =
            caption.empty() ? messages.Flush() : messages.Take(caption, message);
        lines.insert(lines.end(), more.begin(), more.end());
    }
    // The closing Flush prints any report still waiting at the end.
    std::vector<std::string> rest = messages.Flush();
    lines.insert(lines.end(), rest.begin(), rest.end());
    EXPECT_EQ(lines, GetParam().lines);
}

// Captions as the engine reports them; kSystem carries the reason for the report just before it.
const std::string kInit = "MyInFile::Init", kRead = "MyInFile::ReadNextFileBlock",
                  kRequest = "ExtractHost::ExtractDomains", kSystem = "System Error";

// The rows show the rewording. The file moves to the front of the line, and a following reason
// replaces the engine's words. A trailing period is dropped, and 'Unknown option' takes the host's
// own usage form. Each row's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    ErrorMessages, ErrorWording,
    ::testing::Values(
        Wording{"FailedOpenTakesTheReasonThatFollows",
                {{kInit, "Could not open file: d"}, {kSystem, "Is a directory"}},
                {"d: Is a directory"}},
        Wording{"FailedReadTakesTheReasonThatFollows",
                {{kRead, "Error while reading file: /dev/stdin"}, {kSystem, "Input/output error"}},
                {"standard input: Input/output error"}},
        Wording{"WithoutAReasonTheEnginesWords",
                {{kInit, "Could not open file: d"}, {"", ""}, {kSystem, "Disk full"}},
                {"d: Could not open file", "Disk full"}},
        Wording{"AnotherReportEndsTheWaiting",
                {{kInit, "Could not open file: d"},
                 {kInit, "Could not open file: e"},
                 {kSystem, "Permission denied"}},
                {"d: Could not open file", "e: Permission denied"}},
        Wording{"MissingFileAndFolderAskTheirReason",
                {{kRequest, "File not found: a.csv"}, {kRequest, "Folder not found: out/"}},
                {"a.csv: file reason of a.csv", "out/: folder reason of out/"}},
        Wording{"SystemErrorAloneIsItsText",
                {{kSystem, "No space left on device"}},
                {"No space left on device"}},
        Wording{"LostLinesNameTheirOutput",
                {{"MyOutFile::Close", "3 lines could not be written to /tmp/v.1/output.txt"},
                 {"MyOutFile::Close", "1 line could not be written to o_x.txt"}},
                {"standard output: 3 lines could not be written",
                 "o_x.txt: 1 line could not be written"}},
        Wording{"FailedRemovalKeepsItsWordsAndTakesTheReason",
                {{kRequest, "Can't remove file: out"}, {kSystem, "Is a directory"}},
                {"out: Can't remove the old file: Is a directory"}},
        Wording{"FilesTheRequestCannotTouch",
                {{kRequest, "Can't remove file: o.txt"},
                 {"ExtractHost::ProcessFile", "Output file is a source file: a.csv"}},
                {"o.txt: Can't remove the old file", "a.csv: Output file is a source file"}},
        Wording{"OtherMessagesStandAsSentences",
                {{kRequest, "You must specify output file."},
                 {kRequest, "Unknown option: /x"},
                 {kRequest, "Internal error: bad"}},
                {"You must specify output file", "unknown option '/x'", "Internal error: bad"}}),
    [](const ::testing::TestParamInfo<Wording>& row) { return row.param.name; });

}  // namespace
}  // namespace cli
