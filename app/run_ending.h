// SPDX-License-Identifier: MIT
// The ending of a run, as the main window reports it: done (the designed completion text, then
// the outputs and lines written and where), done with errors (the same, then the failures by
// kind), or stopped (which outputs are incomplete, which sources were not read to the end, and
// the sorted run files left, with their sizes).
//
// Pure functions of what the window learned of the run; no Qt, any thread.
#pragma once

#include "app/form_request.h"
#include "app/run_failures.h"
#include "app/run_outputs.h"

#include <cstdint>
#include <string>
#include <vector>

// What the window learned of one run.
struct RunFacts {
    JobFacts job;
    bool stopped = false;       // the engine stopped at a Break
    std::uint32_t elapsed = 0;  // milliseconds
    WrittenFiles written;       // the outputs (lines counted where it could be done), run files
    std::vector<std::size_t> sourcesNotRead;  // of job.sources, by index: not read to the end
    std::vector<FailureGroup> failures;
};

enum class Ending { Done, DoneWithErrors, Stopped };

struct RunEnding {
    Ending ending = Ending::Done;
    std::string text;     // what the box says
    std::string details;  // every output, run file and failure, for a details area; may be empty
    bool offerOpenFolder = false;      // there is a folder of outputs to open
    bool offerRemoveRunFiles = false;  // the run left run files

    bool operator==(const RunEnding&) const = default;
};

RunEnding describeRun(const RunFacts& facts);

// `milliseconds` as "h:mm:ss", the hours not wrapped at a day.
std::string elapsedText(std::uint32_t milliseconds);
