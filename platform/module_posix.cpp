// SPDX-License-Identifier: MIT
#include "platform/module.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace platform {
namespace {

// Nonempty overrides the folder found through /proc.
std::string folderForTesting;

}  // namespace

std::string ExecutableFolder() {
    if (!folderForTesting.empty())
        return folderForTesting;
    char path[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from exactly the `n` bytes it
    // reports.
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return std::string();
    std::string executable(path, static_cast<std::size_t>(n));
    std::size_t slash = executable.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    // "/opt/app/bin/varnok" gives "/opt/app/bin"; "/varnok" has its slash at 0 and gives "/".
    return slash == 0 ? std::string("/") : executable.substr(0, slash);
}

void SetExecutableFolderForTesting(const std::string& folder) {
    folderForTesting = folder;
}

namespace {

// Whether `path` is `folder` or lies under it, part by part ("/usr" holds "/usr/bin", not
// "/usrx").
bool IsUnder(const std::string& path, const std::string& folder) {
    // An empty folder contains nothing, and "/" contains every path.
    if (folder.empty() || folder == "/")
        return folder == "/";
    // For "/usr", "/usr/bin" matches because the next character is '/', while "/usrx" does not.
    return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

std::string WithoutTrailingSlash(std::string path) {
    // A lone "/" is kept: "/usr//" gives "/usr".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The folder with its symbolic links resolved, when it exists.
std::string Resolved(const std::string& folder) {
    char resolved[PATH_MAX];
    // When realpath fails, as for a missing folder, the text comes back unchanged.
    return ::realpath(folder.c_str(), resolved) ? std::string(resolved) : folder;
}

}  // namespace

bool IsInstalledFolder(const std::string& folder, const std::vector<std::string>& prefixes,
                       const std::string& binFolder) {
    std::string path = WithoutTrailingSlash(folder);
    for (const std::string& given : prefixes) {
        std::string prefix = WithoutTrailingSlash(given);
        // Empty and relative prefixes are skipped.
        if (prefix.empty() || prefix.front() != '/')
            continue;
        if (IsUnder(path, prefix))
            return true;
        // A staged copy of the tree: ".../<prefix>/<bin>".
        std::string bin = prefix == "/" ? "/" + binFolder : prefix + "/" + binFolder;
        // The length test needs something before `bin`: with "/usr" and "bin", "/stage/usr/bin"
        // counts, and since `bin` begins with '/', "/stage/xusr/bin" does not.
        if (!binFolder.empty() && path.size() > bin.size() && path.ends_with(bin))
            return true;
    }
    return false;
}

std::string ChooseSettingsPath(const std::string& executableFolder, const std::string& name,
                               bool ownFolder, const std::string& configHome,
                               const std::string& home) {
    // Order of choice: the executable's own folder, then an absolute XDG_CONFIG_HOME, then the
    // home folder, else empty.
    if (!executableFolder.empty() && ownFolder)
        return executableFolder + (executableFolder.back() == '/' ? "" : "/") + name;
    // The configuration folder must be an absolute path; a relative one is ignored.
    if (!configHome.empty() && configHome.front() == '/')
        return configHome + "/varnok/" + name;
    if (!home.empty())
        return home + (home.back() == '/' ? "" : "/") + ".config/varnok/" + name;
    return std::string();
}

std::string SettingsFilePath(const std::string& name) {
    std::string folder = ExecutableFolder();
    bool ownFolder = false;
    if (!folder.empty()) {
        struct stat info;
        // A folder that cannot be looked at takes no file either way.
        bool owned = ::stat(folder.c_str(), &info) != 0 || info.st_uid == ::geteuid();
        // Resolving the prefixes lets one reached through a symbolic link compare equal to the
        // folder read from /proc/self/exe, which holds no links.
        std::vector<std::string> prefixes = {VARNOK_INSTALL_PREFIX, "/usr"};
        for (std::string& prefix : prefixes)
            prefix = Resolved(prefix);
        ownFolder = owned && !IsInstalledFolder(folder, prefixes, VARNOK_INSTALL_BINDIR);
    }
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    std::string homeFolder = home ? home : "";
    if (homeFolder.empty()) {
        // The account database is asked only when HOME is unset or empty.
        if (const passwd* account = ::getpwuid(::geteuid()); account && account->pw_dir)
            homeFolder = account->pw_dir;
    }
    return ChooseSettingsPath(folder, name, ownFolder, configHome ? configHome : "", homeFolder);
}

bool CreateParentFolders(const std::string& path) {
    // The search starts at 1 so a leading "/" makes no empty folder name, and the part after the
    // last slash is never made: "/a/b/c.ini" creates "/a" and "/a/b".
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        std::string folder = path.substr(0, slash);
        // A folder that already exists counts as made.
        if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

}  // namespace platform
