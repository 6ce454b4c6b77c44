// SPDX-License-Identifier: MIT
// The console host as a user runs it: arguments, exit status, what reaches standard error,
// and what it does when standard error is a closed pipe, a file or a terminal.
#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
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

struct Result {
    int status;
    std::string out;
    std::string err;
};

// Where the host's standard error goes.
enum class ErrorTo { kFile, kClosedPipe };

// Replaces every "{dir}" in `text` with `folder`.
std::string InFolder(std::string text, const std::string& folder) {
    for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;)
        text.replace(at, 5, folder);
    return text;
}

class ConsoleHost : public ::testing::Test {
  protected:
    std::string Path(const std::string& name) const { return folder_.Path(name); }
    void Write(const std::string& name, const std::string& text) const {
        folder_.Write(name, text);
    }
    std::string Read(const std::string& name) const { return folder_.Read(name); }

    // A list of `lines` addresses, u0@x.org, u1@x.org, ...
    void WriteAddresses(const std::string& name, int lines) const {
        std::ofstream list(Path(name), std::ios::binary);
        for (int i = 0; i < lines; ++i)
            list << "u" << i << "@x.org\n";
    }

    // Starts varnok-extract with `args` ("{dir}" is the test's folder), standard output and
    // error going to files, or standard error to a pipe nobody reads. `fileLimit` > 0 limits
    // the size of the files it writes.
    pid_t Start(const std::vector<std::string>& args, ErrorTo errorTo = ErrorTo::kFile,
                rlim_t fileLimit = 0) const {
        int pipeEnds[2] = {-1, -1};
        if (errorTo == ErrorTo::kClosedPipe && ::pipe(pipeEnds) != 0)
            return -1;
        pid_t pid = ::fork();
        if (pid == 0) {
            std::freopen(Path("stdout").c_str(), "w", stdout);
            if (errorTo == ErrorTo::kClosedPipe) {
                ::dup2(pipeEnds[1], STDERR_FILENO);
                ::close(pipeEnds[0]);  // the reader is gone before anything is written
                ::close(pipeEnds[1]);
            } else {
                std::freopen(Path("stderr").c_str(), "w", stderr);
            }
            if (fileLimit > 0) {
                rlimit limit = {fileLimit, fileLimit};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            Exec(args);
        }
        if (errorTo == ErrorTo::kClosedPipe) {
            ::close(pipeEnds[0]);
            ::close(pipeEnds[1]);
        }
        return pid;
    }
    Result Finish(pid_t pid) const {
        return {Wait(pid), Read("stdout"), fs::exists(Path("stderr")) ? Read("stderr") : ""};
    }
    Result RunHost(const std::vector<std::string>& args, ErrorTo errorTo = ErrorTo::kFile,
                   rlim_t fileLimit = 0) const {
        return Finish(Start(args, errorTo, fileLimit));
    }

    // Runs varnok-extract on a pseudo-terminal `columns` wide; returns what it drew.
    Result RunOnTerminal(const std::vector<std::string>& args, unsigned short columns) const {
        winsize size = {};
        size.ws_row = 24;
        size.ws_col = columns;
        int terminal = -1;
        pid_t pid = ::forkpty(&terminal, nullptr, nullptr, &size);
        if (pid == 0)
            Exec(args);
        std::string drawn;
        char buffer[4096];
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
        return {Wait(pid), "", drawn};
    }

    // The names and contents of the files in `folder`, but the host's own stdout and stderr.
    std::map<std::string, std::string> Files(const std::string& folder) const {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(Path(folder))) {
            std::string name = entry.path().filename().string();
            files[name] = Read(folder + "/" + name);
        }
        return files;
    }

    TempFolder folder_{"varnok-cli"};

  private:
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
    std::string out = "";
    bool errStartsWith = false;
};

class ExitStatus : public ConsoleHost, public ::testing::WithParamInterface<Ending> {};

TEST_P(ExitStatus, TellsHowTheRunEnded) {
    const Ending& e = GetParam();
    Write("list.csv", "a@x.org\n");
    Result r = RunHost(e.args);
    EXPECT_EQ(r.status, e.status) << e.what;
    std::string err = InFolder(e.err, folder_.path().string());
    if (e.errStartsWith) {
        EXPECT_EQ(r.err.substr(0, err.size()), err) << e.what;
    } else {
        EXPECT_EQ(r.err, err) << e.what;
    }
    if (e.out != "*") {
        EXPECT_EQ(r.out, InFolder(e.out, folder_.path().string())) << e.what;
    }
}

const char kHint[] = "Try 'varnok-extract --help' for more information.\n";

INSTANTIATE_TEST_SUITE_P(
    ConsoleHost, ExitStatus,
    ::testing::Values(
        Ending{"a run without an error", {"{dir}/list.csv", "", "{dir}/out.csv"}, 0, ""},
        Ending{"an error of the request",
               {"{dir}/missing.csv", "", "{dir}/out.csv"},
               1,
               "[ExtractHost::ExtractDomains] File not found: {dir}/missing.csv\n"},
        Ending{"a file error during the run",
               {"{dir}/list.csv", "", "{dir}/nowhere/out.csv"},
               1,
               "[System Error] No such file or directory\n"},
        Ending{"errors on standard output with /console",
               {"{dir}/missing.csv", "", "{dir}/out.csv", "/console"},
               1,
               "",
               "[ExtractHost::ExtractDomains] File not found: {dir}/missing.csv\n"},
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
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    // Standard output that is full: the help is lost, and the status says so.
    pid_t pid = ::fork();
    if (pid == 0) {
        std::freopen("/dev/full", "w", stdout);
        ::execl(VARNOK_EXTRACT, VARNOK_EXTRACT, "--help", nullptr);
        ::_exit(127);
    }
    EXPECT_EQ(Finish(pid).status, 1);
}

// Each GNU-style option writes the same files as the designed option it stands for.
struct Twins {
    const char* what;
    std::string domains;
    std::string output;  // in the run's own folder
    std::vector<std::string> gnu;
    std::vector<std::string> designed;
};

class LongOptions : public ConsoleHost, public ::testing::WithParamInterface<Twins> {};

TEST_P(LongOptions, WriteWhatTheirDesignedTwinsWrite) {
    const Twins& t = GetParam();
    Write("a.csv",
          "Cy,c@x.org,pro\nann;A@X.org;SE\nb@y.org\nBob,b@y.org,pro\nDi:d@z.org:SE\n"
          "a@x.org\nno address\n");
    Write("b.csv", "z@y.org\ny@x.org,SE\n");
    std::map<std::string, std::string> written[2];
    for (int i = 0; i < 2; ++i) {
        std::string run = i == 0 ? "gnu" : "designed";
        fs::create_directories(Path(run));
        std::vector<std::string> args = {Path("a.csv") + "," + Path("b.csv"), t.domains,
                                         Path(run + "/" + t.output)};
        for (const std::string& option : i == 0 ? t.gnu : t.designed)
            args.push_back(option);
        Result r = RunHost(args);
        EXPECT_EQ(r.status, 0) << t.what << ": " << r.err;
        written[i] = Files(run);
    }
    EXPECT_FALSE(written[0].empty()) << t.what;
    EXPECT_EQ(written[0], written[1]) << t.what;
}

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
    for (int i = 0; i < 2000 && !fs::exists(Path("out_x_org.csv.1.$$$")); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(fs::exists(Path("out_x_org.csv.1.$$$")));
    ::kill(pid, SIGINT);
    Result r = Finish(pid);
    EXPECT_EQ(r.status, 130);
    EXPECT_NE(r.err.find("Stopped"), std::string::npos);
    EXPECT_TRUE(fs::exists(Path("out_x_org.csv.1.$$$")));  // runs stay after a stop
}

TEST_F(ConsoleHost, AClosedStandardErrorLosesTheMessagesNotTheRun) {
    WriteAddresses("list.csv", 20000);
    fs::create_directories(Path("folder"));  // a source that cannot be read: an error message
    Result r = RunHost(
        {Path("folder") + "," + Path("list.csv"), "x.org", Path("out.csv"), "/s", "--progress"},
        ErrorTo::kClosedPipe);
    EXPECT_EQ(r.status, 1);  // the error was reported, though nobody could read it
    std::ifstream out(Path("out_x_org.csv"), std::ios::binary);
    int lines = 0;
    for (std::string line; std::getline(out, line);)
        ++lines;
    EXPECT_EQ(lines, 20000);
}

TEST_F(ConsoleHost, AFileSizeLimitIsAReportedWriteError) {
    WriteAddresses("list.csv", 20000);  // 250 KB of output
    Result r = RunHost({Path("list.csv"), "x.org", Path("out.csv")}, ErrorTo::kFile, 64 * 1024);
    EXPECT_EQ(r.status, 1);
    std::string tooLarge = "[System Error] File too large\n";
    EXPECT_EQ(r.err.substr(0, tooLarge.size()), tooLarge) << r.err;
    EXPECT_LE(fs::file_size(Path("out_x_org.csv")), 64u * 1024);
}

TEST_F(ConsoleHost, NoProgressBytesWhenStandardErrorIsAFile) {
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
    EXPECT_EQ(r.err.rfind("Extracting... 1/1 ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("\nDone in 0:00:0"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(": 1 source read (10.6 KB), 1 output written.\n"), std::string::npos)
        << r.err;
}

TEST_F(ConsoleHost, OnATerminalTheBarIsDrawnAndReplacedByTheSummary) {
    WriteAddresses("list.csv", 1000);
    Write("b.csv", "z@y.org\n");
    Result r = RunOnTerminal({Path("list.csv") + "," + Path("b.csv"), "", Path("out.csv")}, 100);
    EXPECT_EQ(r.status, 0);
    // The first line drawn: the step, the bar, the share and the time, within the width.
    std::string first = r.err.substr(0, r.err.find("\033[K"));
    EXPECT_EQ(first.rfind("\rExtracting... 1/2 [", 0), 0u) << first;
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
    Result r = RunOnTerminal({Path("list.csv") + "," + Path("folder"), "", Path("out.csv")}, 100);
    EXPECT_EQ(r.status, 1);
    std::string error = "[MyInFile::Init] Could not open file: " + Path("folder");
    EXPECT_NE(r.err.find("\r\033[K" + error), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Finished with 1 error in"), std::string::npos) << r.err;
}

}  // namespace
