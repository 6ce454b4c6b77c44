// SPDX-License-Identifier: MIT
// MyOutFile: the writer itself, plain mode, the destination file and the failure rules. Sort
// mode is in sort.cpp.
#include "engine/out_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/background_task.h"
#include "engine/error_report.h"
#include "engine/output_pool.h"
#include "engine/sort.h"

namespace {

// The report of an output whose file was replaced by another, or by a link, while the pool
// had it closed.
constexpr const char* kReplacedCaption = "MyOutFile::Flush";
constexpr const char* kReplacedMessage = "Output file was replaced while it was written: %s";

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
    // Close reports its own failures, running out of memory among them; nothing else may
    // leave a destructor, which may run while another exception unwinds.
    try {
        Close(nullptr);
    } catch (...) {
    }
    DropHeld(true);
    if (pool_)
        pool_->Leave(this);
}

std::string MyOutFile::RunName(int number) const {
    return (runBase_.empty() ? fileName_ : runBase_) + "." + std::to_string(number) + ".$$$";
}

// ---- Failures and memory ----

void ReportLostLines(ProgressCallback callback, void* user, std::uint64_t lines,
                     const std::string& output) {
    char format[64];
    std::snprintf(format, sizeof format, "%llu %s could not be written to %%s",
                  static_cast<unsigned long long>(lines), lines == 1 ? "line" : "lines");
    ReportErrorFormat(callback, user, "MyOutFile::Close", format, output.c_str());
}

void MyOutFile::FailWrite(const char* caption, const char* format) {
    writeFailed_ = true;
    if (reportAs_) {
        reportAs_->ReportFailure(caption, format);
    } else {
        ReportFailure(caption, format);
    }
}

void MyOutFile::OutOfMemory(std::uint64_t lines) {
    errno = ENOMEM;
    FailWrite();
    lostLines_ += lines;
}

void MyOutFile::ReportFailure(const char* caption, const char* format) {
    if (failureReported_)
        return;
    failureReported_ = true;
    int error = errno;
    // Another writer of the same output (an earlier source's) may have reported already.
    if (pool_ && !pool_->IsFirstFailure(fileName_))
        return;
    if (format) {
        ReportErrorFormat(callback_, user_, caption, format, fileName_.c_str());
    } else {
        ReportSystemError(callback_, user_, error);
    }
}

void MyOutFile::ReportLostLines() {
    // A writer of the request leaves the report to the request's end, when every writer of
    // the output has added its lines.
    if (pool_ && pool_->AddLostLines(fileName_, lostLines_))
        return;
    ::ReportLostLines(callback_, user_, lostLines_, fileName_);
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
    size = std::min(std::max(size, needed), capacity);
    try {
        buffer->resize(size);
    } catch (const std::bad_alloc&) {
        buffer->resize(needed);  // no room to grow ahead: just what is needed
    }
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

bool MyOutFile::MayWrite(platform::FileHandle file) {
    platform::FileIdentity identity;
    if (!platform::Files().IdentityOf(file, &identity))
        return false;
    identity_ = identity;
    if (pool_ && pool_->IsProtected(identity)) {
        // A source of the request: it is never written, whatever name leads to it.
        FailWrite("ExtractHost::ProcessFile", "Output file is a source file: %s");
        errno = EEXIST;
        return false;
    }
    return true;
}

bool MyOutFile::OpenFile(OpenMode mode) {
    platform::FileSystem& files = platform::Files();
    if (pool_)
        pool_->MakeRoom(this);
    auto open = [&] {
        switch (mode) {
            case OpenMode::kAppend:
                return files.OpenAlways(fileName_);
            case OpenMode::kReplace:
                return files.CreateAlways(fileName_);
            case OpenMode::kNew:
                break;
        }
        return files.CreateNew(fileName_);
    };
    throughLink_ = mode != OpenMode::kNew && files.IsSymbolicLink(fileName_);
    handle_ = open();
    if (handle_ == platform::kNoFile && pool_ && pool_->GiveBackAfter(platform::LastError()))
        handle_ = open();
    if (handle_ == platform::kNoFile)
        return false;
    committedLength_ = 0;
    needsRestore_ = false;
    lastWriteLines_ = 0;
    if (!MayWrite(handle_)) {
        int error = errno;
        files.Close(handle_);
        handle_ = platform::kNoFile;
        errno = error;
        return false;
    }
    if (pool_)
        pool_->FileOpened(this);
    // Lines are added behind what the file already holds.
    if (mode == OpenMode::kAppend && !files.SeekToEnd(handle_, &committedLength_)) {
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
    if (replaced_) {
        errno = ESTALE;  // reported already: the output is given up
        return false;
    }
    // The pool took the file back: it is reopened where the last complete write ended. It
    // must be the file that was closed: a link or another file put in its place meanwhile
    // is never written through.
    platform::FileSystem& files = platform::Files();
    if (pool_)
        pool_->MakeRoom(this);
    handle_ = files.OpenExisting(fileName_, throughLink_);
    if (handle_ == platform::kNoFile && pool_ && pool_->GiveBackAfter(platform::LastError()))
        handle_ = files.OpenExisting(fileName_, throughLink_);
    if (handle_ == platform::kNoFile) {
        if (platform::LastError() == ELOOP) {  // a link where the file was
            replaced_ = true;
            FailWrite(kReplacedCaption, kReplacedMessage);
        }
        return false;
    }
    platform::FileIdentity identity;
    if (!files.IdentityOf(handle_, &identity)) {
        int error = errno;
        files.Close(handle_);
        handle_ = platform::kNoFile;
        errno = error;
        return false;
    }
    if (identity != identity_) {
        files.Close(handle_);
        handle_ = platform::kNoFile;
        replaced_ = true;
        FailWrite(kReplacedCaption, kReplacedMessage);
        return false;
    }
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
    const bool closed = platform::Files().Close(handle_);
    handle_ = platform::kNoFile;
    if (pool_)
        pool_->FileClosed(this);
    if (!closed) {
        // A delayed write error (a network file system, a quota) shows here: the lines of
        // the last write may not have reached the disk.
        FailWrite();
        lostLines_ += lastWriteLines_;
        lastWriteLines_ = 0;
    }
}

void MyOutFile::ReleaseFile() {
    CloseFile();
}

// ---- The writer ----

void MyOutFile::Open(const std::string& name, bool append, bool sortMode, bool dedup) {
    OpenWriter(name, sortMode, dedup, append ? OpenMode::kAppend : OpenMode::kReplace);
}

void MyOutFile::OpenNew(const std::string& name) {
    OpenWriter(name, false, false, OpenMode::kNew);
}

void MyOutFile::OpenWriter(const std::string& name, bool sortMode, bool dedup, OpenMode mode) {
    Close(nullptr);
    writeFailed_ = false;
    failureReported_ = false;
    openFailed_ = false;
    replaced_ = false;
    lostLines_ = 0;
    linesWritten_ = 0;
    runs_.clear();
    nextRun_ = 1;
    try {
        fileName_ = name;
        runBase_.clear();
        if (sortMode != sortMode_)
            DropHeld(true);  // the other mode's buffers are of no use
        sortMode_ = sortMode;
        if (sortMode)
            runBase_ = RunBaseFor(name);
    } catch (const std::bad_alloc&) {
        openFailed_ = true;
        OutOfMemory(0);
        return;
    }
    if (!sortMode && !OpenFile(mode)) {
        // The writer stays closed: later lines are discarded. When the system lacked the
        // means (descriptors, space, memory) rather than refused the name, they are counted,
        // as lines that could not be written.
        const int error = errno;
        openFailed_ = error == EMFILE || error == ENFILE || error == ENOSPC || error == EDQUOT ||
                      error == ENOMEM;
        FailWrite();
        return;
    }
    isOpen_ = true;
    dedup_ = dedup;
    DropHeld(false);
}

void MyOutFile::WriteLine(const char* text) {
    WriteLine(text, std::strlen(text));
}

void MyOutFile::WriteLine(const char* text, std::size_t length) {
    if (!isOpen_) {
        // An output of the request whose file could not be opened: its lines are counted,
        // so that the request's end can tell how many were lost.
        if (openFailed_ && pool_)
            ++lostLines_;
        return;
    }
    try {
        if (sortMode_) {
            CollectLine(text, length);
        } else {
            WritePlainLine(text, length);
        }
        ++linesWritten_;
        if (pool_ && pool_->IsOverBudget())
            pool_->Rebalance();
    } catch (const std::bad_alloc&) {
        OutOfMemory(1);
    }
}

void MyOutFile::WritePlainLine(const char* text, std::size_t length) {
    std::size_t needed = length + 2;
    const std::size_t capacity = writeBehind_ ? kWriteBehindCapacity : kPlainCapacity;
    if (replaced_) {
        ++lostLines_;  // the output is given up: no file is opened for each line
        return;
    }
    if (fill_ + needed > capacity) {
        if (!FlushPlain()) {
            ++lostLines_;  // reported; the buffer keeps its lines for the next flush
            return;
        }
        if (needed >= capacity) {
            // Too long for the buffer: the line goes straight to the file, as one whole line.
            if (!FinishWriteBehind() || !WriteToFile(text, length, "\r\n", 2)) {
                FailWrite();
                ++lostLines_;
            } else {
                lastWriteLines_ = 1;
            }
            return;
        }
    }
    PutLine(text, length, capacity, '\r', '\n');
    ++bufferedLines_;
}

void MyOutFile::PutLine(const char* text, std::size_t length, std::size_t capacity, char first,
                        char second) {
    Grow(&buffer_, fill_ + length + 2, capacity);
    char* out = buffer_.data() + fill_;
    std::memcpy(out, text, length);
    out[length] = first;
    out[length + 1] = second;
    fill_ += length + 2;
}

bool MyOutFile::Flush() {
    try {
        if (sortMode_)
            return FlushChunk();
        return FlushPlain() && FinishWriteBehind();
    } catch (const std::bad_alloc&) {
        OutOfMemory(0);
        return false;
    }
}

bool MyOutFile::FinishWriteBehind() {
    if (!backPending_)
        return true;
    SharedBackgroundTask().Wait(backTicket_);
    backPending_ = false;
    if (backWritten_) {
        lastWriteLines_ = backLines_;
        return true;
    }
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
    lastWriteLines_ = bufferedLines_;
    fill_ = 0;
    bufferedLines_ = 0;
    return true;
}

void MyOutFile::Close(int* stopFlag) {
    if (!isOpen_) {
        if (lostLines_ > 0 && reportLostLines_)
            ReportLostLines();
        lostLines_ = 0;
        openFailed_ = false;
        return;
    }
    bool stopped = stopFlag && *stopFlag != 0;
    if (!stopped) {
        Flush();
        lostLines_ += HeldLines();  // what a failed flush could not write out
    } else if (sortMode_) {
        try {
            FinishSortJob();  // a full chunk becomes its run, as it would have when it filled
        } catch (const std::bad_alloc&) {
            OutOfMemory(0);
        }
    } else {
        FinishWriteBehind();  // what was handed to the other core has reached the file
    }
    DropHeld(pool_ != nullptr);  // many writers may be waiting to close: give memory back
    CloseFile();
    isOpen_ = false;
    if (sortMode_ && !stopped && !runs_.empty()) {
        try {
            MergeRuns(stopFlag);
        } catch (const std::bad_alloc&) {
            OutOfMemory(QueuedLines());  // the runs not merged stay on disk
        }
    }
    runs_.clear();
    nextRun_ = 1;
    if (lostLines_ > 0 && reportLostLines_)
        ReportLostLines();
    lostLines_ = 0;
}
