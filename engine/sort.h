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
// bytes end at `end`. The image holds the lines in sorted order, each followed by CR LF; with
// `dedup`, of lines that compare equal only one. Returns the number of lines in the image.
std::size_t SortChunk(const char* chunk, std::size_t end, const std::vector<std::uint32_t>& starts,
                      bool dedup, std::vector<char>* image);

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
