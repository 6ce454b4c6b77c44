#include "platform/module.h"

#include <unistd.h>
#include <climits>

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

}  // namespace platform
