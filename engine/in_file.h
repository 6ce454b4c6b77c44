// SPDX-License-Identifier: MIT
// MyInFile: reads one file from start to end in 64 KiB blocks and hands it out line by line.
//
// The reader owns its block and line buffers and its open file. `line()` is valid until the
// next read. Lines end at CR, at LF, or at a CR LF or LF CR pair, which may be split between
// two blocks; empty lines are passed over. A line may be of any length that memory holds.
// Every block read is reported to the ProgressCallback, whose answer 1 stops the reading.
// A read that fails is tried again; when it keeps failing, the line being gathered and the
// rest of the file are dropped, reported once, so no line is ever made of pieces. Used on
// the thread that runs the request. A file that cannot seek (a pipe) is read as a stream.
//
// Data path: the first stage: reader -> scanner -> router -> writer -> sorter -> file layer.
// Merges read their runs through it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/scanner.h"
#include "engine/source_encoding.h"
#include "include/varnok.h"
#include "platform/file.h"

class MyInFile {
  public:
    static constexpr int kBlockSize = 65536;
    // How many times a failing read is tried before the rest of the file is given up.
    static constexpr int kReadAttempts = 3;

    // `statusText` and `displayName` are copied. `totalSize` and `totalDone`, when given,
    // are the counters of a progress group: readers that share them report one percentage
    // over all their files. The counters must outlive the readers that share them.
    MyInFile(ProgressCallback callback, void* user, const char* statusText = nullptr,
             std::int64_t* totalSize = nullptr, std::int64_t* totalDone = nullptr,
             const char* displayName = nullptr);
    // Closes the file, and deletes it unless `keepFile` was set.
    ~MyInFile();

    MyInFile(const MyInFile&) = delete;
    MyInFile& operator=(const MyInFile&) = delete;

    // Opens `name` and cuts its first line. A failure to open is reported; the reader then
    // holds no file and no line. A stop asked for during this first read leaves the reader
    // without a line and is told by `wasStopped`. A source (`isSource`) is decoded: a
    // byte-order mark is dropped and UTF-16 is handed on as UTF-8 (source_encoding.h); the
    // files the engine wrote itself are read as they are.
    void Init(const std::string& name, bool keepFile, bool isSource = false);

    // Drops the current line and cuts the next one. Returns whether a line is held. When the
    // ProgressCallback answers 1, sets `*stopFlag` (if given) to 1 and returns false.
    bool ReadNextLine(int* stopFlag);

    // Reads the next block and reports progress. Returns true when at least one byte was
    // read; sets `*stopFlag` to 1 when the ProgressCallback asks to stop.
    bool ReadNextFileBlock(int* stopFlag);

    // Keeps the file on disk when the reader is released, whatever Init was told.
    void KeepFile() { keepFile_ = true; }
    // Hands out empty lines as lines instead of passing over them: the engine's own outputs
    // may hold empty lines (an empty address, a line that starts with a zero byte), and a
    // merge of them must keep every one.
    void KeepEmptyLines() { keepEmptyLines_ = true; }

    bool hasLine() const { return hasLine_; }
    const char* line() const { return text_; }
    // The number of characters of line() before its terminating zero.
    std::size_t textLength() const { return lineTextLength_; }
    const std::string& fileName() const { return fileName_; }
    std::size_t lineCapacity() const { return lineCapacity_; }
    // Whether a read of this reader was stopped by the ProgressCallback.
    bool wasStopped() const { return wasStopped_; }
    // Whether the file could not be read to its end: its size could not be taken, or a read
    // kept failing.
    bool failed() const { return failed_; }
    // Whether the file is read as a stream (a pipe, a terminal): it cannot seek, so its size
    // is unknown, and its progress is 0 until its end, where it is 100.
    bool isStream() const { return isStream_; }

    // Whether each line's address token is found as the line is cut, in the same pass over
    // its bytes (a merge orders lines by it). Set before Init.
    void SetScanAddress(bool scan) { scanAddress_ = scan; }
    // The address token of line(); valid while the line is, when SetScanAddress was set.
    const AddressToken& addressToken() const { return token_; }

    // Tests read with small blocks so that every boundary case is met in a small file.
    void SetBlockSizeForTesting(int size) { blockSize_ = size; }
    // Tests make a line longer than `bytes` fail as a line too long for memory does.
    void SetLineLimitForTesting(std::size_t bytes) { lineLimit_ = bytes; }

  private:
    // How CutLine ended.
    enum class Cut { kLine, kEnd, kStopped };

    void Append(const char* bytes, std::size_t count);
    bool Reserve(std::size_t length);
    void EmptyLine();
    Cut CutLine(int* stopFlag);
    bool ReadFromFile(char* into, std::size_t* bytesRead);
    // Tells the ProgressCallback how far the file has been read; returns its answer.
    int ReportProgress(std::size_t bytesRead);

    std::string fileName_;
    platform::FileHandle handle_ = platform::kNoFile;
    bool hasLine_ = false;
    bool keepFile_ = true;
    bool keepEmptyLines_ = false;
    bool wasStopped_ = false;
    bool failed_ = false;    // a read kept failing: the rest of the file is given up
    bool isStream_ = false;  // the file cannot seek: read to its end, its size unknown
    int blockSize_ = kBlockSize;
    std::unique_ptr<char[]>
        block_;            // blockSize_ bytes of data and a zero behind the last byte read
    int blockLength_ = 0;  // valid bytes in block_, 0 <= blockLength_ <= blockSize_
    int blockPos_ = 0;     // next byte of block_ to scan, 0 <= blockPos_ <= blockLength_
    std::size_t lineCapacity_ = 256;  // characters line_ holds without its terminating zero
    std::size_t lineLength_ = 0;      // file bytes taken into the current line
    std::size_t lineTextLength_ = 0;  // characters of line_ before its zero, <= lineLength_
    bool lineTextCut_ = false;        // a zero byte in the file has ended the line's text
    bool lineTooLong_ = false;        // the current line did not fit in memory: it is dropped
    std::size_t lineLimit_ = SIZE_MAX;
    std::unique_ptr<char[]> line_;  // lineCapacity_ + 1 bytes
    // The current line's text: in line_, or, for a line that lies whole in one block, in
    // block_ itself, where its terminator was turned into its ending zero.
    const char* text_ = nullptr;
    bool scanAddress_ = false;
    AddressToken token_;                      // of the current line, with scanAddress_
    bool tokenFound_ = false;                 // token_ was found while the current line was cut
    std::unique_ptr<SourceDecoder> decoder_;  // a source's decoder; none for the engine's files
    std::unique_ptr<char[]> raw_;  // blockSize_ bytes as read, while the source is decoded
    std::int64_t fileSize_ = 0;
    std::int64_t readPos_ = 0;  // file position after the last block read
    std::int64_t* totalSize_;
    std::int64_t* totalDone_;
    ProgressCallback callback_;
    void* user_;
    std::string statusText_;
    std::string displayName_;
    bool hasDisplayName_;
};
