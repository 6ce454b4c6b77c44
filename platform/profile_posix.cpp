// SPDX-License-Identifier: MIT
// Reading and writing a profile file whole, through the file layer (so that tests can make
// any of its operations fail).
#include "platform/file.h"
#include "platform/profile.h"

#include <unistd.h>
#include <cerrno>

namespace platform {
namespace {

// Writes `text`, makes it durable and closes the file; on failure `errno` tells why.
bool WriteAndClose(FileHandle file, const std::string& text) {
    FileSystem& files = Files();
    bool written = files.Write(file, text.data(), text.size()) && files.Sync(file);
    int error = errno;
    bool closed = files.Close(file);
    if (!written)
        errno = error;
    return written && closed;
}

// The file a write must replace: the target of a symbolic link rather than the link itself.
// A name that cannot be resolved (a file not yet written) is written as it is.
std::string ResolvedPath(const std::string& path) {
    std::string resolved;
    if (Files().Resolve(path, &resolved))
        return resolved;
    return path;
}

}  // namespace

ProfileFile ProfileFile::Read(const std::string& path) {
    FileSystem& files = Files();
    FileHandle file = files.OpenForReading(path);
    if (file == kNoFile)
        return ProfileFile();
    std::string text;
    char block[65536];
    std::size_t got = 0;
    while (files.Read(file, block, sizeof block, &got) && got > 0)
        text.append(block, got);
    files.Close(file);
    return ProfileFile(text);
}

bool ProfileFile::Write(const std::string& path) const {
    FileSystem& files = Files();
    const std::string target = ResolvedPath(NativePath(path));
    const std::string text = Text();

    // The new text goes to a file beside the old one, which it then replaces in one step, so
    // that a failed write never leaves half a settings file.
    unsigned mode = 0;
    bool exists = files.Permissions(target, &mode);
    std::string temporary = target + "." + std::to_string(::getpid()) + ".tmp";
    FileHandle file = files.CreateNew(temporary);
    if (file == kNoFile) {
        // A folder that takes no new file may still hold a writable settings file.
        int error = errno;
        file = files.CreateAlways(target);
        if (file == kNoFile) {
            errno = error;
            return false;
        }
        return WriteAndClose(file, text);
    }
    if (exists)
        files.SetPermissions(temporary, mode);  // a failure only leaves the default permissions
    if (!WriteAndClose(file, text) || !files.Replace(temporary, target)) {
        int error = errno;
        files.Delete(temporary);
        errno = error;
        return false;
    }
    return true;
}

}  // namespace platform
