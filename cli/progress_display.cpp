// SPDX-License-Identifier: MIT
#include "cli/progress_display.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "cli/progress_line.h"

namespace cli {
namespace {

// Fewest seconds between two terminal redraws; Update draws sooner on the first draw, after a
// resize, or when the step changes.
constexpr double kTerminalInterval = 0.1;
// Log lines follow only this clock: a step change does not bring one forward.
constexpr double kLogInterval = 1.0;
constexpr int kDefaultWidth = 80;
constexpr char kClearLine[] = "\r\033[K";

// Raised by the SIGWINCH handler and lowered by Update when it draws. It lives at namespace scope,
// so every display in the process shares it.
volatile std::sig_atomic_t resized = 0;

// Raises the flag and does nothing else, because a signal handler may do only async-signal-safe
// work.
void OnResize(int) {
    resized = 1;
}

}  // namespace

ProgressDisplay::ProgressDisplay(Mode mode, int fd, bool escapes)
    : mode_(mode), fd_(fd), escapes_(escapes) {
    // Only a terminal display listens for resizes. sigaction replaces any earlier SIGWINCH handler
    // of the process.
    if (mode_ == Mode::kTerminal) {
        struct sigaction action {};
        action.sa_handler = OnResize;
        // SA_RESTART lets an interrupted system call resume; Write still retries on EINTR.
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGWINCH, &action, nullptr);
    }
}

void ProgressDisplay::Update(const JobProgress& job, double seconds) {
    if (mode_ == Mode::kOff)
        return;
    if (mode_ == Mode::kLog) {
        // lastDraw_ starts at -1e9, so the first update always writes. After a log line at 0.0 s,
        // an update at 0.4 s writes nothing and one at 1.0 s writes.
        if (seconds - lastDraw_ < kLogInterval)
            return;
        lastDraw_ = seconds;
        Write(FormatProgressLog(job.View(seconds)) + "\n");
        return;
    }
    bool due = !drawn_ || resized || job.stepChanged() || seconds - lastDraw_ >= kTerminalInterval;
    if (!due)
        return;
    resized = 0;
    lastDraw_ = seconds;
    std::string line = FormatProgressLine(job.View(seconds), Width());
    Write(Overwrite(line));
    drawn_ = true;
    // Kept so that a shorter next line, Clear or Finish knows how many blanks cover the old line.
    drawnLength_ = line.size();
}

std::string ProgressDisplay::Overwrite(const std::string& line) const {
    if (escapes_)
        return "\r" + line + "\033[K";
    // Blanks over what is left of the line before.
    std::size_t rest = drawn_ && drawnLength_ > line.size() ? drawnLength_ - line.size() : 0;
    // Example: a 50-character line followed by a 42-character one gets 8 blanks after the new
    // text, and the cursor stays after them.
    return "\r" + line + std::string(rest, ' ');
}

void ProgressDisplay::Clear() {
    if (mode_ == Mode::kTerminal && drawn_) {
        // Without escapes, blanks cover the drawn line and a second carriage return brings the
        // cursor back to its start.
        Write(escapes_ ? std::string(kClearLine) : "\r" + std::string(drawnLength_, ' ') + "\r");
        drawn_ = false;
    }
}

void ProgressDisplay::Finish(const std::string& summary) {
    if (mode_ == Mode::kOff)
        return;
    // With escapes the line is cleared whether or not one stands, which costs nothing when none
    // does.
    if (mode_ == Mode::kTerminal && escapes_) {
        Write(kClearLine + summary + "\n");
    } else if (mode_ == Mode::kTerminal && drawn_) {
        Write(Overwrite(summary) + "\n");
    } else {
        Write(summary + "\n");
    }
    // The summary ends with a newline, so no line stands to be cleared afterwards.
    drawn_ = false;
}

// A line that cannot be written is lost; the run goes on.
void ProgressDisplay::Write(const std::string& bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A short write loops on from the first byte not yet written.
        ssize_t written = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        // A zero count, or an error other than EINTR, drops the rest of the bytes.
        if (written <= 0)
            return;
        done += static_cast<std::size_t>(written);
    }
}

int ProgressDisplay::Width() const {
    struct winsize size {};
    // Asks the terminal behind fd_ for its columns. A descriptor that is no terminal, or a
    // reported width of 0, falls back to 80.
    if (::ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return kDefaultWidth;
}

}  // namespace cli
