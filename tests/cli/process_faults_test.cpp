// SPDX-License-Identifier: MIT
// The console host when the system runs short: a full disk, a file system out of inodes, a
// file-size limit, few open files, a read-only output folder and a closed standard error. Each
// run that cannot complete ends with a clear error and exit status 1 and loses nothing already
// written: every output and run file holds whole lines, each one the output must receive, in
// order, and the other files of the folder are as they were. Small file systems are mounted
// for the test, which needs root; those cases skip themselves otherwise.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/model.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

struct Result {
    int status;
    std::string err;  // what reached standard error
};

// What the child process runs with.
struct Limits {
    rlim_t fileSize = 0;   // RLIMIT_FSIZE in bytes, 0 for none
    rlim_t openFiles = 0;  // RLIMIT_NOFILE, 0 for the inherited one
    rlim_t memory = 0;     // RLIMIT_AS in bytes, 0 for none
    bool closeStandardError = false;
};

// A folder in memory (/dev/shm) when this process may write there: the test writes and
// deletes megabytes, which a disk would make slow. Otherwise the temporary folder.
fs::path FastTemporaryFolder() {
    std::error_code error;
    if (fs::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK | X_OK) == 0)
        return "/dev/shm";
    return fs::temp_directory_path();
}

class ProcessFaults : public ::testing::Test {
  protected:
    void TearDown() override {
        for (const std::string& mounted : mounts_)
            ::umount2(mounted.c_str(), MNT_DETACH);
    }

    std::string Path(const std::string& name) const { return folder_.Path(name); }

    // Mounts a tmpfs with `options` on the folder `name`. False, with the reason in `*why`,
    // when it cannot be done (not root, or no mounting allowed here).
    bool Mount(const std::string& name, const std::string& options, std::string* why) {
        if (::geteuid() != 0) {
            *why = "mounting a small file system needs root";
            return false;
        }
        fs::create_directories(Path(name));
        if (::mount("tmpfs", Path(name).c_str(), "tmpfs", 0, options.c_str()) != 0) {
            *why = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
            return false;
        }
        mounts_.push_back(Path(name));
        return true;
    }

    // A list of `lines` records, every third at x.test, the others at y.test and z.test.
    void WriteList(const std::string& name, int lines, int domains = 3) {
        std::ofstream list(Path(name), std::ios::binary);
        for (int i = 0; i < lines; ++i) {
            list << "Person " << i << ";user" << (i * 7919LL) % lines << "@d" << i % domains
                 << ".test;2024\r\n";
        }
    }

    // Runs varnok-extract with `args`, standard error going to a file (or closed).
    Result RunHost(const std::vector<std::string>& args, const Limits& limits = {}) {
        const std::string errFile = Path("stderr.txt");
        pid_t pid = ::fork();
        if (pid == 0) {
            // Descriptors the test process inherited (from ctest, say) would take the low
            // numbers that the open-file limit leaves the host.
            ::close_range(3, ~0U, 0);
            if (!std::freopen("/dev/null", "w", stdout))
                ::_exit(127);
            if (limits.closeStandardError) {
                ::close(STDERR_FILENO);
            } else if (!std::freopen(errFile.c_str(), "w", stderr)) {
                ::_exit(127);
            }
            if (limits.fileSize > 0) {
                rlimit limit = {limits.fileSize, limits.fileSize};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            if (limits.openFiles > 0) {
                rlimit limit = {limits.openFiles, limits.openFiles};
                ::setrlimit(RLIMIT_NOFILE, &limit);
            }
            if (limits.memory > 0) {
                rlimit limit = {limits.memory, limits.memory};
                ::setrlimit(RLIMIT_AS, &limit);
            }
            std::vector<std::string> copies = args;
            std::vector<char*> argv = {const_cast<char*>(VARNOK_EXTRACT)};
            for (std::string& a : copies)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(VARNOK_EXTRACT, argv.data());
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        Result result{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), ""};
        if (!limits.closeStandardError)
            result.err = folder_.Read("stderr.txt");
        return result;
    }

    // What the request must give, from the model.
    model::Outcome Expected(const std::vector<std::string>& sources, const std::string& domains,
                            const std::string& output, const std::string& options) const {
        model::Disk disk;
        std::string list;
        for (const std::string& source : sources) {
            disk.files[Path(source)] = folder_.Read(source);
            list += (list.empty() ? "" : ",") + Path(source);
        }
        disk.folders.insert(fs::path(output).parent_path().string());
        return model::Extract(disk, list, domains, output, options);
    }

    // Checks every file in `folder` after a run that could not complete: outputs and run
    // files hold whole lines the output must receive (sorted ones in order, plain ones in
    // order with some left out), and `kept` files are as they were. Returns what is wrong.
    std::string Judge(const std::string& folder, const model::Outcome& expected,
                      const std::map<std::string, std::string>& kept) const {
        const model::Request& r = expected.request;
        std::string wrong;
        for (const auto& entry : fs::directory_iterator(Path(folder))) {
            std::string name = entry.path().string();
            std::string bytes = folder_.Read(folder + "/" + entry.path().filename().string());
            auto keep = kept.find(entry.path().filename().string());
            if (keep != kept.end()) {
                if (bytes != keep->second)
                    wrong += name + " changed\n";
                continue;
            }
            std::string owner = name;
            bool run = name.ends_with(".$$$");
            if (run)
                owner = name.substr(0, name.rfind('.', name.size() - 5));
            auto output = expected.outputs.find(owner);
            if (output == expected.outputs.end()) {
                wrong += name + " should not be there\n";
                continue;
            }
            std::string problem = model::NotPartOf(bytes, output->second, r.sort || run, r.dedup,
                                                   false, expected.delimiters);
            if (!problem.empty())
                wrong += name + ": " + problem + "\n";
        }
        return wrong;
    }

    // Checks that `folder` holds exactly the `count` outputs the model expects, each exactly
    // right, and nothing else.
    void ExpectExactOutputs(const std::string& folder, const model::Outcome& expected,
                            std::size_t count) const {
        ASSERT_EQ(expected.outputs.size(), count);
        std::size_t files = 0;
        for (const auto& entry : fs::directory_iterator(Path(folder))) {
            ++files;
            auto lines = expected.outputs.find(entry.path().string());
            ASSERT_NE(lines, expected.outputs.end()) << entry.path();
            EXPECT_EQ(model::Differs(folder_.Read(folder + "/" + entry.path().filename().string()),
                                     lines->second, expected.request.sort, expected.request.dedup,
                                     expected.delimiters),
                      "")
                << entry.path();
        }
        EXPECT_EQ(files, count);
    }

    TempFolder folder_{"varnok-faults", FastTemporaryFolder()};
    std::vector<std::string> mounts_;
};

// ---- Full disk, no inodes ----

struct FullDiskCase {
    const char* name;
    const char* options;
};

class FullDisk : public ProcessFaults, public ::testing::WithParamInterface<FullDiskCase> {};

TEST_P(FullDisk, IsReportedOncePerOutputAndLeavesWholeLines) {
    std::string why;
    if (!Mount("small", "size=256k", &why))
        GTEST_SKIP() << why;
    WriteList("list.csv", 30000);  // 1 MB, a third of it for each output
    std::ofstream(Path("small/keep.txt"), std::ios::binary) << "kept@d0.test\r\n";
    const std::string output = Path("small/out.txt");
    Result r = RunHost({Path("list.csv"), "d0.test,d1.test", output, GetParam().options});
    EXPECT_EQ(r.status, 1) << r.err;
    // The first output to fail says so first, naming itself; each output that lost lines
    // says how many, once.
    EXPECT_TRUE(r.err.starts_with("varnok-extract: " + Path("small/out_d")) &&
                r.err.find(": No space left on device\n") != std::string::npos)
        << r.err;
    std::map<std::string, int> counts;  // output -> lines of "N lines could not be written"
    std::istringstream lines(r.err);
    for (std::string line; std::getline(lines, line);) {
        const std::string tail = " could not be written";
        std::size_t colon = line.rfind(": ");
        if (line.ends_with(tail) && colon != std::string::npos)
            ++counts[line.substr(0, colon)];
    }
    EXPECT_FALSE(counts.empty()) << r.err;
    for (const auto& [name, count] : counts)
        EXPECT_EQ(count, 1) << name << " counted more than once:\n" << r.err;
    EXPECT_EQ(Judge("small", Expected({"list.csv"}, "d0.test,d1.test", output, GetParam().options),
                    {{"keep.txt", "kept@d0.test\r\n"}}),
              "");
}

INSTANTIATE_TEST_SUITE_P(ConsoleHost, FullDisk,
                         ::testing::Values(FullDiskCase{"Plain", ""}, FullDiskCase{"Sorted", "/s"},
                                           FullDiskCase{"Deduplicated", "/sd"}),
                         [](const ::testing::TestParamInfo<FullDiskCase>& row) {
                             return std::string(row.param.name);
                         });

TEST_F(ProcessFaults, NoInodesLeftFailsTheOutputsThatCannotBeCreated) {
    std::string why;
    if (!Mount("small", "nr_inodes=6", &why))  // the folder, keep.txt and four more
        GTEST_SKIP() << why;
    WriteList("list.csv", 2000, 8);
    std::ofstream(Path("small/keep.txt"), std::ios::binary) << "kept@d0.test\r\n";
    const std::string output = Path("small/out.txt");
    Result r = RunHost({Path("list.csv"), "", output});  // one output per domain met: eight
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(r.err.starts_with("varnok-extract: " + Path("small/out_d")) &&
                r.err.find(": No space left on device\n") != std::string::npos)
        << r.err;
    // The outputs that could be created are complete.
    model::Outcome expected = Expected({"list.csv"}, "", output, "");
    int written = 0;
    for (const auto& [name, lines] : expected.outputs) {
        if (!fs::exists(name))
            continue;
        ++written;
        EXPECT_EQ(model::Differs(folder_.Read("small/" + fs::path(name).filename().string()), lines,
                                 false, false, expected.delimiters),
                  "")
            << name;
    }
    EXPECT_GT(written, 0);
    EXPECT_LT(written, 8);
    EXPECT_EQ(Judge("small", expected, {{"keep.txt", "kept@d0.test\r\n"}}), "");
}

// ---- Limits of the process ----

TEST_F(ProcessFaults, FileSizeLimitWhileSortingKeepsWholeSortedLines) {
    WriteList("list.csv", 20000);  // 250 KB for each output
    fs::create_directories(Path("out"));
    const std::string output = Path("out/out.txt");
    Limits limits;
    limits.fileSize = 64 * 1024;
    Result r = RunHost({Path("list.csv"), "d0.test,d1.test", output, "/s"}, limits);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(r.err.starts_with("varnok-extract: " + Path("out/out_d")) &&
                r.err.find(": File too large\n") != std::string::npos)
        << r.err;
    EXPECT_EQ(Judge("out", Expected({"list.csv"}, "d0.test,d1.test", output, "/s"), {}), "");
}

TEST_F(ProcessFaults, SixtyFourOpenFilesSufficeForHundredsOfSortedOutputs) {
    WriteList("list.csv", 6000, 300);
    fs::create_directories(Path("out"));
    const std::string output = Path("out/out.txt");
    Limits limits;
    limits.openFiles = 64;
    Result r = RunHost({Path("list.csv"), "", output, "/sd"}, limits);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ExpectExactOutputs("out", Expected({"list.csv"}, "", output, "/sd"), 300);
}

TEST_F(ProcessFaults, TooFewOpenFilesForAMergeKeepItsRuns) {
    // Two runs (more lines than a chunk holds); the merge needs three files at once and the
    // process may open two besides its standard files.
    {
        std::ofstream list(Path("list.csv"), std::ios::binary);
        for (int i = 0; i < 340000; ++i)
            list << "u" << (i * 7919LL) % 340000 << "@x.test\r\n";
    }
    fs::create_directories(Path("out"));
    const std::string output = Path("out/out.txt");
    Limits limits;
    limits.openFiles = 5;
    Result r = RunHost({Path("list.csv"), "x.test", output, "/s /sf"}, limits);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(r.err.starts_with("varnok-extract: " + output + ": Too many open files\n"))
        << r.err;
    model::Outcome expected = Expected({"list.csv"}, "x.test", output, "/s /sf");
    EXPECT_EQ(Judge("out", expected, {}), "");
    // Nothing is lost: the destination and the runs left beside it hold every line.
    std::size_t lines = 0;
    for (const auto& entry : fs::directory_iterator(Path("out"))) {
        std::vector<std::string> held;
        model::WholeLines(folder_.Read("out/" + entry.path().filename().string()), &held);
        lines += held.size();
    }
    EXPECT_EQ(lines, 340000u);
}

// Splits and sorted splits over hundreds of outputs complete at any open-file limit that
// leaves room for one output beside the standard files and the source, only more slowly.
struct OpenFileLimitCase {
    const char* name;
    rlim_t openFiles;
    const char* options;
};

class OpenFileLimit : public ProcessFaults,
                      public ::testing::WithParamInterface<OpenFileLimitCase> {};

TEST_P(OpenFileLimit, SplitIsCompleteAndReportsNothing) {
    WriteList("list.csv", 20000, 300);
    fs::create_directories(Path("out"));
    const std::string output = Path("out/out.txt");
    Limits limits;
    limits.openFiles = GetParam().openFiles;
    Result r = RunHost({Path("list.csv"), "", output, GetParam().options}, limits);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ExpectExactOutputs("out", Expected({"list.csv"}, "", output, GetParam().options), 300);
}

INSTANTIATE_TEST_SUITE_P(
    ConsoleHost, OpenFileLimit,
    ::testing::Values(OpenFileLimitCase{"FiveFilesPlain", 5, ""},
                      OpenFileLimitCase{"FiveFilesAddressesOnly", 5, "/eo"},
                      OpenFileLimitCase{"SixFilesPlain", 6, ""},
                      OpenFileLimitCase{"EightFilesPlain", 8, ""},
                      OpenFileLimitCase{"EightFilesSorted", 8, "/s"},
                      OpenFileLimitCase{"SixteenFilesDeduplicated", 16, "/sd"}),
    [](const ::testing::TestParamInfo<OpenFileLimitCase>& row) { return row.param.name; });

// Running out of memory never aborts the host: the run either completes or reports "Cannot
// allocate memory" and how many lines of each output are missing, and exits with 1; what it
// wrote holds whole lines, each one the output must receive.
TEST_F(ProcessFaults, MemoryExhaustionIsReportedNeverAnAbort) {
    WriteList("list.csv", 400000);  // 13 MB; two sorted outputs need far more than the limits
    fs::create_directories(Path("out"));
    const std::string output = Path("out/out.txt");
    model::Outcome expected = Expected({"list.csv"}, "d0.test,d1.test", output, "/sd");
    for (rlim_t megabytes : {10, 18, 30, 400}) {
        SCOPED_TRACE(std::to_string(megabytes) + " MB of address space");
        fs::remove_all(Path("out"));
        fs::create_directories(Path("out"));
        Limits limits;
        limits.memory = megabytes << 20;
        Result r = RunHost({Path("list.csv"), "d0.test,d1.test", output, "/sd"}, limits);
        ASSERT_TRUE(r.status == 0 || r.status == 1) << r.status << "\n" << r.err;
        if (megabytes == 400) {
            EXPECT_EQ(r.status, 0) << r.err;
        }
        if (r.status == 1) {
            EXPECT_NE(r.err.find(": Cannot allocate memory\n"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(" could not be written\n"), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.err, "");
        }
        EXPECT_EQ(Judge("out", expected, {}), "");
    }
}

// ---- A folder that takes no file, a closed standard error ----

TEST_F(ProcessFaults, ReadOnlyOutputFolderIsReportedForEachOutput) {
    std::ofstream keep;
    if (::geteuid() == 0) {
        std::string why;
        if (!Mount("out", "size=64k", &why))
            GTEST_SKIP() << why;
        std::ofstream(Path("out/keep.txt"), std::ios::binary) << "kept@d0.test\r\n";
        ASSERT_EQ(
            ::mount(nullptr, Path("out").c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=64k"), 0)
            << std::strerror(errno);
    } else {
        fs::create_directories(Path("out"));
        std::ofstream(Path("out/keep.txt"), std::ios::binary) << "kept@d0.test\r\n";
        fs::permissions(Path("out"), fs::perms::owner_read | fs::perms::owner_exec);
    }
    WriteList("list.csv", 300);
    Result r = RunHost({Path("list.csv"), "d0.test,d1.test", Path("out/out.txt")});
    EXPECT_EQ(r.status, 1) << r.err;
    std::string reason = ::geteuid() == 0 ? "Read-only file system" : "Permission denied";
    // Each output says which it is and why it could not be made.
    EXPECT_EQ(r.err, "varnok-extract: " + Path("out/out_d0_test.txt") + ": " + reason +
                         "\nvarnok-extract: " + Path("out/out_d1_test.txt") + ": " + reason + "\n");
    EXPECT_EQ(folder_.Read("out/keep.txt"), "kept@d0.test\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(Path("out")), fs::directory_iterator()), 1);
}

TEST_F(ProcessFaults, ClosedStandardErrorNeverPutsAMessageIntoAnOutput) {
    // The disk fills while outputs that the open-file limit made the host close are opened
    // again: the file that takes the number of the closed standard error must not receive
    // the error message.
    std::string why;
    if (!Mount("small", "size=64k", &why))
        GTEST_SKIP() << why;
    WriteList("list.csv", 6000, 6);
    const std::string domains = "d0.test,d1.test,d2.test,d3.test,d4.test,d5.test";
    const std::string output = Path("small/out.txt");
    Limits limits;
    limits.openFiles = 8;
    limits.closeStandardError = true;
    Result r = RunHost({Path("list.csv"), domains, output}, limits);
    EXPECT_EQ(r.status, 1);  // the error was reported, though nobody could read it
    EXPECT_EQ(Judge("small", Expected({"list.csv"}, domains, output, ""), {}), "");
}

TEST_F(ProcessFaults, ClosedStandardErrorLosesTheMessagesNotTheRun) {
    WriteList("list.csv", 3000);
    fs::create_directories(Path("folder"));  // a source that cannot be read: an error
    fs::create_directories(Path("out"));
    const std::string output = Path("out/out.txt");
    Limits limits;
    limits.closeStandardError = true;
    Result r = RunHost({Path("folder") + "," + Path("list.csv"), "d0.test", output, "/s"}, limits);
    EXPECT_EQ(r.status, 1);
    model::Outcome expected = Expected({"list.csv"}, "d0.test", output, "/s");
    ASSERT_EQ(expected.outputs.size(), 1u);
    EXPECT_EQ(model::Differs(folder_.Read("out/out_d0_test.txt"), expected.outputs.begin()->second,
                             true, false, expected.delimiters),
              "");
}

}  // namespace
