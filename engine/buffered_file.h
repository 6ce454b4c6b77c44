// SPDX-License-Identifier: MIT
// BufferedFile: the file layer under the engine's writers. It writes lines, each ended with the
// request's line end (line_end.h: CR LF, or LF alone), to one file through a buffer: the plain mode
// of MyOutFile (out_file.h) writes its destination through one, and every merge of the sort mode
// (sorter.h) its output.
//
// It opens its file appending, replacing, or as a new file that must not exist; it writes only
// whole lines (after a failed write the file goes back to the length of its last complete
// write); with an OutputPool it gives its open file back when the pool asks and reopens it when
// it next writes, refusing a file that is not the one it closed; it can write each full buffer
// on the other core while the next one fills; and it checks every close. It never reports by
// itself: each failure, and each line it could not write, goes to the OutputFailures of the
// output it belongs to.
//
// Where it stands on the data path: reader -> scanner -> router -> writer (MyOutFile) ->
// sorter -> BufferedFile -> platform files. It owns its buffers and its open file. Used on the
// thread that runs the request; a buffer written behind is written on the background task.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/output_pool.h"
#include "platform/file.h"

// Where the failures of one output go: the output reports its first failure once and counts
// the lines it lost. Given by the writer to the layers below it.
class OutputFailures {
  public:
    // A file operation of the output failed, with the reason in errno; or, with `format`,
    // for the reason that message gives ("%s" the output's name) under `caption`.
    virtual void Failed(const char* caption = nullptr, const char* format = nullptr) = 0;
    // `lines` lines of the output could not be written.
    virtual void Lost(std::uint64_t lines) = 0;

  protected:
    ~OutputFailures() = default;
};

// Whether the open `file` may be written by a writer of `pool`: it is not a source of the
// request. A source is reported to `failures` ("Output file is a source file: %s"); the file's
// identity goes to `identity`. False, with errno, when the identity cannot be taken.
bool MayWriteFile(platform::FileHandle file, const OutputPool* pool, OutputFailures* failures,
                  platform::FileIdentity* identity);

// Makes `buffer` hold at least `needed` bytes, growing it geometrically up to `capacity`, so that
// a writer that receives few lines holds little; without memory to grow ahead, just `needed`
// (which may throw std::bad_alloc, leaving the buffer as it was). True when it grew.
bool GrowBuffer(std::vector<char>* buffer, std::size_t needed, std::size_t capacity);

class BufferedFile : public PooledFile {
  public:
    static constexpr std::size_t kCapacity = 65536;
    // The buffer of a file that writes behind: larger, so that handing it over is rare.
    static constexpr std::size_t kWriteBehindCapacity = 1 << 20;

    enum class OpenMode {
        kAppend,   // lines go behind what the file holds; it is created when missing
        kReplace,  // the file starts empty; it is created when missing
        kNew,      // the file is created; a file or link of that name fails the open (EEXIST)
        // As kNew, but a name that is taken fails quietly: `nameTaken()` tells, and nothing
        // goes to the OutputFailures, so that the caller can see to the old file first.
        kNewIfFree,
    };

    // `failures` and `pool` (which may be absent) must outlive the file.
    BufferedFile(OutputFailures* failures, OutputPool* pool);
    // Closes the file without writing what is still buffered; nothing leaves it.
    ~BufferedFile();

    BufferedFile(const BufferedFile&) = delete;
    BufferedFile& operator=(const BufferedFile&) = delete;

    // Opens `name`, after closing what the file held as `Close(false)` does. False after a
    // failure, which has gone to the OutputFailures; the file is then not open.
    bool Open(const std::string& name, OpenMode mode);
    // Adds one line and its line end. A line that cannot be written is counted as lost.
    void WriteLine(const char* text, std::size_t length);
    // Writes out what is buffered. True when there was nothing to write or it was written.
    bool Flush();
    // Finishes the file: writes out what is buffered (unless `stopped`), closes the file, and
    // counts what could not be written as lost.
    void Close(bool stopped);

    const std::string& fileName() const { return fileName_; }
    bool isOpen() const { return isOpen_; }
    // Whether a write failed since Open.
    bool writeFailed() const { return writeFailed_; }
    // Whether the last Open failed for lack of means (descriptors, space, memory) rather than
    // because the name was refused.
    bool lackedMeans() const { return lackedMeans_; }
    // Whether the last Open, with kNewIfFree, found the name taken.
    bool nameTaken() const { return nameTaken_; }
    // Asks for the memory the next line will be copied to, ahead of the copy.
    void PrefetchTail() const { __builtin_prefetch(buffer_.data() + fill_, 1); }
    // Lines handed to WriteLine since Open.
    std::uint64_t linesWritten() const { return linesWritten_; }

    // Whether each full buffer is written on the other core while the next one fills (only
    // without a pool). A failure is then seen at the next flush, and the lines of the buffer
    // that failed are lost.
    void SetWriteBehind(bool writeBehind) { writeBehind_ = writeBehind && pool_ == nullptr; }

    // For the OutputPool.
    void ReleaseFile() override;
    void WriteOut() override;

  private:
    bool OpenFile(OpenMode mode);
    bool EnsureFile();
    bool WriteToFile(const char* data, std::size_t size, const char* tail = nullptr,
                     std::size_t tailSize = 0);
    bool RestoreCommittedLength();
    void CloseFile();
    bool FlushBuffer();
    bool FinishWriteBehind();
    void Failed(const char* caption = nullptr, const char* format = nullptr);
    void Grow(std::size_t needed, std::size_t capacity);
    void AccountHeld();
    void FreeBuffers();

    // What every line touches comes first, so that it shares a cache line or two.
    std::vector<char> buffer_;         // bytes to write
    std::size_t fill_ = 0;             // bytes used in buffer_, 0 <= fill_ <= capacity
    std::uint64_t bufferedLines_ = 0;  // lines in buffer_
    std::uint64_t linesWritten_ = 0;
    bool writeBehind_ = false;
    bool replaced_ = false;  // the file was replaced underneath: never written again
    bool isOpen_ = false;
    bool writeFailed_ = false;
    bool lackedMeans_ = false;
    bool nameTaken_ = false;
    bool throughLink_ = false;
    bool needsRestore_ = false;  // a failed write may have left bytes past committedLength_
    OutputFailures* failures_;
    OutputPool* pool_;
    std::string fileName_;
    platform::FileHandle handle_ = platform::kNoFile;
    // The file the name led to when it was opened: a reopened file must be the same one,
    // reached the same way (through a link only when it was one then).
    platform::FileIdentity identity_;
    std::int64_t committedLength_ = 0;  // the file's length after its last complete write
    std::uint64_t lastWriteLines_ = 0;  // lines of the last write, lost if the close fails
    // Writing behind: the buffer being written on the other core, and its outcome (read only
    // after the task has been waited for).
    bool backPending_ = false;
    std::uint64_t backTicket_ = 0;
    std::vector<char> backBuffer_;
    std::uint64_t backLines_ = 0;
    bool backWritten_ = true;
    int backError_ = 0;
};
