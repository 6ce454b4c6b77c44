// Sort mode of MyOutFile: chunks sorted into run files, the two-way merge, and the schedule
// that merges a writer's runs into its destination when it is closed.
#include <algorithm>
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

void MyOutFile::CollectLine(const char* text, std::size_t length) {
    std::size_t needed = length + 2;  // the text, a zero byte and an LF
    if (needed > static_cast<std::size_t>(kSortCapacity)) {
        // Longer than a chunk: the line is a run of its own.
        if (!FlushChunk())
            return;
        WriteRun(text, length, "\r\n", 2);
        return;
    }
    if (lineCount_ >= kMaxChunkLines && !FlushChunk())
        return;
    if (static_cast<std::size_t>(fill_) + needed > static_cast<std::size_t>(kSortCapacity) &&
        !FlushChunk()) {
        return;
    }
    std::size_t end = static_cast<std::size_t>(fill_) + needed;
    if (end > buffer_.size()) {
        buffer_.resize(std::min<std::size_t>(std::max(end, buffer_.size() * 2),
                                             static_cast<std::size_t>(kSortCapacity) + 1));
    }
    char* out = buffer_.data() + fill_;
    std::memcpy(out, text, length);
    out[length] = '\0';
    out[length + 1] = '\n';
    lineIndex_.push_back(static_cast<std::uint32_t>(fill_));
    ++lineCount_;
    fill_ = static_cast<int>(end);
}

bool MyOutFile::FlushChunk() {
    if (fill_ == 0)
        return true;

    std::vector<ChunkEntry> entries(static_cast<std::size_t>(lineCount_));
    for (int i = 0; i < lineCount_; ++i) {
        std::uint32_t offset = lineIndex_[i];
        std::uint32_t end =
            i + 1 < lineCount_ ? lineIndex_[i + 1] : static_cast<std::uint32_t>(fill_);
        std::uint32_t length = end - offset - 2;
        SortKey key = KeyOf(buffer_.data() + offset, length);
        entries[i] = {FoldedPrefix(key), key, offset, length};
    }
    std::sort(entries.begin(), entries.end(),
              [](const ChunkEntry& a, const ChunkEntry& b) { return CompareEntries(a, b) < 0; });

    sortedBuffer_.resize(static_cast<std::size_t>(fill_));
    char* out = sortedBuffer_.data();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (dedup_ && i > 0 && CompareEntries(entries[i - 1], entries[i]) == 0)
            continue;
        std::memcpy(out, buffer_.data() + entries[i].offset, entries[i].length);
        out += entries[i].length;
        *out++ = '\r';
        *out++ = '\n';
    }
    if (!WriteRun(sortedBuffer_.data(), static_cast<std::size_t>(out - sortedBuffer_.data()),
                  nullptr, 0)) {
        return false;  // the chunk stays; the next line tries again under the next number
    }
    fill_ = 0;
    lineCount_ = 0;
    lineIndex_.clear();
    return true;
}

bool MyOutFile::WriteRun(const char* data, std::size_t size, const char* tail,
                         std::size_t tailSize) {
    if (firstRun_ == 0)
        firstRun_ = 1;
    ++lastRun_;
    platform::FileSystem& files = platform::Files();
    platform::FileHandle run = files.CreateAlways(RunName(lastRun_));
    if (run == platform::kNoFile) {
        ReportLastError(callback_, user_);
        Fail();
        return false;
    }
    bool written =
        files.Write(run, data, size) && (tailSize == 0 || files.Write(run, tail, tailSize));
    if (!written)
        ReportLastError(callback_, user_);
    files.Close(run);
    if (!written)
        Fail();
    return written;
}

void MyOutFile::MergeRuns(int* stopFlag) {
    platform::FileSystem& files = platform::Files();
    if (!files.Exists(fileName_)) {
        if (!files.Rename(RunName(1), fileName_)) {
            ReportLastError(callback_, user_);
            return;
        }
        ++firstRun_;
    }
    std::string lastOutput;
    while (firstRun_ <= lastRun_) {
        std::string first = RunName(firstRun_++);
        std::string second = firstRun_ <= lastRun_ ? RunName(firstRun_) : fileName_;
        ++firstRun_;
        std::string output = RunName(++lastRun_);
        int stop = 0;
        MergeResult result =
            MergeFiles(first, second, output, dedup_, callback_, user_, "Merging...", &stop);
        if (result == kMergeStopped) {
            if (stopFlag)
                *stopFlag = 1;
            return;
        }
        if (result == kMergeFailed)
            return;  // both inputs are still on disk
        lastOutput = output;
    }
    if (!lastOutput.empty() && !files.Rename(lastOutput, fileName_)) {
        ReportLastError(callback_, user_);
    }
}

MergeResult MergeFiles(const std::string& first, const std::string& second,
                       const std::string& output, bool dedup, ProgressCallback callback, void* user,
                       const char* statusText, int* stopFlag) {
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
    // that the sorted output is incomplete.
    MyOutFile writer(callback, user);
    a.Init(first, false);
    b.Init(second, false);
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
    if (a.wasStopped() || b.wasStopped())
        return stopped();
    if (!writer.isOpen()) {
        a.KeepFile();  // reported by the writer; the inputs still hold every line
        b.KeepFile();
        return kMergeFailed;
    }

    // A line's key is found once, when the line is read, not at every comparison.
    auto keyOf = [](const MyInFile& reader) { return KeyOf(reader.line(), reader.textLength()); };
    SortKey keyA = keyOf(a);
    SortKey keyB = keyOf(b);
    int stop = 0;
    for (;;) {
        if (!a.hasLine() || !b.hasLine()) {
            MyInFile& rest = a.hasLine() ? a : b;
            while (rest.hasLine()) {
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
    }

    writer.Close(nullptr);
    if (writer.writeFailed()) {
        // The merged lines did not all reach the output: the inputs still hold them.
        a.KeepFile();
        b.KeepFile();
        platform::Files().Delete(output);
        return kMergeFailed;
    }
    return kMergeDone;
}
