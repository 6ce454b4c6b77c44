// The ordering, the chunk sort and the two-way merge, and the sort mode of MyOutFile built
// from them: chunks sorted into run files, and the schedule that merges a writer's runs into
// its destination when it is closed.
#include "engine/sort.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/error_report.h"
#include "engine/in_file.h"
#include "engine/out_file.h"
#include "engine/scanner.h"

namespace {

// The part of a line that orders it: the token that holds its first "@" (enclosing quotes
// included), or the whole line when it has no "@".
struct SortKey {
    const unsigned char* begin;
    std::size_t length;
    bool hasAt;
};

SortKey KeyOf(const char* line, std::size_t length) {
    const char* at = static_cast<const char*>(std::memchr(line, '@', length));
    if (!at)
        return {reinterpret_cast<const unsigned char*>(line), length, false};
    const char* end = SkipToDelimiter(at + 1);
    // Nothing between the "@" and `end` is a delimiter: the token starts where the "@"'s does.
    const char* begin = FindTokenStart(line, at + 1);
    return {reinterpret_cast<const unsigned char*>(begin), static_cast<std::size_t>(end - begin),
            true};
}

// Compares a and b from byte `from` on, letter case aside; the text that ends first is the
// smaller.
int CompareFolded(const SortKey& a, const SortKey& b, std::size_t from) {
    std::size_t common = std::min(a.length, b.length);
    for (std::size_t i = from; i < common; ++i) {
        int difference = FoldCase(a.begin[i]) - FoldCase(b.begin[i]);
        if (difference != 0)
            return difference;
    }
    return a.length < b.length ? -1 : (a.length > b.length ? 1 : 0);
}

int CompareKeys(const SortKey& a, const SortKey& b) {
    if (a.hasAt != b.hasAt)
        return a.hasAt ? -1 : 1;
    return CompareFolded(a, b, 0);
}

// A chunk line prepared for sorting: its key, and the key's first eight folded bytes as one
// number, which decides most comparisons without touching the line.
struct ChunkEntry {
    std::uint64_t prefix;
    SortKey key;
    std::uint32_t offset;  // where the line starts in the chunk
    std::uint32_t length;
};

std::uint64_t FoldedPrefix(const SortKey& key) {
    std::uint64_t prefix = 0;
    std::size_t n = std::min<std::size_t>(key.length, 8);
    for (std::size_t i = 0; i < 8; ++i) {
        prefix = (prefix << 8) | (i < n ? FoldCase(key.begin[i]) : 0u);
    }
    return prefix;
}

// Lines hold no zero byte, so zero padding sorts a shorter key first, as CompareFolded does.
int CompareEntries(const ChunkEntry& a, const ChunkEntry& b) {
    if (a.key.hasAt != b.key.hasAt)
        return a.key.hasAt ? -1 : 1;
    if (a.prefix != b.prefix)
        return a.prefix < b.prefix ? -1 : 1;
    return CompareFolded(a.key, b.key, std::min<std::size_t>({a.key.length, b.key.length, 8}));
}

}  // namespace

int CompareLines(const char* a, const char* b) {
    return CompareKeys(KeyOf(a, std::strlen(a)), KeyOf(b, std::strlen(b)));
}

std::size_t SortChunk(const char* chunk, std::size_t end, const std::vector<std::uint32_t>& starts,
                      bool dedup, std::vector<char>* image) {
    const std::size_t count = starts.size();
    std::vector<ChunkEntry> entries(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t offset = starts[i];
        std::size_t next = i + 1 < count ? starts[i + 1] : end;
        std::uint32_t length = static_cast<std::uint32_t>(next - offset - 2);
        SortKey key = KeyOf(chunk + offset, length);
        entries[i] = {FoldedPrefix(key), key, offset, length};
    }
    std::sort(entries.begin(), entries.end(),
              [](const ChunkEntry& a, const ChunkEntry& b) { return CompareEntries(a, b) < 0; });

    image->resize(end);  // CR LF takes the place of the zero byte and LF: never larger
    char* out = image->data();
    std::size_t lines = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (dedup && i > 0 && CompareEntries(entries[i - 1], entries[i]) == 0)
            continue;
        std::memcpy(out, chunk + entries[i].offset, entries[i].length);
        out += entries[i].length;
        *out++ = '\r';
        *out++ = '\n';
        ++lines;
    }
    image->resize(static_cast<std::size_t>(out - image->data()));
    return lines;
}

// ---- The sort mode of MyOutFile ----

void MyOutFile::CollectLine(const char* text, std::size_t length) {
    std::size_t needed = length + 2;  // the text, a zero byte and an LF
    if (needed > kSortCapacity) {
        // Longer than a chunk: the line is a run of its own.
        if (!FlushChunk() || !WriteRun(text, length, "\r\n", 2)) {
            FailWrite();
            ++lostLines_;
        }
        return;
    }
    if (lineIndex_.size() >= kMaxChunkLines || fill_ + needed > kSortCapacity)
        FlushChunk();  // a failure is reported; a chunk that could not be written is held
    if (lineIndex_.size() >= kMaxChunkLines || fill_ + needed > kSortCapacity) {
        ++lostLines_;  // both the chunk and the run that failed before it are held
        return;
    }
    Grow(&buffer_, fill_ + needed, kSortCapacity);
    char* out = buffer_.data() + fill_;
    std::memcpy(out, text, length);
    out[length] = '\0';
    out[length + 1] = '\n';
    if (lineIndex_.size() == lineIndex_.capacity()) {
        lineIndex_.push_back(static_cast<std::uint32_t>(fill_));
        AccountHeld();
    } else {
        lineIndex_.push_back(static_cast<std::uint32_t>(fill_));
    }
    fill_ += needed;
}

bool MyOutFile::FlushChunk() {
    // A run that could not be written before goes first, under the number it was to have.
    if (!pendingRun_.empty()) {
        if (!WriteRun(pendingRun_.data(), pendingRun_.size(), nullptr, 0)) {
            FailWrite();
            return false;
        }
        std::vector<char>().swap(pendingRun_);
        pendingLines_ = 0;
        AccountHeld();
    }
    if (lineIndex_.empty())
        return true;
    std::size_t lines = SortChunk(buffer_.data(), fill_, lineIndex_, dedup_, &sortedBuffer_);
    fill_ = 0;
    lineIndex_.clear();
    if (!WriteRun(sortedBuffer_.data(), sortedBuffer_.size(), nullptr, 0)) {
        // The sorted lines are held, not sorted again: the next flush writes them.
        FailWrite();
        pendingRun_.swap(sortedBuffer_);
        pendingLines_ = lines;
        AccountHeld();
        return false;
    }
    AccountHeld();
    return true;
}

bool MyOutFile::WriteRun(const char* data, std::size_t size, const char* tail,
                         std::size_t tailSize) {
    const int number = lastRun_ + 1;
    const std::string name = RunName(number);
    platform::FileSystem& files = platform::Files();
    platform::FileHandle run = files.CreateAlways(name);
    if (run == platform::kNoFile)
        return false;
    bool written =
        files.Write(run, data, size) && (tailSize == 0 || files.Write(run, tail, tailSize));
    int error = errno;
    bool closed = files.Close(run);
    if (written && !closed)
        error = errno;
    if (!written || !closed) {
        // Only a complete run counts: a partial one is never merged or renamed.
        files.Delete(name);
        errno = error;
        return false;
    }
    if (firstRun_ == 0)
        firstRun_ = 1;
    lastRun_ = number;
    return true;
}

bool MyOutFile::PlaceResult(const std::string& run, bool throughLink, bool replace) {
    platform::FileSystem& files = platform::Files();
    if (!throughLink) {
        if (replace ? files.Replace(run, fileName_) : files.Rename(run, fileName_))
            return true;
        ReportLastError(callback_, user_);
        return false;
    }
    // The destination is a symbolic link: its target receives the result, as it would in
    // plain mode, and the link stays.
    platform::FileHandle from = files.OpenForReading(run);
    if (from == platform::kNoFile) {
        ReportLastError(callback_, user_);
        return false;
    }
    platform::FileHandle to = files.CreateAlways(fileName_);
    bool copied = to != platform::kNoFile;
    std::vector<char> block(static_cast<std::size_t>(MyInFile::kBlockSize));
    std::size_t got = 0;
    while (copied && (copied = files.Read(from, block.data(), block.size(), &got)) && got > 0)
        copied = files.Write(to, block.data(), got);
    int error = errno;
    files.Close(from);
    if (to != platform::kNoFile) {
        if (!copied)
            files.Truncate(to, 0);  // the complete result stays in the run
        if (!files.Close(to) && copied) {
            copied = false;
            error = errno;
        }
    }
    if (!copied) {
        errno = error;
        ReportLastError(callback_, user_);
        return false;
    }
    if (!files.Delete(run))
        ReportLastError(callback_, user_);
    return true;
}

void MyOutFile::MergeRuns(int* stopFlag) {
    platform::FileSystem& files = platform::Files();
    const bool throughLink = files.IsSymbolicLink(fileName_);
    // A link to nothing counts as no destination: its target is created.
    if (!files.Exists(fileName_)) {
        if (!PlaceResult(RunName(1), throughLink, false))
            return;  // every run stays on disk
        ++firstRun_;
    }
    std::string lastOutput;
    while (firstRun_ <= lastRun_) {
        std::string first = RunName(firstRun_++);
        bool secondIsDestination = firstRun_ > lastRun_;
        std::string second = secondIsDestination ? fileName_ : RunName(firstRun_);
        ++firstRun_;
        std::string output = RunName(++lastRun_);
        int stop = 0;
        // The destination stays until the result takes its place in one step, so that it is
        // never missing, and a failure to delete it cannot stop the result.
        MergeResult result = MergeFiles(first, second, output, dedup_, callback_, user_,
                                        "Merging...", &stop, secondIsDestination, this);
        if (result == kMergeStopped) {
            if (stopFlag)
                *stopFlag = 1;
            return;
        }
        if (result == kMergeFailed)
            return;  // both inputs are still on disk
        lastOutput = output;
    }
    if (!lastOutput.empty())
        PlaceResult(lastOutput, throughLink, true);  // its content is in the result
}

// ---- The two-way merge ----

MergeResult MergeFiles(const std::string& first, const std::string& second,
                       const std::string& output, bool dedup, ProgressCallback callback, void* user,
                       const char* statusText, int* stopFlag, bool keepSecond, MyOutFile* owner) {
    std::string description = first + " +\n\r" + second + " ->\n\r" + output;
    if (callback && callback(statusText, description.c_str(), 0, false, user) == 1) {
        if (stopFlag)
            *stopFlag = 1;
        return kMergeStopped;
    }
    std::int64_t totalSize = 0;
    std::int64_t totalDone = 0;
    MyInFile a(callback, user, statusText, &totalSize, &totalDone, description.c_str());
    MyInFile b(callback, user, statusText, &totalSize, &totalDone, description.c_str());
    // The writer reports its failures through the callback too, so that the host learns
    // that the sorted output is incomplete; its lines are never lost, since the inputs stay.
    MyOutFile writer(callback, user);
    writer.SetReportLostLines(false);
    writer.ReportFailuresAs(owner);
    a.KeepEmptyLines();
    b.KeepEmptyLines();
    a.Init(first, false);
    b.Init(second, keepSecond);
    writer.Open(output, false, false, false);

    // Every stop leaves all three files as they are.
    auto stopped = [&]() {
        a.KeepFile();
        b.KeepFile();
        int stop = 1;
        writer.Close(&stop);
        if (stopFlag)
            *stopFlag = 1;
        return kMergeStopped;
    };
    // A failure keeps both inputs, which still hold every line, and removes the output.
    auto failed = [&]() {
        a.KeepFile();
        b.KeepFile();
        if (writer.isOpen()) {
            int stop = 1;
            writer.Close(&stop);
            platform::Files().Delete(output);
        }
        return kMergeFailed;
    };
    if (a.wasStopped() || b.wasStopped())
        return stopped();
    if (!writer.isOpen() || a.failed() || b.failed())
        return failed();

    // A line's key is found once, when the line is read, not at every comparison.
    auto keyOf = [](const MyInFile& reader) { return KeyOf(reader.line(), reader.textLength()); };
    SortKey keyA = keyOf(a);
    SortKey keyB = keyOf(b);
    int stop = 0;
    for (;;) {
        if (!a.hasLine() || !b.hasLine()) {
            MyInFile& rest = a.hasLine() ? a : b;
            while (rest.hasLine() && !writer.writeFailed()) {
                writer.WriteLine(rest.line(), rest.textLength());
                rest.ReadNextLine(&stop);
            }
            if (stop)
                return stopped();
            break;
        }
        int order = CompareKeys(keyA, keyB);
        if (order > 0) {
            writer.WriteLine(b.line(), b.textLength());
            b.ReadNextLine(&stop);
            keyB = keyOf(b);
        } else if (order < 0 || !dedup) {
            writer.WriteLine(a.line(), a.textLength());
            a.ReadNextLine(&stop);
            keyA = keyOf(a);
        } else {
            b.ReadNextLine(&stop);  // a duplicate of the first input's line
            keyB = keyOf(b);
        }
        if (stop)
            return stopped();
        if (writer.writeFailed())
            break;  // nothing more can reach the output
    }
    if (a.failed() || b.failed() || writer.writeFailed())
        return failed();
    writer.Close(nullptr);
    if (writer.writeFailed()) {
        platform::Files().Delete(output);
        a.KeepFile();
        b.KeepFile();
        return kMergeFailed;
    }
    return kMergeDone;
}
