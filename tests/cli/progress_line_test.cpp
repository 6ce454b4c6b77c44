// SPDX-License-Identifier: MIT
// The progress line fitted to a terminal, the log line and the summary, as pure functions.
#include <gtest/gtest.h>

#include <string>

#include "cli/progress_line.h"

namespace cli {
namespace {

constexpr double kMiB = 1024.0 * 1024.0;
// 170 characters (6 + 150 + 14), so the 120-column line has to cut it.
const std::string kLongName = "lists/" + std::string(150, 'n') + "/customers.csv";

ProgressView Running(std::string name = "lists/customers.csv") {
    return {"Extracting... 1/2", std::move(name), 0.42, 83, 85.3 * kMiB, 115};
}

// One width case: `what` names the case in failure messages, and `line` is the exact text expected
// at `width` columns.
struct LineCase {
    const char* what;
    ProgressView view;
    int width;
    std::string line;
};

class ProgressLine : public ::testing::TestWithParam<LineCase> {};

// Besides the exact text, every line must stay strictly shorter than the width. Several cases come
// out at exactly width - 1 columns, so one extra character anywhere fails here.
TEST_P(ProgressLine, FitsTheWidth) {
    const LineCase& c = GetParam();
    std::string line = FormatProgressLine(c.view, c.width);
    EXPECT_EQ(line, c.line) << c.what;
    EXPECT_LT(line.size(), static_cast<std::size_t>(c.width)) << c.what;
}

// The rows shrink the width and show what gives way first. The name is cut from its front behind
// "...", then the name and speed go, then the bar, then the time left, and last the step text
// itself is cut. The bar takes 10 to 40 cells, filled to the nearest cell: at 120 columns 42% of
// 40 cells is 16.8, drawn as 17 '#'; at 60 columns 42% of 13 cells is 5.46, drawn as 5. A speed or
// time left of -1 is unknown and left out.
INSTANTIATE_TEST_SUITE_P(
    Formatter, ProgressLine,
    ::testing::Values(
        LineCase{"a wide terminal: the bar grows to its widest, the whole name shows", Running(),
                 120,
                 "Extracting... 1/2 [#################-----------------------]  42% 0:01:23 "
                 "85.3 MB/s 0:01:55 left lists/customers.csv"},
        LineCase{"80 columns: the narrowest bar and the end of the name", Running(), 80,
                 "Extracting... 1/2 [####------]  42% 0:01:23 85.3 MB/s 0:01:55 left "
                 "...omers.csv"},
        LineCase{"a name longer than the line keeps its end", Running(kLongName), 120,
                 "Extracting... 1/2 [########------------]  42% 0:01:23 85.3 MB/s 0:01:55 left "
                 "..." +
                     kLongName.substr(kLongName.size() - 39)},
        LineCase{"narrower: the name and the speed go before the bar", Running(), 60,
                 "Extracting... 1/2 [#####--------]  42% 0:01:23 0:01:55 left"},
        LineCase{"too narrow for the bar", Running(), 50,
                 "Extracting... 1/2  42% 0:01:23 0:01:55 left"},
        LineCase{"narrower still: the time left goes", Running(), 40,
                 "Extracting... 1/2  42% 0:01:23"},
        LineCase{"narrower than the step: cut", Running(), 10, "Extractin"},
        LineCase{"at the start nothing is known of speed or time left",
                 {"Extracting... 1/2", "lists/customers.csv", 0, 0, -1, -1},
                 80,
                 "Extracting... 1/2 [--------------------------]   0% 0:00:00 "
                 "lists/customers.csv"},
        LineCase{"a merge at its end",
                 {"Merging... 3/3", "out/list.csv", 1, 3725, 120 * kMiB, -1},
                 80,
                 "Merging... 3/3 [" + std::string(27, '#') +
                     "] 100% 1:02:05 120 MB/s "
                     "out/list.csv"}));

// The log line has no width to fit: it has no bar and keeps the full 170-character name. The
// percent field is right-aligned in four columns, as "   0%" and " 100%" above show, so " 42%"
// follows the step after two spaces.
TEST(Formatter, LogLineHasEveryFactAndNoBar) {
    EXPECT_EQ(FormatProgressLog(Running(kLongName)),
              "Extracting... 1/2  42% 0:01:23 85.3 MB/s 0:01:55 left " + kLongName);
}

// The summary fields in order, as the expected texts read them: sources read, sources given, bytes
// read, outputs written, seconds, errors, whether the run was stopped, and, in the last two cases,
// a count of streams.
struct SummaryCase {
    RunSummary summary;
    std::string text;
};

class Summary : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(Summary, SaysWhatTheRunDid) {
    EXPECT_EQ(FormatSummary(GetParam().summary), GetParam().text);
}

// "N of M" appears only when fewer sources were read than given, and the noun follows the total,
// so 0 of 1 says "source". Seconds are cut, not rounded: 0.4 s is 0:00:00. Errors turn "Done in"
// into "Finished with N errors in", or add "with N error" after a stop. 1610612736 bytes is 1.5 *
// 1024^3, hence "1.50 GB". A stream has no size: one stream with no bytes reads "(a stream)",
// otherwise the size and "and N streams" share the brackets.
INSTANTIATE_TEST_SUITE_P(
    Formatter, Summary,
    ::testing::Values(
        SummaryCase{{3, 3, 1610612736, 4, 83, 0, false},
                    "Done in 0:01:23: 3 sources read (1.50 GB), 4 outputs written."},
        SummaryCase{{1, 1, 812, 1, 0.4, 0, false},
                    "Done in 0:00:00: 1 source read (812 B), 1 output written."},
        SummaryCase{{2, 3, 800, 1, 3, 2, false},
                    "Finished with 2 errors in 0:00:03: 2 of 3 sources read (800 B), 1 output "
                    "written."},
        SummaryCase{{1, 3, 200 * 1048576LL, 2, 12, 0, true},
                    "Stopped after 0:00:12: 1 of 3 sources read (200 MB), 2 outputs written; "
                    "what was written so far is kept."},
        SummaryCase{{0, 1, 0, 0, 0, 1, true},
                    "Stopped after 0:00:00 with 1 error: 0 of 1 source read (0 B), 0 outputs "
                    "written; what was written so far is kept."},
        // Of a stream only its end is known.
        SummaryCase{{1, 1, 0, 1, 2, 0, false, 1},
                    "Done in 0:00:02: 1 source read (a stream), 1 output written."},
        SummaryCase{{3, 3, 1536, 1, 2, 0, false, 2},
                    "Done in 0:00:02: 3 sources read (1.50 KB and 2 streams), 1 output written."}));

// Sizes under 1024 stay whole bytes; larger ones get three significant digits in the largest unit
// of 1024 that fits. For example, 5e12 / 1024^4 is about 4.547, shown as 4.55 TB. Durations cut
// fractions (59.9 s is 0:00:59), let the hours grow past two digits without padding, and show a
// negative time as zero.
TEST(Formatter, BytesAndDurations) {
    struct {
        double bytes;
        const char* text;
    } bytes[] = {{0, "0 B"},
                 {1023, "1023 B"},
                 {1536, "1.50 KB"},
                 {85.3 * kMiB, "85.3 MB"},
                 {230 * kMiB, "230 MB"},
                 {5e12, "4.55 TB"}};
    // Each failure message carries its input value, since one test runs all the rows.
    for (const auto& row : bytes)
        EXPECT_EQ(FormatBytes(row.bytes), row.text) << row.bytes;
    struct {
        double seconds;
        const char* text;
    } durations[] = {
        {0, "0:00:00"}, {59.9, "0:00:59"}, {3661, "1:01:01"}, {36000, "10:00:00"}, {-2, "0:00:00"}};
    for (const auto& row : durations)
        EXPECT_EQ(FormatDuration(row.seconds), row.text) << row.seconds;
}

}  // namespace
}  // namespace cli
