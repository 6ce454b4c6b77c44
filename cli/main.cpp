// SPDX-License-Identifier: MIT
// varnok-extract: the extraction engine for scripts, terminals and pipelines.
//
//   varnok-extract SOURCES DOMAINS OUTPUT [OPTION...]
//
// The first three arguments go to ExtractDomains as they are, but "-": as a source it is
// standard input (/dev/stdin, which the engine reads as a stream when it is a pipe, or a pipe
// the host fills when standard input cannot be opened by a name), and as
// the output, with a single output file, standard output. The options go as the designed
// words, GNU-style ones turned into them, joined by blanks, with "/silent": the engine prints
// nothing, and the host words every error as a Unix tool does ("varnok-extract: FILE:
// reason") on standard error. On a terminal the progress of the whole job is drawn there too,
// and a summary at the end. Ctrl-C asks the engine to stop at its next progress report; a
// second Ctrl-C ends the process. A message that cannot be printed (a closed pipe, a closed
// standard error) is lost and the run goes on; a file-size limit is reported as the write
// error it causes.
//
// Standard output is never handed to the engine, which replaces its outputs (deleting the
// old file first) and sorts through run files beside them: the request writes its output
// into a private temporary folder, in a child process, and the host copies the finished file
// to standard output. Whatever way the child ends (done, failed, stopped, killed by a second
// Ctrl-C), the host removes the folder before it copies or exits.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/command_line.h"
#include "cli/error_messages.h"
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
constexpr char kStandardStream[] = "-";
// What the engine opens for "-" as a source.
constexpr char kStandardInput[] = "/dev/stdin";
// The engine's option that leaves every message to the host.
constexpr char kSilent[] = "/silent";
constexpr char kRunEnd[] = ".$$$";

volatile std::sig_atomic_t interrupted = 0;

void OnInterrupt(int) {
    interrupted = 1;
}

std::string SystemText(int code) {
    return std::strerror(code);
}

// The path as the engine's file layer takes it.
std::string NativePath(std::string path) {
    for (char& c : path) {
        if (c == '\\')
            c = '/';
    }
    return path;
}

// What the engine is given, and how the names it reports are shown.
struct Request {
    std::string sources;  // "-" turned into standardInput
    std::string output;   // the temporary file that stands for standard output, or OUTPUT
    std::string options;  // with "/silent"
    bool readsStandardInput = false;
    std::string standardInput = kStandardInput;  // the name the engine opens for "-"
    std::string standardOutputFolder;  // the private folder, when OUTPUT is standard output

    std::string ShownName(const std::string& path) const {
        if (readsStandardInput && path == standardInput)
            return "standard input";
        if (!standardOutputFolder.empty() && path.starts_with(standardOutputFolder + "/"))
            return "standard output";
        return path;
    }

    // Makes `name` the file the engine opens for "-".
    void ReadStandardInputAs(const std::string& name) {
        std::string renamed;
        for (const std::string& source : cli::SplitList(sources, ',')) {
            renamed += (renamed.empty() ? "" : ",") + (source == standardInput ? name : source);
        }
        sources = renamed;
        standardInput = name;
    }
};

// Standard input that cannot be opened again by its name (a socket gives "No such device or
// address"; a file the user could read only through the descriptor given, "Permission
// denied") is handed to the engine through a pipe, whose reading end it opens instead. A
// thread of its own copies standard input into the pipe; it is left to end with the process,
// as it may wait for input that never comes.
class StandardInputPipe {
  public:
    StandardInputPipe() {
        int probe = ::open(kStandardInput, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (probe >= 0) {
            ::close(probe);
            return;
        }
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return;  // the engine reports what opening /dev/stdin gives
        readEnd_ = ends[0];
        name_ = "/dev/fd/" + std::to_string(readEnd_);
        std::thread([writeEnd = ends[1]] {
            std::vector<char> buffer(64 * 1024);
            for (;;) {
                ssize_t got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0 || !WriteAll(writeEnd, buffer.data(), static_cast<std::size_t>(got)))
                    break;
            }
            ::close(writeEnd);
        }).detach();
    }
    // A copy still under way then fails on the closed pipe and ends.
    ~StandardInputPipe() {
        if (readEnd_ >= 0)
            ::close(readEnd_);
    }
    StandardInputPipe(const StandardInputPipe&) = delete;
    StandardInputPipe& operator=(const StandardInputPipe&) = delete;

    const std::string& name() const { return name_; }

  private:
    static bool WriteAll(int fd, const char* data, std::size_t size) {
        while (size > 0) {
            ssize_t put = ::write(fd, data, size);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return false;
            data += put;
            size -= static_cast<std::size_t>(put);
        }
        return true;
    }

    int readEnd_ = -1;
    std::string name_ = kStandardInput;
};

// Why the engine found no file or folder of that name.
std::string MissingReason(const std::string& path, bool folder) {
    struct stat info;
    if (::stat(NativePath(path).c_str(), &info) != 0)
        return SystemText(errno);
    return SystemText(folder && !S_ISDIR(info.st_mode) ? ENOTDIR : ENOENT);
}

// The state one run shares with the callback.
struct Session {
    cli::JobProgress job;
    cli::ProgressDisplay display;
    cli::ErrorMessages messages;
    std::FILE* messageStream;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    bool errorReported = false;
    bool stopped = false;

    double Seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    // Prints the lines of messages, each one failure.
    void Print(const std::vector<std::string>& lines) {
        if (lines.empty())
            return;
        // The progress line must not run into a message.
        display.Clear();
        for (const std::string& line : lines) {
            std::fprintf(messageStream, "%s: %s\n", kProgram, line.c_str());
            job.OnError();
        }
        std::fflush(messageStream);
    }
};

// One call of the engine: an error is worded and printed, a status or progress report shown.
int TakeReport(const char* title, const char* text, int percent, bool isError, Session* session) {
    if (isError) {
        session->errorReported = true;
        session->Print(session->messages.Take(title, text));
        return 0;
    }
    session->Print(session->messages.Flush());
    if (interrupted) {
        session->stopped = true;
        return 1;
    }
    double seconds = session->Seconds();
    session->job.OnStatus(title, text, percent, seconds);
    session->display.Update(session->job, seconds);
    return 0;
}

int OnProgress(const char* title, const char* text, int percent, bool isError,
               void* user) noexcept {
    // Nothing may leave the callback into the engine: a report that cannot be worded for
    // lack of memory is lost, and the run goes on.
    try {
        return TakeReport(title, text, percent, isError, static_cast<Session*>(user));
    } catch (...) {
        Session* session = static_cast<Session*>(user);
        if (isError)
            session->errorReported = true;
        if (isError || !interrupted)
            return 0;
        session->stopped = true;
        return 1;
    }
}

// The size of a regular file; -1 for anything else, such as a pipe, which is read as a stream.
std::int64_t FileSize(const std::string& path) {
    struct stat info;
    if (::stat(NativePath(path).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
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

// Whether the terminal takes escape sequences: not when TERM is unset or "dumb".
bool TerminalTakesEscapes() {
    const char* term = std::getenv("TERM");
    return term && *term && std::strcmp(term, "dumb") != 0;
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

int Failure(const std::string& line) {
    std::fprintf(stderr, "%s: %s\n", kProgram, line.c_str());
    return kExitError;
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

// Runs the request and returns the exit status.
int Run(const cli::CommandLine& line, Request request) {
    std::optional<StandardInputPipe> input;
    if (request.readsStandardInput) {
        input.emplace();
        request.ReadStandardInputAs(input->name());
    }
    cli::WrittenOutputs outputs(request.output);
    Session session{
        cli::JobProgress(cli::SplitList(request.sources, ','), cli::AsksForSort(request.options),
                         FileSize),
        cli::ProgressDisplay(DisplayMode(line.progress), STDERR_FILENO, TerminalTakesEscapes()),
        cli::ErrorMessages([&request](const std::string& path) { return request.ShownName(path); },
                           MissingReason),
        line.messagesOnStandardOutput ? stdout : stderr};

    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    action.sa_flags = SA_RESETHAND;  // the second Ctrl-C ends the process
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);

    // The engine splits these in place, so each gets a writable copy.
    std::vector<char> sources = Writable(request.sources);
    std::vector<char> domains = Writable(line.domains);
    std::vector<char> options = Writable(request.options);
    ExtractDomains(sources.data(), domains.data(), request.output.c_str(), options.data(),
                   OnProgress, &session);
    session.Print(session.messages.Flush());

    if (session.display.mode() != cli::ProgressDisplay::Mode::kOff) {
        // Counting the outputs looks at every file of their folder: only for a summary shown.
        cli::RunSummary summary = session.job.Summary(session.Seconds(), session.stopped);
        summary.outputsWritten = outputs.Count();
        session.display.Finish(cli::FormatSummary(summary));
    }
    if (session.stopped) {
        if (session.display.mode() == cli::ProgressDisplay::Mode::kOff)
            std::fputs("Stopped: what was written so far is kept.\n", stderr);
        return kExitStopped;
    }
    return session.errorReported ? kExitError : kExitDone;
}

// ---- Standard output ----

volatile pid_t runningChild = 0;

void ForwardToChild(int signal) {
    if (runningChild > 0)
        ::kill(runningChild, signal);
}

// The files in `folder`, by name.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), ::closedir);
    if (!listing)
        return names;
    while (const dirent* entry = ::readdir(listing.get())) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    return names;
}

void RemoveFolder(const std::string& folder) {
    for (const std::string& name : FilesIn(folder))
        ::unlink((folder + "/" + name).c_str());
    ::rmdir(folder.c_str());
}

// The folder that holds temporary files: TMPDIR, or /tmp.
std::string TemporaryFolder() {
    const char* base = std::getenv("TMPDIR");
    return base && *base == '/' ? base : "/tmp";
}

// A new folder only this user can enter, in the temporary folder.
std::string MakePrivateFolder() {
    std::vector<char> name = Writable(TemporaryFolder() + "/" + kProgram + ".XXXXXX");
    return ::mkdtemp(name.data()) ? std::string(name.data()) : std::string();
}

// Copies the open file `from` to standard output. Returns 0, or the error of the write.
int CopyToStandardOutput(int from) {
    std::vector<char> buffer(256 * 1024);
    for (;;) {
        ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            return 0;
        for (ssize_t done = 0; done < got;) {
            ssize_t put =
                ::write(STDOUT_FILENO, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return put < 0 ? errno : EIO;
            done += put;
        }
    }
}

// Ends the process as `signal` would have ended it.
int DieOf(int signal) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return 128 + signal;
}

int RunToStandardOutput(const cli::CommandLine& line, Request request) {
    request.standardOutputFolder = MakePrivateFolder();
    if (request.standardOutputFolder.empty())
        return Failure(TemporaryFolder() +
                       ": cannot make a folder for standard output there: " + SystemText(errno));
    request.output = request.standardOutputFolder + "/output.txt";

    std::fflush(stdout);
    std::fflush(stderr);
    // No signal may end this process between the fork and its handlers: the folder would stay.
    sigset_t signals, before;
    sigemptyset(&signals);
    for (int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP})
        sigaddset(&signals, signal);
    ::sigprocmask(SIG_BLOCK, &signals, &before);
    pid_t child = ::fork();
    if (child < 0) {
        int error = errno;
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        RemoveFolder(request.standardOutputFolder);
        return Failure("cannot start the run: " + SystemText(error));
    }
    if (child == 0) {
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        int status = Run(line, request);
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(status);
    }

    // Ctrl-C and Ctrl-\ reach the child from the terminal, which stops or ends it; a signal
    // sent to this process alone is passed on.
    runningChild = child;
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGQUIT, SIG_IGN);
    struct sigaction forward {};
    forward.sa_handler = ForwardToChild;
    sigemptyset(&forward.sa_mask);
    ::sigaction(SIGTERM, &forward, nullptr);
    ::sigaction(SIGHUP, &forward, nullptr);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    runningChild = 0;

    // The output of a run that ended (with or without errors) is opened, and the folder goes
    // before anything else happens: nothing is left behind even if the copy is cut short.
    int output = -1;
    int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : kExitError;
    if (WIFEXITED(status) && (exitStatus == kExitDone || exitStatus == kExitError)) {
        for (const std::string& name : FilesIn(request.standardOutputFolder)) {
            if (!name.ends_with(kRunEnd)) {
                output = ::open((request.standardOutputFolder + "/" + name).c_str(),
                                O_RDONLY | O_CLOEXEC);
            }
        }
    }
    RemoveFolder(request.standardOutputFolder);
    for (int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP})
        std::signal(signal, SIG_DFL);
    if (WIFSIGNALED(status))
        return DieOf(WTERMSIG(status));
    if (output < 0)
        return exitStatus;

    int error = CopyToStandardOutput(output);
    ::close(output);
    if (error == EPIPE)
        return DieOf(SIGPIPE);  // the reader has gone, as it may in a pipeline: no message
    if (error != 0)
        return Failure("standard output: " + SystemText(error));
    return exitStatus;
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

    Request request;
    for (const std::string& source : cli::SplitList(line.sources, ',')) {
        bool standardInput = source == kStandardStream;
        request.readsStandardInput |= standardInput;
        request.sources += (request.sources.empty() ? "" : ",") +
                           (standardInput ? std::string(kStandardInput) : source);
    }
    request.options = kSilent + (line.options.empty() ? "" : " " + line.options);
    if (line.toStandardOutput)
        return RunToStandardOutput(line, request);

    // A single output file replaces what the name holds: never a device or a pipe, which the
    // engine would delete to put a file in its place.
    request.output = line.output;
    struct stat info;
    if (cli::HasDesignedOption(line.options, "sf") &&
        ::stat(NativePath(line.output).c_str(), &info) == 0 && !S_ISREG(info.st_mode) &&
        !S_ISDIR(info.st_mode)) {
        return Failure(line.output +
                       ": not a regular file, which the output would replace (give - for "
                       "standard output)");
    }
    return Run(line, request);
}
