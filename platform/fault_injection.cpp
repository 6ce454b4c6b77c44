// SPDX-License-Identifier: MIT
#include "platform/fault_injection.h"

#include <cerrno>

namespace platform {
namespace {

// Wraps another FileSystem so that each operation first passes through Fails, which counts it
// under the lock and decides, by the FailAt number or else by the rule, whether it fails with
// errno set; only operations that pass reach base_. Handle operations find their path in paths_,
// which Opened fills when an open succeeds and Close empties, so rules and the fault log see the
// opened path for reads, writes and the like. defaultBase is the POSIX file system used when no
// base is given, and it has static storage duration.
PosixFileSystem defaultBase;

}  // namespace

// Each enumerator has its own name; "?" is reached only by a value outside the enumeration.
const char* OperationName(FileOperation operation) {
    switch (operation) {
        case FileOperation::kOpenForReading:
            return "open";
        case FileOperation::kCreateAlways:
            return "create";
        case FileOperation::kOpenAlways:
            return "openAlways";
        case FileOperation::kCreateNew:
            return "createNew";
        case FileOperation::kOpenExisting:
            return "openExisting";
        case FileOperation::kRead:
            return "read";
        case FileOperation::kWrite:
            return "write";
        case FileOperation::kSeekToEnd:
            return "seekToEnd";
        case FileOperation::kSeekToStart:
            return "seekToStart";
        case FileOperation::kPosition:
            return "position";
        case FileOperation::kTruncate:
            return "truncate";
        case FileOperation::kSync:
            return "sync";
        case FileOperation::kClose:
            return "close";
        case FileOperation::kDelete:
            return "delete";
        case FileOperation::kRename:
            return "rename";
        case FileOperation::kReplace:
            return "replace";
        case FileOperation::kExists:
            return "exists";
        case FileOperation::kIsFolder:
            return "isFolder";
        case FileOperation::kIsSymbolicLink:
            return "isSymbolicLink";
        case FileOperation::kIdentity:
            return "identity";
        case FileOperation::kIdentityOf:
            return "identityOf";
        case FileOperation::kPermissions:
            return "permissions";
        case FileOperation::kSetPermissions:
            return "setPermissions";
        case FileOperation::kResolve:
            return "resolve";
        case FileOperation::kNameLimit:
            return "nameLimit";
    }
    return "?";
}

// A null base falls back to defaultBase, so base_ is never null afterwards.
FaultInjectingFiles::FaultInjectingFiles(FileSystem* base) : base_(base ? base : &defaultBase) {}

// Set under the lock so that a thread already inside Fails sees the whole setting or none of it.
// Example: FailAt(3, ENOSPC) fails only the third operation; with persistent, the third and every
// later one.
void FaultInjectingFiles::FailAt(std::uint64_t n, int error, bool persistent) {
    std::lock_guard<std::mutex> lock(mutex_);
    failAt_ = n;
    failAtError_ = error;
    persistent_ = persistent;
}

// failAt_, rule_ and paths_ stay as they are, so after a reset a FailAt number counts from the
// next operation.
void FaultInjectingFiles::ResetCounts() {
    std::lock_guard<std::mutex> lock(mutex_);
    count_ = 0;
    faults_ = 0;
    faultLog_.clear();
}

std::string FaultInjectingFiles::PathOf(FileHandle file) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = paths_.find(file);
    return found == paths_.end() ? std::string() : found->second;
}

// Every call is counted, failing or not, and a FailAt match wins: the rule is then not asked.
// Example with failAt_ 2, not persistent: operation 1 goes to the rule, 2 fails with failAtError_,
// 3 goes to the rule again.
bool FaultInjectingFiles::Fails(FileOperation operation, const std::string& path) {
    std::unique_lock<std::mutex> lock(mutex_);
    ++count_;
    int error = 0;
    if (failAt_ != 0 && (count_ == failAt_ || (persistent_ && count_ > failAt_))) {
        error = failAtError_;
    } else if (rule_) {
        // The rule may ask this object for its counts: it runs without the lock.
        Rule rule = rule_;
        // rule_ is copied first, so a FailWhen made while the rule runs cannot destroy the
        // function that is executing.
        lock.unlock();
        error = rule(operation, path);
        lock.lock();
    }
    if (error == 0)
        return false;
    ++faults_;
    faultLog_.push_back({operation, path});
    // Callers read the reason through errno (LastError), so it is set last, once the log is
    // written.
    errno = error;
    return true;
}

// Only a real handle is recorded; a failed open passes kNoFile back and leaves paths_ alone.
FileHandle FaultInjectingFiles::Opened(FileHandle file, const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (file != kNoFile)
        paths_[file] = path;
    return file;
}

FileHandle FaultInjectingFiles::OpenForReading(const std::string& path) {
    if (Fails(FileOperation::kOpenForReading, path))
        return kNoFile;
    return Opened(base_->OpenForReading(path), path);
}

FileHandle FaultInjectingFiles::CreateAlways(const std::string& path) {
    if (Fails(FileOperation::kCreateAlways, path))
        return kNoFile;
    return Opened(base_->CreateAlways(path), path);
}

FileHandle FaultInjectingFiles::OpenAlways(const std::string& path) {
    if (Fails(FileOperation::kOpenAlways, path))
        return kNoFile;
    return Opened(base_->OpenAlways(path), path);
}

FileHandle FaultInjectingFiles::CreateNew(const std::string& path) {
    if (Fails(FileOperation::kCreateNew, path))
        return kNoFile;
    return Opened(base_->CreateNew(path), path);
}

FileHandle FaultInjectingFiles::OpenExisting(const std::string& path, bool followLink) {
    if (Fails(FileOperation::kOpenExisting, path))
        return kNoFile;
    return Opened(base_->OpenExisting(path, followLink), path);
}

bool FaultInjectingFiles::Read(FileHandle file, void* buffer, std::size_t size,
                               std::size_t* bytesRead) {
    // PathOf takes and releases the lock before Fails takes it again, since the mutex is not
    // recursive. A made-up failure reports no bytes read.
    if (Fails(FileOperation::kRead, PathOf(file))) {
        *bytesRead = 0;
        return false;
    }
    return base_->Read(file, buffer, size, bytesRead);
}

bool FaultInjectingFiles::Write(FileHandle file, const void* data, std::size_t size) {
    if (Fails(FileOperation::kWrite, PathOf(file))) {
        // A short write hands the base the first size / 2 bytes, e.g. 3 of 7, and a write of 0 or
        // 1 byte writes nothing. Its result is ignored and the call fails all the same; errno is
        // saved around it because the base write may overwrite it.
        if (shortWrites_ && size > 1) {
            int error = errno;
            base_->Write(file, data, size / 2);
            errno = error;
        }
        return false;
    }
    return base_->Write(file, data, size);
}

bool FaultInjectingFiles::SeekToEnd(FileHandle file, std::int64_t* size) {
    if (Fails(FileOperation::kSeekToEnd, PathOf(file)))
        return false;
    return base_->SeekToEnd(file, size);
}

bool FaultInjectingFiles::SeekToStart(FileHandle file) {
    if (Fails(FileOperation::kSeekToStart, PathOf(file)))
        return false;
    return base_->SeekToStart(file);
}

bool FaultInjectingFiles::Position(FileHandle file, std::int64_t* position) {
    if (Fails(FileOperation::kPosition, PathOf(file)))
        return false;
    return base_->Position(file, position);
}

bool FaultInjectingFiles::Truncate(FileHandle file, std::int64_t length) {
    if (Fails(FileOperation::kTruncate, PathOf(file)))
        return false;
    return base_->Truncate(file, length);
}

bool FaultInjectingFiles::Sync(FileHandle file) {
    if (Fails(FileOperation::kSync, PathOf(file)))
        return false;
    return base_->Sync(file);
}

bool FaultInjectingFiles::Close(FileHandle file) {
    // The path is read before the handle is forgotten, so the rule and the fault log still see it.
    std::string path = PathOf(file);
    {
        // Forgotten before the base close: once closed, the descriptor number can be handed out
        // again by another thread's open, whose new entry an erase made later would remove.
        std::lock_guard<std::mutex> lock(mutex_);
        paths_.erase(file);
    }
    // The handle is released even when the close is made to fail, as the system does.
    bool closed = base_->Close(file);
    // When the close is made to fail, the result of the real close is dropped and false is
    // returned.
    if (Fails(FileOperation::kClose, path))
        return false;
    return closed;
}

bool FaultInjectingFiles::Delete(const std::string& path) {
    if (Fails(FileOperation::kDelete, path))
        return false;
    return base_->Delete(path);
}

bool FaultInjectingFiles::Rename(const std::string& from, const std::string& to) {
    // The rule and the fault log see only the source path, not `to`; the same holds for Replace.
    if (Fails(FileOperation::kRename, from))
        return false;
    return base_->Rename(from, to);
}

bool FaultInjectingFiles::Replace(const std::string& from, const std::string& to) {
    if (Fails(FileOperation::kReplace, from))
        return false;
    return base_->Replace(from, to);
}

bool FaultInjectingFiles::Exists(const std::string& path) {
    if (Fails(FileOperation::kExists, path))
        return false;
    return base_->Exists(path);
}

bool FaultInjectingFiles::IsFolder(const std::string& path) {
    if (Fails(FileOperation::kIsFolder, path))
        return false;
    return base_->IsFolder(path);
}

bool FaultInjectingFiles::IsSymbolicLink(const std::string& path) {
    if (Fails(FileOperation::kIsSymbolicLink, path))
        return false;
    return base_->IsSymbolicLink(path);
}

bool FaultInjectingFiles::Identity(const std::string& path, FileIdentity* identity) {
    if (Fails(FileOperation::kIdentity, path))
        return false;
    return base_->Identity(path, identity);
}

bool FaultInjectingFiles::IdentityOf(FileHandle file, FileIdentity* identity) {
    if (Fails(FileOperation::kIdentityOf, PathOf(file)))
        return false;
    return base_->IdentityOf(file, identity);
}

bool FaultInjectingFiles::Permissions(const std::string& path, unsigned* mode) {
    if (Fails(FileOperation::kPermissions, path))
        return false;
    return base_->Permissions(path, mode);
}

bool FaultInjectingFiles::SetPermissions(const std::string& path, unsigned mode) {
    if (Fails(FileOperation::kSetPermissions, path))
        return false;
    return base_->SetPermissions(path, mode);
}

bool FaultInjectingFiles::Resolve(const std::string& path, std::string* resolved) {
    if (Fails(FileOperation::kResolve, path))
        return false;
    return base_->Resolve(path, resolved);
}

bool FaultInjectingFiles::NameLimit(const std::string& folder, std::size_t* limit) {
    if (Fails(FileOperation::kNameLimit, folder))
        return false;
    return base_->NameLimit(folder, limit);
}

}  // namespace platform
