// SPDX-License-Identifier: MIT
// JobProgress follows one run through the engine's status and progress calls and tells how
// far the whole job is. The console host sees nothing but those calls and the files it was
// given, so the share is derived from them:
//
//  - Work is counted in bytes read. Each source weighs its size (taken once, at the start);
//    "Extracting..." with a source path and a percent tells how much of it is read. A source
//    passed over (it could not be opened, say) counts as done. A stream (a pipe, standard
//    input) has no size: it weighs as an empty file and is done when the engine reports its
//    end; the speed is not shown while one is read.
//  - A sorted output merges its runs when it closes. The first "Merging..." of a close names
//    its runs ("<name>.<n>.$$$"): the run numbers tell the schedule (the oldest two queued
//    runs merged, each result queued, the last run with the destination), and the run files
//    on disk tell their sizes, so every merge of the schedule gets its weight (the bytes it
//    reads) before it starts. A merge's percent tells how much of its weight is done. A byte
//    a merge reads counts a third of a source byte, as merging reads about three times as
//    fast as extraction.
//  - Until the first schedule of a sorted job is known, its merges are expected to read all
//    the sources' bytes once per pass of a balanced merge of runs of the designed chunk size;
//    schedules met later replace that expectation as far as they reach.
//
// The share shown never goes back. Not thread-safe: the thread that runs the request owns it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/progress_line.h"

namespace cli {

class JobProgress {
  public:
    // The size of a file in bytes, or a negative number when it has none (a stream).
    using SizeOf = std::function<std::int64_t(const std::string& path)>;

    // `sources` are the source paths as the request names them (empty items left out);
    // `sorted` tells whether the outputs are sorted, so that merges are to be expected.
    JobProgress(std::vector<std::string> sources, bool sorted, SizeOf sizeOf);

    // A status or progress call of the engine, `seconds` after the start of the run.
    void OnStatus(std::string_view title, std::string_view text, int percent, double seconds);
    void OnError() { ++errors_; }

    ProgressView View(double seconds) const;
    // The summary's facts but the outputs, which the host counts on disk.
    RunSummary Summary(double seconds, bool stopped) const;

    double share() const { return shownShare_; }
    // The step being shown changed with the last call (another source, another merge).
    bool stepChanged() const { return stepChanged_; }

  private:
    enum class Step { kNone, kExtracting, kMerging, kOther };

    struct Source {
        std::string path;
        std::int64_t size;  // 0 when it has none
        bool stream;        // it has none: its size is unknown
        int percent = 0;    // the highest reported
    };

    // The merges of one sorted output's close.
    struct Schedule {
        std::string runBase;                // the run names without ".<n>.$$$"
        int firstOutput = 0;                // the run number the first merge writes
        std::vector<std::int64_t> weights;  // bytes each merge reads, in order
        std::int64_t weight = 0;            // all of them
    };

    void OnExtracting(std::string_view path, int percent);
    void OnMerging(std::string_view description, int percent);
    void StartSchedule(const std::string& first, const std::string& second,
                       const std::string& output);
    std::int64_t SourceBytesDone() const;
    std::int64_t MergeBytesDone() const;
    double Share() const;

    std::vector<Source> sources_;
    std::int64_t sourceBytes_ = 0;
    SizeOf sizeOf_;
    std::int64_t expectedMergeBytes_ = 0;  // before any schedule is known

    Step step_ = Step::kNone;
    std::string title_;
    std::string text_;
    int current_ = -1;  // the source being read, -1 before the first
    int lastPercent_ = 0;

    Schedule schedule_;  // the close under way
    int merge_ = -1;     // its merge under way, -1 before the first
    int mergePercent_ = 0;
    std::int64_t closedMergeBytes_ = 0;  // the weight of earlier schedules
    bool scheduleSeen_ = false;

    // Time spent in each kind of step, for the speed of that kind.
    double lastSeconds_ = 0;
    double extractingSeconds_ = 0;
    double mergingSeconds_ = 0;

    double shownShare_ = 0;
    bool stepChanged_ = false;
    int errors_ = 0;
};

// The three files a merge names in its description "first +\n\rsecond ->\n\routput"; all
// empty for any other text.
struct MergeNames {
    std::string first;
    std::string second;
    std::string output;
};
MergeNames ReadMergeDescription(std::string_view description);

// The number of a run file's name "<base>.<n>.$$$" (n of 1 to 9 digits), with its base when
// `base` is given; -1 for any other name.
int RunNumber(std::string_view name, std::string* base);

// The bytes a merge schedule reads, merge by merge: `runs` are the sizes of the queued runs,
// oldest first, `destination` the size of the destination. The two oldest queued runs are
// merged and the result is queued, until one run is left, which is merged with the
// destination.
std::vector<std::int64_t> MergeWeights(const std::vector<std::int64_t>& runs,
                                       std::int64_t destination);

}  // namespace cli
