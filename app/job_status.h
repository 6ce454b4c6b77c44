// SPDX-License-Identifier: MIT
// The whole job's progress as the progress dialog shows it, beside the engine's step: the
// share of the whole job done (the sources' bytes read and, for sorted outputs, the merges of
// the schedule done, counted as the console host counts them), the time left once it can be
// told, and which sources have been read to their end.
//
// Fed with the engine's status and progress calls; the share shown never goes back. Pure
// logic; one thread owns an object.
#pragma once

#include "app/form_request.h"
#include "cli/job_progress.h"

#include <string>
#include <string_view>
#include <vector>

class JobStatus {
  public:
    // `sizeOf` gives a file's size, or a negative number when it has none.
    JobStatus(const JobFacts& job, cli::JobProgress::SizeOf sizeOf);

    // A status or progress call of the engine, `seconds` after the start of the run.
    void onStatus(std::string_view title, std::string_view text, int percent, double seconds);

    // The whole job's share done, in whole percent.
    int percent() const;
    // "Whole job: 42% done, about 0:03:10 left" (the time left once it can be told).
    std::string line(double seconds) const;
    // The dialog's caption for the engine's step `title`: "42% · Merging...".
    std::string caption(std::string_view title) const;

    // The sources (by index) not read to their end.
    std::vector<std::size_t> sourcesNotRead() const;

  private:
    std::vector<std::string> sources_;
    std::vector<int> sourcePercent_;  // the highest reported, per source
    cli::JobProgress progress_;
};
