// SPDX-License-Identifier: MIT
#include "engine/output_pool.h"

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "engine/out_file.h"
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

void OutputPool::Join(MyOutFile* writer) {
    writer->poolIndex_ = writers_.size();
    writers_.push_back(writer);
}

void OutputPool::Leave(MyOutFile* writer) {
    FileClosed(writer);
    HeldChanged(-static_cast<std::int64_t>(writer->heldBytes()));
    MyOutFile* last = writers_.back();
    writers_[writer->poolIndex_] = last;
    last->poolIndex_ = writer->poolIndex_;
    writers_.pop_back();
}

void OutputPool::MakeRoom(MyOutFile* writer) {
    FileClosed(writer);
    while (lru_.size() >= maxOpenFiles_) {
        MyOutFile* oldest = lru_.front();
        oldest->ReleaseFile();  // calls FileClosed, which takes it off the list
        FileClosed(oldest);
    }
}

bool OutputPool::GiveBackAfter(int error) {
    if ((error != EMFILE && error != ENFILE) || lru_.empty())
        return false;
    MyOutFile* oldest = lru_.front();
    oldest->ReleaseFile();
    FileClosed(oldest);
    maxOpenFiles_ = std::max<std::size_t>(lru_.size() + 1, 1);
    return true;
}

void OutputPool::FileOpened(MyOutFile* writer) {
    MakeRoom(writer);
    writer->poolPosition_ = lru_.insert(lru_.end(), writer);
    writer->inPoolList_ = true;
}

bool OutputPool::IsProtected(const platform::FileIdentity& file) const {
    return std::find(protected_.begin(), protected_.end(), file) != protected_.end();
}

void OutputPool::FileUsed(MyOutFile* writer) {
    if (writer->inPoolList_)
        lru_.splice(lru_.end(), lru_, writer->poolPosition_);
}

void OutputPool::FileClosed(MyOutFile* writer) {
    if (!writer->inPoolList_)
        return;
    lru_.erase(writer->poolPosition_);
    writer->inPoolList_ = false;
}

void OutputPool::Rebalance() {
    if (heldBytes_ <= trigger_)
        return;
    std::vector<std::pair<std::size_t, MyOutFile*>> holders;
    holders.reserve(writers_.size());
    for (MyOutFile* writer : writers_) {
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
    return failedOutputs_.insert(output).second;
}

void OutputPool::AddLostLines(const std::string& output, std::uint64_t lines) {
    for (auto& [name, count] : lostLines_) {
        if (name == output) {
            count += lines;
            return;
        }
    }
    lostLines_.emplace_back(output, lines);
}

std::vector<std::pair<std::string, std::uint64_t>> OutputPool::TakeLostLines() {
    return std::exchange(lostLines_, {});
}
