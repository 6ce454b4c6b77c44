// SPDX-License-Identifier: MIT
#include "platform/module.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace platform {
namespace {

std::string folderForTesting;

}  // namespace

std::string ExecutableFolder() {
    if (!folderForTesting.empty())
        return folderForTesting;
    char path[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return std::string();
    std::string executable(path, static_cast<std::size_t>(n));
    std::size_t slash = executable.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return slash == 0 ? std::string("/") : executable.substr(0, slash);
}

void SetExecutableFolderForTesting(const std::string& folder) {
    folderForTesting = folder;
}

std::string ChooseSettingsPath(const std::string& executableFolder, const std::string& name,
                               bool existsBeside, bool folderWritable,
                               const std::string& configHome, const std::string& home) {
    if (executableFolder.empty())
        return name;  // the system cannot tell where the executable lies: the current folder
    std::string beside = executableFolder + (executableFolder.back() == '/' ? "" : "/") + name;
    if (existsBeside || folderWritable)
        return beside;
    if (!configHome.empty() && configHome.front() == '/')
        return configHome + "/varnok/" + name;
    if (!home.empty())
        return home + "/.config/varnok/" + name;
    return beside;
}

std::string SettingsFilePath(const std::string& name) {
    std::string folder = ExecutableFolder();
    std::string beside = folder.empty() ? name : folder + "/" + name;
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    return ChooseSettingsPath(folder, name, ::access(beside.c_str(), F_OK) == 0,
                              !folder.empty() && ::access(folder.c_str(), W_OK) == 0,
                              configHome ? configHome : "", home ? home : "");
}

bool CreateParentFolders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        std::string folder = path.substr(0, slash);
        if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

}  // namespace platform
