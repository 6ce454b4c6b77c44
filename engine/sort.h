// SPDX-License-Identifier: MIT
// Sorting by address: the one ordering of sorted outputs and the one definition of a
// duplicate (`CompareLines`), the in-memory sort of a chunk into the image of a run
// (`SortChunk`), the creation of run files, and the two-way merge of sorted files
// (`MergeFiles`), which reads through MyInFile and writes through BufferedFile. The Sorter
// (sorter.h), the sort mode of the writers, is built from these.
//
// Lines are ordered by the token that holds their first "@" (enclosing quotes included),
// letter case aside; lines without "@" come after all others, ordered by their whole text.
// The delimiters are those of the running request (scanner.h). Used on the thread that runs
// the request.
//
// Data path: under the sorter: reader -> scanner -> router -> writer -> sorter -> sort and file
// layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/buffered_file.h"
#include "include/varnok.h"
#include "platform/file.h"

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

// How many names in a row may be taken before creating a run file gives up.
inline constexpr int kMaxTakenRunNames = 10000;

// The name of run `number` of the run names `base`: base + "." + number + ".$$$".
std::string RunFileName(const std::string& base, int number);

// Creates a new run file of `base` for writing, numbered `*number` or, when that name is
// taken (by any file, folder or link), the next free number above it, which `*number` then
// holds; `*name` receives its name. Nothing that exists is ever opened or followed.
platform::FileHandle CreateNewRunFile(const std::string& base, int* number, std::string* name);

// Writes `data` (and `tail`) as a new run file of `base`, created as CreateNewRunFile does.
// False, with the reason in errno, when the run could not be written completely; a run that
// was not is removed, so that only complete runs are ever merged or renamed.
bool WriteNewRunFile(const std::string& base, int* number, const char* data, std::size_t size,
                     const char* tail, std::size_t tailSize);

// The first number from `number` up whose run name of `base` is free, for a merge's output
// (which the merge then creates as a new file).
int FreeRunNumber(const std::string& base, int number);

// The result of MergeFiles.
enum MergeResult {
    kMergeFailed = -1,  // the output could not be created or written, or an input could not
                        // be read to its end; both inputs are kept and the output is removed
    kMergeStopped = 0,  // the ProgressCallback asked to stop; every file stays as it is
    kMergeDone = 1,     // merged; the inputs are deleted
};

// Merges the sorted files `first` and `second` into `output`, a new file (a name that is
// taken fails the merge), dropping lines equal to an earlier one when `dedup` is set; of two
// equal lines the one from `first` stays. Progress goes to the ProgressCallback under
// `statusText`; a stop sets `*stopFlag`. With `keepSecond`, `second` is not deleted when the
// merge is done. With `owner`, a failure to write `output` is a failure of that output (its
// lines are never counted as lost: the inputs still hold them); without, it is reported
// through the callback, once. `*linesWritten`, when given, receives the number of lines of
// the output. Running out of memory is a failure like any other.
MergeResult MergeFiles(const std::string& first, const std::string& second,
                       const std::string& output, bool dedup, ProgressCallback callback, void* user,
                       const char* statusText, int* stopFlag, bool keepSecond = false,
                       OutputFailures* owner = nullptr, std::uint64_t* linesWritten = nullptr);
