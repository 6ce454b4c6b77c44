// SPDX-License-Identifier: MIT
// OutputPool: what the writers of one request share, so that any number of outputs works in
// bounded open files and bounded memory.
//
// Open files: a file that is open is on the pool's list, most recently used last; before a
// file is opened when the pool is full, the least recently used one is given back (its
// writer reopens it, appending, when it next writes), so that the pool never holds more than
// its limit, even for a moment. When the system refuses a file for lack of descriptors all
// the same (the host holds more than the pool knows of), the pool gives back one more and
// keeps to the smaller number from then on. Memory: each writer tells the pool how many bytes
// its buffers hold; when all of them together exceed the budget, the writers that hold the
// most write out what they hold (a plain writer flushes, a sorting writer turns its chunk into
// a run early) until the total is well under it. Failures: an output has a writer for each
// source that writes to it, and one for each of its merges; the pool remembers which outputs
// have reported a failure, so that each reports its first one once in a request, and adds up
// the lines each could not write, for one report at the request's end. Protected files: the
// sources of the request, which no writer may write under any name.
//
// The pool knows its writers only as PooledFile, the interface below, and keeps its list of
// open files in the links of that interface, so that keeping the list never allocates. The
// pool does not own the writers; a writer joins when it is made and leaves before it is
// destroyed; the pool must outlive its writers. Used on the thread that runs the request.
//
// Data path: beside the writer, the sorter and the file layer, which all join it; it knows none
// of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/file.h"

class OutputPool;

// What the pool needs of a writer.
class PooledFile {
  public:
    // Closes the open file; the writer reopens it when it next writes.
    virtual void ReleaseFile() = 0;
    // Writes out what the buffers hold and frees them, if it can.
    virtual void WriteOut() = 0;
    // The bytes the writer's buffers hold, as last told to the pool.
    std::size_t heldBytes() const { return heldBytes_; }

  protected:
    PooledFile() = default;
    ~PooledFile() = default;
    std::size_t heldBytes_ = 0;

  private:
    friend class OutputPool;
    PooledFile* older_ = nullptr;  // the list of open files, while inList_
    PooledFile* newer_ = nullptr;
    bool inList_ = false;
    std::size_t poolIndex_ = 0;  // where the pool keeps this writer among its writers
};

class OutputPool {
  public:
    // The memory that the buffers of one request's writers may hold together.
    static constexpr std::size_t kMemoryBudget = std::size_t{192} << 20;

    // A pool sized from the process's open-file limit, with the default memory budget.
    OutputPool();
    OutputPool(std::size_t maxOpenFiles, std::size_t memoryBudget);

    // Tests give the pools that requests make from now on small limits, so that a small
    // fixture has its sorted outputs written in several runs and its files given back and
    // reopened; 0 restores a limit's default.
    static void SetLimitsForTesting(std::size_t maxOpenFiles, std::size_t memoryBudget);

    OutputPool(const OutputPool&) = delete;
    OutputPool& operator=(const OutputPool&) = delete;

    std::size_t maxOpenFiles() const { return maxOpenFiles_; }
    std::size_t openFiles() const { return openFiles_; }
    std::size_t memoryBudget() const { return memoryBudget_; }
    std::size_t heldBytes() const { return heldBytes_; }

    // Writers join before their first file or buffer and leave before they are destroyed.
    // Join may throw std::bad_alloc; nothing else here does.
    void Join(PooledFile* writer);
    void Leave(PooledFile* writer);

    // `writer` is about to open its file: the least recently used other files are given
    // back until there is room for one more.
    void MakeRoom(PooledFile* writer);
    // Opening a file failed with `error`. When the system ran out of descriptors and another
    // writer holds a file, that one is given back, the pool keeps to fewer files from now
    // on, and the answer is true: the open may be tried again.
    bool GiveBackAfter(int error);
    // `writer` has opened its file: it becomes the most recently used.
    void FileOpened(PooledFile* writer);
    // `writer` has written to its file.
    void FileUsed(PooledFile* writer);
    // `writer` has closed its file.
    void FileClosed(PooledFile* writer);

    // The buffers of a writer grew or shrank by `delta` bytes.
    void HeldChanged(std::int64_t delta) { heldBytes_ += delta; }
    // Whether the writers hold more than the budget allows; cheap, for every line.
    bool IsOverBudget() const { return heldBytes_ > trigger_; }
    // Asks the writers that hold the most to write out until the total is at most half the
    // budget. Writers that cannot write out (a failing disk) keep theirs.
    void Rebalance();

    // The files no writer may write: the request's sources.
    void Protect(std::vector<platform::FileIdentity> files) { protected_ = std::move(files); }
    bool IsProtected(const platform::FileIdentity& file) const;

    // Whether `output` (a destination's name) has reported no failure yet in this request; it
    // counts as having reported one from now on. Without memory to remember it, true.
    bool IsFirstFailure(const std::string& output);
    // Adds lines that could not be written to `output`, for the report at the request's end.
    // False when there was no memory to record them: the caller reports them itself.
    bool AddLostLines(const std::string& output, std::uint64_t lines);
    // The lines each output could not write, in the order the outputs first lost one; empties
    // the list.
    std::vector<std::pair<std::string, std::uint64_t>> TakeLostLines();

  private:
    void Unlink(PooledFile* writer);
    void GiveBackOldest();

    std::size_t maxOpenFiles_;
    std::size_t memoryBudget_;
    std::size_t heldBytes_ = 0;  // bytes held by all joined writers' buffers
    std::size_t trigger_;        // Rebalance is due when heldBytes_ exceeds this
    // Writers holding an open file: oldest_ is the least recently used, newest_ the most.
    PooledFile* oldest_ = nullptr;
    PooledFile* newest_ = nullptr;
    std::size_t openFiles_ = 0;
    std::vector<PooledFile*> writers_;  // every joined writer, at its poolIndex_
    std::vector<platform::FileIdentity> protected_;
    std::unordered_set<std::string> failedOutputs_;  // outputs that have reported a failure
    std::vector<std::pair<std::string, std::uint64_t>> lostLines_;  // output, lines lost
};
