// SPDX-License-Identifier: MIT
#include "engine/sorter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/background_task.h"
#include "engine/error_report.h"
#include "engine/in_file.h"
#include "engine/line_end.h"

namespace {

// Room for "." + a run number + ".$$$" behind a destination's name.
constexpr std::size_t kRunSuffixRoom = 1 + 10 + 4;

// The 64-bit FNV-1a hash of `text`, which tells shortened run names apart.
std::uint64_t HashOf(const std::string& text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

// The stem of the run names of `destination`: the destination itself, or, when the system's
// file-name limit leaves no room for the run suffix, the start of its name and a hash of the
// whole name, in the same folder.
std::string RunBaseFor(const std::string& destination) {
    std::size_t separator = destination.find_last_of("/\\");
    std::size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
    std::string folder = destination.substr(0, nameStart);
    std::size_t limit = platform::FileNameLimit(folder);
    std::size_t nameLength = destination.size() - nameStart;
    if (nameLength + kRunSuffixRoom <= limit)
        return destination;
    char hash[18];
    std::snprintf(hash, sizeof hash, "~%016llx",
                  static_cast<unsigned long long>(HashOf(destination)));
    std::size_t keep = limit > kRunSuffixRoom + 17 ? limit - kRunSuffixRoom - 17 : 0;
    return folder + destination.substr(nameStart, std::min(keep, nameLength)) + hash;
}

}  // namespace

Sorter::Sorter(OutputFailures* failures, OutputPool* pool, ProgressCallback callback, void* user)
    : failures_(failures), pool_(pool), callback_(callback), user_(user) {
    if (pool_)
        pool_->Join(this);
}

Sorter::~Sorter() {
    DropHeld(true);
    if (pool_)
        pool_->Leave(this);
}

void Sorter::Open(const std::string& destination, bool dedup) {
    runs_.clear();
    nextRun_ = 1;
    writeFailed_ = false;
    destination_ = destination;
    runBase_ = RunBaseFor(destination);
    dedup_ = dedup;
    DropHeld(false);
    open_ = true;
}

void Sorter::Close(bool stopped, int* stopFlag) {
    if (!open_)
        return;
    if (!stopped) {
        Flush();
        failures_->Lost(heldLines());  // what a failed flush could not write out
    } else {
        try {
            FinishSortJob();  // a full chunk becomes its run, as it would have when it filled
        } catch (const std::bad_alloc&) {
            OutOfMemory(0);
        }
    }
    DropHeld(pool_ != nullptr);  // many writers may be waiting to close: give memory back
    open_ = false;
    if (!stopped && !runs_.empty()) {
        try {
            MergeRuns(stopFlag);
        } catch (const std::bad_alloc&) {
            OutOfMemory(QueuedLines());  // the runs not merged stay on disk
        }
    }
    runs_.clear();
    nextRun_ = 1;
}

bool Sorter::Flush() {
    try {
        return FlushChunk();
    } catch (const std::bad_alloc&) {
        OutOfMemory(0);
        return false;
    }
}

void Sorter::WriteOut() {
    if (open_ && Flush())
        DropHeld(true);
}

void Sorter::Failed() {
    writeFailed_ = true;
    failures_->Failed();
}

void Sorter::OutOfMemory(std::uint64_t lines) {
    errno = ENOMEM;
    Failed();
    failures_->Lost(lines);
}

void Sorter::DropHeld(bool freeMemory) {
    DiscardSortJob();
    fill_ = 0;
    lineIndex_.clear();
    pendingRun_.clear();
    pendingLines_ = 0;
    if (freeMemory) {
        // Assigning {} would keep the capacity: only a swap gives the memory back.
        std::vector<char>().swap(buffer_);
        std::vector<std::uint32_t>().swap(lineIndex_);
        std::vector<char>().swap(sortedBuffer_);
        std::vector<char>().swap(pendingRun_);
        std::vector<char>().swap(spareChunk_);
        std::vector<std::uint32_t>().swap(spareIndex_);
    }
    AccountHeld();
}

void Sorter::Grow(std::size_t needed) {
    if (GrowBuffer(&buffer_, needed, kChunkCapacity))
        AccountHeld();
}

void Sorter::AccountHeld() {
    std::size_t held = buffer_.capacity() + sortedBuffer_.capacity() + pendingRun_.capacity() +
                       spareChunk_.capacity() +
                       (lineIndex_.capacity() + spareIndex_.capacity()) * sizeof(std::uint32_t);
    if (sortJob_) {
        held += sortJob_->chunk.capacity() + sortJob_->starts.capacity() * sizeof(std::uint32_t) +
                sortJob_->chunk.size();  // its image will be about the chunk's size
    }
    if (pool_)
        pool_->HeldChanged(static_cast<std::int64_t>(held) - static_cast<std::int64_t>(heldBytes_));
    heldBytes_ = held;
}

void Sorter::CollectLine(const char* text, std::size_t length) {
    std::size_t needed = length + 2;  // the text, a zero byte and an LF
    if (needed > kChunkCapacity) {
        // Longer than a chunk: the line is a run of its own.
        if (!FlushChunk() || !WriteRun(text, length, 1, LineEnd().data(), LineEnd().size())) {
            Failed();
            failures_->Lost(1);
        }
        return;
    }
    if (lineIndex_.size() >= kMaxChunkLines || fill_ + needed > kChunkCapacity) {
        // A full chunk is sorted on the other core while the next one fills; after a failure
        // (a held run), chunks are sorted and written one at a time. Either way the chunk is
        // empty afterwards: a failing disk is met once per chunk, never once per line.
        if (pendingRun_.empty() && !writeFailed_)
            StartSortJob();
        else
            FlushChunk();
    }
    if (lineIndex_.size() >= kMaxChunkLines || fill_ + needed > kChunkCapacity) {
        failures_->Lost(1);  // the chunk could not be emptied (no memory to sort it)
        return;
    }
    try {
        AddToChunk(text, length);
    } catch (const std::bad_alloc&) {
        if (lineIndex_.empty())
            throw;
        // No memory to grow the chunk: what it holds becomes a run now, and the line starts
        // the next chunk in the room that frees.
        FlushChunk();
        AddToChunk(text, length);
    }
}

void Sorter::AddToChunk(const char* text, std::size_t length) {
    // Room is made for the line and its index entry before either is written, so that an
    // allocation that fails leaves the chunk as it was.
    if (lineIndex_.size() == lineIndex_.capacity()) {
        lineIndex_.reserve(std::max<std::size_t>(lineIndex_.capacity() * 2, 64));
        AccountHeld();
    }
    Grow(fill_ + length + 2);
    char* out = buffer_.data() + fill_;
    std::memcpy(out, text, length);
    out[length] = '\0';
    out[length + 1] = '\n';
    lineIndex_.push_back(static_cast<std::uint32_t>(fill_));
    fill_ += length + 2;
}

void Sorter::StartSortJob() {
    if (!FinishSortJob()) {
        FlushChunk();  // the earlier chunk's run is held: this one waits its turn
        return;
    }
    // Everything the job needs is allocated before the chunk is handed over.
    auto newJob = std::make_unique<SortJob>();
    newJob->runBase = runBase_;
    sortJob_ = std::move(newJob);
    SortJob& job = *sortJob_;
    job.chunk.swap(buffer_);
    job.starts.swap(lineIndex_);
    job.end = fill_;
    job.dedup = dedup_;
    job.runNumber = nextRun_;
    buffer_.swap(spareChunk_);
    lineIndex_.swap(spareIndex_);
    fill_ = 0;
    lineIndex_.clear();
    job.ticket = SharedBackgroundTask().Start([&job] {
        try {
            job.lines = SortChunk(job.chunk.data(), job.end, job.starts, job.dedup, &job.image);
            job.written = WriteNewRunFile(job.runBase, &job.runNumber, job.image.data(),
                                          job.image.size(), nullptr, 0);
            job.error = errno;
        } catch (const std::bad_alloc&) {
            job.outOfMemory = true;
        }
    });
    AccountHeld();
}

bool Sorter::FinishSortJob() {
    if (!sortJob_)
        return true;
    SharedBackgroundTask().Wait(sortJob_->ticket);
    std::unique_ptr<SortJob> job = std::move(sortJob_);
    const std::size_t chunkLines = job->starts.size();
    spareChunk_.swap(job->chunk);
    spareIndex_.swap(job->starts);
    const bool written = !job->outOfMemory && job->written;
    if (written) {
        runs_.push_back({job->runNumber, job->lines});
        nextRun_ = job->runNumber + 1;
    } else if (job->outOfMemory) {
        // No memory to sort the chunk at once: the buffers it can do without are given back,
        // and it is written as several smaller runs.
        std::vector<char>().swap(job->image);
        std::vector<char>().swap(sortedBuffer_);
        WriteInPieces(spareChunk_.data(), job->end, spareIndex_, 0, chunkLines);
    } else {
        errno = job->error;
        Failed();
        pendingRun_.swap(job->image);  // held, to be tried once more with the next chunk
        pendingLines_ = job->lines;
    }
    spareIndex_.clear();
    AccountHeld();
    return written;
}

void Sorter::DiscardSortJob() {
    if (!sortJob_)
        return;
    SharedBackgroundTask().Wait(sortJob_->ticket);
    sortJob_.reset();
}

bool Sorter::FlushChunk() {
    // A chunk sorted on the other core, and then a run that could not be written before, go
    // first. A held run is tried this once more; if it fails again its lines are given up,
    // so that a failing disk costs one attempt per chunk.
    FinishSortJob();
    bool flushed = true;
    if (!pendingRun_.empty()) {
        if (!WriteRun(pendingRun_.data(), pendingRun_.size(), pendingLines_, nullptr, 0)) {
            Failed();
            failures_->Lost(pendingLines_);
            flushed = false;
        }
        std::vector<char>().swap(pendingRun_);
        pendingLines_ = 0;
        AccountHeld();
    }
    if (lineIndex_.empty())
        return flushed;
    std::size_t lines;
    try {
        lines = SortChunk(buffer_.data(), fill_, lineIndex_, dedup_, &sortedBuffer_);
    } catch (const std::bad_alloc&) {
        // No memory to sort the chunk at once: the buffers that only save time are given
        // back, and it is written as several smaller runs.
        std::vector<char>().swap(sortedBuffer_);
        std::vector<char>().swap(spareChunk_);
        std::vector<std::uint32_t>().swap(spareIndex_);
        const bool written = WriteInPieces(buffer_.data(), fill_, lineIndex_, 0, lineIndex_.size());
        fill_ = 0;
        lineIndex_.clear();
        AccountHeld();
        return written && flushed;
    }
    fill_ = 0;
    lineIndex_.clear();
    if (!WriteRun(sortedBuffer_.data(), sortedBuffer_.size(), lines, nullptr, 0)) {
        // The sorted lines are held, not sorted again: the next chunk's flush tries them.
        Failed();
        pendingRun_.swap(sortedBuffer_);
        pendingLines_ = lines;
        AccountHeld();
        return false;
    }
    AccountHeld();
    return flushed;
}

bool Sorter::WriteInPieces(const char* chunk, std::size_t end,
                           const std::vector<std::uint32_t>& starts, std::size_t first,
                           std::size_t last) {
    const std::size_t count = last - first;
    if (count == 0)
        return true;
    try {
        std::vector<std::uint32_t> piece(starts.begin() + static_cast<std::ptrdiff_t>(first),
                                         starts.begin() + static_cast<std::ptrdiff_t>(last));
        std::size_t pieceEnd = last < starts.size() ? starts[last] : end;
        std::vector<char> image;
        std::size_t lines = SortChunk(chunk, pieceEnd, piece, dedup_, &image);
        if (WriteRun(image.data(), image.size(), lines, nullptr, 0))
            return true;
        Failed();
        failures_->Lost(lines);
        return false;
    } catch (const std::bad_alloc&) {
        if (count < kSmallestPiece) {
            OutOfMemory(count);
            return false;
        }
    }
    const std::size_t middle = first + count / 2;
    const bool low = WriteInPieces(chunk, end, starts, first, middle);
    return WriteInPieces(chunk, end, starts, middle, last) && low;
}

bool Sorter::WriteRun(const char* data, std::size_t size, std::size_t lines, const char* tail,
                      std::size_t tailSize) {
    int number = nextRun_;
    if (!WriteNewRunFile(runBase_, &number, data, size, tail, tailSize)) {
        return false;
    }
    runs_.push_back({number, lines});
    nextRun_ = number + 1;
    return true;
}

std::uint64_t Sorter::QueuedLines() const {
    std::uint64_t lines = 0;
    for (const Run& run : runs_)
        lines += run.lines;
    return lines;
}

bool Sorter::PlaceResult(const std::string& run, bool throughLink, bool replace) {
    platform::FileSystem& files = platform::Files();
    if (!throughLink)
        return replace ? files.Replace(run, destination_) : files.Rename(run, destination_);
    // The destination is a symbolic link: its target receives the result, as it would in
    // plain mode, and the link stays. The target is opened without being cut, so that a
    // source of the request that the link leads to is found before anything is written.
    platform::FileHandle from = files.OpenForReading(run);
    if (from == platform::kNoFile)
        return false;
    platform::FileHandle to = files.OpenAlways(destination_);
    if (to == platform::kNoFile) {
        int error = errno;
        files.Close(from);
        errno = error;
        return false;
    }
    platform::FileIdentity target;
    bool copied = MayWriteFile(to, pool_, failures_, &target) && files.Truncate(to, 0);
    int error = errno;
    std::vector<char> block(static_cast<std::size_t>(MyInFile::kBlockSize));
    std::size_t got = 0;
    while (copied && (copied = files.Read(from, block.data(), block.size(), &got)) && got > 0)
        copied = files.Write(to, block.data(), got);
    if (!copied)
        error = errno;
    files.Close(from);
    if (!copied && error != EEXIST)
        files.Truncate(to, 0);  // the complete result stays in the run
    if (!files.Close(to) && copied) {
        copied = false;
        error = errno;
    }
    if (!copied) {
        errno = error;
        return false;
    }
    if (!files.Delete(run))
        ReportLastError(callback_, user_);
    return true;
}

void Sorter::MergeRuns(int* stopFlag) {
    platform::FileSystem& files = platform::Files();
    const bool throughLink = files.IsSymbolicLink(destination_);
    const std::string& base = runBase_;
    // A link to nothing counts as no destination: its target is created.
    if (!files.Exists(destination_)) {
        if (!PlaceResult(RunFileName(base, runs_.front().number), throughLink, false)) {
            Failed();
            failures_->Lost(QueuedLines());  // every run stays on disk
            return;
        }
        runs_.pop_front();
    }
    std::string lastOutput;
    while (!runs_.empty()) {
        const Run first = runs_.front();
        runs_.pop_front();
        const bool secondIsDestination = runs_.empty();
        Run second{0, 0};
        if (!secondIsDestination) {
            second = runs_.front();
            runs_.pop_front();
        }
        const int outputNumber = FreeRunNumber(base, nextRun_);
        nextRun_ = outputNumber + 1;
        const std::string output = RunFileName(base, outputNumber);
        int stop = 0;
        std::uint64_t merged = 0;
        // The destination stays until the result takes its place in one step, so that it is
        // never missing, and a failure to delete it cannot stop the result.
        MergeResult result = MergeFiles(
            RunFileName(base, first.number),
            secondIsDestination ? destination_ : RunFileName(base, second.number), output, dedup_,
            callback_, user_, "Merging...", &stop, secondIsDestination, failures_, &merged);
        if (result != kMergeDone) {
            // Both inputs stay on disk, as do the runs still queued.
            if (!secondIsDestination)
                runs_.push_front(second);
            runs_.push_front(first);
            if (result == kMergeStopped) {
                if (stopFlag)
                    *stopFlag = 1;
            } else {
                failures_->Lost(QueuedLines());
            }
            return;
        }
        runs_.push_back({outputNumber, merged});
        lastOutput = output;
        if (secondIsDestination)
            break;
    }
    if (!lastOutput.empty() && !PlaceResult(lastOutput, throughLink, true)) {
        Failed();
        failures_->Lost(QueuedLines());  // the complete result stays in its run file
    }
    runs_.clear();
}
