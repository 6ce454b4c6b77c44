// SPDX-License-Identifier: MIT
// MyOutFile: the writer itself, plain mode, the destination file and the failure rules. Sort
// mode is in sort.cpp.
#include "engine/out_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/background_task.h"
#include "engine/error_report.h"
#include "engine/line_end.h"
#include "engine/output_pool.h"
#include "engine/sort.h"

namespace {

// Room for "." + a run number + ".$$$" behind a destination's name.
constexpr std::size_t kRunSuffixRoom = 1 + 10 + 4;

// The 64-bit FNV-1a hash of `text`, which tells shortened run names apart.
std::uint64_t HashOf(const std::string& text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

// The stem of the run names of `destination`: the destination itself, or, when the system's
// file-name limit leaves no room for the run suffix, the start of its name and a hash of the
// whole name, in the same folder.
std::string RunBaseFor(const std::string& destination) {
    std::size_t separator = destination.find_last_of("/\\");
    std::size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
    std::string folder = destination.substr(0, nameStart);
    std::size_t limit = platform::FileNameLimit(folder);
    std::size_t nameLength = destination.size() - nameStart;
    if (nameLength + kRunSuffixRoom <= limit)
        return destination;
    char hash[18];
    std::snprintf(hash, sizeof hash, "~%016llx",
                  static_cast<unsigned long long>(HashOf(destination)));
    std::size_t keep = limit > kRunSuffixRoom + 17 ? limit - kRunSuffixRoom - 17 : 0;
    return folder + destination.substr(nameStart, std::min(keep, nameLength)) + hash;
}

}  // namespace

MyOutFile::MyOutFile(ProgressCallback callback, void* user, OutputPool* pool)
    : pool_(pool), callback_(callback), user_(user) {
    if (pool_)
        pool_->Join(this);
}

MyOutFile::~MyOutFile() {
    Close(nullptr);
    DropHeld(true);
    if (pool_)
        pool_->Leave(this);
}

std::string MyOutFile::RunName(int number) const {
    return (runBase_.empty() ? fileName_ : runBase_) + "." + std::to_string(number) + ".$$$";
}

// ---- Failures and memory ----

std::string LostLinesMessage(std::uint64_t lines, const std::string& output) {
    return std::to_string(lines) + (lines == 1 ? " line" : " lines") + " could not be written to " +
           output;
}

void MyOutFile::FailWrite() {
    writeFailed_ = true;
    if (reportAs_) {
        reportAs_->ReportFailure();
    } else {
        ReportFailure();
    }
}

void MyOutFile::ReportFailure() {
    if (failureReported_)
        return;
    failureReported_ = true;
    // Another writer of the same output (an earlier source's) may have reported already.
    if (!pool_ || pool_->IsFirstFailure(fileName_))
        ReportLastError(callback_, user_);
}

void MyOutFile::ReportLostLines() {
    if (pool_) {
        pool_->AddLostLines(fileName_, lostLines_);  // the request reports them when it ends
        return;
    }
    ReportError(callback_, user_, "MyOutFile::Close",
                LostLinesMessage(lostLines_, fileName_).c_str());
}

std::uint64_t MyOutFile::HeldLines() const {
    return sortMode_ ? lineIndex_.size() + pendingLines_ : bufferedLines_;
}

void MyOutFile::DropHeld(bool freeMemory) {
    DiscardSortJob();
    FinishWriteBehind();
    fill_ = 0;
    bufferedLines_ = 0;
    lineIndex_.clear();
    pendingRun_.clear();
    pendingLines_ = 0;
    if (freeMemory) {
        // Assigning {} would keep the capacity: only a swap gives the memory back.
        std::vector<char>().swap(buffer_);
        std::vector<std::uint32_t>().swap(lineIndex_);
        std::vector<char>().swap(sortedBuffer_);
        std::vector<char>().swap(pendingRun_);
        std::vector<char>().swap(spareChunk_);
        std::vector<char>().swap(backBuffer_);
        std::vector<std::uint32_t>().swap(spareIndex_);
    }
    AccountHeld();
}

void MyOutFile::Grow(std::vector<char>* buffer, std::size_t needed, std::size_t capacity) {
    if (needed <= buffer->size())
        return;
    // Geometric growth up to the capacity: a writer that receives few lines holds little.
    std::size_t size = std::max<std::size_t>(buffer->size() * 2, 256);
    buffer->resize(std::min(std::max(size, needed), capacity));
    AccountHeld();
}

void MyOutFile::AccountHeld() {
    std::size_t held = buffer_.capacity() + sortedBuffer_.capacity() + pendingRun_.capacity() +
                       spareChunk_.capacity() + backBuffer_.capacity() +
                       (lineIndex_.capacity() + spareIndex_.capacity()) * sizeof(std::uint32_t);
    if (sortJob_) {
        held += sortJob_->chunk.capacity() + sortJob_->starts.capacity() * sizeof(std::uint32_t) +
                sortJob_->chunk.size();  // its image will be about the chunk's size
    }
    if (pool_)
        pool_->HeldChanged(static_cast<std::int64_t>(held) - static_cast<std::int64_t>(heldBytes_));
    heldBytes_ = held;
}

void MyOutFile::WriteOut() {
    if (!isOpen_)
        return;
    if (Flush())
        DropHeld(true);
}

// ---- The destination file ----

bool MyOutFile::OpenFile(bool append) {
    platform::FileSystem& files = platform::Files();
    handle_ = append ? files.OpenAlways(fileName_) : files.CreateAlways(fileName_);
    if (handle_ == platform::kNoFile)
        return false;
    if (pool_)
        pool_->FileOpened(this);
    committedLength_ = 0;
    needsRestore_ = false;
    // Lines are added behind what the file already holds.
    if (append && !files.SeekToEnd(handle_, &committedLength_)) {
        int error = errno;
        CloseFile();
        errno = error;
        return false;
    }
    return true;
}

bool MyOutFile::EnsureFile() {
    if (handle_ != platform::kNoFile)
        return true;
    // The pool took the file back: it is reopened where the last complete write ended.
    platform::FileSystem& files = platform::Files();
    handle_ = files.OpenAlways(fileName_);
    if (handle_ == platform::kNoFile)
        return false;
    if (pool_)
        pool_->FileOpened(this);
    std::int64_t end = 0;
    if (!files.SeekToEnd(handle_, &end)) {
        int error = errno;
        CloseFile();
        errno = error;
        return false;
    }
    if (end > committedLength_)
        needsRestore_ = true;  // a failed write left bytes behind its last complete one
    else
        committedLength_ = end;
    return true;
}

bool MyOutFile::RestoreCommittedLength() {
    platform::FileSystem& files = platform::Files();
    std::int64_t end = 0;
    if (!files.Truncate(handle_, committedLength_) || !files.SeekToEnd(handle_, &end))
        return false;
    needsRestore_ = false;
    return true;
}

bool MyOutFile::WriteToFile(const char* data, std::size_t size, const char* tail,
                            std::size_t tailSize) {
    if (!EnsureFile())
        return false;
    if (needsRestore_ && !RestoreCommittedLength())
        return false;
    platform::FileSystem& files = platform::Files();
    if (files.Write(handle_, data, size) &&
        (tailSize == 0 || files.Write(handle_, tail, tailSize))) {
        committedLength_ += static_cast<std::int64_t>(size + tailSize);
        if (pool_)
            pool_->FileUsed(this);
        return true;
    }
    // Part of the bytes may have reached the file: it goes back to its last complete write
    // now, or before the next write if that fails too.
    int error = errno;
    needsRestore_ = true;
    RestoreCommittedLength();
    errno = error;
    return false;
}

void MyOutFile::CloseFile() {
    if (handle_ == platform::kNoFile)
        return;
    if (needsRestore_)
        RestoreCommittedLength();
    platform::Files().Close(handle_);
    handle_ = platform::kNoFile;
    if (pool_)
        pool_->FileClosed(this);
}

void MyOutFile::ReleaseFile() {
    CloseFile();
}

// ---- The writer ----

void MyOutFile::Open(const std::string& name, bool append, bool sortMode, bool dedup) {
    Close(nullptr);
    fileName_ = name;
    runBase_.clear();
    writeFailed_ = false;
    failureReported_ = false;
    lostLines_ = 0;
    if (sortMode != sortMode_)
        DropHeld(true);  // the other mode's buffers are of no use
    sortMode_ = sortMode;
    if (!sortMode && !OpenFile(append)) {
        FailWrite();  // the writer stays closed: later lines are discarded
        return;
    }
    if (sortMode)
        runBase_ = RunBaseFor(name);
    isOpen_ = true;
    dedup_ = dedup;
    DropHeld(false);
}

void MyOutFile::WriteLine(const char* text) {
    WriteLine(text, std::strlen(text));
}

void MyOutFile::WriteLine(const char* text, std::size_t length) {
    if (!isOpen_)
        return;
    if (sortMode_) {
        CollectLine(text, length);
    } else {
        WritePlainLine(text, length);
    }
    if (pool_ && pool_->IsOverBudget())
        pool_->Rebalance();
}

void MyOutFile::WritePlainLine(const char* text, std::size_t length) {
    const std::string_view end = LineEnd();
    std::size_t needed = length + end.size();
    const std::size_t capacity = writeBehind_ ? kWriteBehindCapacity : kPlainCapacity;
    if (fill_ + needed > capacity) {
        if (!FlushPlain()) {
            ++lostLines_;  // reported; the buffer keeps its lines for the next flush
            return;
        }
        if (needed >= capacity) {
            // Too long for the buffer: the line goes straight to the file, as one whole line.
            if (!FinishWriteBehind() || !WriteToFile(text, length, end.data(), end.size())) {
                FailWrite();
                ++lostLines_;
            }
            return;
        }
    }
    PutLine(text, length, capacity, end);
    ++bufferedLines_;
}

void MyOutFile::PutLine(const char* text, std::size_t length, std::size_t capacity,
                        std::string_view end) {
    Grow(&buffer_, fill_ + length + end.size(), capacity);
    char* out = buffer_.data() + fill_;
    std::memcpy(out, text, length);
    for (std::size_t i = 0; i < end.size(); ++i)
        out[length + i] = end[i];
    fill_ += length + end.size();
}

bool MyOutFile::Flush() {
    if (sortMode_)
        return FlushChunk();
    return FlushPlain() && FinishWriteBehind();
}

bool MyOutFile::FinishWriteBehind() {
    if (!backPending_)
        return true;
    SharedBackgroundTask().Wait(backTicket_);
    backPending_ = false;
    if (backWritten_)
        return true;
    errno = backError_;
    FailWrite();
    lostLines_ += backLines_;
    return false;
}

void MyOutFile::SetWriteBehind(bool writeBehind) {
    writeBehind_ = writeBehind && pool_ == nullptr;
}

bool MyOutFile::FlushPlain() {
    if (fill_ == 0)
        return true;
    if (writeBehind_) {
        // The buffer is written on the other core while the next one fills.
        if (!FinishWriteBehind())
            return false;
        buffer_.swap(backBuffer_);
        const std::size_t size = fill_;
        backLines_ = bufferedLines_;
        fill_ = 0;
        bufferedLines_ = 0;
        backPending_ = true;
        backTicket_ = SharedBackgroundTask().Start([this, size] {
            backWritten_ = WriteToFile(backBuffer_.data(), size);
            backError_ = errno;
        });
        return true;
    }
    if (!WriteToFile(buffer_.data(), fill_)) {
        FailWrite();
        return false;  // the buffer keeps its bytes: the next flush tries them again
    }
    fill_ = 0;
    bufferedLines_ = 0;
    return true;
}

void MyOutFile::Close(int* stopFlag) {
    if (!isOpen_)
        return;
    bool stopped = stopFlag && *stopFlag != 0;
    if (!stopped) {
        Flush();
        lostLines_ += HeldLines();  // what a failed flush could not write out
    } else if (sortMode_) {
        FinishSortJob();  // a full chunk becomes its run, as it would have when it filled
    } else {
        FinishWriteBehind();  // what was handed to the other core has reached the file
    }
    DropHeld(pool_ != nullptr);  // many writers may be waiting to close: give memory back
    CloseFile();
    isOpen_ = false;
    if (sortMode_ && !stopped && firstRun_ != 0)
        MergeRuns(stopFlag);
    firstRun_ = 0;
    lastRun_ = 0;
    if (lostLines_ > 0 && reportLostLines_)
        ReportLostLines();
    lostLines_ = 0;
}
