// SPDX-License-Identifier: MIT
// ProgressDisplay puts a JobProgress on standard error: on a terminal as one line redrawn in
// place (at most ten times a second, at once when the step changes or the terminal is
// resized) and replaced by the summary at the end; for a log as a plain line at most once a
// second. A display that is off writes nothing at all. A terminal that takes no escape
// sequences (TERM dumb or unset) gets none: a line is taken away by writing blanks over it.
// No colour is ever used. Used on the thread that runs the request; the resize signal only
// raises a flag.
#pragma once

#include <chrono>
#include <string>

#include "cli/job_progress.h"

namespace cli {

class ProgressDisplay {
  public:
    enum class Mode { kOff, kTerminal, kLog };

    // Draws on descriptor `fd`. A terminal display installs the handler of SIGWINCH; with
    // `escapes` false it writes no escape sequence.
    ProgressDisplay(Mode mode, int fd, bool escapes = true);

    // Shows `job` as it is `seconds` into the run, when a line is due.
    void Update(const JobProgress& job, double seconds);
    // Takes the line away, so that a message can be printed on a clean line.
    void Clear();
    // Replaces the line with the run's summary (nothing when the display is off).
    void Finish(const std::string& summary);

    Mode mode() const { return mode_; }

  private:
    void Write(const std::string& bytes) const;
    int Width() const;
    // What returns to the start of the line and ends `line` there, over the line before.
    std::string Overwrite(const std::string& line) const;

    Mode mode_;
    int fd_;
    bool escapes_;
    std::size_t drawnLength_ = 0;  // the length of the line standing on the terminal
    bool drawn_ = false;           // a line stands on the terminal
    double lastDraw_ = -1e9;       // seconds into the run
};

}  // namespace cli
