// SPDX-License-Identifier: MIT
// The files a run wrote, found on disk: the engine tells its host nothing of its outputs, so
// the window looks, after the run, for the files of the output names the job can give that
// were written since the run started, and for the sorted runs ("<output>.<n>.$$$") a stopped
// or failed run left beside them.
//
// `OutputNames` is pure; the other functions read or change the file system. Any thread; the
// window uses them on its worker thread, after the engine has returned, and to remove run files
// on the user-interface thread.
#pragma once

#include "app/form_request.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The names a job's outputs can have in their folder: for an output file B X E (E ".txt" when
// it has none), B X E itself and B_<anything> X E; for an output folder, the same from the name
// N E of each source.
class OutputNames {
  public:
    explicit OutputNames(const JobFacts& job);

    // The folder the outputs are in, with "/" separators and a trailing "/" ("./" when the
    // output names none).
    const std::string& folder() const { return folder_; }

    // Whether the file name `name` (in the folder) is one of the job's output names.
    bool isOutput(std::string_view name) const;
    // Whether `name` is an output name that the job's source number `source` gives (an
    // output folder); with an output file, whether it is an output name at all.
    bool isOutputOf(std::string_view name, std::size_t source) const;
    // The output a sorted run belongs to: for "<output>.<n>.$$$" the output's file name (or
    // the shortened stem the engine gives runs of a name too long for the suffix), when it is
    // one of the job's; else nothing.
    std::optional<std::string> runFileOutput(std::string_view name) const;

  private:
    struct Pattern {
        std::string stem;  // B or N
        std::string tail;  // X E
    };
    static bool matches(const Pattern& pattern, std::string_view name);

    std::string folder_;
    std::vector<Pattern> patterns_;  // one for an output file, one per source for a folder
    bool perSourcePatterns_ = false;
};

// A file a run wrote.
struct WrittenFile {
    std::string path;
    std::int64_t bytes = 0;
    std::int64_t lines = -1;  // -1 while not counted

    bool operator==(const WrittenFile&) const = default;
};

// The files of a job written since `since`, by name.
struct WrittenFiles {
    std::string folder;                // absolute, with a trailing "/"
    std::vector<WrittenFile> outputs;  // in name order
    std::vector<WrittenFile> runFiles;
};

// The time a run starts, on the clock that stamps file times: a file written after it reads no
// earlier.
std::timespec runStartTime();

WrittenFiles findWrittenFiles(const JobFacts& job, const std::timespec& since);

// The lines of the file `path` (its line feeds), or -1 when it cannot be read or `goOn`
// answered false. `goOn` is asked after each mebibyte with the bytes read so far.
std::int64_t countLines(const std::string& path,
                        const std::function<bool(std::int64_t bytesRead)>& goOn);

// The system's reason, found now, why the file an error report of the engine names could not
// be opened, read or removed ("Is a directory", "Permission denied"); empty when the report
// names no such file or no reason is found. Leaves errno as it was.
std::string findFailureReason(const std::string& caption, const std::string& message);

// For a system error reported while extracting, which names no file: when the system now gives
// the same reason for writing into the output folder (a folder that refuses writing, a full
// file system), the output file of a job that has only one, else the output folder (absolute,
// the folder with a trailing "/"); empty when the reason is another. Leaves errno as it was.
std::string findConcernedFile(const std::string& systemText, const JobFacts& job);

// Deletes each of `runFiles` that is still a regular file, and says what it did: "Removed 3
// run files (886 MB).", with a line for each file that could not be removed and why.
std::string removeRunFiles(const std::vector<WrittenFile>& runFiles);
