// SPDX-License-Identifier: MIT
// Sorting by address: the one ordering of sorted outputs and the one definition of a
// duplicate (`CompareLines`), the in-memory sort of a chunk into the image of a run
// (`SortChunk`), and the two-way merge of sorted files (`MergeFiles`). The sort mode of
// MyOutFile (out_file.h) is built from these.
//
// Lines are ordered by the token that holds their first "@" (enclosing quotes included),
// letter case aside; lines without "@" come after all others, ordered by their whole text.
// The delimiters are those of the running request (scanner.h). Used on the thread that runs
// the request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "include/varnok.h"

class MyOutFile;

// Negative when `a` sorts before `b`, 0 when they are equal for sorting and de-duplication,
// positive when `a` sorts after `b`.
int CompareLines(const char* a, const char* b);

// Sorts the lines of a chunk into `image`: each line of `chunk` is stored as its bytes, a zero
// byte and an LF, starting at the offsets `starts` (in arrival order), and the chunk's used
// bytes end at `end`. The image holds the lines in sorted order, each followed by the line end
// (line_end.h); with `dedup`, of lines that compare equal only one. Returns the number of lines
// in the image.
std::size_t SortChunk(const char* chunk, std::size_t end, const std::vector<std::uint32_t>& starts,
                      bool dedup, std::vector<char>* image);

// One full chunk sorted and written as its run on another thread while its writer goes on
// collecting lines: the thread owns the job until it is waited for, and the writer reads the
// outcome only after that.
struct SortJob {
    std::vector<char> chunk;
    std::vector<std::uint32_t> starts;
    std::size_t end = 0;
    bool dedup = false;
    int runNumber = 0;  // the run the sorted chunk becomes
    std::string runName;
    std::vector<char> image;
    std::size_t lines = 0;
    bool outOfMemory = false;
    bool written = false;      // the run file is complete on disk
    int error = 0;             // why it is not, when it is not
    std::uint64_t ticket = 0;  // of the background task that does the work
};

// Writes `data` (and `tail`) as the run file `name`, replacing any file of that name. False,
// with the reason in errno, when the run could not be written completely; a run that was
// not is removed, so that only complete runs are ever merged or renamed.
bool WriteRunFile(const std::string& name, const char* data, std::size_t size, const char* tail,
                  std::size_t tailSize);

// The result of MergeFiles.
enum MergeResult {
    kMergeFailed = -1,  // the output could not be created or written, or an input could not
                        // be read to its end; both inputs are kept and the output is removed
    kMergeStopped = 0,  // the ProgressCallback asked to stop; every file stays as it is
    kMergeDone = 1,     // merged; the inputs are deleted
};

// Merges the sorted files `first` and `second` into `output` (replaced), dropping lines
// equal to an earlier one when `dedup` is set; of two equal lines the one from `first`
// stays. Progress goes to the ProgressCallback under `statusText`; a stop sets `*stopFlag`.
// With `keepSecond`, `second` is not deleted when the merge is done. With `owner`, a failure
// to write `output` is reported as a failure of that writer's output.
MergeResult MergeFiles(const std::string& first, const std::string& second,
                       const std::string& output, bool dedup, ProgressCallback callback, void* user,
                       const char* statusText, int* stopFlag, bool keepSecond = false,
                       MyOutFile* owner = nullptr);
