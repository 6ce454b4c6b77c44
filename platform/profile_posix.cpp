// Reading and writing a profile file whole, with POSIX calls.
#include "platform/file.h"
#include "platform/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace platform {
namespace {

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteAndClose(int fd, const std::string& text) {
    bool written = WriteAll(fd, text) && ::fsync(fd) == 0;
    int error = errno;
    bool closed = ::close(fd) == 0;
    if (!written)
        errno = error;
    return written && closed;
}

// The file a write must replace: the target of a symbolic link rather than the link itself.
std::string ResolvedPath(const std::string& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved))
        return resolved;
    return path;
}

}  // namespace

ProfileFile ProfileFile::Read(const std::string& path) {
    int fd;
    do {
        fd = ::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return ProfileFile();
    std::string text;
    char block[65536];
    for (;;) {
        ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(block, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ProfileFile(text);
}

bool ProfileFile::Write(const std::string& path) const {
    const std::string target = ResolvedPath(NativePath(path));
    const std::string text = Text();

    struct stat old;
    bool exists = ::stat(target.c_str(), &old) == 0;
    std::string temporary = target + "." + std::to_string(::getpid()) + ".tmp";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        // A folder that takes no new file may still hold a writable settings file.
        int error = errno;
        fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) {
            errno = error;
            return false;
        }
        return WriteAndClose(fd, text);
    }
    if (exists)
        ::fchmod(fd, old.st_mode & 07777);
    if (!WriteAndClose(fd, text) || ::rename(temporary.c_str(), target.c_str()) != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        errno = error;
        return false;
    }
    return true;
}

}  // namespace platform
