// SPDX-License-Identifier: MIT
#include "engine/sort.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "engine/error_report.h"
#include "engine/folded_words.h"
#include "engine/in_file.h"
#include "engine/line_end.h"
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
    const char *begin, *at, *end;
    if (!FindAddressToken(line, length, &begin, &at, &end))
        return {reinterpret_cast<const unsigned char*>(line), length, false};
    return {reinterpret_cast<const unsigned char*>(begin), static_cast<std::size_t>(end - begin),
            true};
}

int CompareKeys(const SortKey& a, const SortKey& b) {
    if (a.hasAt != b.hasAt)
        return a.hasAt ? -1 : 1;
    return folded::CompareFolded(reinterpret_cast<const char*>(a.begin), a.length,
                                 reinterpret_cast<const char*>(b.begin), b.length);
}

// A chunk line prepared for sorting: where its key and the line lie in the chunk, and the
// key's first eight folded bytes as one number, which decides most comparisons without
// touching the chunk.
struct ChunkEntry {
    std::uint64_t prefix;
    std::uint64_t next;  // the key's folded bytes 8 to 15, for entries of equal prefixes
    std::uint32_t keyOffset;
    std::uint32_t keyLength;
    std::uint32_t lineOffset;
    std::uint32_t lineLength;
};

// Orders two entries of one group (both with "@" or both without). Keys hold no zero byte,
// so the zero padding of a short prefix sorts a shorter key first, as CompareFolded does.
struct EntryOrder {
    const char* chunk;
    int Compare(const ChunkEntry& a, const ChunkEntry& b) const {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix ? -1 : 1;
        if (a.next != b.next)
            return a.next < b.next ? -1 : 1;
        return folded::CompareFolded(chunk + a.keyOffset, a.keyLength, chunk + b.keyOffset,
                                     b.keyLength, 16);
    }
    bool operator()(const ChunkEntry& a, const ChunkEntry& b) const { return Compare(a, b) < 0; }
};

}  // namespace

int CompareLines(const char* a, const char* b) {
    return CompareKeys(KeyOf(a, std::strlen(a)), KeyOf(b, std::strlen(b)));
}

namespace {

// Sorts [first, last) by `order`: a radix sort on the eight-byte prefixes, one byte at a
// time from the last (all counts taken in one pass; a byte that every entry shares is passed
// over), then each group of equal prefixes by the whole key.
void SortEntries(ChunkEntry* first, ChunkEntry* last, const EntryOrder& order,
                 std::vector<ChunkEntry>* scratch) {
    const std::size_t n = static_cast<std::size_t>(last - first);
    if (n < 256) {
        std::sort(first, last, order);
        return;
    }
    std::vector<std::size_t> counts(8 * 256, 0);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint64_t prefix = first[i].prefix;
        for (int byte = 0; byte < 8; ++byte)
            ++counts[byte * 256 + (prefix >> (8 * byte) & 0xFF)];
    }
    scratch->resize(n);
    ChunkEntry* from = first;
    ChunkEntry* to = scratch->data();
    for (int byte = 0; byte < 8; ++byte) {
        std::size_t* count = counts.data() + byte * 256;
        if (count[first[0].prefix >> (8 * byte) & 0xFF] == n)
            continue;  // every entry has this byte: the order stays
        std::size_t position = 0;
        for (int digit = 0; digit < 256; ++digit) {
            std::size_t here = count[digit];
            count[digit] = position;
            position += here;
        }
        for (std::size_t i = 0; i < n; ++i)
            to[count[from[i].prefix >> (8 * byte) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    if (from != first)
        std::copy(from, from + n, first);
    for (std::size_t i = 0; i < n;) {
        std::size_t j = i + 1;
        while (j < n && first[j].prefix == first[i].prefix)
            ++j;
        if (j - i > 1)
            std::sort(first + i, first + j, order);
        i = j;
    }
}

}  // namespace

std::size_t SortChunk(const char* chunk, std::size_t end, const std::vector<std::uint32_t>& starts,
                      bool dedup, std::vector<char>* image) {
    // Lines with "@" first, those without after them: each group is sorted on its own.
    const std::size_t count = starts.size();
    std::vector<ChunkEntry> entries(count);
    std::size_t withAt = 0, withoutAt = count;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t offset = starts[i];
        std::size_t next = i + 1 < count ? starts[i + 1] : end;
        std::uint32_t length = static_cast<std::uint32_t>(next - offset - 2);
        SortKey key = KeyOf(chunk + offset, length);
        std::uint32_t keyOffset =
            static_cast<std::uint32_t>(reinterpret_cast<const char*>(key.begin) - chunk);
        std::uint32_t keyLength = static_cast<std::uint32_t>(key.length);
        const char* keyText = chunk + keyOffset;
        ChunkEntry entry{folded::OrderedWord(keyText, keyLength),
                         keyLength > 8 ? folded::OrderedWord(keyText + 8, keyLength - 8) : 0,
                         keyOffset,
                         keyLength,
                         offset,
                         length};
        if (key.hasAt) {
            entries[withAt++] = entry;
        } else {
            entries[--withoutAt] = entry;
        }
    }
    EntryOrder order{chunk};
    std::vector<ChunkEntry> scratch;
    SortEntries(entries.data(), entries.data() + withAt, order, &scratch);
    SortEntries(entries.data() + withAt, entries.data() + count, order, &scratch);

    // The line end takes the place of the zero byte and LF: the image is never larger.
    image->resize(end);
    char* out = image->data();
    const bool crLf = LineEnd().size() == 2;
    std::size_t lines = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (dedup && i > 0 && i != withAt && order.Compare(entries[i - 1], entries[i]) == 0)
            continue;
        std::memcpy(out, chunk + entries[i].lineOffset, entries[i].lineLength);
        out += entries[i].lineLength;
        if (crLf)
            *out++ = '\r';
        *out++ = '\n';
        ++lines;
    }
    image->resize(static_cast<std::size_t>(out - image->data()));
    return lines;
}

// ---- Run files ----

std::string RunFileName(const std::string& base, int number) {
    return base + "." + std::to_string(number) + ".$$$";
}

platform::FileHandle CreateNewRunFile(const std::string& base, int* number, std::string* name) {
    platform::FileSystem& files = platform::Files();
    for (int tried = 0; tried < kMaxTakenRunNames; ++tried, ++*number) {
        *name = RunFileName(base, *number);
        platform::FileHandle file = files.CreateNew(*name);
        if (file != platform::kNoFile || errno != EEXIST)
            return file;
    }
    return platform::kNoFile;  // errno is EEXIST
}

bool WriteNewRunFile(const std::string& base, int* number, const char* data, std::size_t size,
                     const char* tail, std::size_t tailSize) {
    platform::FileSystem& files = platform::Files();
    std::string name;
    platform::FileHandle run = CreateNewRunFile(base, number, &name);
    if (run == platform::kNoFile)
        return false;
    bool written =
        files.Write(run, data, size) && (tailSize == 0 || files.Write(run, tail, tailSize));
    int error = errno;
    bool closed = files.Close(run);
    if (written && !closed)
        error = errno;
    if (!written || !closed) {
        // Only a complete run counts: a partial one is never merged or renamed. The file is
        // the one just created, so removing it removes nothing else.
        files.Delete(name);
        errno = error;
        return false;
    }
    return true;
}

int FreeRunNumber(const std::string& base, int number) {
    platform::FileSystem& files = platform::Files();
    for (int tried = 0; tried < kMaxTakenRunNames; ++tried, ++number) {
        std::string name = RunFileName(base, number);
        if (!files.Exists(name) && !files.IsSymbolicLink(name))
            break;
    }
    return number;
}

// ---- The two-way merge ----

namespace {

// The failures of a merge's output: failures of the output whose runs it merges, or, without
// one, reported through the callback, once. Its lines are never lost: the inputs keep them.
class MergeFailures : public OutputFailures {
  public:
    MergeFailures(OutputFailures* owner, ProgressCallback callback, void* user)
        : owner_(owner), callback_(callback), user_(user) {}
    void Failed(const char* caption, const char* format) override {
        if (owner_) {
            owner_->Failed(caption, format);
        } else if (!reported_) {
            reported_ = true;
            ReportSystemError(callback_, user_, errno);
        }
    }
    void Lost(std::uint64_t) override {}

  private:
    OutputFailures* owner_;
    ProgressCallback callback_;
    void* user_;
    bool reported_ = false;
};

MergeResult MergeTwoFiles(const std::string& first, const std::string& second,
                          const std::string& output, bool dedup, ProgressCallback callback,
                          void* user, const char* statusText, int* stopFlag, bool keepSecond,
                          OutputFailures* owner, std::uint64_t* linesWritten) {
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
    // The output's failures reach the host, so that it learns that the sorted output is
    // incomplete; its lines are never lost, since the inputs stay.
    MergeFailures failures(owner, callback, user);
    BufferedFile writer(&failures, nullptr);
    writer.SetWriteBehind(true);
    a.SetScanAddress(true);
    b.SetScanAddress(true);
    a.KeepEmptyLines();
    b.KeepEmptyLines();
    a.Init(first, false);
    b.Init(second, keepSecond);
    writer.Open(output, BufferedFile::OpenMode::kNew);  // a file of that name is never replaced

    // Every stop leaves all three files as they are.
    auto stopped = [&]() {
        a.KeepFile();
        b.KeepFile();
        writer.Close(true);
        if (stopFlag)
            *stopFlag = 1;
        return kMergeStopped;
    };
    // A failure keeps both inputs, which still hold every line, and removes the output.
    auto failed = [&]() {
        a.KeepFile();
        b.KeepFile();
        if (writer.isOpen()) {
            writer.Close(true);
            platform::Files().Delete(output);
        }
        return kMergeFailed;
    };
    if (a.wasStopped() || b.wasStopped())
        return stopped();
    if (!writer.isOpen() || a.failed() || b.failed())
        return failed();

    // A line's key is found once, when the line is read, not at every comparison.
    auto keyOf = [](const MyInFile& reader) {
        const AddressToken& token = reader.addressToken();
        if (!token.found) {
            return SortKey{reinterpret_cast<const unsigned char*>(reader.line()),
                           reader.textLength(), false};
        }
        return SortKey{reinterpret_cast<const unsigned char*>(token.start),
                       static_cast<std::size_t>(token.end - token.start), true};
    };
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
    writer.Close(false);
    if (writer.writeFailed()) {
        platform::Files().Delete(output);
        a.KeepFile();
        b.KeepFile();
        return kMergeFailed;
    }
    if (linesWritten)
        *linesWritten = writer.linesWritten();
    return kMergeDone;
}

}  // namespace

MergeResult MergeFiles(const std::string& first, const std::string& second,
                       const std::string& output, bool dedup, ProgressCallback callback, void* user,
                       const char* statusText, int* stopFlag, bool keepSecond,
                       OutputFailures* owner, std::uint64_t* linesWritten) {
    try {
        return MergeTwoFiles(first, second, output, dedup, callback, user, statusText, stopFlag,
                             keepSecond, owner, linesWritten);
    } catch (const std::bad_alloc&) {
        // Whatever was made of the output is removed; the inputs still hold every line.
        platform::Files().Delete(output);
        errno = ENOMEM;
        MergeFailures(owner, callback, user).Failed(nullptr, nullptr);
        return kMergeFailed;
    }
}
