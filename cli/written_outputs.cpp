// SPDX-License-Identifier: MIT
#include "cli/written_outputs.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>

namespace cli {
namespace {

// The ending of run files, which are never counted.
constexpr char kRunEnd[] = ".$$$";
constexpr char kDefaultExtension[] = ".txt";

}  // namespace

WrittenOutputs::WrittenOutputs(const std::string& output) {
    // The engine takes "\" as a path separator too.
    std::string path = output;
    // Example: "out\list.csv" becomes "out/list.csv" before it is split.
    for (char& c : path) {
        if (c == '\\')
            c = '/';
    }
    std::size_t slash = path.rfind('/');
    // folder_ keeps its trailing slash; Count still adds "/", and the doubled slash names the same
    // path.
    folder_ = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // For "list.csv" the stem is "list" and the extension ".csv". For "list", npos keeps the whole
    // name as stem and the extension becomes ".txt". A path ending in a slash leaves the stem
    // empty.
    std::size_t dot = name.rfind('.');
    stem_ = name.substr(0, dot);
    extension_ = dot == std::string::npos ? kDefaultExtension : name.substr(dot);
    // File times come from the coarse clock: a file written after this reads no earlier.
    ::clock_gettime(CLOCK_REALTIME_COARSE, &start_);
}

bool WrittenOutputs::IsOutputName(const std::string& name) const {
    // Checked first, so run files are left out even when the output is a folder.
    if (name.ends_with(kRunEnd))
        return false;
    if (stem_.empty())
        return true;
    // The name may end in the output's own extension or in ".txt".
    return name.starts_with(stem_) &&
           (name.ends_with(extension_) || name.ends_with(kDefaultExtension));
}

int WrittenOutputs::Count() const {
    // The directory is closed by the unique_ptr on every way out.
    std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(folder_.c_str()), ::closedir);
    if (!folder)
        return 0;
    int count = 0;
    while (const dirent* entry = ::readdir(folder.get())) {
        std::string name = entry->d_name;
        struct stat info;
        // Entries that cannot be stat'ed or are not regular files, such as "." and "..", are
        // skipped.
        if (!IsOutputName(name) || ::stat((folder_ + "/" + name).c_str(), &info) != 0 ||
            !S_ISREG(info.st_mode)) {
            continue;
        }
        const std::timespec& written = info.st_mtim;
        // Compares seconds, then nanoseconds; a file stamped at exactly the start instant counts.
        if (written.tv_sec > start_.tv_sec ||
            (written.tv_sec == start_.tv_sec && written.tv_nsec >= start_.tv_nsec)) {
            ++count;
        }
    }
    return count;
}

}  // namespace cli
