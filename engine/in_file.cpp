// SPDX-License-Identifier: MIT
#include "engine/in_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "engine/error_report.h"
#include "engine/scanner.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The first CR, LF or zero byte in [p, end), or nullptr.
const char* FindLineEnd(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    while (end - p >= 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i found =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)),
                         _mm_cmpeq_epi8(bytes, zero));
        int mask = _mm_movemask_epi8(found);
        if (mask != 0)
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    for (; p < end; ++p) {
        if (*p == '\r' || *p == '\n' || *p == '\0')
            return p;
    }
    return nullptr;
}

// The first CR or LF in [p, end), or nullptr.
const char* FindTerminator(const char* p, const char* end) {
    for (;;) {
        const char* found = FindLineEnd(p, end);
        if (!found || *found != '\0')
            return found;
        p = found + 1;
    }
}

}  // namespace

MyInFile::MyInFile(ProgressCallback callback, void* user, const char* statusText,
                   std::int64_t* totalSize, std::int64_t* totalDone, const char* displayName)
    : line_(new char[257]),
      totalSize_(totalSize),
      totalDone_(totalDone),
      callback_(callback),
      user_(user),
      statusText_(statusText ? statusText : ""),
      displayName_(displayName ? displayName : ""),
      hasDisplayName_(displayName != nullptr) {
    line_[0] = '\0';
    text_ = line_.get();
}

MyInFile::~MyInFile() {
    block_.reset();
    if (handle_ != platform::kNoFile) {
        platform::Files().Close(handle_);
        handle_ = platform::kNoFile;
        // The report of a failed deletion may find no memory; nothing may leave a destructor.
        try {
            if (!keepFile_ && !platform::Files().Delete(fileName_))
                ReportLastError(callback_, user_);
        } catch (...) {
        }
    }
}

void MyInFile::Init(const std::string& name, bool keepFile, bool isSource) {
    lineLength_ = 0;
    hasLine_ = true;
    fileName_ = name;
    keepFile_ = keepFile;
    failed_ = false;
    const std::size_t blockSize = static_cast<std::size_t>(blockSize_);
    try {
        if (isSource) {
            decoder_ = std::make_unique<SourceDecoder>();
            raw_.reset(new char[blockSize]);
            block_.reset(new char[SourceDecoder::MaxOutput(blockSize) + 1]);
        } else {
            decoder_.reset();
            raw_.reset();
        }
        if (!block_)
            block_.reset(new char[blockSize + 1]);
    } catch (const std::bad_alloc&) {
        // No memory for the blocks: the file is given up as one that cannot be read.
        ReportSystemError(callback_, user_, ENOMEM);
        hasLine_ = false;
        failed_ = true;
        return;
    }
    blockLength_ = 0;
    blockPos_ = 0;
    block_[0] = '\0';

    platform::FileSystem& files = platform::Files();
    handle_ = files.OpenForReading(name);
    if (handle_ == platform::kNoFile) {
        int reason = platform::LastError();
        ReportErrorFormat(callback_, user_, "MyInFile::Init", "Could not open file: %s",
                          name.c_str());
        ReportReason(callback_, user_, reason);
        hasLine_ = false;
        return;
    }
    std::int64_t size = 0;
    isStream_ = false;
    const bool atEnd = files.SeekToEnd(handle_, &size);
    if (!atEnd && platform::LastError() == ESPIPE) {
        // A pipe, a terminal or another file that cannot seek is read as a stream, from where
        // it stands to its end; its size is unknown.
        isStream_ = true;
        size = 0;
    } else if (!atEnd || !files.SeekToStart(handle_)) {
        // A file whose size is unknown cannot be read as designed: it is given up, as one
        // whose reads keep failing is, so that a merge keeps it rather than take it as empty.
        ReportLastError(callback_, user_);
        files.Close(handle_);
        handle_ = platform::kNoFile;
        hasLine_ = false;
        failed_ = true;
        return;
    }
    fileSize_ = size;
    if (totalSize_ && !isStream_)
        *totalSize_ += size;
    readPos_ = 0;

    int stop = 0;  // a stop during the first read leaves the reader without a line
    ReadNextLine(&stop);
}

bool MyInFile::ReadFromFile(char* into, std::size_t* bytesRead) {
    platform::FileSystem& files = platform::Files();
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        if (files.Read(handle_, into, static_cast<std::size_t>(blockSize_), bytesRead))
            return true;
    }
    return false;
}

int MyInFile::ReportProgress(std::size_t bytesRead) {
    const std::string& shown = hasDisplayName_ ? displayName_ : fileName_;
    if (isStream_) {
        // Of a stream only its end is known: 0 until then, 100 at the end.
        readPos_ += static_cast<std::int64_t>(bytesRead);
        return callback_(statusText_.c_str(), shown.c_str(), bytesRead == 0 ? 100 : 0, false,
                         user_);
    }
    std::int64_t position = 0;
    if (!platform::Files().Position(handle_, &position)) {
        ReportLastError(callback_, user_);
        position = readPos_ + static_cast<std::int64_t>(bytesRead);
    }
    if (totalDone_)
        *totalDone_ += position - readPos_;
    readPos_ = position;
    // An empty file, or a group of empty files, has been read completely: 100.
    std::int64_t percent;
    if (totalSize_ && totalDone_) {
        percent = *totalSize_ != 0 ? *totalDone_ * 100 / *totalSize_ : 100;
    } else {
        percent = fileSize_ != 0 ? readPos_ * 100 / fileSize_ : 100;
    }
    return callback_(statusText_.c_str(), shown.c_str(), static_cast<int>(percent), false, user_);
}

bool MyInFile::ReadNextFileBlock(int* stopFlag) {
    blockLength_ = 0;
    if (handle_ == platform::kNoFile || failed_) {
        if (block_)  // none when there was no memory for it
            block_[0] = '\0';
        blockPos_ = 0;
        return false;
    }
    for (;;) {
        // Until a source is known to be plain bytes it is read into raw_ and decoded into
        // block_; from then on, and for every other file, it is read straight into block_.
        const bool decoding = decoder_ && !decoder_->isPassThrough();
        std::size_t bytesRead = 0;
        if (!ReadFromFile(decoding ? raw_.get() : block_.get(), &bytesRead)) {
            // Reading on would join the lines before and after the missing bytes: the rest
            // of the file is given up.
            int reason = platform::LastError();
            ReportErrorFormat(callback_, user_, "MyInFile::ReadNextFileBlock",
                              "Error while reading file: %s", fileName_.c_str());
            ReportReason(callback_, user_, reason);
            failed_ = true;
            block_[0] = '\0';
            blockPos_ = 0;
            return false;
        }
        if (!decoding) {
            blockLength_ = static_cast<int>(bytesRead);
        } else if (bytesRead > 0) {
            blockLength_ = static_cast<int>(decoder_->Decode(raw_.get(), bytesRead, block_.get()));
        } else {
            blockLength_ = static_cast<int>(decoder_->Finish(block_.get()));
        }
        if (decoding && decoder_->isPassThrough())
            raw_.reset();
        if (callback_ && ReportProgress(bytesRead) == 1) {
            wasStopped_ = true;
            if (stopFlag)
                *stopFlag = 1;
            return false;
        }
        // Bytes were read but the decoder holds them all (a mark, half a code unit): read on.
        if (blockLength_ > 0 || bytesRead == 0)
            break;
    }
    block_[blockLength_] = '\0';
    blockPos_ = 0;
    return blockLength_ > 0;
}

void MyInFile::EmptyLine() {
    text_ = line_.get();
    tokenFound_ = false;
    token_.found = false;
    lineLength_ = 0;
    lineTextLength_ = 0;
    lineTextCut_ = false;
    lineTooLong_ = false;
    line_[0] = '\0';
}

bool MyInFile::Reserve(std::size_t length) {
    if (length <= lineCapacity_)
        return true;
    if (length > lineLimit_)
        return false;
    // Growing geometrically keeps a long line's gathering linear in its length.
    std::size_t capacity = std::max(length, lineCapacity_ * 2);
    std::unique_ptr<char[]> grown(new (std::nothrow) char[capacity + 1]);
    if (!grown) {
        capacity = length;
        grown.reset(new (std::nothrow) char[capacity + 1]);
        if (!grown)
            return false;
    }
    std::memcpy(grown.get(), line_.get(), lineTextLength_ + 1);
    line_ = std::move(grown);
    lineCapacity_ = capacity;
    return true;
}

void MyInFile::Append(const char* bytes, std::size_t count) {
    lineLength_ += count;
    if (lineTextCut_ || lineTooLong_)
        return;
    // The line is text: a zero byte from the file ends it, though the bytes after it still
    // count as taken into the line.
    const char* zero = static_cast<const char*>(std::memchr(bytes, 0, count));
    std::size_t kept = zero ? static_cast<std::size_t>(zero - bytes) : count;
    if (!Reserve(lineTextLength_ + kept)) {
        // The line is dropped, but the file goes on at its next line.
        ReportSystemError(callback_, user_, ENOMEM);
        lineTooLong_ = true;
        return;
    }
    std::memcpy(line_.get() + lineTextLength_, bytes, kept);
    text_ = line_.get();
    lineTextLength_ += kept;
    line_[lineTextLength_] = '\0';
    lineTextCut_ = zero != nullptr;
}

MyInFile::Cut MyInFile::CutLine(int* stopFlag) {
    EmptyLine();
    for (;;) {
        if (blockPos_ >= blockLength_) {
            int stop = 0;
            if (!ReadNextFileBlock(&stop)) {
                if (stop != 0) {
                    if (stopFlag)
                        *stopFlag = 1;
                    EmptyLine();
                    return Cut::kStopped;
                }
                if (failed_)
                    EmptyLine();  // what was gathered would be only part of a line
                return Cut::kEnd;
            }
        }
        char* start = block_.get() + blockPos_;
        const char* end = block_.get() + blockLength_;
        const char* terminator =
            scanAddress_ ? ScanLine(start, end, &token_) : FindLineEnd(start, end);
        if (terminator && *terminator != '\0' && lineLength_ == 0 && terminator + 1 < end) {
            // The whole line lies in the block and holds no zero byte: it is handed out where
            // it lies, its terminator turned into the zero that ends its text.
            char ended = *terminator;
            std::size_t length = static_cast<std::size_t>(terminator - start);
            char following = terminator[1];
            block_[terminator - block_.get()] = '\0';
            text_ = start;
            lineLength_ = length;
            lineTextLength_ = length;
            tokenFound_ = scanAddress_;  // the scan was of this whole line
            blockPos_ = static_cast<int>(terminator - block_.get()) + 1;
            if ((ended == '\r' && following == '\n') || (ended == '\n' && following == '\r'))
                ++blockPos_;
            return Cut::kLine;
        }
        if (terminator && *terminator == '\0')
            terminator = FindTerminator(terminator, end);
        if (!terminator) {
            Append(start, static_cast<std::size_t>(end - start));
            blockPos_ = blockLength_;
            continue;  // a line may span any number of blocks
        }
        Append(start, static_cast<std::size_t>(terminator - start));
        char ended = *terminator;
        blockPos_ = static_cast<int>(terminator - block_.get()) + 1;
        if (blockPos_ >= blockLength_) {
            // The other half of a CR LF or LF CR pair may open the next block.
            int stop = 0;
            if (!ReadNextFileBlock(&stop) && stop != 0) {
                if (stopFlag)
                    *stopFlag = 1;
                EmptyLine();
                return Cut::kStopped;
            }
        }
        char following = block_[blockPos_];
        if ((ended == '\r' && following == '\n') || (ended == '\n' && following == '\r')) {
            ++blockPos_;
        }
        return Cut::kLine;
    }
}

bool MyInFile::ReadNextLine(int* stopFlag) {
    Cut result;
    do {
        result = CutLine(stopFlag);
        // An empty line is passed over, unless empty lines are kept: it does not end the
        // file. So is a line too long for memory, which has been reported.
    } while (result == Cut::kLine && ((lineLength_ == 0 && !keepEmptyLines_) || lineTooLong_));
    hasLine_ =
        result != Cut::kStopped && !lineTooLong_ && (lineLength_ > 0 || result == Cut::kLine);
    if (!hasLine_) {
        EmptyLine();
    } else if (scanAddress_ && !tokenFound_) {
        // A line gathered from pieces: its token is found in a pass of its own.
        token_.found =
            FindAddressToken(text_, lineTextLength_, &token_.start, &token_.at, &token_.end);
    }
    return hasLine_;
}
