// SPDX-License-Identifier: MIT
#include "app/run_outputs.h"

#include "app/run_failures.h"

#include "cli/job_progress.h"
#include "cli/progress_line.h"
#include "engine/error_report.h"
#include "engine/output_plan.h"
#include "platform/file.h"
#include "platform/system_error.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// A shortened run stem ends in '~' and this many lowercase hexadecimal digits.
constexpr std::size_t kHashDigits = 16;  // of a shortened run stem: "<start>~<16 hex digits>"

// The last path part of `path` and the folder before it (with its trailing "/", or empty).
std::pair<std::string, std::string> splitPath(const std::string& path) {
    // Splits at the last '/', keeping it with the folder: "/out/all.csv" gives "/out/" and
    // "all.csv"; a name without '/' gives an empty folder.
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {std::string(), path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// The stem and the extension (".txt" when there is none) of a file name.
std::pair<std::string, std::string> splitExtension(const std::string& name) {
    // When ExtensionDot finds no extension, the whole name is the stem and the extension is
    // ".txt".
    const std::size_t dot = ExtensionDot(name);
    if (dot == std::string::npos)
        return {name, ".txt"};
    return {name.substr(0, dot), name.substr(dot)};
}

bool isShortenedStem(std::string_view stem, std::string_view* start) {
    // At least one character must precede the '~', and the digits must be lowercase hex; start
    // gets everything before the '~'.
    if (stem.size() < kHashDigits + 2 || stem[stem.size() - kHashDigits - 1] != '~')
        return false;
    std::string_view hash = stem.substr(stem.size() - kHashDigits);
    if (hash.find_first_not_of("0123456789abcdef") != std::string_view::npos)
        return false;
    *start = stem.substr(0, stem.size() - kHashDigits - 1);
    return true;
}

// Whether `a` comes before `b` with runs of digits compared as numbers: "all.csv.2.$$$" before
// "all.csv.10.$$$".
bool naturalLess(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    // Non-digits compare as unsigned bytes; runs of digits compare by value: leading zeros
    // dropped, the shorter run is the smaller number, equal lengths compare digit by digit. "2"
    // against "10" is settled by length, 1 against 2; "07" and "7" are equal and the walk goes on.
    while (i < a.size() && j < b.size()) {
        const bool digitA = a[i] >= '0' && a[i] <= '9';
        const bool digitB = b[j] >= '0' && b[j] <= '9';
        if (!digitA || !digitB) {
            if (a[i] != b[j])
                return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
            ++i;
            ++j;
            continue;
        }
        const std::size_t endA = a.find_first_not_of("0123456789", i);
        const std::size_t endB = b.find_first_not_of("0123456789", j);
        std::string_view numberA(a.data() + i, (endA == std::string::npos ? a.size() : endA) - i);
        std::string_view numberB(b.data() + j, (endB == std::string::npos ? b.size() : endB) - j);
        while (numberA.size() > 1 && numberA.front() == '0')
            numberA.remove_prefix(1);
        while (numberB.size() > 1 && numberB.front() == '0')
            numberB.remove_prefix(1);
        if (numberA.size() != numberB.size())
            return numberA.size() < numberB.size();
        if (numberA != numberB)
            return numberA < numberB;
        i = endA == std::string::npos ? a.size() : endA;
        j = endB == std::string::npos ? b.size() : endB;
    }
    // Once either string runs out, the one with fewer characters left comes first; equal rests
    // give false, as equal strings should.
    return a.size() - i < b.size() - j;
}

// The line feeds in `size` bytes at `bytes`: counted 32 lanes at a time into 8-bit sums, which
// the compiler keeps in vector registers (three times as fast as std::count, which widens every
// byte's count to 64 bits), emptied before they can overflow.
std::int64_t lineFeeds(const char* bytes, std::size_t size) {
    constexpr std::size_t kLanes = 32;
    // 255 × 32 = 8,160 bytes: over a piece each lane sees at most 8,160 / 32 = 255 bytes, so no
    // sum can wrap before it is added to lines.
    constexpr std::size_t kPiece = 255 * kLanes;  // no lane counts past 255 in a piece
    std::int64_t lines = 0;
    while (size > 0) {
        const std::size_t piece = std::min(size, kPiece);
        std::uint8_t sums[kLanes] = {};
        std::size_t i = 0;
        for (; i + kLanes <= piece; i += kLanes) {
            for (std::size_t lane = 0; lane < kLanes; ++lane)
                sums[lane] += bytes[i + lane] == '\n';
        }
        // The fewer than 32 bytes left at the end of a piece are counted one by one.
        for (; i < piece; ++i)
            lines += bytes[i] == '\n';
        for (std::uint8_t sum : sums)
            lines += sum;
        bytes += piece;
        size -= piece;
    }
    return lines;
}

bool writtenSince(const struct stat& info, const std::timespec& since) {
    // Equal times count as written since, so a file stamped in the same instant as the start is
    // included.
    const std::timespec& written = info.st_mtim;
    return written.tv_sec > since.tv_sec ||
           (written.tv_sec == since.tv_sec && written.tv_nsec >= since.tv_nsec);
}

// The system's text for an error code, trimmed as the engine trims it.
std::string errorText(int code) {
    return TrimSystemText(platform::SystemErrorText(code));
}

}  // namespace

OutputNames::OutputNames(const JobFacts& job) {
    const std::string output = platform::NativePath(job.output);
    auto [folder, name] = splitPath(output);
    // An output without a folder part lives in "./", which keeps folder_ ending with '/' like the
    // folders splitPath gives.
    folder_ = folder.empty() ? "./" : folder;
    if (job.outputIsFolder()) {
        // One pattern per source, in source order, so isOutputOf can use a source's index as its
        // pattern's index; each tail is the job's suffix followed by the source's extension.
        perSourcePatterns_ = true;
        for (const std::string& source : job.sources) {
            auto [stem, extension] = splitExtension(splitPath(platform::NativePath(source)).second);
            patterns_.push_back({stem, job.suffix + extension});
        }
    } else {
        auto [stem, extension] = splitExtension(name);
        patterns_.push_back({stem, job.suffix + extension});
    }
}

bool OutputNames::matches(const Pattern& pattern, std::string_view name) {
    if (!name.ends_with(pattern.tail) || !name.starts_with(pattern.stem))
        return false;
    const std::size_t middle = name.size() - pattern.tail.size();
    // With stem "all" and tail ".csv": "all.csv" and "all_x.csv" match, "all_.csv" (middle 4, not
    // above 4) and "allx.csv" do not; a middle shorter than the stem rejects names where stem and
    // tail overlap.
    if (middle == pattern.stem.size())
        return true;  // B X E
    // B _ D X E: a domain or field of at least one character.
    return middle > pattern.stem.size() + 1 && name[pattern.stem.size()] == '_';
}

bool OutputNames::isOutput(std::string_view name) const {
    return std::any_of(patterns_.begin(), patterns_.end(),
                       [&](const Pattern& pattern) { return matches(pattern, name); });
}

bool OutputNames::isOutputOf(std::string_view name, std::size_t source) const {
    // With one pattern for all sources, any output may hold lines of any source; a source index
    // past the patterns matches nothing.
    if (!perSourcePatterns_)
        return isOutput(name);
    return source < patterns_.size() && matches(patterns_[source], name);
}

std::optional<std::string> OutputNames::runFileOutput(std::string_view name) const {
    std::string output;
    // A negative run number or an empty output name means the file is not a run file.
    if (cli::RunNumber(name, &output) < 0 || output.empty())
        return std::nullopt;
    if (isOutput(output))
        return output;
    std::string_view start;
    // A shortened stem keeps only its start, so it is accepted when that start and a pattern's
    // stem are prefixes one of the other.
    if (isShortenedStem(output, &start) && !start.empty()) {
        for (const Pattern& pattern : patterns_) {
            if (start.starts_with(pattern.stem) ||
                std::string_view(pattern.stem).starts_with(start))
                return output;
        }
    }
    return std::nullopt;
}

std::timespec runStartTime() {
    // File modification times follow the realtime clock; the coarse one reads its last tick, which
    // can only let files stamped just before the start in. If the call fails, now stays zero and
    // every file counts as written since.
    std::timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now;
}

WrittenFiles findWrittenFiles(const JobFacts& job, const std::timespec& since) {
    const OutputNames names(job);
    WrittenFiles found;
    // The folder is made absolute so reported paths do not depend on the working directory; when
    // realpath fails, the folder as named is used.
    if (char* absolute = ::realpath(names.folder().c_str(), nullptr)) {
        found.folder = absolute;
        std::free(absolute);
        // realpath gives "/" for the root, which already ends with '/', so no second slash is
        // added.
        if (found.folder.back() != '/')
            found.folder += '/';
    } else {
        found.folder = names.folder();
    }
    std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(found.folder.c_str()), ::closedir);
    if (!folder)
        return found;
    // stat follows links, so a link to a regular file counts; anything else not regular, and any
    // file last modified before since, is left out. A name matching an output pattern is an output
    // even if it could also be read as a run file.
    while (const dirent* entry = ::readdir(folder.get())) {
        const std::string name = entry->d_name;
        const bool isOutput = names.isOutput(name);
        if (!isOutput && !names.runFileOutput(name))
            continue;
        const std::string path = found.folder + name;
        struct stat info;
        if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
            !writtenSince(info, since))
            continue;
        (isOutput ? found.outputs : found.runFiles).push_back({path, info.st_size});
    }
    auto byName = [](const WrittenFile& a, const WrittenFile& b) {
        return naturalLess(a.path, b.path);
    };
    // Natural order puts "all.csv.2.$$$" before "all.csv.10.$$$".
    std::sort(found.outputs.begin(), found.outputs.end(), byName);
    std::sort(found.runFiles.begin(), found.runFiles.end(), byName);
    return found;
}

// Counts line feeds, so a last line without one is not counted. Returns -1 when the file cannot be
// opened or read, or when goOn, given the bytes read so far after each block, returns false.
std::int64_t countLines(const std::string& path,
                        const std::function<bool(std::int64_t bytesRead)>& goOn) {
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return -1;
    ::posix_fadvise(file, 0, 0, POSIX_FADV_SEQUENTIAL);
    // Blocks of 1 MiB, so goOn is asked at most once per MiB read.
    constexpr std::size_t kBlock = 1 << 20;
    std::unique_ptr<char[]> block(new char[kBlock]);
    std::int64_t lines = 0;
    std::int64_t bytes = 0;
    for (;;) {
        const ssize_t got = ::read(file, block.get(), kBlock);
        // A read interrupted by a signal is tried again rather than ending the count.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ::close(file);
            return got == 0 ? lines : -1;
        }
        lines += lineFeeds(block.get(), static_cast<std::size_t>(got));
        bytes += got;
        if (goOn && !goOn(bytes)) {
            ::close(file);
            return -1;
        }
    }
}

std::string findFailureReason(const std::string& caption, const std::string& message) {
    // errno is saved and put back, so the caller's errno is the same after the call as before.
    const int savedError = errno;
    // The message is read with readFailure's rules to get its kind and file; step, step text,
    // reason and concerns are left empty.
    const Failure failure = readFailure({caption, message, "", "", "", ""});
    const std::string path = platform::NativePath(failure.file);
    std::string reason;
    struct stat info;
    if (failure.file.empty()) {
        // no file to look at
    } else if (failure.kind == "Could not open file" ||
               failure.kind == "Error while reading file") {
        // Opened as the engine opens a source, but without waiting: a pipe without a writer
        // would hold the run.
        const int file = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (file < 0) {
            reason = errorText(errno);
        } else {
            // Opening a directory read-only succeeds, so fstat is what tells a directory from a
            // readable file.
            if (::fstat(file, &info) == 0 && S_ISDIR(info.st_mode))
                reason = errorText(EISDIR);
            ::close(file);
        }
    } else if (failure.kind == "Can't remove file") {
        const std::string folder = splitPath(path).first;
        // A directory where a file was to be removed gets EISDIR's text; otherwise an unwritable
        // folder gives access's error, an empty folder meaning the current one.
        if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            reason = errorText(EISDIR);
        } else if (::access(folder.empty() ? "." : folder.c_str(), W_OK) != 0) {
            reason = errorText(errno);
        }
    }
    errno = savedError;
    return reason;
}

std::string findConcernedFile(const std::string& systemText, const JobFacts& job) {
    const int savedError = errno;
    const std::string folder = OutputNames(job).folder();
    bool concerned = false;
    // The report's text is matched against what the folder shows: no write access gives access's
    // error text, and no blocks or file slots left for unprivileged use gives ENOSPC's text; only
    // an exact match names the folder.
    if (::access(folder.c_str(), W_OK) != 0) {
        concerned = errorText(errno) == systemText;
    } else if (struct statvfs space; ::statvfs(folder.c_str(), &space) == 0 &&
                                     (space.f_bavail == 0 || space.f_favail == 0)) {
        concerned = errorText(ENOSPC) == systemText;
    }
    std::string found;
    if (concerned) {
        char* absolute = ::realpath(folder.c_str(), nullptr);
        found = absolute ? std::string(absolute) + "/" : folder;
        std::free(absolute);
        // For the root, realpath gives "/", and the added '/' would make "//".
        if (found.ends_with("//"))
            found.pop_back();
        // With a single output file, the file's name is added to its folder.
        if (job.singleFile && !job.outputIsFolder())
            found += splitPath(platform::NativePath(job.output)).second;
    }
    errno = savedError;
    return found;
}

std::string removeRunFiles(const std::vector<WrittenFile>& runFiles) {
    int removed = 0;
    std::int64_t bytes = 0;
    std::string failures;
    for (const WrittenFile& file : runFiles) {
        struct stat info;
        // lstat does not follow links, so a run file replaced by a link or folder is reported and
        // left rather than removed; a file already gone is skipped silently and not counted.
        if (::lstat(file.path.c_str(), &info) != 0) {
            if (errno != ENOENT)
                failures += "\n" + file.path + ": " + errorText(errno);
            continue;  // gone already
        }
        if (!S_ISREG(info.st_mode)) {
            failures += "\n" + file.path + ": not a regular file any more, left as it is";
            continue;
        }
        if (::unlink(file.path.c_str()) != 0) {
            failures += "\n" + file.path + ": " + errorText(errno);
            continue;
        }
        ++removed;
        // The size added is the one lstat found just before the unlink.
        bytes += info.st_size;
    }
    // With one file removed the text reads "Removed 1 run file (" and its size; each failure then
    // follows on its own line after "Could not remove:".
    std::string text = "Removed " + std::to_string(removed) +
                       (removed == 1 ? " run file (" : " run files (") +
                       cli::FormatBytes(static_cast<double>(bytes)) + ").";
    if (!failures.empty())
        text += "\nCould not remove:" + failures;
    return text;
}
