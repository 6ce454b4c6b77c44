// SPDX-License-Identifier: MIT
// What the fault sweeps and the differential test share: whether the whole sweeps were asked
// for, a folder where thousands of small requests run without waiting for a disk, a look at
// every file of a folder, and a fixture that runs requests with a recording callback and puts
// the file system and the pool limits back afterwards. For the test's own thread.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "engine/error_report.h"
#include "engine/output_pool.h"
#include "tests/engine/engine_test_support.h"

namespace enginetest {

// Whether the whole sweeps were asked for (VARNOK_SWEEP=full, as tools/sweep does) rather
// than the sample that ./test runs.
inline bool FullSweep() {
    const char* sweep = std::getenv("VARNOK_SWEEP");
    return sweep && std::string(sweep) == "full";
}

// A folder in memory (/dev/shm) when the system has one this process may write, otherwise
// the temporary folder.
inline fs::path FastTemporaryFolder() {
    std::error_code error;
    if (fs::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK | X_OK) == 0)
        return "/dev/shm";
    return fs::temp_directory_path();
}

// Every regular file under `folder` (in its subfolders too), by full name, with its bytes.
inline std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            files[entry.path().string()] = bytes.str();
        }
    }
    return files;
}

// A fixture for tests that run many requests in one folder.
class RequestTest : public QuietEngineTest {
  protected:
    // Runs ExtractDomains (the exported function) with writable copies of the arguments; the
    // calls it makes are recorded afresh in `recorder_`.
    void RunRequest(const std::string& sources, const std::string& domains,
                    const std::string& output, const std::string& options) {
        recorder_.calls.clear();
        std::string s = sources, d = domains, o = options;
        ExtractDomains(s.data(), d.data(), output.c_str(), o.data(), Recorder::Callback,
                       &recorder_);
        SetConsoleReporting(0);  // a "/console" request leaves it on
    }

    TempFolder folder_{"varnok", FastTemporaryFolder()};
    const fs::path& dir_ = folder_.path();
    Recorder recorder_;
};

}  // namespace enginetest
