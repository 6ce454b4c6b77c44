// SPDX-License-Identifier: MIT
// OutputPool: what the writers of one request share, so that any number of outputs works in
// bounded open files and bounded memory.
//
// Open files: a writer that holds an open file is on the pool's list, most recently used
// last; before a writer opens a file when the pool is full, the least recently used writer
// gives its file back (it reopens it, appending, when it next writes), so that the pool never
// holds more than its limit, even for a moment. When the system refuses a file for lack of
// descriptors all the same (the host holds more than the pool knows of), the pool gives back
// one more and keeps to the smaller number from then on. Memory: each writer
// tells the pool how many bytes its buffers hold; when all of them together exceed the
// budget, the writers that hold the most write out what they hold (a plain writer flushes, a
// sorting writer turns its chunk into a run early) until the total is well under it.
// Failures: an output has a writer for each source that writes to it, and one for each of its
// merges; the pool remembers which outputs have reported a failure, so that each reports its
// first one once in a request, and adds up the lines each could not write, for one report at
// the request's end. Protected files: the sources of the request, which no writer may write
// under any name.
//
// The pool does not own the writers; a writer registers itself and must leave the pool
// before it is destroyed. The pool must outlive its writers. Used on the thread that runs
// the request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/file.h"

class MyOutFile;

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
    std::size_t openFiles() const { return lru_.size(); }
    std::size_t memoryBudget() const { return memoryBudget_; }
    std::size_t heldBytes() const { return heldBytes_; }

    // Writers join before their first file or buffer and leave before they are destroyed.
    void Join(MyOutFile* writer);
    void Leave(MyOutFile* writer);

    // `writer` is about to open its file: the least recently used other writers give theirs
    // back until there is room for one more.
    void MakeRoom(MyOutFile* writer);
    // Opening a file failed with `error`. When the system ran out of descriptors and another
    // writer holds a file, that one gives its file back, the pool keeps to fewer files from
    // now on, and the answer is true: the open may be tried again.
    bool GiveBackAfter(int error);
    // `writer` has opened its file: it becomes the most recently used.
    void FileOpened(MyOutFile* writer);
    // `writer` has written to its file.
    void FileUsed(MyOutFile* writer);
    // `writer` has closed its file.
    void FileClosed(MyOutFile* writer);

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
    // counts as having reported one from now on.
    bool IsFirstFailure(const std::string& output);
    // Adds lines that could not be written to `output`.
    void AddLostLines(const std::string& output, std::uint64_t lines);
    // The lines each output could not write, in the order the outputs first lost one; empties
    // the list.
    std::vector<std::pair<std::string, std::uint64_t>> TakeLostLines();

  private:
    std::size_t maxOpenFiles_;
    std::size_t memoryBudget_;
    std::size_t heldBytes_ = 0;        // bytes held by all joined writers' buffers
    std::size_t trigger_;              // Rebalance is due when heldBytes_ exceeds this
    std::list<MyOutFile*> lru_;        // writers holding an open file, least recently used first
    std::vector<MyOutFile*> writers_;  // every joined writer, at its poolIndex_
    std::vector<platform::FileIdentity> protected_;
    std::unordered_set<std::string> failedOutputs_;  // outputs that have reported a failure
    std::vector<std::pair<std::string, std::uint64_t>> lostLines_;  // output, lines lost
};
