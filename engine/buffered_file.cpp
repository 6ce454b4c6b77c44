// SPDX-License-Identifier: MIT
#include "engine/buffered_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>

#include "engine/background_task.h"
#include "engine/line_end.h"

namespace {

// The report of an output whose file was replaced by another, or by a link, while the pool
// had it closed.
constexpr const char* kReplacedCaption = "MyOutFile::Flush";
constexpr const char* kReplacedMessage = "Output file was replaced while it was written: %s";

// Whether an open failed for lack of means, not because of its name.
bool IsLackOfMeans(int error) {
    return error == EMFILE || error == ENFILE || error == ENOSPC || error == EDQUOT ||
           error == ENOMEM;
}

}  // namespace

bool MayWriteFile(platform::FileHandle file, const OutputPool* pool, OutputFailures* failures,
                  platform::FileIdentity* identity) {
    if (!platform::Files().IdentityOf(file, identity))
        return false;
    if (pool && pool->IsProtected(*identity)) {
        // A source of the request: it is never written, whatever name leads to it.
        failures->Failed("ExtractHost::ProcessFile", "Output file is a source file: %s");
        errno = EEXIST;
        return false;
    }
    return true;
}

BufferedFile::BufferedFile(OutputFailures* failures, OutputPool* pool)
    : failures_(failures), pool_(pool) {
    if (pool_)
        pool_->Join(this);
}

BufferedFile::~BufferedFile() {
    if (backPending_)
        SharedBackgroundTask().Wait(backTicket_);
    if (handle_ != platform::kNoFile) {
        platform::Files().Close(handle_);
        handle_ = platform::kNoFile;
    }
    if (pool_) {
        FreeBuffers();
        pool_->Leave(this);
    }
}

void BufferedFile::Failed(const char* caption, const char* format) {
    writeFailed_ = true;
    failures_->Failed(caption, format);
}

// ---- Memory ----

bool GrowBuffer(std::vector<char>* buffer, std::size_t needed, std::size_t capacity) {
    if (needed <= buffer->size())
        return false;
    std::size_t size = std::max<std::size_t>(buffer->size() * 2, 256);
    size = std::min(std::max(size, needed), capacity);
    try {
        buffer->resize(size);
    } catch (const std::bad_alloc&) {
        buffer->resize(needed);  // no room to grow ahead: just what is needed
    }
    return true;
}

void BufferedFile::Grow(std::size_t needed, std::size_t capacity) {
    if (GrowBuffer(&buffer_, needed, capacity))
        AccountHeld();
}

void BufferedFile::AccountHeld() {
    const std::size_t held = buffer_.capacity() + backBuffer_.capacity();
    if (pool_)
        pool_->HeldChanged(static_cast<std::int64_t>(held) - static_cast<std::int64_t>(heldBytes_));
    heldBytes_ = held;
}

void BufferedFile::FreeBuffers() {
    FinishWriteBehind();
    fill_ = 0;
    bufferedLines_ = 0;
    // Assigning {} would keep the capacity: only a swap gives the memory back.
    std::vector<char>().swap(buffer_);
    std::vector<char>().swap(backBuffer_);
    AccountHeld();
}

void BufferedFile::WriteOut() {
    if (isOpen_ && Flush())
        FreeBuffers();
}

// ---- The file ----

bool BufferedFile::OpenFile(OpenMode mode) {
    platform::FileSystem& files = platform::Files();
    if (pool_)
        pool_->MakeRoom(this);
    // A file that must be new is created exclusively. One to append to is too, at first:
    // most outputs are new, and a new file needs no look at a link and no seek to its end.
    bool created = mode != OpenMode::kReplace;
    auto open = [&] {
        if (created) {
            platform::FileHandle file = files.CreateNew(fileName_);
            if (file != platform::kNoFile || errno != EEXIST || mode != OpenMode::kAppend)
                return file;
            created = false;  // it exists: appended to, below
        }
        throughLink_ = files.IsSymbolicLink(fileName_);
        return mode == OpenMode::kAppend ? files.OpenAlways(fileName_)
                                         : files.CreateAlways(fileName_);
    };
    throughLink_ = false;
    handle_ = open();
    if (handle_ == platform::kNoFile && pool_ && pool_->GiveBackAfter(platform::LastError()))
        handle_ = open();
    if (handle_ == platform::kNoFile)
        return false;
    committedLength_ = 0;
    needsRestore_ = false;
    lastWriteLines_ = 0;
    if (!MayWriteFile(handle_, pool_, failures_, &identity_)) {
        int error = errno;
        files.Close(handle_);
        handle_ = platform::kNoFile;
        errno = error;
        return false;
    }
    if (pool_)
        pool_->FileOpened(this);
    // Lines are added behind what the file already holds.
    if (!created && mode == OpenMode::kAppend && !files.SeekToEnd(handle_, &committedLength_)) {
        int error = errno;
        CloseFile();
        errno = error;
        return false;
    }
    return true;
}

bool BufferedFile::EnsureFile() {
    if (handle_ != platform::kNoFile)
        return true;
    if (replaced_) {
        errno = ESTALE;  // reported already: the file is given up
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
            Failed(kReplacedCaption, kReplacedMessage);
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
        Failed(kReplacedCaption, kReplacedMessage);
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

bool BufferedFile::RestoreCommittedLength() {
    platform::FileSystem& files = platform::Files();
    std::int64_t end = 0;
    if (!files.Truncate(handle_, committedLength_) || !files.SeekToEnd(handle_, &end))
        return false;
    needsRestore_ = false;
    return true;
}

bool BufferedFile::WriteToFile(const char* data, std::size_t size, const char* tail,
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

void BufferedFile::CloseFile() {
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
        Failed();
        failures_->Lost(lastWriteLines_);
        lastWriteLines_ = 0;
    }
}

void BufferedFile::ReleaseFile() {
    CloseFile();
}

// ---- Lines ----

bool BufferedFile::Open(const std::string& name, OpenMode mode) {
    Close(false);
    writeFailed_ = false;
    lackedMeans_ = false;
    nameTaken_ = false;
    replaced_ = false;
    linesWritten_ = 0;
    fileName_ = name;
    if (!OpenFile(mode)) {
        if (mode == OpenMode::kNewIfFree && errno == EEXIST) {
            nameTaken_ = true;
            return false;
        }
        lackedMeans_ = IsLackOfMeans(errno);
        Failed();
        return false;
    }
    isOpen_ = true;
    fill_ = 0;
    bufferedLines_ = 0;
    return true;
}

void BufferedFile::WriteLine(const char* text, std::size_t length) {
    const std::string_view end = LineEnd();
    const std::size_t needed = length + end.size();
    const std::size_t capacity = writeBehind_ ? kWriteBehindCapacity : kCapacity;
    ++linesWritten_;
    if (replaced_) {
        failures_->Lost(1);  // the file is given up: no file is opened for each line
        return;
    }
    if (fill_ + needed > capacity) {
        if (!FlushBuffer()) {
            failures_->Lost(1);  // reported; the buffer keeps its lines for the next flush
            return;
        }
        if (needed >= capacity) {
            // Too long for the buffer: the line goes straight to the file, as one whole line.
            if (!FinishWriteBehind() || !WriteToFile(text, length, end.data(), end.size())) {
                Failed();
                failures_->Lost(1);
            } else {
                lastWriteLines_ = 1;
            }
            return;
        }
    }
    Grow(fill_ + needed, capacity);
    char* out = buffer_.data() + fill_;
    std::memcpy(out, text, length);
    for (std::size_t i = 0; i < end.size(); ++i)
        out[length + i] = end[i];
    fill_ += needed;
    ++bufferedLines_;
}

bool BufferedFile::Flush() {
    return FlushBuffer() && FinishWriteBehind();
}

bool BufferedFile::FinishWriteBehind() {
    if (!backPending_)
        return true;
    SharedBackgroundTask().Wait(backTicket_);
    backPending_ = false;
    if (backWritten_) {
        lastWriteLines_ = backLines_;
        return true;
    }
    errno = backError_;
    Failed();
    failures_->Lost(backLines_);
    return false;
}

bool BufferedFile::FlushBuffer() {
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
        Failed();
        return false;  // the buffer keeps its bytes: the next flush tries them again
    }
    lastWriteLines_ = bufferedLines_;
    fill_ = 0;
    bufferedLines_ = 0;
    return true;
}

void BufferedFile::Close(bool stopped) {
    if (!isOpen_)
        return;
    if (!stopped) {
        Flush();
        failures_->Lost(bufferedLines_);  // what a failed flush could not write out
    } else {
        FinishWriteBehind();  // what was handed to the other core has reached the file
    }
    fill_ = 0;
    bufferedLines_ = 0;
    if (pool_)
        FreeBuffers();  // many files may be waiting to close: give memory back
    CloseFile();
    isOpen_ = false;
}
