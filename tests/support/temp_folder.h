// SPDX-License-Identifier: MIT
// TempFolder: a fresh folder for one test under the system's temporary folder, named after the
// running test and the process, and removed with everything in it when the object goes. Small
// verbs write and read the files in it. For the test's own thread.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

class TempFolder {
  public:
    // The folder goes under `base`, the system's temporary folder unless told otherwise.
    explicit TempFolder(const std::string& prefix, const std::filesystem::path& base =
                                                       std::filesystem::temp_directory_path()) {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = prefix + "-" + std::to_string(::getpid());
        if (test)
            name += std::string("-") + test->test_suite_name() + "-" + test->name();
        for (char& c : name) {
            if (c == '/')
                c = '_';  // parameterised tests have slashes in their names
        }
        path_ = base / name;
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;  // a test may have taken the folder's write permission away
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The full name of `name` in the folder.
    std::string Path(const std::string& name) const { return (path_ / name).string(); }

    // Writes `bytes` to `name`, creating the folders on the way.
    void Write(const std::string& name, const std::string& bytes) const {
        std::filesystem::create_directories(std::filesystem::path(Path(name)).parent_path());
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
    // The bytes of `name`, or "<missing>" when it cannot be read.
    std::string Read(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        if (!in)
            return "<missing>";
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

  private:
    std::filesystem::path path_;
};
