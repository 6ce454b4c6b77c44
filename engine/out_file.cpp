// MyOutFile: the writer itself, plain mode, and the destination file. Sort mode is in
// sort.cpp.
#include "engine/out_file.h"

#include <cstring>

#include "engine/error_report.h"

MyOutFile::MyOutFile(ProgressCallback callback, void* user) : callback_(callback), user_(user) {}

MyOutFile::~MyOutFile() {
    Close(nullptr);
}

std::string MyOutFile::RunName(int number) const {
    return fileName_ + "." + std::to_string(number) + ".$$$";
}

void MyOutFile::Fail() {
    writeFailed_ = true;
}

bool MyOutFile::OpenDestination(bool append) {
    platform::FileSystem& files = platform::Files();
    handle_ = append ? files.OpenAlways(fileName_) : files.CreateAlways(fileName_);
    return handle_ != platform::kNoFile;
}

bool MyOutFile::WriteDestination(const char* data, std::size_t size) {
    return platform::Files().Write(handle_, data, size);
}

void MyOutFile::CloseDestination() {
    if (handle_ != platform::kNoFile) {
        platform::Files().Close(handle_);
        handle_ = platform::kNoFile;
    }
}

void MyOutFile::Open(const std::string& name, bool append, bool sortMode, bool dedup) {
    Close(nullptr);
    fileName_ = name;
    writeFailed_ = false;
    if (!sortMode && !OpenDestination(append)) {
        ReportLastError(callback_, user_);
        Fail();
        return;
    }
    isOpen_ = true;
    if (sortMode != sortMode_) {
        buffer_ = {};
        sortedBuffer_ = {};
        lineIndex_ = {};
        sortMode_ = sortMode;
    }
    dedup_ = dedup;
    capacity_ = sortMode ? kSortCapacity : kPlainCapacity;
    // A plain buffer is small and always full-sized; a chunk grows as lines arrive.
    if (!sortMode)
        buffer_.resize(static_cast<std::size_t>(capacity_) + 1);
    fill_ = 0;
    lineCount_ = 0;
    lineIndex_.clear();
    if (append && handle_ != platform::kNoFile) {
        std::int64_t end;
        if (!platform::Files().SeekToEnd(handle_, &end))
            ReportLastError(callback_, user_);
    }
}

void MyOutFile::WriteLine(const char* text) {
    WriteLine(text, std::strlen(text));
}

void MyOutFile::WriteLine(const char* text, std::size_t length) {
    if (!isOpen_)
        return;
    if (sortMode_) {
        CollectLine(text, length);
    } else {
        WritePlainLine(text, length);
    }
}

void MyOutFile::WritePlainLine(const char* text, std::size_t length) {
    std::size_t needed = length + 2;
    if (static_cast<std::size_t>(fill_) + needed > static_cast<std::size_t>(capacity_)) {
        if (!FlushPlain())
            return;  // reported; the line is dropped
        if (needed >= static_cast<std::size_t>(capacity_)) {
            // Too long for the buffer: the text goes straight to the file and its CR LF
            // with the next flush, which gives the same bytes as buffering it would.
            if (!WriteDestination(text, length)) {
                ReportLastError(callback_, user_);
                Fail();
                return;
            }
            buffer_[0] = '\r';
            buffer_[1] = '\n';
            fill_ = 2;
            return;
        }
    }
    char* out = buffer_.data() + fill_;
    std::memcpy(out, text, length);
    out[length] = '\r';
    out[length + 1] = '\n';
    fill_ += static_cast<int>(needed);
}

bool MyOutFile::Flush() {
    return sortMode_ ? FlushChunk() : FlushPlain();
}

bool MyOutFile::FlushPlain() {
    if (fill_ <= 0)
        return true;
    if (!WriteDestination(buffer_.data(), static_cast<std::size_t>(fill_))) {
        ReportLastError(callback_, user_);
        Fail();
        return false;  // the buffer keeps its bytes: the next flush tries them again
    }
    fill_ = 0;
    lineCount_ = 0;
    return true;
}

void MyOutFile::Close(int* stopFlag) {
    if (!isOpen_)
        return;
    bool stopped = stopFlag && *stopFlag != 0;
    if (!stopped)
        Flush();
    CloseDestination();
    isOpen_ = false;
    fill_ = 0;  // what a stop or a failed flush left unwritten is dropped
    lineCount_ = 0;
    lineIndex_.clear();
    if (sortMode_ && !stopped && firstRun_ != 0)
        MergeRuns(stopFlag);
    firstRun_ = 0;
    lastRun_ = 0;
}
