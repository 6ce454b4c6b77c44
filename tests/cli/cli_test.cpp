// SPDX-License-Identifier: MIT
// The console host as a user runs it: arguments, exit status, what reaches standard error,
// and what it does when standard error is a closed pipe, a file or a terminal.
#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What one child run leaves behind: status is its exit code, or 128 plus the signal number when a
// signal ended it, as Wait builds it. For a terminal run, err holds everything drawn on the
// terminal and out stays empty, because standard output and error share that one terminal.
struct Result {
    int status;
    std::string out;
    std::string err;
};

// Where the host's standard error goes.
enum class ErrorTo { kFile, kClosedPipe };

// Replaces every "{dir}" in `text` with `folder`.
std::string InFolder(std::string text, const std::string& folder) {
    // Each pass replaces the first "{dir}" still in the text, 5 being its length. For example,
    // "{dir}/a,{dir}/b" with the folder "/t" becomes "/t/a,/t/b" after two passes.
    for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;)
        text.replace(at, 5, folder);
    return text;
}

// Runs the built program in child processes inside a temporary folder of the test's own. Start,
// Finish and the Run helpers share the files "stdout" and "stderr" in that folder. Each run
// truncates them, so only the latest run's output can be read back.
class ConsoleHost : public ::testing::Test {
  protected:
    std::string Path(const std::string& name) const { return folder_.Path(name); }
    void Write(const std::string& name, const std::string& text) const {
        folder_.Write(name, text);
    }
    std::string Read(const std::string& name) const { return folder_.Read(name); }

    // A list of `lines` addresses, u0@x.org, u1@x.org, ...
    void WriteAddresses(const std::string& name, int lines) const {
        // Opened in binary, so each line ends in a lone LF. With 1000 lines, ten lines of 9 bytes,
        // ninety of 10 and nine hundred of 11 make 10,890 bytes, about 10.6 KB. With 20,000 lines
        // the file comes to roughly 250 KB.
        std::ofstream list(Path(name), std::ios::binary);
        for (int i = 0; i < lines; ++i)
            list << "u" << i << "@x.org\n";
    }

    // Starts varnok-extract with `args` ("{dir}" is the test's folder), standard output and
    // error going to files, or standard error to a pipe nobody reads. `fileLimit` > 0 limits
    // the size of the files it writes.
    pid_t Start(const std::vector<std::string>& args, ErrorTo errorTo = ErrorTo::kFile,
                rlim_t fileLimit = 0) const {
        // The pipe is made only for kClosedPipe. If pipe() fails, Start returns -1 without
        // forking.
        int pipeEnds[2] = {-1, -1};
        if (errorTo == ErrorTo::kClosedPipe && ::pipe(pipeEnds) != 0)
            return -1;
        // The child redirects its streams and then becomes the program through Exec. The parent
        // falls through to close its pipe ends and return the pid.
        pid_t pid = ::fork();
        if (pid == 0) {
            // Reopening with "w" truncates the "stdout" file, so an earlier run's output is never
            // read back. On failure, _exit(127) leaves at once without running the parent's exit
            // handlers in the child.
            if (!std::freopen(Path("stdout").c_str(), "w", stdout))
                ::_exit(127);
            // The write end becomes descriptor 2, and the child closes both original descriptors.
            // Once the parent also closes its copies below, no process holds the read end. Any
            // write to standard error then meets a pipe without a reader and fails with EPIPE or
            // raises SIGPIPE.
            if (errorTo == ErrorTo::kClosedPipe) {
                ::dup2(pipeEnds[1], STDERR_FILENO);
                ::close(pipeEnds[0]);  // the reader is gone before anything is written
                ::close(pipeEnds[1]);
            } else if (!std::freopen(Path("stderr").c_str(), "w", stderr)) {
                ::_exit(127);
            }
            // RLIMIT_FSIZE limits every file the child writes, including the "stdout" file
            // reopened above. The limit is set after the reopening, so only writes are limited,
            // not opens.
            if (fileLimit > 0) {
                rlimit limit = {fileLimit, fileLimit};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            // Exec never returns: the child either becomes the program or exits with 127.
            Exec(args);
        }
        // The parent closes both of its ends, so the child's descriptor 2 is the pipe's only
        // remaining reference and no reader exists anywhere.
        if (errorTo == ErrorTo::kClosedPipe) {
            ::close(pipeEnds[0]);
            ::close(pipeEnds[1]);
        }
        // The caller must hand this pid to Finish, which reaps the child and reads its files.
        return pid;
    }
    Result Finish(pid_t pid) const {
        // It waits before reading, so the files are complete. "stderr" may not exist when standard
        // error went to a closed pipe, and err is then empty.
        return {Wait(pid), Read("stdout"), fs::exists(Path("stderr")) ? Read("stderr") : ""};
    }
    // Start and Finish run back to back here. Keeping them separate lets a test act on a child
    // that is still running, as the Ctrl-C tests do.
    Result RunHost(const std::vector<std::string>& args, ErrorTo errorTo = ErrorTo::kFile,
                   rlim_t fileLimit = 0) const {
        return Finish(Start(args, errorTo, fileLimit));
    }

    // Runs varnok-extract on a pseudo-terminal `columns` wide, with TERM `term` (nullptr:
    // unset); returns what it drew.
    Result RunOnTerminal(const std::vector<std::string>& args, unsigned short columns,
                         const char* term = "xterm") const {
        // Twenty-four rows and `columns` columns become the terminal's window size, which the host
        // can query to fit its progress line.
        winsize size = {};
        size.ws_row = 24;
        size.ws_col = columns;
        int terminal = -1;
        // forkpty gives the child the terminal's slave side as its standard input, output and
        // error, so the host sees a terminal on all three. The parent keeps the master side in
        // `terminal`.
        pid_t pid = ::forkpty(&terminal, nullptr, nullptr, &size);
        if (pid == 0) {
            // TERM is set or removed in the child only, so the test process's own environment
            // stays as it was.
            if (term) {
                ::setenv("TERM", term, 1);
            } else {
                ::unsetenv("TERM");
            }
            Exec(args);
        }
        std::string drawn;
        char buffer[4096];
        // The master is read until the read fails or returns 0. This drains what the host draws
        // while it runs, since a pseudo-terminal that is never read can fill up and block the
        // writer. EINTR retries the read.
        for (;;) {
            ssize_t n = ::read(terminal, buffer, sizeof buffer);
            if (n > 0) {
                drawn.append(buffer, static_cast<std::size_t>(n));
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                break;  // EIO once the host has gone
            }
        }
        ::close(terminal);
        // The terminal's line discipline turns each LF into CR LF, which is why the terminal tests
        // look for "\r\n".
        return {Wait(pid), "", drawn};
    }

    // Runs a bash command line (with pipefail) in the test's folder, where $X is
    // varnok-extract and TMPDIR the folder "tmp"; standard output and error go to files.
    Result RunShell(const std::string& command) const {
        // "tmp" is created before the fork, so TMPDIR names an existing folder. The pipeline tests
        // check afterwards that it is empty again.
        fs::create_directories(Path("tmp"));
        pid_t pid = ::fork();
        // The child's working directory becomes the test folder, so relative names in the command
        // line, such as list.csv, out.txt, f and d, resolve there.
        if (pid == 0) {
            if (::chdir(folder_.path().c_str()) != 0 ||
                !std::freopen(Path("stdout").c_str(), "w", stdout) ||
                !std::freopen(Path("stderr").c_str(), "w", stderr)) {
                ::_exit(127);
            }
            ::setenv("X", VARNOK_EXTRACT, 1);
            ::setenv("TMPDIR", Path("tmp").c_str(), 1);
            ::execl("/bin/bash", "bash", "-o", "pipefail", "-c", command.c_str(), nullptr);
            ::_exit(127);
        }
        // With pipefail, a pipeline's status is that of its rightmost failing command rather than
        // always that of its last command.
        return Finish(pid);
    }

    // The names and contents of the files in `folder`, but the host's own stdout and stderr.
    std::map<std::string, std::string> Files(const std::string& folder) const {
        std::map<std::string, std::string> files;
        // The map is ordered by name, so comparing two such maps compares names and contents
        // whatever order the folder lists them in.
        for (const auto& entry : fs::directory_iterator(Path(folder))) {
            std::string name = entry.path().filename().string();
            files[name] = Read(folder + "/" + name);
        }
        return files;
    }

    // Every fixture helper names its files relative to this folder, so tests never share files.
    TempFolder folder_{"varnok-cli"};

  private:
    // Runs in the child after fork. argv points into `expanded`, which stays alive because execv
    // replaces the process before this frame could end. argv[0] is the program's path. The
    // const_cast is needed only because execv takes non-const pointers.
    [[noreturn]] void Exec(const std::vector<std::string>& args) const {
        std::vector<std::string> expanded;
        for (const std::string& a : args)
            expanded.push_back(InFolder(a, folder_.path().string()));
        std::vector<char*> argv = {const_cast<char*>(VARNOK_EXTRACT)};
        for (std::string& a : expanded)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(VARNOK_EXTRACT, argv.data());
        ::_exit(127);
    }
    // Reports status the way a shell does: the exit code, or 128 plus the signal number. SIGINT
    // therefore gives 130.
    static int Wait(pid_t pid) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

TEST_F(ConsoleHost, SortsAndDeduplicatesWithOptionsAsSeparateArguments) {
    Write("list.csv", "c@x.org\nB@x.org\nb@X.ORG\na@x.org;Ann\nz@y.org\n");
    Result r = RunHost({Path("list.csv"), "x.org", Path("out.csv"), "/sd", "-EO"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");  // no terminal: no progress line
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Read("out_x_org.csv"), "a@x.org\r\nB@x.org\r\nc@x.org\r\n");
}

// The exit status and what is printed, for each way a run can end. "{dir}" is the folder.
struct Ending {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string err;  // exactly, or the beginning when `errStartsWith`
    // The value "*" skips the check of standard output, used for the help rows, whose text is too
    // long to spell out.
    std::string out = "";
    bool errStartsWith = false;
};

// Each Ending row runs as its own test with a fresh folder, through the ConsoleHost fixture.
class ExitStatus : public ConsoleHost, public ::testing::WithParamInterface<Ending> {};

TEST_P(ExitStatus, TellsHowTheRunEnded) {
    const Ending& e = GetParam();
    // Every row reads the same one-address list, so the rows differ only in their arguments.
    Write("list.csv", "a@x.org\n");
    Result r = RunHost(e.args);
    EXPECT_EQ(r.status, e.status) << e.what;
    // The expected text is expanded with the same folder the arguments used, so messages that name
    // {dir} paths match byte for byte.
    std::string err = InFolder(e.err, folder_.path().string());
    if (e.errStartsWith) {
        // Only the expected prefix is compared. The "no arguments" row uses this because more
        // lines follow its first line.
        EXPECT_EQ(r.err.substr(0, err.size()), err) << e.what;
    } else {
        EXPECT_EQ(r.err, err) << e.what;
    }
    // "*" means standard output is not checked, for example for the help text.
    if (e.out != "*") {
        EXPECT_EQ(r.out, InFolder(e.out, folder_.path().string())) << e.what;
    }
}

// The last line expected after each usage error below that reports status 2.
const char kHint[] = "Try 'varnok-extract --help' for more information.\n";

// An empty DOMAINS is accepted. In the file-error row, the output name still carries x.org, the
// domain of the list's one address. Failures met while running give 1 and name the file. Usage
// errors give 2 and end with kHint. /console moves the message to standard output. The help and
// version forms print to standard output and give 0.
INSTANTIATE_TEST_SUITE_P(
    ConsoleHost, ExitStatus,
    ::testing::Values(
        Ending{"a run without an error", {"{dir}/list.csv", "", "{dir}/out.csv"}, 0, ""},
        Ending{"an error of the request",
               {"{dir}/missing.csv", "", "{dir}/out.csv"},
               1,
               "varnok-extract: {dir}/missing.csv: No such file or directory\n"},
        Ending{"a file error during the run",
               {"{dir}/list.csv", "", "{dir}/nowhere/out.csv"},
               1,
               "varnok-extract: {dir}/nowhere/out_x_org.csv: No such file or directory\n"},
        Ending{"errors on standard output with /console",
               {"{dir}/missing.csv", "", "{dir}/out.csv", "/console"},
               1,
               "",
               "varnok-extract: {dir}/missing.csv: No such file or directory\n"},
        Ending{"an unknown designed option",
               {"{dir}/list.csv", "", "{dir}/out.csv", "/sort"},
               2,
               std::string("varnok-extract: unknown option '/sort'\n") + kHint},
        Ending{"an unknown long option",
               {"{dir}/list.csv", "", "{dir}/out.csv", "--sorted"},
               2,
               std::string("varnok-extract: unrecognized option '--sorted'\n") + kHint},
        Ending{"too few arguments",
               {"a.csv", "x.org"},
               2,
               std::string("varnok-extract: missing OUTPUT\n"
                           "Usage: varnok-extract SOURCES DOMAINS OUTPUT [OPTION...]\n") +
                   kHint},
        Ending{"no arguments", {}, 2, "varnok-extract: missing SOURCES\n", "", true},
        Ending{"--help", {"--help"}, 0, "", "*"}, Ending{"-h", {"-h"}, 0, "", "*"},
        Ending{"--version", {"--version"}, 0, "", "varnok-extract (Varnok) " VARNOK_VERSION "\n"},
        Ending{"-V", {"-V"}, 0, "", "varnok-extract (Varnok) " VARNOK_VERSION "\n"}));

TEST_F(ConsoleHost, HelpListsTheOptionsAndFailsWhenItCannotBePrinted) {
    Result help = RunHost({"--help"});
    for (const char* option :
         {"/eo, --emails-only", "/s, --sort", "/sd, --dedup", "/sf, --single-file",
          "/sfpf, --per-source", "/excl, --exclude", "/ef, --fields", "/sfx=TEXT, --suffix=TEXT",
          "/delim=LIST, --delimiters=LIST", "-q, --quiet", "--progress"}) {
        // Each option is searched as it appears in the help, with its designed and GNU spellings
        // joined by ", ".
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    // Standard output that is full: the help is lost, and the status says so.
    pid_t pid = ::fork();
    if (pid == 0) {
        // /dev/full can be opened but fails every write with ENOSPC, so the help cannot be written
        // and the expected status is 1.
        if (std::freopen("/dev/full", "w", stdout))
            ::execl(VARNOK_EXTRACT, VARNOK_EXTRACT, "--help", nullptr);
        ::_exit(127);
    }
    EXPECT_EQ(Finish(pid).status, 1);
}

// Each GNU-style option writes the same files as the designed option it stands for.
struct Twins {
    const char* what;
    std::string domains;
    // Empty for the --per-source row, so the output path names only the run's folder.
    std::string output;  // in the run's own folder
    std::vector<std::string> gnu;
    std::vector<std::string> designed;
};

// Each Twins row runs as its own test, writing one run with the GNU options and one with the
// designed options.
class LongOptions : public ConsoleHost, public ::testing::WithParamInterface<Twins> {};

TEST_P(LongOptions, WriteWhatTheirDesignedTwinsWrite) {
    const Twins& t = GetParam();
    Write("a.csv",
          "Cy,c@x.org,pro\nann;A@X.org;SE\nb@y.org\nBob,b@y.org,pro\nDi:d@z.org:SE\n"
          "a@x.org\nno address\n");
    Write("b.csv", "z@y.org\ny@x.org,SE\n");
    // Index 0 holds the files of the GNU run and index 1 those of the designed run. Each run
    // writes into its own subfolder, so neither overwrites the other.
    std::map<std::string, std::string> written[2];
    for (int i = 0; i < 2; ++i) {
        std::string run = i == 0 ? "gnu" : "designed";
        fs::create_directories(Path(run));
        // The two sources are passed as one comma-joined argument, and each run's output goes into
        // its own folder.
        std::vector<std::string> args = {Path("a.csv") + "," + Path("b.csv"), t.domains,
                                         Path(run + "/" + t.output)};
        for (const std::string& option : i == 0 ? t.gnu : t.designed)
            args.push_back(option);
        Result r = RunHost(args);
        EXPECT_EQ(r.status, 0) << t.what << ": " << r.err;
        written[i] = Files(run);
    }
    // This guards against both runs writing nothing, which would make the two maps equal
    // trivially.
    EXPECT_FALSE(written[0].empty()) << t.what;
    EXPECT_EQ(written[0], written[1]) << t.what;
}

// --suffix appears both as one argument with "=" and as two arguments. The last row combines three
// options in one run.
INSTANTIATE_TEST_SUITE_P(
    ConsoleHost, LongOptions,
    ::testing::Values(
        Twins{"--emails-only", "x.org,y.org", "out.csv", {"--emails-only"}, {"/eo"}},
        Twins{"--sort", "x.org,y.org", "out.csv", {"--sort"}, {"/s"}},
        Twins{"--dedup", "x.org,y.org", "out.csv", {"--dedup"}, {"/sd"}},
        Twins{"--single-file", "x.org,y.org", "out.csv", {"--single-file"}, {"/sf"}},
        Twins{"--per-source", "x.org", "", {"--per-source"}, {"/sfpf"}},
        Twins{"--exclude", "y.org", "out.csv", {"--exclude"}, {"/excl"}},
        Twins{"--fields", "pro,SE", "out.csv", {"--fields"}, {"/ef"}},
        Twins{"--suffix=TEXT", "x.org", "out.csv", {"--suffix=_new"}, {"/sfx=_new"}},
        Twins{"--suffix TEXT", "x.org", "out.csv", {"--suffix", "_new"}, {"/sfx=_new"}},
        Twins{"--delimiters=LIST", "", "out.csv", {"--delimiters=3A,2C"}, {"/delim=3A,2C"}},
        Twins{"options before the arguments",
              "x.org,y.org",
              "out.csv",
              {"--dedup", "--emails-only", "--single-file"},
              {"/sd", "/eo", "/sf"}}));

TEST_F(ConsoleHost, CtrlCStopsTheRunKeepingWhatWasWritten) {
    // Large enough that the sort is still writing runs when the interrupt arrives.
    WriteAddresses("list.csv", 4000000);
    pid_t pid = Start({Path("list.csv"), "x.org", Path("out.csv"), "/s"});
    // Polls every 5 ms, up to 2000 times, which is about ten seconds, until the sort's first run
    // file, the output's name plus ".1.$$$", exists.
    for (int i = 0; i < 2000 && !fs::exists(Path("out_x_org.csv.1.$$$")); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(fs::exists(Path("out_x_org.csv.1.$$$")));
    ::kill(pid, SIGINT);
    // SIGINT reaches only the host process here, unlike the later test that signals a whole
    // process group.
    Result r = Finish(pid);
    // 130 is 128 plus SIGINT's number, 2.
    EXPECT_EQ(r.status, 130);
    EXPECT_NE(r.err.find("Stopped"), std::string::npos);
    EXPECT_TRUE(fs::exists(Path("out_x_org.csv.1.$$$")));  // runs stay after a stop
}

TEST_F(ConsoleHost, AClosedStandardErrorLosesTheMessagesNotTheRun) {
    WriteAddresses("list.csv", 20000);
    fs::create_directories(Path("folder"));  // a source that cannot be read: an error message
    // --progress makes the host write progress lines too, and every one of them goes into the pipe
    // without a reader. The directory source adds an error message that nobody can read either.
    Result r = RunHost(
        {Path("folder") + "," + Path("list.csv"), "x.org", Path("out.csv"), "/s", "--progress"},
        ErrorTo::kClosedPipe);
    EXPECT_EQ(r.status, 1);  // the error was reported, though nobody could read it
    std::ifstream out(Path("out_x_org.csv"), std::ios::binary);
    // getline splits on LF, so the CR LF line ends of the output still count one line each.
    int lines = 0;
    for (std::string line; std::getline(out, line);)
        ++lines;
    // All 20,000 addresses must be written despite the lost messages.
    EXPECT_EQ(lines, 20000);
}

TEST_F(ConsoleHost, AFileSizeLimitIsAReportedWriteError) {
    WriteAddresses("list.csv", 20000);  // 250 KB of output
    // The limit of 64 KB is far below the roughly 250 KB this run would write.
    Result r = RunHost({Path("list.csv"), "x.org", Path("out.csv")}, ErrorTo::kFile, 64 * 1024);
    EXPECT_EQ(r.status, 1);
    std::string tooLarge = "varnok-extract: " + Path("out_x_org.csv") + ": File too large\n";
    // Only the beginning is compared, since more text may follow the message.
    EXPECT_EQ(r.err.substr(0, tooLarge.size()), tooLarge) << r.err;
    // Whatever was written before the failure must stay within the limit.
    EXPECT_LE(fs::file_size(Path("out_x_org.csv")), 64u * 1024);
}

TEST_F(ConsoleHost, NoProgressBytesWhenStandardErrorIsAFile) {
    // 300,000 lines make the run long enough to reach the progress code many times. With standard
    // error a file and no --progress, nothing at all may appear there.
    WriteAddresses("list.csv", 300000);  // a few megabytes: many progress calls
    Result r = RunHost({Path("list.csv"), "", Path("out.csv"), "/sd"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST_F(ConsoleHost, ProgressOptionWritesPlainLinesForALog) {
    WriteAddresses("list.csv", 1000);
    Result r = RunHost({Path("list.csv"), "x.org", Path("out.csv"), "--progress"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\033'), std::string::npos) << r.err;
    // rfind with position 0 can only match at the very start, so it tests that the text begins
    // with the step "1/1".
    EXPECT_EQ(r.err.rfind("Extracting... 1/1 ", 0), 0u) << r.err;
    // "0:00:0" matches any duration under ten seconds.
    EXPECT_NE(r.err.find("\nDone in 0:00:0"), std::string::npos) << r.err;
    // 10.6 KB is the 10,890 bytes of the 1000-line list divided by 1024.
    EXPECT_NE(r.err.find(": 1 source read (10.6 KB), 1 output written.\n"), std::string::npos)
        << r.err;
}

TEST_F(ConsoleHost, OnATerminalTheBarIsDrawnAndReplacedByTheSummary) {
    WriteAddresses("list.csv", 1000);
    Write("b.csv", "z@y.org\n");
    // Two sources make the step read "1/2". b.csv's 8 bytes raise the total to 10,898, which still
    // rounds to 10.6 KB.
    Result r = RunOnTerminal({Path("list.csv") + "," + Path("b.csv"), "", Path("out.csv")}, 100);
    EXPECT_EQ(r.status, 0);
    // The first line drawn: the step, the bar, the share and the time, within the width.
    std::string first = r.err.substr(0, r.err.find("\033[K"));
    // rfind with position 0 is a starts-with test.
    EXPECT_EQ(first.rfind("\rExtracting... 1/2 [", 0), 0u) << first;
    // The share is shown as a percentage.
    EXPECT_NE(first.find("%"), std::string::npos) << first;
    EXPECT_LT(first.size() - 1, 100u);  // "\r" and at most 99 columns
    // The last: the line cleared and the summary in its place.
    std::string summary = "\r\033[KDone in 0:00:00: 2 sources read (10.6 KB), 2 outputs written.";
    EXPECT_NE(r.err.find(summary), std::string::npos) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - 2), "\r\n");  // the terminal's line end
}

TEST_F(ConsoleHost, QuietDrawsNothingEvenOnATerminal) {
    WriteAddresses("list.csv", 1000);
    Result r = RunOnTerminal({Path("list.csv"), "", Path("out.csv"), "--quiet"}, 100);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST_F(ConsoleHost, OnATerminalAnErrorStandsOnALineOfItsOwn) {
    Write("list.csv", "a@x.org\n");
    fs::create_directories(Path("folder"));
    // The directory fails as a source while the bar may be on screen. The error must start with CR
    // and the erase-line sequence so it stands apart from the bar.
    Result r = RunOnTerminal({Path("list.csv") + "," + Path("folder"), "", Path("out.csv")}, 100);
    EXPECT_EQ(r.status, 1);
    std::string error = "varnok-extract: " + Path("folder") + ": Is a directory";
    EXPECT_NE(r.err.find("\r\033[K" + error), std::string::npos) << r.err;
    // The summary line changes to count the error.
    EXPECT_NE(r.err.find("Finished with 1 error in"), std::string::npos) << r.err;
}

// ---- Pipelines ----

// A command line of the shell ($X is varnok-extract) and what it must give. Every row runs
// with TMPDIR set to the folder "tmp", which must be empty afterwards.
struct Pipeline {
    const char* what;
    std::string command;
    int status;
    std::string out;
    // Defaults to empty, so most rows require a silent standard error.
    std::string err = "";
};

class Pipelines : public ConsoleHost, public ::testing::WithParamInterface<Pipeline> {};

TEST_P(Pipelines, ReadStandardInputAndWriteStandardOutput) {
    const Pipeline& p = GetParam();
    Write("list.csv", "Ann,ann@abc.def\nBob,bob@x.org\ncy@ABC.def\nann@abc.def;again\n");
    Result r = RunShell(p.command);
    EXPECT_EQ(r.status, p.status) << p.what << ": " << r.err;
    EXPECT_EQ(r.out, p.out) << p.what;
    EXPECT_EQ(r.err, p.err) << p.what;
    // Every row, failed ones included, must leave the TMPDIR folder empty.
    EXPECT_TRUE(fs::is_empty(Path("tmp"))) << p.what << ": a temporary file is left";
}

// The three lines at abc.def as read, in source order, with CR LF ends, which is what the first
// row expects without --lf.
const char kAbc[] = "Ann,ann@abc.def\r\ncy@ABC.def\r\nann@abc.def;again\r\n";
// The same lines with LF ends, as --lf or /lf writes them.
const char kAbcLf[] = "Ann,ann@abc.def\ncy@ABC.def\nann@abc.def;again\n";
const char kAbcSorted[] = "ann@abc.def\ncy@ABC.def\n";

// In the FIFO row, cat writes into the named pipe in the background while the host opens it by
// name. The "no temporary folder" row shows that writing to standard output needs a folder made
// under TMPDIR. A failed source still lets the good one be written, but the status becomes 1.
INSTANTIATE_TEST_SUITE_P(
    ConsoleHost, Pipelines,
    ::testing::Values(
        Pipeline{"standard input to standard output", "cat list.csv | $X - abc.def - --single-file",
                 0, kAbc},
        Pipeline{"LF line ends", "cat list.csv | $X - abc.def - --single-file --lf", 0, kAbcLf},
        Pipeline{"sorted without duplicates, addresses alone",
                 "cat list.csv | $X - abc.def - /sf /sd /eo /lf", 0, kAbcSorted},
        Pipeline{"into sort and head",
                 "cat list.csv | $X - abc.def - --single-file --lf | sort | head -n 1", 0,
                 "Ann,ann@abc.def\n"},
        Pipeline{"a FIFO", "mkfifo f && { cat list.csv > f & } && $X f abc.def - /sf /lf", 0,
                 kAbcLf},
        Pipeline{"process substitution", "$X <(cat list.csv) abc.def - /sf /lf", 0, kAbcLf},
        Pipeline{"standard input beside a file",
                 "printf 'z@abc.def\\n' | $X list.csv,- abc.def - /sf /lf", 0,
                 std::string(kAbcLf) + "z@abc.def\n"},
        Pipeline{"standard output by its system name", "$X list.csv abc.def /dev/stdout /sf /lf", 0,
                 kAbcLf},
        Pipeline{"a file written from standard input",
                 "$X - abc.def out.txt /sf /lf < list.csv && cat out.txt", 0, kAbcLf},
        Pipeline{"nothing selected", "$X list.csv none.test - /sf /s", 0, ""},
        Pipeline{"outputs per domain refused", "$X list.csv abc.def,x.org -", 2, "",
                 "varnok-extract: OUTPUT '-' is standard output, which takes one output only: "
                 "add --single-file (/sf)\nTry 'varnok-extract --help' for more information.\n"},
        Pipeline{"outputs per source refused", "$X list.csv abc.def - /sfpf", 2, "",
                 "varnok-extract: OUTPUT '-' is standard output, which takes one output only: "
                 "add --single-file (/sf)\nTry 'varnok-extract --help' for more information.\n"},
        Pipeline{"messages into the output refused", "$X list.csv abc.def - /console /sf", 2, "",
                 "varnok-extract: '/console' cannot be used with OUTPUT '-': the messages would "
                 "go into the output\nTry 'varnok-extract --help' for more information.\n"},
        Pipeline{"a failed source beside a good one", "mkdir d && $X d,list.csv abc.def - /sf /lf",
                 1, kAbcLf, "varnok-extract: d: Is a directory\n"},
        Pipeline{"a full standard output", "$X list.csv abc.def - /sf > /dev/full", 1, "",
                 "varnok-extract: standard output: No space left on device\n"},
        Pipeline{"no temporary folder", "TMPDIR=/nonexistent $X list.csv abc.def - /sf", 1, "",
                 "varnok-extract: /nonexistent: cannot make a folder for standard output there: "
                 "No such file or directory\n"},
        Pipeline{"standard input that is a folder", "mkdir d && $X - abc.def - /sf < d", 1, "",
                 "varnok-extract: standard input: Is a directory\n"}),
    [](const ::testing::TestParamInfo<Pipeline>& row) {
        // gtest requires names of letters, digits and underscores. Keeping only the alphanumerics
        // turns "a FIFO" into "aFIFO".
        std::string name;
        for (const char* c = row.param.what; *c; ++c) {
            if (std::isalnum(static_cast<unsigned char>(*c)))
                name += *c;
        }
        return name;
    });

// A socket cannot be opened again by its name (/dev/stdin gives ENXIO).
TEST_F(ConsoleHost, StandardInputThatIsASocketIsRead) {
    int ends[2];
    // A stream socket pair: ends[1] becomes the host's standard input, and the parent writes into
    // ends[0].
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(ends[1], STDIN_FILENO);
        ::close(ends[0]);
        ::close(ends[1]);
        if (std::freopen(Path("stdout").c_str(), "w", stdout) &&
            std::freopen(Path("stderr").c_str(), "w", stderr)) {
            ::execl(VARNOK_EXTRACT, VARNOK_EXTRACT, "-", "abc.def", "-", "/sf", "/lf", nullptr);
        }
        ::_exit(127);
    }
    ::close(ends[1]);
    std::string lines;
    for (int i = 0; i < 5000; ++i)
        lines += "u" + std::to_string(i) + (i % 2 ? "@abc.def\n" : "@x.org\n");
    // The blocking write returns only once every byte is buffered or read, so the host must be
    // reading while this call waits.
    ASSERT_EQ(::write(ends[0], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    ::shutdown(ends[0], SHUT_WR);
    // The earlier shutdown of the write side gave the host end of input. The parent's end is
    // closed only after the child is reaped.
    Result r = Finish(pid);
    ::close(ends[0]);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2500);
    EXPECT_EQ(r.out.substr(0, 11), "u1@abc.def\n");
}

TEST_F(ConsoleHost, AReaderThatGoesAwayEndsTheRunWithoutAMessageOrALeftover) {
    WriteAddresses("list.csv", 200000);
    // head exits after two lines, so the host's later writes meet a pipe without a reader.
    // PIPESTATUS[0] is the host's status, echoed to standard error, which must hold nothing else.
    Result r = RunShell("$X list.csv x.org - /sf /lf | head -n 2; echo \"${PIPESTATUS[0]}\" >&2");
    EXPECT_EQ(r.out, "u0@x.org\nu1@x.org\n");
    // The expected status is 128 plus SIGPIPE's number, with no message from the host.
    EXPECT_EQ(r.err, std::to_string(128 + SIGPIPE) + "\n");
    EXPECT_TRUE(fs::is_empty(Path("tmp")));
}

TEST_F(ConsoleHost, CtrlCWhileWritingStandardOutputLeavesNoTemporaryFile) {
    WriteAddresses("list.csv", 4000000);
    fs::create_directories(Path("tmp"));
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("TMPDIR", Path("tmp").c_str(), 1);
        if (std::freopen(Path("stdout").c_str(), "w", stdout) &&
            std::freopen(Path("stderr").c_str(), "w", stderr)) {
            // Its own process group, which Ctrl-C reaches as a whole, as at a terminal.
            ::setpgid(0, 0);
            ::execl(VARNOK_EXTRACT, VARNOK_EXTRACT, Path("list.csv").c_str(), "x.org", "-", "/sf",
                    "/s", nullptr);
        }
        ::_exit(127);
    }
    // Wait for the sort's first run in the private folder, then press Ctrl-C twice.
    auto runWritten = [&] {
        // The host's files sit one level down, in a folder under TMPDIR. Any name ending in ".$$$"
        // counts as a written run.
        for (const auto& folder : fs::directory_iterator(Path("tmp"))) {
            for (const auto& file : fs::directory_iterator(folder.path())) {
                if (file.path().string().ends_with(".$$$"))
                    return true;
            }
        }
        return false;
    };
    for (int i = 0; i < 2000 && !runWritten(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(runWritten());
    ::kill(-pid, SIGINT);
    // Killing with the negative pid signals the whole group that setpgid made. The second SIGINT,
    // 20 ms later, reaches the host while it is stopping. The run must still end with 130, an
    // empty standard output and an empty tmp.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::kill(-pid, SIGINT);
    Result r = Finish(pid);
    EXPECT_EQ(r.status, 130);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(fs::is_empty(Path("tmp")));
}

// ---- Messages ----

struct Message {
    const char* what;
    std::vector<std::string> args;  // "{dir}" is the test's folder, which holds list.csv and d/
    int status;
    std::string err;
};

class Messages : public ConsoleHost, public ::testing::WithParamInterface<Message> {};

TEST_P(Messages, NameTheFileOrTheValueAndTheReason) {
    const Message& m = GetParam();
    Write("list.csv", "a@x.org\n");
    // Every row sees list.csv with one address and an empty folder d.
    fs::create_directories(Path("d"));
    Result r = RunHost(m.args);
    EXPECT_EQ(r.status, m.status) << m.what;
    EXPECT_EQ(r.err, InFolder(m.err, folder_.path().string())) << m.what;
}

// /DELIM with capitals is accepted, and its error is about the value, not the option. Codes
// written with a "0x" prefix are accepted. Bad arguments give 2 followed by kHint, and files that
// cannot be used give 1.
INSTANTIATE_TEST_SUITE_P(
    ConsoleHost, Messages,
    ::testing::Values(
        Message{"a folder as a source",
                {"{dir}/d,{dir}/list.csv", "x.org", "{dir}/out.csv"},
                1,
                "varnok-extract: {dir}/d: Is a directory\n"},
        Message{"a missing source",
                {"{dir}/list.csv,{dir}/none.csv", "x.org", "{dir}/out.csv"},
                1,
                "varnok-extract: {dir}/none.csv: No such file or directory\n"},
        Message{"a source in a file taken as a folder",
                {"{dir}/list.csv/a.csv", "x.org", "{dir}/out.csv"},
                1,
                "varnok-extract: {dir}/list.csv/a.csv: Not a directory\n"},
        Message{"a missing output folder",
                {"{dir}/list.csv", "x.org", "{dir}/none/"},
                1,
                "varnok-extract: {dir}/none/: No such file or directory\n"},
        Message{"a file as the output folder",
                {"{dir}/list.csv", "x.org", "{dir}/list.csv/"},
                1,
                "varnok-extract: {dir}/list.csv/: Not a directory\n"},
        Message{"an output that is a source",
                {"{dir}/list.csv", "x.org", "{dir}/list.csv", "/sf"},
                1,
                "varnok-extract: {dir}/list.csv: Output file is a source file\n"},
        Message{"a device as the single output",
                {"{dir}/list.csv", "x.org", "/dev/null", "--single-file"},
                1,
                "varnok-extract: /dev/null: not a regular file, which the output would replace "
                "(give - for standard output)\n"},
        Message{"a folder with the single output",
                {"{dir}/list.csv", "x.org", "{dir}/d/", "/sf"},
                1,
                "varnok-extract: You must specify output file\n"},
        Message{"delimiters that are no hexadecimal",
                {"{dir}/list.csv", "x.org", "{dir}/out.csv", "--delimiters=zz"},
                2,
                std::string("varnok-extract: invalid delimiter list 'zz': 'zz' is not a byte value "
                            "of one or two hexadecimal digits (09,2C are tab and comma)\n") +
                    kHint},
        Message{"a designed delimiter list with a bad code",
                {"{dir}/list.csv", "x.org", "{dir}/out.csv", "/DELIM=09,1G"},
                2,
                std::string("varnok-extract: invalid delimiter list '09,1G': '1G' is not a byte "
                            "value of one or two hexadecimal digits (09,2C are tab and comma)\n") +
                    kHint},
        Message{"a code of three digits",
                {"{dir}/list.csv", "x.org", "{dir}/out.csv", "/delim=109"},
                2,
                std::string("varnok-extract: invalid delimiter list '109': '109' is not a byte "
                            "value of one or two hexadecimal digits (09,2C are tab and comma)\n") +
                    kHint},
        Message{"the zero byte",
                {"{dir}/list.csv", "x.org", "{dir}/out.csv", "--delimiters", "09,00"},
                2,
                std::string("varnok-extract: invalid delimiter list '09,00': '00' is the zero "
                            "byte, which ends a line's text and is no delimiter\n") +
                    kHint},
        Message{"codes as the application writes them",
                {"{dir}/list.csv", "x.org", "{dir}/out.csv", "/delim=0x09,0x2C,3b"},
                0,
                ""},
        Message{"an option in the place of SOURCES",
                {"/sd", "{dir}/list.csv", "x.org", "{dir}/o6.txt"},
                2,
                std::string("varnok-extract: option '/sd' stands in the place of SOURCES: the "
                            "options of the request come after SOURCES DOMAINS OUTPUT\n") +
                    kHint},
        Message{"an option in the place of OUTPUT",
                {"{dir}/list.csv", "x.org", "-EO", "{dir}/o6.txt"},
                2,
                std::string("varnok-extract: option '-EO' stands in the place of OUTPUT: the "
                            "options of the request come after SOURCES DOMAINS OUTPUT\n") +
                    kHint},
        Message{"a fourth argument",
                {"{dir}/list.csv", "x.org", "{dir}/out.csv", "{dir}/more.csv"},
                2,
                std::string("varnok-extract: unexpected argument '{dir}/more.csv' after OUTPUT: "
                            "give several sources or domains as one list, separated by commas\n") +
                    kHint}),
    [](const ::testing::TestParamInfo<Message>& row) {
        // Same naming rule as for the pipelines: only the alphanumerics of `what` are kept.
        std::string name;
        for (const char* c = row.param.what; *c; ++c) {
            if (std::isalnum(static_cast<unsigned char>(*c)))
                name += *c;
        }
        return name;
    });

TEST_F(ConsoleHost, NoEscapeSequenceWhenTheTerminalTakesNone) {
    WriteAddresses("list.csv", 1000);
    fs::create_directories(Path("folder"));
    // The cast gives the list a single element type. Both TERM=dumb and an unset TERM must produce
    // plain text.
    for (const char* term : {"dumb", static_cast<const char*>(nullptr)}) {
        Result r = RunOnTerminal({Path("folder") + "," + Path("list.csv"), "", Path("out.csv")},
                                 100, term);
        std::string shown = term ? term : "unset";
        EXPECT_EQ(r.status, 1) << shown;
        EXPECT_EQ(r.err.find('\033'), std::string::npos) << shown << ": " << r.err;
        // Without escape sequences, the error still gets a line of its own, ending in the
        // terminal's CR LF.
        EXPECT_NE(r.err.find("varnok-extract: " + Path("folder") + ": Is a directory\r\n"),
                  std::string::npos)
            << shown << ": " << r.err;
        EXPECT_NE(r.err.find("Finished with 1 error in"), std::string::npos) << shown;
    }
}

// ---- Completion, as readline inserts it ----

// An interactive bash on a pseudo-terminal, in the test's folder, with the completion of
// varnok-extract loaded and Ctrl-T bound to print the line being edited.
class InteractiveBash {
  public:
    // PS1 gives a prompt the reader can wait for. TERM=dumb and an empty INPUTRC keep readline's
    // drawing and bindings plain, and --norc and --noprofile skip start-up files.
    explicit InteractiveBash(const std::string& folder) {
        pid_ = ::forkpty(&terminal_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            if (::chdir(folder.c_str()) != 0)
                ::_exit(127);
            ::setenv("PS1", "READY> ", 1);
            ::setenv("TERM", "dumb", 1);
            ::setenv("INPUTRC", "/dev/null", 1);
            ::execl("/bin/bash", "bash", "--norc", "--noprofile", "-i", nullptr);
            ::_exit(127);
        }
        // The completion script is sourced only after bash shows its first prompt.
        ReadUntil("READY> ");
        // bind -x runs the printf on Ctrl-T, printing the edit buffer between "LINE=[" and "]" on
        // a new line for Complete to find.
        Send("source " + std::string(VARNOK_COMPLETION) +
             "; bind -x '\"\\C-t\": printf \"\\nLINE=[%s]\\n\" \"$READLINE_LINE\"'\n");
        ReadUntil("READY> ");
    }
    ~InteractiveBash() {
        // Ctrl-U clears any line still being edited before "exit", so the command runs on its own.
        Send(
            "\x15"
            "exit\n");
        ::close(terminal_);
        int status;
        ::waitpid(pid_, &status, 0);
    }

    // The line after typing `text` and Tab; the line is then discarded (Ctrl-U, as Ctrl-C
    // would make the terminal throw away what is typed after it).
    std::string Complete(const std::string& text) {
        // Tab completes, Ctrl-T prints the line, and Ctrl-U clears it. The reply is read until
        // "]\r\n" follows "LINE=[".
        Send(text + "\t\x14\x15");
        std::string seen = ReadUntil("]\r\n", "LINE=[");
        // The last frame in what was read is the one for this Tab.
        std::size_t start = seen.rfind("LINE=[");
        std::size_t end = start == std::string::npos ? start : seen.find("]\r\n", start);
        // If either marker is missing, everything seen is returned wrapped in text, so a failed
        // comparison shows what bash drew. 6 is the length of "LINE=[".
        return end == std::string::npos ? "(no line: " + seen + ")"
                                        : seen.substr(start + 6, end - start - 6);
    }

  private:
    void Send(const std::string& bytes) const {
        if (::write(terminal_, bytes.data(), bytes.size()) < 0)
            ADD_FAILURE() << "cannot type into bash";
    }
    // Reads until `end` appears after `after`, for at most ten seconds.
    std::string ReadUntil(const std::string& end, const std::string& after = "") const {
        std::string seen;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            // find of an empty `after` gives 0, so without `after` only `end` is looked for.
            std::size_t from = seen.find(after);
            if (from != std::string::npos && seen.find(end, from) != std::string::npos)
                break;
            pollfd ready = {terminal_, POLLIN, 0};
            // poll waits at most 100 ms, so the deadline is checked at least that often even when
            // bash stays silent.
            if (::poll(&ready, 1, 100) <= 0)
                continue;
            char buffer[1024];
            ssize_t n = ::read(terminal_, buffer, sizeof buffer);
            // 0 or an error, such as EIO once bash has gone, stops reading before the deadline.
            if (n <= 0)
                break;
            seen.append(buffer, static_cast<std::size_t>(n));
        }
        return seen;
    }

    pid_t pid_ = -1;
    int terminal_ = -1;
};

// A word begun with a double or a single quote is closed with that quote. An unquoted name gets
// backslashes. After a comma the whole list is escaped again, the comma included, and a folder
// gets a trailing slash.
TEST_F(ConsoleHost, CompletionQuotesNamesWithBlanks) {
    Write("my list.csv", "");
    Write("other.csv", "");
    fs::create_directories(Path("sub dir"));
    InteractiveBash bash(folder_.path().string());
    struct {
        std::string typed;
        std::string line;
    } rows[] = {
        {"varnok-extract my", "varnok-extract my\\ list.csv"},
        {"varnok-extract \"my", "varnok-extract \"my list.csv\""},
        {"varnok-extract 'my l", "varnok-extract 'my list.csv'"},
        {"varnok-extract my\\ l", "varnok-extract my\\ list.csv"},
        {"varnok-extract other.csv,my", "varnok-extract other.csv\\,my\\ list.csv"},
        {"varnok-extract 'my list.csv',oth", "varnok-extract my\\ list.csv\\,other.csv"},
        {"varnok-extract other.csv x.org su", "varnok-extract other.csv x.org sub\\ dir/"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(bash.Complete(row.typed), row.line) << row.typed;
}

}  // namespace
