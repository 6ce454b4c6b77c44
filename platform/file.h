// SPDX-License-Identifier: MIT
// The file operations the engine performs, behind one small interface.
//
// `Files()` is the file system in use: the POSIX one, unless a test has put another in its
// place with `SetFilesForTesting`. Every operation that fails leaves the reason in `errno`
// (see `LastError`). Paths may use `\` or `/` as separators. Handles are plain descriptors,
// opened close-on-exec; a handle belongs to the code that opened it. Not thread-safe to
// swap; the operations themselves may be used from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

using FileHandle = int;
inline constexpr FileHandle kNoFile = -1;

// What makes two names the same file: its device and inode.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

class FileSystem {
  public:
    virtual ~FileSystem() = default;

    // Opens an existing file for reading, with the sequential-access hint. A folder fails
    // like a file that cannot be opened (EISDIR).
    virtual FileHandle OpenForReading(const std::string& path) = 0;
    // Opens for reading and writing, replacing any existing file.
    virtual FileHandle CreateAlways(const std::string& path) = 0;
    // Opens for reading and writing, creating the file when it is missing.
    virtual FileHandle OpenAlways(const std::string& path) = 0;
    // Creates a new file for writing; fails (EEXIST) when the name exists, also as a
    // symbolic link (the link is never followed).
    virtual FileHandle CreateNew(const std::string& path) = 0;
    // Opens an existing file for reading and writing, creating nothing; with `followLink`
    // false, a name that is a symbolic link fails (ELOOP).
    virtual FileHandle OpenExisting(const std::string& path, bool followLink) = 0;

    // Reads up to `size` bytes; `*bytesRead` is 0 at the end of the file.
    virtual bool Read(FileHandle file, void* buffer, std::size_t size, std::size_t* bytesRead) = 0;
    // Writes all `size` bytes: a short write is continued, EINTR retried.
    virtual bool Write(FileHandle file, const void* data, std::size_t size) = 0;
    // Moves to the end of the file; `*size` receives the new position, the file's size.
    virtual bool SeekToEnd(FileHandle file, std::int64_t* size) = 0;
    virtual bool SeekToStart(FileHandle file) = 0;
    virtual bool Position(FileHandle file, std::int64_t* position) = 0;
    // Cuts the file to `length` bytes; the file position is not moved.
    virtual bool Truncate(FileHandle file, std::int64_t length) = 0;
    // Makes what was written durable.
    virtual bool Sync(FileHandle file) = 0;
    // Releases the handle; false when the system reported an error (the handle is gone
    // nevertheless).
    virtual bool Close(FileHandle file) = 0;

    virtual bool Delete(const std::string& path) = 0;
    // Fails (EEXIST) when `to` exists.
    virtual bool Rename(const std::string& from, const std::string& to) = 0;
    // Renames, replacing `to` when it exists.
    virtual bool Replace(const std::string& from, const std::string& to) = 0;
    // Whether the name exists at all, as a file or as a folder; opens nothing.
    virtual bool Exists(const std::string& path) = 0;
    // Whether the name can be opened and is a folder.
    virtual bool IsFolder(const std::string& path) = 0;
    // Whether the name itself is a symbolic link (the link is not followed).
    virtual bool IsSymbolicLink(const std::string& path) = 0;
    // The identity of an existing file; false when it cannot be found.
    virtual bool Identity(const std::string& path, FileIdentity* identity) = 0;
    // The identity of the file that `file` has open.
    virtual bool IdentityOf(FileHandle file, FileIdentity* identity) = 0;
    // The permission bits of an existing file (a symbolic link is followed).
    virtual bool Permissions(const std::string& path, unsigned* mode) = 0;
    virtual bool SetPermissions(const std::string& path, unsigned mode) = 0;
    // The name with every symbolic link and every "." and ".." part resolved; false when it
    // cannot be resolved (a part of it does not exist).
    virtual bool Resolve(const std::string& path, std::string* resolved) = 0;
    // The longest last part of a path that the file system holding `folder` accepts, in bytes.
    virtual bool NameLimit(const std::string& folder, std::size_t* limit) = 0;
};

// The POSIX file system; tests derive from it to make single operations fail.
class PosixFileSystem : public FileSystem {
  public:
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
};

FileSystem& Files();
// Puts `files` in place of the POSIX file system; nullptr restores it. The caller keeps
// ownership, and `files` must outlive its use.
void SetFilesForTesting(FileSystem* files);

// The path as the system takes it: every `\` becomes `/`.
std::string NativePath(const std::string& path);

// The error code of the calling thread's last failed operation (errno).
int LastError();

// How many files the process may hold open at once (its soft limit).
std::size_t OpenFileLimit();

// The longest last part of a path that the file system holding `folder` accepts, in bytes:
// `Files().NameLimit`, or 255 when the file system cannot tell.
std::size_t FileNameLimit(const std::string& folder);

}  // namespace platform
