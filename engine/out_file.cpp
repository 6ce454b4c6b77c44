// SPDX-License-Identifier: MIT
#include "engine/out_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/error_report.h"
#include "engine/sort.h"

void ReportLostLines(ProgressCallback callback, void* user, std::uint64_t lines,
                     const std::string& output) {
    char format[64];
    std::snprintf(format, sizeof format, "%llu %s could not be written to %%s",
                  static_cast<unsigned long long>(lines), lines == 1 ? "line" : "lines");
    ReportErrorFormat(callback, user, "MyOutFile::Close", format, output.c_str());
}

MyOutFile::MyOutFile(ProgressCallback callback, void* user, OutputPool* pool)
    : pool_(pool), callback_(callback), user_(user) {}

MyOutFile::~MyOutFile() {
    // Close reports its own failures, running out of memory among them; nothing else may
    // leave a destructor, which may run while another exception unwinds.
    try {
        Close(nullptr);
    } catch (...) {
    }
}

std::string MyOutFile::RunName(int number) const {
    return sorter_ ? sorter_->RunName(number) : RunFileName(fileName_, number);
}

// ---- Failures ----

void MyOutFile::Failed(const char* caption, const char* format) {
    writeFailed_ = true;
    if (failureReported_)
        return;
    failureReported_ = true;
    int error = errno;
    // Another writer of the same output (an earlier source's) may have reported already.
    if (pool_ && !pool_->IsFirstFailure(fileName_))
        return;
    if (format) {
        ReportErrorFormat(callback_, user_, caption, format, fileName_.c_str());
    } else if (SilentReporting()) {
        // A host that words its own messages learns which output failed, then why.
        ReportErrorFormat(callback_, user_, "MyOutFile::Write", "Error while writing file: %s",
                          fileName_.c_str());
        ReportReason(callback_, user_, error);
    } else {
        ReportSystemError(callback_, user_, error);
    }
}

void MyOutFile::OutOfMemory(std::uint64_t lines) {
    errno = ENOMEM;
    Failed();
    lostLines_ += lines;
}

void MyOutFile::ReportLostLines() {
    // A writer of the request leaves the report to the request's end, when every writer of
    // the output has added its lines.
    if (pool_ && pool_->AddLostLines(fileName_, lostLines_))
        return;
    ::ReportLostLines(callback_, user_, lostLines_, fileName_);
}

// ---- The writer ----

void MyOutFile::Open(const std::string& name, bool append, bool sortMode, bool dedup) {
    OpenWriter(name, sortMode, dedup,
               append ? BufferedFile::OpenMode::kAppend : BufferedFile::OpenMode::kReplace);
}

bool MyOutFile::OpenIfNew(const std::string& name) {
    OpenWriter(name, false, false, BufferedFile::OpenMode::kNewIfFree);
    return isOpen_ || !plain_ || !plain_->nameTaken();
}

void MyOutFile::OpenWriter(const std::string& name, bool sortMode, bool dedup,
                           BufferedFile::OpenMode mode) {
    Close(nullptr);
    writeFailed_ = false;
    failureReported_ = false;
    openFailed_ = false;
    lostLines_ = 0;
    try {
        fileName_ = name;
        // The other mode's buffers are of no use; this mode's are kept from the last Open.
        if (sortMode) {
            plain_.reset();
            if (!sorter_)
                sorter_.emplace(this, pool_, callback_, user_);
            sorter_->Open(name, dedup);
        } else {
            sorter_.reset();
            if (!plain_)
                plain_.emplace(this, pool_);
        }
    } catch (const std::bad_alloc&) {
        openFailed_ = true;
        OutOfMemory(0);
        return;
    }
    sortMode_ = sortMode;
    if (!sortMode && !plain_->Open(name, mode)) {
        // The writer stays closed: later lines are discarded. When the system lacked the
        // means rather than refused the name, they are counted as lines not written.
        openFailed_ = plain_->lackedMeans();
        return;
    }
    isOpen_ = true;
}

void MyOutFile::WriteLine(const char* text) {
    WriteLine(text, std::strlen(text));
}

void MyOutFile::WriteLine(const char* text, std::size_t length) {
    if (!isOpen_) {
        if (openFailed_ && pool_)
            ++lostLines_;
        return;
    }
    try {
        if (sortMode_) {
            sorter_->CollectLine(text, length);
        } else {
            plain_->WriteLine(text, length);
        }
        if (pool_ && pool_->IsOverBudget())
            pool_->Rebalance();
    } catch (const std::bad_alloc&) {
        OutOfMemory(1);
    }
}

bool MyOutFile::Flush() {
    if (!isOpen_)
        return true;
    return sortMode_ ? sorter_->Flush() : plain_->Flush();
}

void MyOutFile::Close(int* stopFlag) {
    if (isOpen_) {
        const bool stopped = stopFlag && *stopFlag != 0;
        isOpen_ = false;
        if (sortMode_) {
            sorter_->Close(stopped, stopFlag);
        } else {
            plain_->Close(stopped);
        }
    }
    if (lostLines_ > 0)
        ReportLostLines();
    lostLines_ = 0;
    openFailed_ = false;
}
