// SPDX-License-Identifier: MIT
#include "engine/output_pool.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <utility>
#include <vector>

#include "platform/file.h"

namespace {

// The limits that tests set for later pools; 0 for the defaults.
std::size_t maxOpenFilesForTesting = 0;
std::size_t memoryBudgetForTesting = 0;

// Descriptors kept free for everything but the pool: standard input, output and error, the
// source being read, a run file being written, and a merge's two inputs and its output.
constexpr std::size_t kReservedFiles = 7;

// Half of the descriptors the process may hold, and never so many that the files above find
// none; at least one, so that a request works at any limit, however slowly.
std::size_t DefaultOpenFiles() {
    const std::size_t limit = platform::OpenFileLimit();
    const std::size_t spare = limit > kReservedFiles ? limit - kReservedFiles : 0;
    return std::clamp<std::size_t>(std::min(limit / 2, spare), 1, 4096);
}

}  // namespace

OutputPool::OutputPool()
    : OutputPool(maxOpenFilesForTesting != 0 ? maxOpenFilesForTesting : DefaultOpenFiles(),
                 memoryBudgetForTesting != 0 ? memoryBudgetForTesting : kMemoryBudget) {}

void OutputPool::SetLimitsForTesting(std::size_t maxOpenFiles, std::size_t memoryBudget) {
    maxOpenFilesForTesting = maxOpenFiles;
    memoryBudgetForTesting = memoryBudget;
}

OutputPool::OutputPool(std::size_t maxOpenFiles, std::size_t memoryBudget)
    : maxOpenFiles_(std::max<std::size_t>(maxOpenFiles, 1)),
      memoryBudget_(memoryBudget),
      trigger_(memoryBudget) {}

void OutputPool::Join(PooledFile* writer) {
    writer->poolIndex_ = writers_.size();
    writers_.push_back(writer);
}

void OutputPool::Leave(PooledFile* writer) {
    FileClosed(writer);
    HeldChanged(-static_cast<std::int64_t>(writer->heldBytes()));
    PooledFile* last = writers_.back();
    writers_[writer->poolIndex_] = last;
    last->poolIndex_ = writer->poolIndex_;
    writers_.pop_back();
}

void OutputPool::Unlink(PooledFile* writer) {
    (writer->older_ ? writer->older_->newer_ : oldest_) = writer->newer_;
    (writer->newer_ ? writer->newer_->older_ : newest_) = writer->older_;
    writer->older_ = writer->newer_ = nullptr;
    writer->inList_ = false;
    --openFiles_;
}

void OutputPool::GiveBackOldest() {
    PooledFile* oldest = oldest_;
    oldest->ReleaseFile();  // calls FileClosed, which takes it off the list
    if (oldest->inList_)
        Unlink(oldest);
}

void OutputPool::MakeRoom(PooledFile* writer) {
    FileClosed(writer);
    while (openFiles_ >= maxOpenFiles_ && oldest_)
        GiveBackOldest();
}

bool OutputPool::GiveBackAfter(int error) {
    if ((error != EMFILE && error != ENFILE) || !oldest_)
        return false;
    GiveBackOldest();
    maxOpenFiles_ = openFiles_ + 1;
    return true;
}

void OutputPool::FileOpened(PooledFile* writer) {
    MakeRoom(writer);
    writer->older_ = newest_;
    writer->newer_ = nullptr;
    (newest_ ? newest_->newer_ : oldest_) = writer;
    newest_ = writer;
    writer->inList_ = true;
    ++openFiles_;
}

void OutputPool::FileUsed(PooledFile* writer) {
    if (!writer->inList_ || writer == newest_)
        return;
    Unlink(writer);
    FileOpened(writer);
}

void OutputPool::FileClosed(PooledFile* writer) {
    if (writer->inList_)
        Unlink(writer);
}

bool OutputPool::IsProtected(const platform::FileIdentity& file) const {
    return std::find(protected_.begin(), protected_.end(), file) != protected_.end();
}

void OutputPool::Rebalance() {
    if (heldBytes_ <= trigger_)
        return;
    std::vector<std::pair<std::size_t, PooledFile*>> holders;
    try {
        holders.reserve(writers_.size());
    } catch (const std::bad_alloc&) {
        return;  // the next line tries again; meanwhile the writers keep what they hold
    }
    for (PooledFile* writer : writers_) {
        if (writer->heldBytes() > 0)
            holders.emplace_back(writer->heldBytes(), writer);
    }
    std::sort(holders.begin(), holders.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    const std::size_t target = memoryBudget_ / 2;
    for (const auto& holder : holders) {
        if (heldBytes_ <= target)
            break;
        holder.second->WriteOut();
    }
    // Writers that could not write out keep their memory; the next round waits until a
    // quarter of the budget more has been taken, so that a failing disk costs no scan per
    // line.
    trigger_ = std::max(memoryBudget_, heldBytes_ + memoryBudget_ / 4);
}

bool OutputPool::IsFirstFailure(const std::string& output) {
    try {
        return failedOutputs_.insert(output).second;
    } catch (const std::bad_alloc&) {
        return true;  // better a failure reported twice than not at all
    }
}

bool OutputPool::AddLostLines(const std::string& output, std::uint64_t lines) {
    for (auto& [name, count] : lostLines_) {
        if (name == output) {
            count += lines;
            return true;
        }
    }
    try {
        lostLines_.emplace_back(output, lines);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

std::vector<std::pair<std::string, std::uint64_t>> OutputPool::TakeLostLines() {
    return std::exchange(lostLines_, {});
}
