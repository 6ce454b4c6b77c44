// SPDX-License-Identifier: MIT
// varnok-extract: the extraction engine for scripts and terminals.
//
//   varnok-extract SOURCES DOMAINS OUTPUT [OPTION...]
//
// The first three arguments go to ExtractDomains as they are; the options, GNU-style ones
// turned into the designed words, joined by blanks. Errors appear once on standard error as
// "[caption] message"; on a terminal the progress of the whole job is drawn there too, and a
// summary at the end. Ctrl-C asks the engine to stop at its next progress report; a second
// Ctrl-C ends the process. A message that cannot be printed (a closed pipe, a closed standard
// error) is lost and the run goes on; a file-size limit is reported as the write error it
// causes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/job_progress.h"
#include "cli/manual.h"
#include "cli/progress_display.h"
#include "cli/written_outputs.h"
#include "include/varnok.h"

namespace {

constexpr int kExitDone = 0;
constexpr int kExitError = 1;
constexpr int kExitUsage = 2;
constexpr int kExitStopped = 130;

constexpr char kProgram[] = "varnok-extract";

volatile std::sig_atomic_t interrupted = 0;

void OnInterrupt(int) {
    interrupted = 1;
}

// The state one run shares with the callback.
struct Session {
    cli::JobProgress job;
    cli::ProgressDisplay display;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    bool errorReported = false;
    bool stopped = false;

    double Seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

int OnProgress(const char* title, const char* text, int percent, bool isError, void* user) {
    Session* session = static_cast<Session*>(user);
    if (isError) {
        // The engine prints the error next; the progress line must not run into it.
        session->display.Clear();
        session->job.OnError();
        session->errorReported = true;
        return 0;
    }
    if (interrupted) {
        session->stopped = true;
        return 1;
    }
    double seconds = session->Seconds();
    session->job.OnStatus(title, text, percent, seconds);
    session->display.Update(session->job, seconds);
    return 0;
}

std::int64_t FileSize(const std::string& path) {
    std::string name = path;
    for (char& c : name) {
        if (c == '\\')
            c = '/';  // as the engine's file layer reads it
    }
    struct stat info;
    if (::stat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    return info.st_size;
}

cli::ProgressDisplay::Mode DisplayMode(cli::CommandLine::Progress progress) {
    bool terminal = ::isatty(STDERR_FILENO) == 1;
    switch (progress) {
        case cli::CommandLine::Progress::kNever:
            return cli::ProgressDisplay::Mode::kOff;
        case cli::CommandLine::Progress::kAlways:
            return terminal ? cli::ProgressDisplay::Mode::kTerminal
                            : cli::ProgressDisplay::Mode::kLog;
        case cli::CommandLine::Progress::kAuto:
            break;
    }
    return terminal ? cli::ProgressDisplay::Mode::kTerminal : cli::ProgressDisplay::Mode::kOff;
}

// Prints `text` on standard output; a failed write is an error, as for any output.
int PrintAndExit(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kExitDone : kExitError;
}

int UsageError(const cli::CommandLine& line) {
    std::fprintf(stderr, "%s: %s\n", kProgram, line.usageError.c_str());
    if (line.showUsage)
        std::fprintf(stderr, "Usage: %s SOURCES DOMAINS OUTPUT [OPTION...]\n", kProgram);
    std::fprintf(stderr, "Try '%s --help' for more information.\n", kProgram);
    return kExitUsage;
}

std::vector<char> Writable(const std::string& text) {
    return std::vector<char>(text.c_str(), text.c_str() + text.size() + 1);
}

// Opens /dev/null as each of standard input, output and error that the caller left closed:
// otherwise a file the engine opens takes that number, and an output would receive the
// messages meant for the person.
void OpenClosedStandardFiles() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    OpenClosedStandardFiles();
    // A closed pipe or a file-size limit must fail the write, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);

    cli::CommandLine line = cli::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (line.help)
        return PrintAndExit(cli::HelpText());
    if (line.version)
        return PrintAndExit(std::string(kProgram) + " (Varnok) " + VARNOK_VERSION + "\n");
    if (!line.usageError.empty())
        return UsageError(line);

    cli::WrittenOutputs outputs(line.output);
    Session session{cli::JobProgress(cli::SplitList(line.sources, ','),
                                     cli::AsksForSort(line.options), FileSize),
                    cli::ProgressDisplay(DisplayMode(line.progress), STDERR_FILENO)};

    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    action.sa_flags = SA_RESETHAND;  // the second Ctrl-C ends the process
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);

    // The engine splits these in place, so each gets a writable copy.
    std::vector<char> sources = Writable(line.sources);
    std::vector<char> domains = Writable(line.domains);
    std::vector<char> options = Writable(line.options);
    ExtractDomains(sources.data(), domains.data(), line.output.c_str(), options.data(), OnProgress,
                   &session);

    cli::RunSummary summary = session.job.Summary(session.Seconds(), session.stopped);
    summary.outputsWritten = outputs.Count();
    session.display.Finish(cli::FormatSummary(summary));
    if (session.stopped) {
        if (session.display.mode() == cli::ProgressDisplay::Mode::kOff)
            std::fputs("Stopped: what was written so far is kept.\n", stderr);
        return kExitStopped;
    }
    return session.errorReported ? kExitError : kExitDone;
}
