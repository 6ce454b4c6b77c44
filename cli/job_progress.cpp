// SPDX-License-Identifier: MIT
#include "cli/job_progress.h"

#include <algorithm>
#include <deque>
#include <numeric>

namespace cli {
namespace {

constexpr std::string_view kExtracting = "Extracting...";
constexpr std::string_view kMerging = "Merging...";
// The two separators of a merge description: "first +\n\rsecond ->\n\routput".
constexpr std::string_view kPlus = " +\n\r";
constexpr std::string_view kArrow = " ->\n\r";
constexpr std::string_view kRunEnd = ".$$$";
// The designed size of a sort chunk, hence of a run before de-duplication.
constexpr std::int64_t kChunkBytes = 6553600;
// A merge reads its runs about three times as fast as extraction reads its sources (which
// scans every line and sorts every chunk), so a byte a merge reads counts a third of a source
// byte: the share then grows about evenly with time, and so the time left holds.
constexpr double kMergeByteWeight = 1.0 / 3;
// The speed and the time left are guesses before this much of a step kind, or of the run.
constexpr double kSpeedAfterSeconds = 0.5;
constexpr double kTimeLeftAfterSeconds = 3;
constexpr double kTimeLeftAfterShare = 0.01;

// RunName(base, 3) gives base + ".3" followed by kRunEnd, the form that RunNumber reads back.
std::string RunName(const std::string& base, int number) {
    return base + "." + std::to_string(number) + std::string(kRunEnd);
}

// A merge description as one line, for a step the host does not know.
std::string OneLine(std::string_view text) {
    // A newline becomes a blank and a carriage return is dropped, so "a +\n\rb" becomes "a + b".
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            line += ' ';
        } else if (c != '\r') {
            line += c;
        }
    }
    return line;
}

}  // namespace

MergeNames ReadMergeDescription(std::string_view description) {
    std::size_t plus = description.find(kPlus);
    // The arrow is searched only after the plus, so an arrow inside the first name is not taken.
    std::size_t arrow = description.find(kArrow, plus == std::string_view::npos ? 0 : plus);
    // A description missing either separator gives three empty names, and those are numbered as no
    // run.
    if (plus == std::string_view::npos || arrow == std::string_view::npos)
        return {};
    return {std::string(description.substr(0, plus)),
            std::string(description.substr(plus + kPlus.size(), arrow - plus - kPlus.size())),
            std::string(description.substr(arrow + kArrow.size()))};
}

// For example, "out.12" followed by kRunEnd gives 12 with base "out". A name with no dot, or with
// no digits after the dot, gives -1 and leaves `base` untouched. At most nine digits are read,
// which keeps `number` inside an int.
int RunNumber(std::string_view name, std::string* base) {
    if (!name.ends_with(kRunEnd))
        return -1;
    std::string_view numbered = name.substr(0, name.size() - kRunEnd.size());
    std::size_t dot = numbered.rfind('.');
    std::size_t digits = dot == std::string_view::npos ? 0 : numbered.size() - dot - 1;
    if (digits == 0 || digits > 9)
        return -1;
    int number = 0;
    for (char c : numbered.substr(dot + 1)) {
        if (c < '0' || c > '9')
            return -1;
        number = number * 10 + (c - '0');
    }
    if (base)
        *base = numbered.substr(0, dot);
    return number;
}

// Runs are merged in pairs from the front of a queue, each result going to the back. Each weight
// is the bytes one merge reads, and the last weight adds the destination. For example, runs
// {10,10,10} with destination 5 give {20,30,35}. No runs give no weights.
std::vector<std::int64_t> MergeWeights(const std::vector<std::int64_t>& runs,
                                       std::int64_t destination) {
    std::vector<std::int64_t> weights;
    std::deque<std::int64_t> queue(runs.begin(), runs.end());
    while (queue.size() >= 2) {
        std::int64_t merged = queue[0] + queue[1];
        queue.pop_front();
        queue.pop_front();
        queue.push_back(merged);
        weights.push_back(merged);
    }
    if (!queue.empty())
        weights.push_back(queue.front() + destination);
    return weights;
}

JobProgress::JobProgress(std::vector<std::string> sources, bool sorted, SizeOf sizeOf)
    : sizeOf_(std::move(sizeOf)) {
    for (std::string& path : sources) {
        std::int64_t size = sizeOf_(path);
        // A negative size marks a source whose size is unknown; it is counted as zero bytes.
        bool stream = size < 0;
        size = std::max<std::int64_t>(size, 0);
        sourceBytes_ += size;
        sources_.push_back({std::move(path), size, stream});
    }
    // The run count is rounded up: 20,000,000 bytes gives 4 runs. Three chunks merge into the
    // destination with weights {2C, 3C, 4C}, 9 chunks read in all.
    std::int64_t runs = (sourceBytes_ + kChunkBytes - 1) / kChunkBytes;
    if (sorted && runs > 1) {
        // Run 1 becomes the destination; the others are merged into it.
        std::vector<std::int64_t> weights =
            MergeWeights(std::vector<std::int64_t>(runs - 1, kChunkBytes), kChunkBytes);
        expectedMergeBytes_ = std::accumulate(weights.begin(), weights.end(), std::int64_t{0});
    }
}

void JobProgress::OnStatus(std::string_view title, std::string_view text, int percent,
                           double seconds) {
    // The time since the last report is added to the step that was running before this report, not
    // the one it announces.
    double spent = std::max(seconds - lastSeconds_, 0.0);
    if (step_ == Step::kExtracting)
        extractingSeconds_ += spent;
    if (step_ == Step::kMerging)
        mergingSeconds_ += spent;
    lastSeconds_ = seconds;

    stepChanged_ = false;
    if (title == kExtracting) {
        OnExtracting(text, percent);
        step_ = Step::kExtracting;
    } else if (title == kMerging) {
        OnMerging(text, percent);
        step_ = Step::kMerging;
    } else {
        stepChanged_ = step_ != Step::kOther || title != title_ || text != text_;
        step_ = Step::kOther;
    }
    title_ = title;
    text_ = text;
    // The shown share never goes back, even when a new schedule raises the total.
    shownShare_ = std::max(shownShare_, Share());
}

void JobProgress::OnExtracting(std::string_view path, int percent) {
    // The same source only while its percent does not drop. A repeated name with a lower percent
    // is taken as a later source of the same name.
    bool sameSource = step_ == Step::kExtracting && current_ >= 0 &&
                      sources_[current_].path == path && percent >= lastPercent_;
    if (!sameSource) {
        // The next source of that name; the sources between were passed over.
        for (int i = current_ + 1; i < static_cast<int>(sources_.size()); ++i) {
            if (sources_[i].path == path) {
                current_ = i;
                stepChanged_ = true;
                break;
            }
        }
    }
    lastPercent_ = percent;
    if (current_ >= 0 && sources_[current_].path == path)
        sources_[current_].percent = std::max(sources_[current_].percent, percent);
}

void JobProgress::OnMerging(std::string_view description, int percent) {
    if (step_ != Step::kMerging || description != text_) {
        stepChanged_ = true;
        auto [first, second, output] = ReadMergeDescription(description);
        std::string base;
        int number = RunNumber(output, &base);
        int next = schedule_.firstOutput + merge_ + 1;
        // The next merge of the known schedule must write the following run of the same base, and
        // the schedule must have a merge left. Anything else starts a new schedule.
        if (scheduleSeen_ && number > 0 && base == schedule_.runBase && number == next &&
            merge_ + 1 < static_cast<int>(schedule_.weights.size())) {
            ++merge_;
        } else {
            StartSchedule(first, second, output);
        }
    }
    mergePercent_ = percent;
}

void JobProgress::StartSchedule(const std::string& first, const std::string& second,
                                const std::string& output) {
    // The whole weight of the previous schedule counts as done, whatever its last percent was.
    closedMergeBytes_ += schedule_.weight;
    schedule_ = Schedule{};
    scheduleSeen_ = true;
    merge_ = 0;
    auto size = [this](const std::string& path) {
        return std::max<std::int64_t>(sizeOf_(path), 0);
    };
    std::string base;
    int firstRun = RunNumber(first, nullptr);
    int output1 = RunNumber(output, &base);
    if (firstRun > 0 && output1 > firstRun) {
        // The first merge of a close: runs firstRun to output1 - 1 are queued.
        std::vector<std::int64_t> runs;
        for (int run = firstRun; run < output1; ++run)
            runs.push_back(size(RunName(base, run)));
        // When the second name is a run, the destination is looked up under the base name. A
        // negative size there falls back to the first run's size.
        std::int64_t destination = RunNumber(second, nullptr) < 0 ? size(second) : sizeOf_(base);
        if (destination < 0)
            destination = runs.front();  // the run names are not the destination's
        schedule_.weights = MergeWeights(runs, destination);
        schedule_.runBase = base;
        schedule_.firstOutput = output1;
    } else {
        // A merge outside the run naming only weighs the two names it reads.
        schedule_.weights = {size(first) + size(second)};
    }
    schedule_.weight =
        std::accumulate(schedule_.weights.begin(), schedule_.weights.end(), std::int64_t{0});
}

std::int64_t JobProgress::SourceBytesDone() const {
    // Each source weighs one byte more than its size, so that empty ones count too.
    std::int64_t done = 0;
    for (int i = 0; i < current_; ++i)
        done += sources_[i].size + 1;
    // For example, a 99-byte source at 50% adds 100 * 50 / 100 = 50.
    if (current_ >= 0)
        done += (sources_[current_].size + 1) * sources_[current_].percent / 100;
    return done;
}

std::int64_t JobProgress::MergeBytesDone() const {
    std::int64_t done = closedMergeBytes_;
    for (int i = 0; i < merge_ && i < static_cast<int>(schedule_.weights.size()); ++i)
        done += schedule_.weights[i];
    if (merge_ >= 0 && merge_ < static_cast<int>(schedule_.weights.size()))
        done += schedule_.weights[merge_] * mergePercent_ / 100;
    return done;
}

double JobProgress::Share() const {
    std::int64_t scheduled = closedMergeBytes_ + schedule_.weight;
    // The total counts each source as one byte more than its size, plus a third of the larger of
    // the expected and the scheduled merge bytes. It is 0 when there is no total.
    double total = static_cast<double>(sourceBytes_ + static_cast<std::int64_t>(sources_.size())) +
                   kMergeByteWeight * static_cast<double>(std::max(expectedMergeBytes_, scheduled));
    double done = static_cast<double>(SourceBytesDone()) +
                  kMergeByteWeight * static_cast<double>(MergeBytesDone());
    return total > 0 ? std::min(1.0, done / total) : 0;
}

ProgressView JobProgress::View(double seconds) const {
    ProgressView view;
    view.share = shownShare_;
    view.elapsedSeconds = seconds;
    double current = std::max(seconds - lastSeconds_, 0.0);
    if (step_ == Step::kExtracting) {
        view.step =
            title_ + " " + std::to_string(current_ + 1) + "/" + std::to_string(sources_.size());
        view.name = text_;
        double spent = extractingSeconds_ + current;
        bool stream = current_ >= 0 && sources_[current_].stream;
        // No speed is shown for a source of unknown size, or before half a second of extraction.
        if (spent >= kSpeedAfterSeconds && !stream)
            view.bytesPerSecond = Summary(seconds, false).bytesRead / spent;
    } else if (step_ == Step::kMerging) {
        view.step = title_ + " " + std::to_string(merge_ + 1) + "/" +
                    std::to_string(schedule_.weights.size());
        view.name = schedule_.runBase.empty() ? OneLine(text_) : schedule_.runBase;
        double spent = mergingSeconds_ + current;
        if (spent >= kSpeedAfterSeconds)
            view.bytesPerSecond = MergeBytesDone() / spent;
    } else {
        view.step = title_;
        view.name = OneLine(text_);
    }
    // The estimate assumes the share keeps growing at its average rate: 10 seconds at share 0.25
    // gives 30 seconds left.
    if (seconds >= kTimeLeftAfterSeconds && view.share >= kTimeLeftAfterShare && view.share < 1)
        view.secondsLeft = seconds * (1 - view.share) / view.share;
    return view;
}

RunSummary JobProgress::Summary(double seconds, bool stopped) const {
    RunSummary summary;
    summary.sourcesGiven = static_cast<int>(sources_.size());
    for (const Source& source : sources_) {
        // Bytes read are derived from each source's last percent, not counted directly.
        summary.bytesRead += source.size * source.percent / 100;
        if (source.percent >= 100) {
            ++summary.sourcesRead;
            if (source.stream)
                ++summary.streamsRead;
        }
    }
    summary.elapsedSeconds = seconds;
    summary.errors = errors_;
    summary.stopped = stopped;
    return summary;
}

}  // namespace cli
