// SPDX-License-Identifier: MIT
// Fixtures shared by the engine tests: a temporary folder with small verbs to write and read
// files, a ProgressCallback that records every call and answers as told, a quiet error box,
// and a file system that fails chosen operations.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/error_report.h"
#include "engine/extract.h"
#include "engine/line_end.h"
#include "engine/output_pool.h"
#include "include/varnok.h"
#include "platform/fault_injection.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "tests/support/temp_folder.h"

namespace enginetest {

namespace fs = std::filesystem;

struct Call {
    std::string title;
    std::string text;
    int percent;
    bool isError;
};

// Records every callback call; `answer` decides the result of status and progress calls.
class Recorder {
  public:
    std::vector<Call> calls;
    std::function<int(const Call&)> answer;

    static int Callback(const char* title, const char* text, int percent, bool isError,
                        void* user) {
        Recorder* self = static_cast<Recorder*>(user);
        self->calls.push_back({title, text, percent, isError});
        if (isError || !self->answer)
            return 0;
        return self->answer(self->calls.back());
    }

    std::vector<Call> Errors() const {
        std::vector<Call> errors;
        for (const Call& c : calls) {
            if (c.isError)
                errors.push_back(c);
        }
        return errors;
    }
    // "caption|message" of every error, in order.
    std::vector<std::string> ErrorTexts() const {
        std::vector<std::string> texts;
        for (const Call& c : Errors())
            texts.push_back(c.title + "|" + c.text);
        return texts;
    }
    std::vector<Call> WithTitle(const std::string& title) const {
        std::vector<Call> found;
        for (const Call& c : calls) {
            if (!c.isError && c.title == title)
                found.push_back(c);
        }
        return found;
    }
};

// Counts the error boxes instead of printing them.
struct ErrorBoxes {
    std::vector<std::string> shown;
    static void Handler(const char* caption, const char* message, void* context) {
        static_cast<ErrorBoxes*>(context)->shown.push_back(std::string("[") + caption + "] " +
                                                           message);
    }
};

// Makes the operations that `fails` picks fail with `error`; everything else is real.
class FailingFiles : public platform::FaultInjectingFiles {
  public:
    // Called with the operation's name ("open", "create", "openAlways", "read", "write",
    // "truncate", "delete", "rename", ...) and the path concerned (for read and write, the
    // path opened).
    std::function<bool(const std::string& operation, const std::string& path)> fails;
    int error = EIO;

    FailingFiles() {
        FailWhen([this](platform::FileOperation operation, const std::string& path) {
            return fails && fails(platform::OperationName(operation), path) ? error : 0;
        });
    }
};

// Error boxes recorded instead of shown; what a test may change in the engine's process-wide
// state (the file system, the open-file and memory limits, the reporting flags, the line end)
// is put back.
class QuietEngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::SetErrorBoxHandler(ErrorBoxes::Handler, &boxes_);
        SetConsoleReporting(0);
    }
    void TearDown() override {
        platform::SetFilesForTesting(nullptr);
        platform::SetErrorBoxHandler(nullptr, nullptr);
        OutputPool::SetLimitsForTesting(0, 0);
        SetConsoleReporting(0);
        SetSilentReporting(false);
        SetLineEnd(false);
    }

    ErrorBoxes boxes_;
};

// A fresh temporary folder per test, a quiet error box and the real file system.
class EngineTest : public QuietEngineTest {
  protected:
    std::string Path(const std::string& name) const { return folder_.Path(name); }
    std::string Folder() const { return dir_.string() + "/"; }

    void WriteSource(const std::string& name, const std::string& bytes) const {
        folder_.Write(name, bytes);
    }
    std::string ReadOutput(const std::string& name) const { return folder_.Read(name); }
    bool Exists(const std::string& name) const { return fs::exists(Path(name)); }
    // The names in the folder, sorted.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_))
            names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Runs ExtractDomains with writable copies of the arguments; names in `sources` and
    // `output` are taken relative to the test's folder unless they are absolute.
    void RunRequest(const std::string& sources, const std::string& domains,
                    const std::string& output, const std::string& options) {
        std::string s = sources, d = domains, o = options;
        ExtractHost::ExtractDomains(s.data(), d.data(), output.c_str(), o.data(),
                                    Recorder::Callback, &recorder_);
    }

    TempFolder folder_{"varnok"};
    const fs::path& dir_ = folder_.path();
    Recorder recorder_;
};

// "a\r\nb\r\n" for {"a", "b"}.
inline std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

}  // namespace enginetest
