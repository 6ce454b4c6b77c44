// SPDX-License-Identifier: MIT
#include "platform/file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace platform {
namespace {

// The default file system: `currentFiles` points at it until `SetFilesForTesting` installs
// another, and `Files()` hands out whichever one is current.
PosixFileSystem posixFiles;
FileSystem* currentFiles = &posixFiles;

// A path as the system takes it, copied only when it holds a backslash. Making it never
// throws: without memory for the copy it is not `ok()`, with errno ENOMEM, and the operation
// fails as any other would.
class SystemPath {
  public:
    // When the path holds no backslash, `text_` points into the caller's string, so a SystemPath
    // must not outlive `path` or see it change; "a\\b" is instead copied through NativePath as
    // "a/b".
    explicit SystemPath(const std::string& path) noexcept {
        if (path.find('\\') == std::string::npos) {
            text_ = path.c_str();
            return;
        }
        try {
            copy_ = NativePath(path);
            text_ = copy_.c_str();
        } catch (const std::bad_alloc&) {
            // `text_` stays null, so `ok()` is false and each caller returns failure with errno
            // already set.
            errno = ENOMEM;
        }
    }
    bool ok() const { return text_ != nullptr; }
    const char* c_str() const { return text_; }

  private:
    std::string copy_;
    const char* text_ = nullptr;
};

FileHandle OpenSequential(const std::string& path, int flags) {
    SystemPath native(path);
    if (!native.ok())
        return kNoFile;
    int fd;
    // Open is retried while a signal interrupts it; O_CLOEXEC keeps the descriptor out of programs
    // started with exec.
    do {
        fd = ::open(native.c_str(), flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    // The sequential-read hint is only advice to the kernel; its result is ignored, so it never
    // fails the open.
    if (fd >= 0) {
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    // Any negative descriptor becomes kNoFile, with errno still holding the error from open.
    return fd < 0 ? kNoFile : fd;
}

}  // namespace

FileSystem& Files() {
    return *currentFiles;
}

void SetFilesForTesting(FileSystem* files) {
    // Passing nullptr restores the POSIX file system, so `Files()` never dereferences a null
    // pointer; the pointer is swapped with no synchronization.
    currentFiles = files ? files : &posixFiles;
}

// Each backslash becomes a slash and nothing else changes: "dir\\sub\\f.ini" gives
// "dir/sub/f.ini".
std::string NativePath(const std::string& path) {
    std::string native = path;
    for (char& c : native) {
        if (c == '\\')
            c = '/';
    }
    return native;
}

int LastError() {
    return errno;
}

// The soft limit is used, not the hard one; a failing getrlimit or an unlimited soft limit both
// give 1024.
std::size_t OpenFileLimit() {
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 1024;
    return static_cast<std::size_t>(limit.rlim_cur);
}

// The question goes through `Files()`, so an installed test file system decides it; 255 applies
// when it reports no limit.
std::size_t FileNameLimit(const std::string& folder) {
    std::size_t limit = 0;
    return Files().NameLimit(folder, &limit) ? limit : 255;
}

FileHandle PosixFileSystem::OpenForReading(const std::string& path) {
    FileHandle fd = OpenSequential(path, O_RDONLY);
    if (fd == kNoFile)
        return kNoFile;
    struct stat st;
    int error = 0;
    // A folder opens read-only without error, so it is caught here: the descriptor is closed and
    // errno is set again afterwards because close may overwrite it, leaving the caller with
    // kNoFile and EISDIR.
    if (::fstat(fd, &st) != 0) {
        error = errno;
    } else if (S_ISDIR(st.st_mode)) {
        error = EISDIR;
    }
    if (error != 0) {
        ::close(fd);
        errno = error;
        return kNoFile;
    }
    return fd;
}

FileHandle PosixFileSystem::CreateAlways(const std::string& path) {
    // O_TRUNC cuts an existing file to zero length, whereas OpenAlways below keeps its contents.
    return OpenSequential(path, O_RDWR | O_CREAT | O_TRUNC);
}

FileHandle PosixFileSystem::OpenAlways(const std::string& path) {
    return OpenSequential(path, O_RDWR | O_CREAT);
}

FileHandle PosixFileSystem::CreateNew(const std::string& path) {
    // O_EXCL makes the open fail with EEXIST when the name already exists, even as a dangling
    // symbolic link.
    return OpenSequential(path, O_WRONLY | O_CREAT | O_EXCL);
}

FileHandle PosixFileSystem::OpenExisting(const std::string& path, bool followLink) {
    // Without followLink, O_NOFOLLOW makes the open fail when the last part of the path is a
    // symbolic link.
    return OpenSequential(path, O_RDWR | (followLink ? 0 : O_NOFOLLOW));
}

bool PosixFileSystem::Read(FileHandle file, void* buffer, std::size_t size,
                           std::size_t* bytesRead) {
    ssize_t n;
    // A result of 0 is the end of the file and still returns true with `*bytesRead` 0, so callers
    // detect the end from the count, not the result.
    do {
        n = ::read(file, buffer, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        *bytesRead = 0;
        return false;
    }
    *bytesRead = static_cast<std::size_t>(n);
    return true;
}

bool PosixFileSystem::Write(FileHandle file, const void* data, std::size_t size) {
    // A large write goes to the system in pieces: copying one call of several megabytes into
    // the page cache was measured ten times slower than the same bytes in 256 KiB calls.
    constexpr std::size_t kLargestWrite = 256 * 1024;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // Each call passes at most kLargestWrite bytes and a short write just advances `p`; 600
        // KiB written in full per call goes as 256, 256 and 88 KiB.
        ssize_t n = ::write(file, p, size < kLargestWrite ? size : kLargestWrite);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write that takes no bytes would loop forever, so it is reported as EIO instead.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool PosixFileSystem::SeekToEnd(FileHandle file, std::int64_t* size) {
    // The offset of the end is the file's size, and later writes start there.
    off_t end = ::lseek(file, 0, SEEK_END);
    if (end < 0)
        return false;
    *size = end;
    return true;
}

bool PosixFileSystem::SeekToStart(FileHandle file) {
    // Success means the new offset is 0.
    return ::lseek(file, 0, SEEK_SET) == 0;
}

bool PosixFileSystem::Position(FileHandle file, std::int64_t* position) {
    off_t pos = ::lseek(file, 0, SEEK_CUR);
    if (pos < 0)
        return false;
    *position = pos;
    return true;
}

bool PosixFileSystem::Truncate(FileHandle file, std::int64_t length) {
    int result;
    do {
        // Retried while a signal interrupts it; the file position is not moved.
        result = ::ftruncate(file, static_cast<off_t>(length));
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

bool PosixFileSystem::Sync(FileHandle file) {
    return ::fsync(file) == 0;
}

bool PosixFileSystem::Close(FileHandle file) {
    // The descriptor is released even when close reports EINTR; retrying could close
    // another thread's descriptor.
    return ::close(file) == 0 || errno == EINTR;
}

bool PosixFileSystem::Delete(const std::string& path) {
    SystemPath native(path);
    return native.ok() && ::unlink(native.c_str()) == 0;
}

bool PosixFileSystem::Rename(const std::string& from, const std::string& to) {
    SystemPath nativeFrom(from), nativeTo(to);
    if (!nativeFrom.ok() || !nativeTo.ok())
        return false;
#ifdef SYS_renameat2
    // RENAME_NOREPLACE makes the move fail with EEXIST when `to` exists, in one step; EINVAL (the
    // file system lacks the flag) or ENOSYS (the kernel lacks the call) fall through to link and
    // unlink.
    if (::syscall(SYS_renameat2, AT_FDCWD, nativeFrom.c_str(), AT_FDCWD, nativeTo.c_str(),
                  RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif
    // The file system cannot rename without replacing: a hard link fails when the new
    // name exists, which gives the same guarantee.
    if (::link(nativeFrom.c_str(), nativeTo.c_str()) != 0)
        return false;
    // When the old name cannot be removed, the new link is removed again so that only the original
    // name remains, and errno is set back to the unlink error.
    if (::unlink(nativeFrom.c_str()) != 0) {
        int error = errno;
        ::unlink(nativeTo.c_str());
        errno = error;
        return false;
    }
    return true;
}

bool PosixFileSystem::Replace(const std::string& from, const std::string& to) {
    SystemPath nativeFrom(from), nativeTo(to);
    // Unlike Rename, rename here replaces an existing `to` in one step.
    return nativeFrom.ok() && nativeTo.ok() && ::rename(nativeFrom.c_str(), nativeTo.c_str()) == 0;
}

bool PosixFileSystem::Exists(const std::string& path) {
    SystemPath native(path);
    // access follows symbolic links, so a link whose target is missing reports false.
    return native.ok() && ::access(native.c_str(), F_OK) == 0;
}

bool PosixFileSystem::IsFolder(const std::string& path) {
    SystemPath native(path);
    // The path is opened rather than stat'ed, so links are followed and a folder the process
    // cannot open is reported as no folder.
    int fd = native.ok() ? ::open(native.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0)
        return false;
    struct stat st;
    bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    ::close(fd);
    return folder;
}

bool PosixFileSystem::IsSymbolicLink(const std::string& path) {
    struct stat st;
    SystemPath native(path);
    // lstat examines the link itself, not what it points at.
    return native.ok() && ::lstat(native.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool PosixFileSystem::Identity(const std::string& path, FileIdentity* identity) {
    struct stat st;
    SystemPath native(path);
    // stat follows links, so this is the target's identity; device and inode together name one
    // file under any of its names, and IdentityOf gives the same pair for an open descriptor.
    if (!native.ok() || ::stat(native.c_str(), &st) != 0)
        return false;
    identity->device = st.st_dev;
    identity->inode = st.st_ino;
    return true;
}

bool PosixFileSystem::IdentityOf(FileHandle file, FileIdentity* identity) {
    struct stat st;
    if (::fstat(file, &st) != 0)
        return false;
    identity->device = st.st_dev;
    identity->inode = st.st_ino;
    return true;
}

bool PosixFileSystem::Permissions(const std::string& path, unsigned* mode) {
    struct stat st;
    SystemPath native(path);
    if (!native.ok() || ::stat(native.c_str(), &st) != 0)
        return false;
    *mode = st.st_mode & 07777;
    return true;
}

bool PosixFileSystem::SetPermissions(const std::string& path, unsigned mode) {
    SystemPath native(path);
    return native.ok() && ::chmod(native.c_str(), static_cast<mode_t>(mode)) == 0;
}

bool PosixFileSystem::Resolve(const std::string& path, std::string* resolved) {
    char buffer[PATH_MAX];
    SystemPath native(path);
    // realpath resolves every link, "." and "..", fails when any part is missing, and writes at
    // most PATH_MAX bytes into `buffer`.
    if (!native.ok() || !::realpath(native.c_str(), buffer))
        return false;
    try {
        *resolved = buffer;
    } catch (const std::bad_alloc&) {
        // Assigning may allocate; running out of memory becomes a false result with ENOMEM rather
        // than an exception.
        errno = ENOMEM;
        return false;
    }
    return true;
}

bool PosixFileSystem::NameLimit(const std::string& folder, std::size_t* limit) {
    static const std::string kHere = ".";
    // An empty folder means the current working folder.
    SystemPath native(folder.empty() ? kHere : folder);
    if (!native.ok())
        return false;
    // pathconf returns -1 both on error (errno set) and when there is no limit (errno untouched),
    // so errno is cleared first to tell the two apart.
    errno = 0;
    long value = ::pathconf(native.c_str(), _PC_NAME_MAX);
    if (value <= 0) {
        if (errno == 0)
            errno = EINVAL;  // no limit told: the caller's default applies
        return false;
    }
    *limit = static_cast<std::size_t>(value);
    return true;
}

}  // namespace platform
