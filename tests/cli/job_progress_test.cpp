// SPDX-License-Identifier: MIT
// How far the whole job is, derived from the engine's status calls and the files' sizes.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cli/job_progress.h"

namespace cli {
namespace {

constexpr std::int64_t kChunk = 6553600;  // the designed chunk: a run's size
// Status titles as the engine passes them to OnStatus; the text that comes with them is a source
// path while extracting and a merge description while merging.
constexpr char kExtracting[] = "Extracting...";
constexpr char kMerging[] = "Merging...";
// A byte a merge reads counts this much of a source byte in the share.
constexpr double kMergeByte = 1.0 / 3;

// File sizes the tracker sees; a name not listed has no size.
class Sizes {
  public:
    explicit Sizes(std::map<std::string, std::int64_t> sizes) : sizes_(std::move(sizes)) {}
    // The returned function holds this object, so a Sizes must outlive every JobProgress given its
    // function; an unlisted path answers -1.
    JobProgress::SizeOf Function() const {
        return [this](const std::string& path) -> std::int64_t {
            auto found = sizes_.find(path);
            return found == sizes_.end() ? -1 : found->second;
        };
    }

  private:
    std::map<std::string, std::int64_t> sizes_;
};

// Builds a merge description in the engine's form, each separator ending in a line break pair,
// which ReadMergeDescription splits back into three names.
std::string Merge(const std::string& first, const std::string& second, const std::string& output) {
    return first + " +\n\r" + second + " ->\n\r" + output;
}

// RunNumber reads N from a name ending in '.N.$$$', where N must be digits only and a ten-digit N
// is refused, and sets base to everything before that ending. Only the last such ending is peeled;
// a name without one gives -1 and leaves base empty.
TEST(RunNames, NumberAndBaseOfRunFilesOnly) {
    struct {
        const char* name;
        int number;
        const char* base;
    } cases[] = {
        {"o/out.txt.12.$$$", 12, "o/out.txt"},
        {"a.txt.1.$$$.1.$$$", 1, "a.txt.1.$$$"},
        {".7.$$$", 7, ""},
        {"out.txt", -1, ""},
        {".$$$", -1, ""},
        {"out.$$$", -1, ""},
        {"out..$$$", -1, ""},
        {"out.1x.$$$", -1, ""},
        {"out.1234567890.$$$", -1, ""},
    };
    for (const auto& c : cases) {
        std::string base;
        EXPECT_EQ(RunNumber(c.name, &base), c.number) << c.name;
        EXPECT_EQ(base, c.base) << c.name;
    }
}

// Because the separators include the line breaks, names holding blanks or ' +' survive; text that
// is no merge description gives three empty names.
TEST(RunNames, MergeDescriptionInItsThreeFiles) {
    MergeNames names = ReadMergeDescription(Merge("a b.txt.1.$$$", "c +.txt", "d.txt.3.$$$"));
    EXPECT_EQ(names.first, "a b.txt.1.$$$");
    EXPECT_EQ(names.second, "c +.txt");
    EXPECT_EQ(names.output, "d.txt.3.$$$");
    MergeNames none = ReadMergeDescription("Reading a.txt");
    EXPECT_EQ(none.first + none.second + none.output, "");
}

// MergeWeights merges runs two at a time, oldest first, queues each result at the back, and merges
// the last result into the destination; a weight is the bytes a merge reads. For {10,10,10} and
// 10: 10+10=20, then 10+20=30, then 30+10=40.
TEST(MergeWeights, FollowTheScheduleOldestRunsFirstDestinationLast) {
    struct {
        std::vector<std::int64_t> runs;
        std::int64_t destination;
        std::vector<std::int64_t> weights;
    } rows[] = {
        {{10, 10, 10}, 10, {20, 30, 40}},  // runs 2 to 4 and run 1 as the destination
        {{10}, 5, {15}},
        {{4, 4, 4, 4}, 0, {8, 8, 16, 16}},
        {{}, 7, {}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(MergeWeights(row.runs, row.destination), row.weights);
}

// Each source weighs its size plus one, here 100 and 300 of 400: a at 50% is 50/400 = 0.125, b at
// 0% follows a's 100 for 0.25, and b at 50% gives 250/400 = 0.625.
TEST(JobProgress, SourcesWeighTheirSizes) {
    Sizes sizes({{"a", 99}, {"b", 299}});
    JobProgress job({"a", "b"}, false, sizes.Function());
    struct {
        const char* path;
        int percent;
        double share;
        const char* step;
    } calls[] = {
        {"a", 0, 0, "Extracting... 1/2"},    {"a", 50, 0.125, "Extracting... 1/2"},
        {"b", 0, 0.25, "Extracting... 2/2"}, {"b", 50, 0.625, "Extracting... 2/2"},
        {"b", 100, 1, "Extracting... 2/2"},
    };
    for (const auto& call : calls) {
        job.OnStatus(kExtracting, call.path, call.percent, 1);
        EXPECT_DOUBLE_EQ(job.share(), call.share) << call.path << " " << call.percent;
        EXPECT_EQ(job.View(1).step, call.step);
        EXPECT_EQ(job.View(1).name, call.path);
    }
}

// gone has no size, so it weighs one: once OnError passes it over, a and gone give 101 of 100 + 1
// + 100. b at 40% of 99 bytes counts 39 read, only a counts as read, and the one error is counted.
TEST(JobProgress, APassedOverSourceCountsAsDoneButNotAsRead) {
    Sizes sizes({{"a", 99}, {"b", 99}});
    JobProgress job({"a", "gone", "b"}, false, sizes.Function());
    job.OnStatus(kExtracting, "a", 100, 1);
    job.OnStatus(kExtracting, "gone", 0, 1);
    job.OnError();
    job.OnStatus(kExtracting, "b", 0, 1);
    EXPECT_NEAR(job.share(), 101.0 / 201, 1e-9);
    job.OnStatus(kExtracting, "b", 40, 1);
    RunSummary summary = job.Summary(2, false);
    EXPECT_EQ(summary.sourcesRead, 1);
    EXPECT_EQ(summary.sourcesGiven, 3);
    EXPECT_EQ(summary.bytesRead, 99 + 39);
    EXPECT_EQ(summary.errors, 1);
}

// A 0% after 100% for the same path starts the next listed source, so the second 'a' is step 2/2
// and the finished first one is half of two equal weights.
TEST(JobProgress, TheSamePathListedTwiceIsReadTwice) {
    Sizes sizes({{"a", 9}});
    JobProgress job({"a", "a"}, false, sizes.Function());
    job.OnStatus(kExtracting, "a", 0, 0);
    job.OnStatus(kExtracting, "a", 100, 0);
    EXPECT_EQ(job.View(0).step, "Extracting... 1/2");
    job.OnStatus(kExtracting, "a", 0, 0);
    EXPECT_TRUE(job.stepChanged());
    EXPECT_EQ(job.View(0).step, "Extracting... 2/2");
    EXPECT_DOUBLE_EQ(job.share(), 0.5);
}

// Speed and time left are negative while unknown. By four seconds all 999 bytes of a are read,
// half the job, so the other half is expected to take four more seconds.
TEST(JobProgress, SpeedAndTimeLeftOnceMeaningful) {
    Sizes sizes({{"a", 999}, {"b", 999}});
    JobProgress job({"a", "b"}, false, sizes.Function());
    job.OnStatus(kExtracting, "a", 0, 0);
    job.OnStatus(kExtracting, "a", 10, 0.2);
    EXPECT_LT(job.View(0.2).bytesPerSecond, 0);  // too early to tell
    EXPECT_LT(job.View(0.2).secondsLeft, 0);
    job.OnStatus(kExtracting, "a", 100, 4);
    ProgressView view = job.View(4);
    EXPECT_DOUBLE_EQ(view.bytesPerSecond, 999 / 4.0);
    EXPECT_DOUBLE_EQ(view.secondsLeft, 4);  // half the job in four seconds
}

// A stream has no size: the job's share must stay a number from 0 to 1 that never goes back,
// whatever the runs its lines make weigh.
TEST(JobProgress, StreamsOfUnknownSizeKeepTheShareInRange) {
    // Stream paths are left unlisted, so they have no size; the sorted row then merges a
    // three-chunk run with a one-chunk output.
    Sizes sizes({{"a", 99}, {"out.csv", kChunk}, {"out.csv.2.$$$", 3 * kChunk}});
    struct {
        std::vector<std::string> sources;
        bool sorted;
    } jobs[] = {{{"/dev/stdin"}, false}, {{"/dev/stdin", "a", "/dev/fd/5"}, true}};
    for (const auto& row : jobs) {
        JobProgress job(row.sources, row.sorted, sizes.Function());
        double last = 0;
        // Every status call must keep the share between the previous one and 1.
        auto step = [&](const char* title, const std::string& text, int percent, double seconds) {
            job.OnStatus(title, text, percent, seconds);
            double share = job.share();
            EXPECT_TRUE(share >= last && share <= 1) << text << " " << percent << ": " << share;
            last = share;
            return job.View(seconds);
        };
        for (const std::string& source : row.sources) {
            step(kExtracting, source, 0, 1);
            ProgressView reading = step(kExtracting, source, 0, 2);
            if (source != "a") {
                EXPECT_LT(reading.bytesPerSecond, 0) << "no speed while a stream is read";
            }
            step(kExtracting, source, 100, 3);
        }
        if (row.sorted) {
            step(kMerging, Merge("out.csv.2.$$$", "out.csv", "out.csv.3.$$$"), 0, 4);
            step(kMerging, Merge("out.csv.2.$$$", "out.csv", "out.csv.3.$$$"), 100, 5);
        }
        EXPECT_DOUBLE_EQ(job.share(), 1);
        RunSummary summary = job.Summary(5, false);
        EXPECT_EQ(summary.sourcesRead, static_cast<int>(row.sources.size()));
        // streamsRead counts the sources without a size; a, the only sized source, appears only in
        // the sorted row.
        EXPECT_EQ(summary.streamsRead, static_cast<int>(row.sources.size()) - (row.sorted ? 1 : 0));
        EXPECT_EQ(summary.bytesRead, row.sorted ? 99 : 0);
    }
}

// One sorted output of four chunks: run 1 became out.csv, runs 2 to 4 are merged into it.
class SortedJob : public ::testing::Test {
  protected:
    void Extract() {
        job_.OnStatus(kExtracting, "big", 0, 0);
        job_.OnStatus(kExtracting, "big", 100, 1);
    }
    // Replaces sizes_ before building the tracker: one source of four chunks, plus the output and
    // three runs, each of runSize.
    JobProgress Job(std::int64_t runSize) {
        sizes_ = Sizes({{"big", 4 * kChunk},
                        {"out.csv", runSize},
                        {"out.csv.2.$$$", runSize},
                        {"out.csv.3.$$$", runSize},
                        {"out.csv.4.$$$", runSize}});
        return JobProgress({"big"}, true, sizes_.Function());
    }

    // sizes_ is declared before job_, so it already exists when job_'s initializer calls Job and
    // hands out a function holding this fixture.
    Sizes sizes_{{}};
    JobProgress job_ = Job(kChunk);
};

// The expected runs are four of one chunk, the first becoming out.csv, so MergeWeights gives 2, 3
// and 4 chunks read. Extraction, weighing 4 chunks plus one, is weighed against those 9 chunks at
// kMergeByte each.
TEST_F(SortedJob, ExtractionIsTheShareOfTheSourcesAgainstTheExpectedMerges) {
    Extract();
    // Expected merges read 2 + 3 + 4 chunks.
    EXPECT_NEAR(job_.share(), (4.0 * kChunk + 1) / (4.0 * kChunk + 1 + 9 * kMergeByte * kChunk),
                1e-9);
}

// Merging 2 and 3 into 5 reads 2 chunks, 4 and 5 into 6 reads 3, and 6 with out.csv into 7 reads
// 4. So 50% of the first is 1 chunk, the second's start is 2, and 25% of the third is 2+3+1 = 6.
// Steps count the scheduled merges, and the name is the output's base.
TEST_F(SortedJob, MergesAdvanceByTheBytesTheyRead) {
    Extract();
    struct {
        std::string description;
        int percent;
        double chunksDone;  // of the 9 the merges read
        const char* step;
    } calls[] = {
        {Merge("out.csv.2.$$$", "out.csv.3.$$$", "out.csv.5.$$$"), 0, 0, "Merging... 1/3"},
        {Merge("out.csv.2.$$$", "out.csv.3.$$$", "out.csv.5.$$$"), 50, 1, "Merging... 1/3"},
        {Merge("out.csv.4.$$$", "out.csv.5.$$$", "out.csv.6.$$$"), 0, 2, "Merging... 2/3"},
        {Merge("out.csv.6.$$$", "out.csv", "out.csv.7.$$$"), 25, 6, "Merging... 3/3"},
        {Merge("out.csv.6.$$$", "out.csv", "out.csv.7.$$$"), 100, 9, "Merging... 3/3"},
    };
    for (const auto& call : calls) {
        job_.OnStatus(kMerging, call.description, call.percent, 2);
        double merged = call.chunksDone * kMergeByte * kChunk;
        EXPECT_NEAR(job_.share(),
                    (4.0 * kChunk + 1 + merged) / (4.0 * kChunk + 1 + 9 * kMergeByte * kChunk),
                    1e-9)
            << call.step << " " << call.percent;
        EXPECT_EQ(job_.View(2).step, call.step);
        EXPECT_EQ(job_.View(2).name, "out.csv");
    }
}

TEST_F(SortedJob, TheShareNeverGoesBack) {
    // Runs of two chunks make the actual merges read twice what extraction expected.
    job_ = Job(2 * kChunk);  // runs twice the expected size: more to merge than expected
    Extract();
    double extracted = job_.share();
    job_.OnStatus(kMerging, Merge("out.csv.2.$$$", "out.csv.3.$$$", "out.csv.5.$$$"), 0, 2);
    EXPECT_DOUBLE_EQ(job_.share(), extracted);
    job_.OnStatus(kMerging, Merge("out.csv.6.$$$", "out.csv", "out.csv.7.$$$"), 100, 3);
    EXPECT_DOUBLE_EQ(job_.share(), 1);
}

// A merge of runs with another base, b.csv with one run, starts a one-merge schedule of its own.
TEST_F(SortedJob, AnotherOutputsCloseStartsItsOwnSchedule) {
    Extract();
    job_.OnStatus(kMerging, Merge("out.csv.6.$$$", "out.csv", "out.csv.7.$$$"), 100, 2);
    job_.OnStatus(kMerging, Merge("b.csv.2.$$$", "b.csv", "b.csv.3.$$$"), 0, 2);
    EXPECT_TRUE(job_.stepChanged());
    EXPECT_EQ(job_.View(2).step, "Merging... 1/1");
    EXPECT_EQ(job_.View(2).name, "b.csv");
}

// Names without run numbers make a one-merge schedule shown by its three names with the line
// breaks dropped; text that is no description at all still counts as one merge.
TEST_F(SortedJob, AMergeOfNamesWithoutRunNumbersIsOneMergeOfItsOwn) {
    Extract();
    job_.OnStatus(kMerging, Merge("x", "y", "z"), 10, 2);
    EXPECT_EQ(job_.View(2).step, "Merging... 1/1");
    EXPECT_EQ(job_.View(2).name, "x + y -> z");
    job_.OnStatus(kMerging, "no description at all", 10, 2);
    EXPECT_EQ(job_.View(2).step, "Merging... 1/1");
}

}  // namespace
}  // namespace cli
