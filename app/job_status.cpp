// SPDX-License-Identifier: MIT
#include "app/job_status.h"

#include "cli/progress_line.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::string_view kExtracting = "Extracting...";

}  // namespace

JobStatus::JobStatus(const JobFacts& job, cli::JobProgress::SizeOf sizeOf)
    : sources_(job.sources),
      sourcePercent_(job.sources.size(), 0),
      progress_(job.sources, job.sorted, std::move(sizeOf)) {}

void JobStatus::onStatus(std::string_view title, std::string_view text, int percent,
                         double seconds) {
    progress_.OnStatus(title, text, percent, seconds);
    // Only "Extracting..." statuses whose text is a source path move the per-source percents;
    // every status still feeds progress_.
    if (title != kExtracting)
        return;
    // Every row equal to the text is updated, so a source listed twice gets the same percent;
    // std::max keeps a percent from going back.
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        if (sources_[i] == text)
            sourcePercent_[i] = std::max(sourcePercent_[i], percent);
    }
}

int JobStatus::percent() const {
    // Whole percent, rounded down: 100 only when all is done.
    return static_cast<int>(std::floor(progress_.share() * 100 + 1e-9));
}

std::string JobStatus::line(double seconds) const {
    std::string line = "Whole job: " + std::to_string(percent()) + "% done";
    const cli::ProgressView view = progress_.View(seconds);
    if (view.secondsLeft >= 0)
        line += ", about " + cli::FormatDuration(view.secondsLeft + 0.5) + " left";
    return line;
}

std::string JobStatus::caption(std::string_view title) const {
    return std::to_string(percent()) + "% \u00B7 " + std::string(title);
}

// Sources are answered as indexes into job.sources, in order, for each one that never reached 100
// percent.
std::vector<std::size_t> JobStatus::sourcesNotRead() const {
    std::vector<std::size_t> notRead;
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        if (sourcePercent_[i] < 100)
            notRead.push_back(i);
    }
    return notRead;
}
