// The console host as a user runs it: arguments, exit status, what reaches standard error.
#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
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

class ConsoleHost : public ::testing::Test {
  protected:
    std::string Path(const std::string& name) const { return folder_.Path(name); }
    void Write(const std::string& name, const std::string& text) const {
        folder_.Write(name, text);
    }
    std::string Read(const std::string& name) const { return folder_.Read(name); }

    // Starts varnok-extract with `args`, standard output and error going to files.
    pid_t Start(const std::vector<std::string>& args) const {
        pid_t pid = ::fork();
        if (pid == 0) {
            std::freopen(Path("stdout").c_str(), "w", stdout);
            std::freopen(Path("stderr").c_str(), "w", stderr);
            std::vector<char*> argv = {const_cast<char*>(VARNOK_EXTRACT)};
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(VARNOK_EXTRACT, argv.data());
            ::_exit(127);
        }
        return pid;
    }
    Result Finish(pid_t pid) const {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), Read("stdout"),
                Read("stderr")};
    }
    Result RunHost(const std::vector<std::string>& args) const { return Finish(Start(args)); }

    TempFolder folder_{"varnok-cli"};
};

TEST_F(ConsoleHost, SortsAndDeduplicatesWithOptionsAsSeparateArguments) {
    Write("list.csv", "c@x.org\nB@x.org\nb@X.ORG\na@x.org;Ann\nz@y.org\n");
    Result r = RunHost({Path("list.csv"), "x.org", Path("out.csv"), "/sd", "-EO"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");  // no terminal: no progress line
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Read("out_x_org.csv"), "a@x.org\r\nB@x.org\r\nc@x.org\r\n");
}

TEST_F(ConsoleHost, ErrorAppearsOnceOnStandardErrorWithStatusOne) {
    Result r = RunHost({Path("missing.csv"), "", Path("out.csv")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "[ExtractHost::ExtractDomains] File not found: " + Path("missing.csv") + "\n");
    EXPECT_EQ(r.out, "");
}

TEST_F(ConsoleHost, UnknownOptionIsAnErrorOfTheRequest) {
    Write("list.csv", "a@x.org\n");
    Result r = RunHost({Path("list.csv"), "", Path("out.csv"), "/sort"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "[ExtractHost::ExtractDomains] Unknown option: /sort\n");
}

TEST_F(ConsoleHost, FileErrorsDuringTheRunGiveStatusOne) {
    Write("list.csv", "a@x.org\n");
    Result r = RunHost({Path("list.csv"), "", Path("nowhere/out.csv")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "[System Error] No such file or directory\n");
}

TEST_F(ConsoleHost, UsageErrorsAndHelp) {
    Result few = RunHost({"a.csv", "x.org"});
    EXPECT_EQ(few.status, 2);
    EXPECT_NE(few.err.find("Usage: varnok-extract SOURCES DOMAINS OUTPUT"), std::string::npos);
    Result help = RunHost({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* option :
         {"/eo", "/s ", "/sd", "/sf ", "/sfpf", "/excl", "/ef", "/sfx=", "/delim="}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
}

TEST_F(ConsoleHost, CtrlCStopsTheRunKeepingWhatWasWritten) {
    // Large enough that the sort is still writing runs when the interrupt arrives.
    {
        std::ofstream list(Path("list.csv"), std::ios::binary);
        for (int i = 0; i < 4000000; ++i)
            list << "u" << i << "@x.org\n";
    }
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

}  // namespace
