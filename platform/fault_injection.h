// SPDX-License-Identifier: MIT
// FaultInjectingFiles: a file system that passes every operation on to another one and makes
// the operations a test picks fail, so that every failure path of the engine and the
// settings file can be met without a full disk or a broken drive.
//
// Operations are counted from 1 in the order they are made. A fault is either the n-th
// operation (`FailAt`), failing once or from then on, or every operation a rule picks
// (`FailWhen`). A failing write may first write part of its bytes, as a disk that fills up
// does. The object must outlive its installation with `SetFilesForTesting`. Its counting is
// guarded by a lock, since the engine may write on a second thread; operations made from two
// threads at once are counted in the order they take the lock.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/file.h"

namespace platform {

enum class FileOperation {
    kOpenForReading,
    kCreateAlways,
    kOpenAlways,
    kCreateNew,
    kOpenExisting,
    kRead,
    kWrite,
    kSeekToEnd,
    kSeekToStart,
    kPosition,
    kTruncate,
    kSync,
    kClose,
    kDelete,
    kRename,
    kReplace,
    kExists,
    kIsFolder,
    kIsSymbolicLink,
    kIdentity,
    kIdentityOf,
    kPermissions,
    kSetPermissions,
    kResolve,
    kNameLimit,
};

// The operation's name, for messages: "read", "write", "rename", ...
const char* OperationName(FileOperation operation);

// An operation that was made to fail, and the path concerned.
struct InjectedFault {
    FileOperation operation;
    std::string path;
};

class FaultInjectingFiles : public FileSystem {
  public:
    // Passes operations on to `base` (the POSIX file system when none is given).
    explicit FaultInjectingFiles(FileSystem* base = nullptr);

    // Makes operation number `n` (counted from 1) fail with `error`; with `persistent`, every
    // operation after it fails too. 0 turns this fault off.
    void FailAt(std::uint64_t n, int error, bool persistent = false);
    // Makes operations fail by a rule: it is given the operation and the path concerned (for
    // reads, writes and the like, the path the handle was opened on) and answers the error
    // code to fail with, or 0 to let the operation go through.
    using Rule = std::function<int(FileOperation operation, const std::string& path)>;
    void FailWhen(Rule rule) {
        std::lock_guard<std::mutex> lock(mutex_);
        rule_ = std::move(rule);
    }
    // Whether a failing write first writes the first half of its bytes.
    void SetShortWrites(bool shortWrites) { shortWrites_ = shortWrites; }

    // Operations made so far.
    std::uint64_t operations() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return count_;
    }
    // Operations that were made to fail.
    std::uint64_t faults() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return faults_;
    }
    // Each operation that was made to fail, in order.
    const std::vector<InjectedFault>& faultLog() const { return faultLog_; }
    // Starts counting operations and faults afresh; the faults set up stay.
    void ResetCounts();
    // The path a handle was opened on, or the empty text.
    std::string PathOf(FileHandle file) const;

    FileHandle OpenForReading(const std::string& path) override;
    FileHandle CreateAlways(const std::string& path) override;
    FileHandle OpenAlways(const std::string& path) override;
    FileHandle CreateNew(const std::string& path) override;
    FileHandle OpenExisting(const std::string& path, bool followLink) override;
    bool Read(FileHandle file, void* buffer, std::size_t size, std::size_t* bytesRead) override;
    bool Write(FileHandle file, const void* data, std::size_t size) override;
    bool SeekToEnd(FileHandle file, std::int64_t* size) override;
    bool SeekToStart(FileHandle file) override;
    bool Position(FileHandle file, std::int64_t* position) override;
    bool Truncate(FileHandle file, std::int64_t length) override;
    bool Sync(FileHandle file) override;
    bool Close(FileHandle file) override;
    bool Delete(const std::string& path) override;
    bool Rename(const std::string& from, const std::string& to) override;
    bool Replace(const std::string& from, const std::string& to) override;
    bool Exists(const std::string& path) override;
    bool IsFolder(const std::string& path) override;
    bool IsSymbolicLink(const std::string& path) override;
    bool Identity(const std::string& path, FileIdentity* identity) override;
    bool IdentityOf(FileHandle file, FileIdentity* identity) override;
    bool Permissions(const std::string& path, unsigned* mode) override;
    bool SetPermissions(const std::string& path, unsigned mode) override;
    bool Resolve(const std::string& path, std::string* resolved) override;
    bool NameLimit(const std::string& folder, std::size_t* limit) override;

  private:
    // Counts the operation and decides whether it fails; when it does, `errno` is set.
    bool Fails(FileOperation operation, const std::string& path);
    FileHandle Opened(FileHandle file, const std::string& path);

    FileSystem* base_;
    std::uint64_t count_ = 0;
    std::uint64_t faults_ = 0;
    std::vector<InjectedFault> faultLog_;
    std::uint64_t failAt_ = 0;
    int failAtError_ = 0;
    bool persistent_ = false;
    Rule rule_;
    bool shortWrites_ = false;
    std::unordered_map<FileHandle, std::string> paths_;
    mutable std::mutex mutex_;  // guards the counts, the rule and paths_
};

}  // namespace platform
