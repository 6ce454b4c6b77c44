// SPDX-License-Identifier: MIT
// The ordering, the chunk sort and the two-way merge, and the sort mode of MyOutFile built
// from them: chunks sorted into run files, and the schedule that merges a writer's runs into
// its destination when it is closed.
#include "engine/sort.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/background_task.h"
#include "engine/error_report.h"
#include "engine/folded_words.h"
#include "engine/in_file.h"
#include "engine/line_end.h"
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

// ---- The sort mode of MyOutFile ----

void MyOutFile::CollectLine(const char* text, std::size_t length) {
    std::size_t needed = length + 2;  // the text, a zero byte and an LF
    if (needed > kSortCapacity) {
        // Longer than a chunk: the line is a run of its own.
        if (!FlushChunk() || !WriteRun(text, length, LineEnd().data(), LineEnd().size())) {
            FailWrite();
            ++lostLines_;
        }
        return;
    }
    if (lineIndex_.size() >= kMaxChunkLines || fill_ + needed > kSortCapacity) {
        // A full chunk is sorted on the other core while the next one fills; after a failure
        // (a held run), chunks are sorted and written one at a time.
        if (pendingRun_.empty() && !writeFailed_)
            StartSortJob();
        else
            FlushChunk();  // a failure is reported; a chunk that could not be written is held
    }
    if (lineIndex_.size() >= kMaxChunkLines || fill_ + needed > kSortCapacity) {
        ++lostLines_;  // both the chunk and the run that failed before it are held
        return;
    }
    const std::size_t start = fill_;
    PutLine(text, length, kSortCapacity, std::string_view("\0\n", 2));
    if (lineIndex_.size() == lineIndex_.capacity()) {
        lineIndex_.push_back(static_cast<std::uint32_t>(start));
        AccountHeld();
    } else {
        lineIndex_.push_back(static_cast<std::uint32_t>(start));
    }
}

void MyOutFile::StartSortJob() {
    if (!FinishSortJob()) {
        FlushChunk();  // the earlier chunk's run is held: this one waits its turn
        return;
    }
    sortJob_ = std::make_unique<SortJob>();
    SortJob& job = *sortJob_;
    job.chunk.swap(buffer_);
    job.starts.swap(lineIndex_);
    job.end = fill_;
    job.dedup = dedup_;
    job.runNumber = lastRun_ + 1;
    job.runName = RunName(job.runNumber);
    buffer_.swap(spareChunk_);
    lineIndex_.swap(spareIndex_);
    fill_ = 0;
    lineIndex_.clear();
    job.ticket = SharedBackgroundTask().Start([&job] {
        try {
            job.lines = SortChunk(job.chunk.data(), job.end, job.starts, job.dedup, &job.image);
        } catch (const std::bad_alloc&) {
            job.outOfMemory = true;
            return;
        }
        job.written = WriteRunFile(job.runName, job.image.data(), job.image.size(), nullptr, 0);
        job.error = errno;
    });
    AccountHeld();
}

bool MyOutFile::FinishSortJob() {
    if (!sortJob_)
        return true;
    SharedBackgroundTask().Wait(sortJob_->ticket);
    std::unique_ptr<SortJob> job = std::move(sortJob_);
    const std::size_t chunkLines = job->starts.size();
    spareChunk_.swap(job->chunk);
    spareIndex_.swap(job->starts);
    spareIndex_.clear();
    const bool written = !job->outOfMemory && job->written;
    if (written) {
        if (firstRun_ == 0)
            firstRun_ = 1;
        lastRun_ = job->runNumber;
    } else {
        errno = job->outOfMemory ? ENOMEM : job->error;
        FailWrite();
        if (!job->outOfMemory) {
            pendingRun_.swap(job->image);  // held, as a run that failed is
            pendingLines_ = job->lines;
        } else {
            lostLines_ += chunkLines;
        }
    }
    AccountHeld();
    return written;
}

void MyOutFile::DiscardSortJob() {
    if (!sortJob_)
        return;
    SharedBackgroundTask().Wait(sortJob_->ticket);
    sortJob_.reset();
}

bool MyOutFile::FlushChunk() {
    // A chunk sorted on the other core, and then a run that could not be written before, go
    // first, under the numbers they were to have: a run that fails now is tried once more.
    FinishSortJob();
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
    if (!WriteRunFile(RunName(number), data, size, tail, tailSize))
        return false;
    if (firstRun_ == 0)
        firstRun_ = 1;
    lastRun_ = number;
    return true;
}

bool WriteRunFile(const std::string& name, const char* data, std::size_t size, const char* tail,
                  std::size_t tailSize) {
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
    writer.SetWriteBehind(true);
    a.SetScanAddress(true);
    b.SetScanAddress(true);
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
    writer.Close(nullptr);
    if (writer.writeFailed()) {
        platform::Files().Delete(output);
        a.KeepFile();
        b.KeepFile();
        return kMergeFailed;
    }
    return kMergeDone;
}
