// SPDX-License-Identifier: MIT
// Sorter: the sort mode of a writer. Lines are collected in memory in chunks; each full chunk
// is sorted (and cleared of duplicates when asked) into a run file, on the other core while
// the next chunk fills; closing merges the runs, and whatever the destination already holds,
// into the destination, two at a time, oldest first, and gives the result the destination's
// name.
//
// Run files lie beside the destination, named "<destination>.<n>.$$$" (a shorter name, in the
// same folder, when that would pass the system's file-name limit); each is created as a new
// file, so a name that is taken is passed over for the next number. After a failure the work
// left is bounded: a run that could not be written is tried once more, with the next chunk,
// and then given up; when there is no memory to sort a chunk at once it is written in smaller
// pieces. Failures and lost lines go to the OutputFailures of the writer that owns the sorter;
// merges write their outputs through BufferedFile.
//
// Where it stands on the data path: writer (MyOutFile) -> Sorter -> sort (ordering, chunk
// sort, merge) and BufferedFile -> platform files. It owns its chunk buffers and the job that
// sorts on the other core. Used on the thread that runs the request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/buffered_file.h"
#include "engine/output_pool.h"
#include "engine/sort.h"
#include "include/varnok.h"

// One full chunk sorted and written as its run on another thread while its writer goes on
// collecting lines: the thread owns the job until it is waited for, and the writer reads the
// outcome only after that.
struct SortJob {
    std::vector<char> chunk;
    std::vector<std::uint32_t> starts;
    std::size_t end = 0;
    bool dedup = false;
    std::string runBase;  // the run names without ".<n>.$$$"
    int runNumber = 0;    // the first number to try; the number the run was given
    std::vector<char> image;
    std::size_t lines = 0;
    bool outOfMemory = false;
    bool written = false;      // the run file is complete on disk
    int error = 0;             // why it is not, when it is not
    std::uint64_t ticket = 0;  // of the background task that does the work
};

class Sorter : public PooledFile {
  public:
    static constexpr std::size_t kChunkCapacity = 6553600;
    static constexpr std::size_t kMaxChunkLines = 327680;
    // Pieces of a chunk smaller than this are not cut further when memory runs out.
    static constexpr std::size_t kSmallestPiece = 1024;

    // `failures` and `pool` (which may be absent) must outlive the sorter. The callback
    // receives the merges' progress.
    Sorter(OutputFailures* failures, OutputPool* pool, ProgressCallback callback, void* user);
    // Waits for a chunk being sorted on the other core and frees the buffers; writes nothing.
    ~Sorter();

    Sorter(const Sorter&) = delete;
    Sorter& operator=(const Sorter&) = delete;

    // Prepares for `destination`, without runs. May throw std::bad_alloc.
    void Open(const std::string& destination, bool dedup);
    // Adds one line; a full chunk becomes a run first. May throw std::bad_alloc, which leaves
    // the chunk as it was.
    void CollectLine(const char* text, std::size_t length);
    // Sorts the chunk into the next run. True when there was nothing to write or it was
    // written.
    bool Flush();
    // Finishes the destination. Unless `stopped`, the chunk becomes a run and the runs are
    // merged into the destination; a stop of a merge sets `*stopFlag`. With `stopped`, only a
    // chunk already being sorted becomes its run. Run files a stop or failure leaves stay.
    void Close(bool stopped, int* stopFlag);

    // The name of run `number`.
    std::string RunName(int number) const { return RunFileName(runBase_, number); }
    // Lines held in memory, not yet in a run.
    std::uint64_t heldLines() const { return lineIndex_.size() + pendingLines_; }
    // Drops what is held in memory; with `freeMemory` the buffers are given back too.
    void DropHeld(bool freeMemory);

    // For the OutputPool: a sorter holds no open file, and writes out by turning its chunk
    // into a run early.
    void ReleaseFile() override {}
    void WriteOut() override;

  private:
    // A run file written completely and not yet merged.
    struct Run {
        int number;
        std::uint64_t lines;
    };

    void AddToChunk(const char* text, std::size_t length);
    void Grow(std::size_t needed);
    void StartSortJob();
    bool FinishSortJob();
    void DiscardSortJob();
    bool FlushChunk();
    bool WriteRun(const char* data, std::size_t size, std::size_t lines, const char* tail,
                  std::size_t tailSize);
    // Sorts the lines `starts[first, last)` of a chunk and writes them as a run; when there is
    // no memory to sort them at once, as two runs of half as many lines, and so on down to
    // pieces of kSmallestPiece lines, whose lines are then lost. False after any loss.
    bool WriteInPieces(const char* chunk, std::size_t end, const std::vector<std::uint32_t>& starts,
                       std::size_t first, std::size_t last);
    void MergeRuns(int* stopFlag);
    // Gives the destination the content of `run`; with `replace`, an existing destination is
    // replaced (it has been merged into `run`). False, with errno, when it could not.
    bool PlaceResult(const std::string& run, bool throughLink, bool replace);
    // The lines of the runs still queued; they never reached the destination.
    std::uint64_t QueuedLines() const;
    void Failed();
    void OutOfMemory(std::uint64_t lines);
    void AccountHeld();

    OutputFailures* failures_;
    OutputPool* pool_;
    ProgressCallback callback_;
    void* user_;
    std::string destination_;
    std::string runBase_;  // run names are runBase_ + ".<n>.$$$"
    bool open_ = false;
    bool dedup_ = false;
    bool writeFailed_ = false;              // a run could not be written since Open
    std::vector<char> buffer_;              // the chunk: each line, a zero byte and an LF
    std::size_t fill_ = 0;                  // bytes used in buffer_, 0 <= fill_ <= kChunkCapacity
    std::vector<std::uint32_t> lineIndex_;  // where each line of the chunk starts
    std::vector<char> sortedBuffer_;        // the sorted image of a chunk
    std::vector<char> pendingRun_;          // a sorted image whose run could not be written
    std::uint64_t pendingLines_ = 0;        // lines in pendingRun_
    // A full chunk being sorted on another thread while the next one fills, and the buffers
    // of the one sorted before it, kept for the next chunk.
    std::unique_ptr<SortJob> sortJob_;
    std::vector<char> spareChunk_;
    std::vector<std::uint32_t> spareIndex_;
    std::deque<Run> runs_;  // complete runs not yet merged, oldest first
    int nextRun_ = 1;       // the first number the next run file tries
};
